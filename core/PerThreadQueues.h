#pragma once

#include "core/TaskQueues.h"
#include "platform/ThreadSlot.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_events/juce_events.h>

// The task queues of one plug-in instance: a queue per registered thread, a default queue
// for every other thread, and two small queues that register and deregister thread queues on
// the message thread. The message thread drains them at its next turn after a post (and at the
// plug-in's service ticks). It may be destroyed on any thread, where it waits for a pass in
// flight: no pass runs after that. Never by a task it runs: the process stops there.
class PerThreadQueues
{
public:
    static constexpr size_t defaultQueueSize = 10240;
    static constexpr size_t registrationQueueSize = 128;
    static constexpr const char* mainThreadName = "TLX Main Thread";

    PerThreadQueues();
    virtual ~PerThreadQueues();

    PerThreadQueues (const PerThreadQueues&) = delete;
    PerThreadQueues& operator= (const PerThreadQueues&) = delete;

    // Gives the calling thread its own queue (kept if it already has one) and adds the queue
    // to the registered list on the message thread's next pass.
    void registerThread (const char* threadName, std::shared_ptr<Enqueuer> queue);

    // Adds a queue to the registered list on the message thread's next pass.
    void addQueue (const char* name, std::shared_ptr<Enqueuer> queue);

    // Removes a queue from the registered list on the next outermost pass; tasks still in it
    // run on the message thread afterwards.
    void deregisterQueue (std::shared_ptr<Enqueuer> queue);

    // One drain pass, on the message thread.
    void drainAll();

    // A task went into a queue bound for the message thread: a drain pass follows at the message
    // thread's next turn. Any thread that may post (not the audio thread: posting locks).
    void announcePosted();

    virtual int cancelTasksOf (uint64_t ownerKey);

    // The queue that posts from the calling thread go to: its own, or the default queue.
    Enqueuer& getQueueForThisThread() noexcept;

    LockingQueueEnqueuer& getDefaultQueue() noexcept { return defaultQueue; }
    bool isRegistered (const Enqueuer& queue) const noexcept;

    // Runs the announced pass now if one is due (normally the message loop does it); message
    // thread.
    void handleUpdateNowIfNeeded();

private:
    struct Announcement;
    static void runAnnounced (Announcement&);
    static void runPass (Announcement&, void (PerThreadQueues::*pass)());
    void announcedPass();
    void drainPass();

    std::shared_ptr<Announcement> announcement;

    NoOpEnqueuer messageThreadQueue;
    std::shared_ptr<Enqueuer> messageThreadQueuePtr;
    LockingQueueEnqueuer defaultQueue { defaultQueueSize, "Default locking queue" };
    std::shared_ptr<LockingQueueEnqueuer> defaultQueuePtr;
    LockingQueueEnqueuer registrationQueue { registrationQueueSize, "Thread registration queue" };
    LockingQueueEnqueuer deregistrationQueue { registrationQueueSize, "Thread deregistration queue" };
    platform::ThreadSlot threadSlot;
    std::vector<std::shared_ptr<Enqueuer>> registered;
    int drainDepth = 0;
};

// PerThreadQueues plus the audio queue, which the audio thread drains at the start of every
// block; its producers serialise on their own critical section.
class PluginThreadQueues : public PerThreadQueues
{
public:
    static constexpr size_t defaultAudioQueueSize = 1024;

    explicit PluginThreadQueues (size_t audioQueueSize = defaultAudioQueueSize);
    ~PluginThreadQueues() override;

    int cancelTasksOf (uint64_t ownerKey) override;

    // Posts to the audio queue; false at once when it is stopped or full (the task stays with the
    // caller): a host may have stopped calling the audio thread for good.
    bool pushToAudioQueue (QueueTask& task, uint64_t ownerKey)
    {
        std::lock_guard<std::recursive_mutex> sl (audioProducerLock);
        return audioQueue.push (task, ownerKey);
    }

    // The audio thread's call at the start of every block: no lock, no allocation.
    void drainAudioQueue() { audioQueue.drain(); }

    NonLockingQueue& getAudioQueue() noexcept { return audioQueue; }
    std::recursive_mutex& getAudioQueueLock() noexcept { return audioProducerLock; }

private:
    std::recursive_mutex audioProducerLock;
    NonLockingQueue audioQueue;
};

//==============================================================================
// Base of objects that post tasks. They count their pending tasks, so that they can cancel or
// wait for them before they die; the owner key of their tasks is the address of this part.
class ThreadEnqueuer
{
public:
    explicit ThreadEnqueuer (PluginThreadQueues& q) noexcept : queues (&q) {}
    ThreadEnqueuer (const ThreadEnqueuer&) = delete;
    ThreadEnqueuer& operator= (const ThreadEnqueuer&) = delete;

    uint64_t getOwnerKey() const noexcept { return reinterpret_cast<uint64_t> (this) & ~uint64_t (3); }
    int getNumPendingTasks() const noexcept { return pending.load (std::memory_order_acquire); }
    PluginThreadQueues& getThreadQueues() const noexcept { return *queues; }

    // Cancels what is still queued and waits for what is running, so that no task of this
    // object runs after it returns. Must not be called from inside one of its own tasks.
    void waitForPendingTasks();

protected:
    template <typename F>
    auto wrap (F&& f)
    {
        return [this, fn = std::forward<F> (f)]() mutable
        {
            struct Done
            {
                ~Done() { counter.fetch_sub (1, std::memory_order_acq_rel); }
                std::atomic<int32_t>& counter;
            } done { pending };
            fn();
        };
    }

    template <typename Post>
    bool countedPost (QueueTask& task, Post&& post)
    {
        pending.fetch_add (1, std::memory_order_acq_rel);
        const bool ok = post (task);
        if (! ok)
            pending.fetch_sub (1, std::memory_order_acq_rel);
        return ok;
    }

    PluginThreadQueues* queues;
    std::atomic<int32_t> pending { 0 };
};

// Posts to the audio queue: the task runs at the start of the next audio block.
template <typename Base = ThreadEnqueuer>
class LifetimeAwareAudioThreadEnqueuer : public Base
{
public:
    using Base::Base;

    template <typename F>
    bool postToAudioThread (F&& f)
    {
        QueueTask task (this->wrap (std::forward<F> (f)));
        return this->countedPost (task, [this] (QueueTask& t) { return this->queues->pushToAudioQueue (t, this->getOwnerKey()); });
    }
};

// Posts to the calling thread's own queue, or the default queue: on the message thread the
// task runs at once, elsewhere at the message thread's next drain.
template <typename Base = ThreadEnqueuer>
class LifetimeAwareUIThreadEnqueuer : public Base
{
public:
    using Base::Base;

    template <typename F>
    bool postToMessageThread (F&& f)
    {
        QueueTask task (this->wrap (std::forward<F> (f)));
        // On the message thread the task runs inside enqueue and may delete this enqueuer's
        // owner: nothing of this object is read after it.
        auto* const queues = this->queues;
        const bool posted = this->countedPost (task, [this, queues] (QueueTask& t)
                                               { return queues->getQueueForThisThread().enqueue (t, this->getOwnerKey()); });
        if (posted)
            queues->announcePosted();
        return posted;
    }
};
