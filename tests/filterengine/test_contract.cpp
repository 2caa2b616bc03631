// The kernel contract, swept over every kernel set with random coefficients, states and inputs:
// block = 64 sample calls, pair = two single calls, stereo = mono per channel (type 9 checked
// against its own stereo rounding order), bit for bit, and kernels write nothing but state
// and samples.

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filtertest;

namespace
{
// Test fixture with the random source, the state generators and the three equivalence checks. The
// checks copy the slots they are given and run kernels on the copies, so the same slot can go
// through several checks unchanged.
class ContractSweep : public testing::Test
{
protected:
    // googletest builds a new fixture for each TEST_F, so each test starts from this seed and a
    // failing trial comes back on the next run. Adding or removing one draw shifts the values of
    // those that follow it.
    std::mt19937 rng { 20261212 };

    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }

    /** Random but stable-ish coefficients for the type, random state; `hot` drives the ladders
        past the int32 range of their fixed-point feedback. */
    void randomise (FilterSlot& slot, const KernelKey& key, bool stereo, bool hot)
    {
        const int channels = stereo ? 2 : 1;
        // Nonzero values in these fields let expectOnlyStateWritten notice a kernel that clears or
        // overwrites them.
        slot.cutoff = uniform (0.0f, 1.0f);
        slot.resonance = uniform (0.0f, 1.0f);
        slot.boost = uniform (-1.0f, 2.0f);
        if (key.type == 9 || key.type == 11)
        {
            slot.g = uniform (0.05f, 0.99f);
            // The hot range makes the magnitude of the feedback at least 4, so that the fed-back
            // value soon leaves the int32 range. Feedback is negative or zero in both ranges.
            slot.k = hot ? uniform (-20.0f, -4.0f) : uniform (-3.0f, 0.0f);
            slot.h = uniform (0.0f, 1.0f);
            for (int ch = 0; ch < channels; ++ch)
            {
                float* st = slot.state + ch * key.floats;
                // Ladder memory is kept in fixed point with 2^30 standing for 1.0. Hot states
                // reach 8 * 2^30 = 2^33, four times the int32 limit of 2^31.
                for (int i = 0; i < key.floats - 1; ++i)
                    st[i] = uniform (-1.0f, 1.0f) * 1073741824.0f * (hot ? 8.0f : 1.0f);
                // The last place holds the ladder's truncated output, which is a whole number
                // after any step, so it starts whole as well. It stays within 2^30 even when hot.
                st[key.floats - 1] = std::trunc (uniform (-1.0f, 1.0f) * 1073741824.0f);
            }
            // Leaves early so that the ladders keep their random h and their fixed-point state,
            // which the code below would overwrite.
            return;
        }

        if (key.order == 0 && key.type <= 4)
            slot.g = key.type == 0 || key.type >= 3 ? uniform (-0.95f, 0.95f) : uniform (0.01f, 1.0f);
        else
            slot.g = uniform (0.01f, 1.5f);
        // Both g and k are positive for the types that use them in h, so the denominator below is
        // above 1 and h lies between 0 and 1. With g = 1 and k = 1 it is 1 / 1.75, about 0.571.
        slot.k = uniform (0.1f, 2.0f);
        slot.h = 1.0f / ((((slot.g * 0.5f) + slot.k) * (slot.g * 0.5f)) + 1.0f);

        for (int i = 0; i < channels * key.floats; ++i)
            slot.state[i] = uniform (-1.0f, 1.0f);

        // Types 12 and up keep each stage's g in the first n places of the state and each stage's
        // h in the next n, so these replace random values drawn just above. Only the left block
        // gets them. In a stereo slot the right block's places keep their random values, and a
        // kernel reading them there would fail checkStereoEqualsMono.
        if (key.type >= 12)
        {
            const int n = key.type == 14 ? 4 : 3;
            for (int j = 0; j < n; ++j)
            {
                const float g = uniform (0.01f, 1.5f);
                slot.state[j] = g;
                slot.state[n + j] = 1.0f / ((((g * 0.5f) + slot.k) * (g * 0.5f)) + 1.0f);
            }
        }
    }

