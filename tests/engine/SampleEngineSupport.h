/*
 * Builds a small content folder on disk, opens it and runs an engine over it, so that tests can
 * play notes through element 0 and read the rendered output. SetUp goes from files to content,
 * buses, engine, element and finished streaming, in that order. Tests then send MIDI and call
 * block, which starts the waiting notes and renders them, while the host counts voice starts and
 * ends and can refuse new voices.
 */
#pragma once

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "engine/Kalix.h"
#include "effects/EffectFactory.h"
#include "engine/KalixEngineHost.h"
#include "engine/VoiceManageable.h"
#include "content/KalixContent.h"
#include "content/test_content_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A host whose voice budget counts what the engine tells it.
class CountingHost : public KalixEngineHost, public VoiceManageable, public VoiceManageableListener
{
public:
    CountingHost() : VoiceManageable (33) { listener.setListener (this); }
    // The listener base is destroyed before the VoiceManageable base, which would otherwise be
    // left pointing at a dead object, so the link is cut here first.
    ~CountingHost() override { listener.setListener (nullptr); }
    int getBendRangeUp() const override { return 2; }
    int getBendRangeDown() const override { return 2; }
    bool isBendRangeOverridden() const override { return false; }
    VoiceManageable* getVoiceBudget() override { return this; }

    bool mayStartVoice (VoiceManageable*, int) override { return allowStarts; }
    void voiceStarted (VoiceManageable*, int weight) override
    {
        ++started;
        lastWeight = weight;
    }
    void voiceEnded (VoiceManageable*, int) override { ++ended; }
    void allVoicesEnded (VoiceManageable*) override { ++allEnded; }
    void voiceManageableGoingAway (VoiceManageable*) override {}

    bool allowStarts = true;
    int started = 0, ended = 0, allEnded = 0, lastWeight = 0;
};

// An engine over a content file with one sample keymap (one zone over every key, root 60):
// 48000 frames of 16-bit 0.5 at 48 kHz, so every rendered sample of a voice is non-zero (and
// two more keymaps, below).
struct SampleEngine : public ::testing::Test
{
    static constexpr int blockSize = 512;
    static constexpr float rate = 48000.0f;

    void SetUp() override
    {
        bankwriter::BankBuilder bank (2, "Tape");
        const int sample =
            bank.addSample (bankwriter::encodeSample (std::vector<float> (48000, 0.5f), 1, 48000, bankwriter::SampleEncoding::pcm16));
        bankwriter::Zone zone;
        zone.sampleIndex = sample;
        zone.length = 48000;
        bank.addItem ("Map", bankwriter::encodeZoneTable ({ zone }));
        // Keymap 1: delta-coded stereo (the renderer family of the line-glide model).
        const int stereo = bank.addSample (
            bankwriter::encodeSample (bankwriter::sineWave (48000, 2, 220.0, 48000), 2, 48000, bankwriter::SampleEncoding::delta, 24000));
        bankwriter::Zone stereoZone = zone;
        stereoZone.sampleIndex = stereo;
        // 24000 frames hold exactly 110 cycles of the 220 Hz sine at 48 kHz, so a jump back by the
        // loop length lands on the same phase.
        stereoZone.loopLength = 24000;
        bank.addItem ("Stereo", bankwriter::encodeZoneTable ({ stereoZone }));
        // Keymap 2: a one-shot of 4800 frames of 0.5 that ends in 4800 frames of silence.
        std::vector<float> fading (9600, 0.0f);
        std::fill (fading.begin(), fading.begin() + 4800, 0.5f);
        bankwriter::Zone fadingZone = zone;
        fadingZone.sampleIndex = bank.addSample (bankwriter::encodeSample (fading, 1, 48000, bankwriter::SampleEncoding::pcm16));
        fadingZone.length = 9600;
        bank.addItem ("Fading", bankwriter::encodeZoneTable ({ fadingZone }));
        // Tuning bank 2, item 0: an external tuning file that raises key 60 by 50 cents.
        bankwriter::BankBuilder tunings (4, "Tunings");
        tunings.addExternalItem ("Stretch", 3);
        const auto path = contenttest::writeContent (folder, { { "S/000Tape", bank.build(), {} }, { "T/002Tun", tunings.build(), {} } });
        // Equal temperament puts key n at 100 n cents, so key 60 moves from 6000 to 6050 while key
        // 62 stays at 6200. The file is written before content is opened, so that it is there to
        // be found.
        bankwriter::writeFile (folder.file ("000 Stretch.tun"), bankwriter::makeTuningText ({ { 60, 6050.0 }, { 62, 6200.0 } }));
        ASSERT_TRUE (content.open (path.c_str()));
        content.prepareBuses (rate, blockSize);
        engine = std::make_unique<Kalix> (&content, 1, 0, nullptr, &host);
        engine->setEffectFactory (&createEffect);
        engine->setParameter (0, EngineGlobal::Volume, 1.0f); // master level
        engine->prepare (rate, blockSize);
        setupSampleElement (0);
        // Comes after the keymap is chosen, so that its sample data is in place before the first
        // note. A negative result fails the set-up.
        ASSERT_GE (contenttest::streamUntilIdle (content), 0);
        outputs[0] = left.data();
        outputs[1] = right.data();
    }

