// The analog oscillators (render codes 5, -2, -3 and -4).

#include "SynthTestSupport.h"

#include "engine/KalixRenderersAnalog.h"

#include <gtest/gtest.h>

using namespace synthtest;
namespace ep = ElementParameter;

namespace
{
float choice (int i, float n) { return ((float) i + 0.5f) / n; }

// One oscillator at the note's pitch, nothing else mixed in, filter off.
struct AnalogRig : public SynthRig
{
    Bytes table = sawTable();

    explicit AnalogRig (int shape = 3, float sampleRate = 48000.0f) : SynthRig (KalixElement::analogType, sampleRate)
    {
        page (ep::AnalogFilter, 0.0f);             // voice filter
        page (ep::Osc1Phase, 0.0f);                // osc 1 not inverted
        page (ep::Osc1Wave, choice (shape, 7.9f)); // osc 1 wave
        page (ep::Highpass, 0.0f);                 // slowest leak
        page (ep::Osc1Mix, 1.0f);                  // osc 1 mix
        page (ep::WaveSemitones, 0.5f);            // semi 0
        page (ep::WaveCents, 0.5f);                // cent 0
        page (ep::MinPulseWidth, 0.5f);            // minimum pulse width 0.051
        page (ep::Osc2Semitones, 0.5f);
        page (ep::Osc2Cents, 0.5f);
        page (ep::Osc2Wave, 0.0f);             // osc 2: saw sync
        page (ep::Osc3Wave, 0.0f);             // osc 3: saw
        page (ep::Osc3Mix, 0.0f);              // osc 3 mix
        page (ep::SubOsc, 0.0f);               // sub
        page (ep::Noise, 0.0f);                // noise
        page (ep::Osc3FilterMod, 0.0f);        // osc 3 filter mod
        page (ep::Osc2Mix, 0.0f);              // osc 2 mix
        page (ep::Osc3Mute, 0.0f);             // osc 3 mute off
        element.setParameter (ep::Wave, 0.5f); // parameter A
    }

    void play (int keyNumber)
    {
        start (keyNumber, [this] (KalixVoice& v) { v.setupAnalog (table.data()); });
    }
};
} // namespace

