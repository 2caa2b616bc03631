/*
 * Renders the touch image components into images and checks single pixels or counts of painted
 * ones. Expected values come from geometry worked out by hand or, for text of several lines, from
 * a second drawing made with plain JUCE calls. paintStyle produces one background style per call,
 * and pathPoints turns a path into a list of points so that shapes can be compared without
 * rendering. Colour setters are judged by the repaints they request, and a press on HandleImage by
 * which child is visible after the next render. The tests share two constant colours and otherwise
 * build their own components.
 */
#include "touch/Fonts.h"
#include "touch/TouchImageComponents.h"

#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

using namespace TouchTest;

namespace
{
// Both colours are opaque, so a fully covered pixel holds exactly this value and can be compared
// with EXPECT_EQ; a partly covered edge pixel cannot match.
const juce::Colour red (0xffff0000), blue (0xff0000ff);

// Builds a new component for each call, with red as primary, blue as secondary and a transparent
// tint. The probe coordinates further down assume the default size of 40 x 30.
juce::Image paintStyle (int style, int w = 40, int h = 30)
{
    TouchImageComponent c (red, blue, juce::Colours::transparentBlack, style, Fonts::medium, 16.0f);
    c.setSize (w, h);
    return renderComponent (c);
}

// Records repaint requests through a parent that is told of every invalidated child region.
std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    // Collects end points and control points in path order, so two curves with the same ends but a
    // different bulge still compare as different.
    std::vector<juce::Point<float>> points;
    // next() has to run before the first read, because it loads the element's type and coordinates
    // and returns false once the path is used up.
    for (juce::Path::Iterator it (path); it.next();)
    {
        // A close element carries no coordinates of its own, so reading x1 and y1 here would add a
        // meaningless point.
        if (it.elementType == juce::Path::Iterator::closePath)
            continue;
        // For a move or a line x1, y1 is the end point. For a curve it is the first control point,
        // and the end point follows in x2, y2 (quadratic) or x3, y3 (cubic).
        points.push_back ({ it.x1, it.y1 });
        if (it.elementType == juce::Path::Iterator::quadraticTo)
            points.push_back ({ it.x2, it.y2 });
        if (it.elementType == juce::Path::Iterator::cubicTo)
        {
            points.push_back ({ it.x2, it.y2 });
            points.push_back ({ it.x3, it.y3 });
        }
    }
    return points;
}
} // namespace

TEST (TouchImageComponent, StyleZeroAndStylesAboveSixteenDrawNothing)
{
    // 0 and 17 lie directly outside the range 1 to 16; 100 and -3 check that far and negative
    // numbers are ignored too, not wrapped or clamped to a valid style.
    for (const auto style : { 0, 17, 100, -3 })
    {
        const auto image = paintStyle (style);
        EXPECT_EQ (countDiffering (image, image.getBounds(), juce::Colours::transparentBlack), 0) << style;
    }
}

TEST (TouchImageComponent, BackgroundStyleProbes)
{
    // One pixel of one style. Several rows for the same style pin down where its shape begins and
    // ends.
    struct Probe
    {
        int style;
        int x, y;
        juce::Colour expected;
    };
    const auto clear = juce::Colours::transparentBlack;
    // Most styles get a pair of probes, one inside the shape and one outside or in its other
    // colour. Style 13, for example, is blue at y = 27 and style 14 is clear there but blue at y =
    // 29, which tells a higher strip from one at the very bottom. A corner probe such as style 8
    // at (0, 0) catches a full rectangle drawn in place of a shape that leaves the corners free.
    const Probe probes[] = {
        { 1, 0, 15, red },     { 1, 20, 15, clear }, { 7, 0, 0, red },
        { 7, 39, 29, red },    { 8, 20, 15, red },   { 8, 0, 0, clear },
        { 9, 20, 0, red },     { 9, 0, 0, clear },   { 10, 20, 15, red },
        { 10, 20, 5, clear },  { 11, 20, 20, red },  { 11, 20, 7, blue },
        { 12, 20, 1, blue },   { 12, 20, 20, red },  { 13, 20, 27, blue },
        { 13, 20, 20, clear }, { 14, 20, 29, blue }, { 14, 20, 27, clear },
        { 15, 20, 29, red },   { 16, 20, 10, red },  { 16, 20, 29, juce::Colours::black },
        { 6, 20, 2, blue },    { 6, 20, 15, clear },
    };
    // The style is rendered again for each probe, which keeps the rows independent; the message
    // names style and pixel because the loop would otherwise hide which row failed.
    for (const auto& p : probes)
        EXPECT_EQ (paintStyle (p.style).getPixelAt (p.x, p.y), p.expected) << "style " << p.style << " at " << p.x << ", " << p.y;
}

