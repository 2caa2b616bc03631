#include "core/HostCallGate.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ThreadStats.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

// Run under ThreadSanitizer and AddressSanitizer by ./test.sh: the instance a gate guards is freed
// by whoever the close leaves it to, and a call must never touch it after that.

namespace
{
// What a plug-in instance is to its gate: freed by the close's destroy, which records where it ran.
struct Instance
{
    core::HostCallGate gate;
    int value = 0;
};

// Where the close's destroy ran. Told with atomics alone: the destroy's thread touches nothing of
// it once `done` is set, so a test may let it go as soon as it has read it.
struct Destroyed
{
    std::atomic<std::thread::id> where {};
    std::atomic<bool> done { false };

    std::thread::id whereRan() const
    {
        EXPECT_TRUE (testsupport::waitUntil ([this] { return done.load(); })) << "never destroyed";
        return where.load();
    }
};

std::function<void()> destroyer (Instance* instance, Destroyed& destroyed)
{
    return [instance, &destroyed]
    {
        delete instance;
        destroyed.where.store (std::this_thread::get_id());
        destroyed.done.store (true);
    };
}

// What the gate writes to the host's log while it is in place.
struct LoggedLines final : juce::Logger
{
    LoggedLines() { juce::Logger::setCurrentLogger (this); }
    ~LoggedLines() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        text << message << "\n";
    }
    bool contains (const char* words)
    {
        const std::lock_guard<std::mutex> sl (lock);
        return text.contains (words);
    }

    std::mutex lock;
    juce::String text;
};

// A call held open on a thread of its own until released.
struct HeldCall
{
    explicit HeldCall (Instance& instance, core::HostCallGate::Caller caller = core::HostCallGate::Caller::control,
                       core::HostCallGate::Direction direction = core::HostCallGate::Direction::intoInstance)
        : thread (
            [this, &instance, caller, direction]
            {
                const core::HostCallGate::Call call (instance.gate, caller, direction);
                admitted = call.admitted();
                ++instance.value;
                inside.set_value();
                release.get_future().wait();
                // Touches the instance as a call's tail does: a close must not have freed it.
                ++instance.value;
            })
    {
        inside.get_future().wait();
    }

    ~HeldCall()
    {
        if (thread.joinable())
        {
            releaseNow();
            thread.join();
        }
    }

    void releaseNow()
    {
        if (! released)
            release.set_value();
        released = true;
    }

    std::promise<void> inside, release;
    bool admitted = false, released = false;
    std::thread thread;
};
} // namespace

TEST (HostCallGate, ACloseWithNothingInFlightDestroysAtOnce)
{
    Destroyed destroyed;
    auto* instance = new Instance;
    EXPECT_EQ (instance->gate.close (destroyer (instance, destroyed), true), core::HostCallGate::Closed::here);
    EXPECT_EQ (destroyed.whereRan(), std::this_thread::get_id());
}

TEST (HostCallGate, ACloseWaitsForAnotherThreadsCallAndRefusesNewOnes)
{
    for (const auto caller : { core::HostCallGate::Caller::control, core::HostCallGate::Caller::audio })
    {
        Destroyed destroyed;
        auto* instance = new Instance;
        auto held = std::make_unique<HeldCall> (*instance, caller);
        ASSERT_TRUE (held->admitted);

        auto closing = std::async (std::launch::async, [&] { return instance->gate.close (destroyer (instance, destroyed), true); });

        // Once the close has begun, a call is refused and touches nothing.
        while (! instance->gate.isClosing())
            std::this_thread::yield();
        {
            const core::HostCallGate::Call late (instance->gate);
            EXPECT_FALSE (late.admitted());
        }

        // The instance outlives the held call's tail; the close then frees it on its own thread.
        const auto heldThread = held->thread.get_id();
        held->releaseNow();
        held->thread.join();
        // Freed on the closing thread, or (had the held call outlasted the close's bound on a
        // stalled machine) on ours: never on the thread of the call it waited for.
        closing.get();
        EXPECT_NE (destroyed.whereRan(), heldThread);
        held.reset();
    }
}

