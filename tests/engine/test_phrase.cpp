// The phrase player (arpeggiator mode 9) on its own: transposition onto the chord, drums, chord
// commands, doubling, loops, hand-over while running, and records that are broken.

#include "ArpTestSupport.h"
#include "PhraseTestSupport.h"
#include "platform/CRand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using phrasetest::Event;
using phrasetest::Record;

namespace
{
// At 48 kHz this makes a beat 24000 samples, and the expected times below are built from that
// figure. An event at 0.25 units therefore falls 24000 samples after the pattern start.
constexpr int64_t unitSamples = 96000; // at rate 1/4 one phrase unit is four beats

// Event times, event lengths and the loop length all count in phrase units, so the default loop of
// 1.0 repeats after 96000 samples.
Record phraseOf (std::vector<Event> events, float loop = 1.0f)
{
    Record r;
    r.events = std::move (events);
    r.loopLength = loop;
    return r;
}

struct PhraseFixture : public ::testing::Test
{
    ArpDriver drv;
    // A member rather than a local of play(), because the player is handed a bare pointer and the
    // test goes on running after play() has returned.
    std::vector<uint8_t> bytes;

    // Hands the record over, switches mode 9 on and plays the chord (played in this order).
    void play (const Record& r, std::vector<int> chord, int velocity = 100)
    {
        bytes = phrasetest::encode (r);
        drv.set (EngineGlobal::ArpeggiatorRate, choice (10, 20));
        drv.set (EngineGlobal::ArpeggiatorOn, 1.0f);
        drv.set (EngineGlobal::ArpeggiatorMode, choice (9, 15));
        drv.arp.setPhraseSource (nullptr, bytes.data(), (int32_t) bytes.size());
        // One short block passes with the new settings and record before a key goes down. Clearing
        // the messages afterwards makes messages[0] in a test the first one that follows the
        // chord.
        drv.run (10, 10);
        drv.messages.clear();
        for (int n : chord)
            drv.noteOn (n, velocity);
    }
};
} // namespace

TEST_F (PhraseFixture, ChannelOneNoteIsTransposedOntoTheChord)
{
    // Note 64 lies four above 60, so the chord 60 64 67 comes out four semitones higher as 64 68
    // 71.
    play (phraseOf ({ { 0.0, 0.1, 0x90, 64, 64 } }), { 60, 64, 67 });
    drv.run (unitSamples * 3, 480);
    const auto notes = drv.noteOns();
    ASSERT_EQ (notes.size(), 9u); // one event per loop, three loops
    EXPECT_EQ (std::vector<int> (notes.begin(), notes.begin() + 3), (std::vector<int> { 64, 68, 71 }));
    // Each loop moves the pattern start on by one loop: the event repeats every four beats.
    const auto times = drv.noteOnTimes();
    // Each loop contributes three note-ons, one per chord note, so index 3 is the first note of
    // the second loop and index 6 that of the third.
    EXPECT_EQ (times[3] - times[0], unitSamples);
    EXPECT_EQ (times[6] - times[3], unitSamples);
    // Velocity: event velocity × chord velocity / 64.
    EXPECT_EQ (drv.messages[0].data2, 100);
    // The notes end after their length (a tenth of a unit).
    for (int b : drv.balance())
        EXPECT_EQ (b, 0);
}

TEST_F (PhraseFixture, ChannelTenPlaysTheNoteOnce)
{
    // Status 0x99 is a note-on for channel 10. The three-note chord must neither multiply nor
    // transpose it, so a single 64 is expected.
    play (phraseOf ({ { 0.0, 0.1, 0x99, 64, 32 } }), { 60, 64, 67 }, 80);
    // Stopping 1000 samples short of a full unit keeps the second loop out of the result, so the
    // expected list holds one pass of the phrase. Later tests use the same margin.
    drv.run (unitSamples - 1000, 480);
    EXPECT_EQ (drv.noteOns(), std::vector<int> { 64 });
    EXPECT_EQ (drv.messages[0].data2, 40); // 32 × the lowest note's velocity / 64
}

