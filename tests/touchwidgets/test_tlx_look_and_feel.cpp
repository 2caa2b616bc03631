/*
 * Checks the application's look-and-feel by two means: static helpers that return rectangles,
 * names or counts, and drawing into small images whose pixels are then read. Pixel positions are
 * worked out from the same geometry as the rectangles, so a changed inset moves both kinds of
 * numbers. Most tests share a fixture whose graphics source records the requested names and throws
 * for unknown ones, which shows that drawing goes on without an icon. Colours are mostly compared
 * with palette entries at the standard tint.
 */
#include "touchwidgets/TlxLookAndFeel.h"

#include "touch/ExtendedComboBox.h"
#include "touch/Fonts.h"
#include "touch/ImageTextButton.h"
#include "touch/PaletteColours.h"
#include "touchwidgets/TouchWidgetImages.h"

#include <gtest/gtest.h>

namespace
{
// Graphics by name: known ones are small squares, the rest are missing.
class RecordingGraphics : public LookAndFeelGraphics
{
public:
    juce::Image loadGraphic (const juce::String& name) override
    {
        // Recorded before the look-up, so that requests for missing graphics show up in the list
        // as well.
        requested.add (name);
        if (! known.contains (name))
            throw std::runtime_error (("Resource missing: graphics/" + name + ".png").toStdString());
        juce::Image image (juce::Image::ARGB, 6, 6, true);
        // The temporary Graphics ends with this statement, so the square is finished before the
        // image is returned.
        juce::Graphics (image).fillAll (juce::Colours::magenta);
        return image;
    }

    juce::StringArray known, requested;
};

// The test framework builds a new fixture for each test, so known and requested start empty and no
// graphic stays known from an earlier test.
struct LookAndFeelFixture : ::testing::Test
{
    // Deleted by the framework's shut-down list otherwise; the test owns it.
    std::unique_ptr<TlxLookAndFeel> lookAndFeel = std::make_unique<TlxLookAndFeel> (&graphics);
    RecordingGraphics graphics;
};

// The list a file-browser row belongs to; rows draw without asking it anything.
class RowOwner : public juce::DirectoryContentsDisplayComponent
{
public:
    RowOwner() : juce::DirectoryContentsDisplayComponent (list) {}
    int getNumSelectedFiles() const override { return 0; }
    juce::File getSelectedFile (int) const override { return {}; }
    void deselectAllFiles() override {}
    void scrollToTop() override {}
    void setSelectedFile (const juce::File&) override {}

    // Declared before the list, which needs it when it is built. Nothing here starts the thread,
    // so no directory is scanned.
    juce::TimeSliceThread thread { "unused" };
    juce::DirectoryContentsList list { nullptr, thread };
};

// Draws one row of 300 x 20 px on a transparent image. The file need not exist, because size and
// time are passed as text. The null icon leaves the choice of a graphic to the look-and-feel.
juce::Image drawRow (TlxLookAndFeel& lf, const juce::String& name, bool isDirectory, bool selected = false)
{
    RowOwner owner;
    juce::Image out (juce::Image::ARGB, 300, 20, true);
    juce::Graphics g (out);
    lf.drawFileBrowserRow (g, 300, 20, juce::File ("/tmp").getChildFile (name), name, nullptr, "1 KB", "today", isDirectory, selected, 0,
                           owner);
    return out;
}
} // namespace

