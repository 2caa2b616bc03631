/*
 * Exercises buttons and indicators bound to one numeric element, in both directions. A click must
 * reach the element as one write inside a gesture, and a change of the element must show in the
 * toggle or lit state. A button or indicator on its own works with the ends of the range, while a
 * grouped one compares the element's position with its own id. Clicks travel through the message
 * loop, whereas pushed values are expected to show immediately.
 */
#include "touchwidgets/ConnectableButton.h"

#include "touch/PreloadedAssets.h"
#include "touch/SliderTestUtilities.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// The ASSERT leaves just this helper when it fails; the calling test carries on with its next
// line.
void click (ConnectableButton& b)
{
    b.getButton().triggerClick(); // posted to the message loop
    ASSERT_TRUE (testsupport::pumpPosted());
}

struct ButtonGroup
{
    // The number of ids is also the group size: one id makes a lone button, while { 0, 1, 2 } with
    // end 2.0 makes three buttons for the positions 0, 1 and 2. All of them are bound to the same
    // element.
    ButtonGroup (std::vector<int> ids, double end)
    {
        element = model.add ("Data");
        element->range = element->displayRange = { 0.0, end };
        for (int id : ids)
        {
            ConnectableButton::Data data;
            data.numButtonsInGroup = (int32_t) ids.size();
            data.buttonId = id;
            // Each handle object sits on the heap, so the reference given to its button stays
            // valid when the vector grows and moves its pointers.
            handles.push_back (std::make_unique<ComponentHandles> (handlesFor (data, model)));
            buttons.push_back (std::make_unique<ConnectableButton> (BoundsData(), data, assets, *handles.back()));
        }
    }

    std::vector<bool> states() const
    {
        std::vector<bool> on;
        for (auto& b : buttons)
            on.push_back (b->getButton().getToggleState());
        return on;
    }

    // Members are destroyed in reverse order, so the buttons go before the handles, assets and
    // model they were built with. Keep buttons last.
    BoundDataModel model;
    std::shared_ptr<BoundElement> element;
    PreloadedAssets assets { nullptr };
    std::vector<std::unique_ptr<ComponentHandles>> handles;
    std::vector<std::unique_ptr<ConnectableButton>> buttons;
};

struct IndicatorCase
{
    int group, id;
    juce::Range<double> range;
    double fine, value;
    bool lit;
};
} // namespace

TEST (ConnectableButton, ALoneButtonTogglesTheRangeEnds)
{
    ButtonGroup g ({ 1 }, 1.0);
    auto& b = *g.buttons[0];
    EXPECT_TRUE (b.getButton().getClickingTogglesState());
    click (b);
    EXPECT_EQ (g.element->value, 1.0);
    EXPECT_TRUE (b.getButton().getToggleState());
    click (b);
    EXPECT_EQ (g.element->value, 0.0);
    EXPECT_FALSE (b.getButton().getToggleState());
    // Each click brackets exactly one write with a gesture, so the second click adds a full set of
    // three entries and not a bare value.
    EXPECT_EQ (g.element->calls, std::vector<std::string> (
                                     { "gesture on", "setValue 1.0000", "gesture off", "gesture on", "setValue 0.0000", "gesture off" }));
}

TEST (ConnectableButton, GroupedButtonsSelectTheirOwnPosition)
{
    ButtonGroup g ({ 0, 1, 2 }, 2.0);
    EXPECT_EQ (g.states(), std::vector<bool> ({ true, false, false }));
    // A grouped button does not flip itself on a click, so its state follows the element's
    // position.
    EXPECT_FALSE (g.buttons[2]->getButton().getClickingTogglesState());

    click (*g.buttons[2]);
    EXPECT_EQ (g.element->value, 2.0);
    EXPECT_EQ (g.states(), std::vector<bool> ({ false, false, true }));
    // Clicking the selected button again keeps position 2, where a lone button would have gone
    // back to the start of the range.
    click (*g.buttons[2]);
    EXPECT_EQ (g.element->value, 2.0);
    EXPECT_EQ (g.states(), std::vector<bool> ({ false, false, true }));

    g.element->changeValidity (false);
    // Position 1 has a matching button, yet it stays off because the element is invalid.
    g.element->changeValue (1.0);
    EXPECT_EQ (g.states(), std::vector<bool> ({ false, false, false }));
}

TEST (ConnectableButton, ALoneButtonWithIdZeroSwitchesItselfOffAgain)
{
    ButtonGroup g ({ 0 }, 1.0);
    // Value 1.0 is index 1, which differs from id 0, so the button is off at the top of the range
    // and on at the bottom.
    g.element->changeValue (1.0);
    EXPECT_FALSE (g.buttons[0]->getButton().getToggleState());
    click (*g.buttons[0]); // turns on, sends the range end, whose index 1 is not its id
    EXPECT_EQ (g.element->calls, std::vector<std::string> ({ "gesture on", "setValue 1.0000", "gesture off" }));
    EXPECT_FALSE (g.buttons[0]->getButton().getToggleState());
    g.element->changeValue (0.0);
    EXPECT_TRUE (g.buttons[0]->getButton().getToggleState());
}

