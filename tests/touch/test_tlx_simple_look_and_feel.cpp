/*
 * Checks the look-and-feel by asking it for metrics, colours and fonts, and by letting its draw
 * methods paint into small images whose pixels are then probed. Expected colours come from the
 * look-and-feel's own constants, from palette entries tinted with standardTint, or from literals.
 * Probe points sit inside regions that a shape should fill or leave empty, so moving a shape by a
 * few pixels can fail a test though no colour changed. The fixture tests share nothing but the
 * type of their look-and-feel. The last three tests leave it aside and work on ImageTextButton
 * directly: its text, its caption strip and its size.
 */
#include "touch/Fonts.h"
#include "touch/ImageTextButton.h"
#include "touch/PaletteColours.h"
#include "touch/TlxSimpleLookAndFeel.h"

#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

using namespace TouchTest;

namespace
{
// GoogleTest builds a new fixture object for each test, so a colour set on the look-and-feel in
// one test cannot reach the next.
struct SimpleLookAndFeelTest : ::testing::Test
{
    TlxSimpleLookAndFeel lookAndFeel;
};

// Accepts near-white as well, since antialiased glyph edges rarely reach 255. The alpha test
// matters too: a faint white pixel has full red, green and blue but does not count as text.
bool isWhite (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
} // namespace

TEST_F (SimpleLookAndFeelTest, Metrics)
{
    juce::ScrollBar bar (true);
    EXPECT_EQ (lookAndFeel.getDefaultMenuBarHeight(), 20);
    EXPECT_EQ (lookAndFeel.getDefaultScrollbarWidth(), 12);
    EXPECT_EQ (lookAndFeel.getMinimumScrollbarThumbSize (bar), 12);
    EXPECT_EQ (lookAndFeel.getScrollbarButtonSize (bar), 12);
}

TEST_F (SimpleLookAndFeelTest, ColoursSetByTheConstructor)
{
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId), juce::Colour (60, 61, 65));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonOnColourId), juce::Colour (199, 206, 209));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::textColourOffId), juce::Colours::lightgrey);
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), juce::Colour (32, 32, 32));
    EXPECT_EQ (lookAndFeel.findColour (juce::AlertWindow::backgroundColourId), juce::Colour (46, 48, 52));
    EXPECT_EQ (lookAndFeel.findColour (juce::AlertWindow::textColourId), juce::Colour (131, 134, 137));
    // Tests the alpha alone, so the red, green and blue parts of the outline colour are free to
    // change.
    EXPECT_TRUE (lookAndFeel.findColour (juce::TextEditor::outlineColourId).isTransparent());
}

TEST_F (SimpleLookAndFeelTest, FontsAreRobotoFaces)
{
    // The button only fills a parameter. It is never given a size, so the heights 20 and 40 passed
    // below are what separates the 11.5 font from the 14.5 one.
    juce::TextButton button;
    struct Case
    {
        juce::Font font;
        const char* style;
        float height;
    };
    const Case cases[] = {
        { lookAndFeel.getTextButtonFont (button, 20), "Regular", 11.5f }, { lookAndFeel.getTextButtonFont (button, 40), "Regular", 14.5f },
        { lookAndFeel.getAlertWindowTitleFont(), "Bold", 21.5f },         { lookAndFeel.getAlertWindowMessageFont(), "Regular", 14.5f },
        { lookAndFeel.getAlertWindowFont(), "Regular", 11.5f },           { lookAndFeel.getPopupMenuFont(), "Bold", 14.5f },
    };
    for (const auto& c : cases)
    {
        // Goes through the resolved typeface rather than the name stored in the font, because a
        // font can carry a name for which another face is substituted when it is used.
        EXPECT_EQ (c.font.getTypefacePtr()->getName(), "Roboto");
        EXPECT_EQ (c.font.getTypefacePtr()->getStyle(), c.style);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }
}

