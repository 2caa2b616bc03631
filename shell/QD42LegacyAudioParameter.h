#pragma once

#include "shell/AudioPluginInstanceExtended.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>

// The host's view of one instrument parameter. It keeps no value: every question and change
// goes to the processor's index-based parameter operations. Any thread, the audio thread
// included: nothing here allocates, locks or waits.
template <typename Processor>
class QD42LegacyAudioParameter : public juce::AudioProcessorParameter
{
public:
    QD42LegacyAudioParameter (Processor* p, int i) noexcept : processor (p), index (i) {}

    float getValue() const override { return processor->getParameterValue (index); }

    // The host's value (or the editor's): the processor stores
    // it, and repeats to the host a value it keeps differently.
    void setValue (float v) override { processor->setValueFromHost (index, v); }

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    float getDefaultValue() const override { return processor->getParameterDefaultValue (index); }
    juce::String getName (int) const override { return processor->getParameterName (index); }
    int getNumSteps() const override { return processor->getParameterNumSteps (index); }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    juce::String getLabel() const override { return {}; }

    bool isDiscrete() const override
    {
        const int steps = getNumSteps();
        return steps != std::numeric_limits<int>::max() && steps >= 2;
    }

    bool isBoolean() const override { return getNumSteps() == 2; }

    juce::String getText (float value, int) const override
    {
        if (auto* texts = dynamic_cast<AudioPluginInstanceExtendedParameterText*> (processor))
            return texts->getParameterText (index, value);
        return {};
    }

    // Hosts apply what this returns as the typed value: a processor that cannot read texts
    // leaves the value as it is.
    float getValueForText (const juce::String& text) const override
    {
        if (auto* parser = dynamic_cast<AudioPluginInstanceExtendedParameterTextToValue*> (processor))
            return parser->getValueForText (index, text);
        return getValue();
    }

    bool isOrientationInverted() const override { return false; }
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return true; }
    Category getCategory() const override { return genericParameter; }

private:
    Processor* processor;
    int index;
};
