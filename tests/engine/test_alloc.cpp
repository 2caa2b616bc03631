// Voice allocation, stealing, the voice budget and the slot list.

#include "engine/EngineGlobals.h"
#include "SampleEngineSupport.h"

#include <cmath>
#include <cstdlib>

namespace
{
float voiceLimitValue (int limit) { return ((float) (limit - 1) + 0.5f) / 95.9f; }
} // namespace

TEST_F (SampleEngine, StealingWithHeadroomReleasesTheOldestInItsOwnSlot)
{
    engine->setParameter (0, EngineGlobal::VoiceLimit, voiceLimitValue (2));
    engine->setVoicePolicy (engine->getPolyMode(), 20);
    ASSERT_EQ (engine->getVoiceLimit(), 2);
    noteOn (60);
    block();
    noteOn (62);
    block();
    noteOn (64);
    ASSERT_EQ (engine->getActiveVoiceCount(), 3);
    int releasing = -1;
    for (int i = 0; i < 3; ++i)
        if (voiceOfSlot (i).state == KalixVoice::releasing)
            releasing = i;
    ASSERT_GE (releasing, 0);
    EXPECT_EQ (engine->getSlot (releasing).key, 60);
    EXPECT_EQ (engine->getSlot (releasing).gateKey, 0);
    EXPECT_EQ (host.ended, 0);
    EXPECT_TRUE (slotsAreConsistent());
    for (int i = 0; i < 10; ++i)
        block();
    EXPECT_EQ (engine->getActiveVoiceCount(), 2); // the stolen voice faded and left
    EXPECT_EQ (host.ended, 1);
}

TEST_F (SampleEngine, WithoutHeadroomTheChosenSlotIsReusedInPlace)
{
    engine->setParameter (0, EngineGlobal::VoiceLimit, voiceLimitValue (2));
    engine->setVoicePolicy (engine->getPolyMode(), 0);
    noteOn (60);
    block();
    noteOn (62);
    block();
    const int voiceOf60 = engine->getSlot (0).key == 60 ? engine->getSlot (0).voice : engine->getSlot (1).voice;
    noteOn (64);
    EXPECT_EQ (engine->getActiveVoiceCount(), 2);
    EXPECT_EQ (host.ended, 1);
    int keys = 0;
    for (int i = 0; i < 2; ++i)
        keys |= 1 << (engine->getSlot (i).key - 60);
    EXPECT_EQ (keys, (1 << 2) | (1 << 4));
    // The slot of key 64 carries the voice that played key 60.
    for (int i = 0; i < 2; ++i)
    {
        if (engine->getSlot (i).key == 64)
        {
            EXPECT_EQ (engine->getSlot (i).voice, voiceOf60);
        }
    }
    block();
    EXPECT_TRUE (slotsAreConsistent());
}

TEST_F (SampleEngine, BudgetStealSparesLoudVoices)
{
    noteOn (60);
    noteOn (64);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 2);
    engine->stealVoice (0, true, -1); // held voices are loud: class 0 leaves them
    engine->stealVoice (1, true, -1);
    engine->stealVoice (2, true, -1);
    EXPECT_EQ (engine->getActiveVoiceCount(), 2);
    engine->stealVoice (3, false, -1); // any other class takes the quietest
    int releasing = 0;
    for (int i = 0; i < engine->getActiveVoiceCount(); ++i)
        releasing += voiceOfSlot (i).state == KalixVoice::releasing;
    EXPECT_EQ (releasing, 1);

    // A released voice that faded is quiet enough for class 0.
    for (int i = 0; i < 3; ++i)
        block();
    noteOn (67);
    block();
    midi ({ 0x80, 67, 0 });
    block();
    const int before = engine->getActiveVoiceCount();
    engine->stealVoice (0, true, -1);
    EXPECT_LE (engine->getActiveVoiceCount(), before);

    // With a sequence limit the first slot whose sequence is below it goes, loud or not.
    const int count = engine->getActiveVoiceCount();
    ASSERT_GT (count, 0);
    engine->stealVoice (0, true, 96 - 1);
    EXPECT_EQ (engine->getActiveVoiceCount(), count - 1);
}

TEST_F (SampleEngine, BudgetRefusalAndFullPendingRingDropStarts)
{
    host.allowStarts = false;
    noteOn (60);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
    host.allowStarts = true;

    // 64 starts wait in the ring; the 65th is dropped.
    for (int e = 1; e < 4; ++e)
        setupSampleElement (e);
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    for (int k = 0; k < 22; ++k)
        noteOn (30 + k); // four elements: 88 starts wanted
    EXPECT_EQ (engine->getPendingCount(), Kalix::pendingRingSize);
    // Slots stop at the voice limit plus the headroom; beyond it starts reuse slots in place.
    EXPECT_EQ (engine->getActiveVoiceCount(), engine->getVoiceLimit() + engine->getStealHeadroom());
    block();
    EXPECT_EQ (engine->getPendingCount(), 0);
    EXPECT_TRUE (slotsAreConsistent());
}

