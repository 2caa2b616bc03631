// Autopans, auto-wah and tremolos: the per-frame gain glide, the block-wise oscillators, the
// division crossfade of the synced variants and the auto-wah's resting band.

#include "DelayTestSupport.h"
#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/EnvelopeHelpers.h"
#include "fxmodules/ModulationModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace fxtest;
using namespace fxlib;

namespace
{
/** A tempo block whose divisions stand still at the given phases (others 0). */
void holdTempo (LibraryHost::Instance& instance, std::initializer_list<std::pair<int, float>> phases)
{
    std::memset (instance.sync, 0, sizeof (SyncBlock));
    for (auto [code, phase] : phases)
        instance.sync->syncPhase[code] = phase;
}

/** `blocks` blocks of silence through the instance, without touching its tempo block. */
void runSilence (LibraryHost::Instance& instance, int blocks)
{
    std::vector<float> frames (128);
    for (int b = 0; b < blocks; ++b)
    {
        std::fill (frames.begin(), frames.end(), 0.0f);
        instance.descriptor.process (instance.state, nullptr, frames.data(), nullptr);
    }
}

struct RateTableScope
{
    RateTableScope() { std::memset (lfoRateTable, 0, sizeof (lfoRateTable)); }
    ~RateTableScope() { std::memset (lfoRateTable, 0, sizeof (lfoRateTable)); }
};
} // namespace

TEST (Autopan, GainsFollowTheOscillatorsAtFullMix)
{
    RateTableScope frozen; // increments 0: the oscillators hold their phases
    LibraryHost host;
    LibraryHost::Instance instance (autopanDescriptor);
    auto& s = stateOf<AutopanState> (instance);
    s.left.phase = 0.25f;  // sine at its peak
    s.right.phase = 0.75f; // and at its trough
    auto frames = constantFrames (10, 1.0f, 1.0f);
    processBlocks (instance, frames.data(), 10);
    // The glide settles at 20 x 0.050000012 x level.
    EXPECT_NEAR (frames[frames.size() - 2], 1.0f, 1e-5f);
    EXPECT_NEAR (frames[frames.size() - 1], 0.0f, 1e-6f);
}

TEST (Autopan, StartsSilentAfterResetAndFadesInPerFrame)
{
    RateTableScope frozen;
    for (const auto* d : { &autopanDescriptor, &autopanSyncDescriptor })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*d);
        if (instance.sync != nullptr)
            holdTempo (instance, {}); // phase 0: both channels' sines read 0
        d->reset (instance.state);
        auto frames = constantFrames (1, 1.0f, 1.0f);
        processBlocks (instance, frames.data(), 1);
        // Level 0 gives a step of 0.5 x 0.050000012: out[n] = 0.5 x (1 - 0.95^(n+1)) x 1.0000002.
        for (int n : { 0, 1, 2, 63 })
        {
            const double expected = 0.5 * (1.0 - std::pow (0.95, n + 1)) * 1.0000002;
            EXPECT_NEAR (frames[2 * n], expected, 1e-5) << n;
            EXPECT_NEAR (frames[2 * n + 1], expected, 1e-5) << n;
        }
    }
}

TEST (AutopanSync, NewRateCrossfadesOverHundredBlocksAndFurtherChangesWait)
{
    LibraryHost host;
    LibraryHost::Instance instance (autopanSyncDescriptor);
    auto& lfo = stateOf<AutopanSyncState> (instance).lfo;
    holdTempo (instance, { { 9, 0.25f }, { 11, 0.75f }, { 13, 0.25f } });
    ASSERT_EQ (lfo.current, 9);

    setParameters (instance, { { autopanRate, 11 } });
    runSilence (instance, 1); // the request block still plays division 9 alone
    EXPECT_EQ (lfo.next, 11);
    EXPECT_EQ (lfo.fade, 1.0f);
    runSilence (instance, 49);
    EXPECT_NEAR (lfo.fade, 0.51f, 1e-5f);
    setParameters (instance, { { autopanRate, 13 } }); // waits for the running fade
    runSilence (instance, 50);
    EXPECT_EQ (lfo.current, 9);
    EXPECT_EQ (lfo.next, 11);
    runSilence (instance, 1); // the hundredth step settles and starts the wait
    EXPECT_EQ (lfo.current, 11);
    EXPECT_EQ (lfo.next, 13);
    EXPECT_EQ (lfo.fadeTarget, 0.0f);
}

