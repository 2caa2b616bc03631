/*
 * Checks two things that need a live window: the focus highlight a container computes around its
 * focused descendant, and touch targets that follow the component they belong to. The highlight
 * tests focus a widget nested in two containers and read the area each container reports. The
 * target tests move, hide, reparent and delete a component and expect its target to go along, then
 * click the target and expect its component to get the focus.
 */
#include "touch/ConnectableComponent.h"
#include "touch/HWFocus.h"

#include "touch/TouchTestUtilities.h"
#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

// The highlight and the touch targets need showing components and keyboard focus: a real window.
namespace
{
struct Widget : juce::Component, TouchHWFocusable
{
};

struct Container : TouchHWFocusablesContainer
{
};

// The widget is at (20, 30) in inner too, since plain sits at inner's origin; the expected areas
// below rest on that.
struct Nested
{
    Nested()
    {
        window.addAndMakeVisible (outer);
        outer.setBounds (0, 0, 400, 300);
        outer.addAndMakeVisible (inner);
        inner.setBounds (10, 10, 200, 100);
        inner.addAndMakeVisible (plain);
        plain.setBounds (0, 0, 200, 100);
        plain.addAndMakeVisible (widget);
        widget.setBounds (20, 30, 50, 20);
    }

    TestWindow window;
    Container outer, inner;
    juce::Component plain; // not a container: the walk goes past it
    Widget widget;
};

TEST (HWFocusWindowTest, OnlyTheNearestContainerHighlights)
{
    Nested n;
    EXPECT_FALSE (n.inner.getHighlightArea().has_value());
    n.widget.grabHWFocus();
    ASSERT_TRUE (n.inner.getHighlightArea().has_value());
    // The default border is 15 px on each side: 20 - 15 = 5, 30 - 15 = 15, 50 + 30 = 80 and 20 +
    // 30 = 50.
    EXPECT_EQ (*n.inner.getHighlightArea(), juce::Rectangle<int> (5, 15, 80, 50));
    EXPECT_FALSE (n.outer.getHighlightArea().has_value());

    n.widget.highlightSuppressed = true;
    EXPECT_FALSE (n.inner.getHighlightArea().has_value());
    n.widget.highlightSuppressed = false;
    n.widget.setVisible (false);
    EXPECT_FALSE (n.inner.getHighlightArea().has_value());
}

TEST (HWFocusWindowTest, HighlightStaysInsideTheContainer)
{
    Nested n;
    n.widget.setTopLeftPosition (0, 0);
    n.widget.grabHWFocus();
    // Uncut, the area would be (-15, -15, 80, 50). Cutting it to inner's bounds keeps its right
    // and bottom edges at 65 and 35.
    EXPECT_EQ (*n.inner.getHighlightArea(), juce::Rectangle<int> (0, 0, 65, 35));
    n.widget.highlightThickness = 3.0f; // half of it, truncated, stays free
    // 1.5 truncates to 1, so the area starts at 1 while its far edges stay at 65 and 35: 64 wide,
    // 34 high.
    EXPECT_EQ (*n.inner.getHighlightArea(), juce::Rectangle<int> (1, 1, 64, 34));
}

TEST (HWFocusWindowTest, AComboBoxBorderReachesAboveOnly)
{
    Nested n;
    n.widget.setHighlightBorder (0, 15, 0, 0);
    n.widget.grabHWFocus();
    // The second argument is the top: the area begins 15 px above the widget and is 15 + 20 = 35
    // high.
    EXPECT_EQ (*n.inner.getHighlightArea(), juce::Rectangle<int> (20, 15, 50, 35));

    // Drawn: the outline at the top of that area, nothing above it.
    n.widget.setVisible (false);
    n.widget.setVisible (true);
    // Calling paint directly draws inner without its children, so the widget itself adds nothing
    // to the pixels read below.
    auto image = TouchTest::render (200, 100, [&] (juce::Graphics& g) { n.inner.paint (g); });
    auto red = juce::Colour::fromRGB (232, 31, 64);
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (45, 15), red, 8));
    EXPECT_TRUE (image.getPixelAt (45, 14).isTransparent());
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (20, 30), red, 8)); // left outline column
    EXPECT_EQ (image.getPixelAt (45, 30).getAlpha(), 26);                    // the translucent fill
    EXPECT_TRUE (image.getPixelAt (45, 51).isTransparent());                 // below the widget
}