TEST_F (PhraseFixture, ChannelsElevenToFourteenPickOneChordNote)
{
    // Lowest sorted, highest sorted, first played, last played; + (data1 - 60).
    play (phraseOf ({ { 0.0, 0.05, 0x9A, 62, 64 }, { 0.1, 0.05, 0x9B, 62, 64 }, { 0.2, 0.05, 0x9C, 62, 64 }, { 0.3, 0.05, 0x9D, 62, 64 } }),
          { 64, 60, 67 });
    drv.run (unitSamples - 1000, 480);
    // Data1 62 adds 2: lowest 60 gives 62, highest 67 gives 69, first played 64 gives 66, last
    // played 67 gives 69. The chord is played out of order so that first played and lowest differ.
    EXPECT_EQ (drv.noteOns(), (std::vector<int> { 62, 69, 66, 69 }));
}

TEST_F (PhraseFixture, DoublingFromCommandEightUntilNine)
{
    // One event per character: index 0 is the first "8", 1 and 3 are the "J" chords, 2 is the "9"
    // and 4 is the second "8". The edits below rely on those positions.
    auto events = phrasetest::commands ("8J9J8");
    events[0].data2 = 76;                             // +12
    events[4].data2 = 100;                            // above 88: +24
    events.push_back ({ 0.1, 0.005, 0x90, 60, 64 });  // a note on channel 1 clears the doubling ...
    events.push_back ({ 0.2, 0.005, 0x9E, 'J', 64 }); // ... so this plays single notes
    // The second "8" has switched doubling on again when the channel 1 note arrives, so that note
    // proves two things: it sounds undoubled itself, and it leaves doubling off for the last "J".
    play (phraseOf (events), { 60, 64, 67 });
    drv.run (unitSamples - 1000, 480);
    EXPECT_EQ (drv.noteOns(), (std::vector<int> { 60, 72, 64, 76, 67, 79, // doubled an octave up
                                                  60, 64, 67,             // after "9"
                                                  60, 64, 67,             // channel 1, no doubling
                                                  60, 64, 67 }));
}

TEST_F (PhraseFixture, DoublingLimits)
{
    // The interval is data2 - 64, held within -24 to 24. So 40 gives exactly -24, while 39 would
    // give -25 and is held at -24; 88 and 89 do the same at the top.
    for (auto [data2, expected] :
         { std::pair { 39, -24 }, std::pair { 40, -24 }, std::pair { 64, 0 }, std::pair { 88, 24 }, std::pair { 89, 24 } })
    {
        // A new driver for each value, so a doubling left over from the previous round cannot pass
        // for the expected one.
        ArpDriver d;
        auto events = phrasetest::commands ("8");
        events[0].data2 = (uint8_t) data2;
        auto rec = phrasetest::encode (phraseOf (events));
        d.set (EngineGlobal::ArpeggiatorRate, choice (10, 20));
        d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
        d.set (EngineGlobal::ArpeggiatorMode, choice (9, 15));
        d.arp.setPhraseSource (nullptr, rec.data(), (int32_t) rec.size());
        d.noteOn (60);
        d.run (2000, 512);
        EXPECT_EQ (d.arp.getDoubling(), expected) << "data2 " << data2;
    }
}

