/*
 * Passes callables from posting threads to a consumer through a fixed ring of slots, and lets
 * callers cancel one owner's tasks or wait until the queue has caught up. A push fills a slot and
 * publishes it, the consumer claims queued slots in order and runs them, and a later push destroys
 * the used callables. Each slot's state word joins the owner key with flag bits, and atomic
 * changes to that word decide whether a task is run, cancelled or waited for. Pushes must not
 * overlap each other, so the synchronous run takes the producer lock around its own.
 */
#include "core/TaskQueues.h"

#include "platform/WaitOnAddress.h"

#include <chrono>
#include <future>
#include <iostream>

#include <juce_events/juce_events.h>

NonLockingQueue::NonLockingQueue (size_t cap, const char*)
    : capacity (cap < 2 ? 2 : cap), alive (std::make_shared<std::atomic<bool>> (true)), slots (new QueueTask[capacity])
{
}

NonLockingQueue::~NonLockingQueue()
{
    if (! stopped.load() && ! stopWasRequested)
        std::cerr << "*** Queue destroyed without being stopped ***" << std::endl;

    alive->store (false, std::memory_order_release);
    // The slots' destructors destroy every callable that is left, without running it.
}

// Destroys used callables on the pushing side, up to consumedIndex. A slot whose state is not 0 is
// passed over; pushLocked resets it before reuse.
void NonLockingQueue::reclaim()
{
    // A callable's destructor that posts again must not reclaim recursively.
    if (reclaimGuard != 0)
        return;

    ++reclaimGuard;
    const auto end = consumedIndex.load (std::memory_order_acquire);
    for (auto i = reclaimIndex.load (std::memory_order_relaxed); i != end; i = advance (i))
        if (slots[i].state.load (std::memory_order_acquire) == 0)
            slots[i].reset();
    // Stored after the loop, so a push made by a callable's destructor still counts these slots as
    // occupied.
    reclaimIndex.store (end, std::memory_order_release);
    --reclaimGuard;
}

bool NonLockingQueue::push (QueueTask& task, uint64_t ownerKey) { return pushLocked (task, ownerKey, false); }

bool NonLockingQueue::pushLocked (QueueTask& task, uint64_t ownerKey, bool ignoreStopped)
{
    reclaim();

    if (stopped.load (std::memory_order_acquire) && ! ignoreStopped)
        return false;

    auto index = writeIndex.load (std::memory_order_relaxed);
    auto next = advance (index);
    const auto reclaimAt = reclaimIndex.load (std::memory_order_acquire);
    // With capacity 4 and reclaimIndex 0, writing at 3 makes next 0: the ring is full with three
    // tasks.
    bool full = next == reclaimAt;

    // A slot can still be busy here when its running task drained the queue again and
    // consumedIndex moved past it.
    while (! full && (slots[index].state.load (std::memory_order_acquire) & QueueTask::flagMask) != 0)
    {
        index = next;
        next = advance (next);
        full = next == reclaimAt;
    }

    // Full: only the consumer makes room, and it may never come back. The caller keeps its task.
    if (full)
    {
        fullRingRefusals.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    auto& slot = slots[index];
    slot.reset();
    slot.takeFrom (task);
    // The callable goes in first, then the state, then writeIndex; a consumer that saw the index
    // before the state would pass over the task.
    slot.state.store ((ownerKey & ~QueueTask::flagMask) | QueueTask::queuedBit, std::memory_order_release);
    writeIndex.store (next, std::memory_order_release);
    return true;
}

void NonLockingQueue::drain()
{
    if (! alive->load (std::memory_order_acquire))
        return;

    drainedOnce.store (true, std::memory_order_release);
    runQueued();
}

void NonLockingQueue::runQueued()
{
    for (;;)
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        if (r == writeIndex.load (std::memory_order_acquire))
            return;

        auto& slot = slots[r];
        const auto next = advance (r);
        // Moved on before the task runs, so a task that drains the queue continues with the next
        // slot.
        readIndex.store (next, std::memory_order_relaxed);

        struct SlotDone
        {
            ~SlotDone() { queue.consumedIndex.store (index, std::memory_order_release); }
            NonLockingQueue& queue;
            size_t index;
        } done { *this, next };

        auto s = slot.state.load (std::memory_order_acquire);
        // A cancelled slot reads 0 and is skipped. The weak exchange may also fail for no reason,
        // so the reloaded state is tested again.
        while ((s & QueueTask::flagMask) == QueueTask::queuedBit)
        {
            const auto running = (s & ~QueueTask::flagMask) | QueueTask::runningBit;
            if (slot.state.compare_exchange_weak (s, running, std::memory_order_acq_rel))
            {
                struct Finish
                {
                    ~Finish()
                    {
                        // A single exchange leaves no gap: a canceller has either set its waiting
                        // mark already and is woken, or finds 0 and does not wait.
                        const auto old = task.state.exchange (0, std::memory_order_acq_rel);
                        if ((old & QueueTask::flagMask) == QueueTask::flagMask)
                            platform::wakeAllOnAddress (task.state);
                    }
                    QueueTask& task;
                } finish { slot };

                slot();
                break;
            }
        }
    }
}

