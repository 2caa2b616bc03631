/*
 * Tests the value tooltip, the tagged slider and the film-strip knob and image without opening a
 * window. Mouse events are built by hand and passed straight to the handlers, and painting goes
 * into an off-screen image. A RecordingStrip stands in for the real frames and logs which frames
 * were requested and which areas were painted. Widgets that get an owner's showing state request
 * frames while it is on and let go of them when it turns off; with a null one they hold nothing.
 * Value changes made by the knob's reset arrive through the message loop, so that test has to pump
 * it before it looks.
 */
#include "touchwidgets/FilmStripWidgets.h"

#include "touchwidgets/FilmStripTestUtilities.h"
#include "touchwidgets/TlxLookAndFeel.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Builds a single click at (5, 5) in the component's own coordinates. Press and event share one
// position and time and the dragged flag is false, so the same event serves for mouseDown, mouseUp
// and the wheel.
juce::MouseEvent pressOn (juce::Component& c, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p (5.0f, 5.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now,
                             1, false);
}

// Keeps the tag together with the button state, so one comparison checks which slider reported,
// how often and in which order.
struct MouseStateLog : TaggedSliderListener
{
    void taggedSliderMouseStateChanged (TaggedSlider* s, bool down) override { events.push_back ({ s->getTag(), down }); }
    std::vector<std::pair<int, bool>> events;
};

struct ValueChanges : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { values.push_back (s->getValue()); }
    std::vector<double> values;
};

// A page widget whose showing state the test switches.
struct Owner
{
    Owner() { owner.setVisible (true); }
    void show (bool s) { owner.parentShowing = s; }

    // Must stay above owner: members are initialised in declaration order, and owner's constructor
    // is handed these handles.
    ComponentHandles handles;
    ConnectableNullComponent owner { "owner", handles, BoundsData() };
};

void paintInto (juce::Component& c)
{
    // A widget without a strip can have an empty size, and a JUCE image needs at least one pixel
    // each way.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paint (g);
}

// Stands in for a scrolling parent and keeps the last wheel event as it arrived, in its own
// coordinates.
class WheelCatcher : public juce::Component
{
public:
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        ++wheels;
        lastPosition = e.position;
        lastDelta = w.deltaY;
    }
    int wheels = 0;
    juce::Point<float> lastPosition;
    float lastDelta = 0.0f;
};
} // namespace

