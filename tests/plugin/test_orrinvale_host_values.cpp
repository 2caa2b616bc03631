// What a host reads of the built plug-in's 49 parameters (VST3 through its controller, and VST2)
// equals the values in the plug-in's own state chunk, after construction (with the factory
// presets of the demo content installed), a program change and a restore.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/StateChunk.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace orrinvale::host;

namespace
{
constexpr int numParameters = statechunk::numParameters;

struct Format
{
    const char* name;
    const char* file;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

const Format vst3 { "VST3", ORRINVALE_VST3 };
const Format vst2 { "VST2", ORRINVALE_VST2 };

const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

using statechunk::payloadValues;

class OrrinvaleHostValues : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = loader.load (juce::File (GetParam().file), 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Runs the message loop and a few blocks: a host lets both happen before it reads values.
    static void settle (juce::AudioProcessor& p)
    {
        RenderSettings settings;
        settings.tailSeconds = 0.05;
        for (int i = 0; i < 3; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            render (p, {}, settings);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    static void expectHostSeesTheState (juce::AudioProcessor& p, const char* when)
    {
        SCOPED_TRACE (when);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        const auto stored = payloadValues (state);
        ASSERT_EQ ((int) stored.size(), numParameters);
        auto& params = p.getParameters();
        ASSERT_GE (params.size(), numParameters);
        EXPECT_EQ (params[0]->getName (64), "Tape");
        EXPECT_EQ (params[numParameters - 1]->getName (64), "Level");
        for (int i = 0; i < numParameters; ++i)
            EXPECT_NEAR (params[i]->getValue(), stored[(size_t) i], 1.0e-6f) << params[i]->getName (64);
    }

    PluginLoader loader;
};
} // namespace

TEST_P (OrrinvaleHostValues, EqualTheStateAfterConstructionProgramChangeAndRestore)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    settle (*p);
    expectHostSeesTheState (*p, "after construction");

    // The first factory preset plays "Spring Reverb" on, "Reverb Mix" 0.25 and "Del Time" on its
    // grid (trunc (19.9 * 0.5) / 19 = 9 / 19); "Sample Poly" 0.5 holds trunc (34.9 * 0.5) / 34.9.
    auto* reverb = findParameter (*p, "Spring Reverb");
    auto* delay = findParameter (*p, "Del Time");
    auto* poly = findParameter (*p, "Sample Poly");
    ASSERT_TRUE (reverb != nullptr && delay != nullptr && poly != nullptr);
    EXPECT_EQ (reverb->getValue(), 1.0f);
    EXPECT_NEAR (delay->getValue(), 9.0 / 19.0, 1.0e-6);
    EXPECT_NEAR (poly->getValue(), 17.0 / 34.9, 1.0e-6);

    if (juce::String (GetParam().name) == "VST3")
    {
        // VST2 has no defaults; the VST3 controller shows the value a fresh instance holds.
        EXPECT_NEAR (poly->getDefaultValue(), 17.0 / 34.9, 1.0e-6);
    }
    else
    {
        // A VST3 program change arrives in the audio call and completes on the plug-in's own
        // message thread, whose host notification JUCE's in-process host refuses (it wants its
        // own message thread); the instrument's own tests cover that path.
        ASSERT_GT (p->getNumPrograms(), 2);
        p->setCurrentProgram (2); // "003-Winds-Tape-Flute": "Flavor" on
        settle (*p);
        EXPECT_EQ (p->getCurrentProgram(), 2);
        EXPECT_EQ (findParameter (*p, "Flavor")->getValue(), 1.0f);
        expectHostSeesTheState (*p, "after a program change");
    }

    // A state saved by another instance with values off the grids.
    auto other = load();
    ASSERT_NE (other, nullptr);
    settle (*other);
    findParameter (*other, "Formant")->setValueNotifyingHost (0.3f);
    findParameter (*other, "Cutoff")->setValueNotifyingHost (0.42f);
    findParameter (*other, "Tape")->setValueNotifyingHost (0.9f);
    settle (*other);
    juce::MemoryBlock saved;
    other->getStateInformation (saved);
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*p);
    expectHostSeesTheState (*p, "after a restore");
    EXPECT_NEAR (findParameter (*p, "Cutoff")->getValue(), 0.42, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (Formats, OrrinvaleHostValues, ::testing::Values (vst3, vst2),
                          [] (const auto& info) { return std::string (info.param.name); });
