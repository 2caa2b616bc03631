#include "shell/AudioPluginInstanceExtended.h"
#include "shell/AudioPluginInstanceWithPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#ifdef ORRINVALE_WRAPPER_HOOKS_VST3
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#endif

// What JUCE's format wrappers ask of the processor, through the hooks our patches over them add
// (cmake/juce-patches): JUCE includes none of our headers. Each hook is defined in its format's
// wrapper, in that format's module alone; this file is built once per module, with the hooks of
// its format. A declaration that no longer matches fails the module's link.
namespace juce
{
#ifdef ORRINVALE_WRAPPER_HOOKS_VST3
void setVST3ProcessSetupCheck (bool (*check) (AudioProcessor&, double sampleRate, int maxSamplesPerBlock));
void setVST3MidiControllerChannels (int (*map) (AudioProcessor&, int channel, int controller));
void setVST3DroppedMidiEvents (void (*report) (AudioProcessor&, int droppedInput, int unsentOutput), int maxOutputEvents);
void setVST3StateSizeLimit (int64 maxBytes);
void setVST3AudioCallbackBegins (void (*tell) (AudioProcessor&));
void setVST3ProgramParameterSet (void (*pass) (AudioProcessor&, int program, bool hostsOwnSet));
#endif
} // namespace juce

namespace
{
#ifdef ORRINVALE_WRAPPER_HOOKS_VST3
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

// Every set of the program parameter, on any thread: the processor's program policy decides; a
// processor without one gets JUCE's rule, a program change only where the program differs.
void programParameterSet (juce::AudioProcessor& processor, int program, bool hostsOwnSet)
{
    if (auto* programs = dynamic_cast<AudioPluginInstanceExtendedProgramParameter*> (&processor))
        programs->programParameterSet (program, hostsOwnSet);
    else if (program != processor.getCurrentProgram())
        processor.setCurrentProgram (program);
}

// On the audio thread, at the top of each block: a cast and a store.
void audioCallbackBegins (juce::AudioProcessor& processor)
{
    if (auto* audioThread = dynamic_cast<AudioPluginInstanceExtendedAudioThread*> (&processor))
        audioThread->audioCallbackBegins();
}
#endif

// On the audio thread: a cast and a count.
[[maybe_unused]] void midiEventsDropped (juce::AudioProcessor& processor, int droppedInput, int unsentOutput)
{
    if (auto* dropped = dynamic_cast<AudioPluginInstanceExtendedDroppedMidi*> (&processor))
    {
        if (droppedInput > 0)
            dropped->midiEventsDropped (droppedInput);
        if (unsentOutput > 0)
            dropped->midiOutputEventsUnsent (unsentOutput);
    }
}

// Installed while the module loads, before a host can create an instance.
const bool wrapperHooksInstalled = []
{
#ifdef ORRINVALE_WRAPPER_HOOKS_VST3
    juce::setVST3ProcessSetupCheck (&isProcessSetupServed);
    juce::setVST3MidiControllerChannels (&midiControllerChannel);
    juce::setVST3DroppedMidiEvents (&midiEventsDropped, AudioPluginInstanceExtendedDroppedMidi::maxOutputEvents);
    juce::setVST3StateSizeLimit (AudioPluginInstanceWithPresets::maxStateBytes);
    juce::setVST3AudioCallbackBegins (&audioCallbackBegins);
    juce::setVST3ProgramParameterSet (&programParameterSet);
#endif
    return true;
}();
} // namespace
