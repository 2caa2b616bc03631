/*
 * Checks how the positions of an element become a tree of menu items, and how the menu's selection
 * and the element's value follow each other. Item ids are the position plus one, which leaves 0
 * for no selection. A choice made through selectedId is written to the element, while a change
 * announced by the element only updates the menu and must not be written back. The last test
 * covers Menu by itself.
 */
#include "ElementTestSupport.h"

#include "datamodel/Menu.h"

#include <gtest/gtest.h>

namespace
{
// Positions 0 .. n-1 with given text paths.
class PathElement : public TestElement
{
public:
    // The range is computed from the member, because p has already been moved from when the body
    // runs.
    explicit PathElement (std::vector<juce::StringArray> p) : paths (std::move (p)) { range = { 0.0, (double) paths.size() - 1.0 }; }

    juce::StringArray getTextPathForValue (double v) override
    {
        // Values between positions round to the nearest one, so 1.4 gives the second path.
        const auto i = (size_t) roundHalfAwayFromZero (v);
        return i < paths.size() ? paths[i] : juce::StringArray();
    }
    juce::String getTextForValue (double v) override { return getTextPathForValue (v).joinIntoString ("/"); }
    // Only recorded and not passed to the base class, so the tests can compare the exact order of
    // begin and end.
    void setGestureInProgress (bool g) override { gestureCalls.push_back (g); }

    std::vector<juce::StringArray> paths;
    std::vector<bool> gestureCalls;
};

juce::StringArray path (std::initializer_list<const char*> parts)
{
    juce::StringArray a;
    for (auto p : parts)
        a.add (p);
    return a;
}
} // namespace

TEST (Menus, FlatListFromDefaultTexts)
{
    auto e = std::make_shared<PathElement> (std::vector<juce::StringArray> { path ({ "Low" }), path ({ "Mid" }), path ({ "High" }) });
    e->value = 2.0;
    DataModelToMenuItem m (e);
    ASSERT_TRUE (m.valid.get());
    const auto& root = *m.menuItem.get();
    ASSERT_EQ (root.children.size(), 3u);
    EXPECT_EQ (root.children[0]->text, "Low");
    EXPECT_EQ (root.children[2]->id, 3);
    EXPECT_EQ (m.selectedId.get(), 3);
}

TEST (Menus, SubMenusAreSharedOnlyBetweenConsecutivePositions)
{
    // Only neighbours with the same first segment share a sub-menu. The fourth position comes
    // after B and so opens a second A, which keeps the ids rising from 1 to 4 down the menu.
    auto e = std::make_shared<PathElement> (
        std::vector<juce::StringArray> { path ({ "A", "x" }), path ({ "A", "y" }), path ({ "B", "z" }), path ({ "A", "w" }) });
    DataModelToMenuItem m (e);
    const auto& root = *m.menuItem.get();
    ASSERT_EQ (root.children.size(), 3u);
    EXPECT_EQ (root.children[0]->text, "A");
    EXPECT_EQ (root.children[0]->kind, MenuItem::subMenu);
    ASSERT_EQ (root.children[0]->children.size(), 2u);
    EXPECT_EQ (root.children[0]->children[0]->id, 1);
    EXPECT_EQ (root.children[0]->children[1]->id, 2);
    EXPECT_EQ (root.children[1]->text, "B");
    EXPECT_EQ (root.children[1]->children[0]->id, 3);
    EXPECT_EQ (root.children[2]->text, "A");
    EXPECT_EQ (root.children[2]->children[0]->id, 4);
    // The search goes down into the sub-menus, and an unknown id gives null.
    EXPECT_EQ (root.findItem (3)->text, "z");
    EXPECT_EQ (root.findItem (9), nullptr);
}

TEST (Menus, EmptySegmentsAreDisabledAndLeftOutOfThePopup)
{
    auto e = std::make_shared<PathElement> (std::vector<juce::StringArray> { path ({ "One" }), path ({ "" }), path ({ "Three" }) });
    DataModelToMenuItem m (e);
    const auto& root = *m.menuItem.get();
    // The empty position keeps its place in the tree as a disabled item; it is dropped only when
    // the popup is built, which leaves two of three.
    EXPECT_FALSE (root.children[1]->enabled);
    auto popup = root.createPopupMenu();
    EXPECT_EQ (popup.getNumItems(), 2);
}

