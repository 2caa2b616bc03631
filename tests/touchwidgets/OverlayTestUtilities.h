/*
 * Gives overlay tests a numeric element, a model that finds it by key and overlay hosts whose
 * calls can be read back. A test creates the element with the model's add(), resolves handles with
 * handlesFor(), and later compares the element's log with the writes and gestures it expects.
 * State sits in public fields that tests set directly. Assigning such a field notifies nobody;
 * listeners hear of a change through setName(), setValue() or changeValue().
 */
#pragma once

#include "datamodel/NumericDataModel.h"
#include "touch/ConnectableComponent.h"
#include "touch/HandleRemapping.h"
#include "touch/OverlaySupport.h"
#include "touch/PreloadedAssets.h"

#include <map>
#include <memory>
#include <vector>

// An element with optional numeric-entry and rename descriptions that writes down every write
// and gesture, a data model over a table of them, and overlay supports that show or refuse.
namespace
{
class EntryDescription : public ElementInterface::NumericInputDisplayDataInterface
{
public:
    double getMinimum() override { return minimum; }
    double getMaximum() override { return maximum; }
    double getCoarseIncrement() override { return coarse; }
    double getFineIncrement() override { return fine; }
    int getNumDecimalPlaces() override { return decimals; }
    juce::String getUnit() override { return unit; }
    // The leading number is divided by scale, so with scale at 100 the text "50 %" gives 0.5. Text
    // without a number gives 0, and scale must not be zero.
    double getValueForText (const juce::String& text) override { return text.getDoubleValue() / scale; }

    double minimum = -96.0, maximum = 12.0, coarse = 3.0, fine = 0.5, scale = 1.0;
    int decimals = 1;
    juce::String unit { " dB" };
};

class RenameDescription : public ElementInterface::NameSetterDataInterface
{
public:
    juce::String getAllowedCharacters() override { return {}; }
    bool allowsEmptyName() override { return allowEmpty; }
    bool trimsWhitespace() override { return trims; }
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override { return newInput; }

    bool allowEmpty = false, trims = true;
};

class OverlayElement : public SimpleBaseNumericDataModelElement
{
public:
    juce::Range<double> getValueRange() override { return range; }
    double getDefaultValue() override { return 0.0; }
    juce::String getTextForValue (double v) override { return juce::String (v, 2); }
    juce::String getName() override { return name; }
    double getValue() override { return value; }
    bool isValid() override { return valid; }
    bool hasTextForValue() override { return true; }
    bool hasValueForText() override { return parsesTexts; }
    // Typing "5" gives 0.5 here, while an EntryDescription with its default scale gives 5.0, so
    // the result shows which of the two parsers was used.
    double getValueForText (juce::String text) override { return text.getDoubleValue() / 10.0; }
    std::shared_ptr<NumericInputDisplayDataInterface> getNumericInputDisplayData() override { return entry; }
    std::shared_ptr<NameSetterDataInterface> getNameSetterData() override { return rename; }
    bool isNameSettable() override { return valid; }
    void setName (juce::String n) override
    {
        log.add ("name " + n);
        name = n;
        notify (&ElementListener::nameChanged);
    }
    // The value is stored as given, without clamping to range. Listeners are told last, so one
    // that calls getValue() from its callback already reads the new value.
    void setValue (double v) override
    {
        log.add ("value " + juce::String (v));
        value = v;
        notify (&ElementListener::valueChanged);
    }
    void setGestureInProgress (bool on) override { log.add (on ? "begin" : "end"); }

    // Notifies like setValue() but leaves the log alone, so the log keeps showing just what came
    // in through the element's interface.
    void changeValue (double v)
    {
        value = v;
        notify (&ElementListener::valueChanged);
    }

    juce::Range<double> range { 0.0, 1.0 };
    double value = 0.0;
    juce::String name { "Element" };
    bool valid = true, parsesTexts = false;
    // Both descriptions are null until a test assigns them, so an element offers neither numeric
    // entry nor renaming details by default.
    std::shared_ptr<NumericInputDisplayDataInterface> entry;
    std::shared_ptr<NameSetterDataInterface> rename;
    juce::StringArray log;
};

class OverlayModel : public NumericDataModel<juce::String>
{
public:
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& key) override
    {
        auto found = elements.find (key);
        return found != elements.end() ? found->second : nullptr;
    }

    // Adding a key a second time replaces the map's entry. The earlier element then lives only as
    // long as someone else holds its pointer.
    std::shared_ptr<OverlayElement> add (const juce::String& key)
    {
        auto e = std::make_shared<OverlayElement>();
        elements[key] = e;
        return e;
    }

    std::map<juce::String, std::shared_ptr<NumericDataModelElement>> elements;
};

inline ComponentHandles handlesFor (const ComponentDataBase& data, OverlayModel& model)
{
    return ComponentHandles (data, BoundsData(), model, HandleRemapping());
}

// Shows every page it is given, and writes down what it showed and hid.
class ShowingOverlaySupport : public NullOverlaySupport
{
public:
    void showOverlay (juce::Component* content, juce::Rectangle<int> bounds, bool) override
    {
        shown.push_back (content);
        shownBounds.push_back (bounds);
        showing = true;
    }
    // The flag drops whichever component is hidden: after showing two pages and hiding one,
    // isOverlayShowing() returns false.
    void hideOverlay (juce::Component* content, bool) override
    {
        hidden.push_back (content);
        showing = false;
    }
    bool isOverlayShowing() override { return showing; }

    // These pointers are recorded for identity checks and own nothing, so they may outlive the
    // components they name.
    std::vector<juce::Component*> shown, hidden;
    std::vector<juce::Rectangle<int>> shownBounds;
    bool showing = false;
};

// Focus-lost actions that count their runs.
struct ActionCounter
{
    // The action captures this, so the counter must stay in place and outlive whoever holds the
    // returned actions.
    std::vector<TouchConnectableOverlay::Action> actions()
    {
        return { { 1, [this] (const juce::Component*) { ++runs; } } };
    }
    int runs = 0;
};
} // namespace