TEST_F (SampleEngine, SlotListStaysSortedUnderRandomPlaying)
{
    for (int e = 1; e < 3; ++e)
        setupSampleElement (e);
    engine->setParameter (0, EngineGlobal::VoiceLimit, voiceLimitValue (6));
    engine->setVoicePolicy (engine->getPolyMode(), 3);
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);

    std::srand (7);
    bool down[128] {};
    for (int step = 0; step < 400; ++step)
    {
        const int key = 48 + std::rand() % 24;
        const int offset = std::rand() % 400;
        if (down[key])
            noteOff (key, std::rand() % 2 ? offset : 0);
        else
            noteOn (key, 1 + std::rand() % 127, std::rand() % 2 ? offset : 0);
        down[key] = ! down[key];
        if (step % 17 == 0)
            midi ({ 0xB0, 64, std::rand() % 2 ? 127 : 0 });
        ASSERT_TRUE (slotsAreConsistent()) << step;
        ASSERT_LE (engine->getActiveVoiceCount(), engine->getVoiceLimit() + engine->getStealHeadroom());
        if (step % 3 == 0)
        {
            block (64 + std::rand() % 400);
            ASSERT_TRUE (slotsAreConsistent()) << step;
            for (int i = 0; i < engine->getActiveVoiceCount(); ++i)
                ASSERT_LT (voiceOfSlot (i).state, KalixVoice::freeState) << "free voice left in an active slot";
        }
    }
    for (float s : left)
        ASSERT_TRUE (std::isfinite (s));
}

TEST_F (SampleEngine, UnloadWaitsForTheVoiceThatPlaysTheItem)
{
    auto* bank = content.getBank (0, 2);
    ASSERT_NE (bank, nullptr);
    noteOn (60);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    EXPECT_EQ (bank->getReferenceCount (0, false), 1);
    engine->setParameter (1, ElementParameter::pageIndex (KalixElement::sampleType, ElementParameter::SampleWave),
                          1.05f / 128.9f); // another keymap: the old one may go
    engine->serviceUnloadRequests();
    EXPECT_EQ (bank->getReferenceCount (0, false), 1); // still playing
    noteOff (60);
    for (int i = 0; i < 10 && engine->getActiveVoiceCount() > 0; ++i)
        block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 0);
    engine->serviceUnloadRequests();
    EXPECT_EQ (bank->getReferenceCount (0, false), 0);
}

TEST_F (SampleEngine, ThirdRepeatOfAKeyIsStolenFirst)
{
    engine->setParameter (0, EngineGlobal::VoiceLimit, voiceLimitValue (4));
    engine->setVoicePolicy (engine->getPolyMode(), 0);
    noteOn (50); // the oldest, otherwise the first to go
    block();
    for (int i = 0; i < 3; ++i)
    {
        noteOn (60);
        block();
    }
    ASSERT_EQ (engine->getActiveVoiceCount(), 4);
    noteOn (60);
    // A fourth note on key 60 while three voices play it: those three lose 2 of priority, so one
    // of them is reused rather than the older key 50.
    bool has50 = false;
    int repeats = 0;
    for (int i = 0; i < engine->getActiveVoiceCount(); ++i)
    {
        has50 = has50 || engine->getSlot (i).key == 50;
        repeats += engine->getSlot (i).key == 60;
    }
    EXPECT_TRUE (has50);
    EXPECT_EQ (repeats, 3);
    EXPECT_EQ (host.ended, 1);
}

// Housekeeping closes the gap a removal leaves and goes on with the next index, so the slot that
// moved into the removed one's place is looked at only in the next segment.
TEST_F (SampleEngine, TheSlotMovedIntoARemovedOnesPlaceWaitsForTheNextSegment)
{
    noteOn (60);
    noteOn (62);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 2);
    noteOff (60);
    noteOff (62);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    EXPECT_EQ (voiceOfSlot (0).state, KalixVoice::releasing);
    EXPECT_LT (voiceOfSlot (0).ampLevel, 5.0e-4f); // it faded out in the same segment
    block();
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
    EXPECT_EQ (host.ended, 2);
}

