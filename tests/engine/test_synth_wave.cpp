// The wavetable oscillators (render codes 3, 33 and 32).

#include "SynthTestSupport.h"

#include "engine/KalixRenderersSynth.h"

#include <gtest/gtest.h>

using namespace synthtest;
namespace ep = ElementParameter;
namespace sr = SynthRenderers;

namespace
{
// A wavetable element with neutral tuning and no oscillator 2.
struct WaveRig : public SynthRig
{
    // Kept in the rig because play() passes the voice just a pointer to these bytes, and the
    // rendering happens after play() has returned.
    Bytes table;

    explicit WaveRig (int oscillators = 1, float sampleRate = 48000.0f, Bytes item = sawTable())
        : SynthRig (KalixElement::wavetableType, sampleRate), table (std::move (item))
    {
        // The page values below put each tuning control at its neutral point, so the pitch a test
        // measures comes from the key and from what the test itself sets.
        page (ep::WavetableOctaves, 0.0f); // wave step 1
        page (ep::WaveSemitones, 0.5f);    // semi 0
        page (ep::WaveCents, 0.5f);        // cent 0
        page (ep::Osc3Mix, 0.0f);          // oscillator 2 mix
        page (ep::Osc3Wave, 0.0f);
        setOscillators (oscillators);
        page (ep::Voicing, 0.0f); // voicing: all ratios 1
    }

    void setOscillators (int n)
    {
        // Maps an oscillator count from 1 to 9 to one of six page choices. Counts 4, 6 and 8 share
        // a choice with 3, 5 and 7, so setOscillators (4) sets the same value as setOscillators
        // (3). The added half aims at the middle of a choice: 9 gives 5.5 / 5.9 = 0.932.
        const int position[10] = { 0, 0, 1, 2, 2, 3, 3, 4, 4, 5 };
        page (ep::OscillatorCount, ((float) position[n] + 0.5f) / 5.9f);
    }

    void play (int keyNumber)
    {
        start (keyNumber, [this] (KalixVoice& v) { v.setupWavetable (table.data()); });
    }
};
} // namespace

TEST (WavetableOscillator, MipLevelIsTheSmallestThatKeepsTheStepBelow65536)
{
    // The level is the number of right shifts that bring the step under 65536: 131071 >> 1 is
    // 65535, so level 1 will do, while 131072 >> 1 is still 65536 and needs level 2. The last case
    // shows the cap: by shifts alone it would need 15, but the level stops at 11.
    const std::pair<int32_t, int> cases[] = { { 0, 0 },      { 65535, 0 },   { 65536, 1 },      { 131071, 1 },
                                              { 131072, 2 }, { 1 << 20, 5 }, { 0x2000000, 10 }, { 0x7FFFFFFF, 11 } };
    for (const auto& c : cases)
        EXPECT_EQ (sr::mipLevelFor (c.first), c.second) << c.first;
}

TEST (WavetableOscillator, ReadsInterpolatedSamplesXorTheAliasingValue)
{
    // Two neighbouring 16-bit samples, the least that one interpolated read needs.
    uint8_t wave[4];
    ContentBankFormat::writeU16 (wave, (uint16_t) 1000);
    ContentBankFormat::writeU16 (wave + 2, (uint16_t) 3000);
    EXPECT_FLOAT_EQ (sr::readWave (wave, 0, 0, 0), 1000.0f / 32768.0f);
    EXPECT_FLOAT_EQ (sr::readWave (wave, 0, 16384, 0), 2000.0f / 32768.0f);
    // The slope product loses its low 8 bits before scaling: 2000 * 32767 >> 8 = 255992, plus 1000
    // * 128 = 128000, over 2^22. That is about 2999.94 / 32768, just short of the second sample.
    EXPECT_FLOAT_EQ (sr::readWave (wave, 0, 0x7FFF, 0), (1000.0f * 128.0f + (float) ((2000 * 32767) >> 8)) / 4194304.0f);
    // The aliasing value flips low bits of every stored sample.
    EXPECT_FLOAT_EQ (sr::readWave (wave, 0, 0, 0x0F), (float) (1000 ^ 0x0F) / 32768.0f);
    // The widest possible jump. The difference of 65535 times 32767 is 2147385345, which just fits
    // a signed 32-bit integer; a wrap there would turn the result negative and fail the last
    // check.
    ContentBankFormat::writeU16 (wave, (uint16_t) (int16_t) -32768);
    ContentBankFormat::writeU16 (wave + 2, (uint16_t) 32767);
    EXPECT_FLOAT_EQ (sr::readWave (wave, 0, 0, 0), -1.0f);
    EXPECT_GT (sr::readWave (wave, 0, 0x7FFF, 0), 0.99f);
}

