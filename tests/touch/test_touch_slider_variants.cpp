/*
 * Checks the sliders that carry a larger twin of themselves in an overlay: how it opens and
 * closes, where it is placed, and how the two stay equal. A double tap or enter on the control
 * asks the OverlaySupport to show a container, and enter or loss of focus on the overlay asks to
 * close it. Values run both ways between the twins, while settings are made on the control and
 * passed on to the overlay. RecordingOverlaySupport writes down the requests where a test needs to
 * see them; the other tests use NullOverlaySupport.
 */
#include "touch/TouchSliderVariants.h"

#include "touch/SliderTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
constexpr int enterKey = 11;

// Builds the event by hand for handlers that are called directly, without a window. The component
// serves as both event component and originator, and the last two arguments say two clicks and no
// dragging.
juce::MouseEvent mouseEventOn (juce::Component& c)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);
}

// The knob is given a plain pointer to the support and does not own it. The tests declare the
// support first, so it is destroyed after the knob.
std::unique_ptr<TouchKnobWithoutHeader> makeKnob (OverlaySupport* support, int polarity = TouchSliderTypes::Unipolar)
{
    auto knob =
        std::make_unique<TouchKnobWithoutHeader> (support, 0.0, 1.0, 0.0, 1.0, "Cutoff", TouchSliderTypes::Linear, polarity, true, nullptr);
    // At 80 by 80 the point (40, 40) used by the tests is the middle of the knob.
    knob->setBounds (0, 0, 80, 80);
    return knob;
}
} // namespace

// The container is 620 square with its centre at 330 + 310 = 640 and 90 + 310 = 400. The overlay
// takes 80 % of it, 496 pixels, which leaves a margin of 62 on each side, while the touch target
// fills the whole container.
TEST (TouchSliderWithOverlay, ADoubleTapShowsTheOverlayCentredOnTheEditor)
{
    RecordingOverlaySupport support;
    auto knob = makeKnob (&support);
    PointerDriver pointer (knob->getGesturesProcessor(), *knob);
    pointer.doubleClick ({ 40, 40 });

    ASSERT_EQ (support.shown.size(), 1u);
    EXPECT_EQ (support.shown[0], &knob->getOverlayContainer());
    EXPECT_EQ (support.shownBounds[0], juce::Rectangle<int> (330, 90, 620, 620));
    EXPECT_EQ (knob->getOverlay().getBounds(), juce::Rectangle<int> (62, 62, 496, 496));
    EXPECT_EQ (knob->getOverlayTarget().getBounds(), juce::Rectangle<int> (0, 0, 620, 620));
    EXPECT_TRUE (knob->isOverlayOpen());

    // A second double tap must not ask the support again, or the same container would be shown
    // twice.
    pointer.doubleClick ({ 40, 40 }); // already open
    EXPECT_EQ (support.shown.size(), 1u);

    // Enter on the overlay closes it; the support hides the overlay's component.
    knob->getOverlay().handleHWKey (enterKey);
    EXPECT_FALSE (knob->isOverlayOpen());
    // What is shown is the container, but what is hidden is the overlay inside it, so the two
    // lists hold different components.
    EXPECT_EQ (support.hidden, (std::vector<juce::Component*> { &knob->getOverlay() }));

    // This works only because the overlay was closed above; while it is open, a request to open is
    // dropped.
    knob->handleHWKey (enterKey); // enter on the control opens like a double tap
    EXPECT_EQ (support.shown.size(), 2u);
}

// The overlay sits in the middle of its container: 52 + 669 + 52 = 773 across and 83 + 210 + 83 =
// 376 down. The mixer pad slider comes from a factory function but has to ask for the same
// container bounds.
TEST (TouchSliderWithOverlay, TheBarSliderOverlayIsWiderThanItIsHigh)
{
    RecordingOverlaySupport support;
    TouchHorizontalBarSlider bar (&support, 0.0, 1.0, 0.0, 1.0, "Level", TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true,
                                  nullptr, true);
    bar.handleDoubleTapped();
    ASSERT_EQ (support.shownBounds.size(), 1u);
    EXPECT_EQ (support.shownBounds[0], juce::Rectangle<int> (254, 212, 773, 376));
    EXPECT_EQ (bar.getOverlay().getBounds(), juce::Rectangle<int> (52, 83, 669, 210));

    auto pad = makeTouchHorizontalBarMixerPadSlider (&support, 0.0f, 1.0f, 0.0f, 1.0f, "Pad");
    pad->handleDoubleTapped();
    // Both sliders share one support, so the pad's request is the second entry.
    ASSERT_EQ (support.shownBounds.size(), 2u);
    EXPECT_EQ (support.shownBounds[1], juce::Rectangle<int> (254, 212, 773, 376));
}

