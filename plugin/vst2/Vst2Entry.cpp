// The library's entry point, which a VST2 host calls for each instance it makes.

#include "plugin/vst2/Vst2Client.h"

#include <mutex>
#include <vector>

namespace OrrinvaleVST2
{
// The library's instance slots: every one made, which go with the library, and those given back.
// Made with the first instance, before the module's JUCE runtime, so that they go after the
// runtime has ended (its end runs the closes that give slots back).
class InstanceSlots
{
public:
    static InstanceSlots& get()
    {
        static InstanceSlots slots;
        return slots;
    }

    InstanceSlot* take()
    {
        const std::lock_guard<std::mutex> sl (lock);

        if (auto* slot = free)
        {
            free = slot->nextFree;
            slot->nextFree = nullptr;
            // The fields the host keeps its own in: a new instance starts without the last host's.
            slot->effect.user = nullptr;
            slot->effect.resvd1 = slot->effect.resvd2 = 0;
            return slot;
        }

        auto& made = all.emplace_back (std::make_unique<InstanceSlot>());
        made->effect.object = made.get();
        return made.get();
    }

    void giveBack (InstanceSlot& slot)
    {
        const std::lock_guard<std::mutex> sl (lock);
        slot.nextFree = free;
        free = &slot;
    }

private:
    InstanceSlots() = default;

    std::mutex lock;
    std::vector<std::unique_ptr<InstanceSlot>> all;
    InstanceSlot* free = nullptr;
};

InstanceSlot* InstanceSlot::take() noexcept
{
    try
    {
        return InstanceSlots::get().take();
    }
    catch (...)
    {
    }

    return nullptr;
}

void InstanceSlot::giveBack() noexcept
{
    gate.reopen();
    InstanceSlots::get().giveBack (*this);
}

namespace
{
// Made without the MessageManager's lock, and so without waiting for the message thread: the
// processor is most of an instance's making (the engine, the content archive, the preset list,
// program 0) and needs no exclusion of it, and nothing of the message thread knows the processor or
// the client before this returns (the processor's listener list, which the client joins, takes its
// own lock). A host's GUI thread serving an open editor, or a delivery of ours held in a host that
// waits for the thread making an instance, never holds a making up. The plug-in's message thread
// keeps running meanwhile: instances are made on several host threads at once.
Vst2::AEffect* makeInstance (Vst2::audioMasterCallback host)
{
    try
    {
        InstanceSlots::get();
        const OrrinvaleClient::ModuleRuntime::Use runtime;

        if (host == nullptr || host (nullptr, Vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;

        auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_VST);
        auto* const callbackHandler = dynamic_cast<juce::VSTCallbackHandler*> (processor.get());

        auto* const slot = InstanceSlot::take();

        if (slot == nullptr)
            return nullptr;

        Client* client = nullptr;

        try
        {
            client = new Client (*slot, host, std::move (processor));
        }
        catch (...)
        {
            slot->giveBack();
            throw;
        }

        auto* const effect = client->getAEffect();
        slot->client.store (client, std::memory_order_release);
        OrrinvaleClient::ModuleRuntime::objectMade();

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
