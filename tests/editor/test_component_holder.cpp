#include "editor/ComponentHolder.h"

#include "HolderTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using namespace HolderTest;

struct FocusableChild : juce::Component, TouchHWFocusable
{
};

// An overlay widget with a focusable control inside.
struct OverlayChild : juce::Component, TouchConnectableOverlay
{
    OverlayChild() : TouchConnectableOverlay ({}, nullptr) { addAndMakeVisible (inner); }
    FocusableChild inner;
};

// A page widget holding plain focusables, one nested in a plain group, and an overlay.
struct WidgetWithFocusables : ConnectableComponent
{
    explicit WidgetWithFocusables (ComponentHandles& handles) : ConnectableComponent ("Mixed", handles, boundsAccepting (AcceptsFocus::yes))
    {
        addAndMakeVisible (direct);
        addAndMakeVisible (group);
        group.addAndMakeVisible (nested);
        addAndMakeVisible (overlay);
    }

    FocusableChild direct, nested;
    juce::Component group;
    OverlayChild overlay;
};

struct FocusableWidget : ConnectableComponent, TouchHWFocusable
{
    explicit FocusableWidget (ComponentHandles& handles) : ConnectableComponent ("Focusable", handles, boundsAccepting (AcceptsFocus::yes))
    {
    }
};

TEST (ComponentHolderTest, CollectsFocusableHoldersInTreeOrder)
{
    auto root = holder (AcceptsFocus::children, "root");
    auto first = holder (AcceptsFocus::yes, "first");
    auto second = holder (AcceptsFocus::no, "second");
    auto third = holder (AcceptsFocus::children, "third");
    third.addChild (holder (AcceptsFocus::yes, "inner"));
    // Below "Yes" and "No" nothing is searched.
    first.addChild (holder (AcceptsFocus::yes, "belowYes"));
    second.addChild (holder (AcceptsFocus::yes, "belowNo"));
    root.addChild (std::move (first));
    root.addChild (std::move (second));
    root.addChild (std::move (third));

    std::vector<ComponentHolder*> list;
    root.collectFocusableHolders (list);

    juce::StringArray names;
    for (auto* h : list)
        names.add (h->getComponent()->getName());
    EXPECT_EQ (names, juce::StringArray ({ "root", "first", "third", "inner" }));

    // Collecting appends.
    root.getChildren()[2].collectFocusableHolders (list);
    EXPECT_EQ (list.size(), 6u);
}

TEST (ComponentHolderTest, FocusablesOutsideOverlaysStopAcceptingHardwareFocus)
{
    ComponentHandles handles;
    auto owned = std::make_unique<WidgetWithFocusables> (handles);
    auto& w = *owned;
    w.overlay.inner.acceptsHWFocus = true;
    ComponentHolder h (std::move (owned));

    EXPECT_FALSE (w.direct.acceptsHWFocus);
    EXPECT_FALSE (w.nested.acceptsHWFocus);
    EXPECT_TRUE (w.overlay.inner.acceptsHWFocus);

    // An overlay that had its control switched off keeps it off.
    auto second = std::make_unique<WidgetWithFocusables> (handles);
    second->overlay.inner.acceptsHWFocus = false;
    auto* inner = &second->overlay.inner;
    ComponentHolder h2 (std::move (second));
    EXPECT_FALSE (inner->acceptsHWFocus);

    // The widget itself counts when it is a focusable.
    auto focusable = std::make_unique<FocusableWidget> (handles);
    auto* f = focusable.get();
    ASSERT_TRUE (f->HWFocusable::acceptsHWFocus);
    ComponentHolder h3 (std::move (focusable));
    EXPECT_FALSE (f->HWFocusable::acceptsHWFocus);

    // Nothing to walk, nothing happens.
    disableHWFocusInTree (nullptr);
}

