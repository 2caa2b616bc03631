// The generator voices through the engine, over a content file with wavetables and drawbar sets.

#include "engine/EngineGlobals.h"
#include "SampleEngineSupport.h"
#include "effects/EffectFactory.h"
#include "SynthTestSupport.h"

#include <gtest/gtest.h>

using namespace synthtest;
namespace ep = ElementParameter;

namespace
{
// A wheel completes 1, 2, 4 or 8 sine cycles over its 128 steps, by wheel number modulo 4; wheel
// 6, for example, gives 1 << 2 = 4 cycles of 32 steps. The amplitude starts at 9000 and grows by
// 300 per pitch class.
Bytes organSet()
{
    return drawbarSet (128, 0.0f,
                       [] (int c, int wheel, int step)
                       { return (int) (std::sin (2.0 * M_PI * (double) step * (1 << (wheel % 4)) / 128.0) * (9000 + 300 * c)); });
}

// A drawbar set whose wheel lengths run past the item's end.
Bytes brokenSet()
{
    Bytes b = organSet();
    // Overwrites a single 32-bit word, at byte offset 4 × its word index, with 1 << 20 = 1048576.
    // The rest stays as organSet() built it, so a refusal can be traced to this length.
    ContentBankFormat::writeI32 (b.data() + 4 * (ContentBankFormat::DrawbarSet::lengthWord + 5), 1 << 20);
    return b;
}
} // namespace

// The test parameter is the sample rate. A test picks a generator with element(), sends notes with
// midi() and reads the result from play(); host.started counts voice starts.
struct SynthEngine : public ::testing::TestWithParam<float>
{
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        // The builder's number is the item type, 3 for wavetables and 5 for drawbar sets, and the
        // order of addItem gives the selection number. Both types have an item 0, which the
        // type-change test relies on.
        bankwriter::BankBuilder tables (3, "Tables");
        tables.addItem ("Saw", sawTable());
        tables.addItem ("Short", Bytes (4096, 1)); // far shorter than a wavetable
        bankwriter::BankBuilder organs (5, "Organs");
        organs.addItem ("Organ", organSet());
        organs.addItem ("Silent", drawbarSet (128, 0.0f, [] (int, int, int) { return 0; }));
        organs.addItem ("Broken", brokenSet());
        const auto path =
            contenttest::writeContent (folder, { { "W/000Tables", tables.build(), {} }, { "D/000Organs", organs.build(), {} } });
        ASSERT_TRUE (content.open (path.c_str()));
        rate = GetParam();
        content.prepareBuses (rate, blockSize);
        engine = std::make_unique<Kalix> (&content, 1, 0, nullptr, &host);
        engine->setEffectFactory (&createEffect);
        engine->setParameter (0, EngineGlobal::Volume, 1.0f);
        engine->prepare (rate, blockSize);
        outputs[0] = left.data();
        outputs[1] = right.data();
    }

    // Ends the engine while the content, host and output buffers it was given pointers to still
    // exist. By member order alone, left and right would be destroyed before it.
    void TearDown() override { engine.reset(); }

    // The type goes first because the page slots belong to it, and streaming comes last so the
    // chosen items have been dealt with before a note. A failed ASSERT in here returns from this
    // helper only; the calling test carries on.
    void element (int type, std::initializer_list<std::pair<int, float>> page)
    {
        engine->setParameter (1, ElementParameter::ElementType, typeValue (type));
        engine->setParameter (1, ElementParameter::Mute, 0.0f);
        engine->setParameter (1, ElementParameter::FilterMode, 0.0f); // filter off
        engine->setParameter (1, ElementParameter::AmpAttack, 0.0f);  // instant
        engine->setParameter (1, ElementParameter::AmpRelease, 0.0f); // instant
        for (const auto& p : page)
            engine->setParameter (1, pageIndex (type, p.first), p.second);
        ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    }

    void midi (int status, int key, int velocity)
    {
        const uint8_t b[3] = { (uint8_t) status, (uint8_t) key, (uint8_t) velocity };
        engine->handleMidiMessage (b, false);
    }

    // Renders blocks and returns the left channel.
    std::vector<float> play (int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            // Clearing both channels keeps one block's samples from being counted again in the
            // next.
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            engine->processPendingNotes();
            engine->render (outputs, blockSize, 0.0);
            out.insert (out.end(), left.begin(), left.begin() + blockSize);
        }
        return out;
    }

    float rate = 48000.0f;
    contenttest::TempFolder folder;
    KalixContent content;
    CountingHost host;
    std::unique_ptr<Kalix> engine;
    // The parentheses matter: with braces, blockSize would become the single element of a
    // one-sample vector.
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    float* outputs[2] {};
};

