// What a host reads of the instrument's parameters besides the current values: the text of any
// value it asks about, whatever is stored and whoever holds the engine, and stepped values that
// keep their step when the host sends back what it read.

#include "tests/support/CommaLocale.h"
#include "tests/support/MessagePump.h"
#include "PluginTestSupport.h"
#include "support/AllocationCounter.h"

#include "engine/ElementParameters.h"
#include "engine/Kalix.h"
#include "shell/OrrinvaleParameterIds.h"
#include "shell/OrrinvalePlugin.h"
#include "tools/democontent/DemoContent.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace P = OrrinvaleParameter;

namespace
{
constexpr int numParameters = KalixOrrinvale::numParameters;

// The processor with two views a host never has: the engine's own text for what it holds, and a
// hold on the engine from another thread (as a load or a restore takes it).
class ProbedProcessor : public OrrinvaleProcessor
{
public:
    using OrrinvaleProcessor::OrrinvaleProcessor;

    // What the engine writes for the parameter as the loaded patch holds it: an effect position or
    // a part's switch at the value routed to it, an edit-map entry for the stored value (the
    // engine's own reading of an entry is the value it sent to the entry's target). Empty for the
    // parameters the engine has no text for.
    juce::String engineText (int index)
    {
        const ScopedEngineControl control (*this);
        const auto& info = getInfo (index);
        char text[256] {};
        if (info.group == P::editMapRoute && index != P::formant)
            engine->getEditParameterText (info.engineIndex, text, getParameterValue (index));
        else if (P::isPartRoute (info.group))
            engine->getParameterText (getPartElement (info.group), info.engineIndex, text, -1.0f);
        return juce::String::fromUTF8 (text);
    }

    template <typename Fn>
    void whileHoldingTheEngine (Fn&& fn)
    {
        const ScopedEngineControl control (*this);
        fn();
    }
};

std::unique_ptr<ProbedProcessor> makeProcessor() { return makeInstrumentOf<ProbedProcessor>(); }

// Another thread holds the engine and the control lock from construction to destruction.
class EngineHeldElsewhere
{
public:
    explicit EngineHeldElsewhere (ProbedProcessor& p)
        : holder ([this, &p] { p.whileHoldingTheEngine ([this] { held.signal(), release.wait(); }); })
    {
        EXPECT_TRUE (held.wait (60000));
    }

    ~EngineHeldElsewhere()
    {
        release.signal();
        holder.join();
    }

private:
    juce::WaitableEvent held, release;
    std::thread holder;
};

// A home folder with the demo content (short samples) and no presets; the instrument prepared
// and its first tape loaded.
struct InstrumentValues : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (writeDemoHome (folders, home));
        processor = makeProcessor();
        processor->prepareToPlay (48000.0, 512);
        ASSERT_TRUE (testsupport::pumpUntil (
            [this]
            {
                return processor->getReloadCountdown() == 0 && processor->getCurrentPatchName() == processor->getPendingPatchName()
                       && ! processor->getEngine().isPatchLoadGuardActive();
            }));
    }

    void TearDown() override { processor.reset(); }

    // Host values reach the engine at the start of the next block.
    void renderOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // Sets a value as a host does and lets the engine take it.
    void store (int index, float value)
    {
        processor->getParameters()[index]->setValue (value);
        renderOneBlock();
    }

    juce::String shown (int index) { return processor->getParameters()[index]->getCurrentValueAsText(); }

    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
    std::unique_ptr<ProbedProcessor> processor;
};

const float askedValues[] = { 0.0f, 0.13f, 0.2f, 0.5f, 0.64f, 0.8f, 1.0f };
constexpr int numAsked = (int) std::size (askedValues);
} // namespace

