#pragma once

// Counters behind the global operator new that every test executable links
// (AllocationCounter.cpp), so that a test can prove a code path allocates nothing.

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

// Bytes asked for by the calling thread's allocations (frees do not take them back).
inline long long& threadAllocatedBytes()
{
    static thread_local long long bytes = 0;
    return bytes;
}

// Frees (of memory other than null) made by the calling thread.
inline long& threadFrees()
{
    static thread_local long count = 0;
    return count;
}

// Non-throwing allocations fail on demand: after this many more successes (negative: never fail).
// Lets a test walk every allocation of a constructor that reports failure instead of throwing.
inline std::atomic<int>& nothrowAllowed()
{
    static std::atomic<int> allowed { -1 };
    return allowed;
}

// Calls of malloc, calloc and realloc by the calling thread, operator new's among them, in an
// executable that links MallocCounter.cpp: what JUCE's buffers, C code and a plug-in loaded into
// the process ask for, which operator new does not see.
inline long& threadMallocs()
{
    static thread_local long count = 0;
    return count;
}

// True once MallocCounter.cpp's replacements are in the process (never under the sanitizers,
// which replace malloc themselves).
inline bool& mallocsCounted()
{
    static bool counted = false;
    return counted;
}

// The calling thread's throwing allocations of at least this many bytes fail with std::bad_alloc
// (0: none do), as in a host whose address space is nearly used up.
inline std::size_t& threadAllocationLimit()
{
    static thread_local std::size_t limit = 0;
    return limit;
}

class ScopedAllocationLimit
{
public:
    explicit ScopedAllocationLimit (std::size_t bytes) : previous (threadAllocationLimit()) { threadAllocationLimit() = bytes; }
    ~ScopedAllocationLimit() { threadAllocationLimit() = previous; }

    ScopedAllocationLimit (const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator= (const ScopedAllocationLimit&) = delete;

private:
    std::size_t previous;
};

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

    explicit AllocationCounter (Scope s = Scope::thisThread)
        : scope (s), start (current()), startFrees (threadFrees()), startMallocs (threadMallocs()), startBytes (threadAllocatedBytes())
    {
    }
    long count() const { return current() - start; }
    long frees() const { return threadFrees() - startFrees; }
    // The calling thread's calls of malloc, calloc and realloc meanwhile, whatever the scope;
    // always 0 where mallocsCounted() is false.
    long mallocs() const { return threadMallocs() - startMallocs; }
    // The bytes the calling thread asked for meanwhile, whatever the scope.
    long long bytes() const { return threadAllocatedBytes() - startBytes; }

private:
    long current() const { return scope == Scope::thisThread ? threadAllocations() : totalAllocations().load(); }

    Scope scope;
    long start, startFrees, startMallocs;
    long long startBytes;
};
} // namespace testsupport
