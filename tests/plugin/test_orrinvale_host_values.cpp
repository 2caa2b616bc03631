// What a host reads of the built plug-in's 49 parameters (VST3 through its controller, and VST2)
// equals the values in the plug-in's own state chunk, after construction (with the factory
// presets of the demo content installed), a program change and a restore.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Waiting.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <thread>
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
    // The instrument repeats what it keeps from its timers: on until the host holds its state.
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
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testsupport::hangLimitMs;
        while (! hostHoldsTheState (p) && juce::Time::getMillisecondCounter() < end)
        {
            render (p, {}, settings);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }

    static bool hostHoldsTheState (juce::AudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        const auto stored = payloadValues (state);
        auto& params = p.getParameters();
        if ((int) stored.size() != numParameters || params.size() < numParameters)
            return false;
        for (int i = 0; i < numParameters; ++i)
            if (std::abs (params[i]->getValue() - stored[(size_t) i]) > 1.0e-6f)
                return false;
        return true;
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
    // grid (trunc (19.9 * 0.5) / 19 = 9 / 19); "Sample Poly" 0.5 plays step trunc (34.9 * 0.5) = 17,
    // held as 17 / 34.
    auto* reverb = findParameter (*p, "Spring Reverb");
    auto* delay = findParameter (*p, "Del Time");
    auto* poly = findParameter (*p, "Sample Poly");
    ASSERT_TRUE (reverb != nullptr && delay != nullptr && poly != nullptr);
    EXPECT_EQ (reverb->getValue(), 1.0f);
    EXPECT_NEAR (delay->getValue(), 9.0 / 19.0, 1.0e-6);
    EXPECT_NEAR (poly->getValue(), 17.0 / 34.0, 1.0e-6);

    if (juce::String (GetParam().name) == "VST3")
    {
        // VST2 has no defaults; the VST3 controller shows the value a fresh instance holds.
        EXPECT_NEAR (poly->getDefaultValue(), 17.0 / 34.0, 1.0e-6);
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

namespace
{
// The stepped parameters and the step counts they declare.
struct Stepped
{
    const char* name;
    int count;
};
const Stepped steppedParameters[] = { { "Tape", 6 },        { "Clean", 2 },          { "Key On", 2 },
                                      { "Key Off", 2 },     { "Flavor", 2 },         { "Compressor", 2 },
                                      { "EQ", 2 },          { "Delay", 2 },          { "Spring Reverb", 2 },
                                      { "Formant", 25 },    { "Flavor Timbre", 32 }, { "Del Time", 20 },
                                      { "Sample Poly", 35 } };

// 0 for a continuous parameter.
int declaredSteps (const juce::String& name)
{
    for (const auto& s : steppedParameters)
        if (name == s.name)
            return s.count;
    return 0;
}

// Counts the changes a host hears of, on any parameter.
struct ChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> changes { 0 };
};

// The text the instrument shows for what it holds: the VST2 host asks for the current text, the
// VST3 host for the text of a value, given the one the instrument stores.
juce::String instrumentText (juce::AudioProcessorParameter& p, float stored, bool vst2)
{
    return vst2 ? p.getCurrentValueAsText() : p.getText (stored, 1024);
}

// A host's user interface reads texts on a thread that plays no blocks, so texts are read on a
// thread of their own here, while this one (which plays the blocks) serves the messages JUCE's
// hosting waits on meanwhile (its VST3 parameters take the message manager's lock to read a text).
template <typename Read>
auto readOffTheAudioThread (Read&& read)
{
    auto texts = std::async (std::launch::async, std::forward<Read> (read));
    while (texts.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return texts.get();
}
} // namespace

// A value the instrument keeps differently from the one a host sent is what the host reads
// back afterwards (VST3 hosts only learn it when the plug-in tells them), with its text; a
// value kept as sent comes back unchanged, and nothing repeats once the host holds it.
TEST_P (OrrinvaleHostValues, ReadBackTheValueAndTextTheInstrumentKeeps)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    settle (*p);
    const bool vst2 = juce::String (GetParam().name) == "VST2";
    auto& params = p->getParameters();
    ASSERT_GE (params.size(), numParameters);
    auto* poly = findParameter (*p, "Sample Poly");
    ASSERT_NE (poly, nullptr);

    // "Sample Poly" plays and shows 6 + n voices with n = trunc (34.9 x), and keeps n / 34.
    struct Case
    {
        float sent, polyKept;
        const char* polyText;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, "40" },           { 0.0f, 0.0f, "6" },   { 0.5f, 0.5f, "23" },
        { 0.33f, 11.0f / 34.0f, "17" }, { 0.99f, 1.0f, "40" }, { 0.96f, 33.0f / 34.0f, "39" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("sent ") + juce::String (c.sent));
        // Every parameter, as a host that sets them all would (the tape and its patch included).
        for (int i = 0; i < numParameters; ++i)
            params[i]->setValue (c.sent);
        settle (*p);

        juce::MemoryBlock state;
        p->getStateInformation (state);
        const auto stored = payloadValues (state);
        ASSERT_EQ ((int) stored.size(), numParameters);

        EXPECT_NEAR (stored[(size_t) poly->getParameterIndex()], c.polyKept, 1.0e-6f);
        EXPECT_NEAR (poly->getValue(), c.polyKept, 1.0e-6f);
        const auto polyTexts = readOffTheAudioThread (
            [&] {
                return std::make_pair (poly->getCurrentValueAsText(),
                                       instrumentText (*poly, stored[(size_t) poly->getParameterIndex()], vst2));
            });
        EXPECT_EQ (polyTexts.first, c.polyText);
        EXPECT_EQ (polyTexts.second, c.polyText);

        for (int i = 0; i < numParameters; ++i)
        {
            const auto name = params[i]->getName (64);
            EXPECT_EQ (params[i]->getValue(), stored[(size_t) i]) << name;
            if (const int steps = declaredSteps (name); steps == 0)
            {
                EXPECT_EQ (stored[(size_t) i], c.sent) << name << " is kept as sent";
            }
            else
            {
                // A stepped value is kept at its step's point, step / (steps - 1).
                const double step = stored[(size_t) i] * (steps - 1);
                EXPECT_NEAR (step, std::round (step), 1.0e-4) << name;
            }
            const auto texts = readOffTheAudioThread (
                [&] { return std::make_pair (params[i]->getCurrentValueAsText(), instrumentText (*params[i], stored[(size_t) i], vst2)); });
            EXPECT_FALSE (texts.first.isEmpty()) << name;
            EXPECT_EQ (texts.first, texts.second) << name;
        }

        // Nothing goes back and forth once the host holds the kept value.
        ChangeCounter counter;
        p->addListener (&counter);
        settle (*p);
        p->removeListener (&counter);
        EXPECT_EQ (counter.changes.load(), 0);
        EXPECT_NEAR (poly->getValue(), c.polyKept, 1.0e-6f);
    }

    // A value the instrument refuses leaves the host showing the one it holds.
    auto* cutoff = findParameter (*p, "Cutoff");
    ASSERT_NE (cutoff, nullptr);
    cutoff->setValue (0.25f);
    settle (*p);
    cutoff->setValue (std::numeric_limits<float>::quiet_NaN());
    settle (*p);
    EXPECT_EQ (cutoff->getValue(), 0.25f);
}

