// Choruses and flangers: where their taps sit, what reaches the output, the silent start of
// their lines, and the flangers' feedback, delay range and tempo-held sweep.

#include "DelayTestSupport.h"
#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/ModulationModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace fxtest;
using namespace fxlib;

namespace
{
struct RateTableScope
{
    RateTableScope() { std::memset (lfoRateTable, 0, sizeof (lfoRateTable)); }
    ~RateTableScope() { std::memset (lfoRateTable, 0, sizeof (lfoRateTable)); }
};

/** Last frame at or after `from` whose `channel` sample exceeds `threshold` in magnitude. */
int lastAbove (const std::vector<float>& frames, int channel, int from, float threshold)
{
    int last = -1;
    for (size_t i = static_cast<size_t> (2 * from + channel); i < frames.size(); i += 2)
        if (std::fabs (frames[i]) > threshold)
            last = static_cast<int> (i / 2);
    return last;
}

double channelSum (const std::vector<float>& frames, int channel, int from)
{
    double sum = 0.0;
    for (size_t i = static_cast<size_t> (2 * from + channel); i < frames.size(); i += 2)
        sum += frames[i];
    return sum;
}
} // namespace

TEST (Chorus, NarrowestWidthStillMovesTheTapsByEightSamples)
{
    // Frozen oscillators: A rests at sine 0 (left taps unmoved), B at its peak (right taps + w).
    RateTableScope frozen;
    LibraryHost host;
    LibraryHost::Instance instance (chorus4Descriptor);
    setParameters (instance, { { chorusWidth, 0 }, { chorusDelay, 0 }, { chorusFeedback, 0 }, { chorusAmount, 100 } });
    const int settle = 64 * 60; // the offset glide settles first
    auto frames = impulse (120, 0.0f, 0.0f);
    frames[2 * settle] = 1.0f;
    frames[2 * settle + 1] = 1.0f;
    processBlocks (instance, frames.data(), 120);
    // D = 19.954649 ms = 880 samples; the main tap ends one frame after its delay.
    const int left = lastAbove (frames, 0, settle + 1, 0.1f) - settle;
    const int right = lastAbove (frames, 1, settle + 1, 0.1f) - settle;
    EXPECT_EQ (left, 880);
    EXPECT_EQ (right - left, 8);
}

TEST (Chorus, AmountZeroLeavesTheInputPlusTheSmallestWetShare)
{
    RateTableScope frozen;
    struct Case
    {
        const EffectModuleDescriptor* d;
        double leftWet, rightWet;
    };
    // 4-voice: 0.1 x (three left taps); the right sum reads the left line once.
    // 2-voice: 0.2 x the voice filter's gain (0.4 x 0.7 / 0.4, and 0.4 x 0.3 / 0.4 across).
    for (const Case c : { Case { &chorus4Descriptor, 0.3, 0.1 }, Case { &chorus2Descriptor, 0.14, 0.06 } })
    {
        SCOPED_TRACE (c.d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*c.d);
        setParameters (instance, { { chorusAmount, 0 }, { chorusFeedback, 0 }, { chorusWidth, 0 } });
        const int settle = 64 * 60; // the tap offsets glide to rest first
        auto frames = impulse (140, 0.0f, 0.0f);
        frames[2 * settle] = 1.0f;
        processBlocks (instance, frames.data(), 140);
        EXPECT_EQ (frames[2 * settle], 1.0f); // dry passes at once
        EXPECT_NEAR (channelSum (frames, 0, settle + 1), c.leftWet, 1e-5);
        EXPECT_NEAR (channelSum (frames, 1, settle), c.rightWet, 1e-5);
    }
}

TEST (Chorus, LinesStartSilentAfterReset)
{
    for (const auto* d : { &chorus4Descriptor, &chorus2Descriptor })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*d); // state memory filled with a pattern, never cleared
        setParameters (instance, { { chorusDelay, 0 }, { chorusAmount, 100 }, { chorusFeedback, 100 }, { chorusWidth, 0 } });
        auto first = noiseFrames (5, 0.7f);
        processBlocks (instance, first.data(), 5);
        d->reset (instance.state);
        auto frames = noiseFrames (20, 0.7f, 99);
        const auto in = frames;
        processBlocks (instance, frames.data(), 20);
        // The nearest tap lies 0.35 x 880 - 0.52 x 8 samples back: nothing wet before it.
        for (size_t i = 0; i < 2 * 300; ++i)
            ASSERT_EQ (frames[i], in[i]) << i;
        bool wet = false;
        for (size_t i = 2 * 300; i < frames.size(); ++i)
            wet = wet || frames[i] != in[i];
        EXPECT_TRUE (wet);
    }
}

