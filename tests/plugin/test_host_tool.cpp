// The example host's own parts: its WAV writer, MIDI reading, command line and the whole run.
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orrinvale::host;

namespace
{
uint32_t u32 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const uint8_t*> (b.getData()) + at;
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}
uint16_t u16 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const uint8_t*> (b.getData()) + at;
    return (uint16_t) (p[0] | (p[1] << 8));
}
std::string tag (const juce::MemoryBlock& b, size_t at) { return std::string (static_cast<const char*> (b.getData()) + at, 4); }
int32_t s24 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const uint8_t*> (b.getData()) + at;
    auto v = (int32_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16));
    return (v & 0x800000) != 0 ? v - 0x1000000 : v;
}
} // namespace

TEST (WavWriter, Float32HeaderAndInterleavedSamples)
{
    juce::AudioBuffer<float> audio (2, 3);
    const float left[] = { 0.5f, -0.25f, 1.5f }, right[] = { -1.0f, 0.125f, 0.0f };
    audio.copyFrom (0, 0, left, 3);
    audio.copyFrom (1, 0, right, 3);
    juce::String error;
    const auto wav = encodeWav (audio, 44100.0, WavEncoding::float32, error);
    ASSERT_EQ (wav.getSize(), 12u + 26u + 12u + 8u + 24u) << error;

    EXPECT_EQ (tag (wav, 0), "RIFF");
    EXPECT_EQ (u32 (wav, 4), wav.getSize() - 8);
    EXPECT_EQ (tag (wav, 8), "WAVE");
    EXPECT_EQ (tag (wav, 12), "fmt ");
    EXPECT_EQ (u32 (wav, 16), 18u);
    EXPECT_EQ (u16 (wav, 20), 3) << "IEEE float";
    EXPECT_EQ (u16 (wav, 22), 2);
    EXPECT_EQ (u32 (wav, 24), 44100u);
    EXPECT_EQ (u32 (wav, 28), 44100u * 8);
    EXPECT_EQ (u16 (wav, 32), 8);
    EXPECT_EQ (u16 (wav, 34), 32);
    EXPECT_EQ (u16 (wav, 36), 0);
    EXPECT_EQ (tag (wav, 38), "fact");
    EXPECT_EQ (u32 (wav, 46), 3u) << "frames";
    EXPECT_EQ (tag (wav, 50), "data");
    EXPECT_EQ (u32 (wav, 54), 24u);

    const float expected[] = { 0.5f, -1.0f, -0.25f, 0.125f, 1.5f, 0.0f };
    for (size_t i = 0; i < 6; ++i)
    {
        float x;
        std::memcpy (&x, static_cast<const char*> (wav.getData()) + 58 + 4 * i, 4);
        EXPECT_EQ (x, expected[i]) << i;
    }
}

TEST (WavWriter, Pcm24ScalesClipsAndPadsToEvenLength)
{
    const float samples[] = { 0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -3.0f, NAN, 1.0f / 8388608.0f };
    constexpr int n = (int) std::size (samples);
    juce::AudioBuffer<float> audio (1, n);
    audio.copyFrom (0, 0, samples, n);
    juce::String error;
    const auto wav = encodeWav (audio, 96000.0, WavEncoding::pcm24, error);
    ASSERT_FALSE (wav.isEmpty()) << error;

    EXPECT_EQ (u32 (wav, 16), 16u);
    EXPECT_EQ (u16 (wav, 20), 1) << "integer PCM";
    EXPECT_EQ (u16 (wav, 22), 1);
    EXPECT_EQ (u32 (wav, 24), 96000u);
    EXPECT_EQ (u32 (wav, 28), 96000u * 3);
    EXPECT_EQ (u16 (wav, 32), 3);
    EXPECT_EQ (u16 (wav, 34), 24);
    EXPECT_EQ (tag (wav, 36), "data");
    EXPECT_EQ (u32 (wav, 40), (uint32_t) n * 3);
    EXPECT_EQ (wav.getSize(), 44u + n * 3 + 1) << "27 data bytes take a pad byte";
    EXPECT_EQ (u32 (wav, 4), wav.getSize() - 8);

    const int32_t expected[] = { 0, 4194304, -4194304, 8388607, -8388608, 8388607, -8388608, 0, 1 };
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (s24 (wav, 44 + 3 * (size_t) i), expected[i]) << "sample " << i;
}

TEST (WavWriter, RefusesWhatAWavFileCannotHold)
{
    juce::String error;
    EXPECT_TRUE (encodeWav (juce::AudioBuffer<float> (0, 10), 48000.0, WavEncoding::float32, error).isEmpty());
    EXPECT_TRUE (error.isNotEmpty());
    error.clear();
    EXPECT_TRUE (encodeWav (juce::AudioBuffer<float> (2, 10), 0.0, WavEncoding::pcm24, error).isEmpty());
    EXPECT_TRUE (error.isNotEmpty());
}

