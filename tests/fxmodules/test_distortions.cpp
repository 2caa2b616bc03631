// The five distortions and the 4x stage they share.

#include "tools/fxmodules_host/LibraryHost.h"

#include "fxmodules/DistortionModules.h"
#include "fxmodules/EffectModuleList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fxtest;
using namespace fxlib;

namespace
{
/** Hz of a slot position on the 0.02 Hz .. 22050 Hz scale. */
double slotHz (float position) { return 0.02 * std::pow (22050.0 / 0.02, static_cast<double> (position)); }

// Builds interleaved stereo in blocks of 128 floats, which is 64 frames. The phase starts at 0 and
// assumes 44100 Hz whatever rate the host has. A channel that is switched off holds exact zeros.
std::vector<float> sine (int blocks, double hz, float amplitude, bool left = true, bool right = true)
{
    std::vector<float> v (static_cast<size_t> (blocks) * 128);
    for (size_t n = 0; n < v.size() / 2; ++n)
    {
        const float x = amplitude * static_cast<float> (std::sin (2.0 * M_PI * hz * static_cast<double> (n) / 44100.0));
        v[2 * n] = left ? x : 0.0f;
        v[2 * n + 1] = right ? x : 0.0f;
    }
    return v;
}

// The parameter array is laid out in groups of count values, and the mapped targets are the third
// group. For fuzz with 8 parameters they start at index 16. The pointer refers to live state, so
// it shows later setParameter calls without being fetched again. State must be the type that
// belongs to the descriptor, because the cast is unchecked.
template <class State>
const float* targets (const LibraryHost::Instance& instance, int count)
{
    return static_cast<State*> (instance.state)->parameters + 2 * count;
}

// A fatal assertion in a helper returns only from the helper. The test is marked failed but
// carries on with the old value.
void set (LibraryHost::Instance& instance, int32_t index, int32_t value)
{
    ASSERT_EQ (instance.descriptor.setParameter (instance.state, index, value), 0);
}

// Lowest and highest sample of one channel. The start index must be even, or left and right swap.
// If nothing is scanned, the result is the inverted pair 1e9, -1e9.
std::pair<float, float> range (const std::vector<float>& v, size_t from, int channel)
{
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = from + static_cast<size_t> (channel); i < v.size(); i += 2)
    {
        lo = std::min (lo, v[i]);
        hi = std::max (hi, v[i]);
    }
    return { lo, hi };
}
} // namespace

TEST (OversamplingStage, ConstantSettlesAtTheShapedConstantOneFrameLate)
{
    LibraryHost host (44100.0f);
    // The low-pass coefficients are shared globals that depend on the sample rate, so this has to
    // follow the host's construction.
    setOversampledLowpass (distortionOversampledCorner);
    OversamplingStage stage {};
    std::vector<float> frames (128, 0.2f);
    const float drive = 3.0f;
    const auto shape = [] (float v) { return softClip (v); }; // 0.6 lies in its linear part
    runOversamplingStage (stage, frames.data(), drive, shape);
    EXPECT_EQ (frames[0], 0.0f); // the interpolation runs a frame behind
    EXPECT_EQ (frames[1], 0.0f);
    // The stage works in place, so the buffer is refilled before each run. Twenty blocks are 1280
    // frames, enough for the low-pass to settle. Then 0.2 x 3 = 0.6 passes the shaper unchanged.
    for (int b = 0; b < 20; ++b)
    {
        std::fill (frames.begin(), frames.end(), 0.2f);
        runOversamplingStage (stage, frames.data(), drive, shape);
    }
    EXPECT_NEAR (frames[126], 0.6f, 1e-5f);
    EXPECT_NEAR (frames[127], 0.6f, 1e-5f);

    // Now 0.5 x 3 = 1.5, past the shaper's last knee at 1.15. An output of 1.5 would mean that the
    // shaper was skipped.
    for (int b = 0; b < 20; ++b) // beyond the knee: the shaped value, not the driven one
    {
        std::fill (frames.begin(), frames.end(), 0.5f);
        runOversamplingStage (stage, frames.data(), drive, shape);
    }
    EXPECT_NEAR (frames[127], softClip (1.5f), 1e-5f);
}

