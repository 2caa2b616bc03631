// The built Orrinvale plug-in (VST3 bundle and VST2 library) loaded through JUCE's hosting with
// the synthesised demo content: identity, parameters, playing every tape at its pitch, state
// round trips, "Tape" automation, and sample rates and block sizes.
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/DemoHome.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

using namespace orrinvale::host;

namespace
{
struct Format
{
    const char* name;
    const char* file;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

const Format vst3 { "VST3", ORRINVALE_VST3 };
const Format vst2 { "VST2", ORRINVALE_VST2 };

const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

// Notes at velocity 110 unless a test says otherwise.
juce::MidiMessageSequence oneNote (int note, double seconds, int velocity = 110) { return audiochecks::oneNote (note, seconds, velocity); }

using audiochecks::analyse;
using audiochecks::Analysis;
using audiochecks::fundamental;
using audiochecks::noteFrequency;

double rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double diff = 0.0, level = 0.0;
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double d = (double) a.getSample (c, i) - b.getSample (c, i);
            diff += d * d;
            level += (double) a.getSample (c, i) * a.getSample (c, i);
        }
    return level > 0.0 ? std::sqrt (diff / level) : 1.0;
}

class OrrinvalePlugin : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = loader.load (juce::File (GetParam().file), rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Sets a parameter by name as a host's automation does.
    static void automate (juce::AudioProcessor& p, const juce::String& name, float value)
    {
        auto* param = findParameter (p, name);
        ASSERT_NE (param, nullptr) << name;
        param->setValueNotifyingHost (value);
    }

    // Plays with time for the message loop first: patch loads finish on the plug-in's timers.
    static juce::AudioBuffer<float> play (juce::AudioProcessor& p, const juce::MidiMessageSequence& notes, double rate = 48000.0,
                                          int block = 512, double tail = 0.3)
    {
        RenderSettings settings;
        settings.sampleRate = rate;
        settings.blockSize = block;
        // A few blocks first: some formats hand parameter changes over with the audio.
        settings.tailSeconds = 0.05;
        render (p, {}, settings);
        settings.tailSeconds = tail;
        // Loading is asynchronous (message-thread timers, a streaming thread): on a busy
        // machine it can take longer, so a silent result gets more time before it counts.
        juce::AudioBuffer<float> audio;
        for (double settle : { 0.8, 1.5, 3.0 })
        {
            settings.settleSeconds = settle;
            audio = render (p, notes, settings);
            if (notes.getNumEvents() == 0 || analyse (audio).peak > 1.0e-3f)
                break;
        }
        return audio;
    }

    // Effects off, so that the dry tape is measured.
    static void dry (juce::AudioProcessor& p)
    {
        for (auto* name : { "Spring Reverb", "Delay", "EQ", "Compressor", "Flavor" })
            automate (p, name, 0.0f);
    }

    PluginLoader loader;
};

// A DAW's play head: a transport that is stopped until the host rolls it.
class Transport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = (double) position / 48000.0;
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (seconds * 2.0);
        info.setIsPlaying (playing);
        return info;
    }

    juce::int64 position = 0;
    bool playing = false;
};

// What a DAW's engine does: blocks back to back on a thread of its own, in real-time mode (the
// host does not say that it renders offline) and as fast as the machine goes, as in an export.
juce::AudioBuffer<float> renderOnAudioThread (juce::AudioProcessor& p, Transport& transport, const juce::MidiMessageSequence& notes,
                                              double seconds)
{
    constexpr int block = 512;
    const int total = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            int next = 0;
            for (int at = 0; at < total; at += block)
            {
                const int n = std::min (block, total - at);
                midi.clear();
                for (; next < notes.getNumEvents(); ++next)
                {
                    const auto& m = notes.getEventPointer (next)->message;
                    const int when = (int) std::llround (m.getTimeStamp() * 48000.0);
                    if (when >= at + n)
                        break;
                    midi.addEvent (m, when - at);
                }
                buffer.setSize (2, n, false, false, true);
                buffer.clear();
                transport.position = at;
                p.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, at, buffer, c, 0, n);
            }
        });
    audio.join();
    return out;
}
} // namespace