// The file written block by block as a render comes holds exactly what the whole buffer encodes
// to, whatever the blocks (one frame, uneven, all at once), and it is refused unless exactly the
// frames its header announces came.
TEST (WavWriter, AFileWrittenBlockByBlockIsTheWholeBuffersEncoding)
{
    // More than the writer holds before it writes, in either encoding: the file is written in
    // several flushes, at buffer bounds that fall inside blocks.
    constexpr int frames = 30011;
    static_assert ((size_t) frames * 2 * 3 > 2 * WavFileWriter::bufferBytes);
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, random.nextFloat() * 2.4f - 1.2f);
    const auto dir = juce::File::createTempFile ("wav_blocks");
    ASSERT_TRUE (dir.createDirectory());

    for (const auto encoding : { WavEncoding::float32, WavEncoding::pcm24 })
    {
        juce::String error;
        const auto whole = encodeWav (audio, 48000.0, encoding, error);
        ASSERT_FALSE (whole.isEmpty()) << error;
        for (const int blockFrames : { 1, 333, frames })
        {
            SCOPED_TRACE (blockFrames);
            const auto file = dir.getChildFile ("blocks.wav");
            WavFileWriter writer;
            ASSERT_TRUE (writer.open (file, 2, frames, 48000.0, encoding, error)) << error;
            juce::AudioBuffer<float> block (2, blockFrames);
            for (int at = 0; at < audio.getNumSamples(); at += blockFrames)
            {
                const int n = std::min (blockFrames, audio.getNumSamples() - at);
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, audio, c, at, n);
                ASSERT_TRUE (writer.write (block, n, error)) << error;
            }
            ASSERT_TRUE (writer.finish (error)) << error;
            juce::MemoryBlock written;
            ASSERT_TRUE (file.loadFileAsData (written));
            EXPECT_TRUE (written == whole);
        }
    }

    // Fewer frames than announced leave no file; more are refused when they come.
    const auto file = dir.getChildFile ("short.wav");
    juce::String error;
    {
        WavFileWriter writer;
        ASSERT_TRUE (writer.open (file, 2, 1001, 48000.0, WavEncoding::float32, error)) << error;
        ASSERT_TRUE (writer.write (audio, 1000, error)) << error;
        EXPECT_FALSE (writer.finish (error));
        EXPECT_TRUE (error.contains ("1000 frames came of the 1001")) << error;
    }
    EXPECT_FALSE (file.exists());
    WavFileWriter writer;
    ASSERT_TRUE (writer.open (file, 2, 1000, 48000.0, WavEncoding::float32, error)) << error;
    EXPECT_FALSE (writer.write (audio, 1001, error));
    dir.deleteRecursively();
}

// A render streamed into a file that fills up (here a file-size limit cuts a write short, as a
// full disk does) fails at the write, and the file an earlier render left stays as it was, with
// no partial one beside it.
TEST (WavWriter, AWriteCutShortKeepsTheEarlierFile)
{
    const auto dir = juce::File::createTempFile ("wav_full");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("out.wav");
    ASSERT_TRUE (file.replaceWithText ("an earlier render"));
    constexpr int frames = 20000;
    static_assert ((size_t) frames * 2 * 4 > WavFileWriter::bufferBytes);
    juce::AudioBuffer<float> audio (2, frames);
    audio.clear();

    juce::String error;
    bool wrote = true;
    {
        rlimit saved {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1000;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
        WavFileWriter writer;
        wrote = writer.open (file, 2, frames, 48000.0, WavEncoding::float32, error) && writer.write (audio, frames, error)
                && writer.finish (error);
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
    }
    EXPECT_FALSE (wrote);
    EXPECT_EQ (error, "cannot write " + file.getFullPathName() + ": File too large");
    EXPECT_EQ (file.loadFileAsString(), "an earlier render");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    dir.deleteRecursively();
}

TEST (MidiInput, FileTracksMergeWithTimesInSeconds)
{
    // Two tracks at 96 ticks per quarter; tempo 120 bpm in the first (a quarter is 0.5 s).
    juce::MidiMessageSequence tempoTrack, notes;
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 96);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 288);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (tempoTrack);
    file.addTrack (notes);
    const auto path = juce::File::createTempFile (".mid");
    {
        juce::FileOutputStream out (path);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (file.writeTo (out));
    }

    juce::MidiMessageSequence sequence;
    juce::String error;
    ASSERT_TRUE (readMidiFile (path, sequence, error)) << error;
    std::vector<std::pair<int, double>> noteEvents;
    for (auto* e : sequence)
        if (e->message.isNoteOnOrOff())
            noteEvents.emplace_back (e->message.isNoteOn() ? 1 : 0, e->message.getTimeStamp());
    ASSERT_EQ (noteEvents.size(), 2u);
    EXPECT_EQ (noteEvents[0].first, 1);
    EXPECT_NEAR (noteEvents[0].second, 0.5, 1e-9);
    EXPECT_NEAR (noteEvents[1].second, 1.5, 1e-9);

    path.replaceWithText ("MThd but not really a MIDI file");
    EXPECT_FALSE (readMidiFile (path, sequence, error));
    EXPECT_TRUE (error.isNotEmpty());
    path.deleteFile();
    EXPECT_FALSE (readMidiFile (path, sequence, error)) << "missing file";
}

