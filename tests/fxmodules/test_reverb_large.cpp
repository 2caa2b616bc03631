// "Reverb Large": stereo pre-delay and diffusers, the tank ring and its output sum.

#include "ReverbTestSupport.h"

#include "fxmodules/ReverbLarge.h"

#include <gtest/gtest.h>

using namespace fxtest;
using fxlib::ReverbLargeState;

namespace
{
ReverbLargeState& large (LibraryHost::Instance& i) { return *static_cast<ReverbLargeState*> (i.state); }
} // namespace

TEST (ReverbLarge, PreDelayInFramesIsHalfTheEvenOffset)
{
    struct Case
    {
        int32_t setting;
        float target;
        int frames;
    };
    // 8063 * v + 128 floats at 44.1 kHz: 208.63 -> 208, 4159.5 -> 4158, 8191 -> 8190.
    for (const Case c : { Case { 1, 208.63f, 104 }, Case { 50, 4159.5f, 2079 }, Case { 100, 8191.0f, 4095 } })
    {
        LibraryHost host;
        LibraryHost::Instance instance (fxlib::reverbLargeDescriptor);
        setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, c.setting } });
        EXPECT_NEAR (parameterBlock (large (instance)).target[fxlib::reverbPreDelay], c.target, 1e-3f);
        for (const auto& [left, right] : { std::pair { 1.0f, 0.0f }, std::pair { 0.0f, 1.0f } })
        {
            instance.descriptor.reset (instance.state);
            auto io = impulse (wholeBlocks (c.frames + 64), 0, left, right);
            instance.process (io);
            EXPECT_EQ (firstSoundingFrame (io), c.frames) << c.setting;
        }
    }
}

TEST (ReverbLarge, RingLengthsAtTheLibraryRate)
{
    LibraryHost host;
    LibraryHost::Instance instance (fxlib::reverbLargeDescriptor);
    const auto& s = large (instance);
    // 8.072562 ms gives 355.99997 and 2.76644 ms 121.99999 in single precision.
    const int diffuser[8] = { 124, 159, 263, 355, 121, 179, 270, 353 };
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (fxlib::reverbRingTap (s.diffuserLengths[j], fxlib::reverbDiffuserRing), diffuser[j]) << j;
    const int allpasses[12] = { 568, 737, 757, 988, 1050, 1336, 714, 861, 657, 1009, 1387, 1316 };
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ (fxlib::reverbRingTap (s.tankAllpassLengths[j], fxlib::reverbTankAllpassRing), allpasses[j]) << j;
}

TEST (ReverbLarge, CutCoefficientsComeFromTheTableEntryOfTheUpdate)
{
    LibraryHost host;
    fillIndexCutTable();
    LibraryHost::Instance instance (fxlib::reverbLargeDescriptor);
    expectCutEntriesFromUpdate (instance, large (instance).cut);
}

TEST (ReverbLarge, FirstArrivalOfEachSideAndEarlyAtZero)
{
    // A left impulse reaches sections 0, 2 and 4, a right one 1, 3 and 5, each passing -D^2 of
    // the cut diffuser output x at once; "Early" 0 still adds 0.15 x to the side's own output.
    // S = 0.45 y2 + 0.38 y1 + 0.4 y3 + 0.45 y4; left = 0.15 xL + S + 0.55 y5, right = 0.15 xR + S + 0.32 y0.
    LibraryHost host;
    fillIndexCutTable();
    const double d2 = 0.55 * 0.55;
    struct Case
    {
        float left, right;
        double outLeft, outRight; // in units of x
    };
    for (const Case c :
         { Case { 1.0f, 0.0f, 0.15 - 0.9 * d2, -(0.9 + 0.32) * d2 }, Case { 0.0f, 1.0f, -(0.78 + 0.55) * d2, 0.15 - 0.78 * d2 } })
    {
        LibraryHost::Instance instance (fxlib::reverbLargeDescriptor);
        setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, 1 }, { fxlib::reverbEarly, 0 } });
        auto io = impulse (wholeBlocks (200), 0, c.left, c.right);
        instance.process (io);
        const double x = firstThroughDiffuserAndCuts (0.5, 0.46); // the pre-delay halves the input
        EXPECT_NEAR (io[2 * 104], c.outLeft * x, 1e-7) << c.left;
        EXPECT_NEAR (io[2 * 104 + 1], c.outRight * x, 1e-7) << c.left;
    }
}

TEST (ReverbLarge, FeedbackGainOfEachSectionAndWhichSideHearsIt)
{
    // One sample placed where section k reads the delay of section k - 1 comes out at once as
    // y_k = -Diffus * Decay * G_k; both sides share y1 to y4, y0 goes only right and y5 only left.
    const double d = 0.55;
    const double weights[6] = { 0.8, 0.5454772, 0.66892695, 0.4502402, 0.5663406, 0.29278156 };
    const double left[6] = { 0.0, 0.38, 0.45, 0.4, 0.45, 0.55 };
    const double right[6] = { 0.32, 0.38, 0.45, 0.4, 0.45, 0.0 };
    const int taps[6] = { 2984, 4028, 3471, 4551, 3925, 5724 };
    struct Case
    {
        int32_t decay;
        double scale; // "Decay" 0 still leaves 0.45 G; 100 gives 1.55 G (1.24 in section 0)
    };
    for (const Case c : { Case { 0, 0.45 }, Case { 100, 1.55 } })
        for (int k = 0; k < 6; ++k)
        {
            LibraryHost host;
            LibraryHost::Instance instance (fxlib::reverbLargeDescriptor);
            setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbDecay, c.decay } });
            const int ring = (k + 5) % 6;
            large (instance).tankDelayLines[ring][taps[ring]] = 1.0f;
            std::vector<float> io (128, 0.0f);
            instance.process (io);
            const double y = -d * c.scale * weights[k];
            EXPECT_NEAR (io[0], left[k] * y, 1e-6) << c.decay << " section " << k;
            EXPECT_NEAR (io[1], right[k] * y, 1e-6) << c.decay << " section " << k;
        }
}

TEST (ReverbLarge, UnusedFilterStatesStayZero)
{
    LibraryHost host;
    LibraryHost::Instance instance (fxlib::reverbLargeDescriptor);
    setParameters (instance, { { fxlib::reverbPreDelay, 1 } });
    auto io = noise (64 * 200);
    instance.process (io);
    const auto& s = large (instance);
    for (int i : { 4, 6, 8, 10, 12, 14 })
        EXPECT_EQ (s.filterStates[i], 0.0f) << i;
    for (int i : { 0, 1, 2, 3, 5, 7, 9, 11, 13, 15 })
        EXPECT_NE (s.filterStates[i], 0.0f) << i;
}