// For every parameter, the text a host asks for a value is the text the instrument shows once
// that value is stored (and, for every value the engine has a text for, the engine's own), with
// another value stored meanwhile, and while another thread holds the engine: asked on the
// thread that plays the blocks, or on a host thread of its own.
TEST_F (InstrumentValues, TheTextOfAnyValueIsTheTextShownOnceItIsStored)
{
    auto& params = processor->getParameters();
    std::vector<std::vector<juce::String>> expected ((size_t) numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        const auto name = params[i]->getName (64);
        const float before = params[i]->getValue();
        for (const float v : askedValues)
        {
            store (i, v);
            const auto text = shown (i);
            EXPECT_FALSE (text.isEmpty()) << name << " at " << v;
            if (const auto engine = processor->engineText (i); engine.isNotEmpty())
            {
                EXPECT_EQ (text, engine) << name << " at " << v;
            }
            expected[(size_t) i].push_back (text);
        }
        for (int k = 0; k < numAsked; ++k)
        {
            store (i, askedValues[(k + 1) % numAsked]);
            EXPECT_EQ (params[i]->getText (askedValues[k], 64), expected[(size_t) i][(size_t) k]) << name << " at " << askedValues[k];
        }
        store (i, before);
    }

    const auto allTexts = [&]
    {
        std::vector<std::vector<juce::String>> texts;
        for (int i = 0; i < numParameters; ++i)
        {
            texts.emplace_back();
            for (const float v : askedValues)
                texts.back().push_back (params[i]->getText (v, 64));
        }
        return texts;
    };

    std::optional<EngineHeldElsewhere> held;
    held.emplace (*processor);
    // This thread has played blocks: the instrument never waits here.
    EXPECT_EQ (allTexts(), expected);
    // A host thread that plays none. Only a text that waits for the engine reaches the bound; the
    // hold ends before the answer is taken, so that such a text cannot hang the test.
    auto onHostThread = std::async (std::launch::async, allTexts);
    const bool answered = onHostThread.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    held.reset();
    EXPECT_TRUE (answered) << "a text waited for the engine";
    EXPECT_EQ (onHostThread.get(), expected);
}

// Without content (an install without its bank) every value still has its text.
TEST (OrrinvaleValueTexts, AreThereWithoutContent)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    ASSERT_EQ (p->getPatchCount(), 0);
    for (int i = 0; i < numParameters; ++i)
        for (const float v : askedValues)
            EXPECT_FALSE (p->getParameters()[i]->getText (v, 64).isEmpty()) << i << " at " << v;
}

namespace
{
// What a host's text field holds: the value with six decimals.
float sixDecimals (float v) { return (float) (std::round ((double) v * 1.0e6) / 1.0e6); }

// A VST3 host that knows a parameter's step count snaps to stepCount = steps - 1.
float snapped (float v, int steps) { return (float) (std::round ((double) v * (steps - 1)) / (steps - 1)); }

juce::MemoryBlock stateWithPoly (int version, float poly)
{
    std::vector<float> values;
    for (int i = 0; i < numParameters; ++i)
        values.push_back (i == P::samplePoly ? poly : KalixOrrinvale::getInfo (i).defaultValue);
    return chunkWith (version, numParameters, values);
}

// What the host hears of parameter values.
struct HostEar final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        heard.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::mutex mutex;
    std::vector<std::pair<int, float>> heard;
};
} // namespace