    // The engine was given pointers to content and host, so it goes while both still exist.
    void TearDown() override { engine.reset(); }

    void setupSampleElement (int e)
    {
        namespace ep = ElementParameter;
        const int part = e + 1;
        auto samplePage = [] (int slot) { return ep::pageIndex (KalixElement::sampleType, slot); };
        // The value times 15.9 gives 2.05; the extra 0.05 keeps float rounding from landing just
        // below 2 and selecting type 1.
        engine->setParameter (part, ep::ElementType, 2.05f / 15.9f); // sample element
        engine->setParameter (part, ep::Mute, 0.0f);
        engine->setParameter (part, samplePage (ep::SampleBank), 0.0f);
        engine->setParameter (part, samplePage (ep::SampleWave), 0.0f); // keymap 0
        engine->setParameter (part, samplePage (ep::Formant), 0.5f);
        engine->setParameter (part, samplePage (ep::SampleVelocity), 0.5f);
        engine->setParameter (part, ep::FilterMode, 0.0f); // filter off
        engine->setParameter (part, ep::AmpAttack, 0.0f);  // instant
        engine->setParameter (part, ep::AmpRelease, 0.0f); // instant
    }

    void midi (std::initializer_list<int> bytes)
    {
        uint8_t b[8] {};
        int i = 0;
        for (int x : bytes)
            if (i < 8)
                b[i++] = (uint8_t) x;
        engine->handleMidiMessage (b, false);
    }
    // A positive offset goes ahead of the note as 0x70 with two 7-bit halves: 300 becomes 2 and
    // 44, since 2 × 128 + 44 = 300. Offsets must stay below 16384 for the high half to fit in 7
    // bits.
    void noteOn (int key, int velocity = 100, int offset = 0)
    {
        if (offset > 0)
            midi ({ 0x70, offset >> 7, offset & 127, 0x90, key, velocity });
        else
            midi ({ 0x90, key, velocity });
    }
    void noteOff (int key, int offset = 0)
    {
        if (offset > 0)
            midi ({ 0x70, offset >> 7, offset & 127, 0x80, key, 0 });
        else
            midi ({ 0x80, key, 0 });
    }

    // One host block: deferred starts, then the render.
    void block (int n = blockSize)
    {
        // n may be at most 4096, the size of the buffers, which are cleared whole so that nothing
        // from a longer earlier block remains.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        engine->processPendingNotes();
        engine->render (outputs, n, 0.0);
    }

    const KalixVoice& voiceOfSlot (int slot) { return engine->getVoice (engine->getSlot (slot).voice); }

    // The slot list holds a permutation of the voices, sorted by element among the active ones.
    ::testing::AssertionResult slotsAreConsistent()
    {
        bool seen[Kalix::numVoices] {};
        // There are as many slots as voices, so if each slot holds a valid voice not seen before,
        // no voice is left out.
        for (int i = 0; i < Kalix::numVoices; ++i)
        {
            const int v = engine->getSlot (i).voice;
            if (v < 0 || v >= Kalix::numVoices || seen[v])
                return ::testing::AssertionFailure() << "voice " << v << " twice or out of range at " << i;
            seen[v] = true;
        }
        // With no or one active voice there is nothing to compare. Neighbours may share an
        // element, and slots past the active count are not checked for order.
        for (int i = 1; i < engine->getActiveVoiceCount(); ++i)
            if (engine->getSlot (i - 1).element > engine->getSlot (i).element)
                return ::testing::AssertionFailure() << "slot " << i << " out of element order";
        return ::testing::AssertionSuccess();
    }

    // Members are destroyed in reverse order, so content goes before the folder that holds its
    // files.
    contenttest::TempFolder folder;
    KalixContent content;
    CountingHost host;
    std::unique_ptr<Kalix> engine;
    std::vector<float> left = std::vector<float> (4096), right = std::vector<float> (4096);
    float* outputs[2] {};
};
