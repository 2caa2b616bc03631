// The tone-wheel organ (render code 1).

#include "SynthTestSupport.h"

#include <gtest/gtest.h>

using namespace synthtest;
namespace ep = ElementParameter;

namespace
{
// Every wheel a sine over its group's time steps, a different amplitude per pitch class.
Bytes sineSet (int steps = 128, float tuning = 0.0f, DrawbarSetLayout* layout = nullptr)
{
    return drawbarSet (
        steps, tuning,
        [steps] (int c, int wheel, int step)
        { return (int) (std::sin (2.0 * M_PI * (double) step * (1 << (wheel % 4)) / steps) * (8000 + 500 * c)); },
        layout);
}

struct OrganRig : public SynthRig
{
    Bytes set;
    float drawbarPercussion = 0.0f;

    explicit OrganRig (Bytes item = sineSet(), float sampleRate = 48000.0f)
        : SynthRig (KalixElement::drawbarType, sampleRate), set (std::move (item))
    {
        element.setParameter (ep::FilterMode, 2.05f / 15.9f); // two-pole low-pass
        page (ep::KeyClick, 0.0f);                            // no key click
        for (int slot = 25; slot <= 33; ++slot)
            page (slot, 0.0f);
        page (ep::DrawbarFirst + 2, 1.0f); // 8'
    }

    void play (int keyNumber, int velocity = 127)
    {
        shared.random.reseed (7);
        start (
            keyNumber, [this] (KalixVoice& v) { v.setupDrawbar (set.data(), &v, 1, drawbarPercussion); }, velocity);
    }
};
} // namespace

TEST (DrawbarOrgan, DrawbarLevelsFromThePage)
{
    OrganRig rig;
    const std::pair<float, int32_t> cases[] = { { 1.0f, 2248 }, { 0.12f, 232 }, { 0.1f, 0 }, { 0.0f, 0 }, { 0.5f, 32 * 16 + 200 } };
    for (const auto& c : cases)
    {
        rig.page (ep::DrawbarFirst, c.first); // 16'
        EXPECT_EQ (rig.element.drawbarLevels[0], c.second) << c.first;
        rig.page (ep::DrawbarFirst + 8, c.first); // 1'
        EXPECT_EQ (rig.element.drawbarLevels[4], c.second) << c.first;
    }
}

TEST (DrawbarOrgan, WheelSetsComeFromTheDrawbarSet)
{
    DrawbarSetLayout layout;
    OrganRig rig (sineSet (128, 0.25f, &layout));
    rig.play (60); // organ key 60: pitch class 0, octave 5
    const auto& s = rig.voice.synth;
    EXPECT_EQ (s.organKey, 60);
    EXPECT_EQ (s.wheelPosition[0], layout.starts[0] + 2);
    EXPECT_EQ (s.wheelLength[0], layout.lengths[0]);
    EXPECT_EQ (s.wheelEnd[0], layout.starts[0] + 2 + layout.lengths[0] - 1);
    // The fifth (G, octave 2) starts at a random time step of its wheel.
    const int fifth = layout.starts[7] + 3;
    EXPECT_GE (s.wheelPosition[1], fifth);
    EXPECT_LE (s.wheelPosition[1], fifth + layout.lengths[7] - 1);
    EXPECT_EQ ((s.wheelPosition[1] - fifth) % 8, 0);
    EXPECT_EQ (s.wheelEnd[1], fifth + layout.lengths[7] - 1);
    // The third (E, one octave up).
    EXPECT_EQ (s.wheelPosition[2], layout.starts[4] + 5);
    // Base rate: the wheels play at 44.1 kHz at the organ key, plus the set's tuning.
    EXPECT_NEAR (rig.voice.baseLogRate, std::log (44100.0f / 48000.0f) + 0.25f, 1.0e-6f);
    EXPECT_EQ (rig.voice.maxIncrement, 4.0f);
}

TEST (DrawbarOrgan, KeysOutsideTheOrganPlayTheClampedKey)
{
    OrganRig low;
    low.play (20);
    OrganRig reference;
    reference.play (36);
    EXPECT_EQ (low.voice.synth.organKey, 36);
    for (int w = 0; w < 3; ++w)
    {
        EXPECT_EQ (low.voice.synth.wheelPosition[w], reference.voice.synth.wheelPosition[w]) << w;
        EXPECT_EQ (low.voice.synth.wheelEnd[w], reference.voice.synth.wheelEnd[w]) << w;
    }
    EXPECT_EQ (low.voice.baseLogRate, reference.voice.baseLogRate);

    OrganRig high;
    high.play (127);
    EXPECT_EQ (high.voice.synth.organKey, 120);
    const auto x = high.renderLeft (4096);
    EXPECT_TRUE (allFinite (x));
}

TEST (DrawbarOrgan, TopDrawbarsFoldBackUpTheKeyboard)
{
    OrganRig rig;
    rig.page (ep::DrawbarFirst + 2, 0.0f);
    rig.page (ep::DrawbarFirst + 5, 1.0f); // 2': 2248
    rig.page (ep::DrawbarFirst + 8, 0.5f); // 1': 712
    rig.play (70);
    EXPECT_EQ (rig.voice.synth.drawbarTarget[3], 2248);
    EXPECT_EQ (rig.voice.synth.drawbarTarget[4], 712);

    rig.play (80); // above 78 the 1' folds into the 2'
    EXPECT_EQ (rig.voice.synth.drawbarTarget[3], 2248 + 712);
    EXPECT_EQ (rig.voice.synth.drawbarTarget[4], 0);

    rig.drawbarPercussion = 0.5f; // halved
    rig.play (80);
    EXPECT_EQ (rig.voice.synth.drawbarTarget[3], 2248 + 356);

    rig.drawbarPercussion = 0.0f;
    rig.play (100); // above 90 the 2' folds further into the 4'
    EXPECT_EQ (rig.voice.synth.drawbarTarget[2], 2248 + 712);
    EXPECT_EQ (rig.voice.synth.drawbarTarget[3], 0);
}

