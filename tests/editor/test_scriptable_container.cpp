#include "ContainerTestUtilities.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using namespace ContainerTest;

// The rebuilds are posted to the message loop: deliver what is posted.
void pumpMessages() { ASSERT_TRUE (testsupport::pumpPosted()); }

// Root "Children" over A ("Yes", with a child), B ("Yes", with a child), C ("Children", bound, so
// its own acceptance is "Children") holding D ("Yes").
struct FocusTree
{
    std::shared_ptr<TestElement> a = std::make_shared<TestElement> ("A"), b = std::make_shared<TestElement> ("B"),
                                 c = std::make_shared<TestElement> ("C"), d = std::make_shared<TestElement> ("D");
    std::unique_ptr<GuiScriptableContainerComponent> container;
    ComponentHolder *holderA = nullptr, *holderB = nullptr, *holderC = nullptr, *holderD = nullptr;

    FocusTree()
    {
        auto root = widget (AcceptsFocus::children, nullptr, { 0, 0, 200, 100 }, "root");
        auto wa = focusableWithChild (a, { 0, 0, 40, 40 }, "A", { 0, 0, 5, 5 });
        auto wb = focusableWithChild (b, { 50, 0, 40, 40 }, "B", { 0, 0, 5, 5 });
        auto wc = widget (AcceptsFocus::children, c, { 100, 0, 60, 60 }, "C");
        wc.addChild (widget (AcceptsFocus::yes, d, { 0, 0, 20, 20 }, "D"));
        root.addChild (std::move (wa));
        root.addChild (std::move (wb));
        root.addChild (std::move (wc));
        container = std::make_unique<GuiScriptableContainerComponent> (std::move (root));

        auto& children = container->getRoot().getChildren();
        holderA = &children[0];
        holderB = &children[1];
        holderC = &children[2];
        holderD = &holderC->getChildren()[0];
    }

    juce::StringArray hoverNames() const
    {
        juce::StringArray names;
        for (auto* h : container->getHoverHolders())
            names.add (h->getComponent()->getName());
        return names;
    }
};
} // namespace

TEST (ScriptableContainer, CoversItsRootAsDrawn)
{
    GuiScriptableContainerComponent plain (widget (AcceptsFocus::children, nullptr, { 10, 20, 300, 200 }));
    EXPECT_EQ (plain.getWidth(), 310);
    EXPECT_EQ (plain.getHeight(), 220);
    EXPECT_EQ (plain.getRoot().getComponent()->getParentComponent(), &plain);
    EXPECT_TRUE (plain.getRoot().getComponent()->isVisible());

    // A later change of the root's transform is followed.
    plain.getRoot().getComponent()->setTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 620, 440));

    // The root carries the page scale as a transform.
    auto scaledRoot = widget (AcceptsFocus::children, nullptr, { 10, 20, 300, 200 });
    scaledRoot.getComponent()->setTransform (juce::AffineTransform::scale (0.5f));
    GuiScriptableContainerComponent scaled (std::move (scaledRoot));
    EXPECT_EQ (scaled.getWidth(), 155);
    EXPECT_EQ (scaled.getHeight(), 110);

    // A root placed left of or above the origin leaves no negative size.
    GuiScriptableContainerComponent offside (widget (AcceptsFocus::children, nullptr, { -50, -60, 20, 20 }));
    EXPECT_EQ (offside.getWidth(), 0);
    EXPECT_EQ (offside.getHeight(), 0);
}

