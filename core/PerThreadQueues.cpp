#include "core/PerThreadQueues.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// Shared pointers to members: the queue set owns them, the pointers only let them be listed.
template <typename T>
std::shared_ptr<T> unowned (T& object)
{
    return std::shared_ptr<T> (&object, [] (T*) {});
}
} // namespace

// What announces a post to the message thread. A juce::AsyncUpdater cannot be destroyed off the
// message thread: a callback the message thread has already picked goes on after the destructor,
// and drained the queues after they were freed. The message owns this state instead; the queue
// set detaches from it under the lock a pass holds, so no pass runs once it has detached.
struct PerThreadQueues::Announcement
{
    // Held by a pass. A pass nested in another on the same thread (a task ran a message loop)
    // runs under the outer one's hold.
    std::mutex lock;
    std::atomic<std::thread::id> passThread {};
    PerThreadQueues* owner = nullptr;
    std::atomic<bool> attached { true }, pending { false };
};

PerThreadQueues::PerThreadQueues()
    : announcement (std::make_shared<Announcement>()), messageThreadQueuePtr (unowned<Enqueuer> (messageThreadQueue)),
      defaultQueuePtr (unowned (defaultQueue))
{
    announcement->owner = this;
    addQueue (mainThreadName, messageThreadQueuePtr);
    // The message thread registers itself on its first pass.
    announcePosted();
}

PerThreadQueues::~PerThreadQueues()
{
    // A task must not destroy the set whose pass runs it: the pass would go on in the queues
    // freed here. Nothing does; should anything start to, it stops here rather than corrupt memory.
    if (announcement->passThread.load() == std::this_thread::get_id())
    {
        jassertfalse;
        std::fputs ("*** Task queues destroyed from inside one of their own passes ***\n", stderr);
        std::abort();
    }

    // Waits for a pass in flight; none runs afterwards, and nothing is announced any more.
    announcement->attached.store (false);
    {
        const std::lock_guard<std::mutex> sl (announcement->lock);
        announcement->owner = nullptr;
    }

    if (threadSlot.get() == static_cast<Enqueuer*> (&messageThreadQueue))
        threadSlot.set (nullptr);

    deregisterQueue (messageThreadQueuePtr);
    threadSlot.set (static_cast<Enqueuer*> (&messageThreadQueue));

    registrationQueue.stop();
    deregistrationQueue.stop();
    defaultQueue.stop();

    registrationQueue.reclaim();
    deregistrationQueue.reclaim();
    defaultQueue.reclaim();

    threadSlot.set (nullptr);
    registered.clear();
}

void PerThreadQueues::registerThread (const char*, std::shared_ptr<Enqueuer> queue)
{
    if (queue == nullptr || threadSlot.get() != nullptr)
        return;

    threadSlot.set (queue.get());
    addQueue (nullptr, std::move (queue));
}

void PerThreadQueues::addQueue (const char*, std::shared_ptr<Enqueuer> queue)
{
    registrationQueue.enqueue (
        [this, q = std::move (queue)]
        {
            if (std::find (registered.begin(), registered.end(), q) == registered.end())
                registered.push_back (q);
        },
        0);
    announcePosted();
}

void PerThreadQueues::deregisterQueue (std::shared_ptr<Enqueuer> queue)
{
    deregistrationQueue.enqueue (
        [this, q = std::move (queue)]
        {
            registered.erase (std::remove (registered.begin(), registered.end(), q), registered.end());

            // Whatever is still queued there runs on the message thread.
            if (q.get() != &defaultQueue)
                defaultQueue.enqueue ([q] { q->drain(); }, 0);
        },
        0);
    announcePosted();
}

void PerThreadQueues::announcePosted()
{
    if (! announcement->attached.load() || announcement->pending.exchange (true))
        return;
    if (! juce::MessageManager::callAsync ([a = announcement] { runAnnounced (*a); }))
        announcement->pending.store (false);
}

void PerThreadQueues::runAnnounced (Announcement& a)
{
    // Cleared before the pass: a post during the pass announces again.
    if (a.pending.exchange (false))
        runPass (a, &PerThreadQueues::announcedPass);
}

void PerThreadQueues::runPass (Announcement& a, void (PerThreadQueues::*pass)())
{
    const auto thisThread = std::this_thread::get_id();
    if (a.passThread.load() == thisThread)
    {
        // The outer pass holds the lock, and the set outlives it.
        if (a.owner != nullptr)
            (a.owner->*pass)();
        return;
    }

    const std::lock_guard<std::mutex> sl (a.lock);
    struct PassThread
    {
        PassThread (Announcement& an, std::thread::id id) : announcement (an) { announcement.passThread.store (id); }
        ~PassThread() { announcement.passThread.store ({}); }
        Announcement& announcement;
    } inPass (a, thisThread);
    if (a.owner != nullptr)
        (a.owner->*pass)();
}

void PerThreadQueues::handleUpdateNowIfNeeded() { runAnnounced (*announcement); }

void PerThreadQueues::drainAll() { runPass (*announcement, &PerThreadQueues::drainPass); }

void PerThreadQueues::drainPass()
{
    struct Depth
    {
        explicit Depth (int& d) : depth (d) { ++depth; }
        ~Depth() { --depth; }
        int& depth;
    } depth (drainDepth);

    registrationQueue.drain();
    if (drainDepth == 1)
        deregistrationQueue.drain();
    defaultQueue.drain();

    // A task may register a queue meanwhile: walk by index.
    for (size_t i = 0; i < registered.size(); ++i)
    {
        auto q = registered[i];
        q->drain();
    }
}

void PerThreadQueues::announcedPass()
{
    registerThread (mainThreadName, messageThreadQueuePtr);
    drainPass();
    if (threadSlot.get() != static_cast<Enqueuer*> (&messageThreadQueue))
        threadSlot.set (static_cast<Enqueuer*> (&messageThreadQueue));
}

int PerThreadQueues::cancelTasksOf (uint64_t ownerKey)
{
    int n = defaultQueue.cancelTasksOf (ownerKey);
    for (auto& q : registered)
        n += q->cancelTasksOf (ownerKey);
    return n;
}

Enqueuer& PerThreadQueues::getQueueForThisThread() noexcept
{
    if (auto* q = static_cast<Enqueuer*> (threadSlot.get()))
        return *q;
    return defaultQueue;
}

bool PerThreadQueues::isRegistered (const Enqueuer& queue) const noexcept
{
    return std::any_of (registered.begin(), registered.end(), [&] (auto& q) { return q.get() == &queue; });
}

//==============================================================================
PluginThreadQueues::PluginThreadQueues (size_t audioQueueSize) : audioQueue (audioQueueSize, "audio locking queue") {}

PluginThreadQueues::~PluginThreadQueues()
{
    // The audio thread no longer drains: what is pending is discarded with the queue.
    std::lock_guard<std::recursive_mutex> sl (audioProducerLock);
    audioQueue.requestStop();
}

int PluginThreadQueues::cancelTasksOf (uint64_t ownerKey)
{
    return PerThreadQueues::cancelTasksOf (ownerKey) + audioQueue.cancelTasksOf (ownerKey);
}

//==============================================================================
void ThreadEnqueuer::waitForPendingTasks()
{
    while (pending.load (std::memory_order_acquire) != 0)
    {
        const int n = queues->cancelTasksOf (getOwnerKey());
        pending.fetch_sub (n, std::memory_order_acq_rel);

        // A task may be between its count and its push on another thread.
        if (n == 0 && pending.load (std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
}