TEST_F (SimpleLookAndFeelTest, AskingALabelForItsFontBuffersIt)
{
    juce::Label label;
    // A new label has no cached image. Checking this before the call shows that getLabelFont
    // itself switches the buffering on, as a side effect of what looks like a plain query.
    EXPECT_EQ (label.getCachedComponentImage(), nullptr);
    const auto font = lookAndFeel.getLabelFont (label);
    EXPECT_NE (label.getCachedComponentImage(), nullptr);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.5f);
}

TEST_F (SimpleLookAndFeelTest, ArialResolvesToTheEmbeddedStandInWhenTheSystemHasNone)
{
    // An installed Arial may be chosen instead of the embedded face, so the expectations below
    // hold only on a system without it.
    if (juce::Font::findAllTypefaceNames().contains ("Arial"))
        GTEST_SKIP() << "this system has Arial";

    // The default sans-serif name is a placeholder, not the name of a real face. It has to end at
    // the same embedded family as an explicit "Arial", and the bold flag has to survive the
    // replacement.
    const juce::Font bold (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold);
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (bold)->getName(), "Liberation Sans");
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (bold)->getStyle(), "Bold");
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font ("Arial", 12.0f, 0))->getStyle(), "Regular");
    // The counter-check: a family other than Arial must not be swept into the same replacement.
    EXPECT_NE (lookAndFeel.getTypefaceForFont (juce::Font ("DejaVu Serif", 12.0f, 0))->getName(), "Liberation Sans");
}

TEST_F (SimpleLookAndFeelTest, SmallPopupItemDrawsItsTextAtHeightOverOnePointThree)
{
    const auto white = juce::Colours::white;
    // The font height is the item height over 1.3, limited to 14.5. For 13 that gives 13 / 1.3 =
    // 10; for 30 it would give about 23.1, so the limit applies. The first pair spells out its
    // type because the element type of the list is deduced from it.
    for (const auto& [height, expectedFontHeight] : { std::pair<int, float> { 13, 10.0f }, { 30, 14.5f } })
    {
        SCOPED_TRACE (height);
        const auto item = render (
            120, height,
            [&] (juce::Graphics& g) {
                // The text colour is passed by address, so it has to be a named object that lives
                // until the drawing is done.
                lookAndFeel.drawPopupMenuItem (g, { 0, 0, 120, height }, false, true, false, false, false, "Hello", {}, nullptr, &white);
            });

        // Integer arithmetic, which the reference must share to land on the same pixels: 13 * 5 /
        // 4 is 16 and 30 * 5 / 4 is 37. With 4 pixels kept free on the right, the text gets 100
        // and 79 pixels.
        const auto iconWidth = height * 5 / 4;
        const auto reference =
            render (120, height,
                    [&] (juce::Graphics& g)
                    {
                        g.setColour (white);
                        g.setFont (Fonts::getRobotoFont (Fonts::bold, expectedFontHeight));
                        g.drawFittedText ("Hello", iconWidth, 0, 120 - iconWidth - 4, height, juce::Justification::centredLeft, 1);
                    });

        // Without this check two blank images would be equal and the comparison below would pass
        // with no text drawn at all.
        EXPECT_GT (countDiffering (item, item.getBounds(), juce::Colours::transparentBlack), 10);
        EXPECT_TRUE (imagesEqual (item, reference));
    }
}

TEST_F (SimpleLookAndFeelTest, HighlightedPopupItemFillsWithColour48)
{
    const auto item =
        render (100, 20,
                [&] (juce::Graphics& g) {
                    // Empty text and no icon leave the highlight as the only thing to be painted,
                    // so the centre pixel shows its plain colour.
                    lookAndFeel.drawPopupMenuItem (g, { 0, 0, 100, 20 }, false, true, true, false, false, "", {}, nullptr, nullptr);
                });
    // The highlight does not reach the corner of the item, so a fill over the whole rectangle
    // would fail here.
    EXPECT_EQ (item.getPixelAt (0, 0), juce::Colours::transparentBlack);
    EXPECT_EQ (item.getPixelAt (50, 10), getPaletteColour (48, TlxSimpleLookAndFeel::standardTint));
}

