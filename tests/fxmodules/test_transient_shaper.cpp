// "Transient Shaper": the gain law on a steady tone and at zero settings, and the boost of
// attacks and decays.

#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/DynamicsModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace fxlib;
using namespace fxtest;

namespace
{
std::vector<float> shape (const std::vector<float>& in, std::initializer_list<std::pair<int32_t, int32_t>> settings)
{
    LibraryHost::Instance shaper (transientShaperModule);
    setParameters (shaper, settings);
    return run (shaper, in);
}

float peak (const std::vector<float>& v, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::fabs (v[i]));
    return p;
}
} // namespace

TEST (TransientShaper, ZeroAttackAndReleaseOnlyScalesTheHighPassedInput)
{
    LibraryHost host;
    const auto in = sineFrames (100, 441.0, 0.3f);
    const auto full = shape (in, { { transientShaperAttack, 0 }, { transientShaperRelease, 0 }, { transientShaperOutput, 100 } });
    const auto half = shape (in, { { transientShaperAttack, 0 }, { transientShaperRelease, 0 } });

    // Output 100 is a gain of 1: a 441 Hz tone passes the 10 Hz high-pass at its full level.
    EXPECT_NEAR (peak (full, in.size() / 2, in.size()), 0.3f, 0.003f);
    // The default Output of 50 scales the wet signal by 0.5625.
    for (size_t i = 0; i < in.size(); ++i)
        if (std::fabs (full[i]) > 1e-3f)
        {
            ASSERT_NEAR (half[i] / full[i], 0.5625f, 1e-5f) << i;
        }
}

TEST (TransientShaper, SteadyToneIsLiftedInProportionToItsLevel)
{
    // Settled, the level E and both smoothed copies agree: M = 1 + (0.04 Attack + 0.28 Release) E,
    // with Attack 50 -> 12 and Release 50 -> 8.
    LibraryHost host;
    const auto in = sineFrames (2000, 441.0, 0.1f);
    const auto plain = shape (in, { { transientShaperAttack, 0 }, { transientShaperRelease, 0 } });
    const auto lifted = shape (in, {});

    const size_t tail = in.size() - 128 * 20;
    const float e = peak (plain, tail, in.size()) / 0.5625f;
    EXPECT_NEAR (e, 0.1f, 0.002f);
    const float expected = 1.0f + (0.04f * 12.0f + 0.28f * 8.0f) * e;
    for (size_t i = tail; i < in.size(); ++i)
        if (std::fabs (plain[i]) > 0.01f)
        {
            ASSERT_NEAR (lifted[i] / plain[i], expected, 0.01f) << i;
        }
}

TEST (TransientShaper, AttackBoostsOnsetsAndReleaseBoostsDecays)
{
    LibraryHost host;
    // Silence, a tone burst, then silence again; compare the onset and the tail with the plain run.
    const auto in = makeFrames (
        600, [] (int n) { return n >= 12800 && n < 25600 ? 0.2f * static_cast<float> (std::sin (twoPi * 441.0 * n / 44100.0)) : 0.0f; },
        [] (int) { return 0.0f; });
    const auto plain = shape (in, { { transientShaperAttack, 0 }, { transientShaperRelease, 0 } });
    const auto attack = shape (in, { { transientShaperAttack, 100 }, { transientShaperRelease, 0 } });
    const auto release = shape (in, { { transientShaperAttack, 0 }, { transientShaperRelease, 100 } });

    const size_t onset = 2 * 12800, end = 2 * 25600;
    const float plainOnset = peak (plain, onset, onset + 2 * 441);
    const float plainSteady = peak (plain, end - 2 * 441, end);
    EXPECT_GT (peak (attack, onset, onset + 2 * 441) / plainOnset, 1.15f * peak (attack, end - 2 * 441, end) / plainSteady);

    // After the burst the high-passed ring-out is lifted by the release law.
    const float plainTail = peak (plain, end + 200, end + 4000);
    ASSERT_GT (plainTail, 0.0f);
    EXPECT_GT (peak (release, end + 200, end + 4000), 1.2f * plainTail);
}
