// The engine and its elements over a real content file built with the bank writer.

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "EngineTestSupport.h"
#include "effects/EffectFactory.h"
#include "content/test_content_support.h"

#include <gtest/gtest.h>

#include <cstring>

using bankwriter::BankBuilder;
using contenttest::TempFolder;

namespace
{
// Lays out a phrase record by hand as 126 words of four bytes. Words not written stay 0 and are
// recalled as 0 when their flag is set, which the scene test relies on for the second step value.
bankwriter::Bytes phraseRecord (int flags, float knob1, float arpMode, float firstStepNote)
{
    bankwriter::Bytes data (126 * 4, 0);
    // Takes an index in words, not bytes: word 10 covers bytes 40 to 43. Copying the bytes avoids
    // treating the byte buffer as an array of another type.
    auto putWord = [&data] (int word, const void* value) { std::memcpy (data.data() + 4 * word, value, 4); };
    const int32_t f = flags;
    putWord (10, &f);
    putWord (11, &knob1);
    // The settings start at word 23 with global 17, so global 19 lands in word 25 and global 23,
    // below, in word 29.
    putWord (23 + 19 - 17, &arpMode);
    const float ignored = 0.9f;
    putWord (23 + 23 - 17, &ignored); // global 23 is not recalled
    putWord (43, &firstStepNote);
    return data;
}

// A short sine as 16-bit data. Each call is added to the bank as an item of its own, so the two
// zones can be told apart by their data.
bankwriter::Bytes sample()
{
    return bankwriter::encodeSample (bankwriter::sineWave (64, 1, 440.0, 44100), 1, 44100, bankwriter::SampleEncoding::pcm16);
}
} // namespace

// Holds three small banks, for samples, phrases and tunings. The first argument of each
// BankBuilder is the content type that the tests later pass to the lookups, such as 2 for samples
// and 4 for tunings.
struct EngineWithContent : public ::testing::Test
{
    void SetUp() override
    {
        BankBuilder keys (2, "Keys");
        // The samples go in before the zone table because the zones store the indices returned
        // here.
        low = keys.addSample (sample());
        high = keys.addSample (sample());
        bankwriter::Zone lowZone, highZone;
        // Splits the keyboard: keys up to 59 belong to the low sample and key 60 upwards to the
        // high one.
        lowZone.upperNote = 59;
        lowZone.sampleIndex = low;
        highZone.sampleIndex = high;
        keys.addItem ("Map", bankwriter::encodeZoneTable ({ lowZone, highZone }));

        BankBuilder phrases (6, "Phrases");
        phrases.addEmptyItem ("None");
        phrases.addItem ("Scene", phraseRecord (3, 0.25f, 0.4f, 0.75f));
        // Three words only, so even the flags in word 10 lie beyond the end of this record.
        phrases.addItem ("Short", bankwriter::Bytes (12, 0));

        BankBuilder tunings (4, "Tunings");
        tunings.addEmptyItem ("Equal");

        // The digits in an entry's name give the bank number: the tunings are reached as bank 2,
        // the other two as bank 0.
        const auto path = contenttest::writeContent (
            folder,
            { { "S/000Keys", keys.build(), {} }, { "P/000Phrases", phrases.build(), {} }, { "T/002Tunings", tunings.build(), {} } });
        ASSERT_TRUE (content.open (path.c_str()));
        content.prepareBuses (48000.0f, 256);
        engine = std::make_unique<Kalix> (&content, 1, 0, nullptr, nullptr);
        engine->setEffectFactory (&createEffect);
        engine->prepare (48000.0f, 256);
    }

    void TearDown() override { engine.reset(); }

    TempFolder folder;
    KalixContent content;
    std::unique_ptr<Kalix> engine;
    int low = 0, high = 0;
};

