/*
 * Tests the custom component's background handling and the focus frame drawn around touch
 * controls. A custom component fetches its background frames when it starts showing and lets them
 * go when it stops or is destroyed; the fixture's strips count requests and frames held. Painting
 * is checked by rendering to an image and sampling pixels, and frame geometry is checked on its
 * own before the painted result. The focus frame has no handles, so the focus rule alone controls
 * whether it can be seen.
 */
#include "touch/CustomComponent.h"
#include "touch/TouchFocusComponent.h"

#include "touch/CustomComponentTestUtilities.h"
#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
TEST (CustomComponentTest, BackgroundFramesAreHeldOnlyWhileShowing)
{
    CustomFixture f;
    // The first colour and image belong to the focussed state, the second pair to the unfocussed
    // one.
    auto custom = f.make ({}, BackgroundData (juce::Colours::black, juce::Colours::grey, "focussed.png", "unfocussed.png"));
    EXPECT_EQ (f.focussedStrip->requests, 0); // not showing yet

    custom->parentShowing = true;
    // Both states' frames are taken at once, although only one is painted at a time.
    EXPECT_EQ (f.focussedStrip->held, 1);
    EXPECT_EQ (f.unfocussedStrip->held, 1);

    custom->parentShowing = false;
    EXPECT_EQ (f.focussedStrip->held, 0);
    EXPECT_EQ (f.unfocussedStrip->held, 0);

    custom->parentShowing = true;
    // Two requests in total, one for each time the component began showing: the frame is asked for
    // again and not kept from before.
    EXPECT_EQ (f.focussedStrip->requests, 2);
    EXPECT_EQ (f.unfocussedStrip->held, 1);

    // Destroyed while still showing, so the release has to come from destruction and not from a
    // change of parentShowing.
    custom.reset();
    EXPECT_EQ (f.focussedStrip->held, 0);
    EXPECT_EQ (f.unfocussedStrip->held, 0);
}

TEST (CustomComponentTest, PaintsTheBackgroundOfTheFocusState)
{
    CustomFixture f;
    // The focussed state has no image, so after the focus change the blue square must vanish as
    // well.
    auto custom = f.make ({}, BackgroundData (juce::Colours::green, juce::Colours::yellow, {}, "unfocussed.png"));
    custom->setSize (40, 30);

    // Unfocussed: the image at its own size in the top-left corner, the colour elsewhere.
    auto image = TouchTest::renderComponent (*custom);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (9, 9), juce::Colours::blue);
    // The first pixel diagonally outside the image, which covers 0 to 9 in both directions: the
    // image is not stretched over the 40 by 30 area.
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::yellow);
    EXPECT_EQ (image.getPixelAt (35, 25), juce::Colours::yellow);

    // Focussed, colour only.
    custom->setFocussed (true);
    image = TouchTest::renderComponent (*custom);
    // Counts over the whole image with a tolerance of 0, so a single leftover pixel fails the
    // test.
    EXPECT_EQ (TouchTest::countDiffering (image, image.getBounds(), juce::Colours::green, 0), 0);
}

TEST (CustomComponentTest, ActionNamesAndHandleBinding)
{
    auto& names = CustomComponentData::getActionsNames();
    EXPECT_EQ (names.at (0), "Invalid");
    EXPECT_EQ (names.at (1), "Mouse Down");
    EXPECT_EQ (names.at (2), "Double Click");
    EXPECT_EQ (names.at (3), "Enter Pressed");

    CustomFixture f;
    auto data = f.model.add ("Data");
    auto custom = f.make ({});
    // The component holds its element with one listener for its whole life.
    EXPECT_EQ (data->getNumListeners(), 1);
    // The model outlives the component, so its element must end with no listener.
    custom.reset();
    EXPECT_EQ (data->getNumListeners(), 0);
}

TEST (TouchFocusComponentTest, FrameGeometry)
{
    auto b = juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 40.0f);
    // The inset comes off both sides: 100 - 2 * 4 = 92 and 40 - 2 * 4 = 32.
    EXPECT_EQ (TouchFocusComponent::getFillArea (b, 4.0f), juce::Rectangle<float> (4.0f, 4.0f, 92.0f, 32.0f));
    // Half a pixel in from each edge, so a stroke one pixel wide centred on this path covers the
    // outermost pixels exactly.
    EXPECT_EQ (TouchFocusComponent::getOutlineArea (b), juce::Rectangle<float> (0.5f, 0.5f, 99.0f, 39.0f));
    // An inset beyond half the size leaves an empty fill.
    EXPECT_EQ (TouchFocusComponent::getFillArea (b, 25.0f), juce::Rectangle<float> (25.0f, 25.0f, 50.0f, 0.0f));
    EXPECT_EQ (TouchFocusComponent::fillCornerSize, 4.0f);
    EXPECT_EQ (TouchFocusComponent::outlineCornerSize, 5.0f);
}

TEST (TouchFocusComponentTest, PaintsFillInsideOutlineAndFollowsItsSize)
{
    TestDataModel model;
    TouchConnectableFocusComponentData data;
    data.backgroundColour = juce::Colours::blue;
    data.outlineColour = juce::Colours::red;
    data.backgroundInset = 4.0f;
    data.outlineThickness = 1.0f;
    BoundsData b;
    b.showWhenDataModelInvalid = BoundsData::WhenDataModelInvalid::hide;
    b.whenVisible = BoundsData::WhenVisible::whenFocussed;
    // The frame's data also serves as the handles record. It names no handles, and the model stays
    // empty.
    ComponentHandles handles (data, b, model, {});
    TouchConnectableFocusComponent frame (b, data, handles);
    frame.setSize (100, 40);
    EXPECT_EQ (frame.getFocusComponent()->getBounds(), juce::Rectangle<int> (0, 0, 100, 40));

    auto image = TouchTest::renderComponent (*frame.getFocusComponent());
    // Samples sit halfway along the sides, clear of the rounded corners. The outline fills columns
    // 0 and 99 and the bottom row 39.
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (0, 20), juce::Colours::red, 4));  // outline column
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (99, 20), juce::Colours::red, 4)); // right outline column
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (50, 39), juce::Colours::red, 4));
    EXPECT_TRUE (image.getPixelAt (2, 20).isTransparent()); // gap between outline and fill
    // The fill starts at 4 and is 92 by 32, so it covers columns 4 to 95 and rows 4 to 35; column
    // 96 and row 36 are the first ones outside it.
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (4, 20), juce::Colours::blue, 4));
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (95, 20), juce::Colours::blue, 4));
    EXPECT_TRUE (image.getPixelAt (96, 20).isTransparent());
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (50, 35), juce::Colours::blue, 4));
    EXPECT_TRUE (image.getPixelAt (50, 36).isTransparent());

    // No handles: shown by the focus rule alone, never accepting the hardware focus.
    EXPECT_FALSE (frame.isVisible());
    // Visibility comes from whenFocussed here, so the frame appears without an element that could
    // be valid.
    frame.setFocussed (true);
    EXPECT_TRUE (frame.isVisible());
    EXPECT_EQ (frame.focusAcceptance.get(), BoundsData::AcceptsFocus::no);

    frame.setSize (60, 30);
    // The inner component must follow every later resize, not just the first one.
    EXPECT_EQ (frame.getFocusComponent()->getBounds(), juce::Rectangle<int> (0, 0, 60, 30));
}
} // namespace
