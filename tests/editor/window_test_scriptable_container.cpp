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
    auto wa = widget (AcceptsFocus::yes, a, { 10, 10, 80, 80 }, "A");
    wa.addChild (widget (AcceptsFocus::no, nullptr, { 5, 5, 10, 10 }, "A1"));
    auto wb = widget (AcceptsFocus::yes, b, { 150, 10, 80, 80 }, "B");
    wb.addChild (widget (AcceptsFocus::no, nullptr, { 5, 5, 10, 10 }, "B1"));
    root.addChild (std::move (wa));
    root.addChild (std::move (wb));
    GuiScriptableContainerComponent container (std::move (root));
    auto& holderA = container.getRoot().getChildren()[0];
    auto& holderB = container.getRoot().getChildren()[1];

    window.addAndMakeVisible (container);
    ASSERT_TRUE (pumpUntil ([&] { return container.isShowing(); }));
    pumpFor (30);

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