// A call refused by a close in progress (a host's second close, a value set beside the close)
// on a thread that tells no one it is done: only the gate orders what the call read of it before
// the instance is freed. Its end is told with relaxed atomics alone, so ThreadSanitizer sees no
// other order.
TEST (HostCallGate, ACallRefusedByACloseIsOrderedBeforeTheFree)
{
    Destroyed destroyed;
    auto* instance = new Instance;
    std::atomic<bool> heldInside { false }, lateDone { false }, lateAdmitted { true }, releaseHeld { false };
    std::thread held (
        [&]
        {
            const core::HostCallGate::Call call (instance->gate);
            heldInside.store (true, std::memory_order_relaxed);
            while (! releaseHeld.load (std::memory_order_relaxed))
                std::this_thread::yield();
        });
    while (! heldInside.load (std::memory_order_relaxed))
        std::this_thread::yield();

    auto closing = std::async (std::launch::async, [&] { return instance->gate.close (destroyer (instance, destroyed), true); });
    std::thread late (
        [&]
        {
            while (! instance->gate.isClosing())
                std::this_thread::yield();
            lateAdmitted.store (core::HostCallGate::Call (instance->gate).admitted(), std::memory_order_relaxed);
            lateDone.store (true, std::memory_order_relaxed);
        });
    while (! lateDone.load (std::memory_order_relaxed))
        std::this_thread::yield();
    releaseHeld.store (true, std::memory_order_relaxed);

    late.join();
    held.join();
    EXPECT_FALSE (lateAdmitted.load());
    closing.get();
    destroyed.whereRan();
}

TEST (HostCallGate, ACloseInsideItsOwnThreadsCallsNeitherWaitsNorIsTouchedAfter)
{
    // A host closing from inside our notification of its own call, or from inside its answer to
    // our call into it made within its own call.
    for (const auto inner : { core::HostCallGate::Direction::intoInstance, core::HostCallGate::Direction::intoHost })
    {
        LoggedLines log;
        Destroyed destroyed;
        auto* instance = new Instance;
        {
            const core::HostCallGate::Call outer (instance->gate);
            {
                const core::HostCallGate::Call innermost (instance->gate, core::HostCallGate::Caller::control, inner);
                ASSERT_TRUE (innermost.admitted());
                EXPECT_EQ (instance->gate.close (destroyer (instance, destroyed), true), core::HostCallGate::Closed::here);
                EXPECT_FALSE (innermost.admitted());
            }
            EXPECT_FALSE (outer.admitted());
        } // AddressSanitizer: the calls' ends touch nothing of the freed gate
        EXPECT_EQ (destroyed.whereRan(), std::this_thread::get_id());
        EXPECT_FALSE (log.contains ("had not returned")) << "the close waited for its own call into the host";
    }
}

// Another thread's call into the host holds a close until it has come back, even a close that may
// not wait for the host's calls: nothing calls the host once a close returned. The close is seen
// asleep, not returned, while the call is held; released, the call's tail runs before the close
// returns, and the instance goes there.
TEST (HostCallGate, ACloseReturnsOnlyOnceAnotherThreadsCallIntoTheHostHasComeBack)
{
    for (const auto caller : { core::HostCallGate::Caller::control, core::HostCallGate::Caller::audio })
    {
        Destroyed destroyed;
        auto* instance = new Instance;
        HeldCall held (*instance, caller, core::HostCallGate::Direction::intoHost);
        ASSERT_TRUE (held.admitted);

        std::atomic<int> closerTid { 0 };
        std::atomic<bool> returned { false };
        std::thread closer (
            [&]
            {
                closerTid = (int) ::gettid();
                const auto closed = instance->gate.close (destroyer (instance, destroyed), false);
                returned = true;
                EXPECT_EQ (closed, core::HostCallGate::Closed::here);
            });

        EXPECT_TRUE (testsupport::waitUntil (
            [&]
            {
                const auto stats = closerTid.load() != 0 ? testsupport::statsOfThread (closerTid.load()) : std::nullopt;
                return returned.load() || (instance->gate.isClosing() && stats && stats->asleep);
            }));
        EXPECT_FALSE (returned.load()) << "the close returned while another thread's call was in the host";

        const auto heldThread = held.thread.get_id();
        held.releaseNow();
        held.thread.join();
        closer.join();
        EXPECT_NE (destroyed.whereRan(), heldThread);
    }
}

// A close inside a call into the host that keeps no record on its thread (the audio thread's),
// told of it, does not wait for it; it leaves the instance to our thread, which frees it once that
// call and the one it is in have left.
TEST (HostCallGate, ACloseInsideItsOwnUnrecordedCallIntoTheHostDoesNotWaitForIt)
{
    LoggedLines log;
    Destroyed destroyed;
    auto* instance = new Instance;
    {
        const core::HostCallGate::Call block (instance->gate, core::HostCallGate::Caller::audio);
        const core::HostCallGate::Call question (instance->gate, core::HostCallGate::Caller::audio,
                                                 core::HostCallGate::Direction::intoHost);
        ASSERT_TRUE (question.admitted());
        EXPECT_EQ (instance->gate.close (destroyer (instance, destroyed), false, true, 1), core::HostCallGate::Closed::leftToLastCall);
        EXPECT_FALSE (destroyed.done.load());
    }
    EXPECT_NE (destroyed.whereRan(), std::this_thread::get_id());
    EXPECT_FALSE (log.contains ("had not returned")) << "the close waited for its own call into the host";
}

