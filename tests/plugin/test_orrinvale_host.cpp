// What a user meets first, through the built VST3 and VST2: the MIDI the instrument passes on,
// the levels of the demo content, and the example host's errors and exit codes.
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/DemoHome.h"
#include "tests/support/Waiting.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace orrinvale::host;

namespace
{
auto* const home =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

const char* const formats[] = { ORRINVALE_VST3, ORRINVALE_VST2 };
const char* const tapes[] = { "8 Voice Choir", "Boys Choir", "Flute", "Violins 1", "Violins 2", "Violin" };

std::unique_ptr<juce::AudioPluginInstance> load (PluginLoader& loader, const char* file)
{
    juce::String error;
    auto instance = loader.load (juce::File (file), 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }

// RMS over [from, to) seconds of both channels.
double rmsDb (const juce::AudioBuffer<float>& audio, double rate, double from, double to)
{
    double sum = 0.0;
    int n = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = (int) (from * rate); i < std::min (audio.getNumSamples(), (int) (to * rate)); ++i, ++n)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    return toDb (n > 0 ? std::sqrt (sum / n) : 0.0);
}
} // namespace

// Hosts offer a MIDI output (a VST3 event output bus, the VST2 capability to send events), and
// what comes out is what went in, one for one: a host that loops it back recirculates the same
// events, never more of them.
TEST (OrrinvaleHost, PassesMidiOnOneForOne)
{
    PluginLoader loader;
    for (auto* file : formats)
    {
        SCOPED_TRACE (file);
        auto p = load (loader, file);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (p->acceptsMidi());
        EXPECT_TRUE (p->producesMidi());

        p->setNonRealtime (true);
        p->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 17);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
        const int sent = midi.getNumEvents();

        // The loop: each block's output is the next block's input.
        for (int block = 0; block < 200; ++block)
        {
            audio.clear();
            p->processBlock (audio, midi);
            ASSERT_EQ (midi.getNumEvents(), sent) << "block " << block;
        }
        // VST3 carries controllers as parameter changes, so only notes keep their exact offsets.
        int ons = 0, offs = 0, controllers = 0;
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            ons += message.isNoteOn() && message.getNoteNumber() == 60 && m.samplePosition == 0;
            offs += message.isNoteOff() && message.getNoteNumber() == 60 && m.samplePosition == 200;
            controllers += message.isControllerOfType (1) && message.getControllerValue() == 64;
        }
        EXPECT_EQ (ons, 1);
        EXPECT_EQ (offs, 1);
        EXPECT_EQ (controllers, 1);
        const auto a = audiochecks::analyse (audio);
        EXPECT_EQ (a.nonFinite, 0);
        EXPECT_LT (a.peak, 2.0f);
        p->releaseResources();
    }
}

// The demo content is levelled: one note at the default Level sits near -18 dBFS RMS, and the
// built-in phrase on every tape, plain and clean, peaks at or below -1 dBFS without being silent.
// Rendered as a user does: no time given to the message loop before playing.
TEST (OrrinvaleHost, DemoContentLevels)
{
    PluginLoader loader;
    RenderSettings settings;
    settings.tailSeconds = 1.0;
    juce::String error;
    for (auto* tape : tapes)
        for (auto* clean : { "Off", "On" })
        {
            SCOPED_TRACE (juce::String (tape) + " / Clean " + clean);
            auto p = load (loader, ORRINVALE_VST3);
            ASSERT_NE (p, nullptr);
            ASSERT_TRUE (setParameter (*p, "Tape", tape, error)) << error;
            ASSERT_TRUE (setParameter (*p, "Clean", clean, error)) << error;
            const auto phrase = render (*p, builtInPhrase(), settings);
            const auto peak = audiochecks::analyse (phrase).peak;
            EXPECT_LE (toDb (peak), -1.0);
            EXPECT_GT (toDb (peak), -30.0) << "the phrase is (nearly) silent";

            const auto note = render (*p, audiochecks::oneNote (60, 2.0, 100), settings);
            const auto level = rmsDb (note, settings.sampleRate, 0.5, 1.9);
            EXPECT_NEAR (level, -18.0, 3.0);
        }
}

