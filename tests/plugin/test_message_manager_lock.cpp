// The MessageManager's lock once dispatch turns are enabled, as a plug-in's message thread enables
// them: the lock is a turn, and one thread at a time counts as having locked the MessageManager,
// the message thread only while no other thread holds a turn.
#include "tests/support/Waiting.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace juce
{
// What the plug-in clients' message thread calls when it is made (juce_MessageManager.cpp).
void enableMessageDispatchTurns();
} // namespace juce

// Turns stay enabled for the rest of the process: the case runs in a process of its own.
TEST (MessageManagerLockTurns, OneThreadAtATimeCountsAsHavingTheLock)
{
    juce::enableMessageDispatchTurns();
    auto* mm = juce::MessageManager::getInstance();
    ASSERT_TRUE (mm->isThisTheMessageThread());
    EXPECT_TRUE (mm->currentThreadHasLockedMessageManager()) << "the message thread, with no other thread holding the lock";

    std::atomic<int> stage { 0 };
    std::atomic<bool> holderHasIt { false }, holderSawItFree { false };
    std::thread holder (
        [&]
        {
            holderSawItFree = ! mm->currentThreadHasLockedMessageManager();
            {
                const juce::MessageManagerLock lock;
                holderHasIt = lock.lockWasGained() && mm->currentThreadHasLockedMessageManager();
                stage = 1;
                testsupport::waitUntil ([&] { return stage.load() == 2; });
            }
            stage = 3;
        });
    EXPECT_TRUE (testsupport::waitUntil ([&] { return stage.load() == 1; }));
    EXPECT_TRUE (holderSawItFree.load()) << "a thread without the lock";
    EXPECT_TRUE (holderHasIt.load()) << "the thread holding the lock";
    EXPECT_FALSE (mm->currentThreadHasLockedMessageManager()) << "the message thread, while another thread holds the lock";
    stage = 2;
    EXPECT_TRUE (testsupport::waitUntil ([&] { return stage.load() == 3; }));
    EXPECT_TRUE (mm->currentThreadHasLockedMessageManager()) << "the message thread, once the lock is let go";
    holder.join();
}