TEST_F (LookAndFeelFixture, ScrollBarsAreAThumbWithoutTrackOrButtons)
{
    EXPECT_FALSE (lookAndFeel->areScrollbarButtonsVisible());
    // The thumb is 4 px shorter at both ends of its range (50 + 4 = 54, 30 - 8 = 22) and 2 px
    // narrower on both sides (10 - 4 = 6). The horizontal bar below gives the same numbers with
    // the axes swapped.
    EXPECT_EQ (TlxLookAndFeel::scrollbarThumbArea (0, 0, 10, 200, true, 50, 30), juce::Rectangle<int> (2, 54, 6, 22));
    EXPECT_EQ (TlxLookAndFeel::scrollbarThumbArea (0, 0, 200, 10, false, 50, 30), juce::Rectangle<int> (54, 2, 22, 6));
    // 7 - 8 and, below, 3 - 4 would be negative. Both must come out as 0, or the rectangle would
    // be invalid.
    EXPECT_EQ (TlxLookAndFeel::scrollbarThumbArea (0, 0, 10, 200, true, 50, 7).getHeight(), 0);
    EXPECT_EQ (TlxLookAndFeel::scrollbarThumbArea (0, 0, 3, 200, true, 50, 20).getWidth(), 0);

    juce::ScrollBar bar (true);
    juce::Image out (juce::Image::ARGB, 10, 200, true);
    {
        juce::Graphics g (out);
        lookAndFeel->drawScrollbar (g, bar, 0, 0, 10, 200, true, 50, 30, false, false);
    }
    EXPECT_TRUE (out.getPixelAt (5, 10).isTransparent()); // no track
    // Row 65 is inside the thumb, which covers 54 to 75, while row 10 above is outside it.
    EXPECT_EQ (out.getPixelAt (5, 65), getPaletteColour (16, TlxSimpleLookAndFeel::standardTint));
}

TEST_F (LookAndFeelFixture, ComboBoxTextLeavesRoomForTheArrowWhenWideOrPrefixed)
{
    juce::ComboBox box;
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    box.setSize (32, 20);
    // The limit lies between 32 and 33: at 32 the text keeps the full width, at 33 it gives up 9
    // px for the arrow and has 24 left.
    EXPECT_EQ (TlxLookAndFeel::comboBoxTextArea (box).getWidth(), 32);
    box.setSize (33, 20);
    EXPECT_EQ (TlxLookAndFeel::comboBoxTextArea (box).getWidth(), 24);

    // An invisible arrow needs no room, so the text gets the full 33 px back.
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::transparentBlack);
    EXPECT_EQ (TlxLookAndFeel::comboBoxTextArea (box).getWidth(), 33);

    // The box sits two levels below the prefix component, with a plain component between, and
    // still has to be recognised as prefixed. The arrow then takes its 9 px even from a narrow
    // box: 20 - 9 = 11, and 6 - 9 is held at 0.
    PrefixCombo prefix;
    juce::Component middle;
    prefix.addAndMakeVisible (middle);
    juce::ComboBox inner;
    middle.addAndMakeVisible (inner);
    inner.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    inner.setSize (6, 20);
    EXPECT_EQ (TlxLookAndFeel::comboBoxTextArea (inner).getWidth(), 0);
    inner.setSize (20, 20);
    EXPECT_EQ (TlxLookAndFeel::comboBoxTextArea (inner).getWidth(), 11);
    middle.removeAllChildren();
}

TEST_F (LookAndFeelFixture, ExtendedComboBoxesGiveTheirLabelTheirColoursFontAndInset)
{
    ExtendedComboBox box ("box", ExtendedComboBox::Style::standard, juce::Colours::yellow, juce::Font (17.0f));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::navy);
    box.setTextInset (4);
    box.setSize (100, 20);
    juce::Label label;
    lookAndFeel->positionComboBoxText (box, label);
    // The arrow leaves 100 - 9 = 91 px, and the inset of 4 is taken off on both sides: 91 - 8 =
    // 83.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (4, 0, 83, 20));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::yellow);
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), juce::Colours::navy);
    EXPECT_EQ (label.getFont().getHeight(), 17.0f);
}

