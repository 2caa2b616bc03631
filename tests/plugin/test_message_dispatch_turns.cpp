// The message-dispatch turns a plug-in's JUCE runs its messages in (cmake/juce-patches,
// juce_events-message-lock-turns.patch and juce_events-linux-run-loop.patch): who gets the turn when
// several threads ask. Turns are enabled for the whole process, so each case runs alone.
#include "tests/support/Waiting.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace juce
{
// The Linux message loop's entry and the turns, as the plug-in clients use them.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
void enableMessageDispatchTurns();
bool enterMessageDispatchTurnUnless (std::function<bool()> giveUp);
void exitMessageDispatchTurn();
} // namespace juce

namespace
{
void drainMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Asks for a turn on a thread of its own; `asked` is true once it waits in line (the give-up
// question is first asked with its place taken). Holds the turn until let go.
class Asker
{
public:
    explicit Asker (std::function<void()> onTurn)
        : thread (
            [this, onTurn]
            {
                juce::enterMessageDispatchTurnUnless (
                    [this]
                    {
                        asked = true;
                        return false;
                    });
                onTurn();
                juce::exitMessageDispatchTurn();
            })
    {
    }

    ~Asker() { thread.join(); }

    bool waitsInLine()
    {
        return testsupport::waitUntil ([this] { return asked.load(); });
    }

private:
    std::atomic<bool> asked { false };
    std::thread thread;
};

// Records who had the turn, in order.
struct Order
{
    void add (const char* who)
    {
        const std::lock_guard<std::mutex> sl (lock);
        names.push_back (who);
    }

    std::vector<std::string> get()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return names;
    }

    std::mutex lock;
    std::vector<std::string> names;
};

class MessageDispatchTurns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drainMessages();
        juce::enableMessageDispatchTurns();
    }
};

// Threads that wait get the turn in the order they asked, before a thread that had it, let it go
// and asks again: a host's GUI thread waiting for its editor's turn is served before a loader
// starts its next construction.
TEST_F (MessageDispatchTurns, WaitingThreadsGoBeforeOneThatLetsGoAndAsksAgain)
{
    Order order;
    ASSERT_TRUE (juce::enterMessageDispatchTurnUnless ([] { return false; }));
    {
        Asker first ([&] { order.add ("first"); });
        ASSERT_TRUE (first.waitsInLine());
        Asker second ([&] { order.add ("second"); });
        ASSERT_TRUE (second.waitsInLine());

        juce::exitMessageDispatchTurn();
        ASSERT_TRUE (juce::enterMessageDispatchTurnUnless ([] { return false; }));
        order.add ("again");
        juce::exitMessageDispatchTurn();
    }
    EXPECT_EQ (order.get(), (std::vector<std::string> { "first", "second", "again" }));
}

// A thread serving the message loop (a host's idle call, the plug-in's own message thread) keeps
// its turn while what it dispatches makes more ready (a descriptor ready again, as a timer's or
// the X connection's is), instead of going behind a thread that asked meanwhile: each pass in a
// turn of its own made a host's idle call wait once more for every loader's construction.
TEST_F (MessageDispatchTurns, AServingThreadDispatchesWhatBecomesReadyBeforeALaterAsker)
{
    constexpr int passes = 5;
    int fds[2] {};
    ASSERT_EQ (::pipe (fds), 0);
    const auto poke = [&]
    {
        const char byte = 1;
        return ::write (fds[1], &byte, 1) == 1;
    };

    std::atomic<int> served { 0 };
    std::atomic<int> servedWhenTheAskerHadTheTurn { -1 };
    std::unique_ptr<Asker> asker;
    juce::LinuxEventLoop::registerFdCallback (fds[0],
                                              [&] (int fd)
                                              {
                                                  char byte;
                                                  if (::read (fd, &byte, 1) != 1)
                                                      return;
                                                  if (++served == 1)
                                                  {
                                                      // Another thread asks while this one serves.
                                                      asker =
                                                          std::make_unique<Asker> ([&] { servedWhenTheAskerHadTheTurn = served.load(); });
                                                      EXPECT_TRUE (asker->waitsInLine());
                                                  }
                                                  if (served < passes)
                                                  {
                                                      EXPECT_TRUE (poke());
                                                  }
                                              });
    ASSERT_TRUE (poke());
    drainMessages();
    asker.reset();
    juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
    ::close (fds[0]);
    ::close (fds[1]);

    EXPECT_EQ (served.load(), passes);
    EXPECT_EQ (servedWhenTheAskerHadTheTurn.load(), passes) << "the asker came between the passes of one dispatch";
}
} // namespace