namespace
{
float storedValue (juce::AudioProcessor& p, int index)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto stored = payloadValues (state);
    return index < (int) stored.size() ? stored[(size_t) index] : -1.0f;
}

// Sends a value as a host does, then plays short blocks and serves messages until the host holds
// the value the instrument keeps (the one its state stores): at once where it keeps the value as
// sent, or once it has repeated what it keeps. False only when that never happens.
bool sendAndSettle (juce::AudioProcessor& p, juce::AudioProcessorParameter& param, float value)
{
    param.setValue (value);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20000; ++i)
    {
        p.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        if (param.getValue() == storedValue (p, param.getParameterIndex()))
            return true;
    }
    return false;
}
} // namespace

// Every step of every stepped parameter comes back the same when a host sends back the value it
// read: as it is, rounded to six decimals (as a host's text field holds it) or snapped to the step
// count the parameter declares (a VST3 host's round (v x stepCount) / stepCount); the host ends up
// holding the value it read, and "Sample Poly" plays 6 + n voices at step n in both formats. The
// values sent lie inside step k of the lists (trunc ((count - 0.1) v)); "Sample Poly" also gets the
// lower edge it kept before, n / 34.9.
TEST_P (OrrinvaleHostValues, EveryStepSurvivesWhatAHostSendsBack)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    settle (*p);
    const bool vst3 = juce::String (GetParam().name) == "VST3";
    // Playing, as a host is while it automates and reads back.
    p->prepareToPlay (48000.0, 512);

    for (const auto& s : steppedParameters)
    {
        SCOPED_TRACE (s.name);
        auto* param = findParameter (*p, s.name);
        ASSERT_NE (param, nullptr);
        if (vst3)
        {
            EXPECT_EQ (param->getNumSteps(), s.count);
        }
        const bool poly = juce::String (s.name) == "Sample Poly";
        const double stepCount = s.count - 1;

        juce::StringArray stepTexts;
        for (int k = 0; k < s.count; ++k)
        {
            std::vector<float> sent;
            if (s.count == 2)
                sent = { k == 0 ? 0.2f : 0.9f };
            else
                sent = { ((float) k + 0.02f) / ((float) s.count - 0.1f) };
            if (poly)
                sent.push_back ((float) k / 34.9f);

            for (const float v : sent)
            {
                ASSERT_TRUE (sendAndSettle (*p, *param, v)) << v;
                const float read = param->getValue();
                const auto text = param->getCurrentValueAsText();
                if (poly)
                {
                    EXPECT_EQ (text, juce::String (6 + k));
                }
                if (v == sent.front())
                    stepTexts.add (text);

                const std::pair<const char*, double> back[] = { { "as read", read },
                                                                { "six decimals", std::round (read * 1.0e6) / 1.0e6 },
                                                                { "snapped", std::round (read * stepCount) / stepCount } };
                for (const auto& [how, value] : back)
                {
                    ASSERT_TRUE (sendAndSettle (*p, *param, (float) value)) << how;
                    EXPECT_EQ (param->getCurrentValueAsText(), text) << how << " at step " << k << " from " << v;
                    EXPECT_EQ (param->getValue(), read) << how << " at step " << k << " from " << v;
                }
            }
        }

        // The steps were all reached: each shows a text of its own.
        for (int k = 1; k < stepTexts.size(); ++k)
            EXPECT_NE (stepTexts[k], stepTexts[k - 1]) << k;
    }
    p->releaseResources();
}