// Gives the parameter value for a selection number: item (1) is 1.5 / 128.9, about 0.0116. Scaled
// back by 128.9 it lands halfway between whole numbers, so float rounding cannot tip it into the
// neighbouring item.
static float item (int index) { return ((float) index + 0.5f) / 128.9f; }

TEST_P (SynthEngine, EveryGeneratorSoundsAndEndsWithItsNote)
{
    struct Case
    {
        int type;
        std::vector<std::pair<int, float>> page;
        int code;
    };
    // The last field is the expected render code. One type can have several: the wavetable
    // oscillator count at 0 gives 32 and at 0.9 gives 33, while the first analog wave at 0.9 with
    // a wavetable gives -3 instead of 5.
    const std::vector<Case> cases = {
        { KalixElement::drawbarType, { { ep::DrawbarBank, item (0) }, { ep::DrawbarSet, item (0) } }, 1 },
        { KalixElement::wavetableType,
          { { ep::WavetableBank, item (0) },
            { ep::WavetableWave, item (0) },
            { ep::WaveSemitones, 0.5f },
            { ep::WaveCents, 0.5f },
            { ep::Osc3Mix, 0.0f },
            { ep::OscillatorCount, 0.0f } },
          32 },
        { KalixElement::wavetableType,
          { { ep::WavetableBank, item (0) },
            { ep::WavetableWave, item (0) },
            { ep::WaveSemitones, 0.5f },
            { ep::WaveCents, 0.5f },
            { ep::OscillatorCount, 0.9f } },
          33 },
        { KalixElement::fmType, { { ep::FmThruMix, 0.3f }, { ep::FmDepth1, 0.3f } }, 4 },
        { KalixElement::analogType,
          { { ep::Osc1Wave, 0.4f }, { ep::Osc1Mix, 1.0f }, { ep::WaveSemitones, 0.5f }, { ep::WaveCents, 0.5f }, { ep::Osc2Mix, 0.0f } },
          5 },
        { KalixElement::analogType,
          { { ep::Osc1Wave, 0.9f },
            { ep::AnalogWavetable, item (0) },
            { ep::Osc1Mix, 1.0f },
            { ep::WaveSemitones, 0.5f },
            { ep::Osc2Mix, 0.5f } },
          -3 },
    };
    // In this order the wavetable elements take over the drawbar element's selection number: the
    // set must be swapped for the wavetable of the same number.
    for (const auto& c : cases)
    {
        // element() takes an initializer_list, which a vector cannot become, so it gets an empty
        // page here. The case's own values follow by hand and need a second round of streaming.
        std::initializer_list<std::pair<int, float>> none {};
        element (c.type, none);
        for (const auto& p : c.page)
            engine->setParameter (1, pageIndex (c.type, p.first), p.second);
        ASSERT_GE (contenttest::streamUntilIdle (content), 0);

        // One engine and host serve all the cases, so starts are compared with the count before
        // this note.
        const int before = host.started;
        midi (0x90, 60, 100);
        const auto x = play (16);
        ASSERT_EQ (host.started, before + 1) << c.type;
        EXPECT_EQ (engine->getVoice (engine->getSlot (0).voice).renderCode, c.code) << c.type;
        ASSERT_TRUE (allFinite (x)) << c.type;
        EXPECT_GT (rms (x, 1024), 1.0e-3) << "type " << c.type << " code " << c.code;

        midi (0x80, 60, 0);
        // 400 blocks are 102400 samples, a little over one second at 96 kHz. Just the last block
        // must be quiet, and no voice may remain to leak into the next case.
        const auto tail = play (400);
        ASSERT_TRUE (allFinite (tail));
        EXPECT_LT (rms (std::vector<float> (tail.end() - blockSize, tail.end())), 1.0e-4) << c.type;
        EXPECT_EQ (engine->getActiveVoiceCount(), 0) << c.type;
    }
}