    std::vector<float> randomBlock (bool stereo, float scale)
    {
        // Stereo blocks are interleaved left, right, so they hold two floats per frame. A scale of
        // 0 gives a block of zeros.
        std::vector<float> v (static_cast<size_t> (fxlib::filterBlockLength) * (stereo ? 2 : 1));
        for (float& x : v)
            x = uniform (-scale, scale);
        return v;
    }

    /** Scales the filter memory (not the banks' stage coefficients) towards the denormal range. */
    static void shrink (FilterSlot& slot, const KernelKey& key, bool stereo)
    {
        // For type 14 the first 8 places are four g and four h values and are skipped, for types
        // 12 and 13 the first 6. Lower types have no such places and are scaled from index 0.
        const int n = key.type == 14 ? 4 : 3;
        const int coefficientPlaces = key.type >= 12 ? 2 * n : 0;
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            for (int i = coefficientPlaces; i < key.floats; ++i)
                slot.state[ch * key.floats + i] *= 1e-30f;
    }

    /** Filter memory of +0 and -0 only, so that every sign of zero must come out alike. */
    void signedZeros (FilterSlot& slot, const KernelKey& key, bool stereo)
    {
        // The stage coefficients are kept here too, because a bank with g and h at zero would no
        // longer exercise its arithmetic. For a stereo slot the same offset is skipped in each
        // channel's block.
        const int n = key.type == 14 ? 4 : 3;
        const int coefficientPlaces = key.type >= 12 ? 2 * n : 0;
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            for (int i = coefficientPlaces; i < key.floats; ++i)
                slot.state[ch * key.floats + i] = uniform (-1.0f, 1.0f) < 0.0f ? -0.0f : 0.0f;
    }

    /** Some exact zeros of both signs among the samples. */
    static std::vector<float> withZeros (std::vector<float> v)
    {
        for (size_t i = 0; i < v.size(); i += (v[0] == 0.0f ? 1 : 7))
            v[i] = (i % 3) ? -0.0f : 0.0f;
        return v;
    }

    // Compares bit patterns, not values: 0.0f and -0.0f count as different, and two NaNs with the
    // same bits count as equal. The == operator would decide both cases the other way.
    static bool sameBytes (const void* a, const void* b, size_t n) { return std::memcmp (a, b, n) == 0; }

    /** The slot's bytes outside the state array (coefficients and inputs) are untouched. */
    static void expectOnlyStateWritten (const FilterSlot& before, const FilterSlot& after)
    {
        const auto* b = reinterpret_cast<const unsigned char*> (&before);
        const auto* a = reinterpret_cast<const unsigned char*> (&after);
        // The two ranges around the array take in the kernel pointers, flags and any padding. They
        // can be compared bytewise because the slots under test are made with memcpy, which also
        // copies padding.
        const size_t stateStart = offsetof (FilterSlot, state);
        const size_t stateEnd = stateStart + sizeof (before.state);
        EXPECT_TRUE (sameBytes (b, a, stateStart));
        EXPECT_TRUE (sameBytes (b + stateEnd, a + stateEnd, sizeof (FilterSlot) - stateEnd));
    }

    void checkBlockEqualsSamples (const FilterSlot& original, const std::vector<float>& input)
    {
        // Copied with memcpy instead of assignment, since assignment need not carry padding bytes
        // over and the whole-slot comparison below includes them. State places that a mono slot
        // does not use are copied and compared as well.
        FilterSlot viaBlock, viaSamples;
        std::memcpy (&viaBlock, &original, sizeof (FilterSlot));
        std::memcpy (&viaSamples, &original, sizeof (FilterSlot));

        std::vector<float> blockOut = input, sampleOut = input;
        viaBlock.blockKernel (&viaBlock, blockOut.data());
        // One sample call consumes one sample in mono and one left-right frame in stereo, so both
        // cases make one call per frame: 128 floats in steps of 2 are 64 calls.
        const int step = original.stereo ? 2 : 1;
        for (size_t n = 0; n < sampleOut.size(); n += step)
            viaSamples.sampleKernel (&viaSamples, &sampleOut[n]);

        EXPECT_TRUE (sameBytes (blockOut.data(), sampleOut.data(), blockOut.size() * sizeof (float)));
        EXPECT_TRUE (sameBytes (&viaBlock, &viaSamples, sizeof (FilterSlot)));
        // The line above already requires viaSamples to match viaBlock byte for byte, so checking
        // one of them covers both.
        expectOnlyStateWritten (original, viaBlock);
    }