TEST (WavetableOscillator, WavePositionChangesOnlyAtTheCycleWrap)
{
    // Every wave holds its own index, so the output tells which waves are crossfaded.
    WaveRig rig (1, 48000.0f, wavetableItem ([] (int, int wave, int) { return wave * 100; }));
    rig.play (60);
    KalixVoice& v = rig.voice;
    WaveOscillator o;
    // One unit before the end of the cycle of 1 << 26, so the very first read wraps and takes up
    // the wave position set below.
    o.phase = (1 << 26) - 1;
    o.increment = 1 << 20; // 64 samples per cycle
    v.paramA = 0.25f;      // wave 32
    float l = 0.0f, r = 0.0f;
    o.gainL = o.gainR = 1.0f;
    v.readWaveOscillator (o, l, r);
    EXPECT_EQ (o.mip, 5);
    EXPECT_NEAR (l * 32768.0f, 3200.0f, 0.01f);

    v.paramA = 0.75f; // moves mid-cycle: nothing changes until the wrap
    // The first read left the phase at (1 << 20) - 1. These 63 reads bring it to (1 << 26) - 1,
    // still inside the cycle, and the read after the loop is the one that wraps.
    for (int i = 1; i < 64; ++i)
    {
        l = r = 0.0f;
        v.readWaveOscillator (o, l, r);
        ASSERT_NEAR (l * 32768.0f, 3200.0f, 0.01f) << i;
    }
    l = r = 0.0f;
    v.readWaveOscillator (o, l, r);
    EXPECT_NEAR (l * 32768.0f, 9600.0f, 0.01f);

    // Between two waves of the step the output crossfades by the position.
    v.synth.waveStep = 4;
    v.paramA = 33.0f / 128.0f; // waves 32 and 36, weight 1/4 on 36
    // Back to the end of the cycle, so the next read takes the new position: 3200 * 3/4 + 3600 *
    // 1/4 = 3300.
    o.phase = (1 << 26) - 1;
    l = r = 0.0f;
    v.readWaveOscillator (o, l, r);
    EXPECT_NEAR (l * 32768.0f, 3300.0f, 0.05f);
}

TEST (WavetableOscillator, IncrementNeverExceedsHalfACycle)
{
    for (int n : { 1, 9 })
    {
        WaveRig rig (n);
        rig.element.setParameter (ep::Wave2, 1.0f); // parameter B: one octave and more up
        rig.page (ep::WaveSemitones, 1.0f);         // +24 semitones
        rig.page (ep::Detune, 1.0f);                // full detune
        // Key 127 is about 12544 Hz; two octaves and one more make it about 100 kHz, over two
        // cycles per sample at 48 kHz. The increment must stop at 0x2000000, half of the 1 << 26
        // cycle.
        rig.play (127);
        rig.render (64);
        for (int j = 0; j < n; ++j)
        {
            EXPECT_EQ (rig.voice.synth.osc[j].increment, 0x2000000) << n << " " << j;
            EXPECT_EQ (rig.voice.synth.osc[j].mip, 10);
        }
    }
}