// A window repaints the area it was asked to, into an image whose origin is that area's top:
// the box must come out the same whichever row the repaint begins on. The page's value boxes
// (Roboto 12 in a 24 px box) put their text's baseline on a half pixel.
TEST_F (LookAndFeelFixture, AComboBoxDrawsItsTextOnTheSameRowsWhereverARepaintBegins)
{
    juce::Component window;
    window.setSize (160, 40);
    ExtendedComboBox box ("box", ExtendedComboBox::Style::standard, juce::Colours::white, Fonts::getRobotoFont (Fonts::regular, 12.0f));
    box.addItem ("Neutral", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    window.addAndMakeVisible (box);
    window.setLookAndFeel (lookAndFeel.get());
    box.setBounds (5, 7, 150, 24);

    // Paints the window as if a repaint began at row top: the origin is moved up by that much, so
    // window row top becomes image row 0 and the image is that much shorter.
    auto paintFrom = [&] (int top)
    {
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight() - top, true);
        juce::LowLevelGraphicsSoftwareRenderer context (image, { 0, -top }, juce::RectangleList<int> (image.getBounds()));
        juce::Graphics g (context);
        window.paintEntireComponent (g, true);
        return image;
    };

    const auto whole = paintFrom (0);
    // Counts bright pixels at the box's left end first. Without this check, two pictures that both
    // lack the text would compare as equal.
    int textPixels = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getX() + 60; ++x)
            textPixels += whole.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    ASSERT_GT (textPixels, 20) << "no text drawn";

    // The box begins at row 7, so starting rows up to 4 leave it whole in the picture and each of
    // its rows can be compared.
    for (int top = 1; top <= 4; ++top)
    {
        const auto part = paintFrom (top);
        int differing = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                differing += whole.getPixelAt (x, y) != part.getPixelAt (x, y - top) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "repainted from row " << top;
    }
    window.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelFixture, LevelMeterLightsRoundedSegmentsTheLastRed)
{
    // There are 14 segments, so a full level lights 14 and half of it 7.
    EXPECT_EQ (TlxLookAndFeel::litLevelMeterSegments (1.0f), 14);
    EXPECT_EQ (TlxLookAndFeel::litLevelMeterSegments (0.5f), 7);
    EXPECT_EQ (TlxLookAndFeel::litLevelMeterSegments (0.0f), 0);
    // s = (146 - 6) / 14 = 10
    EXPECT_EQ (TlxLookAndFeel::levelMeterSegment (146, 20, 2), juce::Rectangle<float> (24.0f, 3.0f, 8.0f, 14.0f));

    juce::Image out (juce::Image::ARGB, 146, 20, true);
    {
        juce::Graphics g (out);
        lookAndFeel->drawLevelMeter (g, 146, 20, 1.0f);
    }
    // Segment 13, the last, covers x 134 to 142 and is sampled at its middle. Segment 12 before
    // it, around 128, is still green.
    EXPECT_EQ (out.getPixelAt (138, 10), juce::Colours::red);
    EXPECT_EQ (out.getPixelAt (128, 10), juce::Colour::fromRGB (50, 255, 0));

    {
        juce::Graphics g (out);
        // Drawn over the full meter from above, so segment 7 turning grey also shows that unlit
        // segments are painted and not left as they were.
        lookAndFeel->drawLevelMeter (g, 146, 20, 0.5f);
    }
    EXPECT_EQ (out.getPixelAt (68, 10), juce::Colour::fromRGB (50, 255, 0)); // segment 6
    EXPECT_EQ (out.getPixelAt (78, 10), juce::Colours::darkgrey);            // segment 7
}

TEST_F (LookAndFeelFixture, FileIconsFollowTheExtensionGroups)
{
    // An empty name means that the file gets no icon. The capitals in "a.FLAC" show that the case
    // of the extension does not matter.
    const std::pair<const char*, const char*> cases[] = {
        { "a.wav", "filebrowser/file-sample" },
        { "a.FLAC", "filebrowser/file-sample" },
        { "a.rex", "filebrowser/file-rex" },
        { "a.pgm", "filebrowser/file-program" },
        { "a.midi", "filebrowser/file-sequence" },
        { "a.prj", "filebrowser/file-project" },
        { "a.fxp", "filebrowser/file-preset" },
        { "Violins.xpl", "filebrowser/file-preset" },
        { "Orrinvale.big", "filebrowser/file-sample" },
        { "001 Strings.fxb", "filebrowser/file-program" },
        { "002 Riff.phr", "filebrowser/file-sequence" },
        { "003 Just.tun", "" },
        { "a.txt", "" },
        { "noextension", "" },
    };
    for (const auto& [name, graphic] : cases)
        EXPECT_EQ (TlxLookAndFeel::getFileIconName (juce::File ("/tmp").getChildFile (name)), graphic) << name;

    // The lists are public, so the total guards against an extension being added or dropped
    // unnoticed.
    const int ownCount = TlxLookAndFeel::sampleExtensions.size() + TlxLookAndFeel::programExtensions.size()
                         + TlxLookAndFeel::sequenceExtensions.size() + TlxLookAndFeel::projectExtensions.size()
                         + TlxLookAndFeel::rackExtensions.size();
    EXPECT_EQ (ownCount, 11);
    // The entry is joined straight to the "x", so it has to bring its own dot to count as an
    // extension.
    EXPECT_EQ (TlxLookAndFeel::getFileIconName (juce::File ("/tmp/x" + TlxLookAndFeel::rackExtensions[0])), "filebrowser/file-fxrack");
}

