// The arpeggiator and the phrase player inside the engine: the MIDI dispatch hands them notes,
// the renderer cuts its blocks at their events, and phrase selection recalls scenes from a
// content file built with the bank writer.

#include "engine/EngineGlobals.h"
#include "ArpTestSupport.h"
#include "effects/EffectFactory.h"
#include "EngineTestSupport.h"
#include "PhraseTestSupport.h"
#include "content/test_content_support.h"

#include <gtest/gtest.h>

using bankwriter::BankBuilder;

namespace
{
constexpr double fs = 48000.0;
// Beats per sample, not per second: 2 beats a second over 48000 samples gives 1/24000, so one beat
// is 24000 samples. The sample counts expected in the tests are derived from this.
constexpr double bps = 120.0 / 60.0 / fs;

// Drives the engine block by block on its own sample clock, so a test can stop at an exact sample
// and look at the held keys. The constructor already renders 512 samples, so a key sent right
// after it arrives at sample 512.
struct ArpEngine
{
    EngineFixture f;
    // Bound through f, so f has to stay declared before it.
    Kalix& engine = *f.engine;
    int64_t sample = 0;

    ArpEngine()
    {
        engine.setTempo (120.0, bps, 4.0, 0.0, 0.0, 0x40);
        engine.setParameter (0, EngineGlobal::ArpeggiatorRate, choice (10, 20)); // 1/4
        render (512);                                                            // the first block makes this the audio thread
    }

    // Renders one block of n samples. The position handed over is that of the block's first sample
    // in beats, so the clock moves on only after the call; sample 12000, for example, is passed as
    // beat 0.5.
    void render (int n)
    {
        std::fill (f.left.begin(), f.left.end(), 0.0f);
        std::fill (f.right.begin(), f.right.end(), 0.0f);
        engine.render (f.outputs, n, (double) sample * bps);
        sample += n;
    }
    // Renders samples up to but not including end, in blocks of at most blockSize with a shorter
    // last one. An end that is already reached renders nothing.
    void renderUntil (int64_t end)
    {
        while (sample < end)
            render ((int) std::min<int64_t> (EngineFixture::blockSize, end - sample));
    }
    void midi (uint8_t status, uint8_t data1, uint8_t data2)
    {
        const uint8_t m[3] = { status, data1, data2 };
        engine.handleMidiMessage (m, false);
    }
    // Copies the keys the engine currently holds, in the engine's own order, so that a test can
    // compare them with a plain list.
    std::vector<int> held() const
    {
        std::vector<int> keys;
        for (int i = 0; i < engine.getHeldCount(); ++i)
            keys.push_back (engine.getHeldKey (i));
        return keys;
    }
};
} // namespace

// Checks each event from both sides: one render stops just before the sample it falls on, the next
// takes in that sample. A drift of a single sample at either step start would therefore fail.
TEST (ArpeggiatorInEngine, TakesTheKeysAndPlaysThemInTime)
{
    ArpEngine a;
    a.engine.setParameter (0, EngineGlobal::ArpeggiatorOn, 1.0f);
    a.midi (0x90, 60, 100);
    a.midi (0x90, 64, 100);
    EXPECT_TRUE (a.held().empty()) << "the arpeggiator took the keys";
    EXPECT_EQ (a.engine.getArpeggiator().getChordCount(), 2);

    // The pattern starts a thousandth of a beat (24 samples) after the key, at sample 536, and
    // each note lasts half a step.
    a.renderUntil (535);
    EXPECT_TRUE (a.held().empty());
    a.renderUntil (536 + 1);
    EXPECT_EQ (a.held(), std::vector<int> { 60 });
    a.renderUntil (536 + 12024 + 1);
    EXPECT_TRUE (a.held().empty());
    // Steps are a quarter note, 24000 samples, apart, so the second one falls on sample 24536.
    // This call ends with sample 24535, and the one after it adds just the sample that starts key
    // 64.
    a.renderUntil (536 + 24000);
    EXPECT_TRUE (a.held().empty());
    a.renderUntil (536 + 24000 + 1);
    EXPECT_EQ (a.held(), std::vector<int> { 64 });

    // Note-offs of the keys are consumed as well.
    const int before = a.engine.getMidiCount();
    // The count of engine MIDI events must stay put while the chord shrinks from two keys to one,
    // which shows that the arpeggiator handled the note-off itself.
    a.midi (0x80, 60, 0);
    EXPECT_EQ (a.engine.getMidiCount(), before);
    EXPECT_EQ (a.engine.getArpeggiator().getChordCount(), 1);
}

