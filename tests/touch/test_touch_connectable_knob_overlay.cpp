/*
 * Builds the overlay widget over a fake element and checks the control it makes: which class each
 * overlay type gives, how keys, double clicks and drags act on it, and what it draws. The fixture
 * adds an element under the name in the data record, and build() resolves the handles from that
 * model before creating the widget. Tests then change the element and read the control, or drive
 * the control and read the element's value and its log of calls.
 */
#include "touch/FaderImages.h"
#include "touch/PreloadedAssets.h"
#include "touch/TouchConnectableKnobOverlay.h"
#include "touch/TouchLookAndFeel.h"

#include "touch/DefinitionTestUtilities.h"
#include "touch/SliderTestUtilities.h"
#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using OverlayType = DefinitionNames::KnobOverlayType;
constexpr int signKey = 10, enterKey = 11;

// Owns everything the widget is built from. The widget is declared last so that it is destroyed
// first, while the model, assets and page support still exist.
struct BoundOverlay
{
    explicit BoundOverlay (TouchConnectableKnobOverlay::Data d) : data (std::move (d))
    {
        // Added under the record's own handle name, so that the handles made in build() find it.
        // With a range of 0 to 1, 0.4 is both the value and its position along the range.
        element = model.add (data.handleName);
        element->range = element->displayRange = { 0.0, 1.0 };
        element->value = 0.4;
    }

    // Creates the widget from the record as it stands now. A second call would replace the widget,
    // so a reference returned earlier must not be used after it.
    TouchConnectableKnobOverlay& build (std::vector<TouchConnectableOverlay::Action> actions = {})
    {
        auto handles = handlesFor (data, model);
        widget = std::make_unique<TouchConnectableKnobOverlay> (BoundsData(), data, assets, handles, actions, &pageSupport);
        return *widget;
    }

    TouchConnectableKnobOverlay::Data data;
    BoundDataModel model;
    std::shared_ptr<BoundElement> element;
    PreloadedAssets assets { nullptr };
    NullOverlaySupport pageSupport;
    std::unique_ptr<TouchConnectableKnobOverlay> widget;
};

TouchConnectableKnobOverlay::Data overlayData (OverlayType type, int scaleType = (int) DefinitionNames::ScaleType::linear)
{
    TouchConnectableKnobOverlay::Data d;
    d.overlayType = type;
    d.scaleType = (DefinitionNames::ScaleType) scaleType;
    d.handleName = "Level";
    return d;
}

juce::MouseEvent doubleClickOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now,
                             2, false);
}
} // namespace

TEST (TouchConnectableKnobOverlay, AVersionOneRecordIsAUnipolarLinearKnobWithHeader)
{
    BoundOverlay o (std::get<TouchConnectableKnobOverlay::Data> (
        DefinitionTest::readData ("KnobOverlay", "{'version': 1, 'actions': [], 'handleName': 'Level'}")));
    auto& control = o.build().getControl();
    ASSERT_NE (dynamic_cast<TouchKnobWithHeaderOverlay*> (&control), nullptr);
    EXPECT_EQ (control.getScaleType(), TouchSliderTypes::Linear);
    EXPECT_EQ (control.getPolarity(), TouchSliderTypes::Unipolar);
    EXPECT_FALSE (control.getResetValue().has_value());

    // Minus signs are shown: a negative display value keeps its sign.
    control.setDisplayMinimum (-1.0);
    control.value.set (0.0);
    EXPECT_EQ (control.getValueText(), "-1.00");
}

TEST (TouchConnectableKnobOverlay, ControlsByOverlayType)
{
    struct Case
    {
        int type;
        std::function<bool (TouchSliderOverlay*)> isExpected;
    };
    // Type 1 is matched with typeid because dynamic_cast would also accept classes derived from
    // it. Type 12 lies beyond the run of 0 to 7 and must give the same knob with header as type 0.
    const Case cases[] = {
        { 0, [] (TouchSliderOverlay* c) { return dynamic_cast<TouchKnobWithHeaderOverlay*> (c) != nullptr; } },
        { 1, [] (TouchSliderOverlay* c) { return typeid (*c) == typeid (MostKeyPressSwallower<TouchSliderOverlay>); } },
        { 2, [] (TouchSliderOverlay* c) { return dynamic_cast<TouchHorizontalBarSliderOverlay*> (c) != nullptr; } },
        { 3, [] (TouchSliderOverlay* c) { return dynamic_cast<TouchFaderCapGenericOverlay*> (c) != nullptr; } },
        { 4, [] (TouchSliderOverlay* c) { return dynamic_cast<TouchFaderCapMidiOverlay*> (c) != nullptr; } },
        { 5, [] (TouchSliderOverlay* c) { return dynamic_cast<TouchFaderCapVolumeOverlay*> (c) != nullptr; } },
        { 6, [] (TouchSliderOverlay* c) { return dynamic_cast<TouchFaderThresholdArrowOverlay*> (c) != nullptr; } },
        { 7, [] (TouchSliderOverlay* c) { return dynamic_cast<TouchFaderCapMinimalOverlay*> (c) != nullptr; } },
        { 12, [] (TouchSliderOverlay* c) { return dynamic_cast<TouchKnobWithHeaderOverlay*> (c) != nullptr; } },
    };
    for (const auto& c : cases)
    {
        BoundOverlay o (overlayData ((OverlayType) c.type));
        auto& control = o.build().getControl();
        EXPECT_TRUE (c.isExpected (&control)) << c.type;
        EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (392, 152, 496, 496)) << c.type;
        EXPECT_FALSE (control.isShowingValueText());
        EXPECT_DOUBLE_EQ (control.value.get(), 0.4);
    }
}

