// "Reverb Large 2" and the gated reverbs built on its network.

#include "ReverbTestSupport.h"

#include "fxmodules/EnvelopeHelpers.h"
#include "fxmodules/ReverbLarge2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace fxtest;
using fxlib::GatedReverbState;
using fxlib::ReverbLarge2State;

namespace
{
// The state is an untyped pointer and the cast checks nothing, so the instance must come from the
// "Reverb Large 2" descriptor.
ReverbLarge2State& large2 (LibraryHost::Instance& i) { return *static_cast<ReverbLarge2State*> (i.state); }
// Valid for both the in-gate and the out-gate descriptor, which share this state type.
GatedReverbState& gated (LibraryHost::Instance& i) { return *static_cast<GatedReverbState*> (i.state); }
} // namespace

// The onset can be read straight from the output because the diffuser and the tank sections pass
// part of their input without delay, so the first sound comes exactly after the pre-delay.
TEST (ReverbLarge2, PreDelayIsTheTargetRoundedDownToEvenFrames)
{
    struct Case
    {
        int32_t setting;
        int expectedFrames;
    };
    // 8063 * v + 128 at 44.1 kHz: 208.63 at 1, 4159.5 at 50, 8191 at 100.
    for (const Case c : { Case { 1, 208 }, Case { 50, 4158 }, Case { 100, 8190 } })
    {
        LibraryHost host;
        LibraryHost::Instance instance (fxlib::reverbLarge2Descriptor);
        setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, c.setting } });
        // The extra 64 frames leave room after the expected onset, so a late arrival is reported
        // as a frame number.
        auto io = impulse (wholeBlocks (c.expectedFrames + 64), 0, 1.0f, 1.0f);
        instance.process (io);
        EXPECT_EQ (firstSoundingFrame (io), c.expectedFrames) << c.setting;
    }
}

TEST (ReverbLarge2, RingLengthsAtTheLibraryRate)
{
    LibraryHost host;
    LibraryHost::Instance instance (fxlib::reverbLarge2Descriptor);
    const auto& s = large2 (instance);
    // 8.072562 ms is 355.99997 samples in single precision: ring 3 taps 355.
    const int diffuser[4] = { 124, 159, 263, 355 };
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (fxlib::reverbRingTap (s.diffuserLengths[j], fxlib::reverbDiffuserRing), diffuser[j]) << j;
    // These taps sit well above the 64-frame minimum of reverbRingTap, so a wrong length shows up
    // here instead of being hidden by that limit.
    const int delays[6] = { 2984, 4028, 3471, 4551, 3925, 5724 };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (fxlib::reverbRingTap (s.tankDelayLengths[k], fxlib::reverbTankDelayRing), delays[k]) << k;
    const int allpasses[12] = { 568, 737, 757, 988, 1050, 1336, 714, 861, 657, 1009, 1387, 1316 };
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ (fxlib::reverbRingTap (s.tankAllpassLengths[j], fxlib::reverbTankAllpassRing), allpasses[j]) << j;
}

TEST (ReverbLarge2, CutCoefficientsComeFromTheTableEntryOfTheUpdate)
{
    LibraryHost host;
    // Filled before the instance is made, so no coefficient of the instance can come from earlier
    // table contents.
    fillIndexCutTable();
    LibraryHost::Instance instance (fxlib::reverbLarge2Descriptor);
    expectCutEntriesFromUpdate (instance, large2 (instance).cut);
}

TEST (ReverbLarge2, FirstArrivalSumsEverySectionWithTheEarlyPart)
{
    // An impulse of 1 on both sides is a mono 1 into the diffuser. Its direct path:
    // g * -g * g * -g = g^4 through the diffuser, then the lo-cut ((a + 1) / 2) and the shelf
    // (1 - 0.498813 (b + 1) / 2); every section passes -D^2 of that at once.
    LibraryHost host;
    fillIndexCutTable();
    LibraryHost::Instance instance (fxlib::reverbLarge2Descriptor);
    // Pre-delay 1 means 208 frames, which is why the checks below read the left sample at 2 * 208
    // and the right one just after it.
    setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, 1 } });
    auto io = impulse (wholeBlocks (300), 0, 1.0f, 1.0f);
    instance.process (io);

    const double diffusion = 0.55, early = 0.575; // defaults 50, 50, 50
    const double e = firstThroughDiffuserAndCuts (1.0, 0.46);
    // With a diffusion of 0.55 each section contributes -0.3025 e.
    const double section = -diffusion * diffusion * e;
    // The four shared sections weigh 1.68 together, so this is (0.575 - 0.5082) e = 0.0668 e. The
    // left side then adds 0.55 of one more section and ends near -0.0996 e; the right adds 0.32 of
    // another and ends at -0.03 e.
    const double common = early * e + (0.38 + 0.45 + 0.4 + 0.45) * section;
    EXPECT_NEAR (io[2 * 208], common + 0.55 * section, 1e-6);
    EXPECT_NEAR (io[2 * 208 + 1], common + 0.32 * section, 1e-6);
}

