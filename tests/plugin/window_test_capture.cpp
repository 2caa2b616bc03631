// The tools the editor window tests look through, tried on windows and page files made here:
// X window lookup, screenshots, pointer gestures and reference comparison on a small JUCE window,
// and the window layout worked out from hand-written page files.
#include "tests/plugin/PageExpectations.h"
#include "tests/plugin/XWindowTools.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Opaque, and marker too, because the tests compare screenshot pixels with both by ==.
const juce::Colour background (0xFF2D2F33);
const juce::Colour marker (0xFFE04020);

// What a component heard of the mouse, in order.
struct MouseLog final : juce::MouseListener
{
    // One entry for each press heard, with the click count JUCE gave it: 1 is a single click, 2 a
    // double one.
    struct Down
    {
        int clicks;
        bool right;
    };

    void mouseDown (const juce::MouseEvent& e) override { downs.push_back ({ e.getNumberOfClicks(), e.mods.isRightButtonDown() }); }
    void mouseDrag (const juce::MouseEvent&) override { ++drags; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        ++wheels;
        // Once false it stays false, so a single event with deltaY at or below zero shows at the
        // end. With no events it is still true, which is why the wheel test checks the number of
        // events as well.
        wheelUp = wheelUp && wheel.deltaY > 0.0f;
    }

    std::vector<Down> downs;
    int drags = 0, ups = 0, wheels = 0;
    bool wheelUp = true;
};

// A plain window: background, a red block at (20, 30, 40, 50), a vertical slider and, below the
// block, a pad that draws nothing and hears the mouse.
class Probe final : public juce::Component
{
public:
    Probe()
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        // A low start leaves the thumb room to be dragged upwards.
        slider.setValue (0.2);
        slider.addMouseListener (&sliderLog, false);
        addAndMakeVisible (slider);
        pad.addMouseListener (&padLog, false);
        addAndMakeVisible (pad);
        // Comes last: it calls resized(), which places both children, and it gives the size that
        // ProbeWindow takes over from its content.
        setSize (width, height);
    }

    // The logs are declared after the components and so are destroyed before them. Taking the
    // listeners off first leaves neither component with a pointer to a log that is gone.
    ~Probe() override
    {
        slider.removeMouseListener (&sliderLog);
        pad.removeMouseListener (&padLog);
    }

    // Whole-number edges keep the block free of blended pixels: it covers x 20 to 59 and y 30 to
    // 79 exactly, and the pixel tests count on that.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);
        g.setColour (marker);
        g.fillRect (20, 30, 40, 50);
    }

    // The slider covers x 150 to 189 and y 20 to 139, the pad x 20 to 119 and y 100 to 149. The
    // tests repeat these numbers as window coordinates, so a change here has to be made there too.
    void resized() override
    {
        slider.setBounds (150, 20, 40, 120);
        pad.setBounds (20, 100, 100, 50);
    }

    static constexpr int width = 240, height = 160;
    juce::Slider slider;
    juce::Component pad;
    MouseLog sliderLog, padLog;
};

class ProbeWindow final : public juce::DocumentWindow
{
public:
    // The final false keeps the base class from putting the window on the desktop at once;
    // showOnDesktop does it when title bar, content and position are set. The lookup test searches
    // for this title word for word.
    ProbeWindow() : DocumentWindow ("Orrinvale capture probe", juce::Colours::black, 0, false)
    {
        // With the frame left to the window manager, the content starts at the window's own (0,
        // 0). Positions in the probe are then positions in the screenshot and for the pointer.
        setUsingNativeTitleBar (true);
        // Non-owned because probe is a member and must not be deleted by the window as well; true
        // makes the window take the probe's size.
        setContentNonOwned (&probe, true);
        setTopLeftPosition (40, 40);
        xwindow::showOnDesktop (*this);
    }
    // Overridden because JUCE's default asserts; the window lives as long as its fixture.
    void closeButtonPressed() override {}

    Probe probe;
};

