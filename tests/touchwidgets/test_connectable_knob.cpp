/*
 * Tests a film strip knob and a draggable number slider, each connected to an element that records
 * the calls made on it. Changes on the element's side have to reach the control's range, value,
 * text and drawing while that record stays empty. User input, given as setValue calls or made-up
 * mouse events passed straight to the handlers, has to appear in the record, with drags enclosed
 * in a gesture. Notifications that are posted need the message queue pumped before they can be
 * checked.
 */
#include "touchwidgets/ConnectableKnob.h"

#include "touch/PreloadedAssets.h"
#include "touch/SliderTestUtilities.h"
#include "touchwidgets/FilmStripTestUtilities.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Each event carries the same press point (10, 10) and differs from it by dy alone, so separately
// built press, drag and release events still agree on where the drag started. A negative dy means
// upwards.
juce::MouseEvent mouseAt (juce::Component& c, float dy, juce::ModifierKeys mods = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> down (10.0f, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), down.translated (0.0f, dy), mods, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, down, now, 1, dragged);
}

// Calls paint directly, so the image holds the component's own drawing without its children. The
// image is 20 x 20, the size given for the strip's frames, and the sample lies near its corner.
juce::Colour drawnPixel (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    c.paint (g);
    return image.getPixelAt (2, 2);
}

// Prepares the strip and the element but leaves building the widget to the test, which can first
// change the range, value, validity or style that the widget will find.
struct KnobFixture
{
    KnobFixture()
    {
        strips.write ("knob.png", 11, 20, 20);
        // The count of 11 has to agree with the number of frames written above.
        assets.preloadFilmStrip (11, "knob.png", strips.folder);
        data.filmStrip = "knob.png";
        data.handleName = "Level";
        element = model.add ("Level");
    }

    std::unique_ptr<ConnectableKnob> build()
    {
        // Resolved on each build, after the test has finished setting up data and model.
        handles = handlesFor (data, model);
        return std::make_unique<ConnectableKnob> (BoundsData(), data, assets, handles);
    }

    StripFolder strips;
    PreloadedAssets assets { std::make_shared<AssetsCacheNonCaching>() };
    ConnectableKnob::Data data;
    BoundDataModel model;
    std::shared_ptr<BoundElement> element;
    ComponentHandles handles;
};
} // namespace

TEST (ConnectableKnob, ShowsTheElementsValueTextAndRangeWithoutWritingBack)
{
    KnobFixture f;
    f.element->range = { -10.0, 10.0 };
    f.element->fineIncrement = 0.5;
    f.element->value = 5.0; // outside the knob's first range 0..1: kept because the range goes first
    f.data.showsTooltip = true;
    f.data.sliderStyle = DefinitionNames::KnobSliderStyle::horizontal;
    auto w = f.build();
    auto& knob = w->getKnob();

    EXPECT_EQ (knob.getValue(), 5.0);
    EXPECT_EQ (knob.getMinimum(), -10.0);
    // The drag interval is the element's fine increment.
    EXPECT_EQ (knob.getInterval(), 0.5);
    EXPECT_EQ (knob.text.get(), "5.000 u");
    EXPECT_TRUE (knob.getShowsValuePopup());
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalDrag);
    // 5.0 lies 15 above the start of a range 20 wide, and 15 / 20 = 0.75.
    EXPECT_EQ (drawnPixel (knob), StripFolder::frameColour (8)); // 0.75 of 11 frames
    // Setting range, value and text while building must not be mistaken for user input.
    EXPECT_TRUE (f.element->calls.empty());

    f.element->changeValue (-10.0);
    EXPECT_EQ (knob.getValue(), -10.0);
    EXPECT_EQ (drawnPixel (knob), StripFolder::frameColour (0));
    EXPECT_TRUE (f.element->calls.empty());
}

