/*
 * Checks in a real window where a holder's root widget takes its parentShowing state from: first
 * the window it was added to, then the widget of the holder that has taken it over. Each window
 * change is awaited by pumping messages until the state follows.
 */
#include "editor/ComponentHolder.h"

#include "HolderTestUtilities.h"
#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using namespace HolderTest;

TEST (ComponentHolderWindowTest, RootFollowsItsWindowThenItsParentHolder)
{
    TestWindow window;
    auto root = holder (AcceptsFocus::children, "root");
    // This pointer is still read after root has been moved into parent, so the widget must outlive
    // the move.
    auto* rootWidget = root.getComponent();
    EXPECT_FALSE (rootWidget->parentShowing.get());

    window.addAndMakeVisible (rootWidget);
    EXPECT_TRUE (pumpUntil ([&] { return rootWidget->parentShowing.get(); }));
    EXPECT_TRUE (rootWidget->showing.get());

    window.setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return ! rootWidget->parentShowing.get(); }));
    window.setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return rootWidget->parentShowing.get(); }));

    // Given to a parent holder, the widget follows that holder's showing state, not its window.
    auto parent = holder (AcceptsFocus::children, "parent");
    window.removeChildComponent (rootWidget);
    parent.addChild (std::move (root));
    EXPECT_FALSE (rootWidget->parentShowing.get());
    parent.getComponent()->parentShowing.set (true);
    EXPECT_TRUE (rootWidget->parentShowing.get());
    window.setVisible (false);
    // An unchanged state gives nothing to wait for, so the posted messages are run first; a
    // reaction to the hidden window would show up here.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_TRUE (rootWidget->parentShowing.get());
}
} // namespace
