#include "effects/FX_Pumper.h"
#include "effects/FX_ScannerVib.h"
#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fxtest;

TEST (ScannerVibrato, ModesAndTheirTexts)
{
    KFX_ScannerVib fx;
    const struct
    {
        float value;
        const char* text;
        int mode;
    } cases[] = { { 0.0f, "V3", -3 }, { 0.2f, "V2", -2 }, { 0.4f, "V1", -1 }, { 0.5f, "OFF", 0 }, { 0.6f, "C1", 1 },
                  { 0.8f, "C2", 2 },  { 1.0f, "C3", 3 },  { 7.0f, "C3", 3 },  { -2.0f, "V3", -3 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (text (fx, scannerVibratoMode, c.value), c.text) << c.value;
        fx.setParameter (scannerVibratoMode, c.value);
        EXPECT_EQ (fx.getTargetMode(), c.mode) << c.value;
    }
    EXPECT_EQ (name (fx, -1), "Scanner Vibrato");
    EXPECT_EQ (name (fx, scannerVibratoAmpMod), "Amp Mod");
    EXPECT_EQ (text (fx, scannerVibratoRate, 0.0f), "6.87 Hz"); // the stored rate, whatever value is asked
    EXPECT_EQ (text (fx, scannerVibratoDepth, 0.5f), "1.00 ms");
}

TEST (ScannerVibrato, OffPassesTheInput)
{
    KFX_ScannerVib fx;
    fx.setSampleRate (44100.0f);
    EXPECT_EQ (fx.getActiveMode(), 0);
    EXPECT_EQ (fx.getLineLength(), 441);
    const auto in = testSignal (4000, 44100.0f);
    auto b = in;
    run (fx, b);
    EXPECT_EQ (b, in);
}

TEST (ScannerVibrato, DepthZeroVibratoGivesOnePointThreeTimesTheInput)
{
    // Depth 0 and Amp Mod 0: every tap sits at the write position with amplitude 1. The amplitudes
    // start at 0 after set-up, so the output is silent until the first scan step (16·6.87 a second:
    // every 437 frames at 48 kHz) and reaches 1.3 × the input after the second.
    KFX_ScannerVib fx;
    fx.setParameter (scannerVibratoMode, 0.4f);
    fx.setParameter (scannerVibratoDepth, 0.0f);
    fx.setParameter (scannerVibratoAmpMod, 0.0f);
    fx.setSampleRate (48000.0f);
    const auto in = testSignal (3000, 48000.0f);
    auto b = in;
    run (fx, b);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ (b[(size_t) 2 * i], 0.0f) << i;
    for (size_t i = 2 * 1000; i < b.size(); ++i)
        ASSERT_NEAR (b[i], 1.3f * in[i], 1e-6f) << i;
}

TEST (ScannerVibrato, NewModeWaitsForTheOldOneToFadeOut)
{
    KFX_ScannerVib fx;
    fx.setParameter (scannerVibratoMode, 0.8f); // C2
    fx.setSampleRate (48000.0f);
    fx.setParameter (scannerVibratoMode, 0.4f); // V1
    float fadeAtSwitch = -1.0f;
    bool rose = false;
    for (int block = 0; block < 4000; ++block)
    {
        const float before = fx.getFade();
        auto b = testSignal (256, 48000.0f);
        run (fx, b);
        ASSERT_TRUE (allFinite (b));
        if (fx.getActiveMode() == 2)
            ASSERT_LT (fx.getFade(), before + 1e-7f);
        else if (fadeAtSwitch < 0.0f)
        {
            EXPECT_EQ (fx.getActiveMode(), -1);
            fadeAtSwitch = before;
        }
        else
            rose = rose || fx.getFade() > 0.5f;
    }
    EXPECT_GE (fadeAtSwitch, 0.0f);
    EXPECT_LT (fadeAtSwitch, 0.01f);
    EXPECT_TRUE (rose);
}

TEST (ScannerVibrato, TailIsTenMilliseconds)
{
    KFX_ScannerVib fx;
    fx.setParameter (scannerVibratoMode, 1.0f);
    fx.setSampleRate (48000.0f);
    EXPECT_EQ (fx.tailLength, 480);
    std::vector<float> b (2 * 256, 0.0f);
    EXPECT_FALSE (run (fx, b, false)); // sounding: the tail restarts at 480
    EXPECT_FALSE (run (fx, b, true));  // 480 → 224
    EXPECT_FALSE (run (fx, b, true));  // 224 → −32
    EXPECT_TRUE (run (fx, b, true));   // run out: left untouched, flag kept
}

namespace
{
// Frames at which a trigger starts a dive: unity output followed by a drop.
std::vector<int> triggerFrames (FX_Pumper& fx, int frames, double beatsPerFrame, int block = 512)
{
    std::vector<float> out;
    for (int start = 0; start < frames; start += block)
    {
        std::vector<float> b (2 * (size_t) block, 1.0f);
        char flag = 0;
        fx.process (b.data(), block, start * beatsPerFrame, &flag);
        for (int i = 0; i < block; ++i)
            out.push_back (b[(size_t) 2 * i]);
    }
    std::vector<int> found;
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] > 0.999f && out[i + 1] < 0.99f)
            found.push_back ((int) i);
    return found;
}