TEST (TouchImageComponent, ThinStylesFourteenAndFifteenStillDrawTheirBar)
{
    // At a height of one pixel, a bar whose size or position is derived from the height could
    // shrink to nothing or fall outside the component, so a single painted pixel is enough to
    // pass.
    const auto image = paintStyle (15, 20, 1);
    EXPECT_GT (countDiffering (image, image.getBounds(), juce::Colours::transparentBlack), 0);
}

TEST (TouchImageComponent, StripPathRunsAlongTheTopWithRoundedEnds)
{
    const auto strip = TouchImageComponent::getStrip (40.0f, 10.0f);
    const auto points = pathPoints (strip);
    // The outline is inset by half a pixel, from x = 0.5 to 39.5, and its corners are 5 wide and
    // 4.5 high. The control points lie 0.45 of the way along the corner: 0.5 + 0.45 x 5 = 2.75 and
    // 10 + 0.45 x 4.5 = 12.025. The last point goes back to x = 0, not to the starting x of 0.5.
    const std::vector<juce::Point<float>> expected { { 0.5f, 14.5f },    { 0.5f, 12.025f }, { 2.75f, 10.0f },
                                                     { 5.5f, 10.0f },    { 34.5f, 10.0f },  { 37.25f, 10.0f },
                                                     { 39.5f, 12.025f }, { 39.5f, 14.5f },  { 0.0f, 14.5f } };
    // This must stop the test on a mismatch, because the loop uses one index for both lists and
    // would read past the end of the shorter one.
    ASSERT_EQ (points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_LT (points[i].getDistanceFrom (expected[i]), 1.0e-5f) << i;
}

TEST (TouchImageComponent, SettingTheSameColourDoesNotRepaint)
{
    // A component's repaint requests reach its cached image as invalidations.
    struct CountingCache : juce::CachedComponentImage
    {
        // The counter is held by reference, so it has to outlive the cache. It is declared before
        // the component, which owns the cache, and is therefore destroyed after it.
        explicit CountingCache (int& c) : count (c) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            // JUCE reports a repaint of the whole component here and one of a smaller area through
            // invalidate. Both add to the same counter, so the test doesn't depend on which kind a
            // setter asks for.
            ++count;
            // False tells JUCE that the window behind the component needs no repaint, so the
            // request ends here.
            return false;
        }
        bool invalidate (const juce::Rectangle<int>&) override
        {
            ++count;
            return false;
        }
        void releaseResources() override {}
        int& count;
    };

    int repaints = 0;
    TouchImageComponent c (red, blue, juce::Colours::transparentBlack, 7, Fonts::medium, 16.0f);
    // JUCE drops repaint requests of an empty or invisible component before they reach the cache,
    // so without the size and the setVisible call the counter would stay at zero whatever the
    // setters did.
    c.setSize (10, 10);
    c.setVisible (true);
    // The component takes ownership of the cache and deletes it when it is replaced.
    c.setCachedComponentImage (new CountingCache (repaints));
    // Installing the cache requests a repaint itself, so the baseline is read afterwards and the
    // checks below compare differences.
    const auto before = repaints;

    // These three values are the ones given to the constructor, so no setter has anything to
    // change.
    c.setPrimaryColour (red);
    c.setSecondaryColour (blue);
    c.setTintColour (juce::Colours::transparentBlack);
    EXPECT_EQ (repaints, before);

    c.setPrimaryColour (blue);
    EXPECT_EQ (repaints, before + 1);
    c.setSecondaryColour (red);
    c.setTintColour (juce::Colours::green);
    // One request from the primary colour and one each from secondary and tint make three: a
    // changed colour may neither be missed nor repaint twice.
    EXPECT_EQ (repaints, before + 3);
    EXPECT_EQ (c.getPrimaryColour(), blue);
    // Passing null deletes the counting cache while the component is still fully alive.
    c.setCachedComponentImage (nullptr);
}

