// MIDI dispatch through the engine to sounding sample voices.

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "SampleEngineSupport.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

// Counts allocations made on the rendering thread (the render must make none).
#include "support/AllocationCounter.h"

namespace ep = ElementParameter;

namespace
{
constexpr int sampleWave = ep::pageIndex (KalixElement::sampleType, ep::SampleWave);
} // namespace

TEST_F (SampleEngine, NoteOnWithAnOffsetSoundsFromItsSample)
{
    noteOn (72, 100, 300); // packed 0x70, 2, 44
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    block();
    // Frame 0 carries only the engine's 1e-8 denormal guards of the bus.
    EXPECT_LT (std::fabs (left[0]), 1.0e-5f);
    for (int i = 1; i < 300; ++i)
        ASSERT_EQ (left[i], 0.0f) << i;
    bool soundsInFirstTick = false;
    for (int i = 300; i < 332; ++i)
        soundsInFirstTick = soundsInFirstTick || left[i] != 0.0f;
    EXPECT_TRUE (soundsInFirstTick);
    for (int i = 332; i < blockSize; ++i)
        ASSERT_GT (left[i], 0.0f) << i;

    // One octave up: the reader advances two frames per output sample.
    const KalixVoice& v = voiceOfSlot (0);
    EXPECT_NEAR (v.increment, 2.0f, 1.0e-5f);
    const int before = v.readPosition;
    block();
    EXPECT_NEAR (v.readPosition - before, 2 * blockSize, 1);
}

TEST_F (SampleEngine, VelocityZeroIsANoteOff)
{
    noteOn (60);
    block();
    ASSERT_EQ (voiceOfSlot (0).state, KalixVoice::gateHeld);
    midi ({ 0x90, 60, 0 });
    EXPECT_EQ (voiceOfSlot (0).state, KalixVoice::releasing);
    EXPECT_EQ (engine->getHeldCount(), 0);
    for (int i = 0; i < 20 && engine->getActiveVoiceCount() > 0; ++i)
        block();
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
}

TEST_F (SampleEngine, NoteOffWithAnOffsetReleasesAtItsSample)
{
    noteOn (60);
    block();
    noteOff (60, 200);
    EXPECT_EQ (voiceOfSlot (0).state, KalixVoice::gateHeld); // not yet
    block();
    EXPECT_NE (voiceOfSlot (0).state, KalixVoice::gateHeld);
    EXPECT_GT (left[190], 0.0f);

    // A note-on and a later note-off within one block: the note sounds up to its note-off.
    block();
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 0);
    noteOn (64, 100, 100);
    noteOff (64, 300);
    block();
    EXPECT_EQ (left[99], 0.0f);
    EXPECT_GT (left[200], 0.0f);
    EXPECT_LT (std::fabs (left[400]), 1.0e-6f); // released at 300 with an instant release
}

TEST_F (SampleEngine, ANoteReleasedBeforeItsPendingStartNeverSounds)
{
    noteOn (60);
    noteOff (60);
    block();
    for (int i = 1; i < blockSize; ++i)
        ASSERT_EQ (left[i], 0.0f);
    EXPECT_LT (std::fabs (left[0]), 1.0e-5f);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
}

TEST_F (SampleEngine, ControllersWithAnOffsetWaitExceptPedalAndPanic)
{
    // CC 7 is mapped to global 67: queued, and applied when the render reaches its offset.
    midi ({ 0x70, 0, 100, 0xB0, 7, 64 });
    EXPECT_FLOAT_EQ (engine->getParameter (0, EngineGlobal::Volume), 1.0f);
    block();
    EXPECT_NEAR (engine->getParameter (0, EngineGlobal::Volume), 64.0f / 127.0f, 1.0e-6f);

    // The pedal acts at once.
    midi ({ 0x70, 0, 100, 0xB0, 64, 127 });
    EXPECT_TRUE (engine->isSustainHeld());
    midi ({ 0x70, 0, 100, 0xB0, 64, 0 });
    EXPECT_FALSE (engine->isSustainHeld());

    // All notes off (123) and all sound off (120) act at once.
    noteOn (60);
    noteOn (64);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 2);
    midi ({ 0x70, 0, 100, 0xB0, 123, 0 });
    EXPECT_EQ (engine->getActiveVoiceCount(), 2); // the slots stay and fade
    EXPECT_EQ (voiceOfSlot (0).state, KalixVoice::releasing);
    EXPECT_EQ (engine->getHeldCount(), 0);
    noteOn (67);
    midi ({ 0x70, 0, 100, 0xB0, 120, 0 });
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
    EXPECT_EQ (engine->getPendingCount(), 0);
    EXPECT_GE (host.allEnded, 1);
}