// Times in seconds are JUCE's own to the last bit, however the tempo changes: in every track,
// several times at one tick, with time signatures between, and in SMPTE time.
TEST (MidiInput, TimesAreJucesThroughTempoChanges)
{
    juce::Random random (99);
    const auto path = juce::File::createTempFile (".mid");
    for (const int ticksPerQuarter : { 96, 480, 0 }) // 0: SMPTE time, 25 frames of 40 ticks a second
    {
        SCOPED_TRACE (ticksPerQuarter);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter > 0 ? ticksPerQuarter : 96);
        for (int t = 0; t < 3; ++t)
        {
            juce::MidiMessageSequence track;
            for (int i = 0; i < 60; ++i)
            {
                const double tick = random.nextInt (4000);
                if (random.nextInt (3) == 0)
                    track.addEvent (juce::MidiMessage::tempoMetaEvent (200000 + random.nextInt (800000)), tick);
                else if (random.nextInt (4) == 0)
                    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), tick);
                else
                    track.addEvent (juce::MidiMessage::controllerEvent (1 + t, 7, random.nextInt (128)), tick);
            }
            track.updateMatchedPairs();
            file.addTrack (track);
        }
        {
            juce::FileOutputStream out (path);
            ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
            ASSERT_TRUE (file.writeTo (out));
        }
        if (ticksPerQuarter == 0)
        {
            // The header's division as SMPTE time: -25 frames, 40 ticks a frame (JUCE's setter
            // shifts a negative number left).
            juce::FileOutputStream out (path);
            ASSERT_TRUE (out.openedOk() && out.setPosition (12));
            ASSERT_TRUE (out.writeByte ((char) 0xe7) && out.writeByte (40));
        }

        juce::MidiMessageSequence sequence;
        juce::String error;
        ASSERT_TRUE (readMidiFile (path, sequence, error)) << error;

        juce::MidiFile reference;
        juce::FileInputStream in (path);
        ASSERT_TRUE (reference.readFrom (in, false));
        reference.convertTimestampTicksToSeconds();
        using Event = std::pair<double, std::vector<juce::uint8>>;
        const auto eventsOf = [] (const juce::MidiMessageSequence& s, std::vector<Event>& into)
        {
            for (const auto* e : s)
                into.push_back (
                    { e->message.getTimeStamp(), { e->message.getRawData(), e->message.getRawData() + e->message.getRawDataSize() } });
        };
        std::vector<Event> read, expected;
        eventsOf (sequence, read);
        for (int t = 0; t < reference.getNumTracks(); ++t)
            eventsOf (*reference.getTrack (t), expected);
        std::sort (read.begin(), read.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_TRUE (read == expected);
    }
    path.deleteFile();
}

TEST (MidiInput, BuiltInPhraseIsPairedNotes)
{
    const auto phrase = builtInPhrase();
    int ons = 0;
    for (auto* e : phrase)
        if (e->message.isNoteOn())
        {
            ++ons;
            ASSERT_NE (e->noteOffObject, nullptr);
            EXPECT_GT (e->noteOffObject->message.getTimeStamp(), e->message.getTimeStamp());
        }
    EXPECT_GE (ons, 4);
    EXPECT_GT (phrase.getEndTime(), 1.0);
}

// The host pairs notes in one pass, as JUCE's pairing does in a time that grows with the square
// of the events: the same events (a note-off put just before a note-on met again) and the same
// pairs, over random sequences of notes on two keys and channels, note-ons of velocity 0, other
// messages on the same numbers, and many at one instant.
TEST (MidiInput, NotesArePairedAsJuceDoes)
{
    juce::Random random (1234);
    for (int round = 0; round < 300; ++round)
    {
        juce::MidiMessageSequence sequence;
        double t = 0.0;
        for (int i = 0; i < 40; ++i)
        {
            t += random.nextInt (3) == 0 ? 0.0 : 0.25;
            const int channel = 1 + random.nextInt (2), key = 60 + random.nextInt (2);
            juce::MidiMessage m;
            switch (random.nextInt (5))
            {
                case 0:
                case 1: m = juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100); break;
                case 2: m = juce::MidiMessage::noteOff (channel, key); break;
                case 3: m = juce::MidiMessage::noteOn (channel, key, (juce::uint8) 0); break;
                default: m = juce::MidiMessage::controllerEvent (channel, key, 1); break;
            }
            sequence.addEvent (m.withTimeStamp (t));
        }
        auto expected = sequence;
        expected.updateMatchedPairs();
        auto paired = sequence;
        pairNotes (paired);

        SCOPED_TRACE (round);
        ASSERT_EQ (paired.getNumEvents(), expected.getNumEvents());
        for (int i = 0; i < paired.getNumEvents(); ++i)
        {
            const auto* a = paired.getEventPointer (i);
            const auto* b = expected.getEventPointer (i);
            const auto bytes = [] (const juce::MidiMessage& m)
            { return std::vector<juce::uint8> (m.getRawData(), m.getRawData() + m.getRawDataSize()); };
            ASSERT_EQ (bytes (a->message), bytes (b->message)) << i << ": " << b->message.getDescription();
            ASSERT_EQ (a->message.getTimeStamp(), b->message.getTimeStamp()) << i;
            const auto offA = a->noteOffObject != nullptr ? paired.getIndexOf (a->noteOffObject) : -1;
            const auto offB = b->noteOffObject != nullptr ? expected.getIndexOf (b->noteOffObject) : -1;
            ASSERT_EQ (offA, offB) << i;
        }
    }
}

TEST (HostCommandLine, ParsesOptions)
{
    HostOptions o;
    juce::String error;
    ASSERT_TRUE (parseArguments (juce::StringArray { "/p/Some.vst3", "--rate",     "96000",     "--block", "64",         "--bits", "24",
                                                     "--param",      "Gain=0.3",   "--tape",    "Flute",   "--clean",    "On",     "--out",
                                                     "/tmp/x.wav",   "--state-in", "/tmp/s.in", "--midi",  "/tmp/m.mid", "--tail", "2.5" },
                                 o, error))
        << error;
    EXPECT_EQ (o.plugin.getFullPathName(), "/p/Some.vst3");
    EXPECT_EQ (o.render.sampleRate, 96000.0);
    EXPECT_EQ (o.render.blockSize, 64);
    EXPECT_EQ (o.render.tailSeconds, 2.5);
    EXPECT_EQ (o.encoding, WavEncoding::pcm24);
    ASSERT_EQ (o.parameters.size(), 3u);
    EXPECT_EQ (o.parameters[0], std::make_pair (juce::String ("Gain"), juce::String ("0.3")));
    EXPECT_EQ (o.parameters[1], std::make_pair (juce::String ("Tape"), juce::String ("Flute")));
    EXPECT_EQ (o.parameters[2], std::make_pair (juce::String ("Clean"), juce::String ("On")));
    EXPECT_EQ (o.output.getFullPathName(), "/tmp/x.wav");
    EXPECT_EQ (o.stateIn.getFullPathName(), "/tmp/s.in");
    EXPECT_EQ (o.midiFile.getFullPathName(), "/tmp/m.mid");
}