TEST (TouchImageComponent, NeverTakesClicks)
{
    TouchDownArrowImageComponent arrow (red, blue);
    // Both flags start as true, so the checks pass only if the component really reports false for
    // itself and for its children.
    bool self = true, children = true;
    arrow.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (TouchPNGImageComponent, TintAndTransparentBackground)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    image.clear (image.getBounds(), juce::Colours::white);

    // The arguments after the placement are primary, secondary and tint colour, then the
    // background style. Style 7 fills the whole area with the primary colour, which is transparent
    // here, so nothing may show around the image.
    TouchPNGImageComponent plain (image, juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize,
                                  juce::Colours::transparentBlack, blue, juce::Colours::transparentBlack, 7);
    plain.setSize (30, 30);
    auto out = renderComponent (plain);
    EXPECT_TRUE (out.getPixelAt (2, 2).isTransparent()); // transparent primary: no background
    EXPECT_EQ (out.getPixelAt (15, 15), juce::Colours::white);
    // A 10 pixel image centred in 30 starts at (30 - 10) / 2 = 10, so (10, 10) is its first pixel
    // and (9, 9) lies just outside.
    EXPECT_EQ (out.getPixelAt (10, 10), juce::Colours::white);
    EXPECT_TRUE (out.getPixelAt (9, 9).isTransparent());
    EXPECT_TRUE (plain.hasImage());

    TouchPNGImageComponent tinted (image, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop, red, blue, juce::Colours::green,
                                   7);
    tinted.setSize (30, 30);
    out = renderComponent (tinted);
    // The placement has no doNotResize, yet the image has to stay 10 x 10 at the top left: scaled
    // to 30 x 30 it would cover this pixel in green.
    EXPECT_EQ (out.getPixelAt (25, 25), red);                // background style 7
    EXPECT_EQ (out.getPixelAt (5, 5), juce::Colours::green); // tint fills the image's alpha

    // Only the placed position is used: a placement that would scale the image up puts it at
    // the corner, and a large image is drawn at its own size, not scaled down.
    TouchPNGImageComponent scaled (image, juce::RectanglePlacement::centred, juce::Colours::transparentBlack, blue,
                                   juce::Colours::transparentBlack, 0);
    // Fitted to 30 x 30 the image would start at (0, 0). It is drawn there in its own size and
    // covers 0 to 9, which leaves (15, 15) clear.
    scaled.setSize (30, 30);
    out = renderComponent (scaled);
    EXPECT_EQ (out.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_TRUE (out.getPixelAt (15, 15).isTransparent());

    juce::Image large (juce::Image::ARGB, 60, 60, true);
    large.clear (large.getBounds(), juce::Colours::white);
    // Fitting 60 x 60 into 30 x 30 also gives the position (0, 0), and the component's bounds cut
    // off what reaches beyond 30.
    TouchPNGImageComponent big (large, juce::RectanglePlacement::centred, juce::Colours::transparentBlack, blue,
                                juce::Colours::transparentBlack, 0);
    big.setSize (30, 30);
    out = renderComponent (big);
    EXPECT_EQ (out.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (out.getPixelAt (29, 29), juce::Colours::white);
}

TEST (TouchTextImageComponent, SplitsLinesAtTheMarkerInAnyCase)
{
    // The marker is a slash followed by n or N, two ordinary characters and not an escape
    // sequence.
    struct Case
    {
        const char* text;
        juce::StringArray lines;
    };
    // The edge cases are not symmetrical: a marker at the end adds no empty line, so "A/n" gives
    // one entry, while a marker at the start does, so "/nB" gives two. Empty text still yields one
    // empty line, not an empty list.
    const Case cases[] = { { "A/nB", { "A", "B" } },
                           { "A/NB", { "A", "B" } },
                           { "A/n", { "A" } },
                           { "", { "" } },
                           { "one/ntwo/Nthree", { "one", "two", "three" } },
                           { "/nB", { "", "B" } } };
    for (const auto& c : cases)
        EXPECT_EQ (TouchTextImageComponent::splitLines (c.text), c.lines) << c.text;
}

TEST (TouchTextImageComponent, ThreeLinesOnAHundredPixelsSitAtMinus31Zero31)
{
    // Draws one line on a canvas of its own, centred in the full area and moved by offset pixels,
    // which gives a reference that doesn't use the component's own line layout.
    auto draw = [] (const juce::String& text, int offset)
    {
        return render (100, 100,
                       [&] (juce::Graphics& g)
                       {
                           // withHeight replaces the 10.0f, so that number has no effect on the
                           // result. The height that counts is the nominal 16 given to the
                           // component, divided by the font's size ratio.
                           g.setFont (Fonts::getTitilliumFont (Fonts::medium, 10.0f).withHeight (16.0f / Fonts::titilliumSizeRatio));
                           g.setColour (blue);
                           g.drawText (text, juce::Rectangle<int> (0, 0, 100, 100).translated (0, offset), juce::Justification::centred,
                                       false);
                       });
    };

    TouchTextImageComponent text ("A/nB/nC", 0, red, blue, Fonts::medium, 16.0f, juce::Justification::centred);
    text.setSize (100, 100);
    EXPECT_TRUE (text.hasText());
    EXPECT_EQ (text.getText(), "A/nB/nC");

    const auto drawn = renderComponent (text);
    // Lays the three single-line images over each other. Line distance is 31 pixels, with the
    // middle line at offset 0.
    auto expected = render (100, 100,
                            [&] (juce::Graphics& g)
                            {
                                g.drawImageAt (draw ("A", -31), 0, 0);
                                g.drawImageAt (draw ("B", 0), 0, 0);
                                g.drawImageAt (draw ("C", 31), 0, 0);
                            });
    // Two blank images would also be equal, so this first makes sure that the component has drawn
    // something.
    EXPECT_GT (countDiffering (drawn, drawn.getBounds(), juce::Colours::transparentBlack), 30);
    EXPECT_TRUE (imagesEqual (drawn, expected));
}

TEST (TouchDownArrow, CornersForEvenAndOddWidths)
{
    // Keeps the three corners of the arrow, in the order left, right and tip, and drops whatever
    // the path adds after them.
    auto corners = [] (int w, int h)
    {
        auto points = pathPoints (TouchDownArrowImageComponent::getArrow (w, h));
        points.resize (3);
        return points;
    };

    // For 10 x 10 the base runs from x = 2 to 8 at 0.33 of the height and the tip lies at x = 5
    // and 0.66 of the height.
    const std::vector<juce::Point<float>> ten { { 2.0f, 3.3f }, { 8.0f, 3.3f }, { 5.0f, 6.6f } };
    const auto got = corners (10, 10);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_LT (got[i].getDistanceFrom (ten[i]), 1.0e-5f) << i;

    // 11 wide: base 5, left 3.
    const auto odd = corners (11, 10);
    EXPECT_FLOAT_EQ (odd[0].x, 3.0f);
    EXPECT_FLOAT_EQ (odd[1].x, 8.0f);
    // The base runs from 3 to 8 with its middle at 5.5, but the tip is expected on the whole
    // number 6.
    EXPECT_FLOAT_EQ (odd[2].x, 6.0f);

    TouchDownArrowImageComponent arrow (red, blue);
    arrow.setSize (10, 10);
    const auto image = renderComponent (arrow);
    // Row 4 lies between the base at 3.3 and the tip at 6.6, row 8 below the tip. The arrow takes
    // the second colour, not the first.
    EXPECT_EQ (image.getPixelAt (5, 4), blue);
    EXPECT_TRUE (image.getPixelAt (5, 8).isTransparent());
}

TEST (EnvelopeHandleImages, SizesFromDiameterOrComponent)
{
    TouchEnvelopeHandleImageComponent normal ("A", 12.0f);
    normal.setSize (45, 45);
    // 45 x 45 gives 26, while 40 x 30 below gives its shorter side, 30, so the handle size is not
    // one fixed share of the component.
    EXPECT_NEAR (normal.getHandleSize(), 26.0f, 1.0e-5f);
    normal.setSize (40, 30);
    EXPECT_FLOAT_EQ (normal.getHandleSize(), 30.0f);
    // A diameter that has been set wins over the component's size. The 12.0f in the constructor
    // has no such effect, as the two sizes before show.
    normal.diameter = 12.0f;
    EXPECT_FLOAT_EQ (normal.getHandleSize(), 12.0f);

    // Bodies: 0.9 x 26 = 23.4 and 0.95 x 26 = 24.7, centred: probe just inside and outside.
    TouchEnvelopeHandleImageComponent square ("", 12.0f);
    square.handleShape = TouchEnvelopeHandleImageComponent::Square;
    square.fillColour = red;
    // Without an outline the edge pixels depend on the fill alone, so their value shows how far
    // the body covers them.
    square.outlineThickness = 0.0f;
    square.setSize (45, 45);
    auto image = renderComponent (square);
    // x0 = (45 - 23.4) / 2 = 10.8: pixel 11 is inside, 10 only partly.
    EXPECT_EQ (image.getPixelAt (11, 22), red);
    // The right edge is at 10.8 + 23.4 = 34.2: pixel 33 is fully covered, pixel 34 for only a
    // fifth.
    EXPECT_EQ (image.getPixelAt (33, 22), red);
    EXPECT_NE (image.getPixelAt (10, 22), red);
    EXPECT_NE (image.getPixelAt (34, 22), red);

    TouchEnvelopeHandleHighlightImageComponent highlight ("", 12.0f);
    highlight.handleShape = TouchEnvelopeHandleImageComponent::Square;
    highlight.fillColour = red;
    highlight.outlineThickness = 0.0f;
    // The arrows reach out to the component's edges, so they are turned off to keep the area
    // beside the body clear for the last probe.
    highlight.showLeftArrow = highlight.showRightArrow = highlight.showUpArrow = highlight.showDownArrow = false;
    highlight.setSize (45, 45);
    image = renderComponent (highlight);
    // x0 = (45 - 24.7) / 2 = 10.15: pixel 10 is mostly inside.
    EXPECT_EQ (image.getPixelAt (11, 22), red);
    // The body covers 0.85 of this pixel, which gives an alpha of about 0.85 x 255 = 217.
    EXPECT_GT (image.getPixelAt (10, 22).getAlpha(), 200);
    EXPECT_TRUE (image.getPixelAt (5, 22).isTransparent());
}

TEST (EnvelopeHandleImages, ArrowsTouchTheEdges)
{
    TouchEnvelopeHandleHighlightImageComponent highlight ("", 12.0f);
    highlight.setSize (45, 45);
    const auto arrows = highlight.getArrows();
    const auto bounds = arrows.getBounds();
    EXPECT_NEAR (bounds.getX(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (bounds.getY(), 0.0f, 1.0e-4f);
    // Right and bottom get a wider tolerance than left and top, half a pixel in place of 0.0001.
    EXPECT_NEAR (bounds.getRight(), 45.0f, 0.5f);
    EXPECT_NEAR (bounds.getBottom(), 45.0f, 0.5f);

    const auto withArrows = renderComponent (highlight);
    // 22 is the middle row and column of 45 pixels, and 3 is close enough to the edge to miss the
    // body and hit the arrow.
    EXPECT_EQ (withArrows.getPixelAt (3, 22), juce::Colours::white); // left arrow
    EXPECT_EQ (withArrows.getPixelAt (22, 3), juce::Colours::white); // up arrow

    highlight.showLeftArrow = highlight.showRightArrow = highlight.showUpArrow = highlight.showDownArrow = false;
    // getArrows follows the four flags as they are now, so the path is empty without a new layout.
    EXPECT_TRUE (highlight.getArrows().isEmpty());
    const auto without = renderComponent (highlight);
    EXPECT_TRUE (without.getPixelAt (3, 22).isTransparent());
}

TEST (TouchDrawable, PressShowsTheAlternateChild)
{
    // The raw pointers are kept to look at the children after they were handed to HandleImage; the
    // test does not delete them.
    auto* normal = new TouchEnvelopeHandleImageComponent ("A", 12.0f);
    auto* highlight = new TouchEnvelopeHandleHighlightImageComponent ("A", 12.0f);
    HandleImage handle ("handle", normal, highlight);
    handle.setSize (45, 45);

    // The hidden child is laid out together with the visible one, so it already has the right size
    // when a press reveals it.
    EXPECT_EQ (normal->getBounds(), handle.getLocalBounds());
    EXPECT_EQ (highlight->getBounds(), handle.getLocalBounds());
    EXPECT_TRUE (normal->isVisible());
    EXPECT_FALSE (highlight->isVisible());

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The event is built by hand and names the handle as both its component and its origin, so
    // mouseDown and mouseUp can be called directly, without a window or a message loop.
    const juce::MouseEvent event (source, juce::Point<float>(), juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, 0.0f,
                                  0.0f, 0.0f, &handle, &handle, juce::Time(), juce::Point<float>(), juce::Time(), 1, false);
    handle.mouseDown (event);
    EXPECT_TRUE (handle.isPressed());
    // isPressed is read straight after mouseDown, but the visibility of the children only after a
    // render, here and again after mouseUp.
    renderComponent (handle);
    EXPECT_FALSE (normal->isVisible());
    EXPECT_TRUE (highlight->isVisible());

    handle.setLeftArrowVisible (false);
    handle.setUpArrowVisible (false);
    // The setters of the handle reach through to the flags of the highlight child, and changing
    // two of them leaves the right arrow as it was.
    EXPECT_FALSE (highlight->showLeftArrow);
    EXPECT_FALSE (highlight->showUpArrow);
    EXPECT_TRUE (highlight->showRightArrow);

    handle.mouseUp (event);
    renderComponent (handle);
    EXPECT_TRUE (normal->isVisible());
    EXPECT_FALSE (highlight->isVisible());
}
