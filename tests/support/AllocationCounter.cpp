// The process-wide operator new and delete of every test executable: malloc-based, counted, and
// with forms that can be made to fail (see AllocationCounter.h).

#include "AllocationCounter.h"

namespace
{
bool nothrowMayAllocate()
{
    auto& allowed = testsupport::nothrowAllowed();
    int n = allowed.load();
    while (n != 0)
    {
        if (n < 0 || allowed.compare_exchange_weak (n, n - 1))
            return true;
    }
    return false;
}

void* countedAlloc (std::size_t size) noexcept
{
    ++testsupport::totalAllocations();
    ++testsupport::threadAllocations();
    testsupport::threadAllocatedBytes() += (long long) size;
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

#pragma GCC diagnostic push
// The replacement is malloc-based, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size)
{
    if (const auto limit = testsupport::threadAllocationLimit(); limit != 0 && size >= limit)
        throw std::bad_alloc();
    if (void* p = countedAlloc (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
// The non-throwing forms must come from the same allocator as the deletes below.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return nothrowMayAllocate() ? countedAlloc (size) : nullptr; }
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept
{
    testsupport::countFree (p);
    std::free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }
#pragma GCC diagnostic pop
