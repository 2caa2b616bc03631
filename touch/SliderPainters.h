#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Signals.h"

#include <memory>

// A touch slider or knob hands its value (0..1) to one painter, which draws it and says how
// many pixels of drag make up the whole range.
class SliderPainter
{
public:
    virtual ~SliderPainter() = default;
    virtual void paint (juce::Graphics&, const juce::Rectangle<int>& area, double proportion) = 0;
    virtual int mapDragLength (int pixels) { return pixels; }
};

// Film strips: equally sized frames of one image, shared between the asset cache and widgets.
class FilmStripPainter
{
public:
    class SharedInterface
    {
    public:
        virtual ~SharedInterface() = default;
        virtual void paint (juce::Graphics&, juce::Rectangle<int> area, int frame) = 0;
        // A handle that keeps that frame ready while it is held; empty when nothing needs keeping.
        virtual std::shared_ptr<void> requestFrame (int frame) = 0;
        virtual int getFrameWidth() = 0;
        virtual int getFrameHeight() = 0;
        virtual int getFrameCount() = 0;
    };

    FilmStripPainter() = default;
    explicit FilmStripPainter (std::shared_ptr<SharedInterface> s) : strip (std::move (s)) {}

    std::shared_ptr<void> requestFrame (int frame) { return strip != nullptr ? strip->requestFrame (frame) : nullptr; }
    int getFrameWidth() { return strip != nullptr ? strip->getFrameWidth() : 0; }
    int getFrameHeight() { return strip != nullptr ? strip->getFrameHeight() : 0; }
    void paint (juce::Graphics& g, juce::Rectangle<int> area, int frame)
    {
        if (strip != nullptr)
            strip->paint (g, area, frame);
    }

    const std::shared_ptr<SharedInterface>& get() const noexcept { return strip; }

private:
    std::shared_ptr<SharedInterface> strip;
};

// A film strip over a decoded image. The frame count comes from page files unchecked: it is
// taken as at least 1 and at most the image height, so every frame has a height.
class FilmStripMemoryPainter : public FilmStripPainter::SharedInterface
{
public:
    FilmStripMemoryPainter (const juce::Image& strip, unsigned frameCount);

    void paint (juce::Graphics&, juce::Rectangle<int> area, int frame) override;
    std::shared_ptr<void> requestFrame (int) override { return nullptr; }
    int getFrameWidth() override { return frameWidth; }
    int getFrameHeight() override { return frameHeight; }
    int getFrameCount() override { return (int) frameCount; }

private:
    juce::Image strip;
    int frameWidth;
    int frameHeight;
    unsigned frameCount;
};

// Start and end angle (radians, clockwise from twelve o'clock) of a knob's value arc.
struct KnobArc
{
    double start;
    double end;
};
KnobArc getKnobArcAngles (double proportion, double arcDegrees, bool bipolar);

//==============================================================================
class TouchSliderNullPainter : public SliderPainter
{
public:
    void paint (juce::Graphics&, const juce::Rectangle<int>&, double) override {}
};

class TouchSliderBarPainter : public SliderPainter
{
public:
    struct Colours
    {
        juce::Colour background, outline, value;
    };

    static Colours defaultColours();

    TouchSliderBarPainter (bool vertical, bool bipolar, float thicknessRatio, Colours colours);

    void paint (juce::Graphics&, const juce::Rectangle<int>& area, double proportion) override;
    int mapDragLength (int pixels) override;

private:
    bool vertical, bipolar;
    float thicknessRatio;
    Colours colours;
};

class TouchSliderRevealAndThumbPainter : public SliderPainter
{
public:
    TouchSliderRevealAndThumbPainter (juce::Image thumb, juce::Image revealed, bool vertical);
    void paint (juce::Graphics&, const juce::Rectangle<int>& area, double proportion) override;

private:
    juce::Image thumb, revealed;
    bool vertical;
};

class TouchSliderThumbOnlyPainter : public SliderPainter
{
public:
    TouchSliderThumbOnlyPainter (juce::Image thumb, bool vertical);
    void paint (juce::Graphics&, const juce::Rectangle<int>& area, double proportion) override;

private:
    juce::Image thumb;
    bool vertical;
};

class TouchSliderTrackAndThumbPainter : public SliderPainter
{
public:
    TouchSliderTrackAndThumbPainter (juce::Image thumb, bool vertical);
    void paint (juce::Graphics&, const juce::Rectangle<int>& area, double proportion) override;
    // The thumb travels the length less its own size; never less than one pixel.
    int mapDragLength (int pixels) override;

private:
    juce::Image thumb;
    bool vertical;
};

class TouchKnobRingValuePainter : public SliderPainter
{
public:
    TouchKnobRingValuePainter (double arcDegrees, bool bipolar);
    void paint (juce::Graphics&, const juce::Rectangle<int>& area, double proportion) override;

private:
    double arcDegrees;
    bool bipolar;
};

class TouchKnobRotatingImagePainter : public SliderPainter
{
public:
    TouchKnobRotatingImagePainter (double arcDegrees, juce::Image background, juce::Image rotating, float scale);
    void paint (juce::Graphics&, const juce::Rectangle<int>& area, double proportion) override;

private:
    double arcDegrees;
    juce::Image background, rotating;
    float scale;
};

class TouchSliderFilmstripPainter : public SliderPainter, public TypedSignalListener<void>
{
public:
    // While the optional condition holds, the frame last shown is kept ready in the strip.
    TouchSliderFilmstripPainter (std::shared_ptr<FilmStripPainter::SharedInterface> strip, bool reversed,
                                 Property<bool>* prefetchCondition = nullptr);

    void paint (juce::Graphics&, const juce::Rectangle<int>& area, double proportion) override;

    // The frame a proportion shows; -1 when it shows none.
    int frameForProportion (double proportion) const;
    const Property<int>& getCurrentFrame() const noexcept { return currentFrame; }
    bool holdsPrefetchedFrame() const noexcept { return prefetchedFrame != nullptr; }

private:
    void prefetch();

    int frameCount;
    bool reversed;
    std::shared_ptr<FilmStripPainter::SharedInterface> strip;
    Property<bool>* prefetchCondition;
    Property<int> currentFrame { -1 };
    std::shared_ptr<void> prefetchedFrame;
};
