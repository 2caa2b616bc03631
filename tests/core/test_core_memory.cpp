/*
 * Checks that memory reservations add up on a shared total and come off it again. Handles are
 * driven directly first, then through a tracker, which reserves the part of its budget not yet in
 * use, and last through the one monitor the whole process shares.
 */
#include "core/MemoryUsage.h"

#include <gtest/gtest.h>

TEST (MemoryAccounting, HandlesAddUpOnOneTotal)
{
    std::atomic<uint64_t> total { 0 };
    {
        auto a = std::make_unique<MemoryReservationHandle> (total, 100);
        MemoryReservationHandle b (total, 50);
        EXPECT_EQ (total.load(), 150u);
        a->resize (30);
        // A resize moves the total by the difference: 100 down to 30 takes 70 off 150.
        EXPECT_EQ (total.load(), 80u);
        a.reset();
        EXPECT_EQ (total.load(), 50u);
    }
    EXPECT_EQ (total.load(), 0u);
}

TEST (MemoryAccounting, TrackerOnNullMonitor)
{
    NullMemoryUsageMonitor monitor;
    MemoryUsageTracker tracker (monitor);

    tracker.setInUse (400);
    EXPECT_FALSE (tracker.hasReservation());
    EXPECT_TRUE (tracker.request (1000));
    // The null monitor grants a reservation of 0 whatever was asked.
    ASSERT_NE (tracker.getReservation(), nullptr);
    EXPECT_EQ (tracker.getReservation()->getAmount(), 0u);
    EXPECT_EQ (monitor.getTotal(), 0u);

    tracker.setInUse (600);
    // Set by the setInUse call, not by the request: 1000 budgeted less 600 in use.
    EXPECT_EQ (tracker.getReservation()->getAmount(), 400u);
    EXPECT_EQ (monitor.getTotal(), 400u);

    // More than the budget: the budget grows, nothing is left to reserve.
    tracker.setInUse (1500);
    EXPECT_EQ (tracker.getBudget(), 1500u);
    EXPECT_EQ (tracker.getReservation()->getAmount(), 0u);
    EXPECT_EQ (monitor.getTotal(), 0u);

    // A smaller budget clamps what counts as in use.
    EXPECT_TRUE (tracker.request (1000));
    // In use stood at 1500 until this request.
    EXPECT_EQ (tracker.getInUse(), 1000u);
}

TEST (MemoryAccounting, ProcessWideMonitorIsSharedAndPermitsEverything)
{
    auto& a = getNullMemoryUsageMonitor();
    auto& b = getNullMemoryUsageMonitor();
    EXPECT_EQ (&a, &b);
    EXPECT_TRUE (a.isPermitted (MemoryUsageMonitor::Permission::loadContent));
    EXPECT_EQ (a.getPressure(), 0.0);

    // The total belongs to the whole process, so it is compared with its starting value, not with
    // zero.
    const auto before = a.getTotal();
    {
        MemoryUsageTracker t1 (a), t2 (a);
        t1.request (10);
        t2.request (10);
        t1.setInUse (4);
        t2.setInUse (3);
        EXPECT_EQ (a.getTotal() - before, 6u + 7u);
    }
    EXPECT_EQ (a.getTotal(), before);
}