// Values the element pushes bring their text along; a range change shows everything again.
TEST (ConnectableKnob, PushedValuesBringTheirTextAndRangesEverything)
{
    KnobFixture f;
    f.element->range = { -10.0, 10.0 };
    f.data.showsTooltip = true;
    auto w = f.build();
    auto& knob = w->getKnob();
    for (double v : { -10.0, 2.5, 7.0 })
        f.element->changeValue (v);
    EXPECT_EQ (knob.getValue(), 7.0);
    EXPECT_EQ (knob.text.get(), "7.000 u");

    // A range change with a new value: the range goes first, so the value is not cut to the old one.
    f.element->value = -15.0;
    f.element->changeRange ({ -20.0, 20.0 });
    // With the value applied first, -15 would have been limited to the old minimum of -10.
    EXPECT_EQ (knob.getValue(), -15.0);
    EXPECT_EQ (knob.text.get(), "-15.000 u");
    EXPECT_EQ (knob.getMinimum(), -20.0);
    EXPECT_TRUE (f.element->calls.empty());
}

TEST (ConnectableKnob, InvalidElementShowsFrameZeroAndWritesNothing)
{
    KnobFixture f;
    f.element->valid = false;
    f.element->value = 0.8;
    auto w = f.build();
    auto& knob = w->getKnob();
    // 0.8 snapped to the fallback interval of 1 would read 1.0, so 0.0 shows that the invalid
    // element's value is not used at all.
    EXPECT_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 1.0);
    EXPECT_EQ (drawnPixel (knob), StripFolder::frameColour (0));
    // A real change from 0 to 1 with a synchronous notification, so the knob's change handling has
    // run by the next line and nothing needs pumping.
    knob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_TRUE (f.element->calls.empty());
}

TEST (ConnectableKnob, UserValuesAndAltResetGoToTheElement)
{
    KnobFixture f;
    f.element->value = 0.4;
    auto w = f.build();
    auto& knob = w->getKnob();

    knob.setValue (0.6, juce::sendNotificationSync);
    EXPECT_EQ (f.element->calls, std::vector<std::string> ({ "setValue 0.6000" }));

    f.element->calls.clear();
    knob.mouseDown (mouseAt (knob, 0.0f, juce::ModifierKeys::altModifier)); // default 0, told asynchronously
    // The reset's notification is posted, so the element hears of it while the queue is pumped.
    // The assertion also makes sure that this pumping succeeded.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (f.element->calls, std::vector<std::string> ({ "setValue 0.0000" }));

    f.element->calls.clear();
    knob.mouseDown (mouseAt (knob, 0.0f));
    knob.mouseDrag (mouseAt (knob, -40.0f, {}, true));
    knob.mouseUp (mouseAt (knob, -40.0f, {}, true));
    // Gesture on, at least one value, gesture off. How far 40 pixels turn the knob depends on the
    // slider's sensitivity, so the test fixes the order and the direction but not the amount.
    ASSERT_GE (f.element->calls.size(), 3u);
    EXPECT_EQ (f.element->calls.front(), "gesture on");
    EXPECT_EQ (f.element->calls.back(), "gesture off");
    EXPECT_GT (f.element->value, 0.0);
}

TEST (ConnectableKnob, WithoutAFilmStripItIsAnEmptyKnob)
{
    KnobFixture f;
    f.data.filmStrip = {};
    auto w = f.build();
    EXPECT_EQ (w->getKnob().getFrameCount(), 0);
    // The colour is ignored: the point is that painting with no frames gets through.
    drawnPixel (w->getKnob());
    // A style value of 9 also has to give a usable drag style, here the vertical one.
    EXPECT_EQ (ConnectableKnob::dragStyleFor ((DefinitionNames::KnobSliderStyle) 9), juce::Slider::RotaryVerticalDrag);
}