// No note-off is sent for key 60, so the held key can vanish only because switching off releases
// what the arpeggiator started.
TEST (ArpeggiatorInEngine, SwitchingOffEndsEverySoundingNote)
{
    ArpEngine a;
    a.engine.setParameter (0, EngineGlobal::ArpeggiatorOn, 1.0f);
    a.engine.setParameter (0, EngineGlobal::ArpeggiatorGate, 1.0f); // long notes
    a.midi (0x90, 60, 100);
    // Renders 88 samples, from 512 to 599, which takes in the pattern start at 536. With the gate
    // at 1 the note is still sounding when the switch goes off.
    a.renderUntil (600);
    ASSERT_EQ (a.held(), std::vector<int> { 60 });
    a.engine.setParameter (0, EngineGlobal::ArpeggiatorOn, 0.0f);
    a.render (64);
    EXPECT_TRUE (a.held().empty());
    EXPECT_FALSE (a.engine.getArpeggiator().isRunning());
    EXPECT_NEAR (a.engine.getExpression(), 1.0f, 1.0e-6f) << "controller 11 back at 127";

    // Off: keys reach the engine directly again.
    a.midi (0x90, 62, 100);
    EXPECT_EQ (a.held(), std::vector<int> { 62 });
}

TEST (ArpeggiatorInEngine, TimedControllersAndArpeggiatorEventsShareTheBlock)
{
    ArpEngine a;
    a.engine.setParameter (0, EngineGlobal::ArpeggiatorOn, 1.0f);
    a.engine.setParameter (0, EngineGlobal::ArpeggiatorRate, choice (19, 20)); // 1/32: a step every 3000 samples
    a.midi (0x90, 60, 100);
    // A controller queued at offset 200 of the next block, between two arpeggiator events.
    const uint8_t cc[6] = { 0x70, 1, 72, 0xB0, 2, 127 }; // offset 200, breath
    a.engine.handleMidiMessage (cc, false);
    a.render (4096);
    EXPECT_NEAR (a.engine.getBreath(), 1.0f, 1.0e-6f);
    // Another 48000 samples are 16 steps of 3000, enough to show that the pattern goes on after
    // the shared block.
    a.renderUntil (a.sample + 48000);
    EXPECT_TRUE (a.engine.getArpeggiator().isRunning());
}

//==============================================================================
namespace
{
constexpr float sentinel = 0.123f;
namespace G = EngineGlobal;
const auto& knobGlobals = G::knobs;

// Builds a record whose values rise with their index, so a value recalled into the wrong global
// shows up as a mismatch. In flags, 1 marks the knob values for recall and 2 the arpeggiator
// settings with the steps; 0 recalls neither.
phrasetest::Record sceneRecord (int flags)
{
    phrasetest::Record r;
    r.flags = flags;
    for (int i = 0; i < 6; ++i)
        r.knobs[i] = 0.1f + 0.01f * (float) i;
    for (int i = 0; i < ArpeggiatorSetting::Count; ++i)
        r.settings[i] = 0.2f + 0.01f * (float) i;
    // Replaces the ramp value, because the recall test reads the mode back from the arpeggiator
    // and expects choice 9.
    r.settings[ArpeggiatorSetting::Mode] = choice (9, 15); // "Phrase"
    for (int i = 0; i < G::ArpeggiatorSteps * G::ArpeggiatorStepFields; ++i)
        r.steps[i] = 0.3f + 0.005f * (float) i;
    return r;
}

// Sets up an engine over a content file with one phrase bank. The order in which SetUp adds the
// items fixes the numbers that select() takes.
struct PhraseContent : public ::testing::Test
{
    void SetUp() override
    {
        BankBuilder phrases (6, "Phrases");
        phrases.addEmptyItem ("None");                                   // 0
        phrases.addItem ("Knobs", phrasetest::encode (sceneRecord (1))); // 1
        phrases.addItem ("Arp", phrasetest::encode (sceneRecord (2)));   // 2
        auto withEvents = sceneRecord (0);
        // One note-on for key 64 at the very start of the phrase. The flags are 0, so selecting
        // this item hands over events without recalling settings, and the tests set mode and rate
        // themselves.
        withEvents.events = { { 0.0, 0.1, 0x90, 64, 64 } };
        phrases.addItem ("Notes", phrasetest::encode (withEvents));      // 3
        phrases.addItem ("Scene", phrasetest::encode (sceneRecord (0))); // 4: no events
        auto zeroLoop = withEvents;
        zeroLoop.loopLength = 0.0f;
        phrases.addItem ("Zero", phrasetest::encode (zeroLoop)); // 5
        auto other = withEvents;
        other.events[0].data1 = 67;
        phrases.addItem ("Other", phrasetest::encode (other)); // 6

        const auto path = contenttest::writeContent (folder, { { "P/000Phrases", phrases.build(), {} } });
        ASSERT_TRUE (content.open (path.c_str()));
        content.prepareBuses ((float) fs, 512);
        engine = std::make_unique<Kalix> (&content, 1, 0, nullptr, nullptr);
        engine->setEffectFactory (&createEffect);
        engine->prepare ((float) fs, 512);
        engine->setTempo (120.0, bps, 4.0, 0.0, 0.0, 0x40);
        outputs[0] = left.data();
        outputs[1] = right.data();
        render (512);
    }

