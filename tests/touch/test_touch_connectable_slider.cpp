/*
 * Checks the slider widget from both ends: which control and painter its data record selects, and
 * how drags and element changes pass between the control and its element. BoundSlider places the
 * widget in a page, and drags are driven through the touch target that lies over it there. Most
 * tests use a fake element that logs each call; the last one uses a plug-in parameter, its queues
 * and a fake wrapper to follow a drag to the processor and automation back.
 */
#include "touch/PreloadedAssets.h"
#include "touch/TouchConnectableSlider.h"

#include "datamodel/FakePluginWrapper.h"
#include "datamodel/PluginWrapperElement.h"
#include "touch/SliderTestUtilities.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using SliderType = DefinitionNames::SliderType;
using Direction = DefinitionNames::SliderDirection;

// A "Slider" widget in a page component, with the element it is bound to.
struct BoundSlider
{
    explicit BoundSlider (SliderType type, Direction direction = Direction::horizontal, const juce::String& elementName = "Level")
    {
        element = model.add (elementName);
        element->range = element->displayRange = { 0.0, 1.0 };
        element->fineIncrement = 0.1;
        element->value = 0.4;
        data.handleName = elementName;
        data.sliderType = type;
        data.direction = direction;
        build();
    }

    // Makes a new widget from the record and element as they are now, so a test can change either
    // and call it again. The former widget is destroyed, and references to its slider or touch
    // target end with it.
    void build()
    {
        auto handles = handlesFor (data, model);
        BoundsData bounds;
        bounds.bounds = { 10.0f, 10.0f, 200.0f, 100.0f };
        widget = std::make_unique<TouchConnectableSlider> (bounds, data, assets, handles);
        page.setBounds (0, 0, 400, 300);
        page.addAndMakeVisible (*widget); // placed by its bounds record
    }

    TouchTarget& target() { return *widget->getTouchTarget(); }

    BoundDataModel model;
    std::shared_ptr<BoundElement> element;
    TouchConnectableSlider::Data data;
    PreloadedAssets assets { nullptr };
    juce::Component page;
    std::unique_ptr<TouchConnectableSlider> widget;
};
} // namespace

TEST (TouchConnectableSlider, GenericLegacyShowsTheUpperCaseNameAndTheElementText)
{
    BoundSlider s (SliderType::genericLegacy, Direction::vertical); // always a horizontal bar
    auto* bar = dynamic_cast<TouchHorizontalBarSlider*> (&s.widget->getSlider());
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getHeaderText(), "LEVEL");
    EXPECT_EQ (bar->getValueLabel().getText(), "0.400 u");
    EXPECT_TRUE (bar->getValueLabel().isVisible());
    EXPECT_DOUBLE_EQ (bar->value.get(), 0.4);

    // No value notification is needed here: the header takes the new name at once, in upper case.
    s.element->changeName ("Volume");
    EXPECT_EQ (bar->getHeaderText(), "VOLUME");
    s.element->changeValue (0.7);
    EXPECT_EQ (bar->getValueLabel().getText(), "0.700 u");
}

TEST (TouchConnectableSlider, ADragWritesEachStepInsideOneGestureAndElementChangesDoNotEcho)
{
    BoundSlider s (SliderType::colourBar, Direction::horizontal);
    auto& slider = s.widget->getSlider();
    EXPECT_EQ (slider.getStep(), 0.1);     // the coarse step is the element's fine increment
    EXPECT_EQ (slider.getFineStep(), 0.0); // so values snap to a hundredth

    // The target lies over the widget in the page; drive its gestures.
    ASSERT_EQ (s.target().getParentComponent(), &s.page);
    EXPECT_EQ (s.target().getBounds(), s.widget->getBounds());
    PointerDriver pointer (s.target().processor, s.target());
    pointer.press ({ 50, 50 });
    pointer.dragTo ({ 70, 50 }); // 20 of 200 pixels: +0.1
    // A move to the same place must not write again. The next one is 40 pixels from the press,
    // +0.2, so the log holds just 0.5 and 0.6.
    pointer.dragTo ({ 70, 50 });
    pointer.dragTo ({ 90, 50 });
    pointer.release ({ 90, 50 });

    EXPECT_EQ (s.element->calls, (std::vector<std::string> { "gesture on", "setValue 0.5000", "setValue 0.6000", "gesture off" }));
    EXPECT_NEAR (s.element->value, 0.6, 1e-9);

    // Emptied so that the check below sees only calls caused by the element's own change, which
    // must not be sent back to it.
    s.element->calls.clear();
    s.element->changeValue (0.25);
    EXPECT_DOUBLE_EQ (slider.value.get(), 0.25);
    EXPECT_TRUE (s.element->calls.empty());
}