// Targets are checked straight after setParameter, with no block processed, so the mapping is seen
// apart from the smoothing. The default output of 0.375 is 0.3 of the 1.25 reached at 100.
TEST (Fuzz, MappingOfDriveOutputAndBands)
{
    LibraryHost host;
    LibraryHost::Instance instance (fuzzDescriptor);
    const float* t = targets<FuzzState> (instance, fuzzParameterCount);
    EXPECT_FLOAT_EQ (t[fuzzDrive], 2.125f);
    EXPECT_FLOAT_EQ (t[fuzzOutput], 0.375f);
    for (int b = fuzzLow; b <= fuzzHigh; ++b)
        EXPECT_FLOAT_EQ (t[b], 8.0f);
    set (instance, fuzzOutput, 100);
    EXPECT_FLOAT_EQ (t[fuzzOutput], 1.25f);
    set (instance, fuzzDrive, 100);
    EXPECT_FLOAT_EQ (t[fuzzDrive], 4.125f);
    // The parameter count is the first index past the end and has to be refused.
    EXPECT_EQ (fuzzDescriptor.setParameter (instance.state, fuzzParameterCount, 1), -1);
}

// With the three bands at 0 the wet path is silent, so DryWet 30 leaves 1 - 0.3 = 0.7 of the
// input. The comparison starts at sample 0 and so relies on this host applying new targets in the
// first block.
TEST (Fuzz, SilentBandsLeaveTheDryShare)
{
    LibraryHost host;
    LibraryHost::Instance instance (fuzzDescriptor);
    set (instance, fuzzDryWet, 30);
    for (int b = fuzzLow; b <= fuzzHigh; ++b)
        set (instance, b, 0);
    auto frames = sine (20, 440.0, 0.8f);
    // Processing overwrites its buffer, so the input is kept as a copy.
    const auto in = frames;
    instance.process (frames);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_NEAR (frames[i], 0.7f * in[i], 1e-6f) << i;
}

// The two instances differ only in Output. Their samples can keep the plain ratio 1.25 / 0.375 =
// 3.33 only if the default mix holds no dry share, since a dry part would not scale.
TEST (Fuzz, OutputScalesTheWetPath)
{
    LibraryHost host;
    LibraryHost::Instance loud (fuzzDescriptor), normal (fuzzDescriptor);
    set (loud, fuzzOutput, 100);
    auto a = sine (10, 180.0, 0.3f), b = a;
    loud.process (a);
    normal.process (b);
    double energy = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR (a[i], b[i] * (1.25f / 0.375f), 1e-5f);
        energy += b[i] * b[i];
    }
    // Two silent outputs would pass the ratio check too. The energy bound rules that out.
    EXPECT_GT (energy, 1.0);
}

TEST (Distortions, DryWetZeroReturnsTheInput)
{
    // "DryWet" is index 0 and "Drive" index 1 in all five.
    for (const auto* d : { &fuzzDescriptor, &overdriveDescriptor, &ampDescriptor, &customDistortionDescriptor, &grimeyDescriptor })
        for (int drive : { 0, 50, 100 })
        {
            LibraryHost host;
            LibraryHost::Instance instance (*d);
            set (instance, 0, 0);
            set (instance, 1, drive);
            auto frames = sine (10, 1000.0, 0.9f);
            const auto in = frames;
            instance.process (frames);
            // The comparison is exact, with no tolerance. It also needs a finite wet path at each
            // drive setting, because 0 x NaN is NaN and would not equal the input.
            EXPECT_EQ (frames, in) << d->name << " " << drive;
        }
}

TEST (Distortions, DriveGlidesWithItsOwnCoefficient)
{
    LibraryHost host (44100.0f, 0.5f); // block smoothing 0.5 for the others
    // Drive has a separate global coefficient. Setting it apart from the host's 0.5 shows which
    // one each parameter uses.
    effectModuleDriveSmoothing = 0.75f;
    LibraryHost::Instance instance (overdriveDescriptor);
    set (instance, overdriveDrive, 100);  // 0.25 + 64 = 64.25, from 32.25
    set (instance, overdriveOutput, 100); // 1.75, from 0.875
    std::vector<float> frames (128, 0.0f);
    instance.process (frames);
    // The smoothed values form the fourth group, directly after the targets. One block moves them
    // once, to coefficient x old + (1 - coefficient) x target. Drive reaches 24.1875 + 16.0625 =
    // 40.25 and output 0.4375 + 0.875 = 1.3125.
    const float* current = static_cast<OverdriveState*> (instance.state)->parameters + 3 * overdriveParameterCount;
    EXPECT_FLOAT_EQ (current[overdriveDrive], 0.75f * 32.25f + 0.25f * 64.25f);
    EXPECT_FLOAT_EQ (current[overdriveOutput], 0.5f * 0.875f + 0.5f * 1.75f);
    // The coefficient is global and would outlast this test, so it goes back to 0. The checks
    // above are non-fatal, so this line runs even when they fail.
    effectModuleDriveSmoothing = 0.0f;
}