TEST_F (LookAndFeelFixture, ToolbarNamedVTlbrIgnoresItsBackgroundColour)
{
    juce::Toolbar toolbar;
    toolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colours::green);
    juce::Image out (juce::Image::ARGB, 10, 10, true);
    // Repaints the same image on each call and samples its middle, so every background has to
    // cover the one before.
    auto paint = [&]
    {
        juce::Graphics g (out);
        lookAndFeel->paintToolbarBackground (g, 10, 10, toolbar);
        return out.getPixelAt (5, 5);
    };
    EXPECT_EQ (paint(), juce::Colours::green);
    toolbar.setName ("VTlbr");
    EXPECT_EQ (paint(), getPaletteColour (75, TlxSimpleLookAndFeel::standardTint));
    // The name has to go first. With it in place, the bar would ignore its colour and the case of
    // a transparent background would not be reached.
    toolbar.setName ({});
    toolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colours::transparentBlack);
    EXPECT_EQ (paint(), getPaletteColour (1, TlxSimpleLookAndFeel::standardTint));
}

TEST_F (LookAndFeelFixture, BrowserRowsDrawTheirIconAndGoOnWithoutAMissingOne)
{
    // The folder is the one graphic that can be loaded here. The sample icon requested further
    // down makes the loader throw.
    graphics.known = { "filebrowser/file-folder" };
    auto out = drawRow (*lookAndFeel, "Samples", true);
    EXPECT_EQ (graphics.requested, juce::StringArray ({ "filebrowser/file-folder" }));
    // The 6 px icon covers x 16 to 21 and, centred in 20 rows, y 7 to 12.
    EXPECT_EQ (out.getPixelAt (18, 10), juce::Colours::magenta);                                     // at x 16, centred
    EXPECT_EQ (out.getPixelAt (100, 19), getPaletteColour (79, TlxSimpleLookAndFeel::standardTint)); // separator of an unselected row
    EXPECT_TRUE (out.getPixelAt (290, 19).isTransparent());                                          // stopping 16 px before the edge

    graphics.requested.clear();
    drawRow (*lookAndFeel, "notes.txt", false);
    // The extension has no icon name, so the graphics source is not asked at all.
    EXPECT_TRUE (graphics.requested.isEmpty());

    out = drawRow (*lookAndFeel, "loop.wav", false, true); // its graphic is missing
    EXPECT_EQ (graphics.requested, juce::StringArray ({ "filebrowser/file-sample" }));
    // The selection's background was painted although loading the icon threw, so the exception did
    // not end the drawing of the row.
    EXPECT_EQ (out.getPixelAt (8, 10).getARGB(), getPaletteColour (78, TlxSimpleLookAndFeel::standardTint).getARGB());

    // A file's size and time end at the row's right edge (300).
    int lastColumn = 0;
    // Looks for the rightmost pixel that differs from the selection's background. Row 19 is left
    // out because it is the separator's row.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 300; ++x)
            if (out.getPixelAt (x, y) != getPaletteColour (78, TlxSimpleLookAndFeel::standardTint))
                lastColumn = juce::jmax (lastColumn, x);
    // Leaves a few pixels of play, since a glyph need not reach the very end of its text area.
    EXPECT_GE (lastColumn, 297);

    // With no graphics source, loading gives an invalid image instead of an exception, and a row
    // that has an icon name must cope with that too.
    TlxLookAndFeel withoutGraphics;
    drawRow (withoutGraphics, "Samples", true);
    EXPECT_FALSE (withoutGraphics.loadGraphic ("filebrowser/file-folder").isValid());
}

