// The library's entry point, which a VST2 host calls for each instance it makes.

#include "plugin/vst2/Vst2Client.h"

namespace OrrinvaleVST2
{
namespace
{
// The processor is built first, without the MessageManager's lock: it is most of an instance's
// making (the engine, the content archive, the preset list, program 0) and needs no exclusion of
// the message thread, which a host's GUI thread serving an open editor in turns would otherwise wait
// for. The client, which joins it to JUCE's message-thread objects, is made holding the lock, as
// its destructor deletes it. The plug-in's message thread keeps running meanwhile: instances are
// made on several host threads at once.
Vst2::AEffect* makeInstance (Vst2::audioMasterCallback host)
{
    const juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    const juce::SharedResourcePointer<juce::MessageThread> messageThread;

    try
    {
        if (host == nullptr || host (nullptr, Vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;

        auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_VST);
        auto* const callbackHandler = dynamic_cast<juce::VSTCallbackHandler*> (processor.get());

        const juce::MessageManagerLock lock;
        auto* const effect = (new Client (host, std::move (processor)))->getAEffect();

        if (callbackHandler != nullptr)
            callbackHandler->handleVstHostCallbackAvailable (
                [host, effect] (juce::int32 opcode, juce::int32 index, juce::pointer_sized_int value, void* ptr, float opt)
                { return host (effect, opcode, index, value, ptr, opt); });

        return effect;
    }
    catch (...)
    {
    }

    return nullptr;
}
} // namespace
} // namespace OrrinvaleVST2

#define ORRINVALE_VST2_ENTRY extern "C" __attribute__ ((visibility ("default")))

ORRINVALE_VST2_ENTRY Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host);
ORRINVALE_VST2_ENTRY Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host) { return OrrinvaleVST2::makeInstance (host); }

// Older hosts look the entry up by its first name.
ORRINVALE_VST2_ENTRY Vst2::AEffect* mainEntry (Vst2::audioMasterCallback host) asm("main");
ORRINVALE_VST2_ENTRY Vst2::AEffect* mainEntry (Vst2::audioMasterCallback host) { return OrrinvaleVST2::makeInstance (host); }