namespace
{
// What a host does with a text its user typed into a parameter's field: a VST3 host asks the
// controller for the value (getParamValueByString) and sets that; a VST2 host hands the plug-in
// the text (effString2Parameter), which sets the value itself.
void typeText (juce::AudioPluginInstance& p, juce::AudioProcessorParameter& param, const char* text, bool vst2)
{
    if (vst2)
    {
        struct EffectOf final : juce::ExtensionsVisitor
        {
            void visitVSTClient (const VSTClient& client) override { effect = reinterpret_cast<Vst2::AEffect*> (client.getAEffectPtr()); }
            Vst2::AEffect* effect = nullptr;
        } visitor;
        p.getExtensions (visitor);
        auto* effect = visitor.effect;
        ASSERT_NE (effect, nullptr);
        juce::HeapBlock<char> typed (std::strlen (text) + 1);
        std::strcpy (typed.get(), text);
        effect->dispatcher (effect, rawhost::opString2Parameter, param.getParameterIndex(), 0, typed.get(), 0.0f);
        return;
    }
    const float value = param.getValueForText (text);
    ASSERT_TRUE (sendAndSettle (p, param, value)) << text;
}
} // namespace

// A value typed as the text the instrument shows, or as a number in the parameter's unit, sets the
// value showing that text; a text that names no value leaves the value as it was.
TEST_P (OrrinvaleHostValues, ATypedTextSetsItsValueAndGarbageChangesNothing)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    settle (*p);
    const bool vst2 = juce::String (GetParam().name) == "VST2";
    // Playing, as a host is while its user types values; sendAndSettle plays the blocks.
    p->prepareToPlay (48000.0, 512);

    struct Case
    {
        const char* parameter;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        { "Level", "50 %", "50 %" },           { "Level", "35", "35 %" },
        { "Release", "1.5 s", "1.50 s" },      { "Attack", "160 ms", "160 ms" },
        { "Comp Makeup", "+3 dB", "+3.0 dB" }, { "Del L/R Ratio", "100:80", "100:80" },
        { "Sample Poly", "20", "20" },         { "Tape", "flute", "Flute" },
        { "Formant", "+3", "Frmt +3" },        { "Delay", "On", "On" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + ": \"" + c.typed + "\"");
        auto* param = findParameter (*p, c.parameter);
        ASSERT_NE (param, nullptr);
        ASSERT_NO_FATAL_FAILURE (typeText (*p, *param, c.typed, vst2));
        EXPECT_EQ (param->getCurrentValueAsText(), c.shown);
        EXPECT_EQ (param->getValue(), storedValue (*p, param->getParameterIndex()));

        // Garbage then leaves the value and its text as they are.
        const float kept = param->getValue();
        for (const auto* garbage : { "loud", "", "3 parsecs" })
        {
            ASSERT_NO_FATAL_FAILURE (typeText (*p, *param, garbage, vst2));
            EXPECT_EQ (param->getValue(), kept) << garbage;
            EXPECT_EQ (storedValue (*p, param->getParameterIndex()), kept) << garbage;
            EXPECT_EQ (param->getCurrentValueAsText(), c.shown) << garbage;
        }
    }
    p->releaseResources();
}

