#pragma once

#include "touch/SliderPainters.h"

#include <vector>

// A film strip of plain frames that writes down which frames were asked for, held and painted.
namespace
{
class RecordingStrip : public FilmStripPainter::SharedInterface
{
public:
    explicit RecordingStrip (int frames, int w = 30, int h = 20) : frameCount (frames), width (w), height (h) {}

    void paint (juce::Graphics& g, juce::Rectangle<int> area, int frame) override
    {
        painted.push_back (frame);
        paintedAreas.push_back (area);
        if (frame >= 0 && frame < frameCount)
        {
            g.setColour (juce::Colours::blue);
            g.fillRect (area);
        }
    }

    std::shared_ptr<void> requestFrame (int frame) override
    {
        requested.push_back (frame);
        auto hold = std::make_shared<int> (frame);
        held = hold;
        return hold;
    }

    int getFrameWidth() override { return width; }
    int getFrameHeight() override { return height; }
    int getFrameCount() override { return frameCount; }

    // Whether the frame handed out last is still held by someone.
    bool lastFrameHeld() const { return ! held.expired(); }

    int frameCount, width, height;
    std::vector<int> painted, requested;
    std::vector<juce::Rectangle<int>> paintedAreas;
    std::weak_ptr<int> held;
};
} // namespace
