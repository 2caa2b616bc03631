#include "core/PerThreadQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Waiting.h"

namespace
{
constexpr uint64_t keyA = 0x1000;
constexpr uint64_t keyB = 0x2000;

struct StoppedQueue : NonLockingQueue
{
    using NonLockingQueue::NonLockingQueue;
    ~StoppedQueue() { stop(); }
};

// Whether the thread sleeps in the kernel (in a futex wait, say), as /proc tells.
bool isAsleep (pid_t thread)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (thread) + "/stat");
    const std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto nameEnd = text.rfind (')');
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] == 'S';
}

// Runs the work on this thread with no consumer anywhere: a producer that waited for one would
// wait for ever. A watchdog lets it run up to the hang limit; past it, nothing can release the
// waiting thread, so the watchdog says so and ends the process.
template <typename Work>
void withNoConsumer (const char* what, Work&& work)
{
    std::atomic<bool> done { false };
    std::thread watchdog (
        [&]
        {
            if (! testsupport::waitUntil ([&] { return done.load(); }))
            {
                std::fprintf (stderr, "%s: still waiting after the hang limit, with no consumer to come\n", what);
                std::abort();
            }
        });
    work();
    done = true;
    watchdog.join();
}
} // namespace

TEST (TaskQueue, CapacityNHoldsNMinusOneAndAFullRingRefusesAtOnce)
{
    StoppedQueue q (4);
    int ran = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (q.push ([&] { ++ran; }, keyA));
    EXPECT_EQ (q.getFullRingRefusals(), 0u);

    // No consumer may ever come (a host that stopped processing): the producer must not wait.
    QueueTask fourth ([&] { ran += 100; });
    withNoConsumer ("a push to a full ring",
                    [&]
                    {
                        for (int attempt = 0; attempt < 1000; ++attempt)
                            EXPECT_FALSE (q.push (fourth, keyA));
                    });
    EXPECT_EQ (q.getFullRingRefusals(), 1000u) << "every refusal is counted";
    EXPECT_TRUE (fourth) << "a refused task stays with the caller";

    // Once the consumer has drained, the same task gets in.
    q.drain();
    EXPECT_TRUE (q.push (fourth, keyA));
    EXPECT_FALSE (fourth);
    q.drain();
    EXPECT_EQ (ran, 103);
    EXPECT_EQ (q.getFullRingRefusals(), 1000u);
}

TEST (TaskQueue, PushAndDrainDoNotAllocate)
{
    StoppedQueue q (16);
    int sum = 0;
    int* target = &sum;
    std::array<char, 100> bigCapture {};
    bigCapture[0] = 5;
    const testsupport::AllocationCounter watch;
    for (int round = 0; round < 50; ++round)
    {
        q.push ([target] { *target += 1; }, keyA);
        q.push ([target, bigCapture] { *target += bigCapture[0]; }, keyB);
        q.drain();
    }
    EXPECT_EQ (watch.count(), 0);
    EXPECT_EQ (sum, 50 * 6);
}

TEST (TaskQueue, StoppedQueueRefusesAndStopRunsRemainingOnce)
{
    NonLockingQueue q (8);
    int ran = 0;
    q.push ([&] { ++ran; }, keyA);
    q.stop();
    EXPECT_EQ (ran, 1);
    QueueTask t ([&] { ran += 10; });
    EXPECT_FALSE (q.push (t, keyA));
    EXPECT_TRUE (t);
    q.drain();
    q.stop();
    EXPECT_EQ (ran, 1);
}

TEST (TaskQueue, CancelQueuedCountsOnceAndNeverRuns)
{
    StoppedQueue q (8);
    int a = 0, b = 0;
    q.push ([&] { ++a; }, keyA);
    q.push ([&] { ++b; }, keyB);
    q.push ([&] { ++a; }, keyA);
    EXPECT_EQ (q.cancelTasksOf (keyA), 2);
    EXPECT_EQ (q.cancelTasksOf (keyA), 0);
    q.drain();
    EXPECT_EQ (a, 0);
    EXPECT_EQ (b, 1);
}

