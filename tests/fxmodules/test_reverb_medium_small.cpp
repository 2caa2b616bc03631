// "Reverb Medium" and "Reverb Small": one algorithm, two sets of constants.

#include "ReverbTestSupport.h"

#include "fxmodules/ReverbMediumSmall.h"

#include <gtest/gtest.h>

using namespace fxtest;
using fxlib::ReverbMediumState;
using fxlib::ReverbSmallState;

namespace
{
// Runs one set of tests against two reverb modules that share an algorithm and differ in their
// constants. A table row pairs a descriptor with the values that module must show, and the
// parameterised fixture hands the row to each test body. A body creates the host first, then an
// instance from the row's descriptor, and compares either interleaved stereo output or fields of
// the state. State fields are reached through a helper that picks the state type by descriptor.
// Expected outputs are computed from the row, so a changed module constant has to be changed there
// too.
struct RoomCase
{
    const fxlib::EffectModuleDescriptor* descriptor;
    int preDelayFrames[3];     // "PreDel" 1, 50, 100
    double density, diffusion; // defaults (50) after their post-maps
    double rightWeightOfSection0;
    int diffuser[8];
    int tankDelay[6];
    int tankAllpass[12];
    double feedback[6]; // "Decay" 50 times the section weight
};

// Rows are filled by position, so the values must stay in the member order of the struct. In the
// second row section 0 feeds back 1.3 * 0.8 = 1.04 and section 5 about 0.507, while the first row
// has 0.45 throughout.
const RoomCase rooms[] = {
    { &fxlib::reverbMediumDescriptor,
      { 73, 543, 1023 },
      0.675,
      0.375,
      0.42,
      { 88, 94, 120, 147, 75, 92, 131, 151 },
      { 2432, 2513, 2801, 3134, 3323, 3008 },
      { 1095, 1175, 1151, 1265, 1295, 1311, 1371, 1361, 1459, 1487, 1479, 1493 },
      { 0.45, 0.45, 0.45, 0.45, 0.45, 0.45 } },
    { &fxlib::reverbSmallDescriptor,
      { 83, 1055, 2047 },
      0.575,
      0.445,
      0.32,
      { 68, 92, 120, 107, 75, 101, 123, 120 },
      { 847, 897, 879, 916, 902, 937 },
      { 349, 389, 377, 434, 449, 457, 487, 482, 531, 545, 541, 548 },
      { 1.3 * 0.8, 1.3 * 0.53682685, 1.3 * 0.61973536, 1.3 * 0.4613144, 1.3 * 0.5158324, 1.3 * 0.3901482 } },
};

/** Both states share one layout up to the pre-delay capacity; the tests read fields by module. */
template <class Fn>
void withState (LibraryHost::Instance& i, Fn&& fn)
{
    // Addresses are compared, so the instance must refer to the very descriptor it was created
    // from; a copy would never match and would end in the Small cast. Both branches are compiled
    // for every callable, which is why callers pass generic lambdas.
    if (&i.descriptor == &fxlib::reverbMediumDescriptor)
        fn (*static_cast<ReverbMediumState*> (i.state));
    else
        fn (*static_cast<ReverbSmallState*> (i.state));
}

class RoomReverb : public ::testing::TestWithParam<RoomCase>
{
};

std::string roomName (const ::testing::TestParamInfo<RoomCase>& info)
{
    // Anything but Medium is called Small, so a third row would give a duplicate name, which
    // GoogleTest rejects.
    return info.param.descriptor == &fxlib::reverbMediumDescriptor ? "Medium" : "Small";
}
} // namespace

TEST_P (RoomReverb, PreDelayReachesTheWetOutputFirst)
{
    const auto& c = GetParam();
    const int32_t settings[3] = { 1, 50, 100 };
    for (int i = 0; i < 3; ++i)
        for (const auto& [left, right] : { std::pair { 1.0f, 0.0f }, std::pair { 0.0f, 1.0f } })
        {
            LibraryHost host;
            LibraryHost::Instance instance (*c.descriptor);
            // Fully wet, because a dry impulse would already sound at frame 0 and hide the
            // pre-delay.
            setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, settings[i] } });
            auto io = impulse (wholeBlocks (c.preDelayFrames[i] + 64), 0, left, right);
            instance.process (io);
            EXPECT_EQ (firstSoundingFrame (io), c.preDelayFrames[i]) << settings[i];
        }
}