TEST (ReverbLarge2, UnusedFilterStatesStayZero)
{
    LibraryHost host;
    LibraryHost::Instance instance (fxlib::reverbLarge2Descriptor);
    setParameters (instance, { { fxlib::reverbLoCut, 60 }, { fxlib::reverbHiCut, 80 } });
    // 12800 frames exceed the longest pre-delay of 8190, so the noise is sure to reach the filters
    // whatever the default setting is.
    auto io = noise (64 * 200);
    instance.process (io);
    const auto& s = large2 (instance);
    // Only entries 0 and 1 and the odd ones after them are in use. A value in one of these slots
    // would mean the state layout had changed, and expectSameAsLarge2 compares that layout byte
    // for byte.
    for (int i : { 2, 4, 6, 8, 10, 12 })
        EXPECT_EQ (s.filterStates[i], 0.0f) << i;
    for (int i : { 0, 1, 3, 5, 7, 9, 11, 13 })
        EXPECT_NE (s.filterStates[i], 0.0f) << i;
}

//==============================================================================
// Gated reverbs

namespace
{
/** Runs the same input through "Reverb Large 2" and a gated reverb with the same settings. */
void expectSameAsLarge2 (const fxlib::EffectModuleDescriptor& gatedDescriptor, int32_t gate, float smoothing)
{
    LibraryHost host (44100.0f, smoothing);
    LibraryHost::Instance plain (fxlib::reverbLarge2Descriptor);
    LibraryHost::Instance withGate (gatedDescriptor);
    const std::initializer_list<std::pair<int32_t, int32_t>> settings = { { fxlib::reverbDryWet, 70 },
                                                                          { fxlib::reverbPreDelay, 3 },
                                                                          { fxlib::reverbDecay, 90 },
                                                                          { fxlib::reverbLoCut, 30 },
                                                                          { fxlib::reverbHiCut, 40 } };
    setParameters (plain, settings);
    setParameters (withGate, settings);
    // Set apart from the shared list because the plain reverb has no parameter with this index.
    withGate.descriptor.setParameter (withGate.state, fxlib::reverbGate, gate);
    // Both instances jump to their targets, so neither starts the comparison in the middle of a
    // glide.
    plain.descriptor.snapToTargets (plain.state);
    withGate.descriptor.snapToTargets (withGate.state);

    auto a = noise (64 * 150, 7);
    auto b = a;
    plain.process (a);
    withGate.process (b);
    // Comparing bytes is stricter than comparing floats: even 0.0 against -0.0 would fail. An open
    // gate must therefore leave the samples completely untouched.
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0) << gatedDescriptor.name << " gate " << gate;
    // Filter states and delay lines are compared as well, since a difference inside the tank might
    // not have reached the output yet. The sizes come from ReverbLarge2State, so the gated state
    // must keep arrays of at least the same size and in the same order.
    EXPECT_EQ (std::memcmp (large2 (plain).filterStates, gated (withGate).filterStates, sizeof (ReverbLarge2State::filterStates)), 0);
    EXPECT_EQ (std::memcmp (large2 (plain).tankDelayLines, gated (withGate).tankDelayLines, sizeof (ReverbLarge2State::tankDelayLines)), 0);
}
} // namespace

TEST (GatedReverb, OpenGateIsBitIdenticalToLarge2)
{
    // The thresholds in GateGain fit 0.03 * (gate - 100), so 66 gives -1.02. Even an envelope of 0
    // lies more than 1 above that, and the gain stays at 1.
    for (int32_t gate : { 0, 40, 66 })
    {
        expectSameAsLarge2 (fxlib::reverbInGateDescriptor, gate, 0.0f);
        expectSameAsLarge2 (fxlib::reverbOutGateDescriptor, gate, 0.0f);
    }
    // Only "DryWet" glides in the in-gate reverb, as in "Reverb Large 2".
    expectSameAsLarge2 (fxlib::reverbInGateDescriptor, 0, 0.9f);
}