TEST_F (SimpleLookAndFeelTest, AlertTextMovesNinetyPixelsRightWithAnIcon)
{
    // Draws a panel with the given icon, checks the parts that are the same with and without one,
    // and returns the column where the white text begins. Calling it twice lets the test compare
    // positions without knowing the side bearing of the first glyph.
    auto leftmostText = [&] (juce::MessageBoxIconType icon)
    {
        juce::AttributedString text;
        text.append ("Message text", Fonts::getRobotoFont (Fonts::bold, 20.0f), juce::Colours::white);
        juce::TextLayout layout;
        // Laid out to the same width as the 200-pixel text area passed to drawAlertPanel below.
        layout.createLayout (text, 200.0f);

        const auto image = render (
            400, 200,
            [&] (juce::Graphics& g) {
                TlxSimpleLookAndFeel::drawAlertPanel (g, { 0, 0, 400, 200 }, icon, 1, 0, { 20, 110, 200, 40 }, layout, juce::Colours::red);
            });

        // The icon, when there is one, covers (16, 16, 67, 67): above the text area; the frame
        // shows outside the panel (inset by 2) and below it where the buttons go.
        EXPECT_EQ (image.getPixelAt (1, 100), TlxSimpleLookAndFeel::alertFrame);
        // Row 60 is above the button strip, which takes the lowest 48 of 200 rows and so starts at
        // row 152. Row 170 in the next check is inside it.
        EXPECT_EQ (image.getPixelAt (200, 60), TlxSimpleLookAndFeel::alertBackground);
        EXPECT_EQ (image.getPixelAt (200, 170), TlxSimpleLookAndFeel::alertFrame); // button strip: 48 px
        // Red is the outline colour handed to drawAlertPanel and shows in the outermost column.
        // One column further in, the frame colour has already taken over.
        EXPECT_EQ (image.getPixelAt (0, 100), juce::Colours::red);
        // Searches rows 105 to 154 only. The icon ends at 16 + 67 = 83, so none of its light
        // pixels can be mistaken for text.
        return leftmostColumn (image, { 0, 105, 400, 50 }, isWhite);
    };

    const auto plain = leftmostText (juce::MessageBoxIconType::NoIcon);
    const auto withIcon = leftmostText (juce::MessageBoxIconType::WarningIcon);
    // The text area starts at x = 20 and the first glyph adds a small side bearing, hence a range
    // and not a fixed column. The bearing is the same in both images and cancels in the
    // difference, which can therefore be exactly 90.
    ASSERT_GE (plain, 20);
    EXPECT_LT (plain, 25);
    EXPECT_EQ (withIcon - plain, 90);
}

TEST_F (SimpleLookAndFeelTest, AlertIconsHaveTheirColours)
{
    struct Case
    {
        juce::MessageBoxIconType type;
        juce::uint32 argb;
    };
    const Case cases[] = { { juce::MessageBoxIconType::WarningIcon, 0xffff5a59 },
                           { juce::MessageBoxIconType::QuestionIcon, 0xffffa800 },
                           { juce::MessageBoxIconType::InfoIcon, 0xff6ab2c9 } };
    for (const auto& c : cases)
    {
        // The image is as large as the square an icon takes up in the alert panel, so the probe
        // point is relative to the icon itself.
        const auto image = render (67, 67,
                                   [&] (juce::Graphics& g) {
                                       TlxSimpleLookAndFeel::drawAlertIcon (g, c.type, { 0.0f, 0.0f, 67.0f, 67.0f });
                                   });
        // Low in the shape, between the outline and the glyph.
        EXPECT_EQ (image.getPixelAt (20, 48).getARGB(), c.argb);
    }
}

