#pragma once

#include "datamodel/NumericDataModel.h"
#include "touch/TouchGestures.h"

#include <map>
#include <vector>

// Drives a widget's gesture processor with one pointer, and elements that notify their
// listeners and log the gestures they are told about.
namespace
{
// One finger on a component: positions are screen pixels, the press at the component's centre.
class Finger
{
public:
    Finger (TouchGesturesProcessor& p, juce::Component& c) : processor (p), component (c) {}

    void press()
    {
        event.sourceIndex = 0;
        event.eventComponent = event.originalComponent = &component;
        event.mouseDownScreenPosition = component.localPointToGlobal (component.getLocalBounds().getCentre());
        event.screenPosition = event.mouseDownScreenPosition;
        event.position = component.getLocalPoint (nullptr, event.screenPosition).toFloat();
        event.eventTime = juce::Time::getCurrentTime();
        processor.handlePress (event);
    }

    // Moves to the press position plus (dx, dy).
    void moveTo (int dx, int dy)
    {
        event.screenPosition = event.mouseDownScreenPosition + juce::Point<int> (dx, dy);
        event.position = component.getLocalPoint (nullptr, event.screenPosition).toFloat();
        event.eventTime = juce::Time::getCurrentTime();
        processor.handleDrag (event);
    }

    void release()
    {
        event.eventTime = juce::Time::getCurrentTime();
        processor.handleRelease (event);
    }

private:
    TouchGesturesProcessor& processor;
    juce::Component& component;
    TouchGesturesProcessor::PointerEvent event;
};

// A normalised element: writes notify the listeners; gestures are logged with its name.
class LoggingElement : public SimpleBaseNumericDataModelElement
{
public:
    LoggingElement (juce::String n, std::vector<juce::String>& sharedLog, double initial = 0.0)
        : name (std::move (n)), log (sharedLog), value (initial)
    {
    }

    juce::Range<double> getValueRange() override { return { 0.0, 1.0 }; }
    double getDefaultValue() override { return 0.0; }
    juce::String getTextForValue (double v) override { return juce::String (v); }
    juce::String getName() override { return name; }
    double getValue() override { return value; }
    void setValue (double v) override
    {
        ++writes;
        log.push_back (name + "=" + juce::String (v));
        value = v;
        notify (&ElementListener::valueChanged);
    }
    void setGestureInProgress (bool b) override { log.push_back (name + (b ? " begin" : " end")); }
    bool isValid() override { return valid; }
    bool hasTextForValue() override { return true; }

    // A change made elsewhere (host, preset, another widget).
    void changeFromOutside (double v)
    {
        value = v;
        notify (&ElementListener::valueChanged);
    }

    juce::String name;
    std::vector<juce::String>& log;
    double value;
    bool valid = true;
    int writes = 0;
};

class LoggingDataModel : public NumericDataModel<juce::String>
{
public:
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& key) override
    {
        auto found = elements.find (key);
        return found != elements.end() ? found->second : nullptr;
    }

    std::shared_ptr<LoggingElement> add (const juce::String& key, double initial = 0.0)
    {
        auto e = std::make_shared<LoggingElement> (key, log, initial);
        elements[key] = e;
        return e;
    }

    std::map<juce::String, std::shared_ptr<LoggingElement>> elements;
    std::vector<juce::String> log;
};
} // namespace