TEST_P (SynthEngine, DrawbarSoundComesFromTheSelectedSet)
{
    element (KalixElement::drawbarType, { { ep::DrawbarBank, item (0) }, { ep::DrawbarSet, item (1) } }); // "Silent"
    midi (0x90, 60, 100);
    auto x = play (8);
    // The count shows that a voice did start, so the silence comes from the set and not from a
    // missing note.
    EXPECT_EQ (host.started, 1);
    EXPECT_LT (rms (x), 1.0e-6);
    midi (0x80, 60, 0);
    play (400);

    engine->setParameter (1, pageIndex (KalixElement::drawbarType, ep::DrawbarSet), item (0)); // "Organ"
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    midi (0x90, 60, 100);
    x = play (8);
    EXPECT_GT (rms (x, 512), 1.0e-3);
}

TEST_P (SynthEngine, MalformedItemsAreRefusedSafely)
{
    // A drawbar set whose wheels reach past its end never loads: the organ takes no notes.
    element (KalixElement::drawbarType, { { ep::DrawbarBank, item (0) }, { ep::DrawbarSet, item (2) } });
    midi (0x90, 60, 100);
    auto x = play (4);
    EXPECT_EQ (host.started, 0);
    EXPECT_LT (rms (x), 1.0e-6);
    // Releases the key even though no voice started, so it isn't still held when the type changes.
    midi (0x80, 60, 0);

    // A short wavetable never loads either: the voice starts and stays silent.
    element (KalixElement::wavetableType,
             { { ep::WavetableBank, item (0) }, { ep::WavetableWave, item (1) }, { ep::WaveSemitones, 0.5f }, { ep::WaveCents, 0.5f } });
    midi (0x90, 62, 100);
    x = play (4);
    // This is the first start in the test, since the refused organ note added nothing to the
    // count.
    EXPECT_EQ (host.started, 1);
    EXPECT_LT (rms (x), 1.0e-6);
}

// The suite's tests run at each of these rates, including the one defined below, because
// GoogleTest expands the parameters after all tests have registered.
INSTANTIATE_TEST_SUITE_P (Rates, SynthEngine, ::testing::Values (44100.0f, 48000.0f, 96000.0f));

TEST_P (SynthEngine, TypeChangeSwapsADrawbarSetForTheWavetableOfTheSameNumber)
{
    element (KalixElement::drawbarType, { { ep::DrawbarBank, item (0) }, { ep::DrawbarSet, item (0) } });
    // A reference to the engine's own element, so the checks after the type change see its new
    // state.
    const KalixElement& el = *engine->getElement (0);
    EXPECT_EQ (el.waveItemType, 5);
    EXPECT_EQ (el.waveSelection, 0);

    // The type change re-applies the stored slots: the same selection number, now of item type 3.
    engine->setParameter (1, ElementParameter::ElementType, typeValue (KalixElement::wavetableType));
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    EXPECT_EQ (el.waveSelection, 0);
    EXPECT_EQ (el.waveItemType, 3);
    // Comparing pointers shows that the element holds the very item the content returns for type
    // 3, not merely one with the same number.
    EXPECT_EQ (el.waveItem, content.loadItem (3, 0, 0, false));
    ASSERT_NE (el.waveItem, nullptr);
    EXPECT_NE (el.waveItem->load(), nullptr);
}