TEST (TouchConnectableSlider, ADoubleTapOpensNothing)
{
    BoundSlider s (SliderType::unknownSlider, Direction::vertical);
    auto& slider = s.widget->getSlider();
    // Neither a double tap nor the key that acts as enter in an overlay may open one on this
    // slider.
    PointerDriver (s.target().processor, s.target()).doubleClick ({ 50, 50 });
    slider.handleHWKey (11);
    EXPECT_FALSE (slider.isOverlayOpen());
    EXPECT_FALSE (s.widget->isOverlayShowing());
}

TEST (TouchConnectableSlider, TheSliderTypeAndDirectionChooseControlAndPainter)
{
    {
        BoundSlider s (SliderType::colourBar, Direction::vertical);
        auto* knob = dynamic_cast<TouchKnobWithoutHeader*> (&s.widget->getSlider());
        ASSERT_NE (knob, nullptr); // knob-shaped, dragged up and down
        EXPECT_EQ (knob->getDirection(), TouchSliderTypes::vertical);
        EXPECT_NE (dynamic_cast<TouchSliderBarPainter*> (knob->getPainter()), nullptr);
        EXPECT_FALSE (knob->getValueLabel().isVisible());
    }
    {
        BoundSlider s (SliderType::colourBar, Direction::horizontal);
        EXPECT_NE (dynamic_cast<TouchHorizontalBarMixerPadSlider*> (&s.widget->getSlider()), nullptr);
    }
    {
        BoundSlider s (SliderType::trackAndThumb, Direction::vertical);
        // One record is built three times to show the order of choice: a revealed image gives the
        // reveal painter even with the track visible, without the image a visible track gives
        // track and thumb, and with neither just the thumb is drawn.
        s.data.revealedImage = "revealed.png";
        s.data.thumbTrackVisible = true;
        s.build();
        EXPECT_NE (dynamic_cast<TouchSliderRevealAndThumbPainter*> (s.widget->getSlider().getPainter()), nullptr);
        s.data.revealedImage = {};
        s.build();
        EXPECT_NE (dynamic_cast<TouchSliderTrackAndThumbPainter*> (s.widget->getSlider().getPainter()), nullptr);
        s.data.thumbTrackVisible = false;
        s.build();
        EXPECT_NE (dynamic_cast<TouchSliderThumbOnlyPainter*> (s.widget->getSlider().getPainter()), nullptr);
    }
    {
        BoundSlider s (SliderType::unknownSlider, Direction::vertical);
        EXPECT_NE (dynamic_cast<TouchKnobRingValuePainter*> (s.widget->getSlider().getPainter()), nullptr);
    }
}

TEST (TouchConnectableSlider, AnInvalidElementIsFilledInWhenItBecomesValid)
{
    BoundSlider s (SliderType::colourBar);
    s.element->valid = false;
    s.element->range = s.element->displayRange = { -2.0, 2.0 };
    s.element->value = 1.5;
    // The fixture already built a widget over a valid element, so it is built again to start from
    // the invalid one. That slider must keep 0 to 1 and the value 0, not take over -2 to 2 and
    // 1.5.
    s.build();
    auto& slider = s.widget->getSlider();
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 1.0);
    EXPECT_EQ (slider.value.get(), 0.0);

    s.element->changeValidity (true);
    EXPECT_EQ (slider.getMinimum(), -2.0);
    EXPECT_EQ (slider.getMaximum(), 2.0);
    EXPECT_EQ (slider.getDisplayMinimum(), -2.0);
    // 1.5 lies outside the earlier range of 0 to 1, so it can show unclipped only if the range is
    // taken over as well as the value.
    EXPECT_DOUBLE_EQ (slider.value.get(), 1.5);
}