TEST (HostCommandLine, RejectsBadArguments)
{
    const juce::StringArray bad[] = {
        {},
        { "--rate", "48000" },
        { "a.vst3", "b.vst3" },
        { "a.vst3", "--bits", "16" },
        { "a.vst3", "--rate", "fast" },
        { "a.vst3", "--rate", "100" },
        { "a.vst3", "--block", "0" },
        { "a.vst3", "--block", "1.5" },
        { "a.vst3", "--tail", "-1" },
        { "a.vst3", "--param", "Gain" },
        { "a.vst3", "--param", "=0.5" },
        { "a.vst3", "--out" },
        { "a.vst3", "--volume", "11" },
        { "a.vst3", "--tape", "Flute" }, // renders nothing anyone could hear: no --out
    };
    for (const auto& args : bad)
    {
        HostOptions o;
        juce::String error;
        EXPECT_FALSE (parseArguments (args, o, error)) << args.joinIntoString (" ");
        EXPECT_TRUE (error.isNotEmpty()) << args.joinIntoString (" ");
    }
}

// The whole run, as the command line does it, for both formats: render to WAV, save state,
// then restore that state in a second run and get the same audio.
TEST (HostRun, RendersWavAndCarriesStateAcrossRuns)
{
    for (const char* plugin : { ORRINVALE_FIXTURE_VST3, ORRINVALE_FIXTURE_VST2 })
    {
        SCOPED_TRACE (plugin);
        const auto dir = juce::File::createTempFile ("host_run");
        ASSERT_TRUE (dir.createDirectory());

        HostOptions first;
        first.plugin = juce::File (plugin);
        first.output = dir.getChildFile ("first.wav");
        first.stateOut = dir.getChildFile ("state.bin");
        first.encoding = WavEncoding::pcm24;
        first.render = RenderSettings { 44100.0, 300, 0.5, 120.0 };
        first.parameters = { { "Gain", "0.8" }, { "Octave", "-1" } };
        juce::String log;
        ASSERT_EQ (runHost (first, log), 0) << log;

        HostOptions second = first;
        second.parameters.clear();
        second.stateIn = first.stateOut;
        second.stateOut = juce::File();
        second.output = dir.getChildFile ("second.wav");
        ASSERT_EQ (runHost (second, log), 0) << log;

        juce::MemoryBlock a, b;
        ASSERT_TRUE (first.output.loadFileAsData (a));
        ASSERT_TRUE (second.output.loadFileAsData (b));
        EXPECT_GT (a.getSize(), 44u + 44100u * 3u * 2u * 3u) << "the phrase lasts over three seconds";
        EXPECT_TRUE (a == b) << "restored state renders the same audio";

        // Not silent, and louder than the default gain would give.
        int32_t peak = 0;
        for (size_t at = 44; at + 3 <= a.getSize(); at += 3)
            peak = std::max (peak, std::abs (s24 (a, at)));
        EXPECT_GT (peak, (int32_t) (0.5 * 8388608.0));

        HostOptions missing = first;
        missing.plugin = dir.getChildFile ("nothing.vst3");
        EXPECT_EQ (runHost (missing, log), 1);
        EXPECT_TRUE (log.contains ("error:"));

        HostOptions badParam = first;
        badParam.parameters = { { "Tape", "Flute" } };
        EXPECT_EQ (runHost (badParam, log), 1) << "the fixture has no Tape";

        dir.deleteRecursively();
    }
}

// The whole run exits non-zero, saying which file and why, when its WAV or state cannot be
// written; nothing claims a file was written that was not.
TEST (HostRun, AFileThatCannotBeWrittenIsAnError)
{
    const auto dir = juce::File::createTempFile ("host_full");
    ASSERT_TRUE (dir.createDirectory());
    HostOptions base;
    base.plugin = juce::File (ORRINVALE_FIXTURE_VST3);
    base.output = dir.getChildFile ("out.wav");
    base.render = RenderSettings { 44100.0, 256, 0.1, 120.0 };

    auto wavToFullDisk = base;
    wavToFullDisk.output = juce::File ("/dev/full");
    wavToFullDisk.stateOut = dir.getChildFile ("state.bin");
    juce::String log;
    EXPECT_EQ (runHost (wavToFullDisk, log), 1);
    EXPECT_TRUE (log.contains ("error: cannot write /dev/full: No space left on device")) << log;
    EXPECT_FALSE (log.contains ("wrote")) << log;
    EXPECT_FALSE (wavToFullDisk.stateOut.exists());

    auto stateToFullDisk = base;
    stateToFullDisk.stateOut = juce::File ("/dev/full");
    log.clear();
    EXPECT_EQ (runHost (stateToFullDisk, log), 1);
    EXPECT_TRUE (log.contains ("wrote " + base.output.getFullPathName())) << log;
    EXPECT_TRUE (log.contains ("error: cannot write /dev/full: No space left on device")) << log;
    EXPECT_FALSE (log.contains ("saved state")) << log;

    auto unwritableFolder = base;
    unwritableFolder.output = juce::File ("/proc/orrinvale-host-test.wav");
    log.clear();
    EXPECT_EQ (runHost (unwritableFolder, log), 1);
    EXPECT_TRUE (log.contains ("error: cannot write /proc/orrinvale-host-test.wav: ")) << log;

    auto saved = base;
    saved.stateOut = dir.getChildFile ("state.bin");
    log.clear();
    EXPECT_EQ (runHost (saved, log), 0) << log;
    EXPECT_TRUE (
        log.contains ("saved state to " + saved.stateOut.getFullPathName() + " (" + juce::String (saved.stateOut.getSize()) + " bytes)"))
        << log;
    EXPECT_GT (saved.stateOut.getSize(), 0);

    dir.deleteRecursively();
}

