/*
 * Exercises the spring reverb by running interleaved stereo blocks through it in place and reading
 * back its kernels, gains, pre-delay and tail counter. Nearly all tests that process audio build
 * the effect with make, which applies the sample rate, then the parameters, then the rate again,
 * so a test starts from settled gains. A later setParameter call moves only the targets, and the
 * blocks that follow show how the effect gets there. State carries over from block to block, so
 * the order of the runs within a test matters.
 */
#include "effects/FX_SpringReverb.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// Builds an effect from index/value pairs; parameters not listed keep their construction values.
// Indices are 0 pre-delay, 1 time, 2 low cut, 3 diffusion, 4 width and 5 mix.
std::unique_ptr<KFX_SpringReverb> make (std::initializer_list<std::pair<int, float>> settings, float rate = 44100.0f)
{
    auto fx = std::make_unique<KFX_SpringReverb>();
    fx->setSampleRate (rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    fx->setSampleRate (rate); // start with every smoothed value at its target and no pending mute
    return fx;
}

TEST (SpringReverb, AllZeroParametersPassTheInputExactly)
{
    auto fx = make ({});
    // Four blocks in a row, so that state left by one block would show up in the next. Equality is
    // exact: the dry path must be a true unity gain and the wet path must add nothing.
    for (int b = 0; b < 4; ++b)
    {
        auto in = fxtest::testSignal (4000, 44100.0f, 0.9f);
        auto out = in;
        fxtest::run (*fx, out);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], in[i]) << i;
    }
}

TEST (SpringReverb, DecimationAndKernelFollowTheRate)
{
    struct Case
    {
        float rate;
        int factor, taps;
    };
    // The factor keeps the reduced rate constant within a rate family: 44100 / 3, 88200 / 6 and
    // 176400 / 12 are all 14700 Hz, and the 48 kHz family gives 16000 Hz. Each kernel then lasts
    // about 16.6 ms (244 / 14700 or 266 / 16000). At 8000 Hz the factor stays at 3 with the
    // shorter kernel.
    for (auto c : { Case { 44100, 3, 244 }, Case { 48000, 3, 266 }, Case { 88200, 6, 244 }, Case { 96000, 6, 266 },
                    Case { 176400, 12, 244 }, Case { 192000, 12, 266 }, Case { 8000, 3, 244 } })
    {
        auto fx = make ({}, c.rate);
        EXPECT_EQ (fx->getDecimationFactor(), c.factor) << c.rate;
        EXPECT_EQ (fx->getKernelSize(), c.taps) << c.rate;
    }
}

