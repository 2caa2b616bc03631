// What a host reads of the instrument's parameters besides the current values: the text of any
// value it asks about, whatever is stored and whoever holds the engine, and stepped values that
// keep their step when the host sends back what it read.

#include "tests/support/MessagePump.h"
#include "PluginTestSupport.h"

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

std::unique_ptr<ProbedProcessor> makeProcessor()
{
    auto tasks = ConstructorTaskList::create();
    ContentPathRegistry registry;
    static NullMemoryUsageMonitor monitor;
    auto p = std::make_unique<ProbedProcessor> (true, makeOrrinvaleDescription(), registry, &monitor, tasks);
    tasks.reset();
    return p;
}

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
        folders.setHome (home);
        const auto folder = home.getChildFile ("Synths").getChildFile ("Orrinvale");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        democontent::Options quick;
        quick.quick = true;
        ASSERT_TRUE (bankwriter::writeFile (folder.getChildFile ("Orrinvale.big").getFullPathName().toStdString(),
                                            democontent::buildContentFile (quick)));
        processor = makeProcessor();
        processor->prepareToPlay (48000.0, 512);
        ASSERT_TRUE (testsupport::pumpUntil (
            [this]
            {
                return processor->getReloadCountdown() == 0 && processor->getCurrentPatchName() == processor->getPendingPatchName()
                       && ! processor->getEngine().isPatchLoadGuardActive();
            },
            60000));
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
    juce::MemoryOutputStream out;
    out.write ("KESP", 4);
    out.writeInt (0);
    char name[64] {};
    std::memcpy (name, "Orrinvale", 9);
    out.write (name, 64);
    out.writeInt (version);
    out.writeInt (numParameters);
    for (int i = 0; i < numParameters; ++i)
        out.writeFloat (i == P::samplePoly ? poly : KalixOrrinvale::getInfo (i).defaultValue);
    return { out.getData(), out.getDataSize() };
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
            processor->announceEditorEdits();
            {
                const std::lock_guard<std::mutex> lock (ear.mutex);
                ear.heard.clear();
            }
            for (const float back : { kept, snapped (kept, steps) })
                poly->setValue (back);
            processor->announceEditorEdits();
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