TEST_F (PhraseFixture, ChordCommandTable)
{
    // Chord 48 52 55 59 (c = 4, h = 3), every command in a fresh player, pointer from 0.
    struct Case
    {
        const char* commands;
        std::vector<int> notes;
    };
    // A row is run from left to right, one command per character. In "&<" the first command puts
    // the pointer on index 3 and "<" sounds the note there, 59. "6" raises by an octave without
    // adding up, so "66<" still gives 60, and "67<" is back at 48. The ":" row walks the indexes 1
    // 2 3 2 1 0 1.
    const Case cases[] = {
        { "$<", { 48 } },
        { "%<", { 52 } },
        { "&<", { 59 } },
        { "'<", { 55 } },
        { "$(<", { 52 } },
        { "$)<", { 55 } },
        { "$*<", { 59 } },
        { "$+<", { 55 } },
        { "&,<", { 52 } }, // 3 + 1 wraps to 0, which becomes 1
        { "$-<", { 55 } },
        { "&-<", { 52 } },
        { "%.<", { 59 } }, // 1 - 1 = 0 becomes h
        { "$/<", { 55 } },
        { "0<", { 48 } },
        { "1<", { 52 } },
        { "2<2<2<", { 52, 55, 52 } },
        { "3<3<", { 59, 59 } },
        { "6<", { 60 } },
        { "66<", { 60 } },
        { "7<", { 36 } },
        { "77<", { 36 } },
        { "67<", { 48 } },
        { ":<:<:<:<:<:<:<", { 52, 55, 59, 55, 52, 48, 52 } }, // ping-pong
        { "=", { 48 } },
        { "&>", { 59, 48 } },
        { "$?", { 48, 52 } },
        { "%@", { 52, 59 } },
        { "&A", { 59, 52 } },
        { "&B", { 59, 52 } },
        { "%C", { 52, 55 } },
        { "%D", { 52, 59 } },
        { "'E", { 55, 52 } },
        { "$F", { 48 } },
        { "&G", { 59, 48 } },
        { "&H", { 59 } },
        { "$I", { 48, 59 } },
        { "J", { 48, 52, 55, 59 } },
        { "K", { 52, 55, 59 } },
        { "T", { 48 } },
        { "W", { 59 } },
        { "X", {} },
        { "^", {} },
        { "_", { 59 } },
        { "!", {} },
        { "L", {} },
    };
    for (const auto& c : cases)
    {
        ArpDriver d;
        auto rec = phrasetest::encode (phraseOf (phrasetest::commands (c.commands)));
        d.set (EngineGlobal::ArpeggiatorRate, choice (10, 20));
        d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
        d.set (EngineGlobal::ArpeggiatorMode, choice (9, 15));
        d.arp.setPhraseSource (nullptr, rec.data(), (int32_t) rec.size());
        for (int n : { 48, 52, 55, 59 })
            d.noteOn (n);
        d.run (unitSamples - 1000, 512);
        // The lists are compared in order, so a row such as "&>" also fixes which of its two notes
        // sounds first.
        EXPECT_EQ (d.noteOns(), c.notes) << "commands " << c.commands;
        for (const auto& m : d.messages)
        {
            // Note-offs sit in the same message list, and the velocity rule does not concern them.
            if (m.isNoteOn())
            {
                EXPECT_EQ (m.data2, 100) << "channel 15: event velocity 64 × chord velocity / 64";
            }
        }
    }
}

TEST_F (PhraseFixture, RandomPointerCommandsStayInTheChord)
{
    // A fixed seed makes the draws repeat from run to run, which the check for four different
    // notes at the end depends on.
    platform::CRand random (7);
    drv.arp.setRandomSource (&random);
    std::string text;
    // Forty pairs of a pointer command and "<" give forty notes. Those with an even index follow a
    // "4", those with an odd index a "5".
    for (int i = 0; i < 40; ++i)
        text += (i % 2 == 0) ? "4<" : "5<";
    play (phraseOf (phrasetest::commands (text.c_str())), { 48, 52, 55, 59 });
    drv.run (unitSamples - 1000, 512);
    const auto notes = drv.noteOns();
    ASSERT_EQ (notes.size(), 40u);
    std::vector<int> seen;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_TRUE (notes[i] == 48 || notes[i] == 52 || notes[i] == 55 || notes[i] == 59);
        if (i % 2 == 1)
        {
            EXPECT_NE (notes[i], 48) << "\"5\" never picks the lowest note of a larger chord";
        }
        seen.push_back (notes[i]);
    }
    // std::unique drops equal neighbours alone, so the notes must be sorted before the distinct
    // ones can be counted.
    std::sort (seen.begin(), seen.end());
    seen.erase (std::unique (seen.begin(), seen.end()), seen.end());
    // All four chord notes have to turn up. As "5" leaves out 48, that note can come from a "4"
    // alone, so this also shows that "4" reaches the lowest note.
    EXPECT_EQ (seen.size(), 4u);
}