TEST (Overdrive, LoudInputInvertsTheWetSignal)
{
    // Left and right in phase at 0.8: s = 1.6 gives 1 - 0.7 s^2 < 0, so the output runs against
    // the wet signal of a quiet copy with the same shape.
    LibraryHost host;
    // The quiet copy peaks at s = 0.6, where 1 - 0.7 x 0.36 = 0.748 stays positive. The loud one
    // reaches 1 - 0.7 x 2.56 = -0.792. Hence opposite signs are expected at the peaks.
    LibraryHost::Instance loud (overdriveDescriptor), quiet (overdriveDescriptor);
    set (loud, overdriveDrive, 100);
    set (quiet, overdriveDrive, 100);
    auto a = sine (60, 1000.0, 0.8f), b = sine (60, 1000.0, 0.3f);
    loud.process (a);
    quiet.process (b);
    // Both clip hard at drive 64.25, so the wet signals nearly match in shape; compare the signs
    // at the input's peaks, where s is largest.
    int opposite = 0, peaks = 0;
    // The first 1000 frames are skipped to let the filters settle.
    for (size_t n = 1000; n < a.size() / 2; ++n)
    {
        // The input is computed again because processing has overwritten it. Above 0.78 per
        // channel s exceeds 1.56, well past the sign change near s = 1.2.
        const float x = 0.8f * static_cast<float> (std::sin (2.0 * M_PI * 1000.0 * static_cast<double> (n) / 44100.0));
        if (std::fabs (x) > 0.78f)
        {
            ++peaks;
            if (a[2 * n] * b[2 * n] < 0.0f)
                ++opposite;
        }
    }
    // Without enough peaks the ratio below would say nothing. It asks for three quarters rather
    // than all of them, which leaves room for the wet path's delay.
    ASSERT_GT (peaks, 20);
    EXPECT_GT (opposite, peaks * 3 / 4);
}

TEST (Amp, ToneFiftyPlacesTheThreeFilters)
{
    LibraryHost host (44100.0f);
    LibraryHost::Instance instance (ampDescriptor);
    const auto& s = *static_cast<AmpState*> (instance.state);
    // Cutoffs are stored as positions from 0 to 1 on a logarithmic scale, so they are turned into
    // Hz before comparing. Position 0.5, for example, is 0.02 x sqrt (1102500) = 0.02 x 1050 = 21
    // Hz.
    EXPECT_NEAR (slotHz (s.toneBandpass.cutoff), 949.0, 3.0);
    EXPECT_NEAR (slotHz (s.toneLowpass.cutoff), 15500.0, 100.0);
    EXPECT_NEAR (slotHz (s.toneHighpass.cutoff), 2.4, 0.1);
    set (instance, ampTone, 100); // written at once, before any block
    EXPECT_NEAR (slotHz (s.toneBandpass.cutoff), 3000.0, 10.0);
    EXPECT_NEAR (slotHz (s.toneLowpass.cutoff), 20000.0, 60.0);
    EXPECT_NEAR (slotHz (s.toneHighpass.cutoff), 300.0, 1.0);
}

TEST (Amp, ClipperLimitsAsymmetrically)
{
    // A hard-driven low tone clips to a square wave whose plateaus sit at the clip levels (the
    // low-passes after the clipper ring only at the edges).
    LibraryHost host;
    LibraryHost::Instance instance (ampDescriptor);
    set (instance, ampDrive, 100);
    // Dynamics 0 keeps the level-dependent gain out, and Output 40 is unity. The plateaus can then
    // be read directly as the clip levels 0.15 and -0.35.
    set (instance, ampDynamics, 0);
    set (instance, ampOutput, 40); // 2.5 x 0.4 = 1
    auto frames = sine (60, 200.0, 0.9f);
    instance.process (frames);
    for (int channel : { 0, 1 })
    {
        int high = 0, low = 0, all = 0;
        // The first 20 blocks are left out for settling. The other 40 give 2560 samples per
        // channel, so more than 640 must lie on each plateau. The rest may be edges and ringing.
        for (size_t i = 128 * 20 + static_cast<size_t> (channel); i < frames.size(); i += 2, ++all)
        {
            high += std::fabs (frames[i] - 0.15f) < 0.005f ? 1 : 0;
            low += std::fabs (frames[i] + 0.35f) < 0.005f ? 1 : 0;
        }
        EXPECT_GT (high, all / 4);
        EXPECT_GT (low, all / 4);
    }
}