TEST (TouchConnectableKnobOverlay, DigitKeysDoNothingAndEnterRunsTheFocusLostActionsOnce)
{
    for (int type = 0; type <= 7; ++type)
    {
        std::vector<std::string> ran;
        BoundOverlay o (overlayData ((OverlayType) type));
        // Two focus lost actions stand around one of another type, which shows both that their
        // order is kept and that the other type is left out.
        auto& widget =
            o.build ({ { TouchConnectableOverlay::focusLostAction, [&] (const juce::Component*) { ran.push_back ("hide"); } },
                       { TouchConnectableOverlay::invalidAction, [&] (const juce::Component*) { ran.push_back ("other"); } },
                       { TouchConnectableOverlay::focusLostAction, [&] (const juce::Component*) { ran.push_back ("after"); } } });
        auto& control = widget.getControl();
        control.setDisplayMinimum (-1.0); // so that the sign key would be accepted
        const auto textBefore = control.getValueLabel().getText();
        for (int key : { 1, 2, signKey, -3 })
            control.handleHWKey (key);
        EXPECT_FALSE (control.isTyping()) << type;
        EXPECT_EQ (control.getValueLabel().getText(), textBefore);
        EXPECT_TRUE (ran.empty());

        control.handleHWKey (enterKey);
        EXPECT_EQ (ran, (std::vector<std::string> { "hide", "after" })) << type;
        EXPECT_DOUBLE_EQ (o.element->value, 0.4);
    }
}

TEST (TouchConnectableKnobOverlay, ActionsThatHideTheOverlayDoNotRunTwice)
{
    int runs = 0;
    BoundOverlay o (overlayData (OverlayType::knobWithHeader));
    // Declared ahead of the handler, which captures it by reference; it is filled in once build
    // returns and read when the handler runs.
    TouchConnectableKnobOverlay* widget = nullptr;
    widget = &o.build ({ { TouchConnectableOverlay::focusLostAction, [&] (const juce::Component*)
                           {
                               ++runs;
                               widget->getControl().focusLost (juce::Component::focusChangedDirectly); // hiding drops the focus
                           } } });
    // Enter starts the run, and the handler's focusLost call asks for another from inside it. That
    // request has to be dropped, or the handler would call itself without end.
    widget->getControl().handleHWKey (enterKey);
    EXPECT_EQ (runs, 1);
}

TEST (TouchConnectableKnobOverlay, AVolumeFaderDoubleClickedReturnsToZeroDecibels)
{
    BoundOverlay volume (overlayData (OverlayType::faderCapVolume, TouchSliderTypes::SquareLaw));
    auto& fader = volume.build().getControl();
    fader.mouseDoubleClick (doubleClickOn (fader));
    // Squared, 0.70794576 is about 0.5012, a gain of -6.0 dB, so under the square law the 0.00dB
    // point lies 6 dB below the top of the range.
    EXPECT_FLOAT_EQ ((float) volume.element->value, 0.70794576f);
    EXPECT_EQ (fader.getValueText(), "0.00dB");

    // A generic fader on the linear scale has no value to return to, so the double click must
    // cause neither a gesture nor a write.
    BoundOverlay generic (overlayData (OverlayType::faderCapGeneric));
    auto& plain = generic.build().getControl();
    plain.mouseDoubleClick (doubleClickOn (plain));
    EXPECT_TRUE (generic.element->calls.empty());
}