TEST_F (LookAndFeelFixture, LinearSlidersFillTheValueBarUpToTheThumbLine)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (100, 10);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::black);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::blue);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    juce::Image out (juce::Image::ARGB, 100, 10, true);
    {
        juce::Graphics g (out);
        // 40 is the thumb's position in pixels along the slider, between the ends 0 and 100.
        lookAndFeel->drawLinearSlider (g, 0, 0, 100, 10, 40.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_EQ (out.getPixelAt (1, 5), juce::Colours::blue);   // bar from x 1 ...
    EXPECT_EQ (out.getPixelAt (38, 5), juce::Colours::blue);  // ... to 40 - 2 wide
    EXPECT_EQ (out.getPixelAt (39, 5), juce::Colours::white); // the thumb line at 39
    EXPECT_EQ (out.getPixelAt (39, 1), juce::Colours::black); // which starts at y 2
    EXPECT_EQ (out.getPixelAt (60, 5), juce::Colours::black);
    // The thumb is a line and not a knob, so the slider must not reserve room for a radius at its
    // ends.
    EXPECT_EQ (lookAndFeel->getSliderThumbRadius (slider), 0);

    // The caller owns the returned label, so the pointer here deletes it.
    std::unique_ptr<juce::Label> box (lookAndFeel->createSliderTextBox (slider));
    EXPECT_EQ (box->getName(), "sliderLabel");
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::white);
}

TEST_F (LookAndFeelFixture, FileBrowserLayoutLeavesAThirdForThePreview)
{
    juce::ComboBox path;
    juce::TextEditor filename;
    juce::TextButton up;
    up.setSize (20, 16);
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, {}, nullptr,
                                        nullptr);
    browser.setSize (308, 400);
    // Neither a file list nor a preview is passed, so both have to be accepted as null.
    lookAndFeel->layoutFileBrowserComponent (browser, nullptr, nullptr, &path, &filename, &up);
    // w = 300
    EXPECT_EQ (path.getBounds(), juce::Rectangle<int> (4, 4, 274, 22));
    EXPECT_EQ (up.getBounds(), juce::Rectangle<int> (284, 7, 20, 16));
    // Starts 60 px into the 300 and takes the other 240. Its top is 8 px below the path box, which
    // ends at 26.
    EXPECT_EQ (filename.getBounds(), juce::Rectangle<int> (64, 34, 240, 21));
}

TEST (SquaredScrollbarLookAndFeel, ThumbIsInsetAcrossAndAlongItsRange)
{
    // Along the bar 4 px go at both ends, as for the other scroll bars. Across it the thumb is 4
    // px thick and centred: (12 - 4) / 2 = 4, and (8 - 4) / 2 = 2 in the next case.
    EXPECT_EQ (SquaredScrollbarLookAndFeel::thumbArea (12, 200, true, 50, 30), juce::Rectangle<int> (4, 54, 4, 22));
    EXPECT_EQ (SquaredScrollbarLookAndFeel::thumbArea (200, 8, false, 20, 40), juce::Rectangle<int> (24, 2, 32, 4));
    // A bar thinner than 4 px is filled across its whole thickness, so the thumb stays visible.
    EXPECT_EQ (SquaredScrollbarLookAndFeel::thumbArea (3, 200, true, 0, 30).getWidth(), 3);
}

TEST_F (LookAndFeelFixture, TitleBarButtonsAre15SquareFromTheRightOrLeft)
{
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    juce::TextButton minimise, maximise, close;
    lookAndFeel->positionDocumentWindowButtons (window, 10, 0, 300, 26, &minimise, &maximise, &close, false);
    // From the right: 10 + 300 - 18 = 292, centred in the bar at (26 - 15) / 2 = 5. Maximise is 18
    // px further left, which leaves a gap of 3 beside the close button, and minimise follows 15 px
    // on without a gap.
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (292, 5, 15, 15));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (274, 5, 15, 15));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (259, 5, 15, 15));

    lookAndFeel->positionDocumentWindowButtons (window, 10, 0, 300, 26, &minimise, &maximise, &close, true);
    // On the left the row starts at 10 + 4 = 14 and moves on in steps of 15. The order also
    // changes: minimise now comes before maximise.
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (14, 5, 15, 15));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (29, 5, 15, 15));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (44, 5, 15, 15));
}