TEST (GatedReverb, ClosedGateQuietensTheTail)
{
    for (const auto* d : { &fxlib::reverbInGateDescriptor, &fxlib::reverbOutGateDescriptor })
    {
        LibraryHost host;
        LibraryHost::Instance open (*d);
        LibraryHost::Instance closed (*d);
        // Both get the same settings and later the same input, so the gate is the only difference
        // between them.
        for (auto* i : { &open, &closed })
            setParameters (*i, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, 1 } });
        closed.descriptor.setParameter (closed.state, fxlib::reverbGate, 100);

        // The envelope starts at 1 and releases slowly (0.421 Hz): after 700 blocks of quiet
        // input it lies near 0.07, and the gain near 0.07^8.
        auto a = noise (64 * 700, 3);
        // Quiet input lets the envelope fall. Each frame keeps about 0.99994 of it, and 700 * 64 =
        // 44800 frames leave roughly 0.068.
        for (auto& x : a)
            x *= 0.01f;
        auto b = a;
        open.process (a);
        closed.process (b);
        double energyOpen = 0.0, energyClosed = 0.0;
        // Sums only the last 100 blocks, 12800 interleaved samples, when the envelope has had time
        // to fall.
        for (size_t i = a.size() - 2 * 64 * 100; i < a.size(); ++i)
        {
            energyOpen += a[i] * a[i];
            energyClosed += b[i] * b[i];
        }
        EXPECT_GT (energyOpen, 0.0) << d->name;
        // A factor of 1e-3 in energy is 30 dB. The bound is far looser than the gain alone would
        // suggest, for the reason given at the end of the line.
        EXPECT_LT (energyClosed, energyOpen * 1e-3) << d->name; // the in-gate tail still holds what entered early
    }
}

TEST (GatedReverb, GateGain)
{
    LibraryHost host;
    // The gain function is called directly here, without a reverb instance being made first, so
    // the test prepares the tables itself.
    fxlib::prepareReverbGateTables();
    struct Case
    {
        float envelope, level, threshold, gain, tolerance;
    };
    // Envelope and level equal keep the envelope where it is (to rounding).
    const Case cases[] = {
        { 0.5f, 0.5f, 0.0f, 0.00390625f, 1e-6f },  // gate 100: E^8
        { 0.0f, 0.0f, -0.6f, 0.01679616f, 1e-6f }, // gate 80 at E = 0: 0.6^8
        { 0.4f, 0.4f, -0.6f, 1.0f, 0.0f },         // gate 80 fully open from E = 0.4
        { 0.0f, 0.0f, -1.02f, 1.0f, 0.0f },        // gate 66 never attenuates
        { 0.2f, 0.2f, 0.2f, 0.0f, 0.0f },          // at or below the threshold: exactly 0
        { 0.1f, 0.1f, 0.3f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // The function updates the envelope it is given, so it gets a copy and the row stays
        // constant.
        float envelope = c.envelope;
        const float gain = fxlib::reverbGateGain (envelope, c.level, c.threshold);
        EXPECT_NEAR (gain, c.gain, c.tolerance) << c.envelope << " " << c.threshold;
    }
}

TEST (GatedReverb, EnvelopeStartsAtOneAndReleasesOnSilence)
{
    LibraryHost host;
    for (const auto* d : { &fxlib::reverbInGateDescriptor, &fxlib::reverbOutGateDescriptor })
    {
        LibraryHost::Instance instance (*d);
        auto& s = gated (instance);
        auto sound = noise (64 * 4);
        instance.process (sound);
        d->reset (instance.state);
        // Starting at 1 rather than 0 keeps the gate open after a reset, even at gate 100, where
        // the gain is 1^8 = 1.
        EXPECT_EQ (s.gateEnvelope, 1.0f) << d->name;
        EXPECT_NEAR (fxlib::gateCoefficients[0], 0.9500001f, 1e-6f);
        // The second coefficient is the release, applied once per frame: 64 silent frames leave
        // 0.99994^64, about 0.9962.
        EXPECT_NEAR (fxlib::gateCoefficients[1], 0.99994004f, 1e-7f);

        std::vector<float> silence (128, 0.0f);
        instance.process (silence);
        EXPECT_NEAR (s.gateEnvelope, std::pow (0.99994, 64.0), 1e-5) << d->name;
    }
}

TEST (GatedReverb, OutGateUsesNewCutCoefficientsFromTheNextBlock)
{
    LibraryHost host;
    fillIndexCutTable();
    LibraryHost::Instance changed (fxlib::reverbOutGateDescriptor);
    LibraryHost::Instance unchanged (fxlib::reverbOutGateDescriptor);
    // Both instances share their settings and their input up to the change, so any later
    // difference comes from the low cut alone.
    for (auto* i : { &changed, &unchanged })
        setParameters (*i, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, 1 } });

    // 6 blocks are 384 frames, more than the 208 of pre-delay, so sound is already passing through
    // the filters when the setting changes.
    auto lead = noise (64 * 6, 5);
    auto lead2 = lead;
    changed.process (lead);
    unchanged.process (lead2);

    changed.descriptor.setParameter (changed.state, fxlib::reverbLoCut, 100);
    EXPECT_EQ (gated (changed).cut.loCutPole, indexPole (537)) << "the update leaves the coefficients alone";

    auto a = noise (64, 9);
    auto b = a;
    changed.process (a);
    unchanged.process (b);
    // If the new coefficients were applied within this block, the two outputs would already
    // differ.
    EXPECT_EQ (a, b) << "the block that computes new coefficients still filters with the old";
    // The coefficients are in place once the block has ended: entry 537 has given way to 796,
    // ready for the next block.
    EXPECT_EQ (gated (changed).cut.loCutPole, indexPole (796));

    a = noise (64, 10);
    b = a;
    changed.process (a);
    unchanged.process (b);
    // The input is the same again, so the outputs can differ only through the coefficients stored
    // by the previous block.
    EXPECT_NE (a, b);
}