// The switch has to block both ways in, the double tap and the enter key.
TEST (TouchSliderWithOverlay, WithTheOverlayDisabledNothingOpens)
{
    RecordingOverlaySupport support;
    auto knob = makeKnob (&support);
    knob->setOverlayEnabled (false);
    PointerDriver (knob->getGesturesProcessor(), *knob).doubleClick ({ 40, 40 });
    knob->handleHWKey (enterKey);
    EXPECT_TRUE (support.shown.empty());
    EXPECT_FALSE (knob->isOverlayOpen());
}

// The reset value of a bipolar knob is the middle of its range, 0.5 here. A unipolar knob has
// none, so a double click leaves its 0.9 alone.
TEST (TouchSliderWithOverlay, ADoubleClickResetsABipolarKnobOverlayOnly)
{
    NullOverlaySupport support;
    auto bipolar = makeKnob (&support, TouchSliderTypes::Bipolar);
    auto unipolar = makeKnob (&support, TouchSliderTypes::Unipolar);
    for (auto* knob : { bipolar.get(), unipolar.get() })
    {
        knob->value.set (0.9);
        EXPECT_DOUBLE_EQ (knob->getOverlay().value.get(), 0.9); // the twins follow each other
    }

    bipolar->getOverlay().mouseDoubleClick (mouseEventOn (bipolar->getOverlay()));
    unipolar->getOverlay().mouseDoubleClick (mouseEventOn (unipolar->getOverlay()));
    // Read from the knob although the click went to the overlay, so this also shows that the reset
    // travels back.
    EXPECT_DOUBLE_EQ (bipolar->value.get(), 0.5);
    EXPECT_DOUBLE_EQ (unipolar->value.get(), 0.9);
}

// Each twin follows the other, which could send a change round in circles or announce it twice.
// Equal edit lists on both sides show that one move gives one edit on each.
TEST (TouchSliderWithOverlay, DraggingTheOverlayEditsBothControlsOncePerChange)
{
    NullOverlaySupport support;
    auto knob = makeKnob (&support);
    auto& overlay = knob->getOverlay();
    // A rotary control ignores drags, so without a direction the moves below would do nothing.
    overlay.setDirection (TouchSliderTypes::vertical); // drag the zoomed knob up and down
    overlay.setBounds (0, 0, 100, 100);
    // Set on the knob only; the overlay that is dragged gets it from there.
    knob->setFineStep (0.01);

    Trackable receiver;
    std::vector<double> onPage, onOverlay;
    knob->valueEdited.connect (&receiver, [&] (const double& v) { onPage.push_back (v); });
    overlay.valueEdited.connect (&receiver, [&] (const double& v) { onOverlay.push_back (v); });

    PointerDriver pointer (overlay.getGesturesProcessor(), overlay);
    pointer.press ({ 50, 90 });
    pointer.dragTo ({ 50, 70 });
    // The same point again gives the same value, so it adds no edit. From y = 90 the moves give 20
    // and then 30 of 100 pixels, the values 0.2 and 0.3, and so two edits in all.
    pointer.dragTo ({ 50, 70 });
    pointer.dragTo ({ 50, 60 });
    pointer.release ({ 50, 60 });

    EXPECT_EQ (onOverlay.size(), 2u);
    EXPECT_EQ (onPage, onOverlay);
    EXPECT_NEAR (knob->value.get(), 0.3, 1e-9);
    // Exact equality is meant here: the twins hold the same double, not two results that were
    // rounded separately.
    EXPECT_EQ (knob->value.get(), overlay.value.get());
}

// The target is a separate component beside the knob, not a child of it, so it doesn't vanish with
// the knob by itself. The knob has to switch it along with its own enabled and visible state.
TEST (TouchSliderWithOverlay, DisablingMakesItFaintHidesItsTargetAndIgnoresClicks)
{
    NullOverlaySupport support;
    juce::Component parent;
    parent.setBounds (0, 0, 200, 200);
    auto knob = makeKnob (&support);
    parent.addAndMakeVisible (*knob);
    TouchTarget target;
    parent.addAndMakeVisible (target);
    knob->setTouchTarget (&target);
    EXPECT_TRUE (target.isVisible());

    knob->setEnabled (false);
    EXPECT_NEAR (knob->getAlpha(), 0.3f, 1.0f / 255.0f); // JUCE keeps the alpha in a byte
    EXPECT_FALSE (target.isVisible());
    // Failing the hit test makes JUCE look past the knob, so a click there goes to whatever lies
    // behind it.
    EXPECT_FALSE (knob->hitTest (40, 40));
    EXPECT_FALSE (knob->enabledState.get());

    knob->setEnabled (true);
    EXPECT_FLOAT_EQ (knob->getAlpha(), 1.0f);
    EXPECT_TRUE (target.isVisible());
    EXPECT_TRUE (knob->hitTest (40, 40));
    EXPECT_TRUE (knob->enabledState.get());

    knob->setVisible (false);
    EXPECT_FALSE (target.isVisible());
}