TEST (Menus, ChoicesWriteOnlySettableElementsAndMirroringWritesNothing)
{
    auto e =
        std::make_shared<PathElement> (std::vector<juce::StringArray> { path ({ "a" }), path ({ "b" }), path ({ "c" }), path ({ "d" }) });
    DataModelToMenuItem m (e);
    ASSERT_TRUE (m.enabled.get());

    m.gestureInProgress.set (true);
    // Id 3 stands for position 2, so 2.0 is written, once, between the start and end of the
    // gesture.
    m.selectedId.set (3);
    m.gestureInProgress.set (false);
    EXPECT_DOUBLE_EQ (e->value, 2.0);
    EXPECT_EQ (e->setValueCalls, 1);
    EXPECT_EQ (e->gestureCalls, std::vector<bool> ({ true, false }));

    // Automation moving the element is mirrored, not written back.
    e->value = 1.4;
    // 1.4 rounds to position 1 and shows as id 2. Writing that back would move the element to 1.0
    // and disturb the automation it came from.
    e->notify (&ElementListener::valueChanged);
    EXPECT_EQ (m.selectedId.get(), 2);
    EXPECT_EQ (e->setValueCalls, 1);
    EXPECT_DOUBLE_EQ (e->value, 1.4);

    // A range change rebuilds without writing.
    e->range = { 0.0, 2.0 };
    e->notify (&ElementListener::rangeChanged);
    EXPECT_EQ (m.menuItem.get()->children.size(), 3u);
    EXPECT_EQ (e->setValueCalls, 1);

    // An invalid element has no selection, and a choice made after that must not reach it.
    e->valid = false;
    e->notify (&ElementListener::validityChanged);
    EXPECT_FALSE (m.valid.get());
    EXPECT_EQ (m.selectedId.get(), 0);
    m.selectedId.set (2);
    EXPECT_EQ (e->setValueCalls, 1);
}

TEST (Menus, UnsettableElementsIgnoreChoices)
{
    struct ReadOnly : PathElement
    {
        using PathElement::PathElement;
        bool isSettable() override { return false; }
    };
    auto e = std::make_shared<ReadOnly> (std::vector<juce::StringArray> { path ({ "a" }), path ({ "b" }), path ({ "c" }) });
    DataModelToMenuItem m (e);
    EXPECT_TRUE (m.valid.get());
    EXPECT_FALSE (m.enabled.get());
    // The menu is valid and can be shown, but a choice stops here because the element cannot be
    // set.
    m.selectedId.set (3);
    EXPECT_EQ (e->setValueCalls, 0);
}

TEST (Menus, HugeElementsGetNoMenu)
{
    auto e = std::make_shared<TestElement>();
    e->range = { 0.0, 1.0 };
    // These steps would give about a billion positions, so no tree is built at all.
    e->fineIncrement = 1e-9;
    DataModelToMenuItem m (e);
    EXPECT_FALSE (m.valid.get());
    EXPECT_EQ (m.menuItem.get(), nullptr);

    DataModelToMenuItem none (nullptr);
    EXPECT_FALSE (none.valid.get());
    EXPECT_EQ (none.selectedId.get(), 0);
}

TEST (Menus, MenuClearEmitsOnceAndResetsTheSelection)
{
    Menu menu ("Title");
    auto sub = menu.root->addSubMenu ("Sub");
    sub->addItem (5, "Five");
    // Gives clear something to reset. An empty selection is -1 in this class, not 0 as in the
    // converter above.
    menu.selectedId.set (5);
    EXPECT_EQ (menu.root->findItem (5)->text, "Five");

    int emitted = 0;
    struct Receiver : Trackable
    {
    } receiver;
    menu.changed.connect (&receiver, [&emitted] { ++emitted; });
    menu.clear();
    EXPECT_EQ (emitted, 1);
    EXPECT_TRUE (menu.root->children.empty());
    EXPECT_EQ (menu.selectedId.get(), -1);
}