    // The engine was given a pointer to content, so it is destroyed while content still exists.
    void TearDown() override { engine.reset(); }

    // Scales an item number to the parameter's 0..1 range. Multiplied by 128.9 again, item 3 comes
    // back as 3.05; the extra 0.05 keeps float rounding from landing just below the whole number.
    void select (int item) { engine->setParameter (0, EngineGlobal::PhraseSelect, ((float) item + 0.05f) / 128.9f); }
    void fillSentinels()
    {
        for (int g : knobGlobals)
            engine->setParameter (0, g, sentinel);
        // The bank and select globals are left out here because writing them would itself select a
        // phrase.
        for (int g = G::ArpeggiatorFirst; g <= G::ArpeggiatorLast; ++g)
            if (g != G::PhraseBank && g != G::PhraseSelect)
                engine->setParameter (0, g, sentinel);
        for (int g = G::ArpeggiatorStepFirst; g <= G::ArpeggiatorStepLast; ++g)
            engine->setParameter (0, g, sentinel);
    }
    // Takes at most 4096 samples, the size of the buffers. They are not cleared between blocks,
    // since these tests read the engine's state and not its audio.
    void render (int n)
    {
        engine->render (outputs, n, (double) sample * bps);
        sample += n;
    }

    // Members are destroyed in reverse order, so the folder outlasts the content that has a file
    // in it open.
    contenttest::TempFolder folder;
    KalixContent content;
    std::unique_ptr<Kalix> engine;
    std::vector<float> left = std::vector<float> (4096), right = std::vector<float> (4096);
    float* outputs[2] {};
    int64_t sample = 0;
};
} // namespace

TEST_F (PhraseContent, SceneRecallAppliesExactlyTheFlaggedGlobals)
{
    fillSentinels();
    select (1); // knob values only
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ (engine->getParameter (0, knobGlobals[k]), 0.1f + 0.01f * (float) k);
    for (int g = G::ArpeggiatorFirst; g <= G::ArpeggiatorLast; ++g)
    {
        if (g != G::PhraseBank && g != G::PhraseSelect)
        {
            EXPECT_FLOAT_EQ (engine->getParameter (0, g), sentinel) << g;
        }
    }
    for (int g = G::ArpeggiatorStepFirst; g <= G::ArpeggiatorStepLast; ++g)
        EXPECT_FLOAT_EQ (engine->getParameter (0, g), sentinel) << g;

    // Puts the markers back over the knob values recalled by item 1; otherwise the check that item
    // 2 leaves the knobs alone would prove nothing.
    fillSentinels();
    select (2); // arpeggiator settings and steps only
    for (int g : knobGlobals)
        EXPECT_FLOAT_EQ (engine->getParameter (0, g), sentinel) << g;
    for (int g = G::ArpeggiatorFirst; g <= G::ArpeggiatorLast; ++g)
    {
        if (g == G::PhraseBank || g == G::PhraseSelect)
            continue;
        // On, hold and rate stay as the player set them. For the others the setting index is the
        // distance from ArpeggiatorFirst, so the global three places after it expects 0.23.
        const bool recalled = g != G::ArpeggiatorOn && g != G::ArpeggiatorHold && g != G::ArpeggiatorRate;
        const float value = g == G::ArpeggiatorMode ? choice (9, 15) : 0.2f + 0.01f * (float) (g - G::ArpeggiatorFirst);
        EXPECT_FLOAT_EQ (engine->getParameter (0, g), recalled ? value : sentinel) << g;
    }
    for (int g = G::ArpeggiatorStepFirst; g <= G::ArpeggiatorStepLast; ++g)
        EXPECT_FLOAT_EQ (engine->getParameter (0, g), 0.3f + 0.005f * (float) (g - G::ArpeggiatorStepFirst)) << g;
    // The settings reach the arpeggiator, the step values its steps.
    EXPECT_EQ (engine->getArpeggiator().getMode(), 9);
    // The step value with index 1 is 0.3 + 0.005 = 0.305, and the step's velocity factor is twice
    // that, 0.61.
    EXPECT_FLOAT_EQ (engine->getArpeggiator().getStep (0).velocityFactor, 2.0f * 0.305f);
    EXPECT_FALSE (engine->getArpeggiator().hasPhrase()) << "a record without events hands nothing over";
}

