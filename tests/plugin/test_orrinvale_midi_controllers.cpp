// MIDI controllers through the built plug-ins. A VST3 host hands controllers to the instrument as
// parameters, found through the controller's MIDI mapping: the VST3 declares one for each
// controller the instrument reads (once for every channel that reads it alike), and the mod wheel,
// aftertouch, the sustain pedal and pitch bend each do what they do through the VST2, where MIDI
// arrives as it is.
// ./test.sh also runs them under AddressSanitizer and UBSan against the sanitized plug-ins.
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

using namespace orrinvale::host;

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

constexpr int numChannels = 16;
constexpr int numInstrumentParameters = 49;

juce::String titleOf (const Steinberg::Vst::ParameterInfo& info)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
}
} // namespace

// The controllers the instrument reads are mapped on every channel, the channels it reads alike
// sharing one parameter (all of them but for what its arpeggiator takes on channel 1 alone);
// controllers it does not read are not mapped, and every parameter the controller declares is
// the instrument's own, Bypass, Program, or a mapped controller's. A mapped controller's parameter
// is hidden from the host's lists and not automatable (hosts send it by its id); the program
// parameter is a program change, not automatable.
TEST (OrrinvaleVst3Controllers, OnlyTheControllersTheInstrumentReadsAreDeclared)
{
    using namespace Steinberg;
    rawhost::Vst3Instance plugin (ORRINVALE_VST3);
    ASSERT_TRUE (plugin.isReady()) << plugin.error;
    ASSERT_NE (plugin.midiMapping, nullptr);

    std::map<Vst::ParamID, juce::String> declared;
    std::map<Vst::ParamID, int32> flags;
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), kResultOk);
        declared[info.id] = titleOf (info);
        flags[info.id] = info.flags;
    }

    const auto mapping = [&] (int channel, int controller) -> std::optional<Vst::ParamID>
    {
        Vst::ParamID id = Vst::kNoParamId;
        if (plugin.midiMapping->getMidiControllerAssignment (0, (int16) channel, (Vst::CtrlNumber) controller, id) != kResultTrue)
            return std::nullopt;
        return id;
    };

    std::set<Vst::ParamID> mapped;
    for (int channel = 0; channel < numChannels; ++channel)
        for (int controller = 0; controller < Vst::kCountCtrlNumber; ++controller)
            if (const auto id = mapping (channel, controller))
            {
                ASSERT_EQ (declared.count (*id), 1u) << "channel " << channel << ", controller " << controller;
                mapped.insert (*id);
            }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        SCOPED_TRACE ("channel " + juce::String (channel));
        // Read, alike on every channel.
        for (int controller : { 1, 2, 7, 11, 65, 67, 121, (int) Vst::kAfterTouch, (int) Vst::kPitchBend })
        {
            ASSERT_TRUE (mapping (channel, controller).has_value()) << "controller " << controller;
            EXPECT_EQ (*mapping (channel, controller), *mapping (0, controller)) << "controller " << controller;
        }
        // Read by the arpeggiator on channel 1 only, by the voices on every channel.
        for (int controller : { 64, 120, 123 })
        {
            ASSERT_TRUE (mapping (channel, controller).has_value()) << "controller " << controller;
            if (channel > 0)
            {
                EXPECT_NE (*mapping (channel, controller), *mapping (0, controller)) << "controller " << controller;
                EXPECT_EQ (*mapping (channel, controller), *mapping (1, controller)) << "controller " << controller;
            }
        }
        // Not read by any tape: bank select, undefined controllers, the mode messages but the
        // resets and stops, and program change (which VST3 also numbers as a controller).
        for (int controller : { 0, 3, 32, 100, 101, 122, 124, 127, (int) Vst::kCtrlProgramChange })
            EXPECT_FALSE (mapping (channel, controller).has_value()) << "controller " << controller;
    }

    int others = 0, programs = 0;
    for (const auto& [id, title] : declared)
    {
        SCOPED_TRACE (title);
        const auto parameterFlags = flags[id];
        if (mapped.count (id) != 0)
        {
            EXPECT_EQ (parameterFlags, Vst::ParameterInfo::kIsHidden);
            continue;
        }
        ++others;
        EXPECT_FALSE (title.startsWith ("MIDI CC")) << title << " is mapped to no controller";
        EXPECT_EQ (parameterFlags & Vst::ParameterInfo::kIsHidden, 0);
        if ((parameterFlags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            ++programs;
            EXPECT_EQ (parameterFlags & Vst::ParameterInfo::kCanAutomate, 0);
        }
    }
    EXPECT_EQ (others, numInstrumentParameters + 2); // and Bypass and Program
    EXPECT_EQ (programs, 1);
    EXPECT_LT (mapped.size(), (size_t) Vst::kCountCtrlNumber);

    // Channels and controllers no MIDI message has are refused, and read nothing outside.
    for (const auto& [channel, controller] : { std::pair { -1, 1 }, { 16, 1 }, { 1000, 1 }, { 0, -1 }, { 0, 130 }, { 15, 32767 } })
        EXPECT_FALSE (mapping (channel, controller).has_value()) << channel << ", " << controller;
}

