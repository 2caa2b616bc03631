#pragma once

#include <pluginterfaces/base/ftypes.h>

#include <atomic>

namespace OrrinvaleVST3
{
// A COM object's count, decided by the atomic operation's own result.
class ReferenceCount
{
public:
    Steinberg::uint32 add() noexcept { return (Steinberg::uint32) count.fetch_add (1, std::memory_order_relaxed) + 1; }
    // The count left.
    Steinberg::int32 remove() noexcept { return count.fetch_sub (1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<Steinberg::int32> count { 1 };
};
} // namespace OrrinvaleVST3