// A close that may not wait (it holds a lock the call may need), or whose bound passes, leaves the
// deletion to our own thread: never to the thread of the last call out, which may be the audio
// thread.
TEST (HostCallGate, ACloseThatCannotWaitLeavesTheDeletionToOurThreadNotTheLastCall)
{
    for (const bool mayWait : { false, true })
    {
        Destroyed destroyed;
        auto* instance = new Instance;
        HeldCall held (*instance, core::HostCallGate::Caller::audio);

        // With mayWait the held call outlasts the bound: close cannot return before it is released.
        EXPECT_EQ (instance->gate.close (destroyer (instance, destroyed), mayWait), core::HostCallGate::Closed::leftToLastCall);

        const auto heldThread = held.thread.get_id();
        held.releaseNow();
        held.thread.join();

        const auto where = destroyed.whereRan();
        EXPECT_NE (where, heldThread);
        EXPECT_NE (where, std::this_thread::get_id());
    }
}

// An end that cannot finish yet (what it waits for did not come within its bound) hands itself over
// again from inside its destroy, here or on our thread, until it can: the gate refuses calls all
// along, and the instance is destroyed once, on our thread, as soon as the end can finish.
TEST (HostCallGate, AnEndHandedOverAgainRunsOnOurThreadUntilItCanFinish)
{
    Destroyed destroyed;
    auto* instance = new Instance;
    std::atomic<bool> mayFinish { false };
    std::atomic<int> attempts { 0 };
    std::function<void()> end = [&]
    {
        ++attempts;

        if (! mayFinish.load())
        {
            instance->gate.handOverAgain (end);
            return;
        }

        destroyer (instance, destroyed)();
    };

    EXPECT_EQ (instance->gate.close (end, true), core::HostCallGate::Closed::here);
    EXPECT_FALSE (destroyed.done.load());
    ASSERT_TRUE (testsupport::waitUntil ([&] { return attempts.load() >= 3; })) << "the end was not tried again on our thread";

    {
        const core::HostCallGate::Call late (instance->gate);
        EXPECT_FALSE (late.admitted()) << "a call was admitted while the end was still to finish";
    }

    mayFinish = true;
    EXPECT_NE (destroyed.whereRan(), std::this_thread::get_id());
}

// Closes that may not end where they are made (a last release on the audio thread), handed over
// from many threads at once, each beside a call in flight: every hand-over is made without
// allocating or freeing on its thread (our thread was started ahead, as a module does), and each
// instance is destroyed exactly once, on our thread, once its call has left.
TEST (HostCallGate, ClosesHandedOverFromManyThreadsAtOnceAllocateNothingThereAndEachEndsOnce)
{
    ASSERT_TRUE (core::HostCallGate::startClosesThread());
    constexpr int threads = 8, closesEach = 32;
    struct Closing
    {
        Instance* instance = new Instance;
        Destroyed destroyed;
        std::optional<core::HostCallGate::Call> inFlight;
        std::function<void()> destroy;
    };
    std::vector<std::unique_ptr<Closing>> closings;
    for (int i = 0; i < threads * closesEach; ++i)
    {
        auto c = std::make_unique<Closing>();
        c->inFlight.emplace (c->instance->gate, core::HostCallGate::Caller::audio);
        c->destroy = destroyer (c->instance, c->destroyed);
        closings.push_back (std::move (c));
    }
    std::promise<void> start;
    const std::shared_future<void> go = start.get_future().share();
    std::vector<std::thread> closers;
    std::vector<long> allocations (threads, -1), frees (threads, -1);
    for (int t = 0; t < threads; ++t)
        closers.emplace_back (
            [&, t]
            {
                go.wait();
                const testsupport::AllocationCounter counter;
                for (int i = t * closesEach; i < (t + 1) * closesEach; ++i)
                    if (closings[(size_t) i]->instance->gate.close (std::move (closings[(size_t) i]->destroy), false, false)
                        != core::HostCallGate::Closed::leftToLastCall)
                        ADD_FAILURE() << "a close that may not end here ended here";
                allocations[(size_t) t] = counter.count();
                frees[(size_t) t] = counter.frees();
            });
    start.set_value();
    for (auto& t : closers)
        t.join();
    for (int t = 0; t < threads; ++t)
    {
        EXPECT_EQ (allocations[(size_t) t], 0) << "closer " << t;
        EXPECT_EQ (frees[(size_t) t], 0) << "closer " << t;
    }
    for (auto& c : closings)
        EXPECT_FALSE (c->destroyed.done.load()) << "destroyed beside its call";
    for (auto& c : closings)
        c->inFlight.reset();
    for (auto& c : closings)
        EXPECT_NE (c->destroyed.whereRan(), std::this_thread::get_id());
}

