// The built instrument's programs as raw hosts of both formats meet them: what a host reads first
// is program 0's values, a host's restore or value set after a program ask it made on a thread
// that has rendered is never replaced by that ask, and the text a VST3 host shows for a value of
// the program parameter names the program that value plays. The host exports (offline), so every
// block first runs what waits (a program change asked for on the audio thread): when the ask would
// have replaced a restore, the next block has done it.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tests/support/Waiting.h"
#include "shell/AudioPluginInstanceWithPresets.h"
#include "shell/OrrinvaleParameterIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace P = OrrinvaleParameter;

const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

juce::MemoryBlock toBlock (const std::vector<uint8_t>& bytes) { return { bytes.data(), bytes.size() }; }

// The values the demo content's first factory preset (program 0) holds.
std::vector<float> firstPresetValues()
{
    const auto file = juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths/Orrinvale/Presets/001-Choir-Tape-8 Voice Choir.xpl");
    const auto xml = juce::parseXML (file);
    juce::MemoryOutputStream state;
    if (xml != nullptr)
        if (auto* element = xml->getChildByName ("state"))
            juce::Base64::convertFromBase64 (state, element->getAllSubText().trim());
    return statechunk::payloadValues (state.getMemoryBlock());
}

// A host of one format, as the cases use it: every call on the calling thread.
struct ProgramHost
{
    virtual ~ProgramHost() = default;
    virtual bool isReady() const = 0;
    // Offline blocks: each first runs the control work that waits.
    virtual void render (int blocks) = 0;
    virtual void askForProgram (int program) = 0;
    virtual void setValue (int index, float value) = 0;
    virtual std::vector<uint8_t> state() = 0;
    virtual void restore (const std::vector<uint8_t>& state) = 0;
};

struct Vst2ProgramHost final : ProgramHost
{
    // The host exports from the start: the instrument takes the process level at its first block.
    Vst2ProgramHost() : exportingThread ((rawhost::exporting = true)), hosted (ORRINVALE_VST2) {}
    ~Vst2ProgramHost() override { rawhost::exporting = false; }

    bool isReady() const override { return hosted.host.effect != nullptr; }
    void render (int blocks) override { hosted.host.render (blocks); }
    void askForProgram (int program) override { hosted.host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, program); }
    void setValue (int index, float value) override { hosted.host.setParameter (index, value); }
    std::vector<uint8_t> state() override { return hosted.host.getChunk(); }
    void restore (const std::vector<uint8_t>& s) override { hosted.host.setChunk (s); }

    bool exportingThread;
    rawhost::HostedVst2Library hosted;
};

struct Vst3ProgramHost final : ProgramHost
{
    bool isReady() const override { return host.isReady(); }
    void render (int blocks) override { EXPECT_TRUE (host.render (blocks, true)); }
    void askForProgram (int program) override { host.selectProgram (program); }
    void setValue (int index, float value) override { host.setParamNormalized (host.parameterIds.at ((size_t) index), value); }
    std::vector<uint8_t> state() override { return host.getState(); }
    // The component's restore, on the host's thread.
    void restore (const std::vector<uint8_t>& s) override { host.restoreComponent (s); }

    rawhost::Vst3Host host { ORRINVALE_VST3 };
};

struct Format
{
    std::unique_ptr<ProgramHost> (*make)();
};

const Format vst2 { []() -> std::unique_ptr<ProgramHost> { return std::make_unique<Vst2ProgramHost>(); } };
const Format vst3 { []() -> std::unique_ptr<ProgramHost> { return std::make_unique<Vst3ProgramHost>(); } };

void expectState (const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, const char* what)
{
    EXPECT_EQ (statechunk::programIndex (toBlock (actual)), statechunk::programIndex (toBlock (expected))) << what;
    EXPECT_EQ (statechunk::payloadValues (toBlock (actual)), statechunk::payloadValues (toBlock (expected))) << what;
}

