/*
 * Paints without a window and answers questions about the result pixel by pixel. A test renders a
 * draw function or a component into an image, then compares colours, counts changed pixels, finds
 * an edge or compares two images. Coordinates are those of the image, with its top left at 0, 0.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Headless painting helpers: draw into a cleared software image and probe its pixels.
namespace TouchTest
{
inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                           juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The image starts out cleared, so a fully transparent background needs no fill.
    if (! background.isTransparent())
        g.fillAll (background);
    draw (g);
    return image;
}

inline juce::Image renderComponent (juce::Component& component)
{
    return render (component.getWidth(), component.getHeight(), [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 0)
{
    // The tolerance applies to each channel on its own, alpha included: with 8, a red of 100
    // matches 108 but not 109.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Pixels whose colour differs from `background` in the rectangle.
inline int countDiffering (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 8)
{
    int n = 0;
    // Clipped because pixels outside the image read as transparent and would count as differing
    // from an opaque background.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += sameColour (image.getPixelAt (x, y), background, tolerance) ? 0 : 1;
    return n;
}

// Leftmost column in which some pixel matches the predicate; -1 when none does.
inline int leftmostColumn (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
{
    area = area.getIntersection (image.getBounds());
    // Columns form the outer loop, so the first match is the leftmost; scanning by rows could
    // return a column further right. The result counts from the image's left edge, not the area's.
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (matches (image.getPixelAt (x, y)))
                return x;
    return -1;
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    // Different sizes are unequal, and past this check both images can be read with the same
    // coordinates.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace TouchTest