TEST_F (PhraseFixture, ChannelSixteenPlaysByChanceWithChordVelocities)
{
    // The lowest note at full velocity: the draw always succeeds, and each note keeps its own
    // chord velocity.
    play (phraseOf (phrasetest::commands ("J", true, 20)), {});
    // The chord is entered by hand because play() gives its notes one common velocity, and this
    // test needs three different ones.
    drv.noteOn (48, 127);
    drv.noteOn (55, 90);
    drv.noteOn (59, 50);
    drv.run (unitSamples - 1000, 512);
    std::vector<int> velocities;
    for (const auto& m : drv.messages)
        if (m.isNoteOn())
            velocities.push_back (m.data2);
    EXPECT_EQ (velocities, (std::vector<int> { 127, 90, 50 }));

    // Soft chord, soft event: (1/127) × (1 - (126/127)²) is about one in eight thousand.
    ArpDriver d;
    // Ten commands instead of one, so that silence is not just the luck of a single draw.
    auto rec = phrasetest::encode (phraseOf (phrasetest::commands ("JJJJJJJJJJ", true, 1)));
    d.set (EngineGlobal::ArpeggiatorRate, choice (10, 20));
    d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    d.set (EngineGlobal::ArpeggiatorMode, choice (9, 15));
    d.arp.setPhraseSource (nullptr, rec.data(), (int32_t) rec.size());
    d.noteOn (48, 1);
    d.noteOn (52, 1);
    d.run (unitSamples - 1000, 512);
    EXPECT_TRUE (d.noteOns().empty());

    // With the flag set the chord velocity passes through unchanged. Without it the product is
    // divided by 64 and capped: 100 × 100 / 64 is 156, held at 127, and 32 × 100 / 64 is 50.
    EXPECT_EQ (Arpeggiator::phraseVelocity (true, 10, 77), 77);
    EXPECT_EQ (Arpeggiator::phraseVelocity (false, 100, 100), 127);
    EXPECT_EQ (Arpeggiator::phraseVelocity (false, 32, 100), 50);
}

TEST_F (PhraseFixture, ChordChangesMoveThePointerAndReloadThePattern)
{
    play (phraseOf (phrasetest::commands ("&")), { 48, 52, 55, 59 });
    // A short run is enough for the command at the phrase start to take effect. "&" then leaves
    // the pointer on 3, the highest index of a four-note chord.
    drv.run (2000, 512);
    EXPECT_EQ (drv.arp.getChordPointer(), 3);
    drv.noteOff (59);
    // Nothing runs between the note-off and this check: the pointer has to be corrected by the
    // note-off itself, or it would point past the three notes that remain.
    EXPECT_EQ (drv.arp.getChordPointer(), 2) << "lowered to the new highest index";

    // An active pattern is reloaded for the new chord size without advancing its counter.
    ArpDriver d;
    auto rec = phrasetest::encode (phraseOf (phrasetest::commands ("3")));
    d.set (EngineGlobal::ArpeggiatorRate, choice (10, 20));
    d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    d.set (EngineGlobal::ArpeggiatorMode, choice (9, 15));
    d.arp.setPhraseSource (nullptr, rec.data(), (int32_t) rec.size());
    for (int n : { 48, 52, 55, 59, 62, 65 })
        d.noteOn (n);
    d.run (2000, 512);
    EXPECT_EQ (d.arp.getChordPointer(), 4); // size 6, pattern 3: 4 5 4 5, counter now 1
    d.noteOn (67);                          // size 7, pattern 3: 5 6 5 6 at counter 1
    // Again without a run in between. The seventh note swaps the pattern 4 5 4 5 for 5 6 5 6, and
    // counter 1 selects its second entry, 6. Had the counter been reset, the pointer would be 5.
    EXPECT_EQ (d.arp.getChordPointer(), 6);
}