namespace
{
struct Format
{
    const char* name;
    const char* file;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

class OrrinvaleMidiControllers : public ::testing::TestWithParam<Format>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int note = 62;

    void SetUp() override
    {
        juce::String error;
        plugin = loader.load (juce::File (GetParam().file), rate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        for (auto* name : { "Spring Reverb", "Delay", "EQ", "Compressor", "Flavor" })
            set (name, 0.0f);
        set ("Tape", 1.0f);  // "Violin": a clear pitch
        set ("Clean", 1.0f); // without the tape's wow
        set ("Release", 0.0f);
    }

    void set (const juce::String& name, float value)
    {
        auto* parameter = findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    // One note on `channel` (1-16) from 0.1 s to `noteOff`, with `control` sent before it.
    juce::AudioBuffer<float> play (int channel, const juce::MidiMessage& control, double noteOff = 1.0)
    {
        juce::MidiMessageSequence sequence;
        sequence.addEvent (control, 0.05);
        sequence.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 110), 0.1);
        sequence.addEvent (juce::MidiMessage::noteOff (channel, note), noteOff);
        sequence.updateMatchedPairs();
        RenderSettings settings;
        settings.sampleRate = rate;
        settings.blockSize = blockSize;
        settings.tailSeconds = 0.5;
        // The tape's patch loads on the message thread: a loaded machine gives it longer, up to
        // the hang limit.
        juce::AudioBuffer<float> audio;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testsupport::hangLimitMs;
        for (double wait = 0.8;; wait = std::min (wait * 2.0, 3.0))
        {
            settings.settleSeconds = wait;
            audio = render (*plugin, sequence, settings);
            if (audiochecks::analyse (audio).peak > 0.02f || juce::Time::getMillisecondCounter() > end)
                break;
        }
        // Every controller back at rest for the next render.
        juce::MidiMessageSequence reset;
        reset.addEvent (juce::MidiMessage::controllerEvent (channel, 121, 0), 0.0);
        reset.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0.0);
        settings.settleSeconds = 0.0;
        settings.tailSeconds = 0.05;
        render (*plugin, reset, settings);
        return audio;
    }

    // What the instrument passes on, on its MIDI output, of one block holding `message`.
    juce::MidiBuffer passedOn (const juce::MidiMessage& message)
    {
        plugin->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        plugin->processBlock (block, midi);
        return midi;
    }

    static float rms (const juce::AudioBuffer<float>& audio, double from, double to)
    {
        const int start = (int) (from * rate);
        return audio.getRMSLevel (0, start, (int) (to * rate) - start);
    }

    PluginLoader loader;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

// On the first and the last channel: the sustain pedal holds a released note and pitch bend moves
// the pitch, as they do with any tape; the mod wheel and aftertouch, which the demo tapes route to
// nothing audible, reach the instrument with their values (it passes on what it is given).
TEST_P (OrrinvaleMidiControllers, ModWheelAftertouchSustainAndBendReachTheInstrument)
{
    for (int channel : { 1, 16 })
    {
        SCOPED_TRACE ("channel " + juce::String (channel));
        const auto plain = play (channel, juce::MidiMessage::controllerEvent (channel, 64, 0), 0.5);
        const float held = rms (plain, 0.3, 0.45);
        ASSERT_GT (held, 0.01f);
        const auto sustained = play (channel, juce::MidiMessage::controllerEvent (channel, 64, 127), 0.5);
        // Released at 0.5 s: without the pedal the note has faded by 0.8 s, with it it holds on.
        EXPECT_LT (rms (plain, 0.8, 0.95), 0.1f * held) << "released";
        EXPECT_GT (rms (sustained, 0.8, 0.95), 0.5f * held) << "sustain pedal";

        const double unbent = audiochecks::fundamental (plain, rate, 0.2, 0.45);
        EXPECT_NEAR (unbent, audiochecks::noteFrequency (note), audiochecks::noteFrequency (note) * 0.02);
        const auto bentUp = play (channel, juce::MidiMessage::pitchWheel (channel, 16383));
        EXPECT_GT (audiochecks::fundamental (bentUp, rate, 0.4, 0.9), unbent * 1.05) << "bend up";
        const auto bentDown = play (channel, juce::MidiMessage::pitchWheel (channel, 0));
        EXPECT_LT (audiochecks::fundamental (bentDown, rate, 0.4, 0.9), unbent / 1.05) << "bend down";
        play (channel, juce::MidiMessage::pitchWheel (channel, 8192));

        for (const auto& sent :
             { juce::MidiMessage::controllerEvent (channel, 1, 93), juce::MidiMessage::channelPressureChange (channel, 87) })
        {
            SCOPED_TRACE (sent.getDescription());
            int received = 0;
            for (const auto metadata : passedOn (sent))
            {
                const auto m = metadata.getMessage();
                received += sent.isController() ? m.isControllerOfType (1) && m.getControllerValue() == 93
                                                : m.isChannelPressure() && m.getChannelPressureValue() == 87;
            }
            EXPECT_EQ (received, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, OrrinvaleMidiControllers,
                          ::testing::Values (Format { "VST3", ORRINVALE_VST3 }, Format { "VST2", ORRINVALE_VST2 }),
                          [] (const auto& info) { return std::string (info.param.name); });