// GoogleTest makes a new fixture for each test, so every test starts with a new window, the slider
// at 0.2 and empty logs.
class CaptureTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure anywhere in SetUp keeps the test's body from running, so the bodies can
        // rely on a window that is visible and drawn.
        ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
        id = xwindow::windowIdOf (window);
        ASSERT_NE (id, 0u);
        ASSERT_TRUE (xwindow::waitUntilViewable (id));
        // Gestures aim at parts of the probe: a window shown smaller would miss them.
        ASSERT_EQ (xwindow::serverGeometry (id).withZeroOrigin(), juce::Rectangle<int> (Probe::width, Probe::height));
        // Until the window's first paint has reached the X server: a loaded machine may be late.
        ASSERT_TRUE (xwindow::pumpUntil (
            [this]
            {
                juce::String error;
                const auto shot = xwindow::capture (id, file.getFile(), error);
                // One pixel from each paint step: the corner for the fill, the block's first pixel
                // for the block. A failed capture counts as not drawn yet and is tried again; its
                // error text is dropped here, whereas shoot() reports it.
                return shot.isValid() && shot.getPixelAt (0, 0) == background && shot.getPixelAt (20, 30) == marker;
            }))
            << "the probe window was never drawn";
    }

    // A failed capture is reported without ending the test, and the invalid image is returned. A
    // caller that needs valid pixels has to assert that itself.
    juce::Image shoot()
    {
        juce::String error;
        auto image = xwindow::capture (id, file.getFile(), error);
        EXPECT_TRUE (image.isValid()) << error;
        return image;
    }

    ProbeWindow window;
    unsigned long id = 0;
    juce::TemporaryFile file { ".png" };
};

TEST_F (CaptureTools, FindsTheWindowByTitleAndGrabsItsPixels)
{
    // The whole list is compared, so a second window of the same title would fail this too.
    EXPECT_EQ (xwindow::findWindowsNamed ("Orrinvale capture probe"), juce::Array<unsigned long> { id });
    EXPECT_TRUE (xwindow::findWindowsNamed ("No such window").isEmpty());
    EXPECT_EQ (xwindow::serverGeometry (id).getWidth(), 240);
    EXPECT_EQ (xwindow::serverGeometry (id).getHeight(), 160);

    const auto shot = shoot();
    ASSERT_EQ (shot.getWidth(), 240);
    ASSERT_EQ (shot.getHeight(), 160);
    EXPECT_EQ (shot.getPixelAt (0, 0), background);
    EXPECT_EQ (shot.getPixelAt (20, 30), marker);
    // The block's last pixel: 20 + 40 - 1 = 59 and 30 + 50 - 1 = 79. The next one diagonally, (60,
    // 80), is background again.
    EXPECT_EQ (shot.getPixelAt (59, 79), marker);
    EXPECT_EQ (shot.getPixelAt (60, 80), background);
    EXPECT_DOUBLE_EQ (xwindow::shareOfColour (shot, { 20, 30, 40, 50 }, marker), 1.0);
    EXPECT_EQ (xwindow::pixelsDifferingFrom (shot, { 0, 0, 20, 160 }, background), 0);
    // This square spans x 10 to 29 and y 20 to 39 and overlaps the block in x 20 to 29 and y 30 to
    // 39, so 100 of its 400 pixels differ.
    EXPECT_EQ (xwindow::pixelsDifferingFrom (shot, { 10, 20, 20, 20 }, background), 10 * 10);
}

TEST_F (CaptureTools, ComparisonWithAReferenceAllowsOnlyASmallShare)
{
    const auto shot = shoot();
    ASSERT_TRUE (shot.isValid());
    // An empty text means that the images agree; otherwise the text says what is wrong.
    EXPECT_EQ (xwindow::compareWithReference (shot, shot.createCopy()), "");

    // 0.1 % of 240 x 160 is 38.4 pixels: 6 x 6 off passes, 7 x 7 does not.
    auto changed = shot.createCopy();
    // Drawn on a createCopy because a plain copy of a juce::Image shares its pixels, and clearing
    // it would change shot too. The square lies inside the pad, on plain background.
    changed.clear ({ 100, 100, 6, 6 }, juce::Colours::white);
    EXPECT_EQ (xwindow::compareWithReference (changed, shot), "");
    auto more = shot.createCopy();
    more.clear ({ 100, 100, 7, 7 }, juce::Colours::white);
    EXPECT_TRUE (xwindow::compareWithReference (more, shot).contains ("49 pixels"));
    // Within the tolerance per channel nothing counts.
    auto shaded = shot.createCopy();
    shaded.clear (shaded.getBounds(), background.brighter (0.05f));
    // Checks the premise of the next line: brightening by 0.05 lifts each channel of this
    // background by about 10, well under 24.
    EXPECT_LE (xwindow::channelDistance (background, background.brighter (0.05f)), 24);
    // The clear also painted over the block and the slider, so the comparison keeps to a corner
    // that was background before.
    EXPECT_EQ (xwindow::differingPixels (shaded, shot, { 0, 0, 20, 20 }, 24), 0);
    // A different size is told as such, before any pixel is compared.
    EXPECT_TRUE (xwindow::compareWithReference (shot.rescaled (120, 80), shot).startsWith ("size 120x80"));
    EXPECT_EQ (xwindow::compareWithReference (shot, {}), "no reference image");
}