TEST_P (OrrinvalePlugin, IdentityAndParameters)
{
    juce::String error;
    const auto types = loader.describe (juce::File (GetParam().file), error);
    ASSERT_EQ (types.size(), 1) << error;
    EXPECT_EQ (types[0].name, "Orrinvale");
    EXPECT_EQ (types[0].manufacturerName, "Zelphonic");
    EXPECT_TRUE (types[0].isInstrument);
    EXPECT_EQ (types[0].numInputChannels, 0);
    EXPECT_EQ (types[0].numOutputChannels, 2);

    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Orrinvale");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);

    // The instrument's 49 come first; the VST3 client adds its own stand-ins after them.
    const auto& params = p->getParameters();
    ASSERT_GE (params.size(), 49);
    int automatable = 0;
    for (auto* param : params)
        if (param->isAutomatable())
            ++automatable;
    // + Bypass; the program is picked, not automated.
    EXPECT_EQ (automatable, juce::String (GetParam().name) == "VST3" ? 50 : 49);

    struct Row
    {
        int index;
        const char* name;
        int steps;
    };
    const Row rows[] = { { 0, "Tape", 6 },          { 1, "Clean", 2 },           { 6, "Formant", 25 },
                         { 9, "Cutoff", 0 },        { 17, "Flavor Timbre", 32 }, { 33, "Del Time", 20 },
                         { 47, "Sample Poly", 35 }, { 48, "Level", 0 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        EXPECT_EQ (params[r.index]->getName (64), r.name);
        // VST2 carries no step counts.
        if (juce::String (GetParam().name) == "VST2")
            continue;
        if (r.steps > 0)
        {
            EXPECT_TRUE (params[r.index]->isDiscrete());
            EXPECT_EQ (params[r.index]->getNumSteps(), r.steps);
        }
        else
        {
            EXPECT_FALSE (params[r.index]->isDiscrete());
        }
    }
    params[0]->setValueNotifyingHost (0.5f);
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "Flute");
    params[0]->setValueNotifyingHost (1.0f);
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "Violin");
    params[48]->setValueNotifyingHost (0.6f);
    EXPECT_EQ (params[48]->getCurrentValueAsText(), "60 %");
}

TEST_P (OrrinvalePlugin, EveryTapePlaysAtThePlayedPitch)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    dry (*p);

    std::vector<juce::AudioBuffer<float>> tapes;
    for (int tape = 0; tape < 6; ++tape)
    {
        SCOPED_TRACE (tape);
        automate (*p, "Tape", (float) tape / 5.0f);
        const int note = tape == 2 ? 69 : 57; // the flute sits an octave up
        const auto audio = play (*p, oneNote (note, 0.8));
        const auto a = analyse (audio);
        EXPECT_GT (a.peak, 0.02f);
        EXPECT_EQ (a.nonFinite, 0);
        EXPECT_EQ (a.denormals, 0);
        const double f = fundamental (audio, 48000.0, 0.3, 0.7);
        EXPECT_NEAR (f, noteFrequency (note), noteFrequency (note) * 0.02);
        tapes.push_back (audio);
    }
    // Each tape sounds different from the others.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
        {
            if ((a == 2) == (b == 2)) // same note played
            {
                EXPECT_GT (rmsDifference (tapes[(size_t) a], tapes[(size_t) b]), 0.3) << a << " vs " << b;
            }
        }
}

TEST_P (OrrinvalePlugin, CleanDropsTheTapeNoise)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    dry (*p);
    automate (*p, "Tape", 0.6f); // "Violins 1"
    automate (*p, "Clean", 0.0f);
    const auto tape = play (*p, oneNote (60, 0.6));
    automate (*p, "Clean", 1.0f);
    const auto clean = play (*p, oneNote (60, 0.6));
    EXPECT_GT (analyse (clean).peak, 0.02f);
    EXPECT_GT (rmsDifference (tape, clean), 0.1);
}

