#pragma once

#include "touch/ConnectableComponent.h"
#include "touch/SliderPainters.h"
#include "touchwidgets/TaggedSlider.h"

// The showing state of the page widget that owns a film-strip widget: frames are held only while
// it is true.
using OwnerShowingProperty = ConstProperty<bool, ConnectableComponent>;

// The frame count of a strip; 0 without one, so a definition that names no strip draws nothing.
int getFilmStripFrameCount (const std::shared_ptr<FilmStripPainter::SharedInterface>&);

// A tagged slider drawn as one frame of a film strip, chosen from the value's place in the range.
// The wheel scrolls the parent instead of turning the knob.
class FilmStripKnob : public TaggedSlider, public TypedSignalListener<void>
{
public:
    FilmStripKnob (int tag, std::shared_ptr<FilmStripPainter::SharedInterface> painter, OwnerShowingProperty* showing);
    ~FilmStripKnob() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // The nearest frame of a strip for a proportion 0 to 1, halves away from zero.
    static int frameForProportion (float proportion, int frameCount);

    int getFrameCount() const noexcept { return frameCount; }
    bool isHoldingFrame() const noexcept { return heldFrame != nullptr; }

    Property<int> frameIndex { 0 };

private:
    void onFrameIndexChanged (int index);
    void onShowingChanged (bool isShowing);

    int frameCount;
    FilmStripPainter painter;
    OwnerShowingProperty* showing;
    std::shared_ptr<void> heldFrame;
};

// Alt-click puts back the reset value, even on a disabled knob, without starting a drag.
class FilmStripKnobWithReset : public FilmStripKnob
{
public:
    using FilmStripKnob::FilmStripKnob;

    void setResetValue (double v) noexcept { resetValue = v; }
    double getResetValue() const noexcept { return resetValue; }

    void mouseDown (const juce::MouseEvent&) override;

private:
    double resetValue = 0.0;
};

// Shows the frame chosen by `frameIndex` over a background fill, stretched to the component.
class FilmStripImage : public juce::Component, public TypedSignalListener<void>
{
public:
    FilmStripImage (std::shared_ptr<FilmStripPainter::SharedInterface> painter, juce::Colour backgroundColour,
                    OwnerShowingProperty* showing);
    ~FilmStripImage() override;

    void paint (juce::Graphics&) override;

    // Indices from 0 to the frame count, both ends included.
    unsigned constrainFrameIndex (unsigned index) const noexcept { return juce::jmin (index, (unsigned) frameCount); }
    void setFrameIndex (unsigned index) { frameIndex.set (constrainFrameIndex (index)); }

    int getFrameCount() const noexcept { return frameCount; }
    bool isHoldingFrame() const noexcept { return heldFrame != nullptr; }

    Property<unsigned, LockingPolicies::RecursiveMutexLocking> frameIndex { 0u };

private:
    void onFrameIndexChanged (unsigned index);
    void onShowingChanged (bool isShowing);

    int frameCount;
    OwnerShowingProperty* showing;
    juce::Colour backgroundColour;
    FilmStripPainter painter;
    std::shared_ptr<void> heldFrame;
};