// Program 2 is "003-Winds-Tape-Flute": "Flavor" on, its timbre 0.34 (step 10 of 31); program 0
// has "Flavor" off.
void theHostsLatestCallWins (const Format& format)
{
    const auto host = format.make();
    ASSERT_TRUE (host->isReady());
    host->render (2); // this thread is now the instance's audio thread
    const auto saved = host->state();
    ASSERT_EQ (statechunk::programIndex (toBlock (saved)), 0);
    ASSERT_EQ (statechunk::payloadValues (toBlock (saved)).at (P::flavor), 0.0f);

    // The restore at once after the ask: the change still waits.
    host->askForProgram (2);
    host->restore (saved);
    host->render (1);
    expectState (host->state(), saved, "restored at once after the ask");

    // The restore after the change ran, and the host's next ask at once after it.
    host->askForProgram (2);
    host->render (1);
    ASSERT_EQ (statechunk::programIndex (toBlock (host->state())), 2);
    host->restore (saved);
    host->render (1);
    expectState (host->state(), saved, "restored after the change ran");
    host->askForProgram (3);
    host->render (1);
    EXPECT_EQ (statechunk::programIndex (toBlock (host->state())), 3) << "the ask after the restore";

    // A value set after the ask: the program loads, the value stays as set (a step of its own).
    host->restore (saved);
    host->askForProgram (2);
    const float timbre = (float) (28.0 / 31.0);
    host->setValue (P::flavorTimbre, timbre);
    host->render (1);
    const auto values = statechunk::payloadValues (toBlock (host->state()));
    EXPECT_EQ (statechunk::programIndex (toBlock (host->state())), 2);
    ASSERT_EQ (values.size(), (size_t) statechunk::numParameters);
    EXPECT_EQ (values[P::flavor], 1.0f);
    EXPECT_EQ (values[P::flavorTimbre], timbre);
}

// A state of the instrument's header and a program index with no payload: the payload is refused,
// the index kept, and the host saving again gets the index with the values as they were.
void aRefusedPayloadKeepsTheProgramIndex (const Format& format)
{
    const auto host = format.make();
    ASSERT_TRUE (host->isReady());
    const auto before = host->state();
    ASSERT_EQ (statechunk::programIndex (toBlock (before)), 0);

    host->restore ({ 'K', 'E', 'S', 'P', 3, 0, 0, 0 });
    const auto after = host->state();
    EXPECT_EQ (statechunk::programIndex (toBlock (after)), 3);
    EXPECT_EQ (statechunk::payloadValues (toBlock (after)), statechunk::payloadValues (toBlock (before)));
}

[[maybe_unused]] const bool refusedPayloads = formatcases::registerCase<Format> (
    "OrrinvaleHostPrograms", aRefusedPayloadKeepsTheProgramIndex,
    { { "Vst2ARefusedPayloadKeepsTheProgramIndex", vst2 }, { "Vst3ARefusedPayloadKeepsTheProgramIndex", vst3 } }, __FILE__, __LINE__);

[[maybe_unused]] const bool registered = formatcases::registerCase<Format> (
    "OrrinvaleHostPrograms", theHostsLatestCallWins,
    { { "Vst2RestoreOrValueAfterAnAskOnTheAudioThreadWins", vst2 }, { "Vst3RestoreOrValueAfterAnAskOnTheAudioThreadWins", vst3 } },
    __FILE__, __LINE__);
} // namespace

// What a host reads before it has been told anything, or played, or handed a state: program 0's
// values, the state the instance would save.
TEST (OrrinvaleHostPrograms, Vst2ValuesReadFirstAreProgramZeros)
{
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    std::vector<float> read;
    for (int i = 0; i < statechunk::numParameters; ++i)
        read.push_back (hosted.host.getParameter (i));

    const auto preset = firstPresetValues();
    ASSERT_EQ (preset.size(), (size_t) statechunk::numParameters);
    EXPECT_EQ (read[P::springReverb], preset[P::springReverb]);
    EXPECT_EQ (read[P::reverbMix], preset[P::reverbMix]);
    EXPECT_EQ (read, statechunk::payloadValues (toBlock (hosted.host.getChunk())));
}

TEST (OrrinvaleHostPrograms, Vst3ControllerValuesReadFirstAreProgramZeros)
{
    // Made, initialised and connected; no state handed to the controller, nothing played.
    rawhost::Vst3Instance instance (ORRINVALE_VST3);
    ASSERT_TRUE (instance.isReady()) << instance.error;
    const auto ids = rawhost::listParameters (*instance.controller).ids;
    ASSERT_GE (ids.size(), (size_t) statechunk::numParameters);
    std::vector<float> read;
    for (int i = 0; i < statechunk::numParameters; ++i)
        read.push_back ((float) instance.controller->getParamNormalized (ids[(size_t) i]));

    const auto preset = firstPresetValues();
    ASSERT_EQ (preset.size(), (size_t) statechunk::numParameters);
    EXPECT_EQ (read[P::springReverb], preset[P::springReverb]);
    EXPECT_EQ (read[P::reverbMix], preset[P::reverbMix]);

    rawhost::MemoryStream saved;
    ASSERT_EQ (instance.component->getState (&saved), Steinberg::kResultOk);
    EXPECT_EQ (read, statechunk::payloadValues (toBlock (saved.data)));

    // The default each parameter reports is the first value a host may read: Ardour starts both
    // its values and its controls there, and saves them with a session made at once.
    std::vector<float> defaults;
    for (Steinberg::int32 i = 0; i < instance.controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (instance.controller->getParameterInfo (i, info) == Steinberg::kResultOk
            && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) == 0 && defaults.size() < read.size())
            defaults.push_back ((float) info.defaultNormalizedValue);
    }
    EXPECT_EQ (defaults, read);
}