TEST_F (LookAndFeelFixture, PopupItemsHighlightAndTickWithoutFailingOnAMissingGraphic)
{
    juce::Image out (juce::Image::ARGB, 200, 25, true);
    {
        juce::Graphics g (out);
        // The item is active, highlighted and ticked. The tick's graphic is unknown to the
        // fixture, so loading it throws while the item is being drawn.
        lookAndFeel->drawPopupMenuItem (g, { 0, 0, 200, 25 }, false, true, true, true, false, "Item", {}, nullptr, nullptr);
    }
    EXPECT_EQ (out.getPixelAt (190, 12), getPaletteColour (153, TlxSimpleLookAndFeel::standardTint));
    // The highlight does not reach the item's left edge, so column 1 stays clear.
    EXPECT_TRUE (out.getPixelAt (1, 12).isTransparent());
    EXPECT_EQ (graphics.requested, juce::StringArray ({ "shared/combo-check" }));

    // An inactive item is drawn whole at opacity 0.3, its text too.
    auto strongestAlpha = [&] (bool active)
    {
        // Cleared first, or the opaque pixels of the active item would still be found when the
        // inactive one is measured.
        out.clear (out.getBounds());
        {
            juce::Graphics g (out);
            lookAndFeel->drawPopupMenuItem (g, { 0, 0, 200, 25 }, false, active, false, false, false, "Item", {}, nullptr, nullptr);
        }
        // The highest opacity in the picture is enough: the solid inside of a letter reaches the
        // item's full opacity, while its smoothed edges stay below.
        int strongest = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 200; ++x)
                strongest = juce::jmax (strongest, (int) out.getPixelAt (x, y).getAlpha());
        return strongest;
    };
    EXPECT_EQ (strongestAlpha (true), 255);
    EXPECT_NEAR (strongestAlpha (false), 77, 3); // 0.3 x 255, rounded in the layer

    const auto header = lookAndFeel->createFileChooserHeaderText ("Open", "Pick a file");
    // Title and message are separated by an empty line, and with no message the title stands alone
    // without trailing line breaks.
    EXPECT_EQ (header.getText(), "Open\n\nPick a file");
    EXPECT_EQ (lookAndFeel->createFileChooserHeaderText ("Open", {}).getText(), "Open");
}

namespace
{
// A window title painted alone into an image the width of the bar (20 px high).
struct TitleBarPainting
{
    juce::Image paint (TlxLookAndFeel& lf, juce::DocumentWindow& window, int spaceX, int spaceW, const juce::Image* icon = nullptr)
    {
        juce::Image out (juce::Image::ARGB, 400, 20, true);
        juce::Graphics g (out);
        lf.drawDocumentWindowTitleBar (window, g, 400, 20, spaceX, spaceW, icon, false);
        return out;
    }

    // The painted columns' extent and the most opaque painted pixel.
    static juce::Range<int> paintedColumns (const juce::Image& image)
    {
        // Starting values for an empty picture: the range's end is raised to its start, so an
        // unpainted image gives an empty range at its right edge.
        int first = image.getWidth(), last = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    first = juce::jmin (first, x);
                    last = juce::jmax (last, x);
                }
        // The end of a range is exclusive, hence one past the last painted column.
        return { first, last + 1 };
    }

    // Letters have smoothed, half-transparent edges. The most opaque pixel lies inside a stroke,
    // so it shows the text colour unmixed.
    static juce::Colour strongestPixel (const juce::Image& image)
    {
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    }
};

// A window that also offers an always-on-top button. The pin is not added to the window as a
// child: the tests set its bounds and visibility by hand, and the title bar is laid out by what it
// reads from them. The long title makes the text fill whatever space it gets.
class WindowWithPinButton : public juce::DocumentWindow, public WindowWithAlwaysOnTopButton
{
public:
    WindowWithPinButton()
        : juce::DocumentWindow ("A title far too long to fit into the bar beside its buttons, whatever font it is drawn in",
                                juce::Colours::black, 0, false)
    {
    }
    juce::Button* getAlwaysOnTopButton() override { return &pin; }
    juce::TextButton pin;
};
} // namespace