TEST (AutopanSync, ChannelsReadTheTempoPhaseHalfACycleApart)
{
    LibraryHost host;
    LibraryHost::Instance instance (autopanSyncDescriptor);
    holdTempo (instance, { { 9, 0.25f } }); // left at the sine's peak, right at its trough
    auto frames = constantFrames (10, 1.0f, 1.0f);
    processBlocks (instance, frames.data(), 10);
    EXPECT_NEAR (frames[frames.size() - 2], 1.0f, 1e-5f);
    EXPECT_NEAR (frames[frames.size() - 1], 0.0f, 1e-6f);
}

TEST (AutoWah, FollowerPolesFromTheSharedSet)
{
    LibraryHost host;
    LibraryHost::Instance instance (autoWahDescriptor);
    const auto block = parametersOf<AutoWahState> (instance, autoWahParameterCount);
    struct Case
    {
        int32_t index, setting;
        float expected;
    };
    // One-pole coefficients of 4 Hz, 0.099 Hz and 0.01 Hz at 44100 Hz.
    const Case cases[] = {
        { autoWahAttack, 0, 0.99943f },      { autoWahAttack, 100, 0.999986f }, { autoWahRelease, 0, 0.99943f },
        { autoWahRelease, 100, 0.9999986f }, { autoWahCenter, 100, 0.5f },      { autoWahSensitivity, 100, 16.25f },
    };
    for (const auto& c : cases)
    {
        setParameters (instance, { { c.index, c.setting } });
        EXPECT_NEAR (block.target[c.index], c.expected, 2e-6f) << c.index << " " << c.setting;
    }
    EXPECT_FLOAT_EQ (stateOf<AutoWahState> (instance).filter.resonance, 0.8f * 0.75f); // default "Res" 75
    setParameters (instance, { { autoWahResonance, 100 } });
    EXPECT_FLOAT_EQ (stateOf<AutoWahState> (instance).filter.resonance, 0.8f);
}

TEST (AutoWah, SilenceSettlesTheBandAtTheCentre)
{
    // 40 Hz x 375^t on the engine's log scale (0.02 Hz .. 22050 Hz).
    const double span = std::log (22050.0 / 0.02);
    struct Case
    {
        int32_t center;
        double hz;
    };
    for (const Case c : { Case { 0, 40.0 }, Case { 50, 40.0 }, Case { 100, 40.0 * std::sqrt (375.0) } })
    {
        LibraryHost host;
        LibraryHost::Instance instance (autoWahDescriptor);
        setParameters (instance, { { autoWahCenter, c.center }, { autoWahRelease, 0 } });
        auto frames = constantFrames (300, 0.0f, 0.0f);
        processBlocks (instance, frames.data(), 300);
        const auto& s = stateOf<AutoWahState> (instance);
        EXPECT_NEAR (s.filter.cutoff, std::log (c.hz / 0.02) / span, 1e-4) << c.center;
    }
}

TEST (AutoWah, LoudInputOpensTheBand)
{
    LibraryHost host;
    LibraryHost::Instance instance (autoWahDescriptor);
    setParameters (instance, { { autoWahAttack, 0 } });
    auto frames = sineFrames (40, 220.0, 0.5f);
    processBlocks (instance, frames.data(), 40);
    // Centre 50 rests at 40 Hz; a level well above 0 moves the band up.
    EXPECT_GT (stateOf<AutoWahState> (instance).filter.cutoff, 0.6f);
    EXPECT_GT (stateOf<AutoWahState> (instance).envelope.detectorState1, 0.1f);
}