TEST (SpringReverb, KernelsAreDecayingChirpsWithTheStatedEnergy)
{
    struct Case
    {
        const float* taps;
        int size;
        double energy;
        // First twenty taps in units of 1/32768.
        int onset[20];
    };
    const Case cases[] = {
        { KFX_SpringReverb::kernel244(), 244, 5.49, { -1726, -3268, -3665, -1834, 2075,   6994,   11531,  14667,  15985,  15453,
                                                      13138, 8715,  1474,  -8484, -19287, -27812, -31144, -27759, -18283, -5503 } },
        { KFX_SpringReverb::kernel266(), 266, 5.98, { -1230, -2735, -3711, -3135, -584,  3460,   8010,   12024,  14766,  15973,
                                                      15605, 13746, 10202, 4438,  -3831, -13709, -23118, -29528, -30972, -26664 } },
    };
    for (const auto& c : cases)
    {
        // Scaling a float by 32768, a power of two, loses no bits here, so exact comparison is
        // sound.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (c.taps[i] * 32768.0f, (float) c.onset[i]) << c.size << " tap " << i;

        double energy = 0;
        int peakAt = 0;
        for (int i = 0; i < c.size; ++i)
        {
            energy += (double) c.taps[i] * c.taps[i];
            ASSERT_EQ (c.taps[i] * 32768.0f, std::round (c.taps[i] * 32768.0f)) << "16-bit values";
            if (std::fabs (c.taps[i]) > std::fabs (c.taps[peakAt]))
                peakAt = i;
        }
        EXPECT_NEAR (energy, c.energy, 0.01) << c.size;
        // The largest taps are -31144 at index 16 for the shorter kernel and -30972 at index 18
        // for the longer one.
        EXPECT_GE (peakAt, 16);
        EXPECT_LE (peakAt, 18);

        // Decays: each quarter after the onset carries less energy than the one before, and the
        // last taps are a few units of 1/32768 but not all zero.
        double previous = 1e9;
        // Integer division: 224 / 4 = 56 taps for the shorter kernel, 246 / 4 = 61 for the longer,
        // whose last two taps fall outside the quarters.
        const int quarter = (c.size - 20) / 4;
        for (int q = 0; q < 4; ++q)
        {
            double e = 0;
            for (int i = 20 + q * quarter; i < 20 + (q + 1) * quarter; ++i)
                e += (double) c.taps[i] * c.taps[i];
            EXPECT_GT (e, 0.0) << "quarter " << q;
            EXPECT_LT (e, previous) << "quarter " << q;
            previous = e;
        }
        int nonZeroEnd = 0;
        for (int i = c.size - 12; i < c.size; ++i)
        {
            EXPECT_LE (std::fabs (c.taps[i]) * 32768.0f, 10.0f);
            nonZeroEnd += c.taps[i] != 0.0f;
        }
        EXPECT_GT (nonZeroEnd, 6);

        // A chirp, not noise: neighbouring taps are strongly correlated, and the zero crossings
        // come closer together towards the end (the frequency rises).
        double r0 = 0, r1 = 0;
        // Stops one tap early because each step also reads i + 1. The ratio r1 / r0 is the
        // correlation at a lag of one tap, which would be near 0 for white noise.
        for (int i = 20; i < c.size - 1; ++i)
        {
            r0 += (double) c.taps[i] * c.taps[i];
            r1 += (double) c.taps[i] * c.taps[i + 1];
        }
        EXPECT_GT (r1 / r0, 0.4);
        auto crossings = [&] (int from, int to)
        {
            int n = 0;
            for (int i = from; i < to - 1; ++i)
                n += (c.taps[i] < 0) != (c.taps[i + 1] < 0);
            return n;
        };
        // Both windows are 60 taps long, so the counts compare directly. The last 20 taps are left
        // out, as sign changes among values of a few units say little about frequency.
        EXPECT_GT (crossings (c.size - 80, c.size - 20), crossings (20, 80));
    }
}

TEST (SpringReverb, AllpassPairLowpassPassesLowsAndCutsHighs)
{
    KFX_SpringReverb::AllpassPairLowpass lp;
    // The cutoff is given as a fraction of the sample rate, here about 0.249.
    lp.setFrequency (11000.0 / 44100.0);
    double y = 0;
    for (int i = 0; i < 2000; ++i)
        y = lp.process (0.5);
    EXPECT_NEAR (y, 1.0, 1e-6); // fed half the signal: unity pass band

    auto amplitude = [&] (double f)
    {
        // Clears the state left by the previous frequency, so each measurement stands alone.
        lp.reset();
        double peak = 0;
        for (int i = 0; i < 8000; ++i)
        {
            const double out = lp.process (0.5 * std::sin (2 * M_PI * f * i / 44100.0));
            // Skips the settling time; the remaining 3999 samples still hold about 45 cycles at
            // 500 Hz, enough to catch the peak.
            if (i > 4000)
                peak = std::max (peak, std::fabs (out));
        }
        return peak;
    };
    EXPECT_NEAR (amplitude (500.0), 1.0, 0.02);
    EXPECT_LT (amplitude (12000.0), 0.05);
}

TEST (SpringReverb, MixAndWidthGains)
{
    for (float wd : { 0.0f, 1.0f })
    {
        auto fx = make ({ { 4, wd }, { 5, 0.5f } });
        // Width lowers the wet level from 0.4 to 0.33. The mix factor is the square of the mix at
        // 0.3 and 0.5 (0.09 and 0.25), but full mix gives 0.5, not 1, so a plain square law would
        // fail here.
        EXPECT_FLOAT_EQ (fx->getWetTarget(), (0.4f - 0.07f * wd) * 0.25f);
        EXPECT_FLOAT_EQ (fx->getDryGain(), 0.75f);
        fx->setParameter (5, 1.0f);
        EXPECT_FLOAT_EQ (fx->getWetTarget(), (0.4f - 0.07f * wd) * 0.5f);
        fx->setParameter (5, 0.3f);
        EXPECT_FLOAT_EQ (fx->getWetTarget(), (0.4f - 0.07f * wd) * 0.09f);
    }
}