// "Sample Poly" plays 6 + n voices for n = trunc (34.9 v): every count comes back the same when a
// host sends back the value it read, as it is, with six decimals or snapped to the 35 steps the
// parameter declares, and the engine plays it. A value sent back as it was read is kept as it is,
// so nothing is repeated to the host. States saved with the value the instrument kept before (the
// step's lower edge n / 34.9), and version-3 states (whose value x stood for trunc (39.9 x + 1)
// voices), load to the same count.
TEST_F (InstrumentValues, EveryVoiceCountSurvivesWhatAHostSendsBackAndOlderStates)
{
    auto* poly = processor->getParameters()[P::samplePoly];
    constexpr int steps = 35;
    ASSERT_EQ (poly->getNumSteps(), steps);
    HostEar ear;
    processor->addListener (&ear);
    const auto plays = [&] (int n, const char* how)
    {
        renderOneBlock();
        EXPECT_EQ (poly->getCurrentValueAsText(), juce::String (6 + n)) << how << " " << n;
        EXPECT_EQ (processor->getEngine().getVoiceLimit(), 6 + n) << how << " " << n;
    };

    for (int n = 0; n < steps; ++n)
    {
        // Sent inside the step (the upper edge stays clear of the next step's float).
        for (const float sent : { (float) n / 34.9f, ((float) n + 0.5f) / 34.9f, std::min (1.0f, ((float) n + 0.99f) / 34.9f) })
        {
            poly->setValue (sent);
            plays (n, "sent");
            const float kept = poly->getValue();
            for (const auto& [how, back] : { std::pair<const char*, float> { "as read", kept },
                                             { "six decimals", sixDecimals (kept) },
                                             { "snapped", snapped (kept, steps) } })
            {
                poly->setValue (back);
                plays (n, how);
                EXPECT_EQ (poly->getValue(), kept) << how << " " << n;
            }

            // The kept value, as read and as snapped, is what the instrument keeps: no repeat.
            processor->announcePending();
            {
                const std::lock_guard<std::mutex> lock (ear.mutex);
                ear.heard.clear();
            }
            for (const float back : { kept, snapped (kept, steps) })
                poly->setValue (back);
            processor->announcePending();
            const std::lock_guard<std::mutex> lock (ear.mutex);
            EXPECT_TRUE (ear.heard.empty()) << n;
        }

        for (const auto& [version, saved] : { std::pair<int, float> { 4, (float) n / 34.9f }, { 3, ((float) n + 5.5f) / 39.9f } })
        {
            const auto state = stateWithPoly (version, saved);
            processor->setStateInformation (state.getData(), (int) state.getSize());
            plays (n, version == 4 ? "version 4" : "version 3");
        }
    }
    processor->removeListener (&ear);
}

//==============================================================================
// Values a host's user types into the parameter's field: the host sets what getValueForText
// returns (VST3 getParamValueByString, VST2 effString2Parameter, AAX).

namespace
{
// Values across the range, both ends, and each step's point of a stepped parameter.
std::vector<float> typedValueSources (juce::AudioProcessorParameter& param)
{
    std::vector<float> values (std::begin (askedValues), std::end (askedValues));
    for (const float v : { 0.001f, 0.07f, 0.25f, 0.333f, 0.499f, 0.5001f, 0.75f, 0.9f, 0.999f })
        values.push_back (v);
    if (const int steps = param.getNumSteps(); param.isDiscrete())
        for (int k = 0; k < steps; ++k)
            values.push_back ((float) k / (float) (steps - 1));
    return values;
}

// Texts that name no value of any parameter.
const char* const garbageTexts[] = { "",     "   ", "loud",      "dB",         "%",  "--5", ".",   "+",      "5 5",  "nan",     "inf",
                                     "-inf", "1e3", "50 apples", "12 parsecs", "3:", ":4",  "1/0", "On Off", "0x10", "\xc2\xbd" };
} // namespace

// For every parameter and value, typing the text shown for it, as shown, in capitals or with spaces
// around, gives a value showing that text; set as a host sets it, the parameter shows the text typed.
TEST_F (InstrumentValues, TypingAShownTextGivesAValueShowingIt)
{
    auto& params = processor->getParameters();
    for (int i = 0; i < numParameters; ++i)
    {
        auto* param = params[i];
        const auto name = param->getName (64);
        for (const float v : typedValueSources (*param))
        {
            const auto text = param->getText (v, 64);
            for (const auto& typed : { text, text.toUpperCase(), "  " + text + " " })
            {
                const float value = param->getValueForText (typed);
                EXPECT_EQ (param->getText (value, 64), text) << name << ": \"" << typed << "\" from " << v << " gave " << value;
            }
        }

        const float before = param->getValue();
        const auto text = param->getText (0.64f, 64);
        store (i, param->getValueForText (text));
        EXPECT_EQ (shown (i), text) << name;
        store (i, before);
    }
}

