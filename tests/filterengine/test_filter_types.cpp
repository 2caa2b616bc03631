// Worked responses of each filter type, from cleared state with coefficients set directly.

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filtertest;

namespace
{
// Sets the coefficients exactly as given and does not derive h from g and k; stageSlot does that
// for the types that need it.
FilterSlot monoSlot (uint32_t type, int32_t order, float g, float k = 0.0f, float h = 0.0f, float boost = 0.0f)
{
    FilterSlot slot;
    installKernels (slot, type, order, false);
    slot.g = g;
    slot.k = k;
    slot.h = h;
    slot.boost = boost;
    return slot;
}

// The expected values below that are compared with EXPECT_EQ build on this result, so its grouping
// matters to the last bit. With g = 0.4 and k = 0.7 it is 1 / (0.9 * 0.2 + 1), about 0.847; with g
// = 0 it is 1.
float normalisation (float g, float k) { return 1.0f / ((((g * 0.5f) + k) * (g * 0.5f)) + 1.0f); }

FilterSlot stageSlot (uint32_t type, int32_t order, float g, float k, float boost = 0.0f)
{
    return monoSlot (type, order, g, k, normalisation (g, k), boost);
}

// Needs n of at least 1, since the first element is written unconditionally.
std::vector<float> impulse (size_t n)
{
    std::vector<float> v (n, 0.0f);
    v[0] = 1.0f;
    return v;
}

/** Output after `blocks` blocks of a constant input. */
float settle (FilterSlot slot, float value, int blocks = 400)
{
    std::vector<float> io (64);
    for (int b = 0; b < blocks; ++b)
    {
        // The kernel replaces the buffer with its output, so the constant has to be written again
        // before each block. The slot is a by-value copy, and the default of 400 blocks gives it
        // 25600 samples to settle.
        std::fill (io.begin(), io.end(), value);
        slot.blockKernel (&slot, io.data());
    }
    return io.back();
}
} // namespace

TEST (FilterTypes, AllpassImpulse)
{
    FilterSlot slot = monoSlot (0, 0, 0.5f);
    const auto out = runSamples (slot, impulse (5));
    // The first output is g, the second 1 - g * g = 0.75, and each later one is the previous times
    // -g. With g = 0.5 these values are exact in binary, so plain equality works.
    EXPECT_EQ (out, (std::vector<float> { 0.5f, 0.75f, -0.375f, 0.1875f, -0.09375f }));

    // With g = 0 the direct path vanishes and what is left is a delay of one sample.
    FilterSlot delay = monoSlot (0, 0, 0.0f);
    EXPECT_EQ (runSamples (delay, { 0.3f, -0.7f, 0.2f }), (std::vector<float> { 0.0f, 0.3f, -0.7f }));
}

TEST (FilterTypes, OnePoleLowpass)
{
    FilterSlot pass = monoSlot (1, 0, 1.0f);
    EXPECT_EQ (runSamples (pass, { 0.3f, -0.7f, 0.2f }), (std::vector<float> { 0.3f, -0.7f, 0.2f }));

    // Each step moves the output by g times its distance from the input: 0.5 for the impulse, then
    // half of the remainder each time.
    FilterSlot half = monoSlot (1, 0, 0.5f);
    EXPECT_EQ (runSamples (half, impulse (4)), (std::vector<float> { 0.5f, 0.25f, 0.125f, 0.0625f }));

    // With g = 0 the output never leaves its cleared state, whatever comes in.
    FilterSlot closed = monoSlot (1, 0, 0.0f);
    EXPECT_EQ (runSamples (closed, { 1.0f, 1.0f, -1.0f }), (std::vector<float> (3, 0.0f)));
}

TEST (FilterTypes, LowpassCascadesDelayByTheirOrderAndSettleAtUnity)
{
    for (int order = 1; order <= 4; ++order)
    {
        SCOPED_TRACE (order);
        FilterSlot slot = stageSlot (1, order, 0.4f, 0.7f);
        const auto out = runSamples (slot, impulse (8));
        // An order-n cascade is silent for n samples, and the impulse shows first at index n. The
        // outputs before it must be exactly zero, not merely small.
        for (int i = 0; i < order; ++i)
            EXPECT_EQ (out[i], 0.0f);
        EXPECT_NE (out[order], 0.0f);

        const float settled = settle (stageSlot (1, order, 0.4f, 0.7f), 1.0f);
        // The tolerance is a little over one float step above 1.0, which is about 1.19e-7.
        EXPECT_NEAR (settled, 1.0f, 1.5e-7f);
    }
}

