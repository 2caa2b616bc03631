#include "core/PerThreadQueues.h"
#include "core/Signals.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Run under ThreadSanitizer by ./test.sh: several producers, one lock-free consumer.

TEST (QueueStress, ManyProducersOneAudioConsumer)
{
    constexpr int producers = 4;
    constexpr int perProducer = 5000;

    PluginThreadQueues queues (64);
    std::atomic<bool> stopConsumer { false };
    std::vector<int> counts (producers, 0); // written by the consumer only
    std::atomic<int> refused { 0 };

    std::thread consumer (
        [&]
        {
            while (! stopConsumer.load())
                queues.drainAudioQueue();
            queues.drainAudioQueue();
        });

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back (
            [&, p]
            {
                // A full ring refuses at once; these producers may retry (host threads must not).
                for (int i = 0; i < perProducer; ++i)
                {
                    QueueTask t ([&counts, p] { ++counts[(size_t) p]; });
                    while (! queues.pushToAudioQueue (t, uint64_t (p + 1) << 4))
                    {
                        ++refused;
                        std::this_thread::yield();
                    }
                }
            });

    // Cancel concurrently too: cancelled tasks simply never run.
    std::atomic<int> cancelled { 0 };
    std::thread canceller (
        [&]
        {
            for (int i = 0; i < 200; ++i)
                cancelled += queues.getAudioQueue().cancelTasksOf (uint64_t (producers) << 4);
        });

    for (auto& t : threads)
        t.join();
    canceller.join();
    stopConsumer = true;
    consumer.join();

    EXPECT_EQ (queues.getAudioQueue().getFullRingRefusals(), (uint64_t) refused.load()) << "every refusal is counted";
    for (int p = 0; p < producers - 1; ++p)
        EXPECT_EQ (counts[(size_t) p], perProducer);
    EXPECT_EQ (counts[(size_t) producers - 1] + cancelled.load(), perProducer);
}

namespace
{
struct CountingListener : Trackable
{
    virtual ~CountingListener() = default;
    virtual void ping() { calls.fetch_add (1); }
    std::atomic<int> calls { 0 };
};
} // namespace

TEST (QueueStress, SpinLockNotifierAddsAndRemovesDuringPasses)
{
    Notifier<CountingListener, LockingPolicies::SpinLockLocking> notifier;
    CountingListener stable;
    notifier.addListener (&stable);

    std::atomic<bool> done { false };
    std::thread notifying (
        [&]
        {
            while (! done.load())
                notifier.notify (&CountingListener::ping);
        });

    // Churn beside at least a hundred passes: a loaded machine may run the notifying thread late.
    std::vector<CountingListener> churn (8);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    for (int round = 0; round < 2000 || (stable.calls.load() < 100 && std::chrono::steady_clock::now() < deadline); ++round)
    {
        auto& l = churn[(size_t) round % churn.size()];
        notifier.addListener (&l, (round & 1) == 0);
        notifier.removeListener (&l);
    }
    done = true;
    notifying.join();

    EXPECT_GT (stable.calls.load(), 0);
    EXPECT_EQ (notifier.getNumListeners(), 1);
}

TEST (QueueStress, RemovedListenerIsNoLongerBeingCalledWhenRemoveReturns)
{
    struct SlowListener : CountingListener
    {
        std::atomic<int> inside { 0 };
        void ping() override
        {
            inside.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            CountingListener::ping();
            inside.fetch_sub (1);
        }
    };

    Notifier<CountingListener, LockingPolicies::SpinLockLocking> notifier;
    std::atomic<bool> done { false };
    std::thread notifying (
        [&]
        {
            while (! done.load())
                notifier.notify (&CountingListener::ping);
        });

    int sawInside = 0;
    for (int round = 0; round < 300; ++round)
    {
        SlowListener l;
        notifier.addListener (&l);
        while (l.calls.load() == 0)
            std::this_thread::yield();
        notifier.removeListener (&l);
        sawInside += l.inside.load() != 0 ? 1 : 0;
        // l dies here: no call may still be running in it.
    }
    done = true;
    notifying.join();
    EXPECT_EQ (sawInside, 0);
}

TEST (QueueStress, ListenerMayRemoveItselfFromInsideItsOwnCall)
{
    struct SelfRemover : CountingListener
    {
        Notifier<CountingListener, LockingPolicies::SpinLockLocking>* n = nullptr;
        void ping() override
        {
            CountingListener::ping();
            n->removeListener (this); // must not wait for its own call
        }
    } l;
    Notifier<CountingListener, LockingPolicies::SpinLockLocking> notifier;
    l.n = &notifier;
    notifier.addListener (&l);
    notifier.notify (&CountingListener::ping);
    notifier.notify (&CountingListener::ping);
    EXPECT_EQ (l.calls.load(), 1);
}

// A host destroys an instance, and its queue set, on its own thread while the message thread is
// in the middle of draining that set: the pass ends before the destructor returns, and no pass
// announced earlier runs afterwards.
TEST (QueueStress, QueueSetsDestroyedOnAnotherThreadWhileTheMessageThreadDrains)
{
    constexpr int lives = 200;
    std::atomic<bool> done { false };
    std::atomic<int> drainedWhileDestroying { 0 }, overlapped { 0 };

    std::thread host (
        [&]
        {
            for (int i = 0; i < lives; ++i)
            {
                auto queues = std::make_unique<PerThreadQueues>();
                auto started = std::make_shared<std::atomic<bool>> (false);
                auto destroyed = std::make_shared<std::atomic<bool>> (false);
                queues->getDefaultQueue().enqueue (
                    [&, started, destroyed]
                    {
                        started->store (true);
                        // Long enough for the host to be inside the destructor meanwhile.
                        for (int spin = 0; spin < 2000 && ! destroyed->load(); ++spin)
                            std::this_thread::yield();
                        overlapped += destroyed->load();
                    },
                    0);
                queues->announcePosted();

                // The queue set goes while the message thread is in its pass (the hang limit
                // bounds a stuck message thread; the wait yields rather than sleeps, so that the
                // host is inside the destructor while the pass still spins).
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
                while (! started->load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                drainedWhileDestroying += started->load();
                queues.reset();
                *destroyed = true;
            }
            done = true;
        });

    auto* mm = juce::MessageManager::getInstance();
    while (! done.load())
        mm->runDispatchLoopUntil (1);
    host.join();
    // Every announcement posted before this point is delivered: one that still reached a
    // destroyed queue set would count as an overlap.
    ASSERT_TRUE (testsupport::pumpPosted());

    EXPECT_EQ (drainedWhileDestroying.load(), lives) << "the message thread did not drain while the queue set went";
    EXPECT_EQ (overlapped.load(), 0) << "a pass ran on after its queue set was destroyed";
}
