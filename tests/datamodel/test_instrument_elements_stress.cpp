// Parameter elements against the instrument itself, with its audio thread running: an edit made
// through an element reaches the processor at once, the host once the edit's call has returned
// (from a message of its own) and the engine at the next block.

#include "InstrumentElementRig.h"

using Strings = std::vector<std::string>;
using instrumentrig::cutoffIndex;

TEST_F (InstrumentElements, AnEditOfCutoffReachesTheEngineAndTheHost)
{
    auto cutoff = element (cutoffIndex);
    ASSERT_NE (cutoff, nullptr);
    ASSERT_TRUE (cutoff->isValid());
    EXPECT_EQ (cutoff->getName(), "Cutoff");
    EXPECT_FLOAT_EQ ((float) cutoff->getValue(), 1.0f);
    RecordingListener listener;
    cutoff->addListener (&listener);

    const int blocksBefore = blocks.load();
    const auto hostCallsBefore = cutoffHost.calls.load();
    cutoff->setValue (0.37);
    EXPECT_EQ (listener.kinds(), Strings ({ "value" })) << "the element's listeners are told at once";
    EXPECT_FLOAT_EQ ((float) cutoff->getValue(), 0.37f);
    EXPECT_FLOAT_EQ (processor->getParameters()[cutoffIndex]->getValue(), 0.37f) << "the processor holds it at once";
    EXPECT_EQ (cutoff->getNumPendingTasks(), 0);
    EXPECT_EQ (cutoffHost.calls.load(), hostCallsBefore) << "the host hears of the edit inside the editor's call";
    ASSERT_TRUE (pumpUntil ([&] { return cutoffHost.calls.load() > hostCallsBefore; })) << "the host never hears of the edit";
    EXPECT_TRUE (cutoffHost.firstCallOnMessageThread.load()) << "the host hears of the edit from the message thread";
    EXPECT_FLOAT_EQ (cutoffHost.lastValue.load(), 0.37f);

    // The processor holds the edit before a block routes it: wait for the engine's entry.
    ASSERT_TRUE (pumpUntil ([this] { return cutoffInEngine.load() == 0.37f; })) << "a following block plays it";
    EXPECT_GT (blocks.load(), blocksBefore);
    EXPECT_FLOAT_EQ (cutoffInProcessor.load(), 0.37f);

    // The processor repeats the edit to the host from a message-thread timer, and its own report
    // comes back to the adapter: neither moves the value away, and the element's listeners heard
    // of the edit once.
    deliverPending();
    EXPECT_EQ (listener.count ("value"), 1);
    EXPECT_FLOAT_EQ ((float) cutoff->getValue(), 0.37f);
    EXPECT_FLOAT_EQ (cutoffInProcessor.load(), 0.37f);
    EXPECT_EQ (cutoff->getNumPendingTasks(), 0);
    EXPECT_FLOAT_EQ (cutoffHost.lastValue.load(), 0.37f);
    EXPECT_FALSE (nonFiniteOutput.load());
}

TEST_F (InstrumentElements, ABurstOfCutoffEditsEndsOnTheLastOne)
{
    auto cutoff = element (cutoffIndex);
    RecordingListener listener;
    cutoff->addListener (&listener);

    // Edits faster than the blocks: the blocks play whichever is latest, and the processor's
    // reports of the earlier ones reach the adapter while later ones are made.
    constexpr int edits = 60;
    for (int k = 1; k <= edits; ++k)
    {
        cutoff->setValue ((double) k / (double) edits * 0.5);
        if (k % 7 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    EXPECT_EQ (listener.count ("value"), edits) << "one immediate valueChanged per edit";
    ASSERT_TRUE (pumpUntil ([this] { return cutoffHost.lastValue.load() == 0.5f; })) << "the host hears of the last edit";

    ASSERT_TRUE (pumpUntil ([this] { return cutoffInEngine.load() == 0.5f; }));
    EXPECT_FLOAT_EQ (cutoffInProcessor.load(), 0.5f);
    deliverPending();
    EXPECT_FLOAT_EQ ((float) cutoff->getValue(), 0.5f) << "the element settles on the last edit";
    EXPECT_FLOAT_EQ (cutoffInProcessor.load(), 0.5f);
    EXPECT_EQ (cutoff->getNumPendingTasks(), 0);
    EXPECT_FLOAT_EQ (cutoffHost.lastValue.load(), 0.5f);
    EXPECT_FALSE (nonFiniteOutput.load());
}

TEST_F (InstrumentElements, HostAutomationEditorEditsAndBlocksAtOnce)
{
    namespace P = OrrinvaleParameter;
    auto cutoff = element (cutoffIndex);
    auto level = element (P::level);
    RecordingListener listener;
    cutoff->addListener (&listener);

    // A host automating every parameter but "Tape" and "Clean" (each change of those loads a
    // patch) from its own thread while blocks play and the user edits "Cutoff".
    constexpr int hostChanges = 20000;
    const auto hostValue = [] (int k) { return (float) (k % 101) / 100.0f; };
    const auto hostIndex = [] (int k) { return 2 + k % (P::count - 2); };
    std::atomic<bool> hostDone { false };
    std::thread host (
        [&]
        {
            for (int k = 0; k < hostChanges; ++k)
            {
                auto* p = processor->getParameters()[hostIndex (k)];
                p->setValue (hostValue (k));
                p->sendValueChangedMessageToListeners (hostValue (k));
            }
            hostDone = true;
        });
    for (int edit = 0; ! hostDone; ++edit)
    {
        cutoff->setValue ((double) (edit % 50) / 50.0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    host.join();

    // An edit made after the host's last change wins everywhere. Its value is one neither the
    // loop above (fiftieths) nor the host (hundredths) ever set: a block that played before the
    // edit could otherwise show it in the engine beside the host's last value in the processor.
    constexpr float lastEdit = 0.4375f;
    cutoff->setValue (lastEdit);
    ASSERT_TRUE (pumpUntil ([this] { return cutoffInEngine.load() == lastEdit; }));
    EXPECT_FLOAT_EQ (cutoffInProcessor.load(), lastEdit);
    deliverPending();
    EXPECT_FLOAT_EQ ((float) cutoff->getValue(), lastEdit);
    EXPECT_FLOAT_EQ (processor->getParameters()[cutoffIndex]->getValue(), lastEdit);

    // The host's last change of a parameter nobody edited is what the editor shows.
    float lastLevel = -1.0f;
    for (int k = 0; k < hostChanges; ++k)
        if (hostIndex (k) == P::level)
            lastLevel = hostValue (k);
    EXPECT_FLOAT_EQ ((float) level->getValue(), lastLevel);
    EXPECT_FLOAT_EQ (processor->getParameters()[P::level]->getValue(), lastLevel);

    EXPECT_EQ (processor->getThreadQueues().getAudioQueue().getFullRingRefusals(), 0u);
    EXPECT_FALSE (nonFiniteOutput.load());
}
