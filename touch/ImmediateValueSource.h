#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A value source that tells its values' listeners of a change at once. JUCE's own source posts a
// message for each change, which a slider or label then finds it has already applied: with a host
// moving every control 50 times a second that is a message post per control and tick. A widget
// that owns its value makes it refer to one of these (message thread only).
class ImmediateValueSource : public juce::Value::ValueSource
{
public:
    explicit ImmediateValueSource (const juce::var& initial = {}) : value (initial) {}

    juce::var getValue() const override { return value; }

    void setValue (const juce::var& newValue) override
    {
        if (newValue.equalsWithSameType (value))
            return;
        value = newValue;
        sendChangeMessage (true);
    }

    static juce::Value make (const juce::var& initial) { return juce::Value (new ImmediateValueSource (initial)); }

private:
    juce::var value;
};