// The title is centred on the whole bar, not on the free space, and then moved or cut so that it
// stays inside the space. The cases go from no limit to the strictest one.
TEST (TlxLookAndFeelTitleBar, TitleIsCentredButKeptInsideTheTitleSpace)
{
    // w 400, content 100: centred at (400 - 100) / 2 = 150.
    EXPECT_EQ (TlxLookAndFeel::titleBarContentRange (400, 6, 388, 100), juce::Range<int> (150, 250));
    // Space ends at 206: pushed left to 206 - 100.
    EXPECT_EQ (TlxLookAndFeel::titleBarContentRange (400, 6, 200, 100), juce::Range<int> (106, 206));
    // Space starts at 250: never left of it.
    EXPECT_EQ (TlxLookAndFeel::titleBarContentRange (400, 250, 144, 100), juce::Range<int> (250, 350));
    // Wider than the space: cut to it.
    EXPECT_EQ (TlxLookAndFeel::titleBarContentRange (400, 6, 50, 100), juce::Range<int> (6, 56));
}

TEST_F (LookAndFeelFixture, TitleBarIconIsScaledToTheFontHeightAndDimmedWhenInactive)
{
    // The empty name keeps text out of the picture, so the painted pixels are the icon's alone.
    juce::DocumentWindow window ({}, juce::Colours::black, 0, false);
    juce::Image icon (juce::Image::ARGB, 20, 10, true);
    icon.clear (icon.getBounds(), juce::Colours::red);

    // Bar 20 high: font 13, icon 20 x 10 scaled to 26 x 13, plus a 4-px gap = 30 wide, centred
    // at (400 - 30) / 2 = 185, top (20 - 13) / 2 = 3. The window is not active: opacity 0.6.
    const auto out = TitleBarPainting().paint (*lookAndFeel, window, 6, 388, &icon);
    // The middle of the icon, which covers x 185 to 210 and y 3 to 15. An opacity of 0.6 gives 0.6
    // x 255 = 153.
    const auto inside = out.getPixelAt (198, 9);
    EXPECT_NEAR (inside.getAlpha(), 153, 2);
    EXPECT_EQ (inside.getRed(), 255);
    EXPECT_EQ (inside.getGreen(), 0);
    // One point just outside the icon on each side: left, right, above and below.
    for (const auto& [x, y] : { std::pair (184, 9), std::pair (211, 9), std::pair (198, 2), std::pair (198, 16) })
        EXPECT_EQ (out.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
    // The 4 px gap counts for the centring but is not painted, so the columns end at 211 and not
    // at 215.
    EXPECT_EQ (TitleBarPainting::paintedColumns (out), juce::Range<int> (185, 211));
}

TEST_F (LookAndFeelFixture, TitleColourIsTheWindowsOwnOrContrastsWithItsBackground)
{
    // The broad upright strokes of the H give pixels that are fully covered by the letter.
    juce::DocumentWindow window ("HHHH", juce::Colours::black, 0, false);
    auto colour = TitleBarPainting::strongestPixel (TitleBarPainting().paint (*lookAndFeel, window, 6, 388));
    EXPECT_EQ (colour, juce::Colours::black.contrasting (0.4f)); // inactive

    // A colour set on the window itself wins over the contrast colour. It comes out at full
    // strength although the window is inactive, so the icon's dimming does not apply to it.
    window.setColour (juce::DocumentWindow::textColourId, juce::Colours::lime);
    colour = TitleBarPainting::strongestPixel (TitleBarPainting().paint (*lookAndFeel, window, 6, 388));
    EXPECT_EQ (colour, juce::Colours::lime);
}

TEST_F (LookAndFeelFixture, TitleKeepsClearOfTheButtonsAndAnAlwaysOnTopButton)
{
    WindowWithPinButton window;
    // A long title fills its space and ends in an ellipsis inside it.
    window.pin.setVisible (false);
    auto columns = TitleBarPainting::paintedColumns (TitleBarPainting().paint (*lookAndFeel, window, 250, 100));
    EXPECT_GE (columns.getStart(), 250);
    EXPECT_LE (columns.getEnd(), 350);
    // Without the pin the title reaches past 362. This has to hold first, or the limit checked
    // below would prove nothing.
    const int fullEnd = TitleBarPainting::paintedColumns (TitleBarPainting().paint (*lookAndFeel, window, 6, 388)).getEnd();
    EXPECT_GT (fullEnd, 362);

    // A 30-px pin button on the right takes 32 more from the space's end (6 + 388 - 32 = 362).
    window.pin.setVisible (true);
    window.pin.setBounds (340, 2, 30, 15);
    EXPECT_LE (TitleBarPainting::paintedColumns (TitleBarPainting().paint (*lookAndFeel, window, 6, 388)).getEnd(), 362);
    // On the left it moves the space's start to 6 + 32.
    window.pin.setBounds (10, 2, 30, 15);
    columns = TitleBarPainting::paintedColumns (TitleBarPainting().paint (*lookAndFeel, window, 6, 388));
    EXPECT_GE (columns.getStart(), 38);
    // With the pin on the left the space's end is back at 6 + 388 = 394.
    EXPECT_LE (columns.getEnd(), 394);
}

TEST_F (LookAndFeelFixture, CloseButtonShowsTheDownImageOnlyWhilePressed)
{
    // The look-and-feel hands over a new button that the caller has to delete.
    std::unique_ptr<juce::Button> close (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::closeButton));
    auto* button = dynamic_cast<ImageTextButton*> (close.get());
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->getButtonText().isEmpty());
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, 0, 15, 15));

    const auto normal = TouchWidgetImages::getCloseButton();
    const auto down = TouchWidgetImages::getCloseButtonDown();
    // The pixel compared below has to differ between the two images, otherwise the pressed state
    // could not be told from the normal one.
    ASSERT_NE (normal.getPixelAt (7, 2), down.getPixelAt (7, 2)); // the two states differ there

    // Sets the state directly, without a mouse, and takes a picture of the button in that state.
    auto paintAt = [&] (juce::Button::ButtonState state)
    {
        button->setState (state);
        return button->createComponentSnapshot (button->getLocalBounds()).getPixelAt (7, 2);
    };
    EXPECT_EQ (paintAt (juce::Button::buttonNormal), normal.getPixelAt (7, 2));
    // Hovering looks the same as the normal state: the other image is kept for pressing.
    EXPECT_EQ (paintAt (juce::Button::buttonOver), normal.getPixelAt (7, 2));
    EXPECT_EQ (paintAt (juce::Button::buttonDown), down.getPixelAt (7, 2));

    // In a window: border 1, title bar (1, 1, 298, 26); the close button at 1 + 298 - 18 = 281,
    // y = 1 + (26 - 15) / 2 = 6, painted over the bar.
    {
        juce::DocumentWindow window ("Title", juce::Colours::black, juce::DocumentWindow::closeButton, false);
        window.setLookAndFeel (lookAndFeel.get());
        window.setTitleBarHeight (26);
        window.setSize (300, 200);
        // Here the window asks for the button itself, which shows that the image button is also
        // used in a real title bar.
        ASSERT_NE (dynamic_cast<ImageTextButton*> (window.getCloseButton()), nullptr);
        EXPECT_EQ (window.getCloseButton()->getBounds(), juce::Rectangle<int> (281, 6, 15, 15));
        window.getCloseButton()->setEnabled (true); // the framework dims it in an inactive window
        EXPECT_EQ (window.createComponentSnapshot (window.getLocalBounds()).getPixelAt (281 + 7, 6 + 2), normal.getPixelAt (7, 2));
        window.setLookAndFeel (nullptr);
    }

    // The other two buttons must not be image buttons, so the special case applies to the close
    // type alone.
    for (const int type : { juce::DocumentWindow::minimiseButton, juce::DocumentWindow::maximiseButton })
    {
        std::unique_ptr<juce::Button> other (lookAndFeel->createDocumentWindowButton (type));
        EXPECT_EQ (dynamic_cast<ImageTextButton*> (other.get()), nullptr) << type;
    }
}