TEST_P (OrrinvalePlugin, StateRestoresIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    automate (*first, "Tape", 0.8f); // "Violins 2"
    automate (*first, "Clean", 1.0f);
    automate (*first, "Cutoff", 0.7f);
    automate (*first, "Formant", 14.0f / 24.0f);
    automate (*first, "Reverb Mix", 0.55f);
    automate (*first, "Level", 0.5f);
    const auto reference = play (*first, oneNote (64, 0.5));

    juce::MemoryBlock chunk;
    first->getStateInformation (chunk);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue()) << i;
    const auto restored = play (*second, oneNote (64, 0.5));
    EXPECT_GT (analyse (restored).peak, 0.02f);
    EXPECT_LT (rmsDifference (reference, restored), 0.05);
}

TEST_P (OrrinvalePlugin, TapeAutomationChangesThePatch)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    dry (*p);
    automate (*p, "Tape", 0.0f); // choir
    const auto choir = play (*p, oneNote (69, 0.6));
    automate (*p, "Tape", 0.45f); // flute: trunc(5.9 * 0.45) = 2
    const auto flute = play (*p, oneNote (69, 0.6));
    EXPECT_GT (analyse (flute).peak, 0.02f);
    EXPECT_GT (rmsDifference (choir, flute), 0.3);
    EXPECT_NEAR (fundamental (flute, 48000.0, 0.2, 0.5), 440.0, 440.0 * 0.02);
}

TEST_P (OrrinvalePlugin, TapeChosenOnTheHostThreadPlaysInTheFirstNoteOfARenderThatFollowsAtOnce)
{
    // Rendered with the transport stopped while the host sets up, then a tape chosen on the host's
    // own thread, then a note at once with the transport rolling. The reference lets the audio
    // thread see the choice and the plug-in's timers finish the load before the note.
    auto take = [this] (float tape, bool wait)
    {
        auto p = load();
        EXPECT_NE (p, nullptr);
        if (p == nullptr)
            return juce::AudioBuffer<float>();
        dry (*p);
        Transport transport;
        p->setPlayHead (&transport);
        p->setNonRealtime (false);
        p->prepareToPlay (48000.0, 512);
        for (int i = 0; i < 2; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            renderOnAudioThread (*p, transport, {}, 0.05);
        }

        automate (*p, "Tape", tape);
        for (int i = 0; wait && i < 5; ++i)
        {
            renderOnAudioThread (*p, transport, {}, 0.05);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        }
        transport.playing = true;
        auto audio = renderOnAudioThread (*p, transport, oneNote (69, 0.5), 0.6);
        p->releaseResources();
        p->setPlayHead (nullptr);
        return audio;
    };

    constexpr float choir = 0.0f, flute = 0.45f; // trunc (5.9 * 0.45) = 2, "Flute"
    const auto waitedChoir = take (choir, true);
    const auto waitedFlute = take (flute, true);
    const auto atOnce = take (flute, false);
    ASSERT_GT (analyse (waitedFlute).peak, 0.02f);
    // Both tapes play the same pitch: only the sound tells them apart.
    ASSERT_GT (rmsDifference (waitedChoir, waitedFlute), 0.3);

    EXPECT_GT (analyse (atOnce).peak, 0.02f) << "the first note is silent";
    EXPECT_NEAR (fundamental (atOnce, 48000.0, 0.1, 0.45), 440.0, 440.0 * 0.02);
    EXPECT_LT (rmsDifference (waitedFlute, atOnce), 0.05) << "the first note plays another tape";
}

TEST_P (OrrinvalePlugin, SampleRatesAndBlockSizes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 37, 2048 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (block));
            auto p = load (rate, block);
            ASSERT_NE (p, nullptr);
            dry (*p);
            automate (*p, "Tape", 1.0f); // "Violin"
            const auto audio = play (*p, oneNote (62, 0.5), rate, block, 0.1);
            const auto a = analyse (audio);
            EXPECT_GT (a.peak, 0.02f);
            EXPECT_EQ (a.nonFinite, 0);
            EXPECT_EQ (a.denormals, 0);
            EXPECT_NEAR (fundamental (audio, rate, 0.2, 0.45), noteFrequency (62), noteFrequency (62) * 0.02);
        }
}