TEST_F (SimpleLookAndFeelTest, TooltipBubbleTableHeaderProgressAndResizerProbes)
{
    const auto tooltip = render (80, 20, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "Tip", 80, 20); });
    EXPECT_EQ (tooltip.getPixelAt (3, 3).getARGB(), 0xfffcf9ebu);
    // The border is a half-and-half mix of the fill and black. Blending may round differently from
    // interpolatedWith, so each channel may be off by 2.
    EXPECT_TRUE (sameColour (tooltip.getPixelAt (0, 10), juce::Colour (0xfffcf9eb).interpolatedWith (juce::Colours::black, 0.5f), 2));
    // The area stays clear of the border, so pixels that differ from the fill can only come from
    // the text.
    EXPECT_GT (countDiffering (tooltip, { 20, 2, 40, 16 }, juce::Colour (0xfffcf9eb)), 10);

    const auto bubble = render (60, 40,
                                [&] (juce::Graphics& g)
                                {
                                    juce::BubbleComponent* noBubble = nullptr;
                                    juce::ignoreUnused (noBubble);
                                    // BubbleComponent is abstract, so a minimal subclass is needed
                                    // to have something to pass. The body rectangle is given to
                                    // drawBubble directly.
                                    struct Bubble : juce::BubbleComponent
                                    {
                                        void getContentSize (int& w, int& h) override { w = h = 10; }
                                        void paintContent (juce::Graphics&, int, int) override {}
                                    } b;
                                    lookAndFeel.drawBubble (g, b, {}, { 10.0f, 10.0f, 40.0f, 20.0f });
                                });
    // The body spans x 10 to 50 and y 10 to 30. Its centre shows the fill, its left edge at x = 10
    // the black outline, and (5, 5) lies outside it and must stay empty.
    EXPECT_EQ (bubble.getPixelAt (30, 20).getARGB(), 0xfffcf9ebu);
    EXPECT_EQ (bubble.getPixelAt (10, 20), juce::Colours::black);
    EXPECT_TRUE (bubble.getPixelAt (5, 5).isTransparent());

    juce::TableHeaderComponent header;
    header.setSize (100, 20);
    const auto headerImage = render (100, 20,
                                     [&] (juce::Graphics& g)
                                     {
                                         lookAndFeel.drawTableHeaderBackground (g, header);
                                         g.setOrigin (0, 0);
                                         // Draws one column of 50 pixels with the mouse over it,
                                         // on a header of 100. The right half keeps the plain
                                         // background, so x = 75 and x = 25 compare the two states
                                         // in one image.
                                         lookAndFeel.drawTableHeaderColumn (g, header, "", 1, 50, 20, true, false, 0);
                                     });
    EXPECT_EQ (headerImage.getPixelAt (75, 10), TlxSimpleLookAndFeel::tableHeaderBackground);
    EXPECT_EQ (headerImage.getPixelAt (25, 10), TlxSimpleLookAndFeel::tableHeaderBackground.brighter (0.3f));

    // ProgressBar keeps a reference to this variable, so it must be declared before the bar and
    // outlive it.
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    const auto progressImage = render (100, 20, [&] (juce::Graphics& g) { lookAndFeel.drawProgressBar (g, bar, 100, 20, 0.5, ""); });
    const juce::Colour base (0xff2288ff);
    // The corner shows the background although the bar begins at the left, because the bar is
    // drawn with a margin. With progress 0.5 it ends near x = 50, so x = 80 is background again.
    EXPECT_EQ (progressImage.getPixelAt (0, 0), getPaletteColour (46, TlxSimpleLookAndFeel::standardTint));
    EXPECT_EQ (progressImage.getPixelAt (80, 10), getPaletteColour (46, TlxSimpleLookAndFeel::standardTint));
    EXPECT_EQ (progressImage.getPixelAt (20, 15), base); // lower half plain
    // The upper half carries a light gloss. The base colour has a red part of 0x22 = 34, so the
    // pixel must exceed 74; red is the channel with the most room to rise.
    EXPECT_GT (progressImage.getPixelAt (20, 3).getRed(), base.getRed() + 40);

    // Drawn as a vertical bar with the mouse over it but not dragged. The probes show that a row
    // at the top end has another palette colour than the body.
    const auto resizer =
        render (10, 30, [&] (juce::Graphics& g) { lookAndFeel.drawStretchableLayoutResizerBar (g, 10, 30, true, true, false); });
    EXPECT_EQ (resizer.getPixelAt (5, 1), getPaletteColour (106, TlxSimpleLookAndFeel::standardTint));
    EXPECT_EQ (resizer.getPixelAt (5, 20), getPaletteColour (105, TlxSimpleLookAndFeel::standardTint));
}