TEST (TouchConnectableSlider, AnElementThatIsNotSettableIsNeverWritten)
{
    BoundSlider s (SliderType::colourBar);
    // Cleared after the widget was built and without a notification, so the flag has to be looked
    // at when the drag happens. Not even a gesture may be started.
    s.element->settable = false;
    PointerDriver pointer (s.target().processor, s.target());
    pointer.press ({ 50, 50 });
    pointer.dragTo ({ 90, 50 });
    pointer.release ({ 90, 50 });
    EXPECT_TRUE (s.element->calls.empty());
    EXPECT_DOUBLE_EQ (s.element->value, 0.4);
}

// The whole way from a drag to the processor: a parameter element of the plug-in data model, its
// queues and a wrapper standing in for the processor.
namespace
{
// Lets the widget find parameters by a text handle name: the key "1" becomes the index 1. A key
// that does not start with a number reads as 0. The parameter model is held by reference and must
// outlive the page.
class ParameterPage : public NumericDataModel<juce::String>
{
public:
    explicit ParameterPage (PluginWrapperDataModel& m) : parameters (m) {}
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& key) override
    {
        return parameters.getElement (key.getIntValue());
    }
    PluginWrapperDataModel& parameters;
};
} // namespace

TEST (TouchConnectableSlider, ADragReachesTheParameterInsideOneHostGesture)
{
    PluginThreadQueues queues;
    queues.handleUpdateNowIfNeeded();
    FakePluginWrapper wrapper (2);
    // Eleven steps leave ten gaps over the range of 0 to 1, hence 1 / 10 = 0.1.
    wrapper.steps[1] = 11; // fine increment 0.1: the slider snaps to hundredths
    {
        // The inner block makes the widget and the parameter model go away before the queues and
        // the wrapper they use.
        PluginWrapperDataModel parameters (queues, &wrapper);
        ParameterPage page (parameters);

        TouchConnectableSlider::Data data;
        data.handleName = "1";
        data.sliderType = SliderType::colourBar;
        data.direction = Direction::horizontal;
        BoundsData bounds;
        bounds.bounds = { 0.0f, 0.0f, 200.0f, 50.0f };
        auto handles = ComponentHandles (data, bounds, page, HandleRemapping());
        PreloadedAssets assets (nullptr);
        juce::Component parent;
        parent.setBounds (0, 0, 300, 100);
        TouchConnectableSlider widget (bounds, data, assets, handles);
        parent.addAndMakeVisible (widget);
        EXPECT_DOUBLE_EQ (widget.getSlider().value.get(), 0.25);

        auto& target = *widget.getTouchTarget();
        PointerDriver pointer (target.processor, target);
        pointer.press ({ 100, 20 });
        // 40 of 200 pixels is +0.2, which takes the starting 0.25 to 0.45.
        pointer.dragTo ({ 140, 20 }); // a fifth of the length
        EXPECT_EQ (wrapper.gestureBegins, 1);
        EXPECT_EQ (wrapper.gestureEnds, 0);
        pointer.release ({ 140, 20 });
        EXPECT_EQ (wrapper.gestureEnds, 1);

        EXPECT_FLOAT_EQ (wrapper.values[1], 0.45f) << "applied at once";
        queues.drainAll();
        EXPECT_NEAR (widget.getSlider().value.get(), 0.45, 1e-6); // back from the processor in single precision

        // Host automation comes back to the slider without a write of its own.
        wrapper.automate (1, 0.75f);
        queues.drainAll();
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return std::abs (widget.getSlider().value.get() - 0.75) < 1e-6; }));
        // Runs whatever is still posted after the value has arrived, so that a late message that
        // moved the slider or wrote back would show in the checks below.
        ASSERT_TRUE (testsupport::pumpPosted());
        EXPECT_NEAR (widget.getSlider().value.get(), 0.75, 1e-6);
        // The one write is the drag's; the automation added none.
        EXPECT_EQ (wrapper.applyCount, 1);
    }
    // Lets the message loop run briefly while the queues and the wrapper still exist, so that
    // messages left over from the block are handled here and not in a later test.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