// Texts as users type them: other units of the same kind, bare numbers, numbers between two texts
// or past an end, lists by name or by number.
TEST_F (InstrumentValues, TypedTextsInTheParametersUnits)
{
    constexpr float anyValue = -1.0f;
    struct Case
    {
        int index;
        const char* typed;
        const char* shown;
        float value;
    };
    const Case cases[] = {
        { P::level, "50 %", "50 %", 0.5f },
        { P::level, "50%", "50 %", 0.5f },
        { P::level, "50", "50 %", 0.5f },
        { P::level, "50.4 %", "50 %", 0.5f },
        { P::level, "0", "0 %", 0.0f },
        { P::level, "100 %", "100 %", 1.0f },
        { P::level, "150 %", "100 %", 1.0f },
        { P::level, "-20 %", "0 %", 0.0f },
        { P::attack, "160 ms", "160 ms", anyValue },
        { P::attack, "1.5 s", "1.50 s", anyValue },
        { P::attack, "1500 ms", "1.50 s", anyValue },
        { P::attack, "1500", "1.50 s", anyValue },
        { P::attack, "2", "2 ms", anyValue }, // a bare number in the low end's unit first
        { P::attack, "0.5 s", "500 ms", anyValue },
        { P::attack, "1 S", "1.00 s", anyValue },
        { P::attack, "100 s", "32.00 s", 1.0f },
        { P::release, "10.49 s", "10.49 s", anyValue },
        { P::compMakeup, "+3.0 dB", "+3.0 dB", anyValue },
        { P::compMakeup, "3dB", "+3.0 dB", anyValue },
        { P::compMakeup, "3", "+3.0 dB", anyValue },
        { P::compMakeup, "0 dB", "+0.0 dB", anyValue },
        { P::compMakeup, "-0.0 dB", "-0.0 dB", anyValue },
        { P::eqLow, "-30 dB", "-12.0 dB", 0.0f },
        { P::reverbLowCut, "0.5 kHz", "500 Hz", anyValue },
        { P::reverbPreDelay, "0.1 s", "100 ms", anyValue },
        { P::vibratoSpeed, "1 Hz", "1.00 Hz", anyValue },
        { P::delLRRatio, "100:80", "100:80", anyValue },
        { P::delLRRatio, "80 : 100", "80:100", anyValue },
        { P::delLRRatio, "75", "75:100", anyValue },
        { P::delLRRatio, "2:1", "100:50", 1.0f },
        { P::compRatio, "4:1", "4.0 : 1", anyValue },
        { P::compRatio, "4", "4.0 : 1", anyValue },
        { P::samplePoly, "20", "20", 14.0f / 34.0f },
        { P::samplePoly, "20.4", "20", 14.0f / 34.0f },
        { P::samplePoly, "50", "40", 1.0f },
        { P::samplePoly, "3", "6", 0.0f },
        { P::formant, "+3", "Frmt +3", 15.0f / 24.0f },
        { P::formant, "0", "Frmt +/-0", 0.5f },
        { P::formant, "frmt -12", "Frmt -12", 0.0f },
        { P::tape, "flute", "Flute", 0.4f },
        { P::tape, " VIOLIN ", "Violin", 1.0f },
        { P::clean, "on", "On", 1.0f },
        { P::delay, "OFF", "Off", 0.0f },
        { P::delTime, "1/4d", "1/4D", anyValue },
        { P::flavorTimbre, "studio tiny", "Studio Tiny", 1.0f },
    };
    auto& params = processor->getParameters();
    for (const auto& c : cases)
    {
        auto* param = params[c.index];
        const float value = param->getValueForText (c.typed);
        EXPECT_EQ (param->getText (value, 64), c.shown) << param->getName (64) << ": \"" << c.typed << "\"";
        if (c.value != anyValue)
        {
            EXPECT_NEAR (value, c.value, 1.0e-6f) << param->getName (64) << ": \"" << c.typed << "\"";
        }
    }
}

