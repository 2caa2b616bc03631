// malloc, calloc and realloc of the whole process, counted per thread (AllocationCounter::mallocs)
// and served by the C library's own allocator. A program defines them for every library it
// loads, a plug-in's among them. Not under the sanitizers, which replace the same functions.

#include "AllocationCounter.h"

#include <cstddef>

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)

extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;

    void* malloc (std::size_t size) noexcept
    {
        ++testsupport::threadMallocs();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        ++testsupport::threadMallocs();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        ++testsupport::threadMallocs();
        return __libc_realloc (p, size);
    }
}

namespace
{
[[maybe_unused]] const bool counted = (testsupport::mallocsCounted() = true);
} // namespace

#endif