std::vector<int> gaps (const std::vector<int>& frames)
{
    std::vector<int> d;
    for (size_t i = 1; i < frames.size(); ++i)
        d.push_back (frames[i] - frames[i - 1]);
    return d;
}

constexpr float noShift = 0.70412f; // b = 2v − 1 with 120·b² = 20: a shift of 0 ms

// Full depth, 1 ms attack, a short hold and release so that each dive is over before the next.
void setUp (FX_Pumper& fx, float speed, float shift)
{
    fx.setParameter (0, 1.0f);
    fx.setParameter (2, 0.2f);
    fx.setParameter (3, 0.2f);
    fx.setParameter (5, shift);
    fx.setParameter (6, speed);
    fx.setSampleRate (44100.0f);
}
} // namespace

TEST (Pumper, TriggersFollowTheBeatGrid)
{
    // 120 bpm at 44100 Hz: 22050 frames a beat.
    const struct
    {
        float speed;
        int gap;
    } cases[] = { { 0.3f, 22050 }, { 0.0f, 88200 }, { 0.5f, 11025 } }; // "1/4", "Bar", "1/8"
    for (const auto& c : cases)
    {
        FX_Pumper fx;
        fx.setTempo (120.0f, 1.0f / 22050.0f);
        setUp (fx, c.speed, noShift);
        EXPECT_FLOAT_EQ (fx.getSamplesPerBeat(), 22050.0f);
        const auto found = triggerFrames (fx, 4 * 88200 + 1000, 1.0 / 22050.0);
        ASSERT_GE (found.size(), 4u) << c.speed;
        for (int d : gaps (found))
            EXPECT_NEAR (d, c.gap, 1) << c.speed;
        EXPECT_NEAR (found[1] % c.gap, 0, 1) << c.speed;
    }
}

TEST (Pumper, ShiftTriggersEarly)
{
    // Shift 0.5 is −20 ms: 882 frames before each beat at 44100 Hz.
    // Shift 0.5 is −20 ms: 882 frames before each beat at 44100 Hz; shift 0 is −100 ms, 4410 frames
    // early, longer than the tenth of a period that guards against a second trigger: still one a beat.
    for (auto [shift, early] : { std::pair { 0.5f, 882 }, std::pair { 0.0f, 4410 } })
    {
        FX_Pumper fx;
        setUp (fx, 0.3f, shift);
        EXPECT_FLOAT_EQ (fx.getShiftMs(), shift == 0.5f ? -20.0f : -100.0f);
        const auto found = triggerFrames (fx, 5 * 22050, 1.0 / 22050.0);
        ASSERT_GE (found.size(), 4u);
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i] % 22050, 22050 - early, 1) << i;
        for (int d : gaps (found))
            EXPECT_NEAR (d, 22050, 1);
    }
}

