// Parameter elements against the instrument itself, with its audio thread running: host
// automation reaches the element, and the patch change it causes leaves the element alone.

#include "InstrumentElementRig.h"

using Strings = std::vector<std::string>;
using instrumentrig::tapeIndex;

TEST_F (InstrumentElements, HostAutomationOfTapeReachesTheElement)
{
    probeCutoff = false;
    auto tape = element (tapeIndex);
    ASSERT_NE (tape, nullptr);
    EXPECT_EQ (tape->getName(), "Tape");
    EXPECT_FLOAT_EQ ((float) tape->getValue(), 0.0f);
    RecordingListener listener;
    tape->addListener (&listener);

    // "Flute": trunc (5.9 * 0.4) = 2, the tape whose point is 2 / 5 (a value the instrument keeps
    // as it is sent).
    std::thread host ([this] { processor->getParameters()[tapeIndex]->setValueNotifyingHost (0.4f); });
    host.join();
    EXPECT_TRUE (listener.calls.empty()) << "element listeners hear only on the message thread";

    ASSERT_TRUE (pumpUntil ([&] { return tape->getValue() == (double) 0.4f; })) << "the automated value reaches the element";
    EXPECT_EQ (listener.kinds(), Strings ({ "value" }));
    EXPECT_EQ (tapeHost.calls.load(), 1);
    EXPECT_FLOAT_EQ (tapeHost.lastValue.load(), 0.4f);
    EXPECT_FLOAT_EQ (processor->getParameters()[tapeIndex]->getValue(), 0.4f);
    EXPECT_EQ (tape->getText(), "Flute");

    // The new tape's patch loads while the audio thread keeps playing.
    EXPECT_TRUE (pumpUntil ([this] { return processor->getCurrentPatchName() == "TP02CL00"; }));
    EXPECT_EQ (listener.kinds(), Strings ({ "value" })) << "the patch load moves no element value";
    EXPECT_FLOAT_EQ ((float) tape->getValue(), 0.4f);
    EXPECT_FALSE (nonFiniteOutput.load());
}