// A host that runs in its user's locale (LC_NUMERIC with a comma as the decimal point) reads the
// same texts as any other, and what its user types reads the same: every parameter's text at every
// value, typed back, gives a value showing that text.
TEST_F (InstrumentValues, TextsAndTypedValuesAreTheSameInACommaLocale)
{
    auto& params = processor->getParameters();
    std::vector<std::vector<juce::String>> texts ((size_t) numParameters);
    for (int i = 0; i < numParameters; ++i)
        for (const float v : typedValueSources (*params[i]))
            texts[(size_t) i].push_back (params[i]->getText (v, 64));

    testsupport::CommaLocale comma;
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    for (int i = 0; i < numParameters; ++i)
    {
        auto* param = params[i];
        const auto sources = typedValueSources (*param);
        for (size_t k = 0; k < sources.size(); ++k)
        {
            const auto text = param->getText (sources[k], 64);
            EXPECT_EQ (text, texts[(size_t) i][k]) << param->getName (64) << " at " << sources[k];
            EXPECT_EQ (param->getText (param->getValueForText (text), 64), text) << param->getName (64) << ": \"" << text << "\"";
        }
    }

    struct Case
    {
        int index;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = { { P::eqLowMid, "-8.0 dB", "-8.0 dB" },
                           { P::release, "2.49 s", "2.49 s" },
                           { P::release, "2490 ms", "2.49 s" },
                           { P::vibratoSpeed, "1.5 Hz", "1.50 Hz" },
                           { P::compRatio, "4.0 : 1", "4.0 : 1" } };
    for (const auto& c : cases)
    {
        auto* param = params[c.index];
        EXPECT_EQ (param->getText (param->getValueForText (c.typed), 64), c.shown) << param->getName (64) << ": \"" << c.typed << "\"";
    }
}

// A text that names no value gives the value the parameter holds, whatever it is, so that the host
// applying it changes nothing: garbage, a unit of another kind, a name the list does not have.
TEST_F (InstrumentValues, TextsThatNameNoValueLeaveTheValueAsItIs)
{
    auto& params = processor->getParameters();
    for (int i = 0; i < numParameters; ++i)
    {
        auto* param = params[i];
        const float before = param->getValue();
        for (const float held : { 0.37f, 0.81f })
        {
            store (i, held);
            const float current = param->getValue();
            for (const auto* garbage : garbageTexts)
                EXPECT_EQ (param->getValueForText (juce::String::fromUTF8 (garbage)), current)
                    << param->getName (64) << ": \"" << garbage << "\"";
        }
        store (i, before);
    }

    struct Case
    {
        int index;
        const char* typed;
    };
    const Case wrongKind[] = { { P::level, "50 Hz" },
                               { P::level, "4:1" },
                               { P::attack, "3 dB" },
                               { P::reverbTime, "2 Hz" },
                               { P::compMakeup, "3 %" },
                               { P::reverbLowCut, "1 s" },
                               { P::delLRRatio, "75 %" },
                               { P::delTime, "1" },
                               { P::tape, "Violins 3" },
                               { P::tape, "3" },
                               { P::clean, "1" },
                               { P::formant, "Frmt 3" },
                               { P::samplePoly, "20 voices" },
                               { P::flavorTimbre, "Studio" } };
    for (const auto& c : wrongKind)
    {
        auto* param = params[c.index];
        store (c.index, 0.81f);
        EXPECT_EQ (param->getValueForText (c.typed), param->getValue()) << param->getName (64) << ": \"" << c.typed << "\"";
    }
}

// A host asks on whatever thread its user interface or its automation runs: the answer takes no
// lock and allocates nothing, while another thread holds the engine, asked on the thread that
// plays the blocks and on a host thread of its own.
TEST_F (InstrumentValues, TypedValuesAreReadWithoutWaitingOrAllocating)
{
    auto& params = processor->getParameters();
    std::vector<juce::String> typed;
    std::vector<float> expected;
    for (int i = 0; i < numParameters; ++i)
    {
        typed.push_back (params[i]->getText (0.64f, 64));
        expected.push_back (params[i]->getValueForText (typed.back()));
    }

    const auto allValues = [&]
    {
        std::vector<float> values;
        values.reserve ((size_t) numParameters);
        testsupport::AllocationCounter counter;
        for (int i = 0; i < numParameters; ++i)
            values.push_back (params[i]->getValueForText (typed[(size_t) i]));
        return std::make_pair (values, counter.count());
    };

    std::optional<EngineHeldElsewhere> held;
    held.emplace (*processor);
    const auto here = allValues();
    EXPECT_EQ (here.first, expected);
    EXPECT_EQ (here.second, 0);
    auto onHostThread = std::async (std::launch::async, allValues);
    const bool answered = onHostThread.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    held.reset();
    ASSERT_TRUE (answered) << "a typed value waited for the engine";
    const auto there = onHostThread.get();
    EXPECT_EQ (there.first, expected);
    EXPECT_EQ (there.second, 0);
}