TEST (TaskQueue, CancellingARunningTaskWaitsForIt)
{
    StoppedQueue q (8);
    std::atomic<bool> started { false }, release { false }, finished { false };
    q.push (
        [&]
        {
            started = true;
            while (! release)
                std::this_thread::yield();
            finished = true;
        },
        keyA);

    std::thread consumer ([&] { q.drain(); });
    while (! started)
        std::this_thread::yield();
    // The task ends once this thread sleeps in the cancel (or has returned from it).
    const pid_t self = gettid();
    std::atomic<bool> cancelled { false };
    std::thread releaser (
        [&]
        {
            testsupport::waitUntil ([&] { return cancelled || isAsleep (self); });
            release = true;
        });
    EXPECT_EQ (q.cancelTasksOf (keyA), 0);
    EXPECT_TRUE (finished) << "cancel returned while the task was still running";
    cancelled = true;
    releaser.join();
    consumer.join();
}

TEST (TaskQueue, TaskPostedByATaskRunsInTheSamePass)
{
    StoppedQueue q (8);
    std::vector<int> order;
    q.push (
        [&]
        {
            order.push_back (1);
            q.push ([&] { order.push_back (2); }, keyA);
        },
        keyA);
    q.drain();
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
}

TEST (TaskQueue, DestroyingAnUnstoppedQueueWarnsAndRunsNothing)
{
    bool ran = false;
    testing::internal::CaptureStderr();
    {
        NonLockingQueue q (4);
        q.push ([&] { ran = true; }, keyA);
    }
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "*** Queue destroyed without being stopped ***\n");
    EXPECT_FALSE (ran);

    testing::internal::CaptureStderr();
    {
        NonLockingQueue q (4);
        q.requestStop();
    }
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}

TEST (TaskQueue, RequestStopLetsQueuedTasksRunThenDies)
{
    NonLockingQueue q (8);
    int ran = 0;
    q.push ([&] { ++ran; }, keyA);
    auto alive = q.requestStop();
    EXPECT_TRUE (alive->load());
    EXPECT_FALSE (q.push ([&] { ran += 10; }, keyA));
    q.drain();
    EXPECT_EQ (ran, 1);
    EXPECT_FALSE (alive->load());
}

TEST (TaskQueue, CapturesAreDestroyedLazilyByTheNextProducer)
{
    StoppedQueue q (8);
    auto token = std::make_shared<int> (1);
    q.push ([token] {}, keyA);
    q.drain();
    EXPECT_EQ (token.use_count(), 2) << "the consumer must not destroy callables";
    q.push ([] {}, keyA);
    EXPECT_EQ (token.use_count(), 1);
}

TEST (TaskQueue, PushFromADestructorDuringReclaimNeverSpins)
{
    StoppedQueue q (3);
    struct PostsOnDestroy
    {
        NonLockingQueue* q;
        std::shared_ptr<int> results;
        PostsOnDestroy (NonLockingQueue* queue, std::shared_ptr<int> r) : q (queue), results (std::move (r)) {}
        PostsOnDestroy (PostsOnDestroy&& o) noexcept : q (std::exchange (o.q, nullptr)), results (std::move (o.results)) {}
        ~PostsOnDestroy()
        {
            if (q != nullptr)
                *results += q->push ([] {}, keyB) ? 1 : 100;
        }
        void operator()() {}
    };

    auto results = std::make_shared<int> (0);
    q.push (PostsOnDestroy (&q, results), keyA);
    q.push ([] {}, keyA);
    q.drain();
    // The next push reclaims; the destructor's nested push meets a ring that is still full
    // (the reclaim has not advanced yet) and is refused at once, while the outer push goes on
    // and succeeds. Only the reclaim it is nested in could make room: waiting would be for ever.
    withNoConsumer ("a push from a destructor during a reclaim", [&] { EXPECT_TRUE (q.push ([] {}, keyA)); });
    EXPECT_EQ (*results, 100);
}