// A drag is a press, a drag event for each of its steps and a release, as a hand makes it.
TEST_F (CaptureTools, PointerDragThroughTheServerMovesASlider)
{
    const auto before = shoot();
    const double start = window.probe.slider.getValue();
    // A reference, so that the waits below see what the log gains while the message loop runs.
    const auto& log = window.probe.sliderLog;
    // From the thumb upwards: a vertical slider grows upwards.
    const int thumbY = 20 + window.probe.slider.getPositionOfValue (start);
    // Also the exact number of drag events expected below: steps merged on the way would fail the
    // test.
    constexpr int steps = 12;
    // x = 170 is the middle of the slider, 150 + 40 / 2. thumbY already includes the slider's top
    // edge at 20, as drag takes window coordinates.
    ASSERT_TRUE (xwindow::drag (id, { 170, thumbY }, { 170, thumbY - 50 }, steps));
    // The events come back from the X server through the message loop. The release is the last of
    // them, so the counts read afterwards are complete.
    EXPECT_TRUE (xwindow::pumpUntil ([&] { return log.ups == 1; })) << "the release never came";
    // Fatal, because downs[0] is read next.
    ASSERT_EQ (log.downs.size(), 1u);
    EXPECT_EQ (log.downs[0].clicks, 1);
    EXPECT_EQ (log.drags, steps);
    // The track is at most 120 pixels long, so 50 pixels are at least 50 / 120, about 0.42 of the
    // range; asking for 0.2 leaves slack.
    EXPECT_GT (window.probe.slider.getValue(), start + 0.2);
    juce::Image after;
    // The value changes before the repaint reaches the server, so shots are taken until one shows
    // a difference.
    EXPECT_TRUE (xwindow::pumpUntil (
        [&]
        {
            after = shoot();
            return xwindow::differingPixels (before, after, { 150, 20, 40, 120 }, 24) > 0;
        }))
        << "the slider was not redrawn";
    // Tolerance 0 over x 0 to 139: left of the slider not one pixel may change.
    EXPECT_EQ (xwindow::differingPixels (before, after, { 0, 0, 140, 160 }, 0), 0);
}

// Presses at one place stay single however soon they follow each other (JUCE would count a second
// press within its double-click time as a double click, which opens a number's text entry), and a
// click knows its button.
TEST_F (CaptureTools, ClicksAndDragsAtOnePlaceStaySingleAndKnowTheirButton)
{
    const auto& log = window.probe.padLog;
    // Inside the pad, which does nothing with the mouse itself.
    const juce::Point<int> p (60, 120);
    ASSERT_TRUE (xwindow::click (id, p));
    ASSERT_TRUE (xwindow::click (id, p));
    // Ends just 2 pixels away, so the click after it is still at the same place as far as double
    // clicks go.
    ASSERT_TRUE (xwindow::drag (id, p, p + juce::Point<int> (2, 2), 2));
    // Button 3 is the right button in X.
    ASSERT_TRUE (xwindow::click (id, p, 3));
    // Three clicks and one drag make four releases; after the last of them every press is in the
    // log.
    ASSERT_TRUE (xwindow::pumpUntil ([&] { return log.ups == 4; })) << log.ups << " releases";
    ASSERT_EQ (log.downs.size(), 4u);
    for (size_t i = 0; i < log.downs.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (log.downs[i].clicks, 1);
        // Index 3 is the click with button 3; the three presses before it must not count as right
        // ones.
        EXPECT_EQ (log.downs[i].right, i == 3);
    }
}

