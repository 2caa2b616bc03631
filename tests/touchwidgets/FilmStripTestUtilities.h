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

// A folder of strip images: frame i of a strip is filled with grey level i, so a pixel tells the
// frame drawn.
namespace
{
struct StripFolder
{
    StripFolder() { folder.createDirectory(); }
    ~StripFolder() { folder.deleteRecursively(); }

    void write (const juce::String& name, int frames, int w, int h) const
    {
        juce::Image image (juce::Image::ARGB, w, h * frames, true);
        juce::Graphics g (image);
        for (int i = 0; i < frames; ++i)
        {
            g.setColour (frameColour (i));
            g.fillRect (0, i * h, w, h);
        }
        juce::FileOutputStream out (folder.getChildFile (name));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    static juce::Colour frameColour (int frame) { return juce::Colour::greyLevel ((float) frame / 255.0f); }

    // A name of its own: test processes run side by side, and a name merely free when asked
    // can be taken, and deleted, by another one meanwhile.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("strips-" + juce::Uuid().toString()) };
};
} // namespace