//==============================================================================
TEST (LockingQueue, RunSynchronously)
{
    // On the message thread (this test's main thread) it drains at once.
    LockingQueueEnqueuer q (8);
    int ran = 0;
    q.enqueue ([&] { ++ran; }, keyA);
    q.runSynchronously (true);
    EXPECT_EQ (ran, 1);

    // Elsewhere, with the limit and a consumer that has never drained (a message loop that may
    // never run), it gives up by itself. Should it wait for the consumer instead, the hang limit
    // ends the wait with a drain.
    LockingQueueEnqueuer never (8);
    std::atomic<bool> gaveUp { false };
    std::thread other (
        [&]
        {
            never.runSynchronously (true);
            gaveUp = true;
        });
    EXPECT_TRUE (testsupport::waitUntil ([&] { return gaveUp.load(); })) << "it waited for a consumer that never drained";
    while (! gaveUp)
        never.drain();
    other.join();
    never.stop();

    // Once the consumer has drained, it waits for the consumer, however long that takes: what
    // was queued before the call has run when it returns. The consumer comes only once the
    // caller sleeps in its wait, or has returned without one.
    LockingQueueEnqueuer served (8);
    served.drain();
    std::atomic<bool> queuedRan { false }, returned { false };
    std::atomic<pid_t> posterId { 0 };
    bool ranBeforeReturn = false;
    std::thread poster (
        [&]
        {
            posterId = gettid();
            served.enqueue ([&] { queuedRan = true; }, keyA);
            served.runSynchronously (true);
            ranBeforeReturn = queuedRan;
            returned = true;
        });
    EXPECT_TRUE (testsupport::waitUntil ([&] { return returned || (posterId != 0 && isAsleep (posterId)); }));
    while (! returned)
    {
        served.drain();
        std::this_thread::yield();
    }
    poster.join();
    EXPECT_TRUE (ranBeforeReturn) << "it returned before the consumer ran what was queued";
    served.stop();
    q.stop();
}

//==============================================================================
namespace
{
struct Poster : LifetimeAwareUIThreadEnqueuer<LifetimeAwareAudioThreadEnqueuer<>>
{
    using LifetimeAwareUIThreadEnqueuer::LifetimeAwareUIThreadEnqueuer;
    ~Poster() { waitForPendingTasks(); }
};

// The queues register the message thread from a posted update: deliver what is posted.
void pumpMessages() { ASSERT_TRUE (testsupport::pumpPosted()); }
} // namespace

TEST (ThreadQueues, PostsFromMessageThreadRunAtOnceAndOthersAtNextDrain)
{
    PluginThreadQueues queues;
    pumpMessages(); // the first asynchronous pass registers the message thread
    Poster poster (queues);

    bool ranHere = false;
    EXPECT_TRUE (poster.postToMessageThread ([&] { ranHere = true; }));
    EXPECT_TRUE (ranHere);
    EXPECT_EQ (poster.getNumPendingTasks(), 0);

    std::atomic<bool> ranFromThread { false };
    std::thread t ([&] { poster.postToMessageThread ([&] { ranFromThread = true; }); });
    t.join();
    EXPECT_FALSE (ranFromThread);
    EXPECT_EQ (poster.getNumPendingTasks(), 1);
    queues.drainAll();
    EXPECT_TRUE (ranFromThread);
    EXPECT_EQ (poster.getNumPendingTasks(), 0);

    int audio = 0;
    poster.postToAudioThread ([&] { ++audio; });
    queues.drainAudioQueue();
    EXPECT_EQ (audio, 1);
}