TEST (AnalogLadder, FeedbackInputIsLimitedToTwo)
{
    const float limited = -(2.0f - 8.0f / 12.0f) * 1.0576f;
    const std::pair<float, float> cases[] = {
        { 1.0e6f, limited }, { 2.0f, limited }, { 2.5f, limited }, { -1.0e6f, -limited }, { 1.0f, -(1.0f - 1.0f / 12.0f) * 1.0576f },
        { 0.0f, 0.0f }
    };
    for (const auto& c : cases)
    {
        SynthVoiceState s;
        s.ladder[3] = c.first;
        AnalogRenderers::ladderStep (s, 0.0f, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ (s.ladderPrevious, c.second) << c.first;
    }
    // A runaway state never blows the ladder up: the stages stay finite.
    SynthVoiceState s;
    s.ladder[3] = 1.0e30f;
    for (int i = 0; i < 1000; ++i)
        AnalogRenderers::ladderStep (s, 1.0f, 0.5f, 4.0f);
    for (float st : s.ladder)
        EXPECT_TRUE (std::isfinite (st));
}

TEST (AnalogOscillator, SawIsBandLimited)
{
    // 2093 Hz: a naive saw folds its 20th harmonic back to 6140 Hz at 48 kHz, at 1/20 of the
    // fundamental. The band-limited steps leave it far below that.
    AnalogRig rig (3);
    rig.play (96);
    rig.render (1024);
    const auto x = rig.renderLeft (8192);
    ASSERT_TRUE (allFinite (x));
    const double fundamental = toneLevel (x, 2093.0, 48000.0);
    EXPECT_GT (fundamental, 0.01);
    EXPECT_GT (toneLevel (x, 4186.0, 48000.0), 0.3 * fundamental); // a saw: the second harmonic at 1/2
    EXPECT_LT (toneLevel (x, 6140.0, 48000.0), 0.003 * fundamental);
}

TEST (AnalogOscillator, NarrowestPulseNotSilence)
{
    AnalogRig rig (2);
    rig.element.setParameter (ep::Wave, 0.0f); // parameter A 0: below the minimum width
    rig.play (57);
    rig.render (1024);
    const auto& o = rig.voice.synth.analog[0];
    EXPECT_FLOAT_EQ (o.width, rig.element.minPulseWidth);
    const auto x = rig.renderLeft (8192);
    EXPECT_GT (rms (x), 0.01);
    // A pulse of 5 % duty: its level spends about 5 % of the time away from the baseline.
    float lo = x[0], hi = x[0];
    for (float f : x)
    {
        lo = std::fmin (lo, f);
        hi = std::fmax (hi, f);
    }
    int high = 0;
    for (float f : x)
        high += (f - lo) > 0.5f * (hi - lo);
    EXPECT_NEAR ((double) high / (double) x.size(), 0.051, 0.03);

    rig.element.setParameter (ep::Wave, 0.5f);
    rig.play (57);
    rig.render (64);
    EXPECT_FLOAT_EQ (rig.voice.synth.analog[0].width, 0.5f);
}

TEST (AnalogOscillator, ThirdOscillatorSawAtTheNotePitchAndItsSubOctave)
{
    for (float sub : { 0.0f, 1.0f })
    {
        AnalogRig rig (3);
        rig.page (ep::Osc1Mix, 0.0f); // osc 1 off
        rig.page (ep::Osc3Mix, 1.0f); // osc 3 alone
        rig.page (ep::SubOsc, sub);
        rig.play (69);
        rig.render (1024);
        const auto x = rig.renderLeft (8192);
        ASSERT_TRUE (allFinite (x));
        const double fundamental = toneLevel (x, 440.0, 48000.0);
        EXPECT_GT (fundamental, 0.01);
        EXPECT_GT (fundamental, 10.0 * toneLevel (x, 466.2, 48000.0));
        if (sub == 0.0f)
            EXPECT_LT (toneLevel (x, 220.0, 48000.0), 0.01 * fundamental);
        else
            EXPECT_GT (toneLevel (x, 220.0, 48000.0), 0.1 * fundamental);
    }
}

TEST (AnalogOscillator, StepNeverExceedsOnePeriodPerSample)
{
    for (int shape = 0; shape <= 5; ++shape)
    {
        AnalogRig rig (shape);
        rig.page (ep::WaveSemitones, 1.0f); // +24 semitones
        rig.play (127);
        const auto x = rig.renderLeft (4096);
        ASSERT_TRUE (allFinite (x)) << shape;
        const auto& o = rig.voice.synth.analog[0];
        EXPECT_LE (o.step, rig.voice.maxIncrement) << shape;
        EXPECT_LE (o.phase, 2.0f) << shape;
    }
}

TEST (AnalogOscillator, EveryShapeAndRendererSounds)
{
    struct Case
    {
        int shape;
        float filterSwitch;
        float filterMode;
        float osc2Mix;
        int code;
    };
    const Case cases[] = {
        { 0, 0.0f, 0, 0.0f, 5 },  { 1, 0.0f, 0, 0.0f, 5 },  { 2, 0.0f, 2, 0.0f, 5 },  { 3, 0.0f, 4, 0.0f, 5 },  { 4, 0.0f, 0, 0.0f, 5 },
        { 5, 0.0f, 0, 0.0f, 5 },  { 6, 0.0f, 0, 0.0f, -3 }, { 3, 1.0f, 2, 0.0f, -2 }, { 3, 1.0f, 1, 0.0f, -2 }, { 5, 1.0f, 8, 0.0f, -2 },
        { 3, 0.0f, 2, 0.5f, -3 }, { 0, 1.0f, 1, 0.5f, -4 }, { 3, 1.0f, 3, 0.0f, -3 }, { 6, 1.0f, 2, 0.3f, -4 },
    };
    for (float fs : { 44100.0f, 96000.0f })
        for (const auto& c : cases)
        {
            AnalogRig rig (c.shape, fs);
            rig.page (ep::AnalogFilter, c.filterSwitch);
            rig.page (ep::Osc2Mix, c.osc2Mix);
            rig.page (ep::Osc2Wave, choice (c.shape == 6 ? 6 : 3, 7.9f));
            rig.element.setParameter (ep::FilterMode, (c.filterMode + 0.05f) / 15.9f);
            rig.element.setParameter (ep::Cutoff, 0.7f);
            rig.play (57);
            EXPECT_EQ (rig.voice.renderCode, c.code) << c.shape << " " << c.filterMode;
            const auto x = rig.renderLeft (8192);
            ASSERT_TRUE (allFinite (x)) << c.shape << " " << c.code;
            EXPECT_GT (rms (x, 1024), 1.0e-3) << c.shape << " code " << c.code << " at " << fs;
            EXPECT_LT (rms (x, 1024), 10.0) << c.shape << " code " << c.code;
        }
}

TEST (AnalogOscillator, SawSoundsAtTheNotePitchAtEverySampleRate)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        AnalogRig rig (3, fs);
        rig.play (69);
        for (int i = 0; i < 8; ++i)
            rig.render (4096); // past the start transient of the leaky integrator
        const auto x = rig.renderLeft (8192);
        const double fundamental = toneLevel (x, 440.0, fs);
        EXPECT_GT (fundamental, 10.0 * toneLevel (x, 415.3, fs)) << fs;
        EXPECT_GT (fundamental, 10.0 * toneLevel (x, 220.0, fs)) << fs;
        // The leaky integrator has centred the saw.
        double mean = 0.0;
        for (float f : x)
            mean += f;
        mean /= (double) x.size();
        EXPECT_LT (std::fabs (mean), 0.2 * rms (x)) << fs;
    }
}
