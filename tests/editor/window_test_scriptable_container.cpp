/*
 * Drives a scriptable container with real mouse moves in a window and checks which holder has the
 * focus. Two focusable elements lie side by side, each with a child; the focus must move from one
 * to the other together with the child, and vanish when the container is hidden.
 */
#include "ContainerTestUtilities.h"

#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using namespace ContainerTest;

TEST (ScriptableContainerWindowTest, RealMouseMovesTheFocusAndHidingTheTabDropsIt)
{
    TestWindow window;
    auto a = std::make_shared<TestElement> ("A"), b = std::make_shared<TestElement> ("B");
    auto root = widget (AcceptsFocus::children, nullptr, { 0, 0, 300, 100 }, "root");
    auto wa = focusableWithChild (a, { 10, 10, 80, 80 }, "A", { 5, 5, 10, 10 });
    auto wb = focusableWithChild (b, { 150, 10, 80, 80 }, "B", { 5, 5, 10, 10 });
    root.addChild (std::move (wa));
    root.addChild (std::move (wb));
    GuiScriptableContainerComponent container (std::move (root));
    // Taken from the container after root was moved into it, because the focus checks compare
    // addresses.
    auto& holderA = container.getRoot().getChildren()[0];
    auto& holderB = container.getRoot().getChildren()[1];

    window.addAndMakeVisible (container);
    ASSERT_TRUE (pumpUntil ([&] { return container.isShowing(); }));
    // Shown, the container sets up its focus tracking in a message of its own.
    ASSERT_TRUE (testsupport::pumpPosted());

    // The point lies in A (10 to 90) but beside A's child, which ends at 25, so the child's focus
    // comes from A and not from the mouse being over it.
    window.move ({ 40, 40 }, false);
    EXPECT_TRUE (pumpUntil ([&] { return container.getFocusedHolder() == &holderA; }));
    EXPECT_TRUE (isFocussed (holderA.getChildren()[0]));

    window.move ({ 180, 40 }, false);
    EXPECT_TRUE (pumpUntil ([&] { return container.getFocusedHolder() == &holderB; }));
    EXPECT_FALSE (isFocussed (holderA));
    EXPECT_FALSE (isFocussed (holderA.getChildren()[0]));
    EXPECT_TRUE (isFocussed (holderB));
    EXPECT_TRUE (isFocussed (holderB.getChildren()[0]));

    // Hiding the tab drops the focus with the whole focussed subtree.
    container.setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return container.getFocusedHolder() == nullptr; }));
    EXPECT_FALSE (isFocussed (holderB));
    EXPECT_FALSE (isFocussed (holderB.getChildren()[0]));
}
} // namespace