TEST (GatedReverb, OutGateCoefficientsFollowTheSmoothedPosition)
{
    LibraryHost host (44100.0f, 0.5f);
    fillIndexCutTable();
    LibraryHost::Instance instance (fxlib::reverbOutGateDescriptor);
    auto& s = gated (instance);
    // The block refers to the live arrays inside the state, so its smoothed values can be read
    // again after each process call.
    const auto block = parameterBlock (s);
    instance.descriptor.setParameter (instance.state, fxlib::reverbHiCut, 100);

    // Position 0.97643667 at 10 moves half the way to 0.8274887 each block.
    float position = block.smoothed[fxlib::reverbHiCut];
    for (int i = 0; i < 4; ++i)
    {
        std::vector<float> io (128, 0.0f);
        instance.process (io);
        // The first block gives (0.97643667 + 0.8274887) / 2 = 0.90196, entry 923; the second
        // gives 0.86473, entry 885.
        position = 0.5f * 0.8274887f + 0.5f * position;
        EXPECT_NEAR (block.smoothed[fxlib::reverbHiCut], position, 1e-6f);
        // Uses the module's own smoothed value, not the local one: a rounding difference between
        // them could fall on either side of an entry boundary.
        EXPECT_EQ (s.cut.hiCutPole, indexPole (static_cast<int> (block.smoothed[fxlib::reverbHiCut] * 1024.0f)));
    }
}

TEST (GatedReverb, OutGateGlidesSevenParametersButNotPreDelayOrGate)
{
    LibraryHost host (44100.0f, 0.5f);
    LibraryHost::Instance instance (fxlib::reverbOutGateDescriptor);
    const auto block = parameterBlock (gated (instance));
    // The values are copied out because the block refers to live arrays, which the process call
    // below changes.
    const float before[fxlib::gatedReverbParameterCount] = { block.smoothed[0], block.smoothed[1], block.smoothed[2],
                                                             block.smoothed[3], block.smoothed[4], block.smoothed[5],
                                                             block.smoothed[6], block.smoothed[7], block.smoothed[8] };
    for (int32_t i = 0; i < fxlib::gatedReverbParameterCount; ++i)
        instance.descriptor.setParameter (instance.state, i, 100);
    std::vector<float> io (128, 0.0f);
    instance.process (io);
    for (int32_t i = 0; i < fxlib::gatedReverbParameterCount; ++i)
    {
        // These two keep their old smoothed entries exactly, even though their targets changed
        // along with the rest.
        if (i == fxlib::reverbPreDelay || i == fxlib::reverbGate)
            EXPECT_EQ (block.smoothed[i], before[i]) << i;
        else
            EXPECT_NEAR (block.smoothed[i], 0.5f * block.target[i] + 0.5f * before[i], 1e-6f) << i;
    }
}

TEST (GatedReverb, BothShareOneGetParameter)
{
    // One getter can serve both descriptors because they share the state type and the parameter
    // order; at the gate index the names differ.
    EXPECT_EQ (fxlib::reverbInGateDescriptor.getParameter, fxlib::reverbOutGateDescriptor.getParameter);
    EXPECT_STREQ (fxlib::reverbInGateDescriptor.parameters[fxlib::reverbGate].name, "InGate");
    EXPECT_STREQ (fxlib::reverbOutGateDescriptor.parameters[fxlib::reverbGate].name, "OutGate");
    EXPECT_EQ (fxlib::reverbOutGateDescriptor.parameters[fxlib::reverbGate].panelPosition, 9);
}