TEST (Tremolo, ShapeDriveAndRateTableRead)
{
    LibraryHost host;
    for (int i = 0; i < effectModuleCurveEntries; ++i)
        lfoRateTable[i] = static_cast<float> (i) * static_cast<float> (i);
    LibraryHost::Instance instance (tremoloDescriptor);
    const auto block = parametersOf<TremoloState> (instance, tremoloParameterCount);
    setParameters (instance, { { tremoloShape, 0 } });
    EXPECT_EQ (block.target[tremoloShape], 1.0f);
    setParameters (instance, { { tremoloShape, 100 } });
    EXPECT_EQ (block.target[tremoloShape], 11.0f);
    // Rate 100 sits at 665.6: 0.4 x 665^2 + 0.6 x 666^2 = 443023.6, times 1/32 per frame.
    setParameters (instance, { { tremoloRate, 100 } });
    const auto& s = stateOf<TremoloState> (instance);
    EXPECT_NEAR (s.rate, 443023.6f * 0.03125f, 0.05f);
    EXPECT_NEAR (s.lfo.blockIncrement, 443023.6f * 2.0f, 3.0f);
    std::memset (lfoRateTable, 0, sizeof (lfoRateTable));
}

TEST (Tremolo, SquareDriveSwingsTheGainBetweenZeroAndOne)
{
    RateTableScope frozen;
    for (const auto& [phase, level] : { std::pair { 0.1f, 1.0000002f }, std::pair { 0.6f, 0.0f } })
    {
        LibraryHost host;
        LibraryHost::Instance instance (tremoloDescriptor);
        setParameters (instance, { { tremoloShape, 100 } });
        stateOf<TremoloState> (instance).lfo.phase = phase; // sine +-0.588, driven past the clamp
        auto frames = constantFrames (8, 1.0f, -1.0f);
        processBlocks (instance, frames.data(), 8);
        EXPECT_NEAR (frames[frames.size() - 2], level, 1e-5f) << phase;
        EXPECT_NEAR (frames[frames.size() - 1], -level, 1e-5f) << phase; // one gain for both channels
    }
}

TEST (Tremolo, DryWetZeroReturnsTheInputOnceSmoothed)
{
    LibraryHost host (44100.0f, 0.5f);
    LibraryHost::Instance instance (tremoloDescriptor);
    setParameters (instance, { { tremoloMix, 0 } });
    auto frames = noiseFrames (200, 0.9f);
    const auto in = frames;
    processBlocks (instance, frames.data(), 200);
    EXPECT_NE (frames[0], in[0]); // still wet at first
    for (size_t i = frames.size() - 128; i < frames.size(); ++i)
        ASSERT_EQ (frames[i], in[i]) << i;
}

TEST (TremoloSync, ChangeAndChangeBackCompletesTheFirstFadeFirst)
{
    LibraryHost host;
    LibraryHost::Instance instance (tremoloSyncDescriptor);
    auto& lfo = stateOf<TremoloSyncState> (instance).lfo;
    holdTempo (instance, { { 9, 0.25f }, { 11, 0.75f } });
    setParameters (instance, { { tremoloRate, 11 } });
    runSilence (instance, 10);
    setParameters (instance, { { tremoloRate, 9 } });
    runSilence (instance, 90);
    EXPECT_EQ (lfo.current, 9); // 99 steps into the first fade
    EXPECT_EQ (lfo.next, 11);
    runSilence (instance, 1);
    EXPECT_EQ (lfo.current, 11);
    EXPECT_EQ (lfo.next, 9); // the way back starts only now
    runSilence (instance, 100);
    EXPECT_EQ (lfo.current, 9);
    EXPECT_EQ (lfo.next, 9);
}

TEST (TremoloSync, FirstRateOnAZeroedStateTakesEffectAtOnce)
{
    alignas (64) static TremoloSyncState zeroed;
    std::memset (&zeroed, 0, sizeof (zeroed));
    ASSERT_EQ (tremoloSyncDescriptor.setParameter (&zeroed, tremoloRate, 12), 0);
    EXPECT_EQ (zeroed.lfo.current, 12);
    EXPECT_EQ (zeroed.lfo.next, 12);
    EXPECT_EQ (zeroed.lfo.requested, 12);
}

TEST (TremoloSync, DivisionPhaseDrivesTheGain)
{
    LibraryHost host;
    LibraryHost::Instance instance (tremoloSyncDescriptor);
    setParameters (instance, { { tremoloShape, 100 } });
    holdTempo (instance, { { 9, 0.75f } }); // trough: the gain falls to 0
    auto frames = constantFrames (8, 1.0f, 1.0f);
    processBlocks (instance, frames.data(), 8);
    EXPECT_NEAR (frames[frames.size() - 2], 0.0f, 1e-6f);
}
