/*
 * Presses and moves a simulated finger on real handle components and checks both the pixel
 * position and the value that result. Each test builds a rig, whose drag area minus the handle's
 * size is the travel that stands for the value range. Data runs both ways: assigning a value
 * places the handle, and dragging the handle sets the value and signals the edit. The expected
 * numbers are therefore travel arithmetic, so changing an area or a handle size means
 * recalculating them.
 */
#include "touchwidgets/HandleValueMapper.h"
#include "touchwidgets/TouchDraggable.h"

#include "TouchWidgetsTestUtilities.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// A handle in a parent, so that it has screen coordinates.
template <typename Handle>
struct Rig
{
    // The members are built as parent, handle, finger, because the finger is handed the handle and
    // its gesture processor. Reordering them would pass the finger references to a handle that is
    // not yet constructed.
    template <typename... Args>
    explicit Rig (juce::Rectangle<int> area, int size, Args&&... args) : handle (std::forward<Args> (args)...)
    {
        // Wide enough for the longest travel used below, 10050 px, so that the handle stays within
        // its parent.
        parent.setBounds (0, 0, 12000, 600);
        parent.addAndMakeVisible (handle);
        handle.setSize (size, size);
        // The area is set after the size, since the travel is the area less the handle: 200 px of
        // height with a 50 px handle leaves 150.
        handle.setDragArea (area);
    }

    juce::Component parent;
    Handle handle;
    Finger finger { handle.getGestureProcessor(), handle };
};

using OneValueRig = Rig<TouchEnvelopeOneValueHandle>;

TEST (DraggableHandle, VerticalHandlePlacesAndDragsFromTheBottom)
{
    OneValueRig rig ({ 10, 20, 50, 200 }, 50, "S", 1, 0, 16.0f, 0.0f, nullptr);
    auto& h = rig.handle;
    EXPECT_EQ (h.getY(), 170); // value 0 at construction
    // The top is 20 + 150 * (1 - v), cut to whole pixels: 0.001 gives 169.85 and lands on 169, not
    // 170.
    for (auto [v, y] : { std::pair { 1.0f, 20 }, { 0.5f, 95 }, { 0.001f, 169 }, { 0.0f, 170 } })
    {
        h.value = v;
        EXPECT_EQ (h.getY(), y) << v;
        EXPECT_EQ (h.getX(), 10);
    }

    std::vector<float> edits;
    h.valueEdited.connect (static_cast<Trackable*> (nullptr), [&] (float v) { edits.push_back (v); });
    rig.finger.press();
    // Up 30 of the 150 px of travel is 30 / 150 = 0.2, and the handle goes from 170 to 140.
    rig.finger.moveTo (0, -30);
    EXPECT_FLOAT_EQ (h.value.get(), 0.2f);
    EXPECT_EQ (h.getY(), 140);
    EXPECT_TRUE (h.gestureChanged.get());
    // Past the end of the travel the handle stops there and reads exactly 1, then 0.
    rig.finger.moveTo (0, -400);
    EXPECT_EQ (h.value.get(), 1.0f);
    EXPECT_EQ (h.getY(), 20);
    rig.finger.moveTo (5, 400);
    EXPECT_EQ (h.value.get(), 0.0f);
    EXPECT_EQ (h.getBounds(), juce::Rectangle<int> (10, 170, 50, 50));
    rig.finger.release();
    EXPECT_FALSE (h.gestureChanged.get());
    // One edit for each of the three moves; the press and the release add none.
    ASSERT_EQ (edits.size(), 3u);
    EXPECT_FLOAT_EQ (edits[0], 0.2f);
}

TEST (DraggableHandle, IntervalSnapsDownNotToTheNearestStep)
{
    // 10000 px of travel: a drag of 4999 px is the proportion 0.4999.
    OneValueRig rig ({ 0, 0, 10050, 50 }, 50, "A", 0, 0, 16.0f, 0.01f, nullptr);
    rig.finger.press();
    rig.finger.moveTo (4999, 0);
    EXPECT_FLOAT_EQ (rig.handle.value.get(), 0.49f);
    // The handle sits where the snapped value belongs, 0.49 * 10000, and not under the finger at
    // 4999.
    EXPECT_EQ (rig.handle.getX(), 4900);
}

TEST (DraggableHandle, HoldingStillFirstEndsTheDragsOfThatPress)
{
    OneValueRig rig ({ 0, 0, 300, 50 }, 50, "A", 0, 0, 16.0f, 0.0f, nullptr);
    rig.finger.press();
    // Held still until the long press has fired, however late its timer comes.
    ASSERT_TRUE (rig.handle.getGestureProcessor().isLongPressPending());
    // The long press comes from a timer, so messages have to be pumped here. Moving while it is
    // still pending would test an ordinary drag instead.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! rig.handle.getGestureProcessor().isLongPressPending(); }));
    rig.finger.moveTo (100, 0);
    EXPECT_EQ (rig.handle.getX(), 0);
    EXPECT_EQ (rig.handle.value.get(), 0.0f);
    EXPECT_FALSE (rig.handle.gestureChanged.get());
    rig.finger.release();

    // The next press drags again.
    rig.finger.press();
    rig.finger.moveTo (100, 0);
    EXPECT_EQ (rig.handle.getX(), 100);
    rig.finger.release();
}

