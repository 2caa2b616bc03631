#pragma once

#include "datamodel/NumericDataModel.h"
#include "touch/ConnectableComponent.h"
#include "touch/OverlaySupport.h"
#include "touch/TouchGestures.h"

#include <map>
#include <string>
#include <vector>

// Gestures fed to a control's own processor as pointer records, elements that write down what
// widgets ask of them, and an overlay support that writes down what it is asked to show.
namespace
{
// A mouse press, drag and release in screen coordinates, through the processor's entry points.
class PointerDriver
{
public:
    PointerDriver (TouchGesturesProcessor& p, juce::Component& c) : processor (p), component (c) {}

    void press (juce::Point<int> screen)
    {
        downAt = screen;
        processor.handlePress (event (screen));
    }
    void dragTo (juce::Point<int> screen) { processor.handleDrag (event (screen)); }
    void release (juce::Point<int> screen) { processor.handleRelease (event (screen)); }
    void doubleClick (juce::Point<int> screen) { processor.handleDoubleClick (event (screen)); }

private:
    TouchGesturesProcessor::PointerEvent event (juce::Point<int> screen)
    {
        TouchGesturesProcessor::PointerEvent e;
        e.eventComponent = &component;
        e.originalComponent = &component;
        e.position = component.getLocalPoint (nullptr, screen).toFloat();
        e.screenPosition = screen;
        e.mouseDownScreenPosition = downAt;
        e.eventTime = juce::Time::getCurrentTime();
        return e;
    }

    TouchGesturesProcessor& processor;
    juce::Component& component;
    juce::Point<int> downAt;
};

// A leaf element on the data model's own base class; its notifications go through the real
// listener list, and handles reach it only through their validity and settability gates.
class BoundElement : public SimpleBaseNumericDataModelElement
{
public:
    juce::Range<double> getValueRange() override { return range; }
    juce::Range<double> getDisplayRange() override { return displayRange; }
    double getIncrement (bool coarse) override { return coarse ? coarseIncrement : fineIncrement; }
    double getDefaultValue() override { return 0.0; }
    juce::String getTextForValue (double v) override { return juce::String (v, 3) + " u"; }
    juce::String getName() override { return name; }
    double getValue() override { return value; }
    bool isValid() override { return valid; }
    bool isSettable() override { return valid && settable; }
    bool hasTextForValue() override { return true; }

    void setValue (double v) override
    {
        calls.push_back ("setValue " + juce::String (v, 4).toStdString());
        value = v;
        notify (&ElementListener::valueChanged);
    }

    void setGestureInProgress (bool g) override { calls.push_back (g ? "gesture on" : "gesture off"); }

    // Changes made by the model itself (automation, a new range), as notifications.
    void changeValue (double v)
    {
        value = v;
        notify (&ElementListener::valueChanged);
    }
    void changeRange (juce::Range<double> r)
    {
        range = displayRange = r;
        notify (&ElementListener::rangeChanged);
    }
    void changeName (juce::String n)
    {
        name = std::move (n);
        notify (&ElementListener::nameChanged);
    }
    void changeValidity (bool v)
    {
        valid = v;
        notify (&ElementListener::validityChanged);
    }

    juce::Range<double> range { 0.0, 1.0 }, displayRange { 0.0, 1.0 };
    double fineIncrement = 0.01, coarseIncrement = 0.1, value = 0.0;
    juce::String name { "Element" };
    bool valid = true, settable = true;
    std::vector<std::string> calls;
};

class BoundDataModel : public NumericDataModel<juce::String>
{
public:
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& key) override
    {
        auto found = elements.find (key);
        return found != elements.end() ? found->second : nullptr;
    }

    std::shared_ptr<BoundElement> add (const juce::String& key)
    {
        auto e = std::make_shared<BoundElement>();
        e->name = key;
        elements[key] = e;
        return e;
    }

    std::map<juce::String, std::shared_ptr<BoundElement>> elements;
};

// The handles a page would resolve for a record, with no remapping.
inline ComponentHandles handlesFor (const ComponentDataBase& data, BoundDataModel& model)
{
    return ComponentHandles (data, BoundsData(), model, HandleRemapping());
}

class RecordingOverlaySupport : public NullOverlaySupport
{
public:
    void showOverlay (juce::Component* content, juce::Rectangle<int> bounds, bool) override
    {
        shown.push_back (content);
        shownBounds.push_back (bounds);
        if (content != nullptr)
            contentSizes.push_back (content->getBounds());
    }
    void hideOverlay (juce::Component* content, bool) override { hidden.push_back (content); }

    std::vector<juce::Component*> shown, hidden;
    std::vector<juce::Rectangle<int>> shownBounds, contentSizes;
};
} // namespace