// Each rendered segment moves every kept note's loudness estimate once: a held note's estimate is
// its weight, which falls by 0.999 a segment, also for the notes after a slot removed in it.
TEST_F (SampleEngine, LoudnessEstimatesMoveOncePerSegment)
{
    for (int key : { 60, 62, 64 })
        noteOn (key);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 3);
    int sequenceOf[3] {};
    for (int i = 0; i < 3; ++i)
        sequenceOf[(engine->getSlot (i).key - 60) / 2] = engine->getSlot (i).sequence;
    const auto loudness = [&] (int key) { return engine->getNoteLoudness (sequenceOf[(key - 60) / 2]); };

    for (int segment = 0; segment < 3; ++segment)
    {
        const float before = loudness (60);
        block();
        EXPECT_EQ (loudness (60), before * 0.999f);
        EXPECT_EQ (loudness (64), loudness (60));
    }

    noteOff (62); // its slot leaves in the next segment; the slots after it still move once
    const float held = loudness (60);
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 2);
    EXPECT_EQ (loudness (60), held * 0.999f);
    EXPECT_EQ (loudness (64), held * 0.999f);
    block();
    EXPECT_EQ (loudness (64), held * 0.999f * 0.999f);
}

// A one-shot played to its end leaves its slot once its filter has rung out, with the key still
// held; until then it stays.
TEST_F (SampleEngine, AHeldOneShotLeavesWhenItsSampleEndsAndItsFilterRingsOut)
{
    namespace ep = ElementParameter;
    engine->setParameter (1, ep::pageIndex (KalixElement::sampleType, ep::SampleWave), 2.05f / 128.9f); // the fading one-shot
    engine->setParameter (1, ep::FilterMode, 1.05f / 15.9f);                                            // a filter that rings
    ASSERT_GE (contenttest::streamUntilIdle (content), 0);
    noteOn (60); // the root key: one sample a frame, 9600 frames
    for (int i = 0; i < 9600 / blockSize - 1; ++i)
        block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    ASSERT_EQ (voiceOfSlot (0).state, KalixVoice::gateHeld);
    int blocks = 0;
    while (engine->getActiveVoiceCount() > 0 && blocks < 20)
    {
        block();
        ++blocks;
    }
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
    EXPECT_LE (blocks, 3);
    EXPECT_EQ (host.ended, 1);
}

// A modulation slot the element sets up anew reaches its sounding voices in the segment after.
TEST_F (SampleEngine, AModulationSlotSetUpAnewReachesTheSoundingVoice)
{
    namespace ep = ElementParameter;
    noteOn (60);
    block();
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    const KalixElement& el = *engine->getElement (0);
    const int stampBefore = voiceOfSlot (0).modulationStamp;
    ASSERT_EQ (stampBefore, el.modulationStamp);

    engine->setParameter (1, ep::modSlotField (2, ep::ModSlotDestination), 5.0f / 15.9f); // amplitude
    engine->setParameter (1, ep::modSlotField (2, ep::ModSlotModifier), 60.0f / 71.9f);   // slots 0-2 in use
    ASSERT_NE (el.modulationStamp, stampBefore);
    ASSERT_EQ (el.modulationStamp & 0xFF, 2);
    block();
    EXPECT_EQ (voiceOfSlot (0).modulationStamp, el.modulationStamp);
    EXPECT_EQ (voiceOfSlot (0).slotCount, el.activeModulationSlots);
    EXPECT_EQ (voiceOfSlot (0).slotCount, 3);
}

// The voice that moves into the place of one removed in the same segment as a slot's new set-up
// is left out of that segment's refresh: it takes the slot in the segment after.
TEST_F (SampleEngine, AModulationSlotSetUpAnewReachesTheVoiceThatMovedUp)
{
    namespace ep = ElementParameter;
    noteOn (60);
    noteOn (64);
    block();
    block();
    ASSERT_EQ (engine->getActiveVoiceCount(), 2);
    ASSERT_EQ (engine->getSlot (0).key, 60);
    const KalixElement& el = *engine->getElement (0);
    noteOff (60);
    // A new set-up before every segment, until the released voice leaves.
    int segments = 0;
    for (; engine->getActiveVoiceCount() == 2 && segments < 2000; ++segments)
    {
        engine->setParameter (1, ep::modSlotField (2, ep::ModSlotDestination), (float) (1 + segments % 2) / 15.9f);
        block (64);
    }
    ASSERT_EQ (engine->getActiveVoiceCount(), 1);
    ASSERT_EQ (engine->getSlot (0).key, 64);
    ASSERT_NE (voiceOfSlot (0).modulationStamp, el.modulationStamp);
    block (64);
    EXPECT_EQ (voiceOfSlot (0).modulationStamp, el.modulationStamp);
}