TEST (SpringReverb, ReverberatesAndWidthControlsTheStereoSpread)
{
    auto impulseResponse = [] (float widthValue)
    {
        auto fx = make ({ { 5, 1.0f }, { 1, 0.5f }, { 3, 0.5f }, { 4, widthValue } });
        std::vector<float> buffer (2 * 44100, 0.0f);
        // The same impulse goes to both sides, so any left/right difference in the output comes
        // from the reverb.
        buffer[0] = buffer[1] = 0.5f;
        fxtest::run (*fx, buffer);
        return buffer;
    };
    auto mono = impulseResponse (0.0f);
    auto wide = impulseResponse (1.0f);
    double energy = 0, lateEnergy = 0, monoDiff = 0, wideDiff = 0;
    for (size_t i = 0; i < mono.size(); i += 2)
    {
        energy += mono[i] * mono[i];
        // The index counts interleaved samples, so this is the second half of the one-second
        // response, left channel only.
        if (i > mono.size() / 2)
            lateEnergy += mono[i] * mono[i];
        monoDiff += std::fabs (mono[i] - mono[i + 1]);
        wideDiff += std::fabs (wide[i] - wide[i + 1]);
    }
    EXPECT_GT (energy, 1e-3);           // there is a reverb
    EXPECT_LT (lateEnergy, energy / 4); // and it decays
    EXPECT_LT (monoDiff, 1e-4);         // width 0: both sides carry the same wet signal
    EXPECT_GT (wideDiff, 1.0);
    EXPECT_TRUE (fxtest::allFinite (wide));
}

TEST (SpringReverb, WetGainFollowsTheBlockRamp)
{
    // A 64-frame block covers 6.4 % of the distance; a 2048-frame block arrives on its last frame.
    auto fx = make ({});
    fx->setParameter (5, 1.0f);
    const float target = fx->getWetTarget();
    std::vector<float> block (2 * 64, 0.0f);
    fxtest::run (*fx, block);
    EXPECT_NEAR (fx->getWetGain(), 0.064f * target, 1e-6f);
    fxtest::run (*fx, block);
    // The second block covers 6.4 % of the remaining 93.6 %, which brings the gain to about 12.39
    // % of the target.
    EXPECT_NEAR (fx->getWetGain(), (0.064f + 0.936f * 0.064f) * target, 1e-6f);

    auto other = make ({});
    other->setParameter (5, 1.0f);
    std::vector<float> big (2 * 2048, 0.0f);
    fxtest::run (*other, big);
    EXPECT_NEAR (other->getWetGain(), target, 1e-5f); // 2048 single-precision steps
}

TEST (SpringReverb, TimeReappliesDiffusionWithItsStoredValue)
{
    auto fx = make ({ { 3, 0.6f } });
    fx->setParameter (1, 1.0f);
    EXPECT_EQ (fx->getParameter (3), 0.6f);
    fx->setParameter (4, 0.7f);
    // Width and mix both enter the wet gain, but setting one must leave the stored value of the
    // other alone.
    EXPECT_EQ (fx->getParameter (5), 0.0f);
}

TEST (SpringReverb, PreDelayChangeMutesTheWetSignalFirst)
{
    auto fx = make ({ { 5, 1.0f }, { 0, 0.2f } });
    const int before = fx->getPreDelay();
    EXPECT_EQ (before, (int) (0.2f * 0.25f * 44100.0f));
    fx->setParameter (0, 0.2005f); // within 0.001: nothing happens
    EXPECT_FALSE (fx->isPreDelayPending());

    fx->setParameter (0, 0.6f);
    EXPECT_TRUE (fx->isPreDelayPending());
    std::vector<float> block (2 * 64, 0.1f);
    fxtest::run (*fx, block);
    EXPECT_EQ (fx->getPreDelay(), before); // the wet gain is still up: not yet
    int blocks = 1;
    // Starts high so that the check after the loop fails if the loop never runs.
    float wetBeforeSwitch = 1.0f;
    while (fx->isPreDelayPending() && blocks < 1000)
    {
        // Read before the block runs, so at the end it holds the gain with which the switching
        // block began.
        wetBeforeSwitch = fx->getWetGain();
        fxtest::run (*fx, block);
        ++blocks;
    }
    EXPECT_FALSE (fx->isPreDelayPending());
    // 0.6 of the 250 ms range is 6615 frames.
    EXPECT_EQ (fx->getPreDelay(), (int) (0.6f * 0.25f * 44100.0f));
    EXPECT_LT (wetBeforeSwitch, 1e-4f); // switched only once the wet signal was silent
    // Once the 0.1 s countdown has run down the wet gain comes back.
    for (int i = 0; i < 200; ++i)
        fxtest::run (*fx, block);
    // The 200 blocks are 12800 frames, of which the countdown takes at most 4410. The 131 or so
    // blocks left shrink the distance to the target by 0.936 each, to about 0.0002 of it.
    EXPECT_NEAR (fx->getWetGain(), fx->getWetTarget(), 1e-3f);
}