// Many threads calling while one closes: no admitted call runs once the instance is destroyed,
// whichever thread destroys it. The memory stays until the threads are joined, so a call that begins
// after the close returned (which no host may make) does not muddle the test.
TEST (HostCallGate, CallsOnManyThreadsBesideACloseNeverOutliveTheInstance)
{
    constexpr int rounds = 200;
    constexpr int callers = 4;

    struct Guarded
    {
        core::HostCallGate gate;
        std::atomic<bool> destroyed { false };
    };

    // Set by the destroy as its last step; the next round's instance goes only after.
    std::atomic<bool> destroyedBy { false };

    for (int round = 0; round < rounds; ++round)
    {
        auto instance = std::make_unique<Guarded>();
        destroyedBy.store (false);
        std::atomic<bool> go { false };
        std::atomic<int> callsSeeingItDestroyed { 0 }, admittedCalls { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < callers; ++t)
            threads.emplace_back (
                [&, t]
                {
                    while (! go.load())
                        std::this_thread::yield();

                    for (;;)
                    {
                        const core::HostCallGate::Call call (instance->gate, t % 2 == 0 ? core::HostCallGate::Caller::audio
                                                                                        : core::HostCallGate::Caller::control);

                        if (! call.admitted())
                            return;

                        ++admittedCalls;
                        callsSeeingItDestroyed += instance->destroyed.load() ? 1 : 0;
                        std::this_thread::yield();
                        callsSeeingItDestroyed += instance->destroyed.load() ? 1 : 0;
                    }
                });

        go = true;
        while (admittedCalls.load() == 0)
            std::this_thread::yield();

        instance->gate.close (
            [&]
            {
                instance->destroyed = true;
                destroyedBy.store (true);
            },
            round % 2 == 0);

        for (auto& t : threads)
            t.join();

        ASSERT_TRUE (testsupport::waitUntil ([&] { return destroyedBy.load(); })) << "never destroyed";
        EXPECT_EQ (callsSeeingItDestroyed.load(), 0);
    }
}

// Once a close has been handed to our thread, the calls of every other instance still cost what a
// counter costs: none of them wakes that thread, on the audio thread or any other, however many.
// The last call out of the handed-over close does wake it, and that wake is seen, so the count
// would have seen the others.
TEST (HostCallGate, CallsAwayFromACloseNeverWakeTheThreadThatRunsHandedOverCloses)
{
    Destroyed destroyed;
    auto* closing = new Instance;
    auto held = std::make_unique<HeldCall> (*closing, core::HostCallGate::Caller::audio);
    ASSERT_EQ (closing->gate.close (destroyer (closing, destroyed), false), core::HostCallGate::Closed::leftToLastCall);

    std::vector<int> ours;
    ASSERT_TRUE (testsupport::waitUntil (
        [&]
        {
            ours = testsupport::threadsNamed (core::HostCallGate::closesThreadName);
            return ours.size() == 1;
        }))
        << ours.size() << " threads run the closes handed over";
    const auto onceAsleep = [tid = ours.front()] (long sleptMoreThan)
    {
        std::optional<testsupport::ThreadStats> stats;
        EXPECT_TRUE (testsupport::waitUntil (
            [&]
            {
                stats = testsupport::statsOfThread (tid);
                return stats && stats->asleep && stats->timesPutToSleep > sleptMoreThan;
            }))
            << "the thread never went to sleep again";
        return stats.value_or (testsupport::ThreadStats {});
    };
    const auto before = onceAsleep (-1);

    constexpr int callsEach = 20000;
    Instance other;
    const auto call = [&other] (core::HostCallGate::Caller caller)
    {
        for (int i = 0; i < callsEach; ++i)
        {
            const core::HostCallGate::Call c (other.gate, caller);
            EXPECT_TRUE (c.admitted());
        }
    };
    std::thread audio (call, core::HostCallGate::Caller::audio);
    call (core::HostCallGate::Caller::control);
    audio.join();
    const auto after = onceAsleep (-1);
    EXPECT_EQ (after.timesPutToSleep, before.timesPutToSleep) << "calls away from a close woke the thread";

    held->releaseNow();
    held->thread.join();
    destroyed.whereRan();
    onceAsleep (after.timesPutToSleep);
    held.reset();
}
