/*
 * Lets a test decide what a data model answers and see which keys were asked for. A test adds
 * elements under string keys, keeps the returned pointers and changes validity or name through
 * them. Lookups hand out the same shared objects, so the test and the code under test see one
 * state.
 */
#pragma once

#include "datamodel/NumericDataModel.h"

#include <map>

// An element whose validity, settability and name a test sets, and a data model over a table of
// them that remembers every name it was asked for.
namespace
{
class TestElement : public SimpleBaseNumericDataModelElement
{
public:
    explicit TestElement (juce::String n = "Element", bool isValidNow = true, bool isSettableNow = true)
        : name (std::move (n)), valid (isValidNow), settable (isSettableNow)
    {
    }

    juce::Range<double> getValueRange() override { return { 0.0, 1.0 }; }
    double getDefaultValue() override { return 0.0; }
    juce::String getTextForValue (double v) override { return juce::String (v); }
    juce::String getName() override { return name; }
    double getValue() override { return value; }
    // Stores the value without notifying listeners and without clamping it to the 0 to 1 range.
    void setValue (double v) override { value = v; }
    void setGestureInProgress (bool) override {}
    bool isValid() override { return valid; }
    bool isSettable() override { return valid && settable; }
    bool hasTextForValue() override { return true; }

    void changeValidity (bool v)
    {
        // Stored before notifying, so a listener that calls isValid() from its callback gets the
        // new answer.
        valid = v;
        notify (&ElementListener::validityChanged);
    }

    void changeName (juce::String n)
    {
        name = std::move (n);
        notify (&ElementListener::nameChanged);
    }

    juce::String name;
    bool valid, settable;
    double value = 0.0;
};

class TestDataModel : public NumericDataModel<juce::String>
{
public:
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& key) override
    {
        // Recorded before the lookup, so misses are listed too, and a key asked for twice appears
        // twice.
        requested.add (key);
        auto found = elements.find (key);
        return found != elements.end() ? found->second : nullptr;
    }

    std::shared_ptr<TestElement> add (const juce::String& key, bool valid = true, bool settable = true)
    {
        auto e = std::make_shared<TestElement> (key, valid, settable);
        // Adding a key again replaces the entry; holders of the earlier element keep it, but the
        // model no longer serves it.
        elements[key] = e;
        return e;
    }

    std::map<juce::String, std::shared_ptr<TestElement>> elements;
    juce::StringArray requested;
};

// A record binding the given handle names.
struct HandlesRecord : ComponentDataBase
{
    explicit HandlesRecord (std::vector<juce::String> names) : ComponentDataBase ("Record"), handleNames (std::move (names)) {}
    std::vector<juce::String> getHandleNames() const override { return handleNames; }
    std::vector<juce::String> handleNames;
};
} // namespace