    // Both slots must have the same kernel set installed, because only the first slot's pair
    // kernel is called and it runs the second slot too. Their coefficients and states differ, so a
    // pair kernel that mixes up its two halves gives different bytes from the single calls.
    void checkPairsEqualSingles (const FilterSlot& first, const FilterSlot& second, bool stereo)
    {
        auto a = randomBlock (stereo, 1.0f), b = randomBlock (stereo, 1.0f);

        FilterSlot pairA, pairB, singleA, singleB;
        std::memcpy (&pairA, &first, sizeof (FilterSlot));
        std::memcpy (&pairB, &second, sizeof (FilterSlot));
        std::memcpy (&singleA, &first, sizeof (FilterSlot));
        std::memcpy (&singleB, &second, sizeof (FilterSlot));

        // Kernels work in place, so each run needs its own copy of the input.
        auto pa = a, pb = b, sa = a, sb = b;
        pairA.pairBlockKernel (&pairA, pa.data(), &pairB, pb.data());
        singleA.blockKernel (&singleA, sa.data());
        singleB.blockKernel (&singleB, sb.data());
        EXPECT_TRUE (sameBytes (pa.data(), sa.data(), pa.size() * sizeof (float)));
        EXPECT_TRUE (sameBytes (pb.data(), sb.data(), pb.size() * sizeof (float)));
        EXPECT_TRUE (sameBytes (&pairA, &singleA, sizeof (FilterSlot)));
        EXPECT_TRUE (sameBytes (&pairB, &singleB, sizeof (FilterSlot)));

        // Pair sample kernel: one sample or frame each, continuing from the block's state.
        pairA.pairSampleKernel (&pairA, pa.data(), &pairB, pb.data());
        // The buffers now hold the block's output, so its first sample or frame is fed back in as
        // input. Both sides do the same, which keeps them comparable.
        singleA.sampleKernel (&singleA, sa.data());
        singleB.sampleKernel (&singleB, sb.data());
        // Two floats are one frame in stereo. In mono the second float lies past the processed
        // sample, so a pair kernel that touches it differently from the single kernel is noticed.
        EXPECT_TRUE (sameBytes (pa.data(), sa.data(), 2 * sizeof (float)));
        EXPECT_TRUE (sameBytes (pb.data(), sb.data(), 2 * sizeof (float)));
        EXPECT_TRUE (sameBytes (&pairA, &singleA, sizeof (FilterSlot)));
        EXPECT_TRUE (sameBytes (&pairB, &singleB, sizeof (FilterSlot)));
    }

    /** Each channel of a stereo slot equals a mono slot with that channel's state. */
    void checkStereoEqualsMono (const FilterSlot& stereoSlot, const KernelKey& key, const std::vector<float>& frames)
    {
        FilterSlot stereo;
        std::memcpy (&stereo, &stereoSlot, sizeof (FilterSlot));
        std::vector<float> out = frames;
        stereo.blockKernel (&stereo, out.data());

        const int n = key.type == 14 ? 4 : 3;
        const int coefficientPlaces = key.type >= 12 ? 2 * n : 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            FilterSlot mono;
            // Only g, k, h, boost and the state are carried over; cutoff and resonance are not, so
            // the kernel's result must not depend on them.
            installKernels (mono, key.type, key.order, false);
            mono.g = stereoSlot.g;
            mono.k = stereoSlot.k;
            mono.h = stereoSlot.h;
            mono.boost = stereoSlot.boost;
            // Banks: both channels use the left block's stage coefficients.
            std::memcpy (mono.state, stereoSlot.state, coefficientPlaces * sizeof (float));
            // Copies the channel's own memory from behind the coefficient places. For type 14,
            // with 16 floats per channel, the right channel's memory is at 16 + 8 = 24 up to 31
            // and lands at 8 to 15 in the mono slot.
            std::memcpy (mono.state + coefficientPlaces, stereoSlot.state + ch * key.floats + coefficientPlaces,
                         (key.floats - coefficientPlaces) * sizeof (float));

            std::vector<float> channel (fxlib::filterBlockLength);
            for (int i = 0; i < fxlib::filterBlockLength; ++i)
                channel[i] = frames[2 * i + ch];
            mono.blockKernel (&mono, channel.data());

            // A failed ASSERT returns from this helper only, so the sweep goes on with the next
            // trial.
            for (int i = 0; i < fxlib::filterBlockLength; ++i)
                ASSERT_EQ (std::memcmp (&channel[i], &out[2 * i + ch], sizeof (float)), 0) << "channel " << ch << " sample " << i;
            // The coefficient places are left out because for the right channel they differ by
            // design: the mono slot got the left block's values, while the stereo slot's right
            // block holds unrelated ones.
            EXPECT_TRUE (sameBytes (mono.state + coefficientPlaces, stereo.state + ch * key.floats + coefficientPlaces,
                                    (key.floats - coefficientPlaces) * sizeof (float)))
                << "channel " << ch;
        }
        // The right block's coefficient places are left as they were.
        EXPECT_TRUE (sameBytes (stereo.state + key.floats, stereoSlot.state + key.floats, coefficientPlaces * sizeof (float)));
    }
};
} // namespace