// Output 40 is unity and 100 is 2.5. The fixed ratio on each sample shows that Output acts after
// the clipper, since a gain ahead of a nonlinear stage would not carry through unchanged.
TEST (Amp, OutputHundredScalesByTwoAndAHalf)
{
    LibraryHost host;
    LibraryHost::Instance full (ampDescriptor), unity (ampDescriptor);
    for (auto* i : { &full, &unity })
        set (*i, ampDynamics, 0);
    set (full, ampOutput, 100);
    set (unity, ampOutput, 40);
    auto a = sine (10, 700.0, 0.4f), b = a;
    full.process (a);
    unity.process (b);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i], 2.5f * b[i], 1e-5f);
}

TEST (Amp, OnlyTheLeftChannelDrivesTheDynamics)
{
    LibraryHost host;
    // Right only: once the detector's start level has decayed, Dynamics changes nothing.
    LibraryHost::Instance none (ampDescriptor), most (ampDescriptor);
    set (none, ampDynamics, 0);
    set (most, ampDynamics, 100);
    // 1400 blocks are 89600 frames, about two seconds, which gives the detector time to fall from
    // its start level.
    auto a = sine (1400, 300.0, 0.4f, false, true), b = a;
    none.process (a);
    most.process (b);
    // Only the last 1280 floats are compared, which is 10 blocks. Earlier output may still differ
    // while the start level decays.
    for (size_t i = a.size() - 1280; i < a.size(); ++i)
        EXPECT_NEAR (a[i], b[i], 1e-4f);

    // The same signal on the left lifts the output.
    LibraryHost::Instance none2 (ampDescriptor), most2 (ampDescriptor);
    set (none2, ampDynamics, 0);
    set (most2, ampDynamics, 100);
    auto c = sine (100, 300.0, 0.4f, true, false), d = c;
    none2.process (c);
    most2.process (d);
    double difference = 0.0;
    // Only left samples are summed, since the right input is silent here.
    for (size_t i = 0; i < c.size(); i += 2)
        difference += std::fabs (c[i] - d[i]);
    EXPECT_GT (difference, 1.0);
}

TEST (Custom, FreshKneesAndPlaceholders)
{
    LibraryHost host;
    LibraryHost::Instance instance (customDistortionDescriptor);
    const auto& s = *static_cast<CustomState*> (instance.state);
    // The edges are centre minus and plus half width: 0.25 - 0.0125 and 0.25 + 0.0125, the same
    // for both halves.
    for (const auto* k : { &s.positiveKnee, &s.negativeKnee })
    {
        EXPECT_FLOAT_EQ (k->kneeLow, 0.2375f);
        EXPECT_FLOAT_EQ (k->kneeHigh, 0.2625f);
    }
    EXPECT_EQ (customDistortionDescriptor.getParameter (instance.state, customPositiveSoft), 2);

    LibraryHost::Instance plain (customDistortionDescriptor);
    // The two placeholder values are stored and read back as given, even -5. Exact equality with
    // an untouched instance then shows that they have no influence on the sound.
    set (instance, customUnused1, 77);
    set (instance, customUnused2, -5);
    EXPECT_EQ (customDistortionDescriptor.getParameter (instance.state, customUnused1), 77);
    EXPECT_EQ (customDistortionDescriptor.getParameter (instance.state, customUnused2), -5);
    auto a = sine (10, 440.0, 0.5f), b = a;
    instance.process (a);
    plain.process (b);
    EXPECT_EQ (a, b);
    EXPECT_EQ (customDistortionDescriptor.setParameter (instance.state, customParameterCount, 0), -1);
}

