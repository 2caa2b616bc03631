/*
 * Reservations add to a shared atomic total while they live; the tracker asks for budget minus
 * use.
 */
#include "core/MemoryUsage.h"

#include <algorithm>

MemoryReservationHandle::MemoryReservationHandle (std::atomic<uint64_t>& t, uint64_t a) noexcept : total (&t), amount (a)
{
    total->fetch_add (amount, std::memory_order_acq_rel);
}

MemoryReservationHandle::~MemoryReservationHandle() { total->fetch_sub (amount, std::memory_order_acq_rel); }

void MemoryReservationHandle::resize (uint64_t newAmount) noexcept
{
    // Unsigned wrap-around makes a shrink an exact subtraction.
    total->fetch_add (newAmount - amount, std::memory_order_acq_rel);
    amount = newAmount;
}

NullMemoryUsageMonitor& getNullMemoryUsageMonitor()
{
    static NullMemoryUsageMonitor monitor;
    return monitor;
}

bool MemoryUsageTracker::request (uint64_t newBudget)
{
    budgetBytes = newBudget;
    // Capped so the subtraction below cannot wrap: 80 in use under a budget of 50 becomes 50.
    inUseBytes = std::min (inUseBytes, budgetBytes);
    // The old reservation is released only after the new request returns, even if that is null.
    reservation = monitor->reserve (budgetBytes - inUseBytes, inUseBytes);
    return reservation != nullptr;
}

void MemoryUsageTracker::setInUse (uint64_t bytes)
{
    inUseBytes = bytes;
    // Use above the budget raises it: 120 against 100 leaves 0 reserved.
    budgetBytes = std::max (budgetBytes, bytes);
    if (reservation != nullptr)
        reservation->resize (budgetBytes - bytes);
}