// The offsets follow from the cases. In the left half x is the pointer + 24, in the right half the
// pointer - width - 12 (800 - 100 - 12 = 688). In the top half y is the pointer + 6, in the bottom
// half the pointer - height - 6 (700 - 17 - 6 = 677). Only after that is the box moved or cut to
// fit the area: 400 + 24 + 600 would end at 1024, so x goes back to 400.
TEST (TooltipPlacement, OpensAwayFromTheNearerEdgesAndStaysInsideTheArea)
{
    const juce::Rectangle<int> area (0, 0, 1000, 800);
    struct Case
    {
        juce::Point<int> pointer;
        int w;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { { 800, 100 }, 100, { 688, 106, 100, 17 } }, // right half, top half: left of and below the pointer
        { { 200, 700 }, 100, { 224, 677, 100, 17 } }, // left half, bottom half: right of and above
        { { 500, 400 }, 100, { 524, 406, 100, 17 } }, // the centre counts as the left and top halves
        { { 400, 100 }, 600, { 400, 106, 600, 17 } }, // would leave on the right: moved in
        { { 900, 100 }, 1200, { 0, 106, 1000, 17 } }, // wider than the display: cut to it
        { { 20, 795 }, 100, { 44, 772, 100, 17 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TooltipComponent::placeBeside (c.pointer, area, c.w, 17), c.expected) << c.pointer.toString();

    // A second display to the right: halves are its own.
    EXPECT_EQ (TooltipComponent::placeBeside ({ 1400, 100 }, { 1000, 0, 1000, 800 }, 100, 17), juce::Rectangle<int> (1424, 106, 100, 17));
    EXPECT_EQ (TooltipComponent::placeBeside ({ 1600, 100 }, { 1000, 0, 1000, 800 }, 100, 17), juce::Rectangle<int> (1488, 106, 100, 17));
}

TEST (TooltipText, ResizesOnlyWhenVisibleAndTheLengthChanges)
{
    TooltipComponent tip;
    EXPECT_TRUE (tip.isAlwaysOnTop());
    EXPECT_TRUE (tip.isOpaque());
    tip.setBounds (10, 20, 40, 17);
    tip.setText ("abc");
    EXPECT_EQ (tip.getWidth(), 40); // hidden: only stored

    tip.setVisible (true);
    // Same length as "abc", so the width stays at 40 although that was never measured from the
    // text. This keeps the box from jittering while digits change.
    tip.setText ("xyz");
    EXPECT_EQ (tip.getBounds(), juce::Rectangle<int> (10, 20, 40, 17));
    tip.setText ("longer text");
    // The width is the measured text plus 8 px; position and height are left alone.
    EXPECT_EQ (tip.getBounds(), juce::Rectangle<int> (10, 20, tip.getFont().getStringWidth ("longer text") + 8, 17));
    EXPECT_EQ (tip.getText(), "longer text");
}

TEST (TooltipText, IsDrawnWithTheLookAndFeelOfTheSliderItBelongsTo)
{
    // The tooltip lives on the desktop, outside the page whose look-and-feel the slider wears.
    TlxLookAndFeel lookAndFeel;
    juce::Component page;
    page.setLookAndFeel (&lookAndFeel);
    TaggedSlider slider (1);
    // The slider has no look-and-feel of its own and finds the page's through its parent, so it
    // has to be added before the popup is asked.
    page.addAndMakeVisible (slider);
    slider.setValueAndText (0.5f, "-6.0 dB");

    auto& tip = slider.getValuePopup();
    EXPECT_EQ (&tip.getDrawingLookAndFeel(), &lookAndFeel);
    tip.setSize (60, 17);
    juce::Image image (juce::Image::ARGB, 60, 17, true);
    {
        juce::Graphics g (image);
        tip.paintEntireComponent (g, false);
    }
    // The look-and-feel's cream box with the value text in black on it.
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xfffcf9eb));
    // Counts dark pixels inside the one-pixel edge, so an outline cannot pass for text. A loose
    // minimum is used because glyph shapes differ between fonts and platforms.
    int darkPixels = 0;
    for (int y = 1; y < 16; ++y)
        for (int x = 1; x < 59; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.4f)
                ++darkPixels;
    EXPECT_GT (darkPixels, 20);

    // Without an owner (or with one that wears none) it uses its own.
    TooltipComponent alone;
    EXPECT_EQ (&alone.getDrawingLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    page.removeChildComponent (&slider);
    page.setLookAndFeel (nullptr);
}

TEST (TaggedSlider, PushedValuesWaitWhileDraggingButTheTextFollows)
{
    TaggedSlider slider (7);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag); // a press does not move it
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 40, 40);
    MouseStateLog log;
    slider.addListener (&log);

    slider.setValueAndText (0.25f, "25 %");
    EXPECT_EQ (slider.getValue(), 0.25);
    EXPECT_EQ (slider.getValuePopup().getText(), "25 %");

    slider.mouseDown (pressOn (slider));
    EXPECT_TRUE (slider.isBeingDragged());
    // During a drag the finger owns the value: the pushed 0.75 must not pull the slider away from
    // 0.25, while the text and the popup already show "75 %".
    slider.setValueAndText (0.75f, "75 %");
    EXPECT_EQ (slider.getValue(), 0.25);
    EXPECT_EQ (slider.text.get(), "75 %");
    EXPECT_EQ (slider.getValuePopup().getText(), "75 %");
    slider.mouseUp (pressOn (slider));
    EXPECT_FALSE (slider.isBeingDragged());
    EXPECT_EQ (log.events, (std::vector<std::pair<int, bool>> { { 7, true }, { 7, false } }));

    // With the popup switched off a push still sets the value, but the popup keeps its last text.
    slider.setShowsValuePopup (false);
    slider.setValueAndText (0.5f, "50 %");
    EXPECT_EQ (slider.getValue(), 0.5);
    EXPECT_EQ (slider.getValuePopup().getText(), "75 %");
    // The log is declared after the slider and dies first, so it has to be taken off the listener
    // list here.
    slider.removeListener (&log);
}