// Ten trials run for each kernel set, mono and stereo. Trials 0 to 3 use ordinary states, and the
// later ones come in twos with a special condition each.
TEST_F (ContractSweep, EveryKernelSetKeepsTheContract)
{
    for (const auto& key : allKernelKeys())
        for (bool stereo : { false, true })
            for (int trial = 0; trial < 10; ++trial)
            {
                const bool hot = trial == 4 || trial == 5;
                const bool tiny = trial == 6 || trial == 7; // near and below the denormal range
                const bool zeros = trial >= 8;              // memory and samples of signed zeros only
                // The helpers do not know which kernel set they are testing, so this trace is what
                // names it in their failure messages.
                SCOPED_TRACE (testing::Message()
                              << "type " << key.type << " order " << key.order << (stereo ? " stereo" : " mono") << " trial " << trial);
                FilterSlot first, second;
                // randomise and the checks index the state by key.floats, so a count that
                // disagrees with the key ends the whole test before they run.
                ASSERT_EQ (installKernels (first, key.type, key.order, stereo), (stereo ? 2 : 1) * key.floats);
                installKernels (second, key.type, key.order, stereo);
                // The hot flag changes the ranges for types 9 and 11 only; the others draw as in
                // an ordinary trial.
                randomise (first, key, stereo, hot);
                randomise (second, key, stereo, hot);

                if (tiny)
                {
                    // Must come after randomise, which would otherwise overwrite the scaled
                    // memory.
                    shrink (first, key, stereo);
                    shrink (second, key, stereo);
                }
                if (zeros)
                {
                    signedZeros (first, key, stereo);
                    signedZeros (second, key, stereo);
                }
                const float scale = hot ? 4.0f : tiny ? 1e-30f : zeros ? 0.0f : 1.0f;
                checkBlockEqualsSamples (first, withZeros (randomBlock (stereo, scale)));
                // Draws its own inputs between -1 and 1 in each trial, whatever the scale above,
                // so here the special trials differ only in coefficients and memory.
                checkPairsEqualSingles (first, second, stereo);
                // The stereo kernel of type 9 adds its terms in another order than the mono one,
                // so their bits can differ. It has a test of its own against
                // ladder4StereoReference.
                if (stereo && key.type != 9)
                    checkStereoEqualsMono (first, key, withZeros (randomBlock (true, scale)));
            }
}