// "Delay" is heard whatever "Spring Reverb" is set to: a short note, then silence, comes back as
// the delay's echo a half note (1 s at the host's 120 bpm) later with the reverb off and with it on
// at "Reverb Mix" 0, in both formats, where with "Delay" off the silence after the note stays
// silent.
TEST (OrrinvaleHost, DelayEchoesWithTheReverbOff)
{
    PluginLoader loader;
    RenderSettings settings;
    settings.tailSeconds = 2.0;
    const auto note = audiochecks::oneNote (60, 0.25, 100);
    struct Reverb
    {
        const char* name;
        const char* on;
        const char* mix;
    };
    const Reverb reverbs[] = { { "reverb off", "Off", "0.3" }, { "reverb at mix 0", "On", "0" } };
    for (auto* file : formats)
        for (const auto& reverb : reverbs)
        {
            SCOPED_TRACE (juce::String (file) + " / " + reverb.name);
            const auto renderWithDelay = [&] (const char* delay)
            {
                juce::String error;
                auto p = load (loader, file);
                if (p == nullptr)
                    return juce::AudioBuffer<float>();
                for (const auto& [name, value] :
                     { std::pair { "Spring Reverb", reverb.on }, { "Reverb Mix", reverb.mix }, { "Delay", delay }, { "Del Mix", "1" } })
                    EXPECT_TRUE (setParameter (*p, name, value, error)) << error;
                return render (*p, note, settings);
            };
            const auto dry = renderWithDelay ("Off");
            const auto withDelay = renderWithDelay ("On");
            ASSERT_GT (withDelay.getNumSamples(), (int) (2.0 * settings.sampleRate));

            EXPECT_GT (rmsDb (dry, settings.sampleRate, 0.0, 0.25), -40.0) << "the note itself";
            EXPECT_LT (rmsDb (dry, settings.sampleRate, 0.5, 2.0), -100.0) << "nothing after the note without the delay";
            EXPECT_LT (rmsDb (withDelay, settings.sampleRate, 0.5, 0.95), -100.0) << "the note is over, its echo not yet due";
            EXPECT_GT (rmsDb (withDelay, settings.sampleRate, 1.0, 1.25), -40.0) << "the echo";
        }
}

