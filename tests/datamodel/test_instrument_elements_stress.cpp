// Parameter elements against the instrument itself, with its audio thread running: an edit made
// through an element crosses to the audio thread and reaches the engine and the host.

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
    cutoff->setValue (0.37);
    EXPECT_EQ (listener.kinds(), Strings ({ "value" })) << "the element's listeners are told at once";
    EXPECT_FLOAT_EQ ((float) cutoff->getValue(), 0.37f);

    ASSERT_TRUE (pumpUntil ([this] { return cutoffInProcessor.load() == 0.37f; })) << "applied at a following block";
    EXPECT_GT (blocks.load(), blocksBefore);
    EXPECT_FLOAT_EQ (cutoffInEngine.load(), 0.37f) << "the engine's edit entry follows";

    ASSERT_TRUE (pumpUntil ([this] { return cutoffHost.calls.load() > 0; }));
    EXPECT_FLOAT_EQ (cutoffHost.lastValue.load(), 0.37f) << "through the host-notifying setter";
    EXPECT_FALSE (cutoffHost.firstCallOnMessageThread.load()) << "the edit crossed to the audio thread";

    ASSERT_TRUE (pumpUntil ([&] { return cutoff->getNumPendingTasks() == 0; })) << "the completion comes back";

    // The repeat to the host comes from a message-thread timer, and the processor's report of it
    // travels back through the audio queue and the message thread's drain: on a loaded machine
    // any of these can take long, so wait for all of it rather than for a fixed time.
    ASSERT_TRUE (pumpUntil ([this] { return cutoffHost.calledOnMessageThread.load(); }))
        << "the host hears it again from the message thread";
    EXPECT_FLOAT_EQ (cutoffHost.lastValue.load(), 0.37f);
    ASSERT_TRUE (pumpUntil ([&] { return adapter->getNumPendingTasks() == 0 && cutoff->getNumPendingTasks() == 0; }))
        << "the processor's report of the repeat comes back";

    // Nothing moves the value away, and the element's listeners heard of the edit once.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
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

    // Edits faster than the blocks: several wait in the audio queue at once, and the
    // processor's reports of the earlier ones come back while later ones are on their way.
    constexpr int edits = 60;
    for (int k = 1; k <= edits; ++k)
    {
        cutoff->setValue ((double) k / (double) edits * 0.5);
        if (k % 7 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    EXPECT_EQ (listener.count ("value"), edits) << "one immediate valueChanged per edit";

    ASSERT_TRUE (pumpUntil ([this] { return cutoffInProcessor.load() == 0.5f; }));
    EXPECT_FLOAT_EQ (cutoffInEngine.load(), 0.5f);
    ASSERT_TRUE (pumpUntil ([&] { return cutoff->getNumPendingTasks() == 0; }));
    ASSERT_TRUE (pumpUntil ([&] { return cutoffHost.lastValue.load() == 0.5f; }));
    // The repeats to the host that the message thread sent during the burst carry the value of
    // their moment, and their reports reach the element after the edits queued before them; the
    // last repeat follows the last edit. Wait until every report is home.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            return cutoffHost.calledOnMessageThread.load() && adapter->getNumPendingTasks() == 0 && cutoff->getNumPendingTasks() == 0
                   && (float) cutoff->getValue() == 0.5f;
        }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FLOAT_EQ ((float) cutoff->getValue(), 0.5f) << "the element settles on the last edit";
    EXPECT_FLOAT_EQ (cutoffInProcessor.load(), 0.5f);
    EXPECT_FALSE (cutoffHost.firstCallOnMessageThread.load());
    EXPECT_FALSE (nonFiniteOutput.load());
}
