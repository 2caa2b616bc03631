/*
 * Checks an overlay page, its title bar and the built-in button images without opening a window.
 * RecordingOverlay writes the virtual calls it receives to a log, and a test can add its connected
 * signals to the same log, so one joined string shows the order of both. Drawing is checked by
 * painting the bar into an in-memory image and reading pixels back. The bar needs its bounds
 * first, because the image takes its size from them and the title font is fitted to the width.
 */
#include "touchwidgets/TouchOverlay.h"
#include "touchwidgets/TouchWidgetImages.h"

#include "touchwidgets/KeyTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
// Both overrides replace the base methods without calling them, so whatever TouchOverlay does
// there does not run in the tests that use this class.
class RecordingOverlay : public TouchOverlay
{
public:
    RecordingOverlay() : TouchOverlay ("Menu") {}
    void contentResized (int w, int h) override { contentSizes.push_back ({ w, h }); }
    void closeRequested() override { log.add ("closeRequested"); }

    std::vector<juce::Point<int>> contentSizes;
    juce::StringArray log;
};

// Calls the paint method directly, so no window or message loop is involved. The bar must already
// have a size, since the image copies it.
juce::Image renderBar (TouchOverlayTitlebar& bar)
{
    // The software image type keeps the pixels in ordinary memory on each platform, and the
    // cleared start makes unpainted pixels transparent instead of random.
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    bar.paintBelowHWFocus (g);
    return image;
}

// Mean row of the white pixels right of the icon square; -1 when there are none.
double meanWhiteRow (const juce::Image& image, int fromX)
{
    // More than 240 in all three channels counts as white, which leaves out the blended edges of
    // glyphs and the grey background.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = fromX; x < image.getWidth(); ++x)
            if (auto c = image.getPixelAt (x, y); c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240)
            {
                // A row is added once per white pixel, so fuller rows weigh more: two pixels on
                // row 50 and one on row 56 give 156 / 3 = 52.
                sum += y;
                ++n;
            }
    return n > 0 ? sum / n : -1.0;
}
} // namespace

TEST (TouchOverlay, TheTitleBarArrivesWithTheFirstLayout)
{
    RecordingOverlay overlay;
    EXPECT_EQ (overlay.getNumChildComponents(), 1); // the content holder only
    // The bar can be fetched before the first layout, and a second call gives the same object. It
    // has no parent until the overlay gets its bounds.
    auto* bar = overlay.getTitlebar();
    EXPECT_EQ (overlay.getTitlebar(), bar);
    EXPECT_EQ (bar->getParentComponent(), nullptr);

    // The first layout attaches the bar and hands out the height: 110 px go to the bar and 800 -
    // 110 = 690 px to the content. contentResized runs once, with the content's size and not the
    // overlay's.
    overlay.setBounds (0, 0, 1280, 800);
    EXPECT_EQ (bar->getParentComponent(), &overlay);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 0, 1280, 110));
    EXPECT_EQ (overlay.getContentBounds(), juce::Rectangle<int> (0, 110, 1280, 690));
    ASSERT_EQ (overlay.contentSizes.size(), 1u);
    EXPECT_EQ (overlay.contentSizes[0], juce::Point<int> (1280, 690));

    juce::Component control;
    // A new juce::Component starts invisible, so the visibility checked next comes from
    // addContent.
    overlay.addContent (&control);
    EXPECT_TRUE (control.isVisible());
    overlay.removeChildComponent (&control);
}

TEST (TouchOverlay, TitlesFollowEachOtherBothWays)
{
    RecordingOverlay overlay;
    overlay.setBounds (0, 0, 1280, 800);
    auto* bar = overlay.getTitlebar();
    EXPECT_EQ (bar->title.get(), "Menu");

    // The title is tested in both directions, which also shows that the link does not bounce an
    // old value back. The subtitle is tested from the overlay to the bar.
    overlay.title.set ("Filter");
    EXPECT_EQ (bar->title.get(), "Filter");
    bar->title.set ("Envelope");
    EXPECT_EQ (overlay.title.get(), "Envelope");
    overlay.subtitle.set ("Amp");
    EXPECT_EQ (bar->subtitle.get(), "Amp");
}

TEST (TouchOverlay, ABackgroundPressAsksToCloseThenReportsTheClick)
{
    RecordingOverlay overlay;
    overlay.setBounds (0, 0, 1280, 800);
    Trackable r;
    overlay.requestClose.connect (&r, [&] { overlay.log.add ("requestClose"); });
    overlay.backgroundClicked.connect (&r, [&] { overlay.log.add ("backgroundClicked"); });

    // The point lies below the 110 px title bar, on empty content. The virtual call comes first,
    // then requestClose, then backgroundClicked, so a listener to the last one runs after the
    // request to close.
    Pointer (overlay).press ({ 640.0f, 400.0f });
    EXPECT_EQ (overlay.log.joinIntoString ("|"), "closeRequested|requestClose|backgroundClicked");
    EXPECT_EQ (overlay.getFnKeys(), nullptr);
}