namespace
{
float truncated (float v)
{
    // NaN has to be handled first: it fails both comparisons below and std::trunc would return it
    // unchanged.
    if (std::isnan (v))
        return 0.0f;
    // The limit is 2^31 because a float cannot hold 2147483647. In between, values lose their
    // fraction towards zero, so -2.7 becomes -2.
    if (v >= 2147483648.0f)
        return 2147483648.0f;
    if (v <= -2147483648.0f)
        return -2147483648.0f;
    return std::trunc (v);
}

/** The four-pole ladder's step as a stereo slot forms it on each channel, written from its
    definition. */
float ladder4StereoReference (float g, float k, float* w, float x)
{
    // The parentheses are part of the expected result. Float addition is not associative, so
    // regrouping a sum can change its last bit and break the comparison.
    const float d = 1.0f - g;
    const float G = ((g * g) * g) * g;
    const float dG = d * G;
    const float T = (G * k) + d;
    const float X = x * 1073741824.0f;
    // One call makes two passes over the same X. Here p is the first pass's last section, equal in
    // exact arithmetic to G * a3 + d * w[3]. From cleared state with g = 0.5, k = 0 and x = 0.5, X
    // is 2^29 and p is 2^25; the second pass gives r = 6 * 2^24, an output of 0.09375.
    const float p = ((((dG * w[0]) + (G * X)) + (dG * w[1])) + (dG * w[2])) + (T * w[3]);
    const float a1 = ((d * w[0]) + X) + (k * w[3]);
    const float a2 = (d * w[1]) + a1;
    const float a3 = (d * w[2]) + a2;
    // The feedback of the second pass uses the truncated value, as the stored w[3] does for the
    // next call.
    const float q = truncated (p);
    const float r = ((((dG * a1) + (G * X)) + (dG * a2)) + (dG * a3)) + (T * q);
    // The new w[0] to w[2] build on each other, so they must be assigned in this order, and only
    // after r has been formed from a1 to a3.
    w[0] = ((d * a1) + X) + (q * k);
    w[1] = (d * a2) + w[0];
    w[2] = w[1] + (d * a3);
    w[3] = truncated (r);
    // The output is scaled from r before truncation, so it can differ from w[3] * 2^-30 by a
    // fraction of one unit.
    return r * 9.313226e-10f;
}
} // namespace

TEST_F (ContractSweep, StereoFourPoleLadderFollowsItsOwnRoundingOrder)
{
    bool differsFromMono = false;
    for (int trial = 0; trial < 8; ++trial)
    {
        const KernelKey key { 9, 1, 4 };
        FilterSlot slot;
        installKernels (slot, 9, 1, true);
        // The last two of the eight trials use hot coefficients and states, with louder input to
        // match.
        randomise (slot, key, true, trial >= 6);
        const auto frames = randomBlock (true, trial >= 6 ? 4.0f : 1.0f);

        FilterSlot ref;
        // The reference must copy the slot before the block call, which advances slot.state.
        std::memcpy (&ref, &slot, sizeof (FilterSlot));
        std::vector<float> out = frames;
        slot.blockKernel (&slot, out.data());
        for (int i = 0; i < fxlib::filterBlockLength; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                // Steps the channel's four floats inside ref.state in place, so after the loop
                // that array must equal the kernel's final state for both channels.
                const float expected = ladder4StereoReference (ref.g, ref.k, ref.state + 4 * ch, frames[2 * i + ch]);
                ASSERT_EQ (std::memcmp (&expected, &out[2 * i + ch], sizeof (float)), 0) << "frame " << i << " channel " << ch;
            }
        EXPECT_EQ (std::memcmp (ref.state, slot.state, 8 * sizeof (float)), 0);

        // The mono kernel rounds those sums the other way; over a block the two part somewhere.
        FilterSlot mono;
        installKernels (mono, 9, 1, false);
        mono.g = ref.g;
        mono.k = ref.k;
        // Both runs start from the left channel's state after the block above, and the loop below
        // feeds the same left samples to the mono kernel and to both stereo channels. What remains
        // to tell them apart is rounding.
        std::memcpy (mono.state, slot.state, 4 * sizeof (float));
        FilterSlot stereoAgain;
        std::memcpy (&stereoAgain, &slot, sizeof (FilterSlot));
        std::vector<float> monoIn (64), stereoIn (128);
        for (int i = 0; i < 64; ++i)
            monoIn[i] = stereoIn[2 * i] = stereoIn[2 * i + 1] = frames[2 * i];
        mono.blockKernel (&mono, monoIn.data());
        stereoAgain.blockKernel (&stereoAgain, stereoIn.data());
        // A single trial may happen to agree throughout, so the result is gathered over the eight
        // trials and one differing sample is enough.
        for (int i = 0; i < 64; ++i)
            differsFromMono = differsFromMono || std::memcmp (&monoIn[i], &stereoIn[2 * i], sizeof (float)) != 0;
    }
    EXPECT_TRUE (differsFromMono);
}
