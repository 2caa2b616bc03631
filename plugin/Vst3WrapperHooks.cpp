#include "shell/AudioPluginInstanceExtended.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

// What JUCE's VST3 wrapper asks of the processor, through the hooks our patches over it add
// (cmake/juce-patches: juce_audio_plugin_client_VST3-unserved-process-setups.patch and
// -used-midi-controllers.patch). They are defined there, in the same module; a declaration that
// no longer matches fails the module's link.
namespace juce
{
void setVST3ProcessSetupCheck (bool (*check) (AudioProcessor&, double sampleRate, int maxSamplesPerBlock));
void setVST3MidiControllerChannels (int (*map) (AudioProcessor&, int channel, int controller));
} // namespace juce

namespace
{
bool isProcessSetupServed (juce::AudioProcessor& processor, double sampleRate, int maxSamplesPerBlock)
{
    auto* setup = dynamic_cast<AudioPluginInstanceExtendedProcessSetup*> (&processor);
    return setup == nullptr || (setup->isSampleRateServed (sampleRate) && setup->isBlockSizeServed (maxSamplesPerBlock));
}

int midiControllerChannel (juce::AudioProcessor& processor, int channel, int controller)
{
    auto* controllers = dynamic_cast<AudioPluginInstanceExtendedMidiControllers*> (&processor);
    if (controllers == nullptr)
        return channel;
    // VST3 numbers the two messages that are not controllers after MIDI's 128 controllers.
    if (controller == Steinberg::Vst::kAfterTouch)
        controller = AudioPluginInstanceExtendedMidiControllers::channelPressure;
    else if (controller == Steinberg::Vst::kPitchBend)
        controller = AudioPluginInstanceExtendedMidiControllers::pitchBend;
    else if (controller < 0 || controller > 127)
        return -1;
    return controllers->getControllerChannelReadAs (channel, controller);
}

// Installed while the module loads, before a host can create an instance.
const bool vst3WrapperHooksInstalled = []
{
    juce::setVST3ProcessSetupCheck (&isProcessSetupServed);
    juce::setVST3MidiControllerChannels (&midiControllerChannel);
    return true;
}();
} // namespace