// The example host's --param takes a value as a host's user types it: the plug-in reads another
// unit of the parameter's kind, or a number between two texts; a text the plug-in reads as no value
// is refused with a message, and the value stays.
TEST_P (OrrinvaleHostValues, TheExampleHostTakesValuesTypedInTheirKindsUnits)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    settle (*p);

    struct Case
    {
        const char* parameter;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        { "Release", "1500 ms", "1.50 s" },           { "Reverb Time", "3000 ms", "3.00 s" },    { "Reverb Pre-Delay", "0.1 s", "100 ms" },
        { "Del Reso Bell Freq", "2 kHz", "2000 Hz" }, { "Reverb Low Cut", "0.1 kHz", "100 Hz" }, { "Level", "50.4 %", "50 %" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + ": \"" + c.typed + "\"");
        auto* param = findParameter (*p, c.parameter);
        ASSERT_NE (param, nullptr);
        juce::String error;
        ASSERT_TRUE (setParameter (*p, c.parameter, c.typed, error)) << error;
        EXPECT_EQ (param->getCurrentValueAsText(), c.shown);
    }

    for (const auto& [parameter, typed] : { std::pair { "Release", "2,49 s" }, { "Release", "3 dB" }, { "Level", "loud" } })
    {
        auto* param = findParameter (*p, parameter);
        ASSERT_NE (param, nullptr);
        const float before = param->getValue();
        juce::String error;
        EXPECT_FALSE (setParameter (*p, parameter, typed, error)) << parameter << ": \"" << typed << "\"";
        EXPECT_TRUE (error.contains ("has no value \"" + juce::String (typed) + "\"")) << error;
        EXPECT_EQ (param->getValue(), before) << parameter << ": \"" << typed << "\"";
    }
}