//==============================================================================
struct Followed
{
    Followed()
    {
        bounds.showWhenDataModelInvalid = BoundsData::WhenDataModelInvalid::show;
        bounds.bounds = { 20.0f, 30.0f, 40.0f, 50.0f };
        component = std::make_unique<TargettableConnectableComponent> ("Followed", handles, bounds);
        // The component takes ownership of the target: deleting the component deletes it too,
        // which watch can show without touching a dangling pointer.
        target = new FollowingTouchTarget (component.get(), component.get(), {});
        watch = target;
    }

    BoundsData bounds;
    ComponentHandles handles;
    std::unique_ptr<TargettableConnectableComponent> component;
    FollowingTouchTarget* target;
    juce::Component::SafePointer<juce::Component> watch;
};

TEST (TouchTargetWindowTest, FollowingTargetTracksItsComponent)
{
    TestWindow window;
    juce::Component holder, other;
    window.addAndMakeVisible (holder);
    holder.setBounds (0, 0, 300, 200);
    window.addAndMakeVisible (other);
    Followed f;
    EXPECT_EQ (f.target->getParentComponent(), nullptr);
    EXPECT_EQ (f.target->getBounds(), juce::Rectangle<int>());

    holder.addAndMakeVisible (*f.component);
    EXPECT_EQ (f.target->getParentComponent(), &holder);
    // One index higher is directly above the component among its siblings.
    EXPECT_EQ (holder.getIndexOfChildComponent (f.target), holder.getIndexOfChildComponent (f.component.get()) + 1);
    EXPECT_EQ (f.target->getBounds(), juce::Rectangle<int> (20, 30, 40, 50));
    EXPECT_TRUE (f.target->isVisible());

    f.component->setBounds (5, 6, 70, 80);
    EXPECT_EQ (f.target->getBounds(), juce::Rectangle<int> (5, 6, 70, 80));
    f.component->setVisible (false);
    EXPECT_FALSE (f.target->isVisible());
    f.component->setVisible (true);
    EXPECT_TRUE (f.target->isVisible());

    // Hidden while its parent is hidden too: the target still follows.
    holder.setVisible (false);
    // isVisible reads a component's own flag, not its parent's, so the target must pick up this
    // change although nothing on screen changes.
    f.component->setVisible (false);
    holder.setVisible (true);
    EXPECT_FALSE (f.target->isVisible());
    f.component->setVisible (true);

    holder.removeChildComponent (f.component.get());
    EXPECT_EQ (f.target->getParentComponent(), nullptr);

    other.addAndMakeVisible (*f.component);
    EXPECT_EQ (f.target->getParentComponent(), &other);

    auto children = other.getNumChildComponents();
    f.component.reset();
    EXPECT_EQ (f.watch.getComponent(), nullptr);
    // Two children go: the component and its target.
    EXPECT_EQ (other.getNumChildComponents(), children - 2);
}

TEST (TouchTargetWindowTest, AClickOnATargetFocusesItsOwner)
{
    TestWindow window;
    Followed f;
    window.addAndMakeVisible (*f.component);
    f.component->setWantsKeyboardFocus (true);
    // Both may take the focus, so a target that kept the focus for itself would fail the check
    // below.
    f.target->setWantsKeyboardFocus (true);
    window.click ({ 30, 40 });
    pumpUntil ([&] { return f.component->hasKeyboardFocus (false); });
    EXPECT_TRUE (f.component->hasKeyboardFocus (false));
}
} // namespace