TEST (ScriptableContainer, TheMouseMovesTheFocusBetweenYesWidgets)
{
    FocusTree tree;
    auto& container = *tree.container;

    // "Children" holders are searched (C finds D) and watched, but only "Yes" holders hover.
    EXPECT_EQ (container.getFocusableHolders().size(), 5u);
    EXPECT_EQ (tree.hoverNames(), juce::StringArray ({ "A", "B", "D" }));
    EXPECT_EQ (container.getFocusedHolder(), nullptr);

    tree.holderA->getMouseOver()->emit (true);
    EXPECT_EQ (container.getFocusedHolder(), tree.holderA);
    EXPECT_TRUE (isFocussed (*tree.holderA));
    EXPECT_TRUE (isFocussed (tree.holderA->getChildren()[0]));

    // Leaving A and entering B hands the focus over with B's subtree.
    tree.holderA->getMouseOver()->emit (false);
    EXPECT_EQ (container.getFocusedHolder(), nullptr);
    tree.holderB->getMouseOver()->emit (true);
    EXPECT_EQ (container.getFocusedHolder(), tree.holderB);
    EXPECT_FALSE (isFocussed (*tree.holderA));
    EXPECT_FALSE (isFocussed (tree.holderA->getChildren()[0]));
    EXPECT_TRUE (isFocussed (*tree.holderB));
    EXPECT_TRUE (isFocussed (tree.holderB->getChildren()[0]));

    // The "Children" widget never takes the focus itself.
    tree.holderC->getMouseOver()->emit (true);
    EXPECT_EQ (container.getFocusedHolder(), tree.holderB);
    EXPECT_FALSE (isFocussed (*tree.holderC));

    tree.holderD->getMouseOver()->emit (true);
    EXPECT_EQ (container.getFocusedHolder(), tree.holderD);
    EXPECT_TRUE (isFocussed (*tree.holderD));
    EXPECT_FALSE (isFocussed (*tree.holderB));
}

TEST (ScriptableContainer, ATabWithoutFocusableWidgetsNeverFocusses)
{
    auto root = widget (AcceptsFocus::no, nullptr, { 0, 0, 50, 50 });
    root.addChild (widget (AcceptsFocus::yes, std::make_shared<TestElement>(), { 0, 0, 10, 10 }));
    GuiScriptableContainerComponent container (std::move (root));
    EXPECT_TRUE (container.getFocusableHolders().empty());

    container.getRoot().getChildren()[0].getMouseOver()->emit (true);
    EXPECT_EQ (container.getFocusedHolder(), nullptr);
}

TEST (ScriptableContainer, AnElementTurningInvalidRebuildsTheConnectionsOnceLater)
{
    FocusTree tree;
    auto& container = *tree.container;
    tree.holderA->getMouseOver()->emit (true);
    ASSERT_EQ (container.getFocusedHolder(), tree.holderA);

    tree.a->changeValidity (false);
    // Deferred: the change arrives while the acceptance property is emitting.
    EXPECT_FALSE (container.isFocusTrackingSet());
    EXPECT_TRUE (container.getFocusableHolders().empty());
    EXPECT_EQ (tree.holderB->getMouseOver()->getNumListeners(), 0);
    // A reset leaves the focus where it was.
    EXPECT_EQ (container.getFocusedHolder(), tree.holderA);

    // A second change before the rebuild has nothing left to reach.
    tree.d->changeValidity (false);
    pumpMessages();

    EXPECT_TRUE (container.isFocusTrackingSet());
    EXPECT_EQ (tree.hoverNames(), juce::StringArray ({ "B" }));
    EXPECT_EQ (tree.holderB->getMouseOver()->getNumListeners(), 1);
    EXPECT_EQ (tree.holderB->getFocusAcceptance()->getNumListeners(), 1);

    // A widget that lost its "Yes" no longer takes the focus.
    tree.holderB->getMouseOver()->emit (true);
    EXPECT_EQ (container.getFocusedHolder(), tree.holderB);
    tree.holderA->getMouseOver()->emit (true);
    EXPECT_EQ (container.getFocusedHolder(), tree.holderB);

    // Valid again: after the next rebuild A hovers again.
    tree.a->changeValidity (true);
    pumpMessages();
    EXPECT_EQ (tree.hoverNames(), juce::StringArray ({ "A", "B" }));
}