// The overlay would work with other limits, steps or texts than the control if a setter forgot to
// pass its value on. A new setter on the control needs the same forwarding and a check here.
TEST (TouchSliderWithOverlay, SettersReachTheOverlay)
{
    NullOverlaySupport support;
    TouchHorizontalBarSlider bar (&support, 0.0, 1.0, 0.0, 1.0, "Level", TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true,
                                  nullptr, true);
    auto& overlay = bar.getOverlay();
    bar.setRange (-1.0, 2.0);
    EXPECT_EQ (overlay.getMinimum(), -1.0);
    EXPECT_EQ (overlay.getMaximum(), 2.0);
    bar.setDisplayMinimum (-10.0);
    bar.setDisplayMaximum (20.0);
    bar.setStep (0.5);
    bar.setFineStep (0.05);
    bar.setScaleType (TouchSliderTypes::SquareLaw);
    EXPECT_EQ (overlay.getDisplayMinimum(), -10.0);
    EXPECT_EQ (overlay.getDisplayMaximum(), 20.0);
    EXPECT_EQ (overlay.getStep(), 0.5);
    EXPECT_EQ (overlay.getFineStep(), 0.05);
    EXPECT_EQ (overlay.getScaleType(), TouchSliderTypes::SquareLaw);

    bar.setShowValueText (false);
    EXPECT_FALSE (overlay.isShowingValueText());
    // The text given here reaches the label as it is, even though the value text has just been
    // switched off.
    bar.setValueText ("abc");
    EXPECT_EQ (overlay.getValueLabel().getText(), "abc");

    bar.setHeaderText ("LEVEL");
    EXPECT_EQ (bar.getHeaderText(), "LEVEL");
    // The overlay is handed out as a type without header access. The cast to a reference throws if
    // the overlay has no header, which fails the test.
    EXPECT_EQ (dynamic_cast<ControlWithHeader&> (overlay).getHeaderText(), "LEVEL");

    bar.setDirection (TouchSliderTypes::vertical); // bars stay horizontal
    EXPECT_EQ (bar.getDirection(), TouchSliderTypes::horizontal);
}

// Enter has two meanings: with an entry under way it ends the typing, and only otherwise does it
// ask to close. That is why the second enter leaves the count at 1.
TEST (TouchSliderOverlay, EnterAndFocusLeavingAskToClose)
{
    TouchSliderOverlay overlay (0.0, 1.0, 0.0, 1.0, TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true);
    int closes = 0;
    Trackable receiver;
    overlay.closeRequested.connect (&receiver, [&] { ++closes; });

    overlay.handleHWKey (enterKey);
    EXPECT_EQ (closes, 1);
    overlay.handleHWKey (3); // typing starts, so enter now ends the typing instead
    overlay.handleHWKey (enterKey);
    EXPECT_EQ (closes, 1);

    // Losing the focus counts as a request to close as well, so a click elsewhere is enough to
    // dismiss the overlay.
    overlay.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (closes, 2);
    EXPECT_TRUE (overlay.highlightSuppressed);
}

// In these layouts the painter and the label overlap: the bar is painted from 33 to 62 while its
// label starts at 37 and runs to 100. Unlike in the base slider, the painter area is therefore not
// simply what the label leaves over.
TEST (TouchSliderLayouts, LabelsAndPainterAreasByFractionsOfTheSize)
{
    NullOverlaySupport support;
    TouchHorizontalBarSlider bar (&support, 0.0, 1.0, 0.0, 1.0, "Level", TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true,
                                  nullptr, true);
    bar.setSize (300, 100);
    EXPECT_EQ (bar.getPainterArea(), juce::Rectangle<int> (0, 33, 300, 29));
    EXPECT_EQ (bar.getValueLabel().getBounds(), juce::Rectangle<int> (0, 37, 300, 63));

    auto pad = makeTouchHorizontalBarMixerPadSlider (&support, 0.0f, 1.0f, 0.0f, 1.0f, "Pad");
    pad->setSize (200, 100);
    EXPECT_EQ (pad->getPainterArea(), juce::Rectangle<int> (0, 0, 200, 36));
    EXPECT_EQ (pad->getValueLabel().getBounds(), juce::Rectangle<int> (0, 30, 200, 70));
    EXPECT_EQ (pad->getValueLabel().getJustificationType(), juce::Justification::left);

    TouchKnobWithHeaderOverlay knobOverlay (0.0, 1.0, 0.0, 1.0, "Cutoff", TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true);
    knobOverlay.setSize (496, 496);
    // The label is half as wide as the knob and centred: 496 / 4 = 124 on the left and 248 wide.
    EXPECT_EQ (knobOverlay.getValueLabel().getBounds(), juce::Rectangle<int> (124, 232, 248, 59));
    EXPECT_EQ (knobOverlay.getDirection(), TouchSliderTypes::rotary);
    EXPECT_FALSE (knobOverlay.getResetValue().has_value());
}