TEST (FilterTypes, LowShelf)
{
    for (int order = 0; order <= 4; ++order)
    {
        // Runs order 0 as well, through the same helper that also sets k and h. The settling check
        // further down expects 0.4 * (1 + 1.5) = 1.
        SCOPED_TRACE (order);
        // boost 0 passes the input bit for bit.
        FilterSlot flat = stageSlot (2, order, 0.3f, 0.8f, 0.0f);
        const std::vector<float> in { 0.25f, -0.5f, 0.125f, 0.9f };
        EXPECT_EQ (runSamples (flat, in), in);
        // A constant settles to (1 + boost) times itself.
        EXPECT_NEAR (settle (stageSlot (2, order, 0.3f, 0.8f, 1.5f), 0.4f), 1.0f, 2e-6f);
    }
    // Orders 1..4: the first output is the first input whatever the boost.
    for (int order = 1; order <= 4; ++order)
    {
        // The lowpass part that the boost scales is still zero at the first sample for these
        // orders, so even a boost of 7 cannot change it.
        FilterSlot slot = stageSlot (2, order, 0.3f, 0.8f, 7.0f);
        EXPECT_EQ (runSamples (slot, { 0.6f })[0], 0.6f);
    }
    // Order 0 with g = 1: (1 + boost) x from the first sample; boost -1 gives x - F.
    FilterSlot full = monoSlot (2, 0, 1.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ (runSamples (full, { 2.0f, -4.0f }), (std::vector<float> { 3.0f, -6.0f }));
    // The one-pole output for an impulse at g = 0.5 is 0.5, 0.25, 0.125, so subtracting it from
    // the input leaves 0.5, -0.25, -0.125.
    FilterSlot complement = monoSlot (2, 0, 0.5f, 0.0f, 0.0f, -1.0f);
    EXPECT_EQ (runSamples (complement, impulse (3)), (std::vector<float> { 0.5f, -0.25f, -0.125f }));
}

TEST (FilterTypes, HighpassAndHighShelfOrderZero)
{
    const float g = 0.6f;
    FilterSlot slot = monoSlot (3, 0, g);
    // From cleared state the first output is the input times (g + 1) / 2, here 0.8 * 0.8 = 0.64.
    // The expression is grouped for exact equality.
    EXPECT_EQ (runSamples (slot, { 0.8f })[0], ((g + 1.0f) * 0.5f) * 0.8f);

    // With g = 0 the output is half the step from the previous input: (3 - 1) / 2 = 1, then (-1 -
    // 3) / 2 = -2.
    FilterSlot difference = monoSlot (3, 0, 0.0f);
    EXPECT_EQ (runSamples (difference, { 1.0f, 3.0f, -1.0f }), (std::vector<float> { 0.5f, 1.0f, -2.0f }));

    // Alternating input: type 3 settles to the input, type 4 to (1 + boost) times it.
    std::vector<float> alternating (4000);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = (i % 2) ? -1.0f : 1.0f;
    // The boost of 9 is there to show that type 3 ignores it. The last of the 4000 samples has an
    // odd index and is -1, hence the negative expected values.
    FilterSlot high = monoSlot (3, 0, 0.5f, 0.0f, 0.0f, 9.0f);
    FilterSlot shelf = monoSlot (4, 0, 0.5f, 0.0f, 0.0f, 0.5f);
    EXPECT_NEAR (runSamples (high, alternating).back(), -1.0f, 1e-6f);
    EXPECT_NEAR (runSamples (shelf, alternating).back(), -1.5f, 1e-6f);
}

TEST (FilterTypes, HighpassCascades)
{
    const float g = 0.35f, k = 0.9f, h = normalisation (g, k);
    const float G = g * h;
    FilterSlot first = stageSlot (3, 1, g, k);
    const float x = 0.7f;
    // From silence the band value is (x * 0.5) * G, and the highpass is the input less k times
    // that band.
    EXPECT_EQ (runSamples (first, { x })[0], x - (((x * 0.5f) * G) * k));

    for (int order = 0; order <= 4; ++order)
    {
        SCOPED_TRACE (order);
        // A constant carries nothing for a highpass, so type 3 goes to zero, while type 4 adds a
        // boosted zero and returns the input itself even with a boost of 3.
        EXPECT_NEAR (settle (stageSlot (3, order, order ? 0.3f : 0.5f, 0.8f, 3.0f), 0.4f), 0.0f, 1e-6f);
        EXPECT_NEAR (settle (stageSlot (4, order, order ? 0.3f : 0.5f, 0.8f, 3.0f), 0.4f), 0.4f, 1e-6f);

        // Type 4 with boost 0 is transparent; type 3 ignores boost.
        FilterSlot flat = stageSlot (4, order, 0.3f, 0.8f, 0.0f);
        const std::vector<float> in { 0.25f, -0.5f, 0.125f };
        EXPECT_EQ (runSamples (flat, in), in);
        FilterSlot a = stageSlot (3, order, 0.3f, 0.8f, 0.0f), b = stageSlot (3, order, 0.3f, 0.8f, 5.0f);
        EXPECT_EQ (runSamples (a, in), runSamples (b, in));
    }
}

TEST (FilterTypes, BandAndPeak)
{
    const float g = 0.45f, k = 0.6f, G = g * normalisation (g, k);
    FilterSlot band = stageSlot (5, 1, g, k);
    EXPECT_EQ (runSamples (band, impulse (1))[0], 0.5f * G);
    FilterSlot peak = stageSlot (6, 1, g, k, 2.0f);
    // The peak adds the band, scaled by boost, to the input, which is 1 for the impulse.
    EXPECT_EQ (runSamples (peak, impulse (1))[0], ((0.5f * G) * 2.0f) + 1.0f);

    // Index of the first nonzero band output for orders 1 to 4. It does not grow by one per order,
    // unlike in the lowpass cascades.
    const int firstNonZero[4] = { 0, 1, 1, 2 };
    for (int order = 1; order <= 4; ++order)
    {
        SCOPED_TRACE (order);
        FilterSlot slot = stageSlot (5, order, g, k);
        const auto out = runSamples (slot, impulse (6));
        for (int i = 0; i < firstNonZero[order - 1]; ++i)
            EXPECT_EQ (out[i], 0.0f);
        EXPECT_NE (out[firstNonZero[order - 1]], 0.0f);
        // Above order 1 the band is still silent at sample 0, so the peak's first output is the
        // impulse alone even with a boost of 3.
        if (order > 1)
        {
            FilterSlot p = stageSlot (6, order, g, k, 3.0f);
            EXPECT_EQ (runSamples (p, impulse (1))[0], 1.0f);
        }

        EXPECT_NEAR (settle (stageSlot (5, order, 0.3f, 0.8f), 0.5f), 0.0f, 1e-6f);
        EXPECT_NEAR (settle (stageSlot (6, order, 0.3f, 0.8f, 2.0f), 0.5f), 0.5f, 1e-6f);

        // Peak with boost 1 = input + band, sample for sample.
        const std::vector<float> in { 0.3f, -0.2f, 0.9f, 0.1f };
        // Two slots with equal coefficients but separate state, so that the peak can be rebuilt
        // from the band run over the same input.
        FilterSlot b5 = stageSlot (5, order, g, k), b6 = stageSlot (6, order, g, k, 1.0f);
        const auto y5 = runSamples (b5, in), y6 = runSamples (b6, in);
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ (y6[i], (y5[i] * 1.0f) + in[i]);
    }
}

TEST (FilterTypes, NotchAndBoostCascades)
{
    const float g = 0.45f, k = 0.6f, G = g * normalisation (g, k);
    for (int order = 1; order <= 4; ++order)
    {
        SCOPED_TRACE (order);
        float notch = 1.0f, boost = 1.0f;
        // Each stage changes the output by an amount set by the input of 1 and not by the previous
        // stage's result, so the changes add instead of multiplying. Here 0.5 * G is about 0.190,
        // so order 2 gives about 0.772 for the notch and 1.380 for the boost. Stepping through the
        // stages also repeats their rounding.
        for (int s = 0; s < order; ++s)
        {
            notch = notch - ((0.5f * G) * k);
            boost = boost + (0.5f * G);
        }
        // The boost field is left at 0, yet type 8 still raises the output; its gain comes from
        // the band itself.
        FilterSlot n = stageSlot (7, order, g, k), b = stageSlot (8, order, g, k);
        EXPECT_EQ (runSamples (n, impulse (1))[0], notch);
        EXPECT_EQ (runSamples (b, impulse (1))[0], boost);

        EXPECT_NEAR (settle (stageSlot (7, order, 0.3f, 0.8f), 0.5f), 0.5f, 1e-6f);
        EXPECT_NEAR (settle (stageSlot (8, order, 0.3f, 0.8f), 0.5f), 0.5f, 1e-6f);

        // g = 0: both pass the input unchanged from a cleared state.
        const std::vector<float> in { 0.3f, -0.2f, 0.9f };
        FilterSlot n0 = stageSlot (7, order, 0.0f, k), b0 = stageSlot (8, order, 0.0f, k);
        EXPECT_EQ (runSamples (n0, in), in);
        EXPECT_EQ (runSamples (b0, in), in);
    }
}

TEST (FilterTypes, LaddersSettleAtInputOverOneMinusFeedback)
{
    for (uint32_t type : { 9u, 11u })
    {
        SCOPED_TRACE (type);
        // A constant x settles at x / (1 - k): with k = 0 it returns 0.5, with k = -1 it halves to
        // 0.25.
        EXPECT_NEAR (settle (monoSlot (type, 1, 0.3f, 0.0f), 0.5f), 0.5f, 2e-7f);
        EXPECT_NEAR (settle (monoSlot (type, 1, 0.3f, -1.0f), 0.5f), 0.25f, 1e-6f);

        // Y stays whole and every output lies within 2^-30 of Y * 2^-30.
        FilterSlot slot = monoSlot (type, 1, 0.4f, -2.0f);
        // Y is the last state float, at index 3 for the four floats of type 9 and index 2 for the
        // three of type 11.
        const int yIndex = type == 9 ? 3 : 2;
        for (float x : { 0.3f, -0.8f, 0.55f, -0.1f, 0.0f, 0.9f })
        {
            float io = x;
            slot.sampleKernel (&slot, &io);
            const float y = slot.state[yIndex];
            EXPECT_EQ (y, std::trunc (y));
            // The output is taken before truncation, which drops less than one unit of 2^-30, so
            // the bound is strict.
            EXPECT_LT (std::fabs (io - y * 9.313226e-10f), 9.313226e-10f);
        }
    }
}

TEST (FilterTypes, LadderTruncatesTowardZero)
{
    // With g = 1 (d = 0) and no feedback the last section's value is G * X, so the stored Y is
    // the input in fixed point, truncated.
    FilterSlot slot = monoSlot (11, 1, 1.0f, 0.0f);
    // In units of 2^-30 this is -2.7. Truncation gives -2, whereas rounding down or to nearest
    // would give -3.
    float io = -2.7f * 9.313226e-10f;
    slot.sampleKernel (&slot, &io);
    EXPECT_EQ (slot.state[2], -2.0f);
}

TEST (FilterTypes, LadderFeedbackSaturatesInsteadOfWrapping)
{
    // With g = 1 and k = 0 the stored value is the input times 2^30, so these inputs overflow
    // directly. Wrapping would turn 3 * 2^30 into -2^30 and flip the sign; instead it must stop at
    // 2^31, and at -2^31 for the negative input.
    FilterSlot slot = monoSlot (9, 1, 1.0f, 0.0f);
    float io = 3.0f; // 3 * 2^30 is beyond int32
    slot.sampleKernel (&slot, &io);
    EXPECT_EQ (slot.state[3], 2147483648.0f);
    io = -5.0f;
    slot.sampleKernel (&slot, &io);
    EXPECT_EQ (slot.state[3], -2147483648.0f);
}

TEST (FilterTypes, ShapedLowpassSettlesAtTheShapedInput)
{
    const float g = 0.3f, k = 0.9f;
    // The two settled values are not mirror images, so inputs of opposite sign are shaped
    // differently. A change that made the shaping symmetric would fail one of these lines.
    EXPECT_NEAR (settle (stageSlot (10, 1, g, k), 1.0f), 1.4473972f, 2e-6f);
    EXPECT_NEAR (settle (stageSlot (10, 1, g, k), -1.0f), -0.72604984f, 2e-6f);
}

namespace
{
FilterSlot bankSlot (uint32_t type, bool stereo, float g, float k)
{
    FilterSlot slot;
    installKernels (slot, type, 1, stereo);
    const int n = type == 14 ? 4 : 3;
    // All stages share this k, while g and h are per stage and live in the state array. The slot's
    // own g and h are not set.
    slot.k = k;
    for (int j = 0; j < n; ++j)
    {
        // Only the first block gets coefficients, even in a stereo slot, because both channels
        // read them from there.
        slot.state[j] = g;
        slot.state[n + j] = normalisation (g, k);
    }
    return slot;
}
} // namespace

TEST (FilterTypes, BanksMixTheirStages)
{
    for (uint32_t type : { 12u, 13u, 14u })
    {
        SCOPED_TRACE (type);
        FilterSlot silent = bankSlot (type, false, 0.3f, 0.5f);
        const auto out = runSamples (silent, std::vector<float> (64, 0.0f));
        EXPECT_EQ (out, std::vector<float> (64, 0.0f));
        const int n = type == 14 ? 4 : 3;
        // The memory lies behind the 2 * n coefficient places. It must still be exactly zero after
        // 64 silent samples, so a bank may not add any offset or noise of its own.
        for (int i = 2 * n; i < 4 * n; ++i)
            EXPECT_EQ (silent.state[i], 0.0f);

        EXPECT_NEAR (settle (bankSlot (type, false, 0.3f, 0.5f), 0.7f), 0.0f, 1e-6f);
    }

    // Equal stages: the weights add up (type 12: 1 + 0.4 + 0.2).
    const float g = 0.3f, k = 0.5f, G = g * normalisation (g, k);
    const float b = 0.5f * G; // one stage's first band value for an input of 0.5 from silence
    FilterSlot twelve = bankSlot (12, false, g, k);
    const float y = runSamples (twelve, { 0.5f })[0];
    // With these values b is about 0.1367 and the sum about 0.2187. A tolerance is used because
    // adding three weighted stages need not round like one product with 1.6f.
    EXPECT_NEAR (y, 1.6f * b, 1e-7f);
}

TEST (FilterTypes, BankGuardFlushesTinyValuesExceptTheFourthStage)
{
    FilterSlot twelve = bankSlot (12, false, 0.3f, 0.5f);
    // 1e-30 is still an ordinary float, well above the denormal range, so the guard has to act
    // earlier than that. The output is ignored; what counts is the state left in places 6 to 11.
    runSamples (twelve, { 1e-30f });
    for (int i = 6; i < 12; ++i)
        EXPECT_EQ (twelve.state[i], 0.0f);

    FilterSlot fourteen = bankSlot (14, false, 0.3f, 0.5f);
    runSamples (fourteen, { 1e-30f });
    // In type 14 the memory starts at 8, so 8 is the first stage's band state and 11 the fourth's.
    EXPECT_EQ (fourteen.state[8], 0.0f);
    EXPECT_NE (fourteen.state[11], 0.0f); // fourth band state keeps it
}

TEST (FilterTypes, StereoChannelsAreIndependent)
{
    const auto keys = allKernelKeys();
    for (const auto& key : keys)
    {
        SCOPED_TRACE (testing::Message() << "type " << key.type << " order " << key.order);
        FilterSlot slot;
        installKernels (slot, key.type, key.order, true);
        slot.g = 0.3f;
        // The ladders take negative feedback here, as in the tests above; the other types need a
        // positive k that fits the h set below.
        slot.k = key.type == 9 || key.type == 11 ? -1.0f : 0.7f;
        slot.h = normalisation (0.3f, 0.7f);
        slot.boost = 0.5f;
        // Replaces the whole slot, fields set above included, because a bank reads its stage
        // coefficients from the state.
        if (key.type >= 12)
            slot = bankSlot (key.type, true, 0.3f, 0.7f);
        std::vector<float> frames (128, 0.0f);
        // Only the odd places are filled, so the right channel is busy while the left gets
        // silence.
        for (int i = 0; i < 64; ++i)
            frames[2 * i + 1] = (i % 3) ? 0.5f : -0.25f;
        slot.blockKernel (&slot, frames.data());
        // The left channel must stay at zero exactly, in shaped and ladder types as well. The
        // comparison is by value, so -0.0f also passes.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (frames[2 * i], 0.0f) << i;
    }
}