TEST (FilmStripKnob, FrameIsTheNearestToTheValuesPlaceInTheRange)
{
    struct Case
    {
        float proportion;
        int frames, expected;
    };
    // The place is proportion * (frames - 1), rounded: 0.49 * 63 = 30.87 gives 31 and 0.375 * 4 =
    // 1.5 gives 2. The last case tells this apart from cutting off proportion * frames, where
    // 1.875 would give 1. With one frame or none the answer is 0.
    const Case cases[] = { { 0.5f, 64, 32 }, { 0.49f, 64, 31 }, { 1.0f, 64, 63 }, { 0.0f, 64, 0 },
                           { 0.5f, 1, 0 },   { 0.7f, 0, 0 },    { 0.25f, 5, 1 },  { 0.375f, 5, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (FilmStripKnob::frameForProportion (c.proportion, c.frames), c.expected) << c.proportion << " of " << c.frames;

    auto strip = std::make_shared<RecordingStrip> (11);
    FilmStripKnob knob (0, strip, nullptr);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 30, 20));
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    knob.setValue (0.3);
    paintInto (knob);
    EXPECT_EQ (knob.frameIndex.get(), 3);

    // A range other than 0..1 picks the frame from the value's place in it.
    knob.setRange (-10.0, 10.0, 1.0);
    // The value 5 lies at (5 + 10) / 20 = 0.75 of the range, and 0.75 * 10 = 7.5 rounds to frame
    // 8.
    knob.setValue (5.0);
    paintInto (knob);
    EXPECT_EQ (knob.frameIndex.get(), 8);
    EXPECT_EQ (strip->paintedAreas.back(), juce::Rectangle<int> (0, 0, 30, 20));
    EXPECT_TRUE (strip->requested.empty()); // no owner: nothing is held
}

TEST (FilmStripKnob, WithoutAStripItIsEmptyAndDrawsNothing)
{
    FilmStripKnobWithReset knob (0, nullptr, nullptr);
    EXPECT_EQ (knob.getFrameCount(), 0);
    EXPECT_TRUE (knob.getBounds().isEmpty());
    knob.setSize (10, 10);
    knob.setValue (0.8);
    paintInto (knob);
    EXPECT_EQ (knob.frameIndex.get(), 0);

    FilmStripImage image (nullptr, juce::Colours::red, nullptr);
    // With no strip there are no frames, so the index stays at 0 and paint must cope with the null
    // strip.
    image.setFrameIndex (3);
    EXPECT_EQ (image.frameIndex.get(), 0u);
    image.setSize (4, 4);
    paintInto (image);
}

TEST (FilmStripKnob, FramesAreHeldOnlyWhileTheOwnerShows)
{
    Owner owner;
    auto strip = std::make_shared<RecordingStrip> (64);
    FilmStripKnob knob (0, strip, &owner.owner.showing);

    // Set while the owner is hidden: the index is remembered, but the strip is asked for frame 5
    // only when the owner shows.
    knob.frameIndex = 5;
    EXPECT_TRUE (strip->requested.empty());
    owner.show (true);
    EXPECT_EQ (strip->requested, std::vector<int> ({ 5 }));
    EXPECT_TRUE (knob.isHoldingFrame());
    knob.frameIndex = 9;
    EXPECT_EQ (strip->requested, std::vector<int> ({ 5, 9 }));
    owner.show (false);
    EXPECT_FALSE (knob.isHoldingFrame());
    EXPECT_FALSE (strip->lastFrameHeld());
}

