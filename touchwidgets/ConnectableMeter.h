#pragma once

#include "datamodel/ElementHandle.h"
#include "touch/ConnectableComponent.h"

class PreloadedAssets;

// The "Meter" page widget: an inactive background image with a peak and an RMS image revealed up
// to their levels, and a peak-hold marker bar. Holding and falling belong to the elements shown;
// a level change repaints only the strips that changed.
class ConnectableMeter : public ConnectableComponent, public ElementListener
{
public:
    using Data = ConnectableMeterData;
    using Direction = DefinitionNames::MeterDirection;

    ConnectableMeter (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~ConnectableMeter() override;

    void paint (juce::Graphics&) override;

    void valueChanged (Element) override { updateLevels(); }
    void rangeChanged (Element) override { updateLevels(); }
    void validityChanged (Element) override { updateLevels(); }

    double getPeakLevel() const noexcept { return peakLevel; }
    double getRmsLevel() const noexcept { return rmsLevel; }
    double getPeakHoldLevel() const noexcept { return peakHoldLevel; }

    // The element's place in its display range, 0 to 1, mirrored when inverted. An invalid
    // element, an empty range or a result that is no number gives the bottom.
    static double levelOf (const ElementHandle&, bool invert);
    // The part of the bounds a bar at this level covers.
    static juce::Rectangle<int> barArea (Direction, juce::Rectangle<int> localBounds, double level);
    // The peak-hold marker centred on the level; size below 0 counts as 0.
    static juce::Rectangle<int> markerArea (Direction, int width, int height, int size, double level);
    // What must be repainted when an area drawn as `last` is to become `next`; empty when nothing.
    static juce::Rectangle<int> changedArea (juce::Rectangle<int> next, juce::Rectangle<int> last);

protected:
    // Every repaint of a level change goes through here.
    virtual void repaintArea (juce::Rectangle<int> area) { repaint (area); }

private:
    void updateLevels();

    Direction direction;
    bool invert;
    juce::Image inactiveImage, peakImage, rmsImage;
    int peakHoldSize;
    juce::Colour peakHoldColour;
    ElementHandle peakHandle, rmsHandle, peakHoldHandle;
    double peakLevel = 0.0, rmsLevel = 0.0, peakHoldLevel = 0.0;
    juce::Rectangle<int> lastPeakArea, lastRmsArea, lastPeakHoldArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectableMeter)
};
