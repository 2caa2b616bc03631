// The module's entries a VST3 host calls (GetPluginFactory, ModuleEntry, ModuleExit) and the
// factory: the component's and the controller's classes, as hosts have always read them.

#include "plugin/vst3/Vst3Client.h"

#include <pluginterfaces/vst/ivstcomponent.h>

namespace OrrinvaleVST3
{
void copyText (Vst::String128 destination, const juce::String& text) noexcept
{
    constexpr size_t room = sizeof (Vst::String128) / sizeof (Vst::TChar);
    const auto* chars = text.toUTF16().getAddress();
    size_t n = 0;

    for (; n + 1 < room && chars[n] != 0; ++n)
        destination[n] = (Vst::TChar) chars[n];

    destination[n] = 0;
}

juce::String textOf (const Vst::TChar* text)
{
    if (text == nullptr)
        return {};

    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

namespace
{
// The fixed-size char8 fields of the factory's records, cut to fit, terminated.
template <size_t size>
void copyField (Steinberg::char8 (&field)[size], const char* text) noexcept
{
    std::strncpy (field, text, size - 1);
    field[size - 1] = 0;
}

template <size_t size>
void copyField (Steinberg::char16 (&field)[size], const char* text) noexcept
{
    size_t n = 0;

    for (; n + 1 < size && text[n] != 0; ++n)
        field[n] = (Steinberg::char16) (unsigned char) text[n];

    field[n] = 0;
}

struct ClassRecord
{
    const TUID& cid;
    const char* category;
};

const ClassRecord classes[] = { { componentClassId, kVstAudioEffectClass }, { controllerClassId, kVstComponentControllerClass } };
constexpr int32 numClasses = (int32) std::size (classes);

// What every class says of itself beside its id and category.
template <typename Info>
void fillClassInfo (Info& info, const ClassRecord& record)
{
    std::memcpy (info.cid, record.cid, sizeof (TUID));
    info.cardinality = Steinberg::PClassInfo::kManyInstances;
    copyField (info.category, record.category);
    copyField (info.name, JucePlugin_Name);

    if constexpr (! std::is_same_v<Info, Steinberg::PClassInfo>)
    {
        // An instrument is offered in hosts' simple modes too.
        info.classFlags = JucePlugin_IsSynth ? Vst::kSimpleModeSupported : 0;
        copyField (info.subCategories, JucePlugin_Vst3Category);
        copyField (info.vendor, JucePlugin_Manufacturer);
        copyField (info.version, JucePlugin_VersionString);
        copyField (info.sdkVersion, kVstVersionString);
    }
}

// One factory for the module's life: hosts fetch it from any thread, as often as they like, and
// its count is only a courtesy to them.
class Factory final : public Steinberg::IPluginFactory3
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;

        for (const auto* answered :
             { &Steinberg::IPluginFactory3_iid, &Steinberg::IPluginFactory2_iid, &Steinberg::IPluginFactory_iid, &Steinberg::FUnknown_iid })
        {
            if (sameIid (iid, *answered))
            {
                addRef();
                *object = static_cast<Steinberg::IPluginFactory3*> (this);
                return kResultOk;
            }
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return (uint32) juce::jmax (1, references.remove()); }

    tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;

        *info = {};
        copyField (info->vendor, JucePlugin_Manufacturer);
        copyField (info->url, JucePlugin_ManufacturerWebsite);
        copyField (info->email, JucePlugin_ManufacturerEmail);
        info->flags = Vst::kDefaultFactoryFlags;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return numClasses; }

    tresult PLUGIN_API getClassInfo (int32 index, Steinberg::PClassInfo* info) override { return classInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, Steinberg::PClassInfo2* info) override { return classInfo (index, info); }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, Steinberg::PClassInfoW* info) override { return classInfo (index, info); }

    tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString iid, void** object) override
    try
    {
        if (object == nullptr)
            return kInvalidArgument;

        *object = nullptr;

        if (cid == nullptr || iid == nullptr)
            return kInvalidArgument;

        Steinberg::FUnknown* made = nullptr;

        if (sameIid (cid, componentClassId))
            made = static_cast<Vst::IComponent*> (new Component());
        else if (sameIid (cid, controllerClassId))
            made = static_cast<Vst::IEditController*> (new Controller());
        else
            return kNoInterface;

        // The maker's reference goes once the host has its own.
        const auto answer = made->queryInterface (iid, object);
        made->release();
        return answer == kResultOk ? kResultOk : kNoInterface;
    }
    catch (...)
    {
        return kOutOfMemory;
    }

    tresult PLUGIN_API setHostContext (Steinberg::FUnknown*) override { return kNotImplemented; }

private:
    template <typename Info>
    tresult classInfo (int32 index, Info* info)
    {
        if (info == nullptr || ! juce::isPositiveAndBelow (index, numClasses))
            return kInvalidArgument;

        *info = {};
        fillClassInfo (*info, classes[index]);
        return kResultOk;
    }

    ReferenceCount references;
};

Factory& theFactory()
{
    static Factory factory;
    return factory;
}

std::mutex moduleEntries;
int moduleEntryCount = 0;
} // namespace
} // namespace OrrinvaleVST3

#define ORRINVALE_VST3_ENTRY extern "C" __attribute__ ((visibility ("default")))

ORRINVALE_VST3_ENTRY Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
ORRINVALE_VST3_ENTRY Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto& factory = OrrinvaleVST3::theFactory();
    factory.addRef();
    return &factory;
}

// The library's entry and exit, counted: hosts may enter it on several threads at once. Nothing is
// made here: the module's first object makes JUCE's runtime. The exit that balances the last entry
// ends it (plugin/ModuleRuntime.h), once the closes handed over have run; the next entry's first
// object makes it again.
ORRINVALE_VST3_ENTRY bool ModuleEntry (void*);
ORRINVALE_VST3_ENTRY bool ModuleEntry (void*)
{
    const std::lock_guard<std::mutex> sl (OrrinvaleVST3::moduleEntries);
    ++OrrinvaleVST3::moduleEntryCount;
    return true;
}

ORRINVALE_VST3_ENTRY bool ModuleExit();
ORRINVALE_VST3_ENTRY bool ModuleExit()
{
    const std::lock_guard<std::mutex> sl (OrrinvaleVST3::moduleEntries);
    OrrinvaleVST3::moduleEntryCount = juce::jmax (0, OrrinvaleVST3::moduleEntryCount - 1);

    if (OrrinvaleVST3::moduleEntryCount == 0)
        OrrinvaleClient::ModuleRuntime::endAtExitCall();

    return true;
}