TEST_F (SimpleLookAndFeelTest, ScrollbarFillsTrackAndThumb)
{
    juce::ScrollBar bar (true);
    // The thumb starts at 20 and is 40 long, so it covers rows 20 to 59. Rows 5 and 90 are bare
    // track on either side of it, and row 40 crosses it.
    const auto image =
        render (12, 100, [&] (juce::Graphics& g) { lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 40, false, false); });
    EXPECT_EQ (image.getPixelAt (6, 5), getPaletteColour (16, TlxSimpleLookAndFeel::standardTint));
    EXPECT_EQ (image.getPixelAt (6, 90), getPaletteColour (16, TlxSimpleLookAndFeel::standardTint));
    EXPECT_EQ (image.getPixelAt (0, 40), getPaletteColour (16, TlxSimpleLookAndFeel::standardTint)); // thumb inset by 2 across
    EXPECT_NE (image.getPixelAt (6, 40), getPaletteColour (16, TlxSimpleLookAndFeel::standardTint));
}

TEST_F (SimpleLookAndFeelTest, AbbreviateMiddleKeepsBothEndsWithinTheWidth)
{
    const auto font = Fonts::getRobotoFont (Fonts::regular, 14.0f);
    const juce::String text ("A rather long preset name here");
    const auto abbreviated = TlxSimpleLookAndFeel::abbreviateMiddle (text, font, 60.0f);
    EXPECT_TRUE (abbreviated.contains ("."));
    // The source text has no dot, so the first dot in the result is the mark. What precedes it
    // must begin the text and what follows it must end the text. The second condition also
    // requires the mark to be a single dot, as further dots would be left in the tail.
    EXPECT_TRUE (text.startsWith (abbreviated.upToFirstOccurrenceOf (".", false, false)));
    EXPECT_TRUE (text.endsWith (abbreviated.fromFirstOccurrenceOf (".", false, false)));
    // The limit covers the whole result, including the mark, not just the two kept parts.
    EXPECT_LE (font.getStringWidthFloat (abbreviated), 60.0f);
    EXPECT_FALSE (abbreviated.upToFirstOccurrenceOf (".", false, false).isEmpty());

    // Even the first character is too wide: the leading part is empty.
    EXPECT_TRUE (TlxSimpleLookAndFeel::abbreviateMiddle ("WWWW", font, 3.0f).startsWith ("."));
}

TEST_F (SimpleLookAndFeelTest, IndeterminateProgressDrawsStripesAndText)
{
    // A value outside 0 to 1 makes the bar indeterminate: stripes are drawn instead of a filled
    // length.
    double progress = -1.0;
    juce::ProgressBar bar (progress);
    const auto image = render (120, 20, [&] (juce::Graphics& g) { lookAndFeel.drawProgressBar (g, bar, 120, 20, -1.0, "Busy"); });
    // Stripes: both the bar colour (at 0.85 over colour 46) and the background show in the lower half.
    int stripe = 0, background = 0;
    for (int x = 0; x < 120; ++x)
    {
        // Row 16 is in the lower half, below the gloss. The bar colour has a blue part of 255, so
        // at 0.85 it contributes about 217 whatever lies under it, which is why 200 separates
        // stripe from background.
        const auto c = image.getPixelAt (x, 16);
        stripe += c.getBlue() > 200 ? 1 : 0;
        background += c == getPaletteColour (46, TlxSimpleLookAndFeel::standardTint) ? 1 : 0;
    }
    // Stripe edges are antialiased and may fall into neither count, so both counts have a lower
    // limit instead of having to add up to 120.
    EXPECT_GT (stripe, 20);
    EXPECT_GT (background, 20);
}