TEST (Chorus, ShortestTapStaysBehindTheInput)
{
    // Oscillator A held at its peak: mA settles at w = 520, and the left sum's tap on the right
    // line sits 0.35 x 880 - 0.52 x 520 = 37.6 samples back at the shortest "Delay".
    RateTableScope frozen;
    LibraryHost host;
    LibraryHost::Instance instance (chorus4Descriptor);
    setParameters (instance, { { chorusDelay, 0 }, { chorusWidth, 100 }, { chorusFeedback, 0 } });
    stateOf<ChorusState> (instance).a.phase = 0.25f;
    const int at = 64 * 60;
    auto frames = impulse (70, 0.0f, 0.0f);
    frames[2 * at + 1] = 1.0f;
    processBlocks (instance, frames.data(), 70);
    EXPECT_EQ (firstNonZero (frames, 0, at), at + 37);
}

TEST (Chorus, DelayMapsToTheLineAndIsCapped)
{
    struct Case
    {
        float rate;
        int32_t setting;
        float samples;
    };
    // 19.954649 ms .. 76.643991 ms; at 384 kHz the longest would be 29431 samples.
    for (const Case c : { Case { 44100.0f, 0, 880.0f }, Case { 44100.0f, 100, 3380.0f }, Case { 384000.0f, 100, 16384.0f } })
    {
        LibraryHost host (c.rate);
        LibraryHost::Instance instance (chorus4Descriptor);
        setParameters (instance, { { chorusDelay, c.setting } });
        EXPECT_NEAR (parametersOf<ChorusState> (instance, chorusParameterCount).target[chorusDelay], c.samples, 0.01f);
    }
}

TEST (Flanger, ZeroDelayGivesTheDryInputAtAnyMix)
{
    for (const auto* d : { &flangerDescriptor, &flanger2Descriptor, &flangerSyncDescriptor })
        for (int32_t mix : { 0, 37, 100 })
        {
            SCOPED_TRACE (d->name);
            LibraryHost host;
            LibraryHost::Instance instance (*d);
            setParameters (instance, { { flangerDelay, 0 }, { flangerMix, mix }, { flangerFeedback, -100 }, { flangerWidth, 100 } });
            const auto in = noiseFrames (20, 0.8f);
            const auto out = run (instance, in);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR (out[i], in[i], 1e-6f) << mix << " " << i;
        }
}

TEST (Flanger, FeedbackAndDelayTargets)
{
    struct Case
    {
        const EffectModuleDescriptor* d;
        float rate;
        int32_t index, setting;
        float expected;
    };
    const Case cases[] = {
        { &flangerDescriptor, 44100.0f, flangerFeedback, -100, -0.45f },
        { &flanger2Descriptor, 44100.0f, flangerFeedback, -100, -0.4f },
        { &flangerSyncDescriptor, 44100.0f, flangerFeedback, 100, 0.4f },
        { &flangerDescriptor, 44100.0f, flangerDelay, 100, 512.0f },    // 11.61 ms
        { &flanger2Descriptor, 384000.0f, flangerDelay, 100, 4096.0f }, // 4458 capped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.d->name);
        LibraryHost host (c.rate);
        LibraryHost::Instance instance (*c.d);
        setParameters (instance, { { c.index, c.setting } });
        const auto block = c.d == &flangerSyncDescriptor ? parametersOf<FlangerSyncState> (instance, flangerParameterCount)
                                                         : parametersOf<FlangerState> (instance, flangerParameterCount);
        EXPECT_NEAR (block.target[c.index], c.expected, 0.01f);
    }
}

TEST (Flanger, WidthFollowsTheDelay)
{
    LibraryHost host;
    LibraryHost::Instance instance (flangerDescriptor);
    const auto block = parametersOf<FlangerState> (instance, flangerParameterCount);
    setParameters (instance, { { flangerWidth, 50 }, { flangerDelay, 100 } });
    EXPECT_NEAR (block.target[flangerWidth], 0.49f * 512.0f, 0.01f); // 0.98 x 50 % of the base delay
    setParameters (instance, { { flangerDelay, 50 } });
    EXPECT_NEAR (block.target[flangerWidth], 0.49f * 256.0f, 0.01f);
}