TEST (Pumper, DepthSetsHowFarTheGainDives)
{
    for (float depth : { 0.0f, 0.5f, 1.0f })
    {
        FX_Pumper fx;
        fx.setParameter (pumperDepth, depth);
        fx.setParameter (pumperHold, 0.2f); // 20.5 ms hold
        fx.setParameter (pumperSpeed, 0.3f);
        fx.setSampleRate (44100.0f);
        float least = 1.0f, most = 0.0f;
        for (int start = 0; start < 44100; start += 441)
        {
            std::vector<float> b (2 * 441, 1.0f);
            char flag = 0;
            fx.process (b.data(), 441, start / 22050.0, &flag);
            for (float x : b)
            {
                least = std::min (least, x);
                most = std::max (most, x);
            }
        }
        // floor (1 − depth)², and the curve's hold at 1 % of the distance to it.
        const float floorGain = (1.0f - depth) * (1.0f - depth);
        EXPECT_NEAR (least, floorGain + 0.01f * (1.0f - floorGain), 2e-3f) << depth;
        EXPECT_LE (most, 1.0f + 1e-6f);
    }
}

TEST (Pumper, BeatJumpsResynchronise)
{
    FX_Pumper fx;
    setUp (fx, 0.3f, noShift);
    std::vector<float> b (2 * 1000, 1.0f);
    run (fx, b, false, 0.0);
    // Jump to half a beat before the next grid point: the next dive comes 11025 frames later.
    std::vector<float> c (2 * 30000, 1.0f);
    run (fx, c, false, 20.5);
    int first = -1;
    for (int i = 0; i + 1 < 30000 && first < 0; ++i)
        if (c[(size_t) 2 * i] > 0.999f && c[(size_t) 2 * i + 2] < 0.99f)
            first = i;
    EXPECT_NEAR (first, 11025, 1);
}

TEST (Pumper, OddPositionsAndTemposAreSafe)
{
    FX_Pumper fx;
    fx.setParameter (pumperShift, noShift);
    fx.setParameter (pumperSpeed, 0.3f);
    fx.setTempo (120.0f, 0.0f);
    fx.setSampleRate (44100.0f);
    // A negative position comes up by whole bars: −1 is beat 3, a full beat from the next one.
    EXPECT_EQ (fx.framesToTrigger (-1.0), 22050);
    EXPECT_EQ (fx.framesToTrigger (-4.5), 11025);
    for (double p : { -1.0e300, (double) -INFINITY, (double) INFINITY, std::nan ("") })
    {
        const int n = fx.framesToTrigger (p);
        EXPECT_GE (n, 1);
        EXPECT_LE (n, 22050);
    }
    // A tempo of 0, below 0 or not a number keeps the last beat length.
    for (float bpm : { 0.0f, -60.0f, std::nanf (""), (float) INFINITY })
    {
        fx.setTempo (bpm, 0.0f);
        EXPECT_FLOAT_EQ (fx.getSamplesPerBeat(), 22050.0f) << bpm;
    }
    // The silence flag is left as found.
    for (char silent : { 0, 1 })
    {
        std::vector<float> b (2 * 64, 0.5f);
        char flag = silent;
        fx.process (b.data(), 64, 1.0e300, &flag);
        EXPECT_EQ (flag, silent);
        EXPECT_TRUE (allFinite (b));
    }
}

TEST (Pumper, NamesAndTexts)
{
    FX_Pumper fx;
    EXPECT_EQ (name (fx, -1), "Pumper");
    EXPECT_EQ (text (fx, -1), "Pumper");
    EXPECT_EQ (name (fx, pumperSpeed), "Speed");
    EXPECT_EQ (text (fx, pumperSpeed, 1.0f), "1/32T");
    EXPECT_EQ (text (fx, pumperSpeed, 0.0f), "Bar");
    EXPECT_EQ (text (fx, pumperSpeed, 0.3f), "1/4");
    EXPECT_EQ (text (fx, pumperSpeed, 3.0f), "1/32T");
    EXPECT_EQ (text (fx, pumperShift, 0.5f), "-20 ms");
    EXPECT_EQ (text (fx, pumperShift, 0.0f), "-100 ms");
    EXPECT_EQ (text (fx, pumperShift, 1.0f), "100 ms");
    EXPECT_EQ (text (fx, pumperDepth, 0.5f), "50 %");
}