// Returns how many tasks were cancelled before they started; a running one is waited for but not
// counted. Cancelled callables stay in their slots until reclaimed.
int NonLockingQueue::cancelTasksOf (uint64_t ownerKey)
{
    const auto key = ownerKey & ~QueueTask::flagMask;
    int cancelled = 0;

    // First every queued task of the owner, then the wait for a running one: waiting first
    // would let the consumer start the owner's next queued task meanwhile.
    for (auto i = consumedIndex.load (std::memory_order_acquire); i != writeIndex.load (std::memory_order_acquire); i = advance (i))
    {
        auto& state = slots[i].state;
        auto s = state.load (std::memory_order_acquire);
        while (s == (key | QueueTask::queuedBit))
        {
            if (state.compare_exchange_weak (s, 0, std::memory_order_acq_rel))
            {
                ++cancelled;
                break;
            }
        }
    }

    for (auto i = consumedIndex.load (std::memory_order_acquire); i != writeIndex.load (std::memory_order_acquire); i = advance (i))
    {
        auto& state = slots[i].state;
        auto s = state.load (std::memory_order_acquire);
        const auto waited = key | QueueTask::flagMask;

        while ((s & ~QueueTask::flagMask) == key && (s & QueueTask::runningBit) != 0)
        {
            // If another canceller has already set the mark, this one joins the wait.
            if (s == waited || state.compare_exchange_weak (s, waited, std::memory_order_acq_rel))
            {
                // The consumer swaps the state to 0 and wakes us; anything but the waited-on
                // value means the task is over (the slot may already hold a new task).
                while (state.load (std::memory_order_acquire) == waited)
                    platform::waitOnAddress (state, waited);
                break;
            }
        }

        // Queued after the first sweep (it can only be ours if we raced a re-post): cancel too.
        s = state.load (std::memory_order_acquire);
        while (s == (key | QueueTask::queuedBit))
        {
            if (state.compare_exchange_weak (s, 0, std::memory_order_acq_rel))
            {
                ++cancelled;
                break;
            }
        }
    }

    return cancelled;
}

// Runs what is still queued on the calling thread; later calls do nothing.
void NonLockingQueue::stop()
{
    if (stopped.exchange (true, std::memory_order_acq_rel))
        return;

    if (alive->load (std::memory_order_acquire))
    {
        drainedOnce.store (true, std::memory_order_release);
        runQueued();
    }
    alive->store (false, std::memory_order_release);
}

// Runs nothing itself: the final task clears the returned flag when the consumer reaches it. The
// task shares ownership of the flag.
std::shared_ptr<std::atomic<bool>> NonLockingQueue::requestStop()
{
    stopWasRequested = true;
    if (! stopped.load (std::memory_order_acquire))
    {
        QueueTask last ([flag = alive] { flag->store (false, std::memory_order_release); });
        // The last task must get in even though the queue refuses everything else from now on.
        stopped.store (true, std::memory_order_release);
        pushLocked (last, 0, true);
    }
    return alive;
}

//==============================================================================
void LockingQueueEnqueuer::runSynchronously (bool limitWait)
{
    // The message thread drains directly, since waiting there for its own work would block it.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        queue.drain();
        return;
    }

    // Shared with the task, because a timed wait may return before the task runs.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    {
        std::lock_guard<std::recursive_mutex> sl (producerLock);
        if (queue.isStopped())
            return;
        // Tasks run in order, so once this marker runs, those queued before it have had their
        // turn.
        QueueTask t ([done] { done->set_value(); });
        if (! queue.push (t, 0))
            return;
    }

    // Before the first drain there may be no consumer yet, so a limited wait gives up after 500 ms
    // without reporting it.
    if (queue.hasDrainedOnce() || ! limitWait)
        future.wait();
    else
        future.wait_for (std::chrono::milliseconds (500));
}