TEST (ComponentHolderTest, AddChildPlacesTheWidgetOnTopAndPassesFocusAndShowing)
{
    auto root = holder (AcceptsFocus::children, "root");
    root.setFocussedRecursive (true);
    root.addChild (holder (AcceptsFocus::yes, "a"));
    auto b = holder (AcceptsFocus::yes, "b");
    auto* bWidget = b.getComponent();
    EXPECT_TRUE (b.hasWatcher());
    root.addChild (std::move (b));

    auto* rootWidget = root.getComponent();
    ASSERT_EQ (rootWidget->getNumChildComponents(), 2);
    EXPECT_EQ (rootWidget->getChildComponent (1), bWidget);
    EXPECT_TRUE (root.hasWatcher());
    EXPECT_FALSE (root.getChildren()[1].hasWatcher());
    EXPECT_TRUE (root.getChildren()[1].isFocussed());
    EXPECT_TRUE (bWidget->focussed.get());

    // The root is not on screen: its children are not shown by it either.
    EXPECT_FALSE (bWidget->parentShowing.get());
    rootWidget->parentShowing.set (true);
    EXPECT_TRUE (rootWidget->showing.get());
    EXPECT_TRUE (bWidget->parentShowing.get());
    EXPECT_TRUE (bWidget->showing.get());
    rootWidget->setVisible (false);
    EXPECT_FALSE (bWidget->parentShowing.get());

    root.setFocussedRecursive (false);
    EXPECT_FALSE (bWidget->focussed.get());
    EXPECT_FALSE (root.getChildren()[0].getComponent()->focussed.get());
}

TEST (ComponentHolderTest, FocussedStateDrivesWhenFocussedVisibility)
{
    ComponentHandles handles;
    auto b = boundsAccepting (AcceptsFocus::no);
    b.whenVisible = BoundsData::WhenVisible::whenFocussed;
    auto root = holder (AcceptsFocus::children);
    root.addChild (ComponentHolder (std::make_unique<ConnectableComponent> ("Frame", handles, b)));
    auto* frame = root.getChildren()[0].getComponent();
    EXPECT_FALSE (frame->isVisible());
    root.setFocussedRecursive (true);
    EXPECT_TRUE (frame->isVisible());
}

TEST (ComponentHolderTest, MovedHolderKeepsItsSignalsAndTreeAndDestroysChildrenFirst)
{
    auto root = holder (AcceptsFocus::children, "root");
    root.addChild (holder (AcceptsFocus::yes, "a"));
    auto* widget = root.getComponent();

    ComponentHolder moved (std::move (root));
    EXPECT_EQ (root.getComponent(), nullptr);
    EXPECT_EQ (moved.getComponent(), widget);
    EXPECT_EQ (moved.getShowing(), &widget->showing);
    EXPECT_EQ (moved.getFocusAcceptance(), &widget->focusAcceptance);
    EXPECT_EQ (moved.getPressed(), &widget->grabFocusSignal);
    EXPECT_EQ (moved.getMouseOver(), &widget->mouseOverSignal);
    EXPECT_TRUE (moved.hasWatcher());

    juce::Component::SafePointer<juce::Component> child (widget->getChildComponent (0));
    auto other = holder (AcceptsFocus::no);
    other = std::move (moved);
    EXPECT_EQ (other.getComponent(), widget);
    ASSERT_NE (child.getComponent(), nullptr);

    int pressed = 0;
    Trackable receiver;
    other.getPressed()->connect (&receiver, [&pressed] { ++pressed; });
    widget->grabFocusSignal.emit();
    EXPECT_EQ (pressed, 1);

    other = holder (AcceptsFocus::no);
    EXPECT_EQ (child.getComponent(), nullptr);
}

TEST (ComponentHolderTest, NullWidgetGivesAnEmptyHolder)
{
    ComponentHolder empty (nullptr);
    std::vector<ComponentHolder*> list;
    empty.collectFocusableHolders (list);
    empty.setFocussedRecursive (true);
    EXPECT_TRUE (list.empty());
    EXPECT_EQ (empty.getComponent(), nullptr);
    EXPECT_EQ (empty.getShowing(), nullptr);
}
} // namespace