TEST (TouchOverlayTitlebar, ATitleTooWideStepsDownByWholePixels)
{
    TouchOverlayTitlebar bar ("Short");
    bar.setBounds (0, 0, 600, 110);
    bar.title.set ("Short");
    EXPECT_FLOAT_EQ (bar.getTitleFont().getHeight(), 48.67f);

    const juce::String longTitle ("A title far too long for the width of this bar");
    bar.title.set (longTitle);
    const auto height = bar.getTitleFont().getHeight();
    const auto steps = 48.67f - height;
    // Without this check a title that was not shrunk at all would pass the next line, because zero
    // is a whole number of steps too.
    EXPECT_GT (steps, 0.5f);
    EXPECT_NEAR (steps, std::round (steps), 1.0e-4);
    // 490 px is the bar's 600 less the 110 px icon square. The fitted height has to fit and one
    // pixel more must not, so it is the largest step that fits.
    EXPECT_LE (bar.getTitleFont().getStringWidthFloat (longTitle), 490.0f);
    EXPECT_GT (bar.getTitleFont().withHeight (height + 1.0f).getStringWidthFloat (longTitle), 490.0f);

    // Resizing does not refit.
    bar.setBounds (0, 0, 1280, 110);
    EXPECT_FLOAT_EQ (bar.getTitleFont().getHeight(), height);
}

TEST (TouchOverlayTitlebar, ASubtitleMovesTheTitleDown)
{
    TouchOverlayTitlebar bar ("Title");
    bar.setBounds (0, 0, 1280, 110);
    bar.title.set ("Rename");
    // Counting starts at column 110 because the back arrow in the icon square is white too and
    // would pull the mean towards its own rows.
    const auto alone = meanWhiteRow (renderBar (bar), 110);
    bar.subtitle.set ("Slot 3");
    const auto withSubtitle = meanWhiteRow (renderBar (bar), 110);
    EXPECT_NEAR (alone, 55.0, 4.0);
    // Taking the difference cancels most of what the glyph shapes add to each mean, so 1.5 rows of
    // tolerance are enough here against 4 for the absolute position.
    EXPECT_NEAR (withSubtitle - alone, 14.0, 1.5);
}

TEST (TouchOverlayTitlebar, TheIconSquare)
{
    TouchOverlayTitlebar bar ("Title");
    bar.setBounds (0, 0, 1280, 110);
    auto image = renderBar (bar);
    // The back arrow sits centred in the 110 x 110 square: its shaft crosses the middle.
    EXPECT_EQ (image.getPixelAt (60, 55), juce::Colours::white);
    // A corner of the square, clear of the arrow, shows the bar's plain background.
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour::fromRGB (53, 53, 55));

    // An empty icon draws nothing: the point that was white above now has the background colour.
    bar.setIcon ({});
    image = renderBar (bar);
    for (auto p : { juce::Point<int> (60, 55), juce::Point<int> (45, 55) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour::fromRGB (53, 53, 55));
}

TEST (TouchWidgetImages, DecodeAtTheirSizes)
{
    struct Case
    {
        juce::Image image;
        int width, height;
    };
    const Case cases[] = {
        { TouchWidgetImages::getMinusButton(), 184, 91 }, { TouchWidgetImages::getPlusButton(), 184, 91 },
        { TouchWidgetImages::getBackspace(), 55, 37 },    { TouchWidgetImages::getTimesTwo(), 55, 38 },
        { TouchWidgetImages::getDivideByTwo(), 35, 39 },  { TouchWidgetImages::getInvertSign(), 63, 43 },
        { TouchWidgetImages::getTick(), 29, 28 },         { TouchWidgetImages::getBackArrow(), 32, 33 },
        { TouchWidgetImages::getClearButton(), 40, 40 },
    };
    for (const auto& c : cases)
    {
        // An invalid juce::Image has no size or pixels, so the test stops here before it compares
        // them.
        ASSERT_TRUE (c.image.isValid());
        EXPECT_EQ (c.image.getWidth(), c.width);
        EXPECT_EQ (c.image.getHeight(), c.height);
        EXPECT_TRUE (c.image.hasAlphaChannel());
    }

    // The button tiles: a grey line along the top and left edges, a white sign in the middle,
    // transparent elsewhere.
    auto minus = TouchWidgetImages::getMinusButton();
    EXPECT_EQ (minus.getPixelAt (100, 0), juce::Colour::fromRGB (129, 132, 134));
    EXPECT_EQ (minus.getPixelAt (0, 60), juce::Colour::fromRGB (129, 132, 134));
    EXPECT_EQ (minus.getPixelAt (92, 45), juce::Colours::white);
    // Ten rows above the middle (92, 45) the minus is transparent while the plus has its upright
    // stroke, so this point tells the two tiles apart.
    EXPECT_EQ (minus.getPixelAt (92, 35).getAlpha(), 0);
    EXPECT_EQ (TouchWidgetImages::getPlusButton().getPixelAt (92, 35), juce::Colours::white);
}
