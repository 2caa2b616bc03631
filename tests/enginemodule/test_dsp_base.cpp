/*
 * Pins down the processing context, the effect base and the table-driven processor. The context
 * holds sample rate, block size and tempo and derives its beat and inverse-rate figures from them;
 * Y7Effect turns the context it is given into a smoothing step and a tail length. kzDSP takes its
 * defaults and counts from a parameter table and reports changes to a listener. The tests make
 * their own contexts, while the table and its display type are constants that must outlive the
 * processors using them.
 */
#include "enginemodule/DSP.h"
#include "enginemodule/DiodeClip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Zel::Y7M;

//==============================================================================
TEST (ProcessingContext, StartsAt44100And120Bpm)
{
    ProcessingContext context;
    EXPECT_EQ (context.sampleRate, 44100.0f);
    EXPECT_EQ (context.maxBlockSize, 4096);
    EXPECT_EQ (context.numInputs, 2);
    EXPECT_EQ (context.numOutputs, 2);
    EXPECT_EQ (context.beatsPerBar, 4.0);
    EXPECT_DOUBLE_EQ (context.beatsPerSample, 120.0 / (60.0 * 44100.0));
    // One beat at 120 bpm lasts half a second, so 44100 * 60 / 120 = 22050 samples.
    EXPECT_DOUBLE_EQ (context.samplesPerBeat, 22050.0);
}

