// A patch read from a content bank plays: its sample element sounds, the note guard holds notes
// back while the load settles, its edit map changes the sound, and unloading silences it.

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "engine/EngineSharedState.h"
#include "effects/EffectFactory.h"
#include "content/test_content_support.h"
#include "test_patch_support.h"

#include "engine/Kalix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr float rate = 48000.0f;

// A model-101 patch with one sample element over keymap 0 of sample bank 0, on the element's
// own defaults otherwise.
PatchBytes tapePatch()
{
    EngineSharedState shared;
    KalixElement defaults (nullptr, nullptr, &shared, 1);
    PatchBytes p (1);
    p.setName ("TP00CL00");
    p.setFallbackModel();
    p.setGlobal (EngineGlobal::Volume, 1.0f);
    for (int j = 0; j < 256; ++j)
        p.setElement (0, j, defaults.params[j]);
    namespace ep = ElementParameter;
    p.setElement (0, ep::ElementType, choice (KalixElement::sampleType, 15.9f));
    p.setElement (0, ep::Mute, 0.0f);
    p.setElement (0, ep::SampleBank, 0.0f);     // sample bank 0
    p.setElement (0, ep::SampleWave, 0.0f);     // keymap 0
    p.setElement (0, ep::Formant, 0.5f);        // no formant shift
    p.setElement (0, ep::SampleVelocity, 0.5f); // no velocity offset of the zone key
    p.setElement (0, ep::FilterMode, 0.0f);     // filter off
    p.setElement (0, ep::AmpAttack, 0.0f);      // instant
    p.setElement (0, ep::AmpRelease, 0.0f);     // instant
    return p;
}
} // namespace

struct PatchSound : public ::testing::Test
{
    void SetUp() override
    {
        bankwriter::BankBuilder samples (2, "Tape");
        const int sample =
            samples.addSample (bankwriter::encodeSample (std::vector<float> (48000, 0.5f), 1, 48000, bankwriter::SampleEncoding::pcm16));
        bankwriter::Zone zone;
        zone.sampleIndex = sample;
        zone.length = 48000;
        samples.addItem ("Map", bankwriter::encodeZoneTable ({ zone }));
        bankwriter::BankBuilder patches (1, "Patches");
        patches.addItem ("TP00CL00", tapePatch().bytes);
        const auto path =
            contenttest::writeContent (folder, { { "S/000Tape", samples.build(), {} }, { "P/000Patches", patches.build(), {} } });
        ASSERT_TRUE (content.open (path.c_str()));
        content.prepareBuses (rate, blockSize);
        engine = std::make_unique<Kalix> (&content, 1, 0, nullptr, nullptr);
        engine->setEffectFactory (&createEffect);
        engine->setFallbackModel (101);
        engine->prepare (rate, blockSize);
        outputs[0] = left.data();
        outputs[1] = right.data();
    }

    void TearDown() override { engine.reset(); }

    bool loadFromBank (bool guardNotes)
    {
        int32_t bytes = 0;
        void* item = content.getBank (0, 1)->readItemData (0, &bytes);
        if (item == nullptr)
            return false;
        const PatchRecord record { item, bytes };
        const bool loaded = engine->loadPatch (&record, guardNotes);
        KalixContent::freeItem (item);
        return loaded;
    }

    void note (int status, int key, int velocity)
    {
        const uint8_t bytes[3] = { (uint8_t) status, (uint8_t) key, (uint8_t) velocity };
        engine->handleMidiMessage (bytes, false);
    }

    // Peak of the left channel over one block.
    float block()
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        engine->processPendingNotes();
        engine->render (outputs, blockSize, 0.0);
        float peak = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            peak = std::max (peak, std::fabs (left[i]));
        return peak;
    }

    contenttest::TempFolder folder;
    KalixContent content;
    std::unique_ptr<Kalix> engine;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    float* outputs[2] {};
};

TEST_F (PatchSound, ALoadedPatchPlaysAfterTheNoteGuard)
{
    ASSERT_TRUE (loadFromBank (true));
    EXPECT_STREQ (engine->getPatchName(), "TP00CL00");
    ASSERT_EQ (engine->getEditMapCount(), 13);
    EXPECT_EQ (engine->getEditMapEntry (261)->targets[0].element, 0);

    // While the load settles note-ons are ignored.
    note (0x90, 60, 100);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
    EXPECT_LT (block(), 1.0e-6f); // only the mix buses' denormal guard

    for (int tick = 0; tick < 8 && engine->isPatchLoadGuardActive(); ++tick)
    {
        contenttest::streamUntilIdle (content);
        engine->serviceUnloadRequests();
    }
    ASSERT_FALSE (engine->isPatchLoadGuardActive());

    note (0x90, 60, 100);
    EXPECT_EQ (engine->getActiveVoiceCount(), 1);
    block();
    EXPECT_GT (block(), 0.01f);
    note (0x80, 60, 0);
}

TEST_F (PatchSound, EditMapLevelAndUnloading)
{
    ASSERT_TRUE (loadFromBank (false));
    contenttest::streamUntilIdle (content);

    note (0x90, 60, 127);
    block();
    const float full = block();
    ASSERT_GT (full, 0.01f);

    // "Vel->Amp" (edit parameter 265) maps 0..1 onto velocity-to-level 0.5..1: at 0 the level no
    // longer follows velocity, so a soft note gets as loud as a hard one.
    note (0x80, 60, 0);
    for (int i = 0; i < 4; ++i)
        block();
    engine->setEditParameter (265, 0.0f);
    EXPECT_FLOAT_EQ (engine->getParameter (1, ElementParameter::AmpVelocityToLevel), 0.5f);
    note (0x90, 62, 20);
    block();
    const float softFlat = block();
    note (0x80, 62, 0);
    for (int i = 0; i < 4; ++i)
        block();
    engine->setEditParameter (265, 1.0f);
    EXPECT_FLOAT_EQ (engine->getParameter (1, ElementParameter::AmpVelocityToLevel), 1.0f);
    note (0x90, 62, 20);
    block();
    const float softScaled = block();
    EXPECT_GT (softFlat, 0.0f);
    EXPECT_GT (softScaled, 0.0f);
    EXPECT_GT (softFlat, 1.5f * softScaled);
    note (0x80, 62, 0);
    for (int i = 0; i < 4; ++i)
        block();

    // Unloading leaves no element in use: a new note does not sound.
    ASSERT_TRUE (engine->loadPatch (nullptr, false));
    note (0x90, 64, 100);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
    block();
    EXPECT_LT (block(), 1.0e-6f);
}