TEST (TouchConnectableKnobOverlay, FadersDragOverTheTrackLessTheCap)
{
    BoundOverlay o (overlayData (OverlayType::faderCapGeneric));
    auto& fader = o.build().getControl();
    EXPECT_EQ (fader.getDragLength(), 419); // 496 - 77

    // The increment changes after the widget was built, so a rangeChanged notification has to
    // follow to tell the control.
    o.element->fineIncrement = 0.001;
    o.element->notify (&ElementListener::rangeChanged);
    PointerDriver pointer (fader.getGesturesProcessor(), fader);
    pointer.press ({ 600, 600 });
    // Up is towards smaller y. 419 pixels is the whole drag length, a change of +1.0, so 0.4 would
    // become 1.4 and is held at the maximum of 1.0.
    pointer.dragTo ({ 600, 600 - 419 });
    pointer.release ({ 600, 600 - 419 });
    EXPECT_DOUBLE_EQ (o.element->value, 1.0);
    // The drag may write several times, so just the two ends of the log are checked: the gesture
    // opens before the first write and closes after the last.
    EXPECT_EQ (o.element->calls.front(), "gesture on");
    EXPECT_EQ (o.element->calls.back(), "gesture off");

    BoundOverlay arrow (overlayData (OverlayType::faderThresholdArrow));
    EXPECT_EQ (arrow.build().getControl().getDragLength(), 496 - 61);
    BoundOverlay minimal (overlayData (OverlayType::faderCapMinimal));
    EXPECT_EQ (minimal.build().getControl().getDragLength(), 496 - 18);

    fader.setSize (100, 50); // shorter than the cap: the drag still runs forwards
    // 50 - 77 would be -27, and a negative length would turn the drag round, so the length is held
    // at 1.
    EXPECT_EQ (fader.getDragLength(), 1);
}

TEST (TouchConnectableKnobOverlay, AMinimalFaderOnTheLinearScaleDrawsTheMidiScale)
{
    const auto cap = FaderImages::getMinimalCap();
    // Draws a reference picture by hand: the given scale, then the cap at 0.4, the value the
    // fixture's element starts with. The size must match the control's for the images to be
    // compared.
    auto expected = [&] (std::function<void (juce::Graphics&)> scale)
    {
        return TouchTest::render (496, 496,
                                  [&] (juce::Graphics& g)
                                  {
                                      g.setColour (juce::Colour (106, 104, 109));
                                      scale (g);
                                      TouchLookAndFeel::drawFaderCap (g, 496, 496, 0.4, cap);
                                  });
    };
    const auto midi = expected ([&] (juce::Graphics& g) { TouchLookAndFeel::drawMidiScale (g, 496, 496, 18); });
    const auto generic = expected ([&] (juce::Graphics& g) { TouchLookAndFeel::drawGenericScale (g, 496, 496, 18); });
    // If both scales drew the same picture, the comparisons below would pass whichever one the
    // fader used.
    ASSERT_FALSE (TouchTest::imagesEqual (midi, generic));

    BoundOverlay linear (overlayData (OverlayType::faderCapMinimal, TouchSliderTypes::Linear));
    EXPECT_TRUE (TouchTest::imagesEqual (TouchTest::renderComponent (linear.build().getControl()), midi));
    BoundOverlay linearDB (overlayData (OverlayType::faderCapMinimal, TouchSliderTypes::LinearDB));
    EXPECT_TRUE (TouchTest::imagesEqual (TouchTest::renderComponent (linearDB.build().getControl()), generic));
}

TEST (TouchConnectableKnobOverlay, HeadersFollowTheNameOnTheNextValueNotification)
{
    for (auto type : { OverlayType::knobWithHeader, OverlayType::horizontalBarSlider })
    {
        BoundOverlay o (overlayData (type));
        auto& header = dynamic_cast<ControlWithHeader&> (o.build().getControl());
        EXPECT_EQ (header.getHeaderText(), "Level"); // as named, not upper-cased

        o.element->changeName ("Drive");
        // The name change alone leaves the header as it was; the value notification that follows
        // makes it read the name again.
        EXPECT_EQ (header.getHeaderText(), "Level");
        o.element->changeValue (0.5);
        EXPECT_EQ (header.getHeaderText(), "Drive");
    }
}

TEST (TouchConnectableKnobOverlay, AShrinkingRangePullsTheValueAndTheWidgetPassesClicksToItsControl)
{
    BoundOverlay o (overlayData (OverlayType::slider));
    auto& widget = o.build();
    o.element->changeRange ({ 0.0, 0.25 });
    // 0.4 lies above the new maximum, so the control moves to 0.25. The empty call log shows that
    // this is not written back to the element.
    EXPECT_DOUBLE_EQ (widget.getControl().value.get(), 0.25);
    EXPECT_TRUE (o.element->calls.empty());

    bool self = true, children = false;
    widget.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}