TEST (ConnectableEditNumberSlider, DragsByFineIncrementsInOneGestureAndShowsTheElementText)
{
    BoundDataModel model;
    auto element = model.add ("Data");
    element->range = { 0.0, 100.0 };
    element->fineIncrement = 0.5;
    element->value = 20.0;
    ConnectableEditNumberSlider::Data data;
    data.textStyle.colour = juce::Colours::yellow;
    data.textStyle.justification = juce::Justification::centred;
    // This widget is built without an assets cache, as its data names no images.
    PreloadedAssets assets (nullptr);
    auto handles = handlesFor (data, model);
    ConnectableEditNumberSlider widget (BoundsData(), data, assets, handles);
    auto& slider = widget.getSlider();
    slider.setBounds (0, 0, 60, 20);

    EXPECT_EQ (slider.getText(), "20.000 u");
    EXPECT_EQ (slider.findColour (juce::Label::textColourId), juce::Colours::yellow);
    EXPECT_EQ (slider.getJustificationType(), juce::Justification (juce::Justification::centred));

    slider.mouseDown (mouseAt (slider, 0.0f));
    slider.mouseDrag (mouseAt (slider, -10.0f, {}, true));
    slider.mouseDrag (mouseAt (slider, -20.0f, {}, true));
    slider.mouseUp (mouseAt (slider, -20.0f, {}, true));
    // Each pixel upwards adds one fine increment of 0.5: 10 pixels make 20 + 5 = 25, and 20 pixels
    // make 30. Both drags share the gesture opened by the press.
    EXPECT_EQ (element->calls, std::vector<std::string> ({ "gesture on", "setValue 25.0000", "setValue 30.0000", "gesture off" }));
    EXPECT_EQ (slider.getText(), "30.000 u");
    EXPECT_FALSE (slider.isBeingEdited());

    slider.mouseUp (mouseAt (slider, 0.0f)); // a click opens no editor
    EXPECT_FALSE (slider.isBeingEdited());
}

TEST (ConnectableEditNumberSlider, AltClickSetsZeroClampedIntoTheRange)
{
    BoundDataModel model;
    auto element = model.add ("Data");
    element->range = { 1.0, 10.0 };
    element->fineIncrement = 1.0;
    element->value = 6.0;
    ConnectableEditNumberSlider::Data data;
    PreloadedAssets assets (nullptr);
    auto handles = handlesFor (data, model);
    ConnectableEditNumberSlider widget (BoundsData(), data, assets, handles);
    auto& slider = widget.getSlider();

    slider.mouseDown (mouseAt (slider, 0.0f, juce::ModifierKeys::altModifier));
    slider.mouseUp (mouseAt (slider, 0.0f, juce::ModifierKeys::altModifier));
    // Zero lies below the range 1 to 10, so its lower end is written. The write is enclosed in a
    // gesture here, whereas the knob's Alt press records the value alone.
    EXPECT_EQ (element->calls, std::vector<std::string> ({ "gesture on", "setValue 1.0000", "gesture off" }));

    element->changeValidity (false);
    // Called by hand to show that a value notice for an invalid element leaves the text empty
    // instead of bringing back the old number.
    widget.valueChanged (element);
    EXPECT_EQ (slider.getText(), "");
}

// A value the element pushes in reaches the slider's value listeners at once and is not written
// back; nothing is left for the message loop (a host moving every knob would otherwise post a
// message per knob and tick).
TEST (ConnectableKnob, AnElementValueReachesTheSlidersValueListenersAtOnce)
{
    KnobFixture f;
    f.element->value = 0.2;
    auto w = f.build();
    auto& knob = w->getKnob();

    // Keeps the values in order of arrival, so a repeated or late notice shows up as an extra
    // entry.
    struct Heard : juce::Value::Listener
    {
        void valueChanged (juce::Value& v) override { values.push_back ((double) v.getValue()); }
        std::vector<double> values;
    } heard;
    // A copied juce::Value shares its source with the original, so this one hears the slider's
    // changes, and the listener is registered on an object the test owns.
    juce::Value position (knob.getValueObject());
    position.addListener (&heard);

    // The second 0.7 is no change and has to stay silent, so three pushes make two notices.
    for (const double v : { 0.7, 0.7, 0.3 })
        f.element->changeValue (v);
    ASSERT_EQ (heard.values.size(), 2u) << "each new value, told once";
    EXPECT_NEAR (heard.values[0], 0.7, 1.0e-9);
    EXPECT_NEAR (heard.values[1], 0.3, 1.0e-9);
    EXPECT_NEAR (knob.getValue(), 0.3, 1.0e-9);
    // Delivers whatever may have been posted meanwhile; without it a second, asynchronous notice
    // would go unseen.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (heard.values.size(), 2u) << "nothing more arrives later";
    EXPECT_TRUE (f.element->calls.empty()) << "nothing written back";

    // The user's own moves still reach the element, once each.
    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (f.element->calls, std::vector<std::string> ({ "setValue 0.5000" }));
    position.removeListener (&heard);
}