TEST_F (SimpleLookAndFeelTest, DisabledButtonTextsAreDarkerOrFainter)
{
    // Upright glyphs, so that some pixels are fully covered.
    auto mostCoveredPixel = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        // A default colour has alpha 0, so the first pixel with any coverage replaces it. If
        // nothing was drawn it is returned as it is, and the alpha checks of the callers then
        // fail.
        juce::Colour best;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };

    juce::TextButton button ("IIII");
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setSize (120, 40);
    button.setEnabled (false);
    auto image = render (120, 40, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
    const auto covered = mostCoveredPixel (image, image.getBounds());
    EXPECT_GT (covered.getAlpha(), 200);
    // Alpha is forced to 255 so that only the colour is compared, even if the best pixel is not
    // quite covered. Darkening white by 0.4 divides each channel by 1.4, giving about 182.
    EXPECT_TRUE (sameColour (covered.withAlpha ((juce::uint8) 255), juce::Colours::white.darker (0.4f), 1)) << covered.toString();
    button.setLookAndFeel (nullptr);

    juce::ToggleButton toggle ("IIII");
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    toggle.setSize (120, 20);
    // Unlike the text button, a disabled toggle keeps its text colour and halves the opacity: 255
    // * 0.5 = 127.5, hence 128 with a tolerance of 1.
    toggle.setEnabled (false);
    image = render (120, 20, [&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, toggle, false, false); });
    // The text starts right of the 16.5-pixel tick box.
    EXPECT_NEAR (mostCoveredPixel (image, { 30, 0, 90, 20 }).getAlpha(), 128, 1);
}

TEST_F (SimpleLookAndFeelTest, MenuBarSeparatorResizerAndSliderProbes)
{
    juce::MenuBarComponent menuBar;
    auto image = render (60, 20,
                         [&] (juce::Graphics& g)
                         {
                             // The background goes first because the item is painted over it. The
                             // item has empty text and the mouse over it, so the centre pixel
                             // shows the highlight alone.
                             lookAndFeel.drawMenuBarBackground (g, 60, 20, false, menuBar);
                             lookAndFeel.drawMenuBarItem (g, 60, 20, 0, "", true, false, true, menuBar);
                         });
    EXPECT_EQ (image.getPixelAt (30, 10), getPaletteColour (1, TlxSimpleLookAndFeel::standardTint).darker (0.15f));

    image = render (60, 20,
                    [&] (juce::Graphics& g) {
                        // The first flag after the area makes this item a separator. The line is
                        // two rows high, at 10 and 11, with the light row below, and it does not
                        // reach the left edge.
                        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 60, 20 }, true, true, false, false, false, "", {}, nullptr, nullptr);
                    });
    EXPECT_TRUE (image.getPixelAt (2, 10).isTransparent());
    EXPECT_GT (image.getPixelAt (30, 10).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (30, 11).getBrightness(), 0.9f);

    image = render (20, 20, [&] (juce::Graphics& g) { lookAndFeel.drawCornerResizer (g, 20, 20, false, false); });
    // The grip fills the lower right corner only, so the opposite corner stays transparent.
    EXPECT_EQ (image.getPixelAt (16, 16), juce::Colour (160, 160, 160));
    EXPECT_TRUE (image.getPixelAt (2, 2).isTransparent());

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 10.0);
    // The value is at the maximum while the positions passed to the draw calls are all 0. The
    // thumb can therefore reach the right end only if its place is worked out from the slider, not
    // from those arguments.
    slider.setValue (10.0);
    image = render (100, 20,
                    [&] (juce::Graphics& g)
                    {
                        lookAndFeel.drawLinearSliderBackground (g, 0, 0, 100, 20, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
                        lookAndFeel.drawLinearSliderThumb (g, 0, 0, 100, 20, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
                    });
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (50, 16), getPaletteColour (16, TlxSimpleLookAndFeel::standardTint)); // under the rising track triangle
    EXPECT_EQ (image.getPixelAt (95, 3), getPaletteColour (17, TlxSimpleLookAndFeel::standardTint));  // thumb at the right end
    EXPECT_NE (image.getPixelAt (4, 3), getPaletteColour (17, TlxSimpleLookAndFeel::standardTint));

    juce::ScrollBar bar (true);
    image = render (12, 12, [&] (juce::Graphics& g) { lookAndFeel.drawScrollbarButton (g, bar, 12, 12, 2, true, false, false); });
    EXPECT_EQ (image.getPixelAt (1, 1), getPaletteColour (16, TlxSimpleLookAndFeel::standardTint));
    EXPECT_EQ (image.getPixelAt (6, 5), getPaletteColour (17, TlxSimpleLookAndFeel::standardTint)); // the down triangle
}