// Wheel notches up reach what is under the pointer as wheel events up, each one an event.
TEST_F (CaptureTools, WheelNotchesReachTheSliderUnderThePointer)
{
    const auto& log = window.probe.sliderLog;
    const double start = window.probe.slider.getValue();
    // The middle of the slider: 150 + 20 across, 20 + 60 down.
    ASSERT_TRUE (xwindow::wheel (id, { 170, 80 }, 3));
    EXPECT_TRUE (xwindow::pumpUntil ([&] { return log.wheels == 3; })) << log.wheels << " wheel events";
    EXPECT_TRUE (log.wheelUp);
    // JUCE lets a component handle a wheel event before its listeners hear it, so with three
    // events logged the slider has already moved.
    EXPECT_GT (window.probe.slider.getValue(), start);
    // X delivers wheel notches as presses of buttons of their own; they must not arrive as mouse
    // presses.
    EXPECT_TRUE (log.downs.empty()) << "a wheel notch pressed a button";
}

//==============================================================================
// Page files written here, with the layouts worked out by hand.

struct PageFolder
{
    PageFolder() { EXPECT_TRUE (dir.createDirectory().wasOk()); }
    // Takes the written files and subfolders along.
    ~PageFolder() { dir.deleteRecursively(); }

    // Returns the file so that a call can stand directly as computeLayout's argument. The name may
    // lead into a subfolder, which has to exist already.
    juce::File write (const juce::String& name, const juce::String& json) const
    {
        const auto f = dir.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (json));
        return f;
    }

    juce::File dir =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("page-expect-" + juce::Uuid().toDashedString());
};

// Pastes one widget entry together as text. Nothing is escaped: data must be valid JSON by itself,
// the other arguments must hold no quotes. Bounds read "x y width height", as fractions of the
// parent when the type is "Proportional".
juce::String widget (const juce::String& name, const juce::String& type, const juce::String& bounds, const juce::String& data = "{}",
                     const juce::String& boundsType = "Absolute", const juce::String& whenVisible = "Always")
{
    return R"({"version": 2, "componentData": {"version": 1, "name": ")" + name + R"(", "type": ")" + type + R"(", "data": )" + data
           + R"(}, "handle remapping": {"version": 1, "map": []}, "bounds": {"version": 2, "boundsType": ")" + boundsType
           + R"(", "whenVisible": ")" + whenVisible + R"(", "showWhenDataModelInvalid": "Show", "acceptsHWFocus": "Yes", "bounds": ")"
           + bounds + R"(", "additionalInvalidatingHandles": []}})";
}

// Name is what a tab's component or a widget's type refers to. A widget of that type is followed
// in the layout by the widgets listed here.
juce::String definition (const juce::String& name, const juce::StringArray& widgets)
{
    return R"({"key": ")" + name
           + R"(", "value": {"version": 2, "actions": [], "ignoreMousePresses": false, "disableCoarseDataWheel": false, "componentsData": [)"
           + widgets.joinIntoString (", ") + "]}}";
}

// The index sets the tab's place in the window, whatever its place in the file. Scale goes in
// unquoted, so it must be the text of a number.
juce::String tab (int index, const juce::String& component, const juce::String& initialSize, const juce::String& scale = "1.0")
{
    return R"({"version": 3, "tabName": "t", "fnKeyIndex": )" + juce::String (index)
           + R"(, "fnKeySubIndex": 0, "torbinBoundsData": [], "componentName": ")" + component + R"(", "initialSize": ")" + initialSize
           + R"(", "scale": )" + scale + "}";
}

// Imports are pasted in as they are, so the caller writes the quotes and commas between file
// names.
juce::String page (const juce::StringArray& definitions, const juce::StringArray& tabs, const juce::String& imports = "")
{
    return R"({"pageData": {"version": 1, "componentDefinitions": {"version": 2, "importFiles": [)" + imports
           + R"(], "localComponentDefinitions": [)" + definitions.joinIntoString (", ")
           + R"(]}, "info": {"version": 1, "type": "CompleteDescription"}, "tabs": [)" + tabs.joinIntoString (", ") + "]}}";
}