TEST (ProcessingContext, SetTempoReportsChanges)
{
    ProcessingContext context;
    // The result tells whether the tempo differs from the current one, and 120 is already the
    // starting value.
    EXPECT_FALSE (context.setTempo (120.0));
    EXPECT_TRUE (context.setTempo (90.0));
    EXPECT_NEAR (context.samplesPerBeat, 29400.0, 1e-6);
    EXPECT_FALSE (context.setTempo (90.0));
    EXPECT_TRUE (context.setTempo (std::numeric_limits<double>::quiet_NaN()));
    // NaN compares unequal to itself, so setting it again still counts as a change.
    EXPECT_TRUE (context.setTempo (std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE (context.setTempo (0.0));
    // A tempo of zero gives zeros for both figures, where a plain division would make
    // samplesPerBeat infinite.
    EXPECT_EQ (context.beatsPerSample, 0.0);
    EXPECT_EQ (context.samplesPerBeat, 0.0);
}

TEST (ProcessingContext, SampleRateChangesRederiveTheBeatAndZeroStaysFinite)
{
    ProcessingContext context;
    const float rate48k = 48000.0f;
    // The result is no change report as it is for setTempo(): it is false even though the rate
    // moves from 44100 to 48000.
    EXPECT_FALSE (context.setSampleRate (&rate48k));
    EXPECT_FLOAT_EQ (context.inverseSampleRate, 1.0f / 48000.0f);
    EXPECT_NEAR (context.samplesPerBeat, 24000.0, 1e-6);

    const float zero = 0.0f;
    EXPECT_FALSE (context.setSampleRate (&zero));
    EXPECT_EQ (context.inverseSampleRate, 0.0f);
    EXPECT_EQ (context.beatsPerSample, 0.0);
    EXPECT_EQ (context.samplesPerBeat, 0.0);

    // A null pointer leaves the rate alone, so the zero set above is still there.
    EXPECT_FALSE (context.setSampleRate (nullptr));
    EXPECT_EQ (context.sampleRate, 0.0f);
}

//==============================================================================
TEST (Y7Effect, DerivesSmoothingAndTailFromTheContext)
{
    ProcessingContext context;
    Y7Effect effect (1, &context);
    // The expected steps fit the smaller of 1 / maxBlockSize and maxBlockSize / sampleRate. Here
    // that is 1 / 4096 = 0.00024 against 0.093; with 32 samples at 96000 below, it is 0.00033
    // against 0.031.
    EXPECT_FLOAT_EQ (effect.getSmoothingStep(), 1.0f / 4096.0f);
    // The tail is a fifth of a second: 44100 * 0.2 = 8820, and 19200 at 96000.
    EXPECT_EQ (effect.getTailLength(), 8820);

    ProcessingContext small;
    const float rate = 96000.0f;
    small.setSampleRate (&rate);
    small.maxBlockSize = 32;
    EXPECT_TRUE (effect.setContext (&small));
    EXPECT_FLOAT_EQ (effect.getSmoothingStep(), 32.0f / 96000.0f);
    EXPECT_EQ (effect.getTailLength(), 19200);
    EXPECT_EQ (effect.getContext(), &small);

    // A null context is ignored.
    EXPECT_TRUE (effect.setContext (nullptr));
    EXPECT_EQ (effect.getContext(), &small);

    ProcessingContext silent;
    const float zero = 0.0f;
    silent.setSampleRate (&zero);
    // The rate has to be set before the context is handed over, since the effect derives its
    // figures from it; a zero rate gives zeros for both.
    effect.setContext (&silent);
    EXPECT_EQ (effect.getSmoothingStep(), 0.0f);
    EXPECT_EQ (effect.getTailLength(), 0);

    Y7Effect detached (2, nullptr);
    EXPECT_EQ (detached.getContext(), nullptr);
}

//==============================================================================
namespace
{
const kzParameterTypeFloat unitType (0.0f, 1.0f, nullptr, "%.2f");

// The third column is the kind and the fourth the default value. Row 2 has no name and row 1 no
// display type, so lookups must cope with null in either place.
const ParameterInfo testTable[4] = {
    { 0, "Gain", 0, 0.25f, "Gain", &unitType, nullptr, 0, nullptr },
    { 1, "Name", fourCharCode ("text"), 0.0f, nullptr, nullptr, nullptr, 0, nullptr },
    { 2, nullptr, 3, 0.5f, "Keyless", &unitType, nullptr, 0, nullptr },
    { 3, "Hidden", 0, 0.75f, "Hidden", &unitType, nullptr, 0, nullptr },
};

class TableProcessor : public kzDSP
{
public:
    // Of the four rows, three count as visible; the last is reached only when hidden parameters
    // are included.
    explicit TableProcessor (ProcessingContext* context) : kzDSP (7, context) { setParameterInfo (testTable, 3, 4); }
};

class MockListener : public kzDSPListener
{
public:
    MOCK_METHOD (void, parameterEvent, (kzDSP*, int32_t, int32_t, float, void*, int32_t), (override));
    MOCK_METHOD (int32_t, queryListener, (), (override));
    MOCK_METHOD (void, releaseListener, (int32_t), (override));
};
} // namespace

TEST (kzDSP, TableInstallsDefaultsAndCounts)
{
    ProcessingContext context;
    TableProcessor processor (&context);

    EXPECT_EQ (processor.getId(), 7u);
    EXPECT_EQ (processor.getParameterCount (true), 4);
    EXPECT_EQ (processor.getParameterCount (false), 3);
    EXPECT_EQ (processor.getParameter (0), 0.25f);
    EXPECT_EQ (processor.getParameter (3), 0.75f);
    EXPECT_EQ (processor.getParameterKind (1), fourCharCode ("text"));
    // The first character goes into the highest byte: 't', 'e', 'x', 't' are 0x74, 0x65, 0x78,
    // 0x74.
    EXPECT_EQ (processor.getParameterKind (1), 0x74657874);
    EXPECT_EQ (processor.getParameterKind (2), 3);
    EXPECT_EQ (processor.getParameterInfo (3), &testTable[3]);
    EXPECT_EQ (processor.getParameterInfo (4), nullptr);
    EXPECT_EQ (processor.getParameterInfo (-1), nullptr);

    processor.setParameter (0, 0.9f);
    processor.setParameter (3, 0.1f);
    processor.resetParameters();
    EXPECT_EQ (processor.getParameter (0), 0.25f);
    EXPECT_EQ (processor.getParameter (3), 0.75f);

    // Indexes outside the table are ignored rather than written past the values.
    processor.setParameter (4, 1.0f);
    processor.setParameter (-1, 1.0f);
    EXPECT_EQ (processor.getParameter (4), 0.0f);
}

TEST (kzDSP, FindParameterSearchesFromTheStartAndWraps)
{
    ProcessingContext context;
    DiodeClip clipper (1, &context);

    EXPECT_EQ (clipper.findParameter ("Level", 7), 7);
    // Starting behind the match, the search wraps round to index 7. A negative start is accepted
    // too, and case has to match.
    EXPECT_EQ (clipper.findParameter ("Level", 8), 7);
    EXPECT_EQ (clipper.findParameter ("Level", -3), 7);
    EXPECT_EQ (clipper.findParameter ("level", 0), -1);
    EXPECT_EQ (clipper.findParameter ("InHP", 5), 0);
    EXPECT_EQ (clipper.findParameter (nullptr, 0), -1);
    EXPECT_EQ (clipper.findParameter ("", 0), -1);

    TableProcessor processor (&context);
    // The search has to step over the row without a name to reach this one.
    EXPECT_EQ (processor.findParameter ("Hidden", 0), 3);
}

TEST (kzDSP, ListenerHearsChangesQueriesAndRelease)
{
    using ::testing::_;
    ProcessingContext context;
    // The processor is ended through release() and not by leaving the scope. The listener must
    // still exist at that point, because it is called twice more.
    auto* processor = new TableProcessor (&context);
    EXPECT_EQ (processor->queryListener(), 0);

    MockListener listener;
    processor->setListener (&listener);

    ::testing::InSequence order;
    // With the sequence in force, order counts as well as arguments: the change, the query, then
    // event 0 with index -1, and releaseListener() last.
    EXPECT_CALL (listener, parameterEvent (processor, 1, 0, 0.5f, nullptr, 0));
    EXPECT_CALL (listener, queryListener()).WillOnce (::testing::Return (42));
    EXPECT_CALL (listener, parameterEvent (processor, 0, -1, 0.0f, nullptr, 0));
    EXPECT_CALL (listener, releaseListener (1));

    processor->setParameter (0, 0.5f);
    EXPECT_EQ (processor->queryListener(), 42);
    processor->release();
}

TEST (kzDSP, BaseProcessClearsAtMostSixOutputsOnRequest)
{
    ProcessingContext context;
    context.numOutputs = 8;
    TableProcessor processor (&context);

    std::vector<std::vector<float>> channels (8, std::vector<float> (16, 1.0f));
    std::vector<float*> outputs;
    for (auto& channel : channels)
        outputs.push_back (channel.data());

    uint32_t flags = 1;
    // Eight samples from offset 4 on. Without bit 4 in the flags, the outputs and the flags stay
    // as they are.
    processor.process (nullptr, outputs.data(), 8, &flags, 4);
    EXPECT_EQ (flags, 1u);
    EXPECT_EQ (channels[0][4], 1.0f);

    // 5 is bit 4, the request to clear, plus bit 1. The request is taken out once it is served,
    // which leaves 1.
    flags = 5;
    processor.process (nullptr, outputs.data(), 8, &flags, 4);
    EXPECT_EQ (flags, 1u);

    for (size_t c = 0; c < 8; ++c)
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ (channels[c][i], (c < 6 && i >= 4 && i < 12) ? 0.0f : 1.0f) << c << ":" << i;
}
