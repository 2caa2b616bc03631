#pragma once

// Replaces the global operator new so that a test can prove a code path allocates nothing.
// Include it in exactly one source file of a test executable (each test file is its own
// executable here).

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace testsupport
{
// Every allocation of the process since it started.
inline std::atomic<long>& totalAllocations()
{
    static std::atomic<long> count { 0 };
    return count;
}

// Allocations made by the calling thread.
inline long& threadAllocations()
{
    static thread_local long count = 0;
    return count;
}

// Frees (of memory other than null) made by the calling thread.
inline long& threadFrees()
{
    static thread_local long count = 0;
    return count;
}

inline void countFree (void* p) noexcept
{
    if (p != nullptr)
        ++threadFrees();
}

// Counts the allocations made while it lives: by the calling thread only (the usual case, the
// test thread renders), or by every thread. Frees are counted for the calling thread.
class AllocationCounter
{
public:
    enum class Scope
    {
        thisThread,
        anyThread
    };

    explicit AllocationCounter (Scope s = Scope::thisThread) : scope (s), start (current()), startFrees (threadFrees()) {}
    long count() const { return current() - start; }
    long frees() const { return threadFrees() - startFrees; }

private:
    long current() const { return scope == Scope::thisThread ? threadAllocations() : totalAllocations().load(); }

    Scope scope;
    long start, startFrees;
};
} // namespace testsupport

#pragma GCC diagnostic push
// The replacement is malloc-based, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size)
{
    ++testsupport::totalAllocations();
    ++testsupport::threadAllocations();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
// The non-throwing forms must come from the same allocator as the deletes below.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++testsupport::totalAllocations();
    ++testsupport::threadAllocations();
    return std::malloc (size == 0 ? 1 : size);
}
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