TEST_F (PhraseFixture, BrokenRecordsPlayAsEmptyPhrasesWithoutSpinning)
{
    struct Case
    {
        const char* what;
        Record record;
    };
    // A valid pair of events that the cases copy and then damage in one place, so a failure points
    // to that one field.
    auto notes = std::vector<Event> { { 0.0, 0.1, 0x90, 60, 64 }, { 0.5, 0.1, 0x90, 62, 64 } };
    std::vector<Case> cases;
    {
        Record r = phraseOf (notes);
        // Changes the count stored in the record while the events stay at two. A count of 1000 is
        // still accepted in the truncated record test, so 1001 is the first one refused.
        r.countOverride = 1001;
        cases.push_back ({ "1001 events", r });
    }
    cases.push_back ({ "zero loop length", phraseOf (notes, 0.0f) });
    cases.push_back ({ "negative loop length", phraseOf (notes, -1.0f) });
    // NaN compares false with everything, so a plain "not above zero" test written as loop <= 0
    // would let it through.
    cases.push_back ({ "NaN loop length", phraseOf (notes, std::numeric_limits<float>::quiet_NaN()) });
    // Positive, and so not covered by a sign check, but far shorter than one sample: a player that
    // advanced by it would repeat the loop endlessly at the same spot.
    cases.push_back ({ "vanishing loop length", phraseOf (notes, 1.0e-30f) });
    {
        auto bad = notes;
        // The first event stays valid in this case and the next, yet no note is expected: one
        // unusable event empties the whole phrase.
        bad[1].time = std::numeric_limits<double>::quiet_NaN();
        cases.push_back ({ "NaN event time", phraseOf (bad) });
    }
    {
        auto bad = notes;
        bad[1].time = -1000.0;
        cases.push_back ({ "event before the loop start", phraseOf (bad) });
    }
    {
        auto bad = notes;
        bad[0].length = std::numeric_limits<double>::infinity();
        cases.push_back ({ "endless note", phraseOf (bad) });
    }
    {
        Record r = phraseOf (notes);
        r.countOverride = -5;
        cases.push_back ({ "negative count", r });
    }

    for (auto& c : cases)
    {
        ArpDriver d;
        auto rec = phrasetest::encode (c.record);
        d.set (EngineGlobal::ArpeggiatorRate, choice (10, 20));
        d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
        d.set (EngineGlobal::ArpeggiatorMode, choice (9, 15));
        d.arp.setPhraseSource (nullptr, rec.data(), (int32_t) rec.size());
        d.noteOn (60);
        d.run (24000 * 4, 512);
        EXPECT_FALSE (d.hung) << c.what;
        EXPECT_TRUE (d.noteOns().empty()) << c.what;
        EXPECT_EQ (d.arp.getPhrase().count, 0) << c.what;
        // An empty phrase steps once per beat without sound.
        EXPECT_TRUE (d.arp.isRunning()) << c.what;
        // The run lasts 24000 × 4 samples, which is four beats, hence at least four steps. The
        // upper limit catches a player that steps faster than the beat on an empty phrase.
        EXPECT_GE (d.events, 4) << c.what;
        EXPECT_LE (d.events, 6) << c.what;
    }
}