//==============================================================================
TEST (ImageTextButtonPainting, TransparentTextColoursDrawOpaqueBlack)
{
    ImageTextButton button;
    button.setButtonText ("III");
    // A heavy upright face at 30 pixels has strokes wide enough to cover whole pixels. Only those
    // can equal opaque black exactly; antialiased edges are not counted.
    button.setTextFont (Fonts::getRobotoFont (Fonts::black, 30.0f));
    button.setSize (80, 40);

    auto image = renderComponent (button);
    int opaqueBlack = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            opaqueBlack += image.getPixelAt (x, y) == juce::Colours::black ? 1 : 0;
    EXPECT_GT (opaqueBlack, 20);

    // Disabling halves the opacity of the text, so even the best covered pixel reaches only about
    // 128.
    button.setEnabled (false);
    image = renderComponent (button);
    int maxAlpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) image.getPixelAt (x, y).getAlpha());
    EXPECT_NEAR (maxAlpha, 128, 1);
}

TEST (ImageTextButtonPainting, CaptionOnlyDrawsTheTopStrip)
{
    ImageTextButton button (0, nullptr, nullptr, "CAP");
    button.setSize (60, 40);
    const auto image = renderComponent (button);
    // The caption has to stay within rows 0 to 12. The second area takes the other 27 of the 40
    // rows and must be untouched.
    EXPECT_GT (countDiffering (image, { 0, 0, 60, 13 }, juce::Colours::transparentBlack), 5);
    EXPECT_EQ (countDiffering (image, { 0, 13, 60, 27 }, juce::Colours::transparentBlack), 0);
}

TEST (ImageTextButtonPainting, SizeFollowsTheDownImageOnly)
{
    juce::Image down (juce::Image::ARGB, 30, 20, true), normal (juce::Image::ARGB, 30, 20, true);

    ImageTextButton withoutDown (0, nullptr, &normal, "");
    withoutDown.setSize (7, 9);
    ImageTextButton again (0, nullptr, &normal, "");
    // A normal image alone leaves the button at the zero size of a new component, although the
    // image is 30 by 20. The size is taken over only when a down image is given.
    EXPECT_EQ (again.getWidth(), 0);

    ImageTextButton withBoth (0, &down, &normal, "");
    EXPECT_EQ (withBoth.getWidth(), 30);
    EXPECT_EQ (withBoth.getHeight(), 20);
    EXPECT_EQ (withBoth.getDownImage().getWidth(), 30);
}