TEST_F (PhraseContent, SelectedPhrasePlaysThroughTheArpeggiator)
{
    select (3);
    engine->setParameter (0, EngineGlobal::ArpeggiatorOn, 1.0f);
    engine->setParameter (0, EngineGlobal::ArpeggiatorMode, choice (9, 15));
    engine->setParameter (0, EngineGlobal::ArpeggiatorRate, choice (10, 20));
    render (64);
    ASSERT_TRUE (engine->getArpeggiator().hasPhrase());
    EXPECT_EQ (engine->getArpeggiator().getPhrase().count, 1);

    for (int n : { 60, 64, 67 })
    {
        const uint8_t on[3] = { 0x90, (uint8_t) n, 100 };
        engine->handleMidiMessage (on, false);
    }
    render (512);
    std::vector<int> held;
    for (int i = 0; i < engine->getHeldCount(); ++i)
        held.push_back (engine->getHeldKey (i));
    // The phrase's single note 64 is shifted by each key's distance from 60: key 60 gives 64, key
    // 64 gives 68 and key 67 gives 71.
    EXPECT_EQ (held, (std::vector<int> { 64, 68, 71 }));
}

TEST_F (PhraseContent, ScenesWithoutEventsKeepThePlayingPhraseAlive)
{
    select (3);
    engine->setParameter (0, EngineGlobal::ArpeggiatorOn, 1.0f);
    engine->setParameter (0, EngineGlobal::ArpeggiatorMode, choice (9, 15));
    engine->setParameter (0, EngineGlobal::ArpeggiatorRate, choice (10, 20));
    render (64);
    // Kept to identify the record; the test compares this pointer later but does not read through
    // it.
    const uint8_t* playing = engine->getArpeggiator().getPhrase().record;
    ASSERT_NE (playing, nullptr);

    select (4); // a scene: its settings apply, the phrase plays on
    // Gives the content time to free whatever has been released. Had selecting item 4 let go of
    // the playing record, the note read below would come from freed memory.
    for (int tick = 0; tick < 8; ++tick)
        content.disposeTick();
    const uint8_t on[3] = { 0x90, 60, 100 };
    engine->handleMidiMessage (on, false);
    render (512);
    EXPECT_EQ (engine->getArpeggiator().getPhrase().record, playing);
    ASSERT_EQ (engine->getHeldCount(), 1);
    EXPECT_EQ (engine->getHeldKey (0), 64); // read from the kept record (a freed one fails under ASan)

    // The next phrase with events takes over; the kept record goes to deferred disposal.
    select (6);
    render (512);
    EXPECT_NE (engine->getArpeggiator().getPhrase().record, playing);
    for (int tick = 0; tick < 8; ++tick)
        content.disposeTick();
    // 200 blocks are 102400 samples, a little over four beats, played after the disposal ticks
    // with key 60 still down.
    for (int i = 0; i < 200; ++i)
        render (512);
    EXPECT_TRUE (engine->getArpeggiator().isRunning());
}

// A loop of no length gives the renderer no distance to advance by, so a failure here may show as
// a render call that does not return. The record does contain a note, yet the phrase is expected
// to arrive with a count of 0.
TEST_F (PhraseContent, ZeroLoopLengthPlaysNothingAndDoesNotSpin)
{
    select (5);
    engine->setParameter (0, EngineGlobal::ArpeggiatorOn, 1.0f);
    engine->setParameter (0, EngineGlobal::ArpeggiatorMode, choice (9, 15));
    const uint8_t on[3] = { 0x90, 60, 100 };
    engine->handleMidiMessage (on, false);
    // 204800 samples, about eight and a half beats, so several loop turns of an ordinary phrase
    // would fit.
    for (int i = 0; i < 400; ++i)
        render (512);
    EXPECT_EQ (engine->getArpeggiator().getPhrase().count, 0);
    EXPECT_EQ (engine->getHeldCount(), 0);
}

TEST_F (PhraseContent, UnloadingThePatchDropsThePhrase)
{
    select (3);
    render (64);
    ASSERT_TRUE (engine->getArpeggiator().hasPhrase());
    // A null record unloads the patch. The phrase is checked after the next block, and the ticks
    // at the end let the content dispose of the record while the engine is still alive.
    engine->loadPatch (nullptr, false);
    render (64);
    EXPECT_FALSE (engine->getArpeggiator().hasPhrase());
    for (int tick = 0; tick < 8; ++tick)
        content.disposeTick();
}