TEST (Custom, ClipLevelsPerHalf)
{
    LibraryHost host;
    LibraryHost::Instance instance (customDistortionDescriptor);
    // Clip values are percentages, so 50 and 5 give levels of 0.5 and 0.05. Output 100 is unity
    // here, whereas in Amp unity is 40.
    set (instance, customPositiveClip, 50);
    set (instance, customNegativeClip, 5);
    set (instance, customOutput, 100);
    auto frames = sine (60, 200.0, 0.1f); // driven by 32.5 to about 3.25
    instance.process (frames);
    // Plateaus at the clip levels plus 0.001 x the driven value (up to 0.00325), ringing at the edges.
    int high = 0, low = 0, all = 0;
    // Left channel only, after 20 blocks of settling. The highest plateau value is 0.5 + 0.00325 =
    // 0.50325, which the window from 0.499 to 0.505 covers.
    for (size_t i = 128 * 20; i < frames.size(); i += 2, ++all)
    {
        high += std::fabs (frames[i] - 0.502f) < 0.003f ? 1 : 0;
        low += std::fabs (frames[i] + 0.052f) < 0.003f ? 1 : 0;
    }
    EXPECT_GT (high, all / 4);
    EXPECT_GT (low, all / 4);
    // These wider bounds cover the samples between the plateaus. Ringing may pass the clip levels
    // a little, but the driven 3.25 must not get through.
    const auto [lo, hi] = range (frames, 128 * 10, 0);
    EXPECT_LT (hi, 0.6f);
    EXPECT_GT (lo, -0.1f);
}

TEST (Custom, KneeClipperPieces)
{
    // The clipper takes one knee per polarity. The negative knee and its clip level are given as
    // positive magnitudes and applied to the mirrored input.
    LevelDetector p {}, n {};
    setKneeCoefficients (&p, 0.5f, 0.001f, 0.1f);  // 0.4 .. 0.6
    setKneeCoefficients (&n, 0.2f, 0.001f, 0.05f); // -0.15 .. -0.25
    // Below the knees the input comes back bit for bit, hence the exact comparison.
    EXPECT_EQ (kneeClip (0.3f, p, n, 0.5f, 0.2f), 0.3f);
    EXPECT_EQ (kneeClip (-0.14f, p, n, 0.5f, 0.2f), -0.14f);
    // Past the knee the output is the clip level plus 0.001 x the input: 0.5 + 0.002 = 0.502, and
    // mirrored -0.2 - 0.002 = -0.202.
    EXPECT_NEAR (kneeClip (2.0f, p, n, 0.5f, 0.2f), 0.502f, 1e-6f);
    EXPECT_NEAR (kneeClip (-2.0f, p, n, 0.5f, 0.2f), -0.202f, 1e-6f);
    // Continuous into the knees and, within 0.001 x clip, out of them.
    EXPECT_NEAR (kneeClip (0.4001f, p, n, 0.5f, 0.2f), 0.4001f, 1e-4f);
    EXPECT_NEAR (kneeClip (-0.1501f, p, n, 0.5f, 0.2f), -0.1501f, 1e-4f);
    // The edge itself still belongs to the knee curve, which ends at 0.5 + 0.001 x 0.1 = 0.5001.
    // The outer line would give 0.5006 here, so the step between them is 0.0005.
    EXPECT_NEAR (kneeClip (0.6f, p, n, 0.5f, 0.2f), 0.5001f, 1e-5f); // 0.999 x 0.5 + 0.001 x 0.6
    EXPECT_NEAR (kneeClip (-0.25f, p, n, 0.5f, 0.2f), -0.20005f, 1e-5f);
}

TEST (Grimey, BandAroundTheCentre)
{
    LibraryHost host (44100.0f);
    LibraryHost::Instance instance (grimeyDescriptor);
    const auto& s = *static_cast<GrimeyState*> (instance.state);
    EXPECT_NEAR (slotHz (s.bandHighpass.cutoff), 20.0, 0.05);
    EXPECT_NEAR (slotHz (s.bandLowpass.cutoff), 20000.0, 40.0);

    struct Case
    {
        int centre, width;
        double highpassHz, lowpassHz;
    };
    // Both cutoffs fit 0.49649322 x (1 + centre -/+ width), with the factor held between 1 and 2.
    // Centre 90 and width 40 give 1.5 for the high-pass, while the low-pass would reach 2.3 and is
    // held at 2, which is 20000 Hz.
    const Case cases[] = {
        { 50, 0, 632.0, 632.0 },  // 0.49649322 x 1.5 on both
        { 20, 60, 20.0, 5024.0 }, // width beyond the centre holds the high-pass at 20 Hz; 0.4965 x 1.8
        { 90, 40, 632.0, 20000.0 },
    };
    // One instance runs through the cases in turn, so each starts from the cutoffs of the one
    // before. A single block is enough because this host does not smooth.
    for (const auto& c : cases)
    {
        set (instance, grimeyCenter, c.centre);
        set (instance, grimeyWidth, c.width);
        std::vector<float> frames (128, 0.0f);
        instance.process (frames); // the smoothed values reach the slots in process
        // The tolerance is one percent of the expected frequency, because the scale is logarithmic
        // and a fixed error in Hz would be uneven across it.
        EXPECT_NEAR (slotHz (s.bandHighpass.cutoff), c.highpassHz, c.highpassHz * 0.01) << c.centre << " " << c.width;
        EXPECT_NEAR (slotHz (s.bandLowpass.cutoff), c.lowpassHz, c.lowpassHz * 0.01) << c.centre << " " << c.width;
    }
}

