/*
 * Provides the two ends of a notification for the element tests: an element whose fields a test
 * sets directly, and a listener that logs what reaches it. TestElement::setValue stores the value
 * and calls notify, which leads to a callback in RecordingListener; that logs the call and then
 * runs the hook. The element must be owned by a shared_ptr before anything notifies.
 */
#pragma once

#include "datamodel/NumericDataModelElement.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A listener that records every callback it gets (kind and element) and can run a hook
// inside a callback.
class RecordingListener : public ElementListener
{
public:
    // The raw pointer serves to compare identity only. It does not keep the element alive, so it
    // may dangle once the test drops its element.
    struct Call
    {
        std::string kind;
        NumericDataModelElement* element;
    };

    void valueChanged (Element e) override { record ("value", e); }
    void rangeChanged (Element e) override { record ("range", e); }
    void textChanged (Element e) override { record ("text", e); }
    void nameChanged (Element e) override { record ("name", e); }
    void validityChanged (Element e) override { record ("validity", e); }
    // With the flag set, the base class's default runs instead, and the calls it makes to the
    // other callbacks are logged. No "element" entry appears in that case.
    void elementChanged (Element e) override
    {
        if (passElementChangedToDefault)
            ElementListener::elementChanged (e);
        else
            record ("element", e);
    }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> k;
        for (auto& c : calls)
            k.push_back (c.kind);
        return k;
    }

    int count (const std::string& kind) const
    {
        int n = 0;
        for (auto& c : calls)
            n += c.kind == kind ? 1 : 0;
        return n;
    }

    void clear() { calls.clear(); }

    std::vector<Call> calls;
    std::function<void (const std::string&)> hook;
    bool passElementChangedToDefault = false;

private:
    void record (const char* kind, const Element& e)
    {
        // Logged before the hook runs, so a hook that removes listeners or looks at the calls
        // already finds this one.
        calls.push_back ({ kind, e.get() });
        if (hook)
            hook (kind);
    }
};

// A leaf element with settable fields; its setters notify like a real element would.
class TestElement : public SimpleBaseNumericDataModelElement
{
public:
    juce::Range<double> getValueRange() override { return range; }
    double getIncrement (bool coarse) override { return coarse ? coarseIncrement : fineIncrement; }
    double getDefaultValue() override { return defaultValue; }
    juce::String getTextForValue (double v) override { return withTexts ? "v" + juce::String (v) : juce::String(); }
    juce::String getName() override { return name; }
    double getValue() override { return value; }
    // Stores before notifying, so a listener that reads the element sees the new value. Writing
    // the value field directly changes it silently and is not counted.
    void setValue (double v) override
    {
        ++setValueCalls;
        value = v;
        notify (&ElementListener::valueChanged);
    }
    void setGestureInProgress (bool g) override { gesture = g; }
    bool isValid() override { return valid; }
    bool hasTextForValue() override { return withTexts; }

    juce::Range<double> range { 0.0, 1.0 };
    double fineIncrement = 1.0, coarseIncrement = 1.0, defaultValue = 0.0, value = 0.0;
    juce::String name { "test" };
    bool valid = true, withTexts = true, gesture = false;
    int setValueCalls = 0;
};