TEST (FilmStripKnob, AltClickResetsEvenWhenDisabledAndStartsNoDrag)
{
    FilmStripKnobWithReset knob (4, std::make_shared<RecordingStrip> (10), nullptr);
    MouseStateLog log;
    ValueChanges changes;
    knob.addListener (&log);
    knob.addListener (&changes);
    // Set silently, so the change list can only contain what the reset causes.
    knob.setValue (0.9, juce::dontSendNotification);
    knob.setResetValue (0.2);
    knob.setEnabled (false);

    knob.mouseDown (pressOn (knob)); // a plain press on a disabled knob does nothing
    EXPECT_FALSE (knob.isBeingDragged());

    knob.mouseDown (pressOn (knob, juce::ModifierKeys::altModifier));
    EXPECT_EQ (knob.getValue(), 0.2);
    EXPECT_TRUE (changes.values.empty()); // told later, from the message loop
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (changes.values, std::vector<double> ({ 0.2 }));
    EXPECT_FALSE (knob.isBeingDragged());
    EXPECT_TRUE (log.events.empty());

    knob.setEnabled (true);
    // The same plain press that was ignored above now starts a drag, which shows that the disabled
    // state, and not the event, stopped it.
    knob.mouseDown (pressOn (knob));
    EXPECT_TRUE (knob.isBeingDragged());
    knob.mouseUp (pressOn (knob));
    EXPECT_EQ (log.events, (std::vector<std::pair<int, bool>> { { 4, true }, { 4, false } }));
    knob.removeListener (&log);
    knob.removeListener (&changes);
}

TEST (FilmStripKnob, TheWheelScrollsTheParent)
{
    WheelCatcher parent;
    parent.setBounds (0, 0, 200, 200);
    FilmStripKnob knob (0, std::make_shared<RecordingStrip> (10), nullptr);
    parent.addAndMakeVisible (knob);
    knob.setTopLeftPosition (50, 60);
    knob.setValue (0.5);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    knob.mouseWheelMove (pressOn (knob), wheel);
    EXPECT_EQ (knob.getValue(), 0.5);
    EXPECT_EQ (parent.wheels, 1);
    // The event is converted to the parent's coordinates on the way: (5, 5) in a knob at (50, 60)
    // becomes (55, 65). The delta is passed on unchanged.
    EXPECT_EQ (parent.lastPosition, juce::Point<float> (55.0f, 65.0f));
    EXPECT_EQ (parent.lastDelta, 0.5f);

    parent.removeChildComponent (&knob);
    knob.mouseWheelMove (pressOn (knob), wheel); // no parent: nothing
    EXPECT_EQ (parent.wheels, 1);
}

TEST (FilmStripImage, TakesIndicesUpToTheFrameCountAndFillsItsBackground)
{
    Owner owner;
    owner.show (true);
    auto strip = std::make_shared<RecordingStrip> (5);
    FilmStripImage image (strip, juce::Colours::red, &owner.owner.showing);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 30, 20));

    // An index equal to the frame count is accepted and means "no frame"; 9 lies beyond it and
    // leaves the index at 5 without a second request.
    image.setFrameIndex (5);
    EXPECT_EQ (image.frameIndex.get(), 5u);
    image.setFrameIndex (9);
    EXPECT_EQ (image.frameIndex.get(), 5u);
    image.setFrameIndex (2);
    EXPECT_EQ (strip->requested, std::vector<int> ({ 5, 2 }));

    // Twice the frame's size each way, to see that the strip is painted over the whole component
    // and not at its natural 30 by 20.
    image.setSize (60, 40);
    juce::Image out (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (out);
        image.setFrameIndex (5); // the painter draws nothing for it: only the background
        image.paint (g);
    }
    EXPECT_EQ (out.getPixelAt (59, 39), juce::Colours::red);
    EXPECT_EQ (strip->paintedAreas.back(), juce::Rectangle<int> (0, 0, 60, 40));

    owner.show (false);
    EXPECT_FALSE (image.isHoldingFrame());
    owner.show (true);
    // Showing again requests the current index afresh, since the hold was given up while hidden.
    EXPECT_EQ (strip->requested.back(), 5);
}