TEST (Flanger, NegativeFeedbackInvertsTheFedBackSignal)
{
    // Frozen sweep: oscillator B rests at its peak, so the right taps sit at D -+ w
    // (D = 512, w = 0.49 x 512 = 250.9): echoes at about 261 and 763 samples.
    RateTableScope frozen;
    double direct[2], fedBack[2];
    int k = 0;
    for (int32_t fb : { 100, -100 })
    {
        LibraryHost host;
        LibraryHost::Instance instance (flangerDescriptor);
        setParameters (instance, { { flangerFeedback, fb }, { flangerWidth, 50 }, { flangerDelay, 100 } });
        const int at = 64 * 60; // after the tap offsets have settled
        auto frames = impulse (90, 0.0f, 0.0f);
        frames[2 * at + 1] = 1.0f;
        processBlocks (instance, frames.data(), 90);
        direct[k] = 0.0;
        fedBack[k] = 0.0;
        for (int n = 250; n < 275; ++n)
            direct[k] += frames[2 * (at + n) + 1];
        for (int n = 510; n < 540; ++n) // the first echo once more through the near tap
            fedBack[k] += frames[2 * (at + n) + 1];
        ++k;
    }
    EXPECT_NEAR (direct[0], 0.707, 1e-4);
    EXPECT_NEAR (direct[1], 0.707, 1e-4);
    EXPECT_NEAR (fedBack[0], 0.707 * 0.45, 1e-3);
    EXPECT_NEAR (fedBack[1], -0.707 * 0.45, 1e-3);
}

TEST (Flanger, FarTapStaysInsideTheLineAtHighRates)
{
    // At 192 kHz "Delay" 100 is 2229 samples and "Width" 100 sweeps the far tap to about 4413,
    // past the 4096-sample line: it is held at the oldest sample instead of wrapping round to
    // about 317 samples.
    RateTableScope frozen; // oscillator B rests at its peak: right taps at D -+ 0.98 D
    LibraryHost host (192000.0f);
    LibraryHost::Instance instance (flangerDescriptor);
    setParameters (instance, { { flangerDelay, 100 }, { flangerWidth, 100 } });
    const int at = 64 * 100; // after the offsets have settled
    auto frames = impulse (180, 0.0f, 0.0f);
    frames[2 * at + 1] = 1.0f;
    processBlocks (instance, frames.data(), 180);
    double near = 0.0;
    for (int n = 40; n < 50; ++n)
        near += frames[2 * (at + n) + 1];
    EXPECT_NEAR (near, 0.707, 1e-3); // the near tap, 0.02 D back
    double between = 0.0;
    for (int n = 60; n < 4000; ++n)
        between += std::fabs (frames[2 * (at + n) + 1]);
    EXPECT_EQ (between, 0.0);
    EXPECT_NEAR (frames[2 * (at + 4094) + 1], -0.707f, 1e-3f); // the far tap, held at the oldest sample
}

TEST (FlangerSync, FixedTempoPhaseHoldsTheSweepStill)
{
    LibraryHost host;
    LibraryHost::Instance instance (flangerSyncDescriptor);
    auto& s = stateOf<FlangerSyncState> (instance);
    std::vector<float> frames (128);
    float previous = 0.0f;
    for (int b = 0; b < 300; ++b)
    {
        std::memset (instance.sync, 0, sizeof (SyncBlock));
        instance.sync->syncPhase[9] = 0.25f; // the triangle's peak for A, entry 512 for B
        std::fill (frames.begin(), frames.end(), 0.1f);
        flangerSyncDescriptor.process (instance.state, nullptr, frames.data(), nullptr);
        if (b == 298)
            previous = s.offsetA;
    }
    // Delay 20 gives 102.4 samples, Width 80 a depth of 0.784 x 102.4 = 80.28 samples.
    const float depth = 0.784f * 102.4f;
    EXPECT_NEAR (s.offsetA, depth * 1024.0f / 1025.0f, 0.01f);
    EXPECT_NEAR (s.offsetB, depth * 4.0f / 1025.0f, 0.001f);
    EXPECT_NEAR (s.offsetA, previous, 1e-4f);
}
