#include "shell/AudioPluginInstanceExtended.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What JUCE's VST3 wrapper asks of the processor, through the hook our patch over it adds
// (cmake/juce-patches: juce_audio_plugin_client_VST3-unserved-process-setups.patch). It is defined
// there, in the same module; a declaration that no longer matches fails the module's link.
namespace juce
{
void setVST3ProcessSetupCheck (bool (*check) (AudioProcessor&, double sampleRate, int maxSamplesPerBlock));
} // namespace juce

namespace
{
bool isProcessSetupServed (juce::AudioProcessor& processor, double sampleRate, int maxSamplesPerBlock)
{
    auto* setup = dynamic_cast<AudioPluginInstanceExtendedProcessSetup*> (&processor);
    return setup == nullptr || (setup->isSampleRateServed (sampleRate) && setup->isBlockSizeServed (maxSamplesPerBlock));
}

// Installed while the module loads, before a host can create an instance.
const bool vst3WrapperHooksInstalled = []
{
    juce::setVST3ProcessSetupCheck (&isProcessSetupServed);
    return true;
}();
} // namespace