// The strip takes 35 pixels at the top, so the widget's y of 20 becomes 55. The bar, 300 wide, is
// centred: (640 - 300) / 2 = 170.
TEST (PageExpectations, OneTabIsItsSizePlusThePresetStrip)
{
    PageFolder folder;
    const auto f = folder.write (
        "p.json", page ({ definition ("Main", { widget ("K", "Knob", "10 20 30 40") }) }, { tab (0, "Main", "0 0 640 480") }));
    const auto layout = pageexpect::computeLayout (f, 1.0f);
    EXPECT_EQ (layout.windowWidth, 640);
    EXPECT_EQ (layout.windowHeight, 480 + 35);
    EXPECT_EQ (layout.presetBar, juce::Rectangle<int> (170, 3, 300, 30));
    ASSERT_EQ (layout.widgets.size(), 1u);
    EXPECT_EQ (layout.widgets[0].region, juce::Rectangle<int> (10, 55, 30, 40));
}

TEST (PageExpectations, TwoTabsAddTheScrollBar)
{
    // Tabs of 500 x 300 and 400 x 350: a window 500 wide, 350 + 14 + 35 high; listed in the file
    // in the other order, they still stand in index order.
    PageFolder folder;
    const auto f = folder.write (
        "p.json", page ({ definition ("A", {}), definition ("B", {}) }, { tab (1, "B", "0 0 400 350"), tab (0, "A", "0 0 500 300") }));
    const auto layout = pageexpect::computeLayout (f, 1.0f);
    EXPECT_EQ (layout.numTabs, 2);
    EXPECT_EQ (layout.windowWidth, 500);
    EXPECT_EQ (layout.windowHeight, 399);
    EXPECT_EQ (layout.presetBar, juce::Rectangle<int> (100, 3, 300, 30));
}

TEST (PageExpectations, ScaleAppliesToTheRootAndItsWidgets)
{
    // Root (10, 20, 300, 200) at half scale covers 155 x 110; at 0.57 a 1280 x 628 tab covers
    // 729.6 -> 730 by 357.96 -> 358; tab scale 2 on a page of 0.57 draws at 1.14.
    PageFolder folder;
    // "Group" is the type of the widget "G" below, which is how "Inner" comes to lie inside it.
    const auto nested = definition ("Group", { widget ("Inner", "Knob", "5 5 20 20") });
    const auto main = definition (
        "Main", { widget ("Caption", "Label", "0 0 50 10",
                          R"({"version": 1, "type": "Text", "text": "x", "handleName": "Parameter/Named/Cutoff"})"),
                  widget ("G", "Group", "100 40 60 60", R"({"version": 1, "handleName": "Parameter/Named/Cutoff"})"),
                  widget ("Half", "Slider", "0.5 0.5 0.25 0.25", "{}", "Proportional"), widget ("Rel", "Label", "", "{}", "Relative"),
                  widget ("Pop", "KnobOverlay", "0 0 10 10", "{}", "Absolute", "WhenFocussed") });
    const auto small =
        pageexpect::computeLayout (folder.write ("a.json", page ({ main, nested }, { tab (0, "Main", "10 20 300 200") })), 0.5f);
    EXPECT_EQ (small.windowWidth, 155);
    EXPECT_EQ (small.windowHeight, 110 + 35);
    EXPECT_EQ (small.presetBar.getX(), -72); // (155 - 300) / 2 truncates toward zero

    // Five widgets of "Main" and "Inner", which follows its group directly: Caption, G, Inner,
    // Half, Rel, Pop.
    ASSERT_EQ (small.widgets.size(), 6u);
    EXPECT_TRUE (small.widgets[0].fixedText);
    // "G" at (10 + 100, 20 + 40) scaled by 0.5; its child "Inner" 5 further in.
    const auto& g = small.widgets[1];
    EXPECT_EQ (g.name, "G");
    // (10 + 100) / 2 = 55 and (20 + 40) / 2 = 30. The strip's 35 is added after scaling and is not
    // scaled itself.
    EXPECT_EQ (g.region, juce::Rectangle<int> (55, 30 + 35, 30, 30));
    EXPECT_EQ (small.widgets[2].name, "Inner");
    EXPECT_EQ (small.widgets[2].region, juce::Rectangle<int> (57, 32 + 35, 11, 11)); // 57.5..67.5 -> 57..68
    EXPECT_EQ (small.widgets[2].depth, 1);
    // Proportional: half of the root's 300 x 200, from the root's corner.
    EXPECT_EQ (small.widgets[3].region, juce::Rectangle<int> (80, 60 + 35, 38, 25)); // 80..117.5, 60..85
    // A "Relative" widget without bounds is still listed, but its region means nothing:
    // regionKnown has to be asked first.
    EXPECT_FALSE (small.widgets[4].regionKnown);
    EXPECT_TRUE (small.widgets[5].overlay);
    EXPECT_FALSE (small.widgets[5].shownAlways);
    // The caption names "Cutoff" but shows its own text: the group is what shows it.
    EXPECT_EQ (pageexpect::widgetBinding (small, { "Parameter/Named/Cutoff" }), &g);
    EXPECT_EQ (pageexpect::widgetsShowing (small, { "Parameter/Named/Cutoff" }).size(), 1u);
    EXPECT_EQ (pageexpect::widgetBinding (small, { "Parameter/Named/Tape" }), nullptr);
    EXPECT_EQ (pageexpect::findInside (small, g, { "Knob" }), &small.widgets[2]);
    EXPECT_EQ (pageexpect::findInside (small, g, { "Slider" }), nullptr); // "Half" is beside the group, not in it

    const auto touch =
        pageexpect::computeLayout (folder.write ("b.json", page ({ main, nested }, { tab (0, "Main", "0 0 1280 628") })), 0.57f);
    EXPECT_EQ (touch.windowWidth, 730);
    EXPECT_EQ (touch.windowHeight, 358 + 35);

    // This page leaves out the definition of "Group", yet its layout is worked out without an
    // error. 100 x 50 at 2 x 0.57 = 1.14 gives 114 x 57.
    const auto doubled =
        pageexpect::computeLayout (folder.write ("c.json", page ({ main }, { tab (0, "Main", "0 0 100 50", "2") })), 0.57f);
    EXPECT_EQ (doubled.windowWidth, 114);
    EXPECT_EQ (doubled.windowHeight, 57 + 35);
}