// A musician who reopens a session, edits and picks the program shown from the host's list, to get
// back to the preset, gets it at once, whichever way the host restored: Ardour asks for the
// program it saved and then restores the state (no echo follows); a host that restores the state
// alone (JUCE's hosting) has played since, so its ask is no echo of that restore.
TEST (OrrinvaleHostPrograms, Vst2ReopenedTheFirstPickOfTheProgramShownLoads)
{
    constexpr int flute = 2; // "003-Winds-Tape-Flute"
    const float timbreEdit = (float) (28.0 / 31.0);

    std::vector<float> loaded;
    std::vector<uint8_t> saved;
    {
        rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
        ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
        hosted.host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, flute);
        loaded = statechunk::payloadValues (toBlock (hosted.host.getChunk()));
        ASSERT_EQ (loaded.size(), (size_t) statechunk::numParameters);
        ASSERT_NE (loaded[P::flavorTimbre], timbreEdit);
        hosted.host.setParameter (P::flavorTimbre, timbreEdit);
        saved = hosted.host.getChunk();
    }
    ASSERT_EQ (statechunk::programIndex (toBlock (saved)), flute);

    const struct
    {
        const char* reopen;
        bool programFirst;
    } orders[] = { { "the program, then the state", true }, { "the state alone, then blocks", false } };

    for (const auto& order : orders)
    {
        rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
        ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
        if (order.programFirst)
            hosted.host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, flute);
        hosted.host.setChunk (saved);
        expectState (hosted.host.getChunk(), saved, order.reopen);
        if (! order.programFirst)
            hosted.host.render (2);

        hosted.host.setParameter (P::cutoff, loaded[P::cutoff] > 0.5f ? 0.1f : 0.9f);
        hosted.host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, flute);
        // Once the instance plays, the preset loads beside the blocks.
        const auto values = [&] { return statechunk::payloadValues (toBlock (hosted.host.getChunk())); };
        testsupport::waitUntil (
            [&]
            {
                if (! order.programFirst)
                    hosted.host.render (1);
                return values() == loaded;
            });
        EXPECT_EQ (values(), loaded) << order.reopen << ": the preset, as it loaded before";
    }
}

