/*
 * Clicks bound buttons and a rotary knob in a real window and checks the binding in both
 * directions. A click that changes the value reaches the element as one write inside a gesture,
 * and a change of the element comes back to the buttons without being written again. ButtonRow
 * sets up the model, one recording element and the buttons; RotaryWindow turns press positions
 * into knob values.
 */
#include "touch/PreloadedAssets.h"
#include "touch/TouchConnectableButton.h"
#include "touch/TouchSliderBase.h"

#include "touch/SliderTestUtilities.h"
#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

// Bound buttons and rotary knobs pressed through JUCE's own mouse dispatch in a real window.
namespace
{
// Buttons at x = 20, 120, 220 (80 x 40) in a row, all bound to one element.
struct ButtonRow
{
    ButtonRow (int count, double rangeEnd)
    {
        element = model.add ("Mode");
        element->range = element->displayRange = { 0.0, rangeEnd };
        for (int i = 0; i < count; ++i)
        {
            TouchConnectableButton::Data data;
            data.name = "B" + juce::String (i);
            data.handleName = "Mode";
            data.numButtonsInGroup = count;
            // A lone button gets id 1 and writes 1.0 when it goes on. In a group the ids start at
            // 0, so with three buttons over the range 0 to 2 the ids equal the element's values.
            data.buttonId = count > 1 ? i : 1;
            BoundsData bounds;
            bounds.bounds = { 20.0f + 100.0f * (float) i, 50.0f, 80.0f, 40.0f };
            auto handles = handlesFor (data, model);
            buttons.push_back (std::make_unique<TouchConnectableButton> (bounds, data, assets, handles));
            window.addAndMakeVisible (*buttons.back());
        }
    }

    // Button i spans x from 20 + 100i to 100 + 100i and y from 50 to 90, so this is its centre.
    void click (int i) { window.click ({ 60 + 100 * i, 70 }); }

    std::vector<bool> shown() const
    {
        std::vector<bool> on;
        for (auto& b : buttons)
            on.push_back (b->getToggleButton().value.get());
        return on;
    }

    TestWindow window;
    BoundDataModel model;
    std::shared_ptr<BoundElement> element;
    PreloadedAssets assets { nullptr };
    // Declared last, so the buttons are destroyed before the window, model and assets they were
    // set up with.
    std::vector<std::unique_ptr<TouchConnectableButton>> buttons;
};

struct RotaryWindow
{
    RotaryWindow()
    {
        window.addAndMakeVisible (knob);
        knob.setBounds (100, 50, 200, 200); // centre (200, 150) in the window
        knob.setDirection (TouchSliderTypes::rotary);
    }

    double pressAt (juce::Point<int> p)
    {
        // A fixed start makes a press that changes nothing show up as 0.3, and keeps one press
        // from affecting the next result.
        knob.value.set (0.3);
        window.press (p);
        window.release (p);
        window.waitPastDoubleClick();
        return knob.value.get();
    }

    TestWindow window;
    TouchSliderBase knob { 0.0, 1.0, 0.0, 1.0, TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true };
};
} // namespace

TEST (TouchConnectableButtonWindowTest, InAGroupOfThreeTheThirdIsOnExactlyAtTheThirdPosition)
{
    ButtonRow row (3, 2.0);
    EXPECT_EQ (row.shown(), (std::vector<bool> { true, false, false })); // the element starts at 0

    row.click (2);
    EXPECT_EQ (row.element->calls, (std::vector<std::string> { "gesture on", "setValue 2.0000", "gesture off" }));
    EXPECT_EQ (row.shown(), (std::vector<bool> { false, false, true }));

    row.element->calls.clear();
    row.window.waitPastDoubleClick();
    row.click (2); // already on: radio buttons stay on
    EXPECT_TRUE (row.element->calls.empty());
    EXPECT_EQ (row.shown(), (std::vector<bool> { false, false, true }));

    // 1.0 is the middle of the range 0 to 2, so the second of the three buttons comes on.
    row.element->changeValue (1.0);
    EXPECT_EQ (row.shown(), (std::vector<bool> { false, true, false }));
}