namespace
{
std::string bigEndian (uint32_t value, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s += (char) (uint8_t) (value >> (8 * i));
    return s;
}

// A MIDI file of one track, written byte by byte as a hostile one would be: its header with the
// time division, then the track's events as given (delta times and messages).
std::string midiFile (uint32_t division, const std::string& events)
{
    return "MThd" + bigEndian (6, 4) + bigEndian (0, 2) + bigEndian (1, 2) + bigEndian (division, 2) + "MTrk"
           + bigEndian ((uint32_t) events.size(), 4) + events;
}

// A delta time as MIDI files write it: seven bits a byte, the last without its top bit.
std::string deltaTime (uint32_t ticks)
{
    std::string s (1, (char) (ticks & 0x7f));
    while ((ticks >>= 7) != 0)
        s.insert (s.begin(), (char) (0x80 | (ticks & 0x7f)));
    return s;
}

const std::string noteOn = "\x90\x3c\x64", noteOff = std::string ("\x80\x3c\x00", 3), endOfTrack = std::string ("\xff\x2f\x00", 3);

// A note held from the start for `ticks` (at 96 ticks a quarter and 120 bpm, 192 ticks a second).
std::string heldNote (uint32_t ticks) { return std::string (1, '\0') + noteOn + deltaTime (ticks) + noteOff + '\0' + endOfTrack; }

// The example host as a user runs it; its exit code, with what it printed in `output`.
int runHostTool (const juce::StringArray& args, juce::String& output)
{
    juce::ChildProcess process;
    juce::StringArray command { ORRINVALE_HOST_TOOL };
    command.addArray (args);
    if (! process.start (command))
        return -1;
    // Waited for before reading (its few lines fit the pipe), so that a host that hangs ends
    // the case at this bound, which only a hang reaches, instead of blocking the read.
    if (! process.waitForProcessToFinish (120000))
    {
        process.kill();
        return -2;
    }
    output = process.readAllProcessOutput();
    return (int) process.getExitCode();
}
} // namespace

// Hostile MIDI and state files: each is refused before anything is rendered, with a message that
// names the file and the limit, and the host exits with an error status instead of aborting,
// reading without end, or writing a WAV file of hundreds of megabytes. The limits are in --help.
TEST (HostRun, HostileMidiAndStateFilesAreRefusedWithAMessage)
{
    const auto dir = juce::File::createTempFile ("host_hostile");
    ASSERT_TRUE (dir.createDirectory());
    const auto write = [&dir] (const char* name, const std::string& bytes)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file.getFullPathName();
    };
    const auto sparse = [&dir] (const char* name, juce::int64 size)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (file.create());
        EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), size), 0);
        return file.getFullPathName();
    };
    const auto fifo = dir.getChildFile ("fifo").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);

    // One event over the limit with the end of the track.
    std::string manyEvents = std::string (1, '\0') + noteOn;
    for (int i = 1; i < maxMidiEvents; ++i)
        manyEvents += std::string (1, '\0') + "\x3c\x64"; // running status: one note-on more each
    const auto secondsInTicks = [] (double seconds) { return (uint32_t) (seconds * 192.0); };

    struct Case
    {
        const char* what;
        juce::StringArray args;
        juce::String message;
    };
    const Case cases[] = {
        { "an event 2^28 ticks away",
          { "--midi", write ("far.mid", midiFile (96, std::string ("\xff\xff\xff\x7f", 4) + noteOn + '\0' + endOfTrack)) },
          "has events 1398101.3 s from its start; the host renders at most " + juce::String (maxRenderSeconds, 0) + " s" },
        { "time division 0", { "--midi", write ("zero.mid", midiFile (0, heldNote (1441))) }, "has a time division of 0" },
        { "SMPTE division of 0 subframes",
          { "--midi", write ("smpte.mid", midiFile (0xe700, heldNote (10))) },
          "has a time division of 0" },
        { "too many events",
          { "--midi", write ("many.mid", midiFile (96, manyEvents + '\0' + endOfTrack)) },
          "has " + juce::String (maxMidiEvents + 1) + " events; the host plays at most " + juce::String (maxMidiEvents) },
        { "a long file with a long tail",
          { "--midi", write ("long.mid", midiFile (96, heldNote (secondsInTicks (maxRenderSeconds - 100.0)))), "--tail", "200" },
          "the render would last " + juce::String (maxRenderSeconds + 100.0, 1) + " s" },
        { "more than a WAV file holds",
          { "--midi", write ("wide.mid", midiFile (96, heldNote (secondsInTicks (700.0)))), "--rate", "768000", "--tail", "0" },
          "audio too long for a WAV file" },
        { "MIDI from a device", { "--midi", "/dev/zero" }, "cannot read MIDI file /dev/zero: not a regular file" },
        { "MIDI from a FIFO", { "--midi", fifo }, "cannot read MIDI file " + fifo + ": not a regular file" },
        { "MIDI over the size limit", { "--midi", sparse ("big.mid", (juce::int64) maxMidiFileBytes + 1) }, "larger than" },
        { "state from a device", { "--state-in", "/dev/zero" }, "cannot read the state file /dev/zero: not a regular file" },
        { "state from a FIFO", { "--state-in", fifo }, "cannot read the state file " + fifo + ": not a regular file" },
        { "state over the size limit", { "--state-in", sparse ("big.state", (juce::int64) maxStateFileBytes + 1) }, "larger than" },
        { "state from a folder", { "--state-in", dir.getFullPathName() }, "a folder, not a file" },
    };
    const auto wav = dir.getChildFile ("out.wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray args { ORRINVALE_FIXTURE_VST3, "--out", wav.getFullPathName() };
        args.addArray (c.args);
        juce::String output;
        EXPECT_EQ (runHostTool (args, output), 1) << output;
        EXPECT_TRUE (output.contains ("error: ") && output.contains (c.message)) << output;
        EXPECT_FALSE (wav.exists());
        wav.deleteFile();
    }

    // The limits are stated where a user looks for them.
    juce::String help;
    EXPECT_EQ (runHostTool ({ "--help" }, help), 0);
    for (const auto& limit : { juce::String (maxRenderSeconds, 0) + " s", juce::String (maxMidiEvents) + " events",
                               juce::String ((juce::int64) (maxMidiFileBytes >> 20)) + " MiB",
                               juce::String ((juce::int64) (maxStateFileBytes >> 20)) + " MiB", juce::String ("time division") })
        EXPECT_TRUE (help.contains (limit)) << limit << "\n" << help;

    dir.deleteRecursively();
}