TEST_F (PhraseFixture, TruncatedRecordPlaysOnlyTheEventsItHolds)
{
    Record r = phraseOf ({ { 0.0, 0.05, 0x90, 60, 64 }, { 0.25, 0.05, 0x90, 62, 64 }, { 0.5, 0.05, 0x90, 64, 64 } });
    // The record claims 1000 events, but the bytes of just two are written. The count must be cut
    // to what the given size can hold, or the player would read past the end.
    r.countOverride = 1000;
    r.eventsWritten = 2;
    play (r, { 60 });
    EXPECT_EQ (drv.arp.getPhrase().count, 2);
    drv.run (unitSamples - 1000, 512);
    EXPECT_EQ (drv.noteOns(), (std::vector<int> { 60, 62 }));

    // A record shorter than its header is a phrase without events.
    const uint8_t tiny[16] {};
    drv.arp.setPhraseSource (nullptr, tiny, sizeof (tiny));
    // The new source takes effect while the player runs, so one block has to pass before the
    // phrase is inspected.
    drv.run (512, 512);
    // A phrase too short to read still counts as present, which is a different state from having
    // none; its event count is what drops to zero.
    EXPECT_TRUE (drv.arp.hasPhrase());
    EXPECT_EQ (drv.arp.getPhrase().count, 0);
}

TEST_F (PhraseFixture, PassThroughLetsTheHeldNotesSound)
{
    // The sixth field of the event is set here and left out in the other tests. It is what makes
    // the player leave the keys to the engine.
    Record r = phraseOf ({ { 0.0, 0.1, 0x90, 60, 64, 1 } });
    // The setup is spelled out instead of calling play(), which would discard the return values of
    // noteOn() that this test checks.
    bytes = phrasetest::encode (r);
    drv.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    drv.set (EngineGlobal::ArpeggiatorMode, choice (9, 15));
    drv.arp.setPhraseSource (nullptr, bytes.data(), (int32_t) bytes.size());
    EXPECT_FALSE (drv.noteOn (60)) << "the engine plays the key too";
    EXPECT_FALSE (drv.noteOff (60));
    EXPECT_EQ (drv.arp.getChordCount(), 0);
}

TEST_F (PhraseFixture, NewPhraseWhileRunningContinuesInPlaceAndFlushes)
{
    // Four quarter-unit notes that sound long; a new phrase arrives a beat and a half in.
    auto notesAt = [] (uint8_t first)
    {
        // The events lie one beat apart and last 0.9 units, or 86400 samples, so the earlier notes
        // are still sounding when the phrase is replaced.
        return phraseOf ({ { 0.0, 0.9, 0x90, first, 64 },
                           { 0.25, 0.9, 0x90, (uint8_t) (first + 1), 64 },
                           { 0.5, 0.9, 0x90, (uint8_t) (first + 2), 64 },
                           { 0.75, 0.9, 0x90, (uint8_t) (first + 3), 64 } });
    };
    play (notesAt (60), { 60 });
    drv.run (24000 + 12000, 480);
    EXPECT_EQ (drv.noteOns(), (std::vector<int> { 60, 61 }));
    // Taken now because the message list is cleared below, and the start of the first phrase is
    // the reference for the last check.
    const int64_t start = drv.noteOnTimes()[0];

    auto other = phrasetest::encode (notesAt (70));
    drv.arp.setPhraseSource (nullptr, other.data(), (int32_t) other.size());
    drv.messages.clear();
    // Runs from beat 1.5 to beat 2.5, so beat 2 is the one event time inside the window.
    drv.run (24000, 480);
    // At beat 2 the new phrase's third event plays, after note-offs for everything sounding.
    ASSERT_GE (drv.messages.size(), 3u);
    EXPECT_TRUE (drv.messages[0].isNoteOff());
    EXPECT_TRUE (drv.messages[1].isNoteOff());
    EXPECT_TRUE (drv.messages[2].isNoteOn());
    EXPECT_EQ (drv.messages[2].data1, 72);
    // 48000 samples are two beats. Position and pattern start carry over: a restart would have
    // played 70 first, not 72.
    EXPECT_EQ (drv.messages[2].sample, start + 48000);
}