TEST (ThreadQueues, RegisteringTwiceKeepsTheFirstQueueAndDeregisteredTasksStillRun)
{
    PluginThreadQueues queues;
    pumpMessages();

    auto first = std::make_shared<LockingQueueEnqueuer> (16);
    auto second = std::make_shared<LockingQueueEnqueuer> (16);
    Enqueuer* seen = nullptr;
    std::thread worker (
        [&]
        {
            queues.registerThread ("worker", first);
            queues.registerThread ("worker", second);
            seen = &queues.getQueueForThisThread();
        });
    worker.join();
    EXPECT_EQ (seen, first.get());

    queues.drainAll();
    EXPECT_TRUE (queues.isRegistered (*first));
    EXPECT_FALSE (queues.isRegistered (*second));

    int ran = 0;
    first->enqueue ([&] { ++ran; }, keyA);
    queues.deregisterQueue (first);
    queues.drainAll(); // removes it and posts its drain to the default queue, which runs it
    EXPECT_FALSE (queues.isRegistered (*first));
    EXPECT_EQ (ran, 1);
    first->stop();
    second->stop();
}

TEST (ThreadQueues, PostToStoppedQueueRestoresTheCounter)
{
    auto queues = std::make_unique<PluginThreadQueues>();
    Poster poster (*queues);
    queues->getAudioQueue().stop();
    EXPECT_FALSE (poster.postToAudioThread ([] {}));
    EXPECT_EQ (poster.getNumPendingTasks(), 0);
}

TEST (ThreadQueues, WaitForPendingTasksCancelsQueuedAndWaitsForRunning)
{
    PluginThreadQueues queues;
    Poster poster (queues);

    std::atomic<bool> started { false }, release { false }, finished { false };
    std::atomic<int> queuedRuns { 0 };
    poster.postToAudioThread (
        [&]
        {
            started = true;
            while (! release)
                std::this_thread::yield();
            finished = true;
        });
    poster.postToAudioThread ([&] { ++queuedRuns; });
    poster.postToAudioThread ([&] { ++queuedRuns; });
    EXPECT_EQ (poster.getNumPendingTasks(), 3);

    // The "audio thread" runs the first task and, once released, would run the other two.
    std::thread audio ([&] { queues.drainAudioQueue(); });
    while (! started)
        std::this_thread::yield();

    // The running task ends once this thread sleeps in the wait (or has returned from it).
    const pid_t self = gettid();
    std::atomic<bool> waited { false };
    std::thread releaser (
        [&]
        {
            testsupport::waitUntil ([&] { return waited || isAsleep (self); });
            release = true;
        });
    poster.waitForPendingTasks();
    EXPECT_TRUE (finished) << "the wait returned while the task was still running";
    waited = true;
    EXPECT_EQ (poster.getNumPendingTasks(), 0);
    audio.join();
    releaser.join();
    queues.drainAudioQueue();
    EXPECT_EQ (queuedRuns, 0);
}

// A pass may nest in another on the message thread (a task runs a message loop): the nested pass
// runs what was posted meanwhile, before the outer task ends.
TEST (ThreadQueues, APassNestsInATaskThatRunsTheMessageLoop)
{
    PluginThreadQueues queues;
    pumpMessages();
    bool innerRan = false, innerRanInsideOuter = false;
    queues.getDefaultQueue().enqueue (
        [&]
        {
            queues.getDefaultQueue().enqueue ([&] { innerRan = true; }, keyA);
            queues.announcePosted();
            pumpMessages();
            innerRanInsideOuter = innerRan;
        },
        keyA);
    queues.announcePosted();
    pumpMessages();
    EXPECT_TRUE (innerRanInsideOuter);
}

// A task must not destroy the set whose pass runs it: the pass would go on in the freed queues.
// The set stops the process there instead, in a pass the message loop runs and in one its owner
// runs.
TEST (ThreadQueuesDeathTest, DestroyingTheSetFromInsideItsOwnPassStopsTheProcess)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto destroyInsidePass = [] (bool announced)
    {
        auto queues = std::make_unique<PluginThreadQueues>();
        pumpMessages();
        queues->getDefaultQueue().enqueue ([&queues] { queues.reset(); }, keyA);
        if (announced)
        {
            queues->announcePosted();
            pumpMessages();
        }
        else
        {
            queues->drainAll();
        }
    };
    EXPECT_DEATH (destroyInsidePass (true), "Task queues destroyed from inside one of their own passes");
    EXPECT_DEATH (destroyInsidePass (false), "Task queues destroyed from inside one of their own passes");
}