TEST_P (OrrinvalePlugin, FindsContentBesideItsOwnFileWithoutAHomeSetting)
{
    const auto settings =
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vorn").getChildFile ("SYNTHS.settings");
    const auto hidden = settings.getSiblingFile ("hidden.settings");
    ASSERT_TRUE (settings.moveFileTo (hidden));
    struct Restore
    {
        ~Restore() { hidden.moveFileTo (settings); }
        juce::File hidden, settings;
    } restore { hidden, settings };

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-beside-" + juce::Uuid().toDashedString());
    const juce::File original (GetParam().file);
    juce::File copy = folder.getChildFile (original.getFileName()), libraryFolder = folder;
    if (original.isDirectory())
    {
        ASSERT_TRUE (original.copyDirectoryTo (copy));
        libraryFolder = copy.getChildFile ("Contents").getChildFile ("x86_64-linux");
    }
    else
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (original.copyFileTo (copy));
    }
    ASSERT_TRUE (juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths").copyDirectoryTo (libraryFolder.getChildFile ("Synths")));

    {
        juce::String error;
        auto p = loader.load (copy, 48000.0, 512, error);
        ASSERT_NE (p, nullptr) << error;
        dry (*p);
        const auto audio = play (*p, oneNote (60, 0.4));
        EXPECT_GT (analyse (audio).peak, 0.02f);
    }
    folder.deleteRecursively();
}

TEST_P (OrrinvalePlugin, AnInstalledSkinGivesTheHostTheEditorWindow)
{
    // A home holding only a skin: one tab of 300 x 120 under the preset strip.
    juce::TemporaryFile temp;
    const auto home = temp.getFile();
    const auto skin = home.getChildFile ("Plugin Skins/Zelphonic - TLX - Orrinvale/GUI-Popout.json");
    ASSERT_TRUE (skin.getParentDirectory().createDirectory().wasOk());
    const juce::String side = R"({"version": 1, "colour": "ff000000", "image": ""})";
    const juce::String definition = R"({"version": 2, "actions": [], "backgroundData": {"version": 1, "focussed": )" + side
                                    + R"(, "unfocussed": )" + side
                                    + R"(}, "ignoreMousePresses": false, "disableCoarseDataWheel": false, "componentsData": []})";
    ASSERT_TRUE (skin.replaceWithText (
        R"({"pageData": {"version": 1, "componentDefinitions": {"version": 2, "importFiles": [], "localComponentDefinitions": [)"
        R"({"key": "Root", "value": )"
        + definition
        + R"(}]}, "info": {"version": 1, "type": "CompleteDescription"}, "tabs": [{"version": 2, "tabName": "Main", "fnKeyIndex": 0,)"
          R"( "fnKeySubIndex": 0, "torbinBoundsData": [], "componentName": "Root", "initialSize": "0 0 300 120"}]}})"));

    auto* environment = static_cast<audiochecks::DemoHomeEnvironment*> (const_cast<::testing::Environment*> (demoHome));
    environment->setHomeSetting (home.getFullPathName());
    // The host is told there is an editor; through the VST3 it opens at this size.
    const auto expectEditorOfSize = [this] (int width, int height)
    {
        auto p = load();
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (p->hasEditor());
        if (juce::String (GetParam().name) == "VST3")
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getWidth(), width);
            EXPECT_EQ (editor->getHeight(), height);
        }
    };
    expectEditorOfSize (300, 155);

    // Cut short, the page still gives the host the window it was promised: one that says why.
    ASSERT_TRUE (skin.replaceWithText (skin.loadFileAsString().substring (0, 100)));
    expectEditorOfSize (600, 35 + 160);
    environment->setHomeSetting (ORRINVALE_DEMO_HOME);
    home.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Formats, OrrinvalePlugin, ::testing::Values (vst3, vst2),
                          [] (const auto& info) { return std::string (info.param.name); });