TEST (DrawbarOrgan, DrawbarChangesMoveOneUnitPerSample)
{
    OrganRig rig;
    rig.page (ep::DrawbarFirst, 1.0f); // 16' at 2248
    rig.play (60);
    rig.render (64); // the first render takes every target at once
    auto& s = rig.voice.synth;
    EXPECT_EQ (s.drawbarLevel[0], 2248);
    EXPECT_EQ (s.drawbarLevel[1], 2248);

    rig.page (ep::DrawbarFirst, 0.12f);    // to 232
    rig.page (ep::DrawbarFirst + 2, 0.0f); // and the 8' off
    rig.render (100);
    EXPECT_EQ (s.drawbarLevel[0], 2248 - 100);
    EXPECT_EQ (s.drawbarLevel[1], 2248); // one drawbar at a time
    rig.render (4000);
    EXPECT_EQ (s.drawbarLevel[0], 232);
    rig.render (10); // the 16' has arrived: this call only passes on to the next drawbar
    EXPECT_EQ (s.drawbarLevel[1], 2248);
    rig.render (10);
    EXPECT_EQ (s.drawbarLevel[1], 2248 - 10);
}

TEST (DrawbarOrgan, SoundsFromTheSetAtEverySampleRate)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        OrganRig rig (sineSet(), fs);
        rig.play (60);
        const auto x = rig.renderLeft (4096);
        ASSERT_TRUE (allFinite (x));
        EXPECT_GT (rms (x, 512), 1.0e-3) << fs;
    }
    // A set of silent wheels is silent: the sound comes from the item.
    OrganRig silent (drawbarSet (128, 0.0f, [] (int, int, int) { return 0; }));
    silent.play (60);
    const auto x = silent.renderLeft (4096);
    EXPECT_LT (rms (x), 1.0e-9); // only the filter's denormal guard
}

TEST (DrawbarOrgan, SoundsInEveryFilterMode)
{
    // The organ has no second filter stage of its own, yet the four-pole modes and the filter
    // switched off must not silence it.
    for (int mode = 0; mode <= 8; ++mode)
    {
        OrganRig rig;
        rig.element.setParameter (ep::FilterMode, ((float) mode + 0.05f) / 15.9f);
        rig.element.setParameter (ep::Cutoff, 0.8f);
        rig.play (60);
        const auto x = rig.renderLeft (4096);
        ASSERT_TRUE (allFinite (x)) << mode;
        EXPECT_GT (rms (x, 512), 1.0e-3) << mode;
    }
}

TEST (DrawbarOrgan, PercussionTriggerModes)
{
    OrganRig rig;
    rig.page (ep::Percussion, 1.0f);      // percussion on
    rig.page (ep::PercussionLevel, 0.0f); // level 4000
    KalixVoice voices[2];
    auto startVoice = [&rig, &voices] (int i, int velocity)
    {
        rig.start (
            60, [&] (KalixVoice& v) { v.setupDrawbar (rig.set.data(), voices, 2, 0.0f); }, velocity);
        voices[i] = rig.voice;
    };
    struct Case
    {
        float trigger;
        int velocity;
        bool running;
        float expected;
    };
    const Case cases[] = {
        { 0.0f, 100, true, 1234.0f },                                // normal: continues the running percussion
        { 0.0f, 100, false, 4000.0f }, { 0.3f, 60, true, 1234.0f },  // velocity: continues below 81
        { 0.3f, 100, true, 4000.0f },  { 0.6f, 100, true, 0.0f },    // mono: none while another runs
        { 0.6f, 100, false, 4000.0f }, { 0.9f, 100, true, 4000.0f }, // poly: always new
    };
    for (const auto& c : cases)
    {
        rig.page (ep::PercussionTrigger, c.trigger);
        voices[0].init();
        voices[1].init();
        if (c.running)
        {
            startVoice (0, 100);
            voices[0].synth.percussionLevel = 1234.0f;
        }
        startVoice (1, c.velocity);
        EXPECT_FLOAT_EQ (voices[1].synth.percussionLevel, c.expected) << c.trigger << " " << c.velocity;
    }
}

TEST (DrawbarOrgan, ReleaseSoftensTheKeyClick)
{
    OrganRig rig;
    rig.page (ep::KeyClick, 0.5f); // key click 1.5
    rig.page (ep::OffClick, 0.4f); // off click
    rig.play (64);
    EXPECT_FLOAT_EQ (rig.voice.synth.clickLevel, 1.5f);
    const float coefficient = rig.voice.synth.clickCoefficient;
    EXPECT_FLOAT_EQ (coefficient, 20000.0f / 48000.0f);
    rig.render (2048);
    EXPECT_EQ (rig.voice.synth.clickLevel, 0.0f); // the countdown ran out
    rig.voice.releaseKey = 64;
    rig.voice.release();
    EXPECT_FLOAT_EQ (rig.voice.synth.clickLevel, 0.4f * 1.5f);
    EXPECT_FLOAT_EQ (rig.voice.synth.clickCoefficient, 0.5f * coefficient);
    EXPECT_EQ (rig.voice.synth.clickCountdown, rig.element.clickLength);
}
