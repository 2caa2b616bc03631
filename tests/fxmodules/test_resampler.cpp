// "Resampler": eighth-order low-pass and fractional sample-and-hold.

#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/LofiModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace fxlib;
using namespace fxtest;

namespace
{
ResamplerState& stateOf (LibraryHost::Instance& instance) { return *static_cast<ResamplerState*> (instance.state); }

float target (LibraryHost::Instance& instance, int32_t index)
{
    return effectParameterBlock (stateOf (instance).parameters, resamplerParameterCount).target[index];
}

/** Peak of the left output over the last half of a tone run through the given rate. */
float toneGain (int32_t rate, double hz)
{
    LibraryHost::Instance resampler (resamplerModule);
    setParameters (resampler, { { resamplerRate, rate } });
    const auto out = run (resampler, sineFrames (200, hz, 0.5f));
    float peak = 0.0f;
    for (size_t i = out.size() / 2; i < out.size(); i += 2)
        peak = std::max (peak, std::fabs (out[i]));
    return peak / 0.5f;
}
} // namespace

TEST (Resampler, DecimZeroPassesEveryFrameAfterTheFirst)
{
    LibraryHost host;
    LibraryHost::Instance resampler (resamplerModule);
    EXPECT_EQ (target (resampler, resamplerDecim), 1.0f);
    EXPECT_EQ (stateOf (resampler).holdScale, 1.0f);
    const auto out = run (resampler, noiseFrames (2, 0.5f));
    EXPECT_EQ (out[0], 0.0f); // the phase reaches exactly 1, which takes nothing
    EXPECT_EQ (out[1], 0.0f);
    EXPECT_NE (out[2], 0.0f);
    // From then on consecutive frames differ: nothing is held.
    for (size_t n = 2; n < out.size() / 2; ++n)
        ASSERT_NE (out[2 * n], out[2 * n - 2]) << n;
}

TEST (Resampler, DecimHundredTakesAValueEvery7Or8Frames)
{
    LibraryHost host;
    LibraryHost::Instance resampler (resamplerModule);
    setParameters (resampler, { { resamplerDecim, 100 } });
    EXPECT_NEAR (target (resampler, resamplerDecim), 0.1296f, 1e-6f);
    EXPECT_NEAR (stateOf (resampler).holdScale, 7.716f, 1e-3f);

    const auto out = run (resampler, sineFrames (20, 200.0, 0.5f));
    int last = -1, changes = 0;
    for (int n = 1; n < 20 * 64; ++n)
    {
        if (out[2 * static_cast<size_t> (n)] != out[2 * static_cast<size_t> (n - 1)])
        {
            if (last >= 0)
            {
                EXPECT_GE (n - last, 7) << n;
                EXPECT_LE (n - last, 8) << n;
            }
            last = n;
            ++changes;
        }
    }
    EXPECT_GT (changes, 160);
}

TEST (Resampler, FiltersEvenAtTheDefaults)
{
    // Rate 0 is the lowest corner (d = 0.05, near 1.5 kHz), never transparent; Rate 100 (d = 0.5)
    // moves the corner near 12.7 kHz. Constants pass at unity gain.
    LibraryHost host;
    LibraryHost::Instance dc (resamplerModule);
    EXPECT_NEAR (target (dc, resamplerRate), 0.05f, 1e-7f);
    EXPECT_NEAR (run (dc, constantFrames (40, 0.5f, -0.25f)).back(), -0.25f, 1e-4f);

    EXPECT_GT (toneGain (0, 200.0), 0.97f);
    EXPECT_NEAR (toneGain (0, 1500.0), 0.707f, 0.1f);
    EXPECT_LT (toneGain (0, 5000.0), 0.01f);
    EXPECT_GT (toneGain (100, 5000.0), 0.95f);
    EXPECT_NEAR (toneGain (100, 12700.0), 0.707f, 0.1f);
}
