/*
 * Answers questions about the hosted plug-in by asking getProcessor() for the current processor at
 * the time of the call and passing the question on. Without a processor the methods fall back to
 * neutral answers such as 0, an empty string or null. Abilities beyond the plain processor are
 * found by dynamic_cast to mix-in interfaces, and a few methods just report whether such an
 * interface is there. Extended information goes through a reader object that asks the wrapper for
 * the processor again in each of its methods.
 */
#include "editor/CommonPluginWrapper.h"

#include "shell/AudioPluginInstanceExtended.h"
#include "shell/AudioPluginInstanceWithPresets.h"

// The name and the instrument flag must fit, and then the id that belongs to the plug-in format. A
// format other than these two, such as "VST3", does not match even with the same name.
bool isQTRPluginDescription (const juce::PluginDescription& d)
{
    if (d.name != "QTR" || ! d.isInstrument)
        return false;

    // Packs four characters into one integer, the first in the highest byte, which gives
    // 0x51545221.
    constexpr int qtrCode = ('Q' << 24) | ('T' << 16) | ('R' << 8) | '!';
    return (d.pluginFormatName == "VST" && d.uniqueId == qtrCode) || (d.pluginFormatName == "AudioUnit" && d.uniqueId == 0x76575C3D);
}

juce::String CommonPluginWrapper::getName()
{
    auto p = getProcessor();
    return p != nullptr ? p->getName() : juce::String();
}

juce::String CommonPluginWrapper::getManufacturerName()
{
    return hasProcessor() ? getPluginDescription().manufacturerName : juce::String();
}

juce::PluginDescription CommonPluginWrapper::getPluginDescription() const
{
    juce::PluginDescription d;
    // A null pointer or a processor that is no AudioPluginInstance fails the cast and leaves the
    // description at its defaults, so isQTRPluginDescription is false for it.
    if (auto* instance = dynamic_cast<juce::AudioPluginInstance*> (getProcessor().get()))
        instance->fillInPluginDescription (d);
    return d;
}

int CommonPluginWrapper::getNumPrograms()
{
    auto p = getProcessor();
    // QTR is treated as having no programs. The same test in getCurrentProgram and getProgramName
    // keeps the answers in step: no programs, program 0, an empty name.
    if (p == nullptr || isQTRPluginDescription (getPluginDescription()))
        return 0;
    return p->getNumPrograms();
}

int CommonPluginWrapper::getCurrentProgram()
{
    auto p = getProcessor();
    if (p == nullptr || isQTRPluginDescription (getPluginDescription()))
        return 0;
    return p->getCurrentProgram();
}

juce::String CommonPluginWrapper::getProgramName (int index)
{
    auto p = getProcessor();
    if (p == nullptr || isQTRPluginDescription (getPluginDescription()))
        return {};
    return p->getProgramName (index);
}

void CommonPluginWrapper::setCurrentProgram (int index)
{
    auto p = getProcessor();
    if (p == nullptr)
        return;
    // The editor's picks are the musician's, not the host's: the processor's policy tells them apart.
    if (auto* presetsWrapper = dynamic_cast<AudioPluginInstanceWithPresetsWrapper*> (p.get()))
        if (auto* instance = presetsWrapper->getAudioPluginInstanceWithPresets())
            return instance->pickProgram (index);
    // Reached when the processor is no presets wrapper, or when the wrapper returns no instance.
    p->setCurrentProgram (index);
}

juce::AudioProcessorParameter* CommonPluginWrapper::getParameterObject (int index) const
{
    auto p = getProcessor();
    // JUCE's Array gives a default value, here null, for an index out of range, negative ones
    // included. The parameter methods that build on this therefore need just a null check.
    return p != nullptr ? p->getParameters()[index] : nullptr;
}

int CommonPluginWrapper::getNumParameters() const
{
    auto p = getProcessor();
    return p != nullptr ? p->getParameters().size() : 0;
}

// Without a processor the count is 0, so no index is valid.
bool CommonPluginWrapper::isValidParameterIndex (int index) const { return index >= 0 && index < getNumParameters(); }

float CommonPluginWrapper::getParameterValue (int index) const
{
    auto* p = getParameterObject (index);
    return p != nullptr ? p->getValue() : 0.0f;
}

float CommonPluginWrapper::getParameterDefaultValue (int index)
{
    auto* p = getParameterObject (index);
    return p != nullptr ? p->getDefaultValue() : 0.0f;
}

int CommonPluginWrapper::getParameterNumSteps (int index) const
{
    auto* p = getParameterObject (index);
    return p != nullptr ? p->getNumSteps() : 0;
}

bool CommonPluginWrapper::isParameterDiscrete (int index)
{
    auto* p = getParameterObject (index);
    return p != nullptr && p->isDiscrete();
}

juce::String CommonPluginWrapper::getParameterName (int index)
{
    auto* p = getParameterObject (index);
    return p != nullptr ? p->getName (512) : juce::String();
}

juce::String CommonPluginWrapper::getParameterName (int index, int maximumLength)
{
    auto* p = getParameterObject (index);
    return p != nullptr ? p->getName (maximumLength) : juce::String();
}

int CommonPluginWrapper::getParameterStepForValue (int index, float value)
{
    auto p = getProcessor();
    // The index is checked here because this path goes round getParameterObject and its range
    // handling. The -1 below covers no processor, no step interface and an index out of range
    // alike.
    if (auto* steps = dynamic_cast<AudioPluginInstanceExtendedParameterSteps*> (p.get()); steps != nullptr && isValidParameterIndex (index))
        return steps->getParameterStepForValue (index, value);
    return -1;
}