TEST_F (PhraseFixture, NonNoteEventsPlayAsTheyStand)
{
    play (phraseOf ({ { 0.0, 0.1, 0xB0, 74, 99 }, { 0.1, 0.1, 0x12, 1, 2 } }), { 60 });
    drv.run (unitSamples - 1000, 512);
    ASSERT_EQ (drv.messages.size(), 1u) << "a byte that is no status byte is skipped";
    EXPECT_TRUE (drv.messages[0].isController (74));
    // Scaling by the chord velocity would have given 99 × 100 / 64, about 154, so the value 99
    // shows that controllers are left alone.
    EXPECT_EQ (drv.messages[0].data2, 99);
}

TEST_F (PhraseFixture, SoundingNotesEndInTheOrderOfTheirEnds)
{
    // A long note, then a short one that ends first: its note-off must not wait for the long one.
    play (phraseOf ({ { 0.0, 0.5, 0x90, 60, 64 }, { 0.1, 0.1, 0x90, 72, 64 } }), { 60 });
    drv.run (unitSamples - 1000, 512);
    std::vector<std::pair<int, int64_t>> offs;
    for (const auto& m : drv.messages)
        if (m.isNoteOff())
            offs.push_back ({ m.data1, m.sample });
    const int64_t start = drv.noteOnTimes()[0];
    ASSERT_EQ (offs.size(), 2u);
    EXPECT_EQ (offs[0].first, 72);
    // The short note starts at 0.1 and lasts 0.1 units, so it ends at 0.2 units, 19200 samples
    // after the start. The long one ends at 0.5 units, 48000 samples after it.
    EXPECT_EQ (offs[0].second, start + unitSamples / 5);
    EXPECT_EQ (offs[1].first, 60);
    EXPECT_EQ (offs[1].second, start + unitSamples / 2);
}

TEST_F (PhraseFixture, DoubledCommandsOnAFullChordNeverOverflow)
{
    // Sixteen chord notes, each doubled, sounding across loops: more than both rings hold.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "8J";
    // Data2 76 makes each "8" double by +12, so one "J" on sixteen notes starts 32 notes, and the
    // twenty of them start 640 per loop.
    auto events = phrasetest::commands (text.c_str(), false, 76);
    for (auto& e : events)
        e.length = 2.0;
    events.push_back ({ 0.5, 2.0, 0x90, 60, 64 }); // and sixteen transposed notes on channel 1
    std::vector<int> chord;
    // The chord runs from 40 to 55, so the copies of 40 to 43 land on 52 to 55, which are chord
    // notes too. The same key is then started more than once and needs as many note-offs.
    for (int n = 40; n < 56; ++n)
        chord.push_back (n);
    play (phraseOf (events), chord);
    drv.run (unitSamples * 3, 512);
    EXPECT_FALSE (drv.hung);
    EXPECT_LE (drv.arp.getSoundingCount(), Arpeggiator::ringSize);
    drv.set (EngineGlobal::ArpeggiatorOn, 0.0f);
    // The switch alone is not enough: blocks have to run so that the remaining note-offs are sent
    // before the balance is checked.
    drv.run (1000, 512);
    for (int b : drv.balance())
        EXPECT_EQ (b, 0) << "every started note got its note-off";
}

TEST (PhraseHelpers, SwingOffsetPeaksMidQuarter)
{
    Arpeggiator arp;
    arp.prepare (48000.0f);
    arp.setParameter (ArpeggiatorSetting::Swing, 1.0f);
    EXPECT_DOUBLE_EQ (arp.phraseSwingOffset (0.0), 0.0);
    EXPECT_DOUBLE_EQ (arp.phraseSwingOffset (0.125), 0.125 / 3.0);
    // At full swing the offset rises as position / 3 up to 0.25, then falls as (0.5 - position) /
    // 3. An event at 0.25 thus moves to 0.25 + 0.0833, a third of a unit, and 0.375 gets 0.125 /
    // 3.
    EXPECT_DOUBLE_EQ (arp.phraseSwingOffset (0.25), 0.25 / 3.0);
    EXPECT_DOUBLE_EQ (arp.phraseSwingOffset (0.375), 0.125 / 3.0);
    EXPECT_DOUBLE_EQ (arp.phraseSwingOffset (0.5), 0.0);
}