// The import names "a.json" among its own imports, and the page also names a file that does not
// exist: neither may hang or fail the layout.
TEST (PageExpectations, DefinitionsComeFromImportsWithThePagesOwnFirst)
{
    PageFolder folder;
    folder.dir.getChildFile ("defs").createDirectory();
    folder.write ("defs/a.json", R"({"componentDefinitions": {"version": 2, "importFiles": ["a.json"], "localComponentDefinitions": [)"
                                     + definition ("Main", { widget ("FromImport", "Knob", "1 1 5 5") }) + ", "
                                     + definition ("Only", { widget ("X", "Knob", "2 2 5 5") }) + "]}}");
    const auto f = folder.write ("p.json", page ({ definition ("Main", { widget ("Own", "Only", "0 0 50 50") }) },
                                                 { tab (0, "Main", "0 0 100 100") }, R"("defs/a.json", "missing.json")"));
    const auto layout = pageexpect::computeLayout (f, 1.0f);
    // "Own" is of type "Only", found just in the import, and brings "X" with it. "FromImport" is
    // absent because the page's own "Main" replaces the imported one whole.
    ASSERT_EQ (layout.widgets.size(), 2u);
    EXPECT_EQ (layout.widgets[0].name, "Own");
    EXPECT_EQ (layout.widgets[1].name, "X");
    EXPECT_EQ (layout.widgets[1].region, juce::Rectangle<int> (2, 37, 5, 5));
}

TEST (PageExpectations, RectangleTextsAndBadFiles)
{
    EXPECT_EQ (pageexpect::parseRectangle ("  5 6 7 8"), juce::Rectangle<float> (5, 6, 7, 8));
    // A number left out at the end reads as 0.
    EXPECT_EQ (pageexpect::parseRectangle ("10 20 30"), juce::Rectangle<float> (10, 20, 30, 0));
    // Commas do not separate numbers here: the result is an empty rectangle, not an error.
    // Semicolons, in the next case, do.
    EXPECT_EQ (pageexpect::parseRectangle ("0, 0, 100, 50"), juce::Rectangle<float> (0, 0, 0, 0));
    EXPECT_EQ (pageexpect::parseRectangle ("1.5;2.5;3;4"), juce::Rectangle<float> (1.5f, 2.5f, 3, 4));

    PageFolder folder;
    // A page file that is cut short or absent throws, unlike a missing import.
    EXPECT_THROW (pageexpect::computeLayout (folder.write ("cut.json", R"({"pageData": {"version": 1, )"), 1.0f), pageexpect::Error);
    EXPECT_THROW (pageexpect::computeLayout (folder.dir.getChildFile ("none.json"), 1.0f), pageexpect::Error);
}
} // namespace