juce::String CommonPluginWrapper::getParameterTextForValue (int index, float value)
{
    auto p = getProcessor();
    // Takes the value from the caller, whereas getParameterText reads the parameter's current one.
    // An empty result can mean that the interface is absent; hasParameterTextForValue tells that
    // case apart.
    if (auto* texts = dynamic_cast<AudioPluginInstanceExtendedParameterText*> (p.get()))
        return texts->getParameterText (index, value);
    return {};
}

juce::String CommonPluginWrapper::getParameterText (int index)
{
    auto* p = getParameterObject (index);
    return p != nullptr ? p->getCurrentValueAsText() : juce::String();
}

bool CommonPluginWrapper::hasParameterTextForValue()
{
    return dynamic_cast<AudioPluginInstanceExtendedParameterText*> (getProcessor().get()) != nullptr;
}

float CommonPluginWrapper::getParameterValueForText (int index, const juce::String& text)
{
    auto p = getProcessor();
    float value;
    // The cast also fails when there is no processor, so the text is then read as a plain number.
    if (auto* parser = dynamic_cast<AudioPluginInstanceExtendedParameterTextToValue*> (p.get()))
        value = parser->getValueForText (index, text);
    else
        value = text.getFloatValue();
    // Holds the parser's result and the fallback's alike to the normalised range: the fallback
    // reads "0.25" as 0.25 and "abc" as 0, while "50" is read as 50 and cut to 1.
    return juce::jlimit (0.0f, 1.0f, value);
}

bool CommonPluginWrapper::hasParameterValueForText()
{
    return dynamic_cast<AudioPluginInstanceExtendedParameterTextToValue*> (getProcessor().get()) != nullptr;
}

bool CommonPluginWrapper::isParameterAutomatable (int index) const
{
    auto* p = getParameterObject (index);
    return p != nullptr && p->isAutomatable();
}

void CommonPluginWrapper::getStateInformation (juce::MemoryBlock& block)
{
    // Without a processor the block keeps what it held before.
    if (auto p = getProcessor())
        p->getStateInformation (block);
}

void CommonPluginWrapper::setStateInformation (const juce::MemoryBlock& block)
{
    if (auto p = getProcessor())
        p->setStateInformation (block.getData(), (int) block.getSize());
}

juce::AudioProcessorEditor* CommonPluginWrapper::createEditorIfNeeded()
{
    auto p = getProcessor();
    return p != nullptr ? p->createEditorIfNeeded() : nullptr;
}

//==============================================================================
namespace
{
// The processor keeps the mix-in alive while the wrapper holds it.
AudioPluginInstanceExtendedInformation* informationOf (const std::shared_ptr<juce::AudioProcessor>& p)
{
    // An empty pointer and a processor without the mix-in both give null, so callers test once for
    // both.
    return dynamic_cast<AudioPluginInstanceExtendedInformation*> (p.get());
}
} // namespace

PluginInformation* CommonPluginWrapper::getInformation()
{
    // Hands out the wrapper's own reader rather than the mix-in, so the caller's pointer is not
    // tied to one processor. The null test describes just this moment, which is why the reader
    // repeats it.
    return informationOf (getProcessor()) != nullptr ? &informationReader : nullptr;
}

int CommonPluginWrapper::InformationReader::getNumItems()
{
    // Keep this named shared pointer: informationOf returns a bare pointer, and p holds the
    // processor alive until the method returns. The reader's other methods follow the same
    // pattern.
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    return info != nullptr ? info->getNumItems() : 0;
}

juce::String CommonPluginWrapper::InformationReader::getItemName (int index)
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    return info != nullptr ? info->getItemName (index) : juce::String();
}

int CommonPluginWrapper::InformationReader::getItemType (int index)
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    return info != nullptr ? info->getItemType (index) : -1;
}

float CommonPluginWrapper::InformationReader::getItemValue (int index)
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    return info != nullptr ? info->getItemValue (index) : 0.0f;
}

std::pair<float, float> CommonPluginWrapper::InformationReader::getItemRange (int index)
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    return info != nullptr ? info->getItemRange (index) : std::pair<float, float> (0.0f, 0.0f);
}

juce::String CommonPluginWrapper::InformationReader::getItemText (int index)
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    return info != nullptr ? info->getItemText (index) : juce::String();
}

std::unique_ptr<juce::MemoryBlock> CommonPluginWrapper::InformationReader::getItemData (int index)
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    // Ownership of the block passes to the caller; null means there is no information to ask, or
    // whatever the mix-in itself means by it.
    return info != nullptr ? info->getItemData (index) : nullptr;
}

int CommonPluginWrapper::InformationReader::getChangeCounter()
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    return info != nullptr ? info->getChangeCounter() : 0;
}

bool CommonPluginWrapper::InformationReader::hasChangedSince (int counter)
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    // Without the mix-in nothing counts as changed, whatever counter is passed, which goes with
    // the constant 0 that getChangeCounter then returns.
    return info != nullptr && info->hasChangedSince (counter);
}

bool CommonPluginWrapper::InformationReader::hasItemChangedSince (int index, int counter)
{
    auto p = wrapper.getProcessor();
    auto* info = informationOf (p);
    return info != nullptr && info->hasItemChangedSince (index, counter);
}