TEST (SpringReverb, SilentInputTailRule)
{
    auto fx = make ({ { 5, 0.5f }, { 1, 1.0f } });
    // Fresh and silent: the first silent block runs (counter 0), leaves the flag set since the
    // output stays inaudible; after that the counter is negative and blocks are left untouched.
    std::vector<float> silent (2 * 256, 0.0f);
    EXPECT_TRUE (fxtest::run (*fx, silent, true));
    // A non-zero marker: at mix 0.5 the dry gain is 0.75, so a processed block would come back
    // changed.
    std::vector<float> marked (2 * 256, 1e-7f);
    EXPECT_TRUE (fxtest::run (*fx, marked, true));
    for (float x : marked)
        ASSERT_EQ (x, 1e-7f);

    // A sound, then silence: audible reverb output clears the flag and reloads the counter.
    std::vector<float> loud = fxtest::testSignal (2048, 44100.0f, 0.9f);
    EXPECT_FALSE (fxtest::run (*fx, loud));
    std::vector<float> after (2 * 512, 0.0f);
    EXPECT_FALSE (fxtest::run (*fx, after, true));
    bool audible = false;
    for (float x : after)
        audible = audible || x != 0.0f;
    EXPECT_TRUE (audible);

    // Eventually the output falls below 1e-5 and stops reloading the counter; 200000 frames later
    // it has run out and the effect stops touching the buffer.
    int frames = 0;
    int lastAudible = 0;
    // The 60 s limit turns a tail that never ends into a failed assertion instead of an endless
    // loop.
    while (frames < 60 * 44100 && fx->tailCounter >= 0)
    {
        std::vector<float> b (2 * 4096, 0.0f);
        // A false result means the output was still audible; the start of that block is kept.
        if (! fxtest::run (*fx, b, true))
            lastAudible = frames;
        frames += 4096;
    }
    ASSERT_LT (fx->tailCounter, 0);
    EXPECT_GE (frames - lastAudible, 200000);
    // With blocks of 4096 the counter passes zero after 49 of them, 200704 frames. The upper bound
    // leaves room for the audible block itself and for rounding up to whole blocks.
    EXPECT_LE (frames - lastAudible, 200000 + 2 * 4096);
    // The samples are loud but flagged silent: once the counter is negative the flag alone
    // decides, and the buffer stays as it is.
    std::vector<float> untouched (2 * 64, 0.5f);
    EXPECT_TRUE (fxtest::run (*fx, untouched, true));
    for (float x : untouched)
        ASSERT_EQ (x, 0.5f);
}

TEST (SpringReverb, NamesAndTexts)
{
    KFX_SpringReverb fx;
    EXPECT_EQ (name (fx, -1), "Spring Reverb");
    const char* names[7] = { "Pre Delay", "Time", "Low Cut", "Diffusion", "Width", "Mix", "" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (name (fx, i), names[i]);
    EXPECT_EQ (text (fx, springReverbPreDelay, 1.0f), "250 ms");
    EXPECT_EQ (text (fx, springReverbTime, 0.0f), "1.00 s");
    EXPECT_EQ (text (fx, springReverbTime, 1.0f), "10.00 s");
    EXPECT_EQ (text (fx, springReverbLowCut, 0.0f), "20 Hz");
    EXPECT_EQ (text (fx, springReverbLowCut, 1.0f), "1000 Hz");
    EXPECT_EQ (text (fx, springReverbMix, 0.5f), "50 %");
    // Without a value the text shows the stored setting, which is 0 after construction.
    EXPECT_EQ (text (fx, springReverbMix), "0 %");
    EXPECT_EQ (text (fx, 8, 0.5f), "");
    for (float v : { -1e30f, 1e30f, NAN })
        for (int i = -1; i < 12; ++i)
        {
            // Starts true so that the check passes only if the read clears it, for indices on both
            // sides of the valid range as well.
            bool over = true;
            fxtest::read (false, fx, i, v, &over);
            ASSERT_FALSE (over);
        }
}

TEST (SpringReverb, ProcessBeforeSampleRateDoesNothing)
{
    // Constructed directly because make would already have set a rate.
    KFX_SpringReverb fx;
    std::vector<float> buffer { 0.5f, 0.25f };
    char flag = 0;
    fx.process (buffer.data(), 1, 0.0, &flag);
    EXPECT_EQ (buffer[0], 0.5f);
}
} // namespace
