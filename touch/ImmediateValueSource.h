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

// A value source that tells nobody: for a widget's own value that only the widget writes, after it
// has applied the change itself (a button's toggle state). JUCE's source would post a message per
// change for the widget to find nothing left to do, and an immediate one would call the widget
// back in the middle of its own change. The widget then no longer follows writes made to the value
// from outside, so it must not be shared (message thread only).
class SilentValueSource : public juce::Value::ValueSource
{
public:
    explicit SilentValueSource (const juce::var& initial = {}) : value (initial) {}

    juce::var getValue() const override { return value; }
    void setValue (const juce::var& newValue) override { value = newValue; }

    static juce::Value make (const juce::var& initial) { return juce::Value (new SilentValueSource (initial)); }

private:
    juce::var value;
};