TEST_F (EngineWithContent, SampleElementFindsItsZone)
{
    namespace ep = ElementParameter;
    auto samplePage = [] (int slot) { return ep::pageIndex (KalixElement::sampleType, slot); };
    // Parts count from 1 for elements, as part 0 addresses the engine's globals.
    const int part = 6;                                          // element 5
    engine->setParameter (part, ep::ElementType, 2.05f / 15.9f); // sample element
    engine->setParameter (part, ep::Mute, 0.0f);
    engine->setParameter (part, samplePage (ep::SampleBank), 0.0f);
    engine->setParameter (part, samplePage (ep::SampleWave), 0.0f);     // keymap 0
    engine->setParameter (part, samplePage (ep::Formant), 0.5f);        // no formant offset
    engine->setParameter (part, samplePage (ep::SampleVelocity), 0.5f); // no velocity offset of the zone key
    KalixElement& el = *engine->getElement (5);
    EXPECT_EQ (el.sampleSelection & 0xFFFF, 0);
    ASSERT_NE (el.sampleItem, nullptr);
    // Streams until nothing is pending, so the sample data is in place before the zones are looked
    // up.
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    auto* bank = content.getBank (0, 2);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getReferenceCount (0, false), 1);

    // Asking whether a note is accepted also stores the data of the matching zone in
    // currentItemData. Key 60 is just above the split and finds the high sample, key 50 the low
    // one.
    EXPECT_EQ (el.acceptsNote (60, 100, 0, true), 10000 * 10000);
    EXPECT_EQ (el.currentItemData, content.getItemData (2, 0, high));
    EXPECT_GT (el.acceptsNote (50, 100, 0, true), 0);
    EXPECT_EQ (el.currentItemData, content.getItemData (2, 0, low));
    // Rules out that the comparison above passed because both pointers were null.
    EXPECT_NE (el.currentItemData, nullptr);

    // Leaving the sample type releases the keymap through the engine's unload queue.
    engine->setParameter (part, ep::ElementType, 4.05f / 15.9f);
    EXPECT_EQ (el.sampleSelection & 0xFF, 128);
    EXPECT_EQ (bank->getReferenceCount (0, false), 1); // waits for the 20 Hz service
    // Called directly here in place of the periodic service; the reference is dropped in this call
    // and not when the type changes.
    engine->serviceUnloadRequests();
    EXPECT_EQ (bank->getReferenceCount (0, false), 0);
}

TEST_F (EngineWithContent, PhraseSelectionRecallsTheScene)
{
    engine->setParameter (0, EngineGlobal::PhraseBank, 0.0f);
    engine->setParameter (0, EngineGlobal::PhraseSelect, 1.05f / 128.9f); // bank 0, item 1
    EXPECT_FLOAT_EQ (engine->getParameter (0, EngineGlobal::Knob1), 0.25f);
    EXPECT_FLOAT_EQ (engine->getParameter (0, EngineGlobal::ArpeggiatorMode), 0.4f);
    EXPECT_FLOAT_EQ (engine->getParameter (0, EngineGlobal::ArpeggiatorStepFirst), 0.75f);
    // The record carries 0.9 for this global, so reading 0.8 shows that the word was passed over.
    EXPECT_FLOAT_EQ (engine->getParameter (0, EngineGlobal::ArpeggiatorRate), 0.8f);          // not recalled
    EXPECT_FLOAT_EQ (engine->getParameter (0, EngineGlobal::ArpeggiatorStepFirst + 1), 0.0f); // words 44.. were zero

    // Bank and item both 0 keep the current phrase.
    engine->setParameter (0, EngineGlobal::Knob1, 0.6f);
    // Knob 1 now holds 0.6 where the scene has 0.25, so recalling the scene again would be
    // noticed.
    engine->setParameter (0, EngineGlobal::PhraseSelect, 0.0f);
    EXPECT_FLOAT_EQ (engine->getParameter (0, EngineGlobal::Knob1), 0.6f);

    // A record too short for the words it flags recalls nothing and reads nothing beyond it.
    engine->setParameter (0, EngineGlobal::PhraseSelect, 2.05f / 128.9f);
    EXPECT_FLOAT_EQ (engine->getParameter (0, EngineGlobal::Knob1), 0.6f);
    for (int tick = 0; tick < 6; ++tick)
        content.disposeTick(); // the replaced record is freed here
}

TEST_F (EngineWithContent, TuningTextsComeFromTheArchive)
{
    char out[128];
    // The text is made for the value passed in, before the parameter itself is set.
    engine->getParameterText (0, EngineGlobal::TuningABank, out, 2.05f / 128.9f);
    EXPECT_EQ (std::string (out), content.getItemName (4, 2, -1));
    EXPECT_FALSE (std::string (out).empty());
    // The item text depends on the bank in force, so bank 2 is set first; value 0 then names its
    // first item.
    engine->setParameter (0, EngineGlobal::TuningABank, 2.05f / 128.9f);
    engine->getParameterText (0, EngineGlobal::TuningAItem, out, 0.0f);
    EXPECT_STREQ (out, "Equal");
}