// Values the element pushes move the buttons with no message of any kind: no click, no state
// message to the buttons' listeners, nothing written back, also once the message loop has run.
TEST (ConnectableButton, PushedValuesMoveTheButtonsSilently)
{
    ButtonGroup g ({ 0, 1, 2 }, 2.0);
    struct Counter : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        void buttonStateChanged (juce::Button*) override { ++states; }
        int clicks = 0, states = 0;
    } counter;
    // One listener is shared by the three buttons, so a single stray message from any of them
    // shows in the totals.
    for (auto& b : g.buttons)
        b->getButton().addListener (&counter);

    // The sequence goes down step by step and then jumps from 0 to 2, so both neighbouring and
    // distant buttons change over.
    for (int v : { 2, 1, 0, 2 })
    {
        g.element->changeValue (v);
        std::vector<bool> expected (3, false);
        expected[(size_t) v] = true;
        EXPECT_EQ (g.states(), expected) << "at once, for value " << v;
    }
    // Button messages could also be posted for later, so the counters are read only after the
    // queue has been emptied.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (g.states(), std::vector<bool> ({ false, false, true }));
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_EQ (counter.states, 0);
    EXPECT_TRUE (g.element->calls.empty());

    // A click after all that is still one edit.
    click (*g.buttons[1]);
    EXPECT_EQ (g.element->calls, std::vector<std::string> ({ "gesture on", "setValue 1.0000", "gesture off" }));
    EXPECT_EQ (g.states(), std::vector<bool> ({ false, true, false }));
    // The counter was declared after g and is destroyed first, so it must be detached or the
    // buttons would keep a dangling listener pointer.
    for (auto& b : g.buttons)
        b->getButton().removeListener (&counter);
}

TEST (ConnectableIndicator, LightsAtItsPosition)
{
    // For a lone indicator the range 1 to 3 has a span of 2, so the limit is 1.0: a value of 1.0
    // stays dark and 1.01 lights. In the grouped rows, id 2 with a step of 1.0 covers half a step
    // to either side, with the lower bound excluded and the upper one included.
    const IndicatorCase cases[] = {
        { 1, 1, { 1.0, 3.0 }, 0.1, 1.0, false }, // alone: above half the span from 0
        { 1, 1, { 1.0, 3.0 }, 0.1, 1.01, true }, { 1, 1, { 0.0, 1.0 }, 0.1, 0.5, false }, { 1, 1, { 0.0, 1.0 }, 0.1, 0.51, true },
        { 3, 2, { 0.0, 3.0 }, 1.0, 1.5, false }, // grouped: (1.5, 2.5]
        { 3, 2, { 0.0, 3.0 }, 1.0, 1.51, true }, { 3, 2, { 0.0, 3.0 }, 1.0, 2.5, true },  { 3, 2, { 0.0, 3.0 }, 1.0, 2.51, false },
    };
    for (const auto& c : cases)
    {
        BoundDataModel model;
        auto element = model.add ("Data");
        element->range = element->displayRange = c.range;
        element->fineIncrement = c.fine;
        element->value = c.value;
        ConnectableIndicator::Data data;
        data.numIndicatorsInGroup = c.group;
        data.indicatorId = c.id;
        PreloadedAssets assets (nullptr);
        auto handles = handlesFor (data, model);
        ConnectableIndicator indicator (BoundsData(), data, assets, handles);
        EXPECT_EQ (indicator.isLit(), c.lit) << c.group << " " << c.value;

        // This applies to the lit rows as well: an invalid element darkens the indicator whatever
        // its value.
        element->changeValidity (false);
        EXPECT_FALSE (indicator.isLit());
    }
}

TEST (ConnectableIndicator, DrawsTheImageOfItsStateAtItsOwnSize)
{
    // A name of its own: test processes run side by side, and a name merely free when asked
    // can be taken, and deleted, by another one meanwhile.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("indicator-" + juce::Uuid().toString());
    folder.createDirectory();
    for (const auto& [name, colour] : { std::pair ("on.png", juce::Colours::lime), std::pair ("off.png", juce::Colours::grey) })
    {
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics (image).fillAll (colour);
        // The stream is local to the loop body, so each file is closed before preloadAssets()
        // reads it.
        juce::FileOutputStream out (folder.getChildFile (name));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    BoundDataModel model;
    auto element = model.add ("Data");
    ConnectableIndicator::Data data;
    data.onImage = "on.png";
    data.offImage = "off.png";
    PreloadedAssets assets (std::make_shared<AssetsCacheNonCaching>());
    data.preloadAssets (assets, folder);
    auto handles = handlesFor (data, model);
    ConnectableIndicator indicator (BoundsData(), data, assets, handles);

    // The canvas is twice the size of the 4 x 4 images. Pixel (3, 3) is the last one the image
    // covers, and (5, 5) would be painted only if the image were stretched or moved.
    juce::Image out (juce::Image::ARGB, 8, 8, true);
    auto paint = [&]
    {
        // Clearing first keeps pixels of the previous paint from passing for the current one.
        out.clear (out.getBounds());
        juce::Graphics g (out);
        indicator.paint (g);
    };
    paint();
    EXPECT_EQ (out.getPixelAt (3, 3), juce::Colours::grey);
    EXPECT_TRUE (out.getPixelAt (5, 5).isTransparent());
    element->changeValue (1.0);
    paint();
    EXPECT_EQ (out.getPixelAt (3, 3), juce::Colours::lime);
    folder.deleteRecursively();
}