// A musician who picks the program shown from a VST3 host's list, after edits, gets the preset
// back: Ardour sets the program parameter to the program's value (worked out in float) on the
// controller and in its next block. What is no pick keeps the edits: the controller setting the
// parameter itself (a state handed to it), a block carrying the program's value (as hosts pass on
// to the processor what the controller told them), and a host setting the parameter back to the
// value the controller tells it, from inside that notification. Each is tried once the program
// guard has passed, where a host's ask would load.
TEST (OrrinvaleHostPrograms, Vst3APickOfTheProgramShownThroughItsParameterLoads)
{
    using Clock = std::chrono::steady_clock;
    constexpr int flute = 2; // "003-Winds-Tape-Flute"

    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    const int steps = host.programCount() - 1;
    ASSERT_GE (steps, 4);
    const auto state = [&] { return toBlock (host.getState()); };
    const auto values = [&] { return statechunk::payloadValues (state()); };
    const auto cutoffId = host.parameterIds.at ((size_t) P::cutoff);

    Clock::time_point lastAsk;
    const auto pastTheGuard = [&lastAsk]
    {
        const auto guard = std::chrono::milliseconds (AudioPluginInstanceWithPresets::programChangeGuardMs + 2);
        return Clock::now() - lastAsk > guard;
    };
    const auto askOnTheController = [&] (int program)
    {
        host.setParamNormalized (host.programId, (double) ((float) program / (float) steps));
        lastAsk = Clock::now();
    };
    const auto pickAsArdourDoes = [&] (int program)
    {
        rawhost::ParameterChanges block;
        block.add (host.programId, (double) ((float) program / (float) steps));
        askOnTheController (program);
        return host.render (1, true, &block);
    };

    ASSERT_TRUE (host.render (2, true)); // this thread is now the instance's audio thread
    ASSERT_TRUE (pickAsArdourDoes (flute));
    testsupport::waitUntil (
        [&]
        {
            host.render (1, true);
            return statechunk::programIndex (state()) == flute;
        });
    const auto loaded = values();
    ASSERT_EQ (statechunk::programIndex (state()), flute);
    ASSERT_EQ (loaded.size(), (size_t) statechunk::numParameters);

    const float cutoffEdit = loaded[P::cutoff] > 0.5f ? 0.1f : 0.9f;
    host.setParamNormalized (cutoffId, cutoffEdit);
    host.render (1, true);
    ASSERT_EQ (values()[P::cutoff], cutoffEdit);

    testsupport::waitUntil (pastTheGuard);
    host.handStateToController (host.getState());
    rawhost::ParameterChanges programValue;
    programValue.add (host.programId, (double) flute / steps);
    host.render (1, true, &programValue);
    host.render (1, true);
    EXPECT_EQ (values()[P::cutoff], cutoffEdit) << "the state handed to the controller, the program's value in a block";

    ASSERT_TRUE (pickAsArdourDoes (flute));
    testsupport::waitUntil (
        [&]
        {
            host.render (1, true);
            return values() == loaded;
        });
    EXPECT_EQ (values(), loaded) << "the program shown, picked again";

    // The controller tells the host the program it plays where the host's parameter shows another:
    // here a second ask the instrument drops, within its guard time of the first. The host sets the
    // value told back from inside the notification, once the guard has passed.
    constexpr int first = 3, dropped = 4;
    const double told = (double) first / steps;
    std::atomic<bool> echoed { false };
    host.answers.answerWith (
        [&] (const char* notification)
        {
            if (echoed.load() || std::string (notification) != "performEdit" || host.readValue (host.programId) != told)
                return;
            testsupport::waitUntil (pastTheGuard);
            host.setParamNormalized (host.programId, told);
            echoed = true;
        });

    const float secondEdit = 0.1234f;
    testsupport::waitUntil (
        [&]
        {
            if (! pastTheGuard())
                return false;
            askOnTheController (first);
            askOnTheController (dropped);
            // Set after the ask: kept over the change.
            host.setParamNormalized (cutoffId, secondEdit);
            host.render (1, true);
            return statechunk::programIndex (state()) == first;
        });
    ASSERT_EQ (statechunk::programIndex (state()), first);
    ASSERT_EQ (values()[P::cutoff], secondEdit);
    ASSERT_TRUE (testsupport::waitUntil ([&] { return echoed.load(); }));
    host.render (2, true);
    EXPECT_EQ (values()[P::cutoff], secondEdit) << "the value told, set back from inside the notification";
    EXPECT_EQ (statechunk::programIndex (state()), first);
}

// What a VST3 host shows for a value of the program parameter names the program that value plays,
// and its plain value is that program's number: every value from 0 to 1 by 0.01, and each
// program's own value (program / steps, in double and in float, as hosts keep it in their
// sessions), which plays that program. Each value is set as a host does, once the program guard
// has passed, and one block played; the program played is read from the instance's state.
TEST (OrrinvaleHostPrograms, Vst3ProgramTextNamesTheProgramTheValuePlays)
{
    using Clock = std::chrono::steady_clock;

    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    const int steps = host.programCount() - 1;
    ASSERT_GE (steps, 4);
    ASSERT_TRUE (host.render (2, true)); // this thread is now the instance's audio thread

    struct Row
    {
        double value;
        int program; // the program the value must play; -1 where any, named by the text
    };
    std::vector<Row> rows;
    for (int hundredths = 0; hundredths <= 100; ++hundredths)
        rows.push_back ({ hundredths / 100.0, -1 });
    for (int program = 0; program <= steps; ++program)
    {
        rows.push_back ({ (double) program / steps, program });
        rows.push_back ({ (double) ((float) program / (float) steps), program });
    }

    auto lastAsk = Clock::now();
    const auto pastTheGuard = [&lastAsk]
    { return Clock::now() - lastAsk > std::chrono::milliseconds (AudioPluginInstanceWithPresets::programChangeGuardMs + 2); };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("value " + std::to_string (row.value));
        const auto text = host.valueText (host.programId, row.value);
        ASSERT_TRUE (testsupport::waitUntil (pastTheGuard));
        host.setParamNormalized (host.programId, row.value);
        ASSERT_TRUE (host.render (1, true));
        lastAsk = Clock::now();

        const int played = statechunk::programIndex (toBlock (host.getState()));
        EXPECT_EQ (text, host.programName (played));
        EXPECT_EQ (host.plainValue (host.programId, row.value), (double) played);
        if (row.program >= 0)
        {
            EXPECT_EQ (played, row.program);
        }
    }
}