TEST (DraggableHandle, PressedFaceShowsArrowsTowardTheFreeDirections)
{
    OneValueRig rig ({ 0, 0, 300, 50 }, 50, "A", 0, 0, 16.0f, 0.0f, nullptr);
    auto& h = rig.handle;
    bool pressedSignal = false;
    h.wasPressed.connect (static_cast<Trackable*> (nullptr), [&] { pressedSignal = true; });
    rig.finger.press();
    EXPECT_TRUE (pressedSignal);
    EXPECT_TRUE (h.isPressed.get());
    auto& face = h.getPressedImage();
    EXPECT_FALSE (face.showLeftArrow);
    EXPECT_TRUE (face.showRightArrow);
    // The area is exactly as tall as the handle: no vertical arrows.
    EXPECT_FALSE (face.showUpArrow);
    EXPECT_FALSE (face.showDownArrow);
    // 250 px is the whole travel, 300 - 50, so the handle goes from the left end to the right end
    // and the two arrows swap.
    rig.finger.moveTo (250, 0);
    EXPECT_TRUE (face.showLeftArrow);
    EXPECT_FALSE (face.showRightArrow);
    rig.finger.release();
    EXPECT_FALSE (h.isPressed.get());
}

TEST (DraggableHandle, RightToLeftDirectionAndMapper)
{
    // Declared before the rig, which receives its address, so that it outlives the handle.
    RecentreHandleValueMapper mapper;
    mapper.centre = 0.25f;
    // 200 px of travel measured from the right; value 0.5 sits at 25 % of the travel.
    OneValueRig rig ({ 0, 0, 250, 50 }, 50, "F", 0, 1, 16.0f, 0.0f, &mapper);
    auto& h = rig.handle;
    // With direction 1 value 0 is at the right end: 250 - 50 = 200. Value 0.5 then moves it 25 %
    // of 200 px to the left, to 150.
    EXPECT_EQ (h.getX(), 200);
    h.value = 0.5f;
    EXPECT_EQ (h.getX(), 150);
    rig.finger.press();
    rig.finger.moveTo (-100, 0); // to 50: 75 % from the right, half of the upper half
    // The proportion 0.75 lies 0.5 above the centre of 0.25, out of the 0.75 that remain there.
    // That is two thirds of the upper value half, about 0.833.
    EXPECT_FLOAT_EQ (h.value.get(), 0.5f + 0.5f * (0.5f / 0.75f));
}

TEST (DraggableHandle, UnknownAxisOrEmptyAreaLeavesTheValueAlone)
{
    // Axis 2 is neither horizontal (0) nor vertical (1), so there is no mapping between position
    // and value in either direction.
    OneValueRig rig ({ 0, 0, 300, 50 }, 50, "A", 2, 0, 16.0f, 0.0f, nullptr);
    auto& h = rig.handle;
    h.setTopLeftPosition (40, 0);
    h.value = 1.0f;
    EXPECT_EQ (h.getX(), 40);
    rig.finger.press();
    rig.finger.moveTo (60, 0);
    EXPECT_EQ (h.getX(), 100); // the component still moves
    EXPECT_EQ (h.value.get(), 1.0f);
    rig.finger.release();

    OneValueRig empty ({}, 50, "A", 0, 0, 16.0f, 0.0f, nullptr);
    empty.handle.setTopLeftPosition (33, 7);
    empty.handle.value = 0.7f;
    EXPECT_EQ (empty.handle.getPosition(), juce::Point<int> (33, 7));
}

TEST (DraggablePointHandle, DragsAndPlacesBothAxes)
{
    // Each axis has its own travel: 300 - 40 = 260 px across and 250 - 40 = 210 px down.
    Rig<TouchEnvelopePointHandle> rig ({ 100, 50, 300, 250 }, 40, "D1", 0, 0, 16.0f, 0.0f);
    auto& h = rig.handle;
    EXPECT_EQ (h.getPosition(), juce::Point<int> (100, 260)); // (0, 0): left, bottom
    h.value = juce::Point<float> (0.5f, 1.0f);
    EXPECT_EQ (h.getPosition(), juce::Point<int> (230, 50));

    rig.finger.press();
    // From (230, 50) to (165, 155): x is 65 / 260 = 0.25, and y, counted from the bottom, is 1 -
    // 105 / 210 = 0.5.
    rig.finger.moveTo (-65, 105);
    EXPECT_FLOAT_EQ (h.value.get().x, 0.25f);
    EXPECT_FLOAT_EQ (h.value.get().y, 0.5f);
    EXPECT_TRUE (h.gestureChanged.get());
    rig.finger.release();
    EXPECT_FALSE (h.gestureChanged.get());

    // Inverting an axis mirrors the value.
    h.invertX = true;
    // The handle stays at 165 and the value is read anew, as 1 - 0.25.
    EXPECT_FLOAT_EQ (h.value.get().x, 0.75f);
    EXPECT_EQ (h.getX(), 165);
}
} // namespace