TEST (WavetableOscillator, FirstPhasesFollowTheSpreadTable)
{
    WaveRig rig (9);
    rig.page (ep::RandomPhase, 0.5f); // random phase 0.5
    rig.play (60);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (rig.voice.synth.osc[i].phase, (int32_t) ((0.5f * sr::phaseSpreadFactors[i] + 0.5f) * 67108864.0f + 0.001f)) << i;
    // The loop above reads the same table on both sides, so a changed factor would pass it; these
    // lines pin the first three values themselves.
    EXPECT_FLOAT_EQ (sr::phaseSpreadFactors[0], 1.0f);
    EXPECT_FLOAT_EQ (sr::phaseSpreadFactors[1], 1.3433f);
    EXPECT_FLOAT_EQ (sr::phaseSpreadFactors[2], 1.8777f);

    // One oscillator ignores the random phase: it starts a full cycle in.
    WaveRig one (1);
    one.page (ep::RandomPhase, 1.0f);
    one.play (60);
    EXPECT_EQ (one.voice.synth.osc[0].phase, 1 << 26);
}

TEST (WavetableOscillator, OneOscillatorIgnoresWidthSpreadAndDetune)
{
    auto renderWith = [] (int n, float spread, float detune, float focus)
    {
        WaveRig rig (n); // its random numbers start afresh
        rig.page (ep::Spread, spread);
        rig.page (ep::Detune, detune);
        rig.page (ep::Focus, focus);
        rig.voice.waveWidth = 0.0f;
        rig.play (57);
        return rig.renderLeft (2048);
    };
    // The two renders must agree in each of the 2048 samples, so even a tiny influence of one of
    // the three settings would show.
    EXPECT_EQ (renderWith (1, 0.0f, 0.0f, 0.0f), renderWith (1, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ (renderWith (1, 0.3f, 0.7f, 0.2f), renderWith (1, 1.0f, 0.0f, 0.9f));
    // Three oscillators do use them (the comparison above can fail).
    EXPECT_NE (renderWith (3, 0.0f, 0.0f, 0.0f), renderWith (3, 1.0f, 1.0f, 1.0f));
}

TEST (WavetableOscillator, SoundsAtTheNotePitchAtEverySampleRate)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
        for (int n : { 1, 3 })
        {
            WaveRig rig (n, fs);
            rig.play (69);    // 440 Hz
            rig.render (256); // attack
            const auto x = rig.renderLeft (8192);
            ASSERT_TRUE (allFinite (x));
            EXPECT_GT (rms (x), 0.01) << fs;
            // The two other tones lie a semitone below and above. At 96 kHz, 8192 samples resolve
            // about 12 Hz, enough to separate neighbours some 25 Hz away.
            const double fundamental = toneLevel (x, 440.0, fs);
            EXPECT_GT (fundamental, 5.0 * toneLevel (x, 415.3, fs)) << fs << " " << n;
            EXPECT_GT (fundamental, 5.0 * toneLevel (x, 466.2, fs)) << fs << " " << n;
            EXPECT_EQ (rig.voice.renderCode, n == 1 ? 32 : 33);
        }
}

TEST (WavetableOscillator, NoTableIsSilent)
{
    WaveRig rig (3);
    // Calls start() itself because play() would pass the rig's own table.
    rig.start (60, [] (KalixVoice& v) { v.setupWavetable (nullptr); });
    const auto x = rig.renderLeft (512);
    for (float f : x)
        ASSERT_EQ (f, 0.0f);
}

TEST (WavetableOscillator, SecondOscillatorWaves)
{
    // Oscillator 2 alone (mix 1): a square at the note's pitch; noise stays bounded.
    for (int wave = 0; wave < 8; ++wave)
    {
        WaveRig rig (2);
        rig.page (ep::Osc3Wave, ((float) wave + 0.5f) / 7.9f);
        rig.page (ep::Osc3Mix, 1.0f);
        rig.play (69);
        rig.render (256);
        const auto x = rig.renderLeft (8192);
        ASSERT_TRUE (allFinite (x)) << wave;
        EXPECT_GT (rms (x), 1.0e-3) << wave;
        // Choices 4 to 7 are checked just for finite, audible output, not for pitch.
        if (wave <= 3)
        {
            EXPECT_GT (toneLevel (x, 440.0, 48000.0), 5.0 * toneLevel (x, 415.3, 48000.0)) << wave;
        }
    }
}