// A render that comes out silent is an error naming where the content was looked for; so is a
// missing bank. A render with no notes may be silent.
TEST (OrrinvaleHost, SilentRendersAndMissingContentAreErrors)
{
    const auto dir = juce::File::createTempFile ("orrinvale_host");
    ASSERT_TRUE (dir.createDirectory());
    for (auto* file : formats)
    {
        SCOPED_TRACE (file);
        HostOptions options;
        options.plugin = juce::File (file);
        options.output = dir.getChildFile ("out.wav");
        options.render.tailSeconds = 0.2;
        options.parameters = { { "Tape", "Flute" } };

        juce::String log;
        home->setHomeSetting (ORRINVALE_DEMO_HOME);
        EXPECT_EQ (runHost (options, log), 0) << log;
        EXPECT_TRUE (log.contains ("L: peak ") && log.contains (" dBFS; R: peak ")) << log;

        // Notes, but no content where the home setting points.
        const auto empty = dir.getChildFile ("empty-home");
        ASSERT_TRUE (empty.createDirectory());
        home->setHomeSetting (empty.getFullPathName());
        log.clear();
        EXPECT_EQ (runHost (options, log), 1) << log;
        EXPECT_TRUE (log.contains ("silent")) << log;
        EXPECT_TRUE (log.contains (empty.getChildFile ("Synths/Orrinvale/Orrinvale.big").getFullPathName())) << log;
        EXPECT_TRUE (log.contains ("(missing: run ./setup.sh")) << log;
        EXPECT_FALSE (log.contains ("refused")) << log;

        // A bank that is there but damaged is told apart from a missing one, with the reason.
        const auto damagedHome = dir.getChildFile ("damaged-home");
        const auto damaged = damagedHome.getChildFile ("Synths/Orrinvale/Orrinvale.big");
        ASSERT_TRUE (damaged.getParentDirectory().createDirectory());
        juce::MemoryBlock demo;
        ASSERT_TRUE (juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths/Orrinvale/Orrinvale.big").loadFileAsData (demo));
        ASSERT_TRUE (damaged.replaceWithData (demo.getData(), demo.getSize() / 2)); // cut short, as by a failed copy
        home->setHomeSetting (damagedHome.getFullPathName());
        log.clear();
        EXPECT_EQ (runHost (options, log), 1) << log;
        EXPECT_TRUE (log.contains (damaged.getFullPathName() + " (present but refused: it has no bank directory at its end")) << log;
        EXPECT_FALSE (log.contains ("missing")) << log;
        EXPECT_EQ (describeContentRefusal (damagedHome.getChildFile ("nothing.big")), "");

        // No notes at all: silence is the right answer.
        const auto noNotes = dir.getChildFile ("empty.mid");
        {
            juce::MidiFile midi;
            midi.setTicksPerQuarterNote (960);
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10), 0.0);
            track.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20), 960.0);
            midi.addTrack (track);
            noNotes.deleteFile();
            juce::FileOutputStream out (noNotes);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (midi.writeTo (out));
            out.flush();
        }
        auto quiet = options;
        quiet.midiFile = noNotes;
        log.clear();
        EXPECT_EQ (runHost (quiet, log), 0) << log;
    }
    home->setHomeSetting (ORRINVALE_DEMO_HOME);
    dir.deleteRecursively();
}

// The command line itself: --help, no --out, a bad value, --list counting what it lists.
TEST (OrrinvaleHost, CommandLine)
{
    auto run = [] (const juce::StringArray& args, juce::String& output)
    {
        juce::ChildProcess process;
        juce::StringArray command { ORRINVALE_HOST_TOOL };
        command.addArray (args);
        EXPECT_TRUE (process.start (command));
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (testsupport::hangLimitMs);
        return (int) process.getExitCode();
    };
    juce::String out;
    EXPECT_EQ (run ({ "--help" }, out), 0);
    EXPECT_TRUE (out.contains ("usage: orrinvale_host")) << out; // debug builds of JUCE print their version first
    EXPECT_FALSE (out.containsIgnoreCase ("assert")) << out;

    EXPECT_EQ (run ({ ORRINVALE_VST3, "--tape", "Flute" }, out), 2);
    EXPECT_TRUE (out.contains ("--out")) << out;

    EXPECT_EQ (run ({ ORRINVALE_VST3, "--tape", "Flut", "--out", "/dev/null" }, out), 1);
    EXPECT_TRUE (out.contains ("\"Flute\"") && out.contains ("\"Violins 2\"")) << out;

    EXPECT_EQ (run ({ ORRINVALE_VST3, "--list" }, out), 0) << out;
    const auto count = out.fromFirstOccurrenceOf ("parameters: ", false, false).getIntValue();
    int listed = 0;
    for (const auto& line : juce::StringArray::fromLines (out))
        if (line.startsWith ("  ") && line.contains (" = "))
            ++listed;
    EXPECT_EQ (count, listed) << out;
    EXPECT_GE (listed, 49) << out;
    // Continuous parameters say so; stepped ones give their steps.
    EXPECT_TRUE (out.contains ("\"Level\" = 60 % (0.6000, continuous)")) << out;
    EXPECT_TRUE (out.contains ("\"Sample Poly\" = 23 (0.5000, 35 steps)")) << out;
    EXPECT_FALSE (out.contains ("2147483647")) << out;
    EXPECT_TRUE (out.contains ("MIDI: in, out")) << out;
}
