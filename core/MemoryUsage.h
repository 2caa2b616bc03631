#pragma once

#include "core/Signals.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

// Content data held in memory is accounted against a memory monitor, which a host could use
// to share one budget between several instruments. Plug-ins get the process-wide
// NullMemoryUsageMonitor, which grants every request and only keeps a running total.

// A reservation on a total: adds its amount while it lives.
class MemoryReservationHandle
{
public:
    MemoryReservationHandle (std::atomic<uint64_t>& total, uint64_t amount) noexcept;
    ~MemoryReservationHandle();

    MemoryReservationHandle (const MemoryReservationHandle&) = delete;
    MemoryReservationHandle& operator= (const MemoryReservationHandle&) = delete;

    void resize (uint64_t newAmount) noexcept;
    uint64_t getAmount() const noexcept { return amount; }

private:
    std::atomic<uint64_t>* total;
    uint64_t amount;
};

class MemoryUsageListener : public Trackable
{
public:
    virtual ~MemoryUsageListener() = default;
    virtual void memoryUsageChanged() {}
};

class MemoryUsageReporter
{
public:
    virtual ~MemoryUsageReporter() = default;
    virtual void reportItem (const juce::String& /*category*/, const juce::String& /*item*/) {}
    virtual void reportText (const juce::String& /*text*/) {}
    virtual void flush() {}

    Property<uint64_t, LockingPolicies::RecursiveMutexLocking> reportedBytes;
};

class MemoryUsageReservation
{
public:
    virtual ~MemoryUsageReservation() = default;
};

class MemoryUsageMonitor : public MemoryUsageReservation, public Notifier<MemoryUsageListener, LockingPolicies::SpinLockLocking>
{
public:
    // What a budget-sharing host may refuse; the null monitor permits everything.
    enum class Permission
    {
        loadContent,
        streamContent,
        keepAlternates,
        preloadSamples,
        growBudget,
        shrinkBudget,
        shareBudget,
        purgeUnused,
        reportUsage,
        trackInstances,
        limitVoices,
        compactMemory,
        warnOnLowMemory
    };

    ~MemoryUsageMonitor() override = default;

    // A reservation of `amount` bytes for a client that already uses `inUse` bytes.
    virtual std::unique_ptr<MemoryReservationHandle> reserve (uint64_t amount, uint64_t inUse) = 0;
    virtual std::unique_ptr<MemoryReservationHandle> reserveAdditional (uint64_t amount, uint64_t inUse) = 0;
    virtual void releaseUnused() = 0;
    virtual bool isPermitted (Permission) const = 0;
    virtual MemoryUsageReporter& getReporter() = 0;
    virtual void setStatusText (const juce::String& text) = 0;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual double getPressure() const = 0;

    Property<uint64_t, LockingPolicies::RecursiveMutexLocking> budget;
    Property<uint64_t, LockingPolicies::RecursiveMutexLocking> inUse;
};

class NullMemoryUsageMonitor final : public MemoryUsageMonitor
{
public:
    std::unique_ptr<MemoryReservationHandle> reserve (uint64_t, uint64_t) override
    {
        return std::make_unique<MemoryReservationHandle> (total, 0);
    }
    std::unique_ptr<MemoryReservationHandle> reserveAdditional (uint64_t a, uint64_t u) override { return reserve (a, u); }
    void releaseUnused() override {}
    bool isPermitted (Permission) const override { return true; }
    MemoryUsageReporter& getReporter() override { return reporter; }
    void setStatusText (const juce::String&) override {}
    void beginUpdate() override {}
    void endUpdate() override {}
    double getPressure() const override { return 0.0; }

    uint64_t getTotal() const noexcept { return total.load (std::memory_order_acquire); }

private:
    std::atomic<uint64_t> total { 0 };
    MemoryUsageReporter reporter;
};

// The process-wide monitor every plug-in instance shares (created on first use).
NullMemoryUsageMonitor& getNullMemoryUsageMonitor();

// Turns an instrument's memory budget and its content's memory count into one reservation:
// the reservation always equals the part of the budget not yet in use.
class MemoryUsageTracker
{
public:
    explicit MemoryUsageTracker (MemoryUsageMonitor& m) noexcept : monitor (&m) {}

    bool request (uint64_t newBudget);
    void setInUse (uint64_t bytes);

    bool hasReservation() const noexcept { return reservation != nullptr; }
    const MemoryReservationHandle* getReservation() const noexcept { return reservation.get(); }
    uint64_t getBudget() const noexcept { return budgetBytes; }
    uint64_t getInUse() const noexcept { return inUseBytes; }

private:
    MemoryUsageMonitor* monitor;
    std::unique_ptr<MemoryReservationHandle> reservation;
    uint64_t budgetBytes = 0;
    uint64_t inUseBytes = 0;
};