namespace
{
// A validator's way with an instance: its checks run on a thread of their own, which sets and reads
// parameters directly and has the state saved and restored on the message thread (this one, which
// serves messages meanwhile), as a VST3 host wants it.
class ValidatorThread
{
public:
    explicit ValidatorThread (juce::AudioPluginInstance& p) : instance (p) {}

    // Runs the checks to their end; false when they never end.
    template <typename Checks>
    bool run (Checks&& checks)
    {
        std::atomic<bool> finished { false };
        std::thread thread (
            [&]
            {
                checks (*this);
                finished = true;
            });
        const bool ended = testsupport::pumpUntil ([&] { return finished.load(); });
        if (! ended)
            thread.detach(); // a hang: the test fails, and the process ends with it
        else
            thread.join();
        return ended;
    }

    juce::MemoryBlock getState()
    {
        juce::MemoryBlock state;
        onMessageThread ([&] { instance.getStateInformation (state); });
        return state;
    }

    void setState (const juce::MemoryBlock& state)
    {
        onMessageThread ([&] { instance.setStateInformation (state.getData(), (int) state.getSize()); });
    }

private:
    template <typename Call>
    void onMessageThread (Call&& call)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync (
            [&]
            {
                call();
                done.signal();
            });
        done.wait (testsupport::hangLimitMs);
    }

    juce::AudioPluginInstance& instance;
};
} // namespace

// A validator's state checks, one after the other on one instance: every parameter set to a random
// value and the saved state restored (optional), then for each parameter in turn: the value read,
// a random value set, the state saved at the start restored, and the value read again must be the
// one read before; at the end the state saved equals the one restored. The instrument repeats a
// value it keeps differently from the one set (a step's point) from its own message thread, and a
// host that sends such a repeat back later, after a restore, would put an older value in place of
// the restored one.
TEST_P (OrrinvaleHostValues, AValidatorsStateChecksReadBackWhatTheyRestored)
{
    for (const bool stateStepFirst : { true, false })
    {
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE (juce::String (stateStepFirst ? "after" : "without") + " the state step, round " + juce::String (round));
            auto p = load();
            ASSERT_NE (p, nullptr);
            juce::Random random (round * 2 + (stateStepFirst ? 1 : 0));
            std::vector<juce::String> failures;
            bool stateKept = true;
            ValidatorThread validator (*p);
            // The instrument's own parameters (a VST3 host lists more after them).
            ASSERT_GE (p->getParameters().size(), numParameters);
            const juce::Array<juce::AudioProcessorParameter*> parameters (p->getParameters().getRawDataPointer(), numParameters);
            ASSERT_TRUE (validator.run (
                [&] (ValidatorThread& v)
                {
                    if (stateStepFirst)
                    {
                        const auto original = v.getState();
                        for (auto* parameter : parameters)
                            parameter->setValue (random.nextFloat());
                        v.setState (original);
                    }

                    const auto original = v.getState();
                    for (auto* parameter : parameters)
                    {
                        const float before = parameter->getValue();
                        parameter->setValue (random.nextFloat());
                        v.setState (original);
                        if (const float after = parameter->getValue(); std::abs (after - before) > 1.0e-6f)
                            failures.push_back (parameter->getName (64) + ": read " + juce::String (before) + ", restored "
                                                + juce::String (after));
                    }
                    stateKept = v.getState() == original;
                }));
            for (const auto& failure : failures)
                ADD_FAILURE() << failure;
            EXPECT_TRUE (stateKept) << "the state saved differs from the one restored";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, OrrinvaleHostValues, ::testing::Values (vst3, vst2),
                          [] (const auto& info) { return std::string (info.param.name); });