TEST (Grimey, CentreGlideMovesTheBandBlockByBlock)
{
    LibraryHost host (44100.0f, 0.5f);
    LibraryHost::Instance instance (grimeyDescriptor);
    const auto& s = *static_cast<GrimeyState*> (instance.state);
    // The centre's target moves from 0.5 to 1. With smoothing 0.5 each block covers half of the
    // remaining way: 0.75, then 0.875.
    set (instance, grimeyCenter, 100);
    std::vector<float> frames (128, 0.0f);
    instance.process (frames); // centre 0.75, width 0.5
    EXPECT_NEAR (s.bandHighpass.cutoff, 0.49649322f * 1.25f, 1e-6f);
    // The factor would be 1 + 0.75 + 0.5 = 2.25 and is held at 2. The low-pass therefore stays put
    // while the high-pass moves on.
    EXPECT_NEAR (s.bandLowpass.cutoff, 0.49649322f * 2.0f, 1e-6f);
    instance.process (frames); // centre 0.875
    EXPECT_NEAR (s.bandHighpass.cutoff, 0.49649322f * 1.375f, 1e-6f);
}

TEST (Grimey, GrimeHardensBothKnees)
{
    struct Case
    {
        int grime;
        float positiveLow, positiveHigh, negativeLow, negativeHigh;
    };
    // The positive knee runs from grime / 200 to 1 - grime / 200. The negative one is the same
    // knee scaled by 1 - 0.004 x grime. For grime 50 that is 0.25 to 0.75, and x 0.8 gives 0.2 to
    // 0.6.
    const Case cases[] = {
        { 1, 0.005f, 0.995f, 0.00498f, 0.99102f },
        { 99, 0.495f, 0.505f, 0.29898f, 0.30502f },
        { 50, 0.25f, 0.75f, 0.2f, 0.6f },
    };
    for (const auto& c : cases)
    {
        LibraryHost host;
        LibraryHost::Instance instance (grimeyDescriptor);
        set (instance, grimeyGrime, c.grime);
        // Snapping carries the new grime into the knee coefficients without processing a block.
        grimeyDescriptor.snapToTargets (instance.state);
        const auto& s = *static_cast<GrimeyState*> (instance.state);
        EXPECT_NEAR (s.positiveKnee.kneeLow, c.positiveLow, 1e-6f) << c.grime;
        EXPECT_NEAR (s.positiveKnee.kneeHigh, c.positiveHigh, 1e-6f) << c.grime;
        EXPECT_NEAR (s.negativeKnee.kneeLow, c.negativeLow, 1e-6f) << c.grime;
        EXPECT_NEAR (s.negativeKnee.kneeHigh, c.negativeHigh, 1e-6f) << c.grime;
    }
}

TEST (Distortions, MembersAndRefusedIndices)
{
    struct Member
    {
        int number;
        const EffectModuleDescriptor* d;
        int parameters;
    };
    const Member members[] = { { 12, &fuzzDescriptor, 8 },
                               { 13, &ampDescriptor, 5 },
                               { 14, &overdriveDescriptor, 4 },
                               { 15, &customDistortionDescriptor, 12 },
                               { 16, &grimeyDescriptor, 7 } };
    for (const auto& m : members)
    {
        // The list has to return the very same descriptor object, not an equal copy.
        EXPECT_EQ (effectModuleMember (m.number), m.d);
        EXPECT_EQ (m.d->parameterCount, m.parameters);
        LibraryHost host;
        LibraryHost::Instance instance (*m.d);
        EXPECT_EQ (instance.initialiseResult, 0);
        EXPECT_EQ (instance.sync, nullptr);
        // The parameter count doubles as the first refused index, so a parameter added without
        // updating this table fails here.
        EXPECT_EQ (m.d->setParameter (instance.state, m.parameters, 3), -1);
        EXPECT_EQ (m.d->setParameterModulation (instance.state, m.parameters, 0.5f), -1);
        EXPECT_EQ (m.d->setParameter (instance.state, -1, 3), -1);
    }
}