namespace
{
// A processor that keeps the MIDI of every block it plays.
class MidiRecorder final : public juce::AudioProcessor
{
public:
    MidiRecorder() : AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    struct Event
    {
        int block, sample;
        std::vector<juce::uint8> bytes;
    };
    std::vector<Event> events;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
    {
        for (const auto metadata : midi)
            events.push_back ({ blocks, metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });
        ++blocks;
    }

    const juce::String getName() const override { return "MIDI recorder"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    int blocks = 0;
};
} // namespace

// A MIDI file of 100,000 notes at one instant, within the host's limits, is read and played:
// every note-on, and the note-off put before each note struck again, reaches the plug-in in the
// first block, in order. JUCE's own pairing and MIDI buffer took about a minute over it.
TEST (MidiInput, AHundredThousandNotesAtOneInstantArePlayedInOrder)
{
    // Note-ons cycling through every key, all at tick 0, with the end of the track: the limit.
    std::string events = std::string (1, '\0') + "\x90" + '\0' + "\x64";
    const int notes = maxMidiEvents - 1;
    for (int i = 1; i < notes; ++i)
        events += std::string (1, '\0') + (char) (i % 128) + "\x64"; // running status
    const auto file = juce::File::createTempFile (".mid");
    const auto bytes = midiFile (96, events + '\0' + endOfTrack);
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    juce::MidiMessageSequence sequence;
    juce::String error;
    ASSERT_TRUE (readMidiFile (file, sequence, error)) << error;
    file.deleteFile();
    int ons = 0, paired = 0;
    for (const auto* e : sequence)
        if (e->message.isNoteOn())
        {
            ++ons;
            paired += e->noteOffObject != nullptr;
        }
    EXPECT_EQ (ons, notes);
    EXPECT_EQ (paired, notes - 128) << "all but the last of each key end where the key is struck again";
    EXPECT_EQ (sequence.getNumEvents(), notes + (notes - 128) + 1);

    MidiRecorder recorder;
    render (recorder, sequence, RenderSettings { 48000.0, 512, 0.01, 120.0 });
    ASSERT_EQ (recorder.events.size(), (size_t) sequence.getNumEvents());
    for (size_t i = 0; i < recorder.events.size(); ++i)
    {
        const auto& message = sequence.getEventPointer ((int) i)->message;
        const auto& played = recorder.events[i];
        ASSERT_EQ (played.block, 0) << i;
        ASSERT_EQ (played.sample, 0) << i;
        ASSERT_EQ (played.bytes, std::vector<juce::uint8> (message.getRawData(), message.getRawData() + message.getRawDataSize())) << i;
    }
}

// The WAV file is written as the audio is rendered: the memory a run takes at its peak does not
// grow with the length of the render (15 minutes at 384 kHz, held twice, took 5.5 GB).
TEST (HostRun, WritesTheWavAsItRendersWithoutHoldingTheRender)
{
    // The host as a user runs it, its WAV going to a device; the peak of its resident memory.
    const auto peakKiB = [] (const char* tailSeconds) -> long
    {
        std::vector<std::string> args { ORRINVALE_HOST_TOOL, ORRINVALE_FIXTURE_VST3, "--out", "/dev/null", "--rate", "96000", "--tail",
                                        tailSeconds };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn (&pid, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&quiet);
        if (spawned != 0)
            return -1;
        int status = 0;
        rusage usage {};
        if (::wait4 (pid, &status, 0, &usage) != pid || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return -1;
        return usage.ru_maxrss;
    };
    const auto shortRun = peakKiB ("1"), longRun = peakKiB ("61");
    ASSERT_GT (shortRun, 0) << "the host failed";
    ASSERT_GT (longRun, 0) << "the host failed";

    constexpr long extraAudioKiB = 60L * 96000 * 2 * (long) sizeof (float) / 1024;
    EXPECT_LT (longRun - shortRun, extraAudioKiB / 4) << "a minute more of render took " << (longRun - shortRun) << " KiB more";
}

namespace
{
// The chunk the instrument's VST2 build handed a host after program 2 was picked and two values
// set (parameter 3 to 0.25, parameter 7 to 0.8): what a host keeps of it in a session.
juce::MemoryBlock savedInstrumentChunk()
{
    juce::MemoryBlock chunk;
    EXPECT_TRUE (juce::File (ORRINVALE_SAVED_STATES).getChildFile ("orrinvale-vst2-program2.chunk").loadFileAsData (chunk));
    return chunk;
}

void appendLittleEndian (juce::MemoryBlock& block, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        const auto byte = (char) (value >> (8 * i));
        block.append (&byte, 1);
    }
}

// A component state as a JUCE plug-in writes it (IComponent::getState): the processor's state,
// then a zero word, the private data (the bypass), its size and "JUCEPrivateData".
juce::MemoryBlock withJuceTrailer (const juce::MemoryBlock& processorState)
{
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    juce::MemoryOutputStream privateBytes;
    privateData.writeToStream (privateBytes);

    auto state = processorState;
    appendLittleEndian (state, 0, 8);
    state.append (privateBytes.getData(), privateBytes.getDataSize());
    appendLittleEndian (state, privateBytes.getDataSize(), 8);
    state.append ("JUCEPrivateData", 15);
    return state;
}

// A VST3 preset's layout, as hosts keep a plug-in's state in a session: "VST3", version 1, the
// class id in hex, the offset of the chunk list; the component's state as 'Comp'; the list.
juce::MemoryBlock vst3Preset (const juce::String& classId, const juce::MemoryBlock& component)
{
    juce::MemoryBlock preset ("VST3", 4);
    appendLittleEndian (preset, 1, 4);
    preset.append (classId.toRawUTF8(), 32);
    appendLittleEndian (preset, 48 + component.getSize(), 8);
    preset.append (component.getData(), component.getSize());
    preset.append ("List", 4);
    appendLittleEndian (preset, 1, 4);
    preset.append ("Comp", 4);
    appendLittleEndian (preset, 48, 8);
    appendLittleEndian (preset, component.getSize(), 8);
    return preset;
}

// A bank file holding a chunk, as VST2 hosts export one: big-endian numbers after "CcnK".
juce::MemoryBlock vst2Bank (const char* pluginId, const juce::MemoryBlock& chunk)
{
    const auto bigEndian32 = [] (juce::MemoryBlock& block, uint32_t v)
    {
        const char bytes[] = { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v };
        block.append (bytes, 4);
    };
    juce::MemoryBlock bank ("CcnK", 4);
    bigEndian32 (bank, 0);
    bank.append ("FBCh", 4);
    bigEndian32 (bank, 1);
    bank.append (pluginId, 4);
    bigEndian32 (bank, 1);
    bigEndian32 (bank, 1);
    const char reserved[128] = {};
    bank.append (reserved, sizeof (reserved));
    bigEndian32 (bank, (uint32_t) chunk.getSize());
    bank.append (chunk.getData(), chunk.getSize());
    return bank;
}

// The instrument's VST3 class id, in the hex a VST3 preset writes it in.
juce::String instrumentClassId()
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    if (library.factory == nullptr)
        return {};
    for (Steinberg::int32 i = 0; i < library.factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};
        if (library.factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            return juce::String::toHexString (info.cid, (int) sizeof (info.cid), 0).toUpperCase();
    }
    return {};
}

juce::File writeState (const juce::File& dir, const char* name, const juce::MemoryBlock& bytes)
{
    const auto file = dir.getChildFile (name);
    // JUCE deletes a file it is to replace with nothing.
    EXPECT_TRUE (bytes.isEmpty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}
} // namespace

// The state a host saved for the instrument is restored in the form each format's hosts keep it:
// the VST2 chunk itself and the VST3 component state with JUCE's trailer, bare or inside a VST3
// preset's layout; and what the host saved from each restores again. The instrument then holds
// the saved program and values, as the state the host saves after the render shows.
TEST (HostRun, RestoresTheInstrumentStatesHostsSave)
{
    const auto dir = juce::File::createTempFile ("host_states");
    ASSERT_TRUE (dir.createDirectory());
    const auto chunk = savedInstrumentChunk();
    const auto expectedValues = statechunk::payloadValues (chunk);
    ASSERT_EQ (expectedValues.size(), (size_t) statechunk::numParameters);
    const auto classId = instrumentClassId();
    ASSERT_EQ (classId.length(), 32);

    struct Case
    {
        const char* what;
        const char* plugin;
        juce::MemoryBlock state;
    };
    const Case cases[] = {
        { "VST2 chunk", ORRINVALE_VST2, chunk },
        { "VST3 component state", ORRINVALE_VST3, withJuceTrailer (chunk) },
        { "VST3 preset layout", ORRINVALE_VST3, vst3Preset (classId, withJuceTrailer (chunk)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto in = writeState (dir, "in.state", c.state);
        for (const char* round : { "the saved state", "what the host saved from it" })
        {
            SCOPED_TRACE (round);
            const auto out = dir.getChildFile ("out.state"), wav = dir.getChildFile ("out.wav");
            juce::String output;
            ASSERT_EQ (runHostTool ({ c.plugin, "--state-in", in.getFullPathName(), "--state-out", out.getFullPathName(), "--out",
                                      wav.getFullPathName(), "--tail", "0.1" },
                                    output),
                       0)
                << output;
            juce::MemoryBlock saved;
            ASSERT_TRUE (out.loadFileAsData (saved));
            EXPECT_EQ (statechunk::programIndex (saved), statechunk::programIndex (chunk));
            EXPECT_EQ (statechunk::payloadValues (saved), expectedValues);
            in = writeState (dir, "again.state", saved);
        }
    }
    dir.deleteRecursively();
}

// A state the host cannot restore ends the run before anything is rendered, with a message that
// names the file and why, and an error status, in both formats: bytes that are no state, an
// instrument state cut short, containers whose sizes and offsets point outside the file or that
// name another plug-in, files of parameter values.
TEST (HostRun, RefusesAStateItCannotRestoreWithAMessage)
{
    const auto dir = juce::File::createTempFile ("host_bad_states");
    ASSERT_TRUE (dir.createDirectory());
    const auto chunk = savedInstrumentChunk();
    const auto component = withJuceTrailer (chunk);
    const auto classId = instrumentClassId();
    ASSERT_EQ (classId.length(), 32);

    juce::MemoryBlock random (336);
    juce::Random generator (336);
    generator.fillBitsRandomly (random.getData(), random.getSize());
    const juce::MemoryBlock cutChunk (chunk.getData(), 100);

    auto damagedTrailer = component;
    {
        // The private data's size, just before the tag, claims more than the whole state.
        auto* sizeAt = static_cast<char*> (damagedTrailer.getData()) + damagedTrailer.getSize() - 15 - 8;
        const uint64_t tooLarge = damagedTrailer.getSize();
        std::memcpy (sizeAt, &tooLarge, 8);
    }
    auto listOutside = vst3Preset (classId, component);
    {
        const uint64_t past = listOutside.getSize();
        std::memcpy (static_cast<char*> (listOutside.getData()) + 40, &past, 8);
    }
    auto componentOutside = vst3Preset (classId, component);
    {
        const uint64_t huge = (uint64_t) 1 << 62;
        std::memcpy (static_cast<char*> (componentOutside.getData()) + componentOutside.getSize() - 8, &huge, 8);
    }
    auto bankChunkOutside = vst2Bank ("Orri", chunk);
    static_cast<char*> (bankChunkOutside.getData())[156] = 0x7f;
    juce::MemoryBlock parameterValues = vst2Bank ("Orri", chunk);
    std::memcpy (static_cast<char*> (parameterValues.getData()) + 8, "FxCk", 4);
    juce::MemoryBlock damagedXml ("VC2!\x10\0\0\0not XML, no tags", 8 + 16);

    struct Case
    {
        const char* what;
        const char* plugin;
        juce::MemoryBlock state;
        juce::String message;
    };
    const Case cases[] = {
        { "VST3: 336 random bytes", ORRINVALE_VST3, random, "Orrinvale did not take the state in " },
        { "VST2: 336 random bytes", ORRINVALE_VST2, random, "Orrinvale did not take the state in " },
        { "VST3: an empty file", ORRINVALE_VST3, {}, " is empty" },
        { "VST2: an empty file", ORRINVALE_VST2, {}, " is empty" },
        // The instrument keeps the program index of a chunk whose values it refuses.
        { "VST3: a state cut short", ORRINVALE_VST3, cutChunk, " only in part" },
        { "VST2: a chunk cut short", ORRINVALE_VST2, cutChunk, " only in part" },
        { "VST3: a trailer claiming more than the state", ORRINVALE_VST3, damagedTrailer, "its JUCE trailer is damaged" },
        { "VST3: a preset of another plug-in", ORRINVALE_VST3, vst3Preset (juce::String::repeatedString ("AB", 16), component),
          "a VST3 preset of another plug-in (class ABABABABABABABABABABABABABABABAB; this one is " + classId + ")" },
        { "VST3: a preset's list past its end", ORRINVALE_VST3, listOutside, "chunk list is not where its header says" },
        { "VST3: a preset's component past its end", ORRINVALE_VST3, componentOutside, "chunk 'Comp' lies outside the file" },
        { "VST3: damaged XML of this host's", ORRINVALE_VST3, damagedXml, "its XML is damaged" },
        { "VST2: a bank of another plug-in", ORRINVALE_VST2, vst2Bank ("Zzzz", chunk),
          "a bank of another plug-in (id 'Zzzz'; this one is 'Orri')" },
        { "VST2: a bank's chunk past its end", ORRINVALE_VST2, bankChunkOutside, "does not fit" },
        { "VST2: a program of parameter values", ORRINVALE_VST2, parameterValues, "a program of parameter values ('FxCk')" },
    };
    const auto wav = dir.getChildFile ("out.wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto state = writeState (dir, "bad.state", c.state);
        juce::String output;
        EXPECT_EQ (runHostTool ({ c.plugin, "--state-in", state.getFullPathName(), "--out", wav.getFullPathName() }, output), 1) << output;
        EXPECT_TRUE (output.contains ("error: ") && output.contains (state.getFullPathName()) && output.contains (c.message)) << output;
        EXPECT_FALSE (wav.exists());
        wav.deleteFile();
    }

    // The forms it reads are stated where a user looks for them.
    juce::String help;
    EXPECT_EQ (runHostTool ({ "--help" }, help), 0);
    for (const char* form : { ".vstpreset", "IComponent::getState", "JUCE", ".fxb", "effGetChunk" })
        EXPECT_TRUE (help.contains (form)) << form << "\n" << help;
    dir.deleteRecursively();
}