TEST_P (RoomReverb, FirstArrivalPassesTheDiffuserUnfiltered)
{
    // A left impulse leaves the left diffuser as 0.5 * Dnsity^4 (the cut pair sits on the
    // recirculation only), then sections 0, 2 and 4 pass -Diffus^2 of it at once.
    // S = 0.38 P1 + 0.45 P2 + 0.4 P3 + 0.45 P4; left = Early eL + S + 0.55 P5, right = Early eR + S + cR P0.
    const auto& c = GetParam();
    LibraryHost host;
    fillIndexCutTable();
    const double early = 0.575, d2 = c.diffusion * c.diffusion;
    struct Side
    {
        float left, right;
        double outLeft, outRight;
    };
    // Medium with a left impulse: d2 = 0.375^2 = 0.140625, so left is 0.575 - 0.9 * d2 = 0.4484
    // and right is -(0.9 + 0.42) * d2 = -0.1856; times e = 0.1038 that is about 0.0465 and
    // -0.0193. A right impulse enters sections 1, 3 and 5 instead: 0.38 + 0.4 = 0.78 on both
    // sides, plus 0.55 on the left.
    for (const Side side : { Side { 1.0f, 0.0f, early - 0.9 * d2, -(0.9 + c.rightWeightOfSection0) * d2 },
                             Side { 0.0f, 1.0f, -(0.78 + 0.55) * d2, early - 0.78 * d2 } })
        for (int32_t loCut : { 0, 100 })
        {
            // A fresh instance per setting keeps the previous impulse's tail out. The expected
            // values do not depend on the lo cut, so a filter in the direct path would fail one of
            // the two settings.
            LibraryHost::Instance instance (*c.descriptor);
            setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, 1 }, { fxlib::reverbLoCut, loCut } });
            auto io = impulse (wholeBlocks (200), 0, side.left, side.right);
            instance.process (io);
            const double e = 0.5 * std::pow (c.density, 4.0);
            const int at = c.preDelayFrames[0];
            EXPECT_NEAR (io[2 * at], side.outLeft * e, 1e-7) << side.left << " lo cut " << loCut;
            EXPECT_NEAR (io[2 * at + 1], side.outRight * e, 1e-7) << side.left << " lo cut " << loCut;
        }
}

TEST_P (RoomReverb, RingLengthsAtTheLibraryRate)
{
    const auto& c = GetParam();
    LibraryHost host;
    LibraryHost::Instance instance (*c.descriptor);
    withState (instance,
               [&c] (auto& s)
               {
                   for (int j = 0; j < 8; ++j)
                       EXPECT_EQ (fxlib::reverbRingTap (s.diffuserLengths[j], fxlib::reverbDiffuserRing), c.diffuser[j]) << j;
                   for (int k = 0; k < 6; ++k)
                       EXPECT_EQ (fxlib::reverbRingTap (s.tankDelayLengths[k], fxlib::reverbTankDelayRing), c.tankDelay[k]) << k;
                   for (int j = 0; j < 12; ++j)
                       EXPECT_EQ (fxlib::reverbRingTap (s.tankAllpassLengths[j], fxlib::reverbTankAllpassRing), c.tankAllpass[j]) << j;
               });
}

TEST_P (RoomReverb, CutCoefficientsComeFromTheTableEntryOfTheUpdate)
{
    LibraryHost host;
    // Filled before the instance exists, so coefficients worked out during its creation already
    // read these entries.
    fillIndexCutTable();
    LibraryHost::Instance instance (*GetParam().descriptor);
    withState (instance, [&] (auto& s) { expectCutEntriesFromUpdate (instance, s.cut); });
}

TEST_P (RoomReverb, FeedbackOfEverySection)
{
    // One sample where section k reads the delay of section k - 1 comes out at once as
    // -Diffus * G_k; both sides share sections 1 to 4, section 0 goes only right (weight cR),
    // section 5 only left (0.55).
    const auto& c = GetParam();
    const double left[6] = { 0.0, 0.38, 0.45, 0.4, 0.45, 0.55 };
    const double right[6] = { c.rightWeightOfSection0, 0.38, 0.45, 0.4, 0.45, 0.0 };
    for (int k = 0; k < 6; ++k)
    {
        LibraryHost host;
        LibraryHost::Instance instance (*c.descriptor);
        setParameters (instance, { { fxlib::reverbDryWet, 100 } });
        // The feeding ring is the one before, wrapping round: k = 0 gives ring 5, k = 1 gives ring
        // 0.
        const int ring = (k + 5) % 6;
        // Planted at the tap that frame 0 reads in a fresh instance, so it must be written before
        // the first block. The input stays silent, leaving this sample as the only source.
        withState (instance, [&] (auto& s) { s.tankDelayLines[ring][c.tankDelay[ring]] = 1.0f; });
        std::vector<float> io (128, 0.0f);
        instance.process (io);
        // Small, k = 0: -0.445 * 1.04 = -0.4628, so the left stays 0 and the right gets 0.32 times
        // that, about -0.1481.
        const double y = -c.diffusion * c.feedback[k];
        EXPECT_NEAR (io[0], left[k] * y, 1e-6) << k;
        EXPECT_NEAR (io[1], right[k] * y, 1e-6) << k;
    }
}

TEST_P (RoomReverb, UnusedFilterStatesStayZero)
{
    LibraryHost host;
    LibraryHost::Instance instance (*GetParam().descriptor);
    setParameters (instance, { { fxlib::reverbPreDelay, 1 } });
    auto io = noise (64 * 200);
    instance.process (io);
    withState (instance,
               [] (auto& s)
               {
                   // The two lists together cover indices 0 to 15 once each, so a filter that
                   // starts using another slot must move its index between them.
                   for (int i : { 4, 6, 8, 10, 12, 14 })
                       EXPECT_EQ (s.filterStates[i], 0.0f) << i;
                   for (int i : { 0, 1, 2, 3, 5, 7, 9, 11, 13, 15 })
                       EXPECT_NE (s.filterStates[i], 0.0f) << i;
               });
}

// Runs each test above once per row; a new row needs a name of its own in the name function.
INSTANTIATE_TEST_SUITE_P (Both, RoomReverb, ::testing::ValuesIn (rooms), roomName);