TEST_F (SampleEngine, MappedControllerSetsItsParameterInstead)
{
    const float expression = engine->getSharedState().expressionGain;
    midi ({ 0xB0, 7, 127 });
    EXPECT_NEAR (engine->getParameter (0, EngineGlobal::Volume), 1.0f, 1.0e-6f);
    EXPECT_EQ (engine->getSharedState().expressionGain, expression);
    // An unmapped controller keeps its built-in meaning.
    midi ({ 0xB0, 11, 0 });
    EXPECT_NEAR (engine->getSharedState().expressionGain, 1.0e-8f, 1.0e-9f);
    EXPECT_NEAR (engine->getParameter (0, EngineGlobal::Volume), 1.0f, 1.0e-6f);
}

TEST_F (SampleEngine, BendRanges)
{
    struct Case
    {
        int range;
        int lsb, msb;
        float semitones;
    };
    const Case cases[] = {
        { 14, 0, 0, -12.0f }, // full down through the stepped table
        { 14, 127, 127, 0.45f * 8191.0f / 8192.0f + 11.55f },
        { 13, 0, 96, 6.0f }, // rounded to whole semitones: 12 × 0.5 = 6
        { 13, 0, 90, std::floor (12.0f * (90.0f * 128.0f - 8192.0f) / 8192.0f + 0.5f) },
        { 15, 0, 0, -24.0f },
        { 2, 0, 0, -2.0f },
        { 0, 0, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        const float v = ((float) c.range + 0.5f) / 15.9f;
        engine->setParameter (0, EngineGlobal::BendRangeUp, v);
        engine->setParameter (0, EngineGlobal::BendRangeDown, v);
        midi ({ 0xE0, c.lsb, c.msb });
        EXPECT_NEAR (engine->getBendSemitones(), c.semitones, 1.0e-4f) << c.range << " " << c.msb;
        EXPECT_NEAR (engine->getPitchOffset(), c.semitones * 0.057762265f + engine->getMasterTune(), 1.0e-5f);
    }
}

TEST_F (SampleEngine, PedalReleaseReleasesOnlyPedalHeldVoices)
{
    noteOn (60);
    noteOn (64);
    block();
    midi ({ 0xB0, 64, 127 });
    noteOff (60); // caught by the pedal
    EXPECT_EQ (engine->getSlot (0).gateKey, 255);
    EXPECT_EQ (voiceOfSlot (0).state, KalixVoice::gateHeld);
    noteOn (67);
    block();
    midi ({ 0xB0, 64, 0 });
    int released = 0, held = 0;
    for (int i = 0; i < engine->getActiveVoiceCount(); ++i)
    {
        const auto& s = engine->getSlot (i);
        if (s.key == 60)
        {
            EXPECT_EQ (voiceOfSlot (i).state, KalixVoice::releasing);
            ++released;
        }
        else
        {
            EXPECT_EQ (voiceOfSlot (i).state, KalixVoice::gateHeld);
            EXPECT_EQ (s.gateKey, s.key);
            ++held;
        }
    }
    EXPECT_EQ (released, 1);
    EXPECT_EQ (held, 2);
}

TEST_F (SampleEngine, DataBytesOfEightyHexOrMoreStayInsideTheTables)
{
    midi ({ 0x90, 0xC8, 0xFF }); // key 0x48, velocity 0x7F
    midi ({ 0x80, 0xFF, 0x80 }); // a host note-off never reaches the pseudo keys
    midi ({ 0xB0, 0xFF, 0xFF });
    midi ({ 0xE0, 0xFF, 0xFF });
    midi ({ 0x70, 0xFF, 0xFF, 0xA0, 0xFF, 0xFF });
    block();
    EXPECT_EQ (engine->getHeldCount(), 1);
    EXPECT_EQ (engine->getHeldKey (0), 0x48);
    EXPECT_EQ (engine->getSlot (0).key, 0x48);
}

TEST_F (SampleEngine, RepeatedNoteOnResetsItsAgeWithoutDuplicating)
{
    noteOn (60);
    block();
    EXPECT_EQ (engine->getHeldAge (0), blockSize);
    noteOn (60, 100, 10);
    EXPECT_EQ (engine->getHeldCount(), 1);
    EXPECT_EQ (engine->getHeldAge (0), -10);
    block();
    EXPECT_EQ (engine->getHeldAge (0), blockSize - 10);
    midi ({ 0xC0, 5 }); // program change: counted and ignored
    EXPECT_EQ (engine->getHeldCount(), 1);
}

TEST_F (SampleEngine, ALongHeldKeyStopsAgeingAtTheLimit)
{
    // The looping keymap keeps one voice sounding: an idle engine counts no ages. Four more keys
    // are held without voices (cheaper to render).
    engine->setParameter (1, sampleWave, 1.05f / 128.9f);
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    noteOn (60);
    host.allowStarts = false;
    for (int key : { 62, 64, 65, 67 })
        noteOn (key);
    ASSERT_EQ (engine->getHeldCount(), 5);
    for (int frames = 0; frames <= Kalix::heldAgeLimit; frames += blockSize)
        block();
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (engine->getHeldAge (i), Kalix::heldAgeLimit) << i;

    // A repeated note-on still starts the key's age afresh.
    noteOn (67, 100, 10);
    block();
    EXPECT_EQ (engine->getHeldAge (4), blockSize - 10);
    EXPECT_EQ (engine->getHeldAge (3), Kalix::heldAgeLimit);
}

TEST_F (SampleEngine, MidiFromAnotherThreadWaitsForTheAudioThread)
{
    block(); // this thread renders
    const int slotsBefore = engine->getActiveVoiceCount();
    std::thread other (
        [this]
        {
            const uint8_t on[3] = { 0x90, 62, 100 };
            engine->handleMidiMessage (on, false);
            engine->stealVoice (3, true, -1);
        });
    other.join();
    EXPECT_EQ (engine->getActiveVoiceCount(), slotsBefore); // nothing touched the slots
    EXPECT_EQ (engine->getHeldCount(), 0);
    block();
    EXPECT_EQ (engine->getHeldCount(), 1);
    // The note started, then the steal request (queued after it) removed it again.
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
    EXPECT_EQ (host.started, 1);
    EXPECT_EQ (host.ended, 1);
}

// glibc gives an ended thread's handle to the next thread it makes: that thread is no audio thread,
// so its MIDI waits for the next block like any other thread's instead of touching the slots.
TEST_F (SampleEngine, AThreadGivenAnEndedAudioThreadsHandleIsNotTheAudioThread)
{
    pthread_t audioHandle {};
    std::thread (
        [&]
        {
            block();
            audioHandle = pthread_self();
        })
        .join();

    bool handleGivenAgain = false;
    int heldSeenThere = -1;
    for (int attempt = 0; attempt < 64 && ! handleGivenAgain; ++attempt)
    {
        std::thread (
            [&]
            {
                if (! pthread_equal (pthread_self(), audioHandle))
                    return;
                handleGivenAgain = true;
                const uint8_t on[3] = { 0x90, 62, 100 };
                engine->handleMidiMessage (on, false);
                heldSeenThere = engine->getHeldCount();
            })
            .join();
    }
    ASSERT_TRUE (handleGivenAgain) << "glibc made no thread with the ended one's handle";
    EXPECT_EQ (heldSeenThere, 0); // posted, not played on that thread
    EXPECT_EQ (host.started, 0);
    block();
    EXPECT_EQ (engine->getHeldCount(), 1);
    EXPECT_EQ (host.started, 1);
}

TEST_F (SampleEngine, RenderingAndDispatchDoNotAllocate)
{
    block();
    const testsupport::AllocationCounter allocations;
    for (int n = 0; n < 40; ++n)
    {
        noteOn (40 + n, 100, n * 7);
        midi ({ 0x70, 0, 50, 0xB0, 1, 64 });
        midi ({ 0xE0, 0, 80 });
        block();
        if (n % 3 == 0)
            noteOff (40 + n - 1, 20);
    }
    midi ({ 0xB0, 123, 0 });
    block();
    EXPECT_EQ (allocations.count(), 0);
}

TEST_F (SampleEngine, GlideStartsFromTheElementsLastPitch)
{
    engine->setParameter (1, ep::Glide, 1.0f); // glide on
    noteOn (60);
    block();
    noteOn (72);
    block();
    const KalixVoice* second = nullptr;
    for (int i = 0; i < engine->getActiveVoiceCount(); ++i)
        if (engine->getSlot (i).key == 72)
            second = &voiceOfSlot (i);
    ASSERT_NE (second, nullptr);
    EXPECT_NEAR (second->targetPitch, 12.0f * 0.057762265f, 1.0e-5f);
    EXPECT_LT (second->currentPitch, second->targetPitch - 0.01f); // still on its way up
    EXPECT_GT (second->currentPitch, 0.0f);

    // Controller 84 names the key the next note glides from.
    midi ({ 0xB0, 84, 84 });
    EXPECT_NEAR (engine->getElement (0)->lastGlidePitch, 24.0f * 0.057762265f, 1.0e-5f);
}

TEST_F (SampleEngine, MonoLegatoMovesTheSoundingVoice)
{
    engine->setParameter (1, ep::ReceiveKnobMix, 0.0f);         // the element's own mono mode, not global 57's
    engine->setParameter (1, ep::MonoMode, 4.5f / 4.9f);        // mono, last note
    engine->setParameter (1, ep::LegatoRetrigger, 1.5f / 4.9f); // legato: all modulation
    noteOn (60);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    const int voice = engine->getSlot (0).voice;
    noteOn (64, 100, 40);
    EXPECT_EQ (engine->getActiveVoiceCount(), 1);
    EXPECT_EQ (engine->getSlot (0).key, 64);
    block();
    EXPECT_EQ (engine->getSlot (0).voice, voice);
    EXPECT_FLOAT_EQ (engine->getVoice (voice).key, 4.0f);
    EXPECT_EQ (engine->getVoice (voice).state, KalixVoice::gateHeld);

    // Releasing the new key returns to the one still held.
    noteOff (64);
    block();
    EXPECT_EQ (engine->getActiveVoiceCount(), 1);
    EXPECT_EQ (engine->getSlot (0).key, 60);
    EXPECT_FLOAT_EQ (engine->getVoice (voice).key, 0.0f);

    // Without a legato mode a mono element releases its voice and starts a new one.
    engine->setParameter (1, ep::LegatoRetrigger, 0.0f);
    noteOn (67);
    EXPECT_EQ (engine->getActiveVoiceCount(), 2);
    block();
    int held = 0;
    for (int i = 0; i < engine->getActiveVoiceCount(); ++i)
        held += voiceOfSlot (i).state == KalixVoice::gateHeld;
    EXPECT_EQ (held, 1);
}

TEST_F (SampleEngine, TransposeMovesTheKeyButNotTheSlotKey)
{
    engine->setParameter (0, EngineGlobal::Transpose, (38.0f - 0.5f + 0.25f) / 72.0f); // transpose +2
    ASSERT_EQ (engine->getTranspose(), 2);
    noteOn (60);
    block();
    EXPECT_EQ (engine->getSlot (0).key, 60);
    EXPECT_FLOAT_EQ (voiceOfSlot (0).key, 2.0f);
    EXPECT_NEAR (voiceOfSlot (0).increment, std::exp (2.0f * 0.057762265f), 1.0e-5f);
}

TEST_F (SampleEngine, ModelElevenAsksTheHigherElementsFirst)
{
    for (int e = 1; e < 10; ++e)
        setupSampleElement (e);
    engine->setParameter (0, EngineGlobal::Model, 11.05f / 20.9f);
    ASSERT_EQ (engine->getModel(), 11);
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    noteOn (60);
    ASSERT_EQ (engine->getActiveVoiceCount(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& s = engine->getSlot (i);
        EXPECT_EQ (s.element, i);              // the list is sorted by element
        EXPECT_EQ (s.sequence, 9 - s.element); // element 9 started first
        EXPECT_EQ (s.weight, 10);
    }
    EXPECT_TRUE (slotsAreConsistent());
}

TEST_F (SampleEngine, NoteOffDelayWaitsForTheNoteOff)
{
    engine->setParameter (1, ep::NoteDelay, 3.05f / 7.9f); // "Note Off" delay mode
    noteOn (60);
    block();
    for (int i = 1; i < blockSize; ++i)
        ASSERT_EQ (left[i], 0.0f);
    EXPECT_LT (voiceOfSlot (0).startDelay, 0);
    noteOff (60);
    EXPECT_EQ (voiceOfSlot (0).startDelay, 0);
    block();
    EXPECT_GT (left[100], 0.0f); // sounds after its note-off
}

TEST_F (SampleEngine, AVoiceThatFindsNoDataStaysSilentUntilReleased)
{
    noteOn (60);
    engine->setParameter (1, sampleWave, 5.05f / 128.9f); // the keymap goes away before the start runs
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    EXPECT_EQ (voiceOfSlot (0).data, nullptr);
    for (int i = 1; i < blockSize; ++i)
        ASSERT_EQ (left[i], 0.0f);
    noteOff (60);
    block();
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
}

// Model 14: element 0 plays delta-coded stereo and holds the line settings.
struct LineEngine : public SampleEngine
{
    void SetUp() override
    {
        SampleEngine::SetUp();
        engine->setParameter (0, EngineGlobal::Model, 14.05f / 20.9f);
        ASSERT_EQ (engine->getModel(), 14);
        engine->setParameter (1, sampleWave, 1.05f / 128.9f);    // the stereo keymap
        engine->setParameter (1, ep::GlitchMode, 1.0f);          // takes part in the line
        engine->setParameter (1, ep::Glide, 1.0f);               // line switch
        engine->setParameter (1, ep::GlideType, 48.5f / 127.9f); // split at key 48
        engine->setParameter (1, ep::LegatoRetrigger, 1.0f);     // glide to the new key
        engine->setParameter (1, ep::VelocityToGlideTime, 1.0f); // the origin counts at every velocity
        engine->setParameter (1, ep::BendTime, 0.5f);            // fast glide: 0.1 s
        ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    }
};

TEST_F (LineEngine, ALegatoKeyContinuesTheLine)
{
    noteOn (60);
    for (int i = 0; i < 5; ++i)
        block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    ASSERT_EQ (voiceOfSlot (0).renderCode, 20);
    const int first = engine->getSlot (0).voice;

    noteOn (64); // 2560 samples later: a legato line, not a chord
    ASSERT_EQ (engine->getActiveVoiceCount(), 2);
    const KalixVoice& old = engine->getVoice (first);
    EXPECT_LT (old.levelGlideRate, 0.0f); // fading out
    EXPECT_LT (old.pitchGlideRate, 0.0f); // gliding toward the new key
    EXPECT_FLOAT_EQ (old.glideTarget, 4.0f);
    int second = -1;
    for (int i = 0; i < 2; ++i)
        if (engine->getSlot (i).voice != first)
            second = engine->getSlot (i).voice;
    ASSERT_GE (second, 0);
    const KalixVoice& next = engine->getVoice (second);
    EXPECT_TRUE (next.glideOriginValid);
    EXPECT_NEAR (next.glideOrigin, std::fmax (0.0f, 4.0f - engine->getElement (0)->legMaxDown), 1.0e-5f);

    block();
    EXPECT_GT (next.levelGlideRate, 0.0f); // fading in from the origin's pitch
    EXPECT_LT (next.pitchGlidePosition, 1.0f);
    EXPECT_FLOAT_EQ (next.glideTarget, next.glideOrigin);
    for (int i = 0; i < 200 && engine->getActiveVoiceCount() > 1; ++i)
        block();
    EXPECT_EQ (engine->getActiveVoiceCount(), 1); // the old voice faded out and left
    EXPECT_EQ (engine->getSlot (0).voice, second);
    EXPECT_FLOAT_EQ (next.pitchGlidePosition, 1.0f);
    EXPECT_FLOAT_EQ (next.levelGlide, 1.0f);
}

TEST_F (LineEngine, KeysTogetherFormAChord)
{
    noteOn (60);
    noteOn (64, 100, 100); // within 2000 samples
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (voiceOfSlot (i).levelGlideRate, 0.0f);
        EXPECT_FALSE (voiceOfSlot (i).glideOriginValid);
        EXPECT_NE (engine->getSlot (i).gateKey, 0);
    }
    // Releasing: the line's release fades the voice (level glide) and it frees itself.
    noteOff (60);
    noteOff (64);
    for (int i = 0; i < 400 && engine->getActiveVoiceCount() > 0; ++i)
        block();
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
}

TEST_F (SampleEngine, TuningTablesMoveTheKeyByTheirCents)
{
    engine->setParameter (0, EngineGlobal::TuningABank, 2.05f / 128.9f); // tuning A: bank 2, item 0
    engine->setParameter (0, EngineGlobal::TuningAItem, 0.0f);
    engine->setParameter (0, EngineGlobal::TuningBBank, 2.05f / 128.9f); // tuning B: the same table, depth 0
    engine->setParameter (0, EngineGlobal::TuningBItem, 0.0f);
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    noteOn (60);
    noteOn (62);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const KalixVoice& v = voiceOfSlot (i);
        if (engine->getSlot (i).key == 60)
        {
            EXPECT_NEAR (v.key, 0.5f, 1.0e-4f);          // +50 cents from tuning A
            EXPECT_NEAR (v.tuningOffset, 0.5f, 1.0e-4f); // tuning B's cents × 0.01, whatever its depth
        }
        else
        {
            EXPECT_NEAR (v.key, 2.0f, 1.0e-4f);
            EXPECT_NEAR (v.tuningOffset, 0.0f, 1.0e-4f);
        }
    }
    // The key shift moves the lookup: with shift +2 key 62 reads the entry of key 60.
    engine->setParameter (0, EngineGlobal::TuningAShift, (14.0f - 0.5f + 0.25f) / 24.0f);
    noteOn (64);
    block();
    int found = 0;
    for (int i = 0; i < engine->getActiveVoiceCount(); ++i)
    {
        if (engine->getSlot (i).key == 64)
        {
            EXPECT_NEAR (voiceOfSlot (i).key, 4.0f, 1.0e-4f); // entry 62 deviates by 0
            ++found;
        }
    }
    EXPECT_EQ (found, 1);
    midi ({ 0xB0, 123, 0 });
    noteOn (62);
    block();
    int checked = 0;
    for (int i = 0; i < engine->getActiveVoiceCount(); ++i)
    {
        if (engine->getSlot (i).key == 62 && voiceOfSlot (i).state == KalixVoice::gateHeld)
        {
            EXPECT_NEAR (voiceOfSlot (i).key, 2.5f, 1.0e-4f);
            ++checked;
        }
    }
    EXPECT_EQ (checked, 1);
}