TEST (TouchConnectableButtonWindowTest, ALoneButtonTogglesBetweenTheTwoEnds)
{
    ButtonRow row (1, 1.0);
    EXPECT_EQ (row.shown(), (std::vector<bool> { false }));
    row.click (0);
    EXPECT_DOUBLE_EQ (row.element->value, 1.0);
    EXPECT_EQ (row.shown(), (std::vector<bool> { true }));
    row.window.waitPastDoubleClick();
    row.click (0);
    EXPECT_DOUBLE_EQ (row.element->value, 0.0);
    EXPECT_EQ (row.shown(), (std::vector<bool> { false }));
    EXPECT_EQ (row.element->calls, (std::vector<std::string> { "gesture on", "setValue 1.0000", "gesture off", "gesture on",
                                                               "setValue 0.0000", "gesture off" }));
}

TEST (TouchConnectableButtonWindowTest, AnElementChangeDuringAPressShowsWithoutWritingBack)
{
    ButtonRow row (1, 1.0);
    int edits = 0;
    Trackable receiver;
    row.buttons[0]->getToggleButton().valueEdited.connect (&receiver, [&] (const bool&) { ++edits; });

    row.window.press ({ 60, 70 });
    row.element->changeValue (1.0);
    EXPECT_TRUE (row.buttons[0]->getToggleButton().value.get());
    EXPECT_EQ (edits, 0);
    // Not even a "gesture on" is logged: the press alone opens no gesture on the element.
    EXPECT_TRUE (row.element->calls.empty());
    row.window.dragTo ({ 300, 250 });
    row.window.release ({ 300, 250 }); // lifted outside: nothing toggles
    EXPECT_EQ (edits, 0);
}

TEST (TouchConnectableButtonWindowTest, AButtonWithoutAnElementTogglesOnlyItself)
{
    ButtonRow row (1, 1.0);
    TouchConnectableButton::Data data;
    // The model has no element of this name. The row's own element is there to show that it is
    // left alone.
    data.handleName = "Missing";
    BoundsData bounds;
    bounds.bounds = { 20.0f, 150.0f, 80.0f, 40.0f };
    auto handles = handlesFor (data, row.model);
    TouchConnectableButton lone (bounds, data, row.assets, handles);
    row.window.addAndMakeVisible (lone);
    EXPECT_FALSE (lone.getToggleButton().value.get());
    row.window.click ({ 60, 170 });
    EXPECT_TRUE (lone.getToggleButton().value.get());
    EXPECT_TRUE (row.element->calls.empty());
}

TEST (TouchSliderRotaryWindowTest, PressesFollowTheAngleOutsideTheCentre)
{
    RotaryWindow w;
    EXPECT_DOUBLE_EQ (w.pressAt ({ 200, 150 }), 0.3);                 // the centre: no jump
    EXPECT_DOUBLE_EQ (w.pressAt ({ 200, 60 }), 0.5);                  // twelve o'clock
    // The knob turns through 312 degrees, 156 to each side of twelve o'clock, which leaves a gap
    // of 48 at the bottom. This point lies about 177 degrees clockwise, past 156, so the value is
    // held at 1.0. Exactly straight down counts as the left side and gives 0.0.
    EXPECT_DOUBLE_EQ (w.pressAt ({ 204, 240 }), 1.0);                 // just right of straight down
    EXPECT_DOUBLE_EQ (w.pressAt ({ 200, 240 }), 0.0);                 // straight down
    EXPECT_DOUBLE_EQ (w.pressAt ({ 196, 240 }), 0.0);                 // just left of it
    // A quarter turn past the middle: 90 / 312 is about 0.288, so the value is about 0.788.
    EXPECT_NEAR (w.pressAt ({ 290, 150 }), 0.5 + 90.0 / 312.0, 1e-6); // three o'clock
}
