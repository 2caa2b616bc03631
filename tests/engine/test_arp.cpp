// The arpeggiator on its own: chord patterns, timing in samples, swing, ties, switching on and
// off, hold and sustain, rate changes and full rings.

#include "ArpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int quarterRate = 10; // division "1/4": one beat per step

// An arpeggiator at 120 bpm and 48 kHz (24000 samples per beat), on, rate 1/4.
struct ArpFixture : public ::testing::Test
{
    ArpDriver drv;

    void SetUp() override
    {
        drv.set (EngineGlobal::ArpeggiatorRate, choice (quarterRate, 20));
        drv.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    }

    void chord (std::initializer_list<int> notes)
    {
        for (int n : notes)
            EXPECT_TRUE (drv.noteOn (n));
    }
};

std::vector<int> firstN (std::vector<int> v, size_t n)
{
    v.resize (std::min (n, v.size()));
    return v;
}
} // namespace

TEST_F (ArpFixture, ChordPatternsOverTwoOctaves)
{
    struct Case
    {
        int mode;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 0, { 60, 64, 67, 72, 76, 79, 60, 64 } },                                 // Up
        { 1, { 79, 76, 72, 67, 64, 60, 79, 76 } },                                 // Down
        { 2, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64, 67, 72, 76, 79 } }, // Up & Down, period 10
        { 3, { 67, 60, 64, 79, 72, 76, 67, 60 } },                                 // As Played (67, 60, 64)
    };
    for (const auto& c : cases)
    {
        ArpDriver d;
        d.set (EngineGlobal::ArpeggiatorRate, choice (quarterRate, 20));
        d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
        d.set (EngineGlobal::ArpeggiatorMode, choice (c.mode, 15));
        d.set (EngineGlobal::ArpeggiatorOctaves, choice (1, 3)); // two octaves
        d.noteOn (67);
        d.noteOn (60);
        d.noteOn (64);
        d.run ((int64_t) 24000 * (int64_t) c.expected.size() + 100, 512);
        EXPECT_EQ (firstN (d.noteOns(), c.expected.size()), c.expected) << "mode " << c.mode;
        EXPECT_FALSE (d.hung);
    }
}

TEST_F (ArpFixture, StepsAreSampleExactWithAnyBlockSize)
{
    std::vector<int64_t> reference;
    for (int block : { 1, 7, 64, 333, 512, 4096, 24000, 30011 })
    {
        ArpDriver d;
        d.set (EngineGlobal::ArpeggiatorRate, choice (quarterRate, 20));
        d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
        d.noteOn (60);
        d.noteOn (64);
        d.run (24000 * 12, block);
        const auto times = d.noteOnTimes();
        ASSERT_GE (times.size(), 11u) << "block " << block;
        EXPECT_EQ (times[0], 24) << "the pattern starts a thousandth of a beat after the key";
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_EQ (times[i] - times[i - 1], 24000) << "block " << block << " step " << i;
        if (reference.empty())
            reference = times;
        EXPECT_EQ (times, reference) << "block " << block;

        // Each note ends after the gate (half a step plus a thousandth of a beat).
        for (const auto& m : d.messages)
            if (m.isNoteOff())
            {
                const auto on =
                    std::find_if (d.messages.rbegin(), d.messages.rend(),
                                  [&] (const ArpMessage& x) { return x.isNoteOn() && x.data1 == m.data1 && x.sample <= m.sample; });
                ASSERT_NE (on, d.messages.rend());
                EXPECT_NEAR ((double) (m.sample - on->sample), 0.501 * 24000.0, 1.0);
            }
    }
}

TEST_F (ArpFixture, SwingLengthensEvenStepsAndShortensOddOnes)
{
    drv.set (EngineGlobal::ArpeggiatorSwing, 1.0f);
    chord ({ 60, 64, 67 });
    drv.run (24000 * 10, 256);
    const auto times = drv.noteOnTimes();
    ASSERT_GE (times.size(), 7u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR ((double) (times[i] - times[i - 1]), (i % 2 == 1) ? 32000.0 : 16000.0, 1.0) << "step " << i - 1;

    // Notes of the long steps last longer in the same proportion.
    std::vector<int64_t> lengths;
    for (size_t i = 0; i < drv.messages.size(); ++i)
        if (drv.messages[i].isNoteOn())
            for (size_t j = i + 1; j < drv.messages.size(); ++j)
                if (drv.messages[j].isNoteOff() && drv.messages[j].data1 == drv.messages[i].data1)
                {
                    lengths.push_back (drv.messages[j].sample - drv.messages[i].sample);
                    break;
                }
    ASSERT_GE (lengths.size(), 4u);
    EXPECT_NEAR ((double) lengths[0], 0.501 * 24000.0 * 4.0 / 3.0, 1.0);
    EXPECT_NEAR ((double) lengths[1], 0.501 * 24000.0 * 2.0 / 3.0, 1.0);

    // Without swing every step is equal.
    ArpDriver plain;
    plain.set (EngineGlobal::ArpeggiatorRate, choice (quarterRate, 20));
    plain.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    plain.noteOn (60);
    plain.noteOn (64);
    plain.run (24000 * 6, 256);
    const auto even = plain.noteOnTimes();
    for (size_t i = 1; i < even.size(); ++i)
        EXPECT_EQ (even[i] - even[i - 1], 24000);
}

TEST_F (ArpFixture, SwingChangeWaitsForAnOddStep)
{
    chord ({ 60, 64 });
    drv.run (24000 + 100, 512); // step 0 played, step 1 already timed
    drv.set (EngineGlobal::ArpeggiatorSwing, 1.0f);
    drv.run (24000 * 6, 512);
    const auto times = drv.noteOnTimes();
    ASSERT_GE (times.size(), 5u);
    // Step 2 was timed when step 1 played; the swing starts with the next odd step index, so
    // the even/odd phase of the pattern holds: step 2 long, step 3 short.
    EXPECT_EQ (times[1] - times[0], 24000);
    EXPECT_EQ (times[2] - times[1], 24000);
    EXPECT_NEAR ((double) (times[3] - times[2]), 32000.0, 1.0);
    EXPECT_NEAR ((double) (times[4] - times[3]), 16000.0, 1.0);
}

TEST_F (ArpFixture, RepeatedNoteIsTied)
{
    drv.set (EngineGlobal::ArpeggiatorGate, 1.0f); // gate: the note outlasts its step
    chord ({ 62 });
    drv.run (24000 * 5 + 100, 300);
    EXPECT_EQ (drv.noteOns(), std::vector<int> { 62 }) << "one note-on, held across the steps";
    EXPECT_EQ (drv.arp.getSoundingCount(), 1);
    EXPECT_GT (drv.arp.getSoundingOffTime (0), 5.0);

    // A note that has ended starts again.
    ArpDriver shortGate;
    shortGate.set (EngineGlobal::ArpeggiatorRate, choice (quarterRate, 20));
    shortGate.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    shortGate.noteOn (62);
    shortGate.run (24000 * 2 + 100, 300);
    EXPECT_EQ (shortGate.noteOns(), (std::vector<int> { 62, 62, 62 }));
}

TEST_F (ArpFixture, SwitchingOnAndOff)
{
    ArpDriver d;
    d.set (EngineGlobal::ArpeggiatorRate, choice (quarterRate, 20));
    d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    d.set (EngineGlobal::ArpeggiatorOn, 1.0f); // no change: no second all-notes-off
    d.run (1000, 100);
    ASSERT_EQ (d.messages.size(), 1u);
    EXPECT_TRUE (d.messages[0].isController (123));
    EXPECT_EQ (d.messages[0].data2, 0);

    d.noteOn (60);
    d.noteOn (64);
    d.set (EngineGlobal::ArpeggiatorGate, 1.0f); // long notes: the last one is still sounding when switched off
    d.run (24000 * 2, 100);
    const int sounding = d.arp.getSoundingCount();
    ASSERT_GT (sounding, 0);
    d.messages.clear();
    d.set (EngineGlobal::ArpeggiatorOn, 0.0f);
    d.run (1000, 100);
    ASSERT_EQ ((int) d.messages.size(), sounding + 1);
    for (int i = 0; i < sounding; ++i)
        EXPECT_TRUE (d.messages[(size_t) i].isNoteOff());
    EXPECT_TRUE (d.messages.back().isController (11));
    EXPECT_EQ (d.messages.back().data2, 127);
    EXPECT_FALSE (d.arp.isRunning());
    EXPECT_EQ (d.arp.getChordCount(), 0);

    // Off: notes pass through untouched, note-offs too.
    EXPECT_FALSE (d.noteOn (60));
    EXPECT_FALSE (d.noteOff (60));
}

TEST_F (ArpFixture, HoldKeepsTheChordUntilANewKey)
{
    drv.set (EngineGlobal::ArpeggiatorHold, 1.0f);
    chord ({ 60, 64 });
    EXPECT_TRUE (drv.noteOff (60));
    EXPECT_TRUE (drv.noteOff (64));
    drv.run (24000 * 3 + 100, 512);
    EXPECT_EQ (drv.noteOns(), (std::vector<int> { 60, 64, 60, 64 }));
    EXPECT_TRUE (drv.arp.isRunning());

    drv.messages.clear();
    drv.noteOn (67); // a fresh chord of one note
    EXPECT_EQ (drv.arp.getChordCount(), 1);
    drv.run (24000 * 3, 512);
    for (int n : drv.noteOns())
        EXPECT_EQ (n, 67);

    // Hold off: the released notes leave, and an empty chord stops with note-offs.
    drv.noteOff (67);
    drv.set (EngineGlobal::ArpeggiatorHold, 0.0f);
    drv.run (24000 * 2, 512);
    EXPECT_FALSE (drv.arp.isRunning());
    for (int b : drv.balance())
        EXPECT_LE (b, 0);
}

TEST_F (ArpFixture, SustainPedalIsConsumedAndKeepsReleasedNotes)
{
    chord ({ 60, 64 });
    EXPECT_TRUE (drv.send (0xB0, 64, 127));
    drv.noteOff (64);
    drv.noteOff (60);
    EXPECT_EQ (drv.arp.getChordCount(), 2);
    drv.run (24000 * 2 + 100, 512);
    EXPECT_TRUE (drv.arp.isRunning());
    EXPECT_FALSE (drv.send (0xB0, 64, 0)) << "the pedal's release passes on to the engine";
    drv.run (24000, 512);
    EXPECT_FALSE (drv.arp.isRunning());
    EXPECT_EQ (drv.arp.getChordCount(), 0);

    // "Ctrl Seq" leaves the pedal alone.
    drv.set (EngineGlobal::ArpeggiatorMode, choice (7, 15));
    EXPECT_FALSE (drv.send (0xB0, 64, 127));
}

TEST_F (ArpFixture, AllNotesOffControllersStopWithoutBeingConsumed)
{
    chord ({ 60, 64 });
    drv.set (EngineGlobal::ArpeggiatorGate, 1.0f);
    drv.run (24000 + 100, 512);
    EXPECT_FALSE (drv.send (0xB0, 123, 0));
    EXPECT_EQ (drv.arp.getChordCount(), 0);
    drv.run (1000, 512);
    EXPECT_FALSE (drv.arp.isRunning());
    for (int b : drv.balance())
        EXPECT_EQ (b, 0);
}

TEST_F (ArpFixture, SeventeenthNoteIsNotCaptured)
{
    for (int n = 40; n < 57; ++n)
        drv.noteOn (n);
    EXPECT_EQ (drv.arp.getChordCount(), 16);
    EXPECT_EQ (drv.arp.getSortedNote (15).note, 55);
}

TEST_F (ArpFixture, FullRingsDropTheNewestAndLeaveNoNoteHanging)
{
    // "Elem Seq" queues one note per chord note at every step, with three step controllers.
    drv.set (EngineGlobal::ArpeggiatorMode, choice (8, 15));
    drv.set (EngineGlobal::ArpeggiatorGate, 1.0f);            // notes outlast their steps: the sounding ring fills
    drv.set (EngineGlobal::ArpeggiatorRate, choice (19, 20)); // 1/32
    for (int s = 0; s < 16; ++s)
        for (int f = 0; f < 5; ++f)
            drv.arp.setStepValue (s, f, 0.5f); // the engine's defaults: full velocity
    for (int n = 60; n < 76; ++n)
        drv.noteOn (n);
    drv.run (24000 * 4, 64);
    EXPECT_LE (drv.arp.getSoundingCount(), Arpeggiator::ringSize);
    EXPECT_FALSE (drv.hung);
    drv.set (EngineGlobal::ArpeggiatorOn, 0.0f);
    drv.run (4800, 64);
    // Every started note got its note-off; "Elem Seq" plays one note number for all chord notes.
    for (int b : drv.balance())
        EXPECT_EQ (b, 0);
}

TEST_F (ArpFixture, StepModesTransposeTheChordByTheStepNote)
{
    drv.set (EngineGlobal::ArpeggiatorMode, choice (5, 15)); // "Step Seq"
    drv.arp.setStepValue (0, 0, 0.75f);                      // +12 (int(0.75 × 48 + 0.5) - 24)
    drv.arp.setStepValue (0, 1, 0.25f);                      // velocity factor 0.5
    drv.arp.setStepValue (0, 2, 0.5f);
    drv.arp.setStepValue (0, 3, 1.0f);
    drv.arp.setStepValue (1, 0, 0.5f);
    drv.arp.setStepValue (1, 1, 0.5f);
    drv.arp.setStepValue (1, 2, 0.5f);
    drv.run (10, 10);
    drv.messages.clear(); // the all-notes-off of switching on
    chord ({ 60, 64 });
    drv.run (24000 + 100, 512);
    ASSERT_GE (drv.messages.size(), 5u);
    EXPECT_TRUE (drv.messages[0].isController (130));
    EXPECT_EQ (drv.messages[0].data2, 0);
    EXPECT_TRUE (drv.messages[1].isController (128));
    EXPECT_EQ (drv.messages[1].data2, 126);
    EXPECT_TRUE (drv.messages[2].isController (129));
    EXPECT_EQ (drv.messages[3].data1, 72);
    EXPECT_EQ (drv.messages[3].data2, 50);
    EXPECT_EQ (drv.messages[4].data1, 76);
    const auto notes = drv.noteOns();
    ASSERT_GE (notes.size(), 4u);
    EXPECT_EQ (notes[2], 60);
    EXPECT_EQ (notes[3], 64);
}

TEST_F (ArpFixture, ElementAndControllerSequencers)
{
    // "Elem Seq": keys below the split pass to the engine; the others set the offset of a fixed
    // note from the step table.
    drv.set (EngineGlobal::ArpeggiatorMode, choice (8, 15));
    drv.set (EngineGlobal::ArpeggiatorSplitNote, choice (60, 128)); // split at 60
    drv.arp.setStepValue (0, 0, 0.5f);                              // int(0.5 × 16 + 0.5) + 35 = 43
    drv.arp.setStepValue (0, 1, 0.5f);
    drv.run (10, 10);
    drv.messages.clear();
    EXPECT_FALSE (drv.noteOn (50));
    EXPECT_FALSE (drv.noteOff (50));
    EXPECT_TRUE (drv.noteOn (70));
    drv.run (24000, 512);
    ASSERT_EQ (drv.messages.size(), 5u); // three step controllers, the note and its note-off
    EXPECT_TRUE (drv.messages[3].isNoteOn());
    EXPECT_TRUE (drv.messages[4].isNoteOff());
    EXPECT_EQ (drv.messages[3].data1, 43);
    EXPECT_EQ (drv.messages[3].data2, 100);               // key velocity × factor 1
    EXPECT_EQ ((int) (int8_t) drv.messages[3].data3, 10); // transpose 0 + 70 - 60

    // "Ctrl Seq": the keys sound through the engine; only the step controllers come out.
    ArpDriver c;
    c.set (EngineGlobal::ArpeggiatorRate, choice (quarterRate, 20));
    c.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    c.set (EngineGlobal::ArpeggiatorMode, choice (7, 15));
    c.run (10, 10);
    c.messages.clear();
    EXPECT_FALSE (c.noteOn (60));
    c.run (24000 * 3, 512);
    EXPECT_TRUE (c.noteOns().empty());
    ASSERT_EQ (c.messages.size(), 9u);
    EXPECT_TRUE (c.messages[3].isController (130));
    EXPECT_EQ (c.messages[3].data2, 1);
}

TEST_F (ArpFixture, ScaleRootMovesNotesIntoTheMajorScale)
{
    drv.set (EngineGlobal::ArpeggiatorScaleRoot, choice (1, 12)); // root C
    chord ({ 61, 66 });
    drv.run (24000 * 2 + 100, 512);
    EXPECT_EQ (firstN (drv.noteOns(), 2), (std::vector<int> { 62, 67 }));

    // A note corrected past 127 goes back down an octave instead of wrapping.
    ArpDriver high;
    high.set (EngineGlobal::ArpeggiatorRate, choice (quarterRate, 20));
    high.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    high.set (EngineGlobal::ArpeggiatorScaleRoot, choice (2, 12)); // root C#: 127 lies a tritone above it
    high.noteOn (127);
    high.run (24000, 512);
    EXPECT_EQ (high.noteOns(), std::vector<int> { 116 });
}

TEST_F (ArpFixture, RateChangeKeepsThePatternInPhase)
{
    chord ({ 60, 64 });
    drv.run (24000 * 2 + 12000, 512);                         // steps at 24, 24024, 48024; now mid-step
    drv.set (EngineGlobal::ArpeggiatorRate, choice (13, 20)); // 1/8: half-beat steps
    drv.run (24000 * 3, 512);
    const auto times = drv.noteOnTimes();
    ASSERT_GE (times.size(), 6u);
    // At beat 2.5 after three steps (the next index odd), the next step goes to the odd slot of
    // the new grid from the pattern start that lies at least half an old step ahead: 3.5 beats.
    EXPECT_EQ (times[3], 24 + 84000);
    for (size_t i = 4; i < times.size(); ++i)
        EXPECT_EQ (times[i] - times[i - 1], 12000);
}

TEST (Arpeggiator, PlaysAtItsDefaultRateBeforeItIsPrepared)
{
    Arpeggiator arp;
    arp.setParameter (ArpeggiatorSetting::On, 1.0f);
    const uint8_t on[3] = { 0x90, 60, 100 };
    EXPECT_TRUE (arp.filterMidiMessage (on));
    uint32_t message = 0;
    int events = 0;
    for (int call = 0; call < 100; ++call)
        if (arp.samplesToNextEvent (512, (double) call * 512.0 / 22050.0, &message) < 512)
            ++events;
    EXPECT_GT (events, 0);
    EXPECT_LT (events, 100) << "steps take time";
    EXPECT_FLOAT_EQ ((float) arp.getBeatsPerStep(), 0.75f); // the default rate 0.55: 1/8 dotted
}

TEST_F (ArpFixture, PreparingStopsWithoutNoteOffs)
{
    chord ({ 60 });
    drv.run (24000, 512);
    ASSERT_TRUE (drv.arp.isRunning());
    drv.messages.clear();
    drv.arp.prepare (44100.0f);
    EXPECT_FALSE (drv.arp.isRunning());
    EXPECT_EQ (drv.arp.getChordCount(), 0);
    drv.run (1000, 512);
    EXPECT_TRUE (drv.messages.empty());
}
