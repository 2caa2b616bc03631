/*
 * Opens a page's menu overlay in a real window, picks an item by keyboard and checks what reaches
 * the data model. The action handler finds its element through a handle remapping, the menu
 * appears as a desktop window of its own, and the element's log then shows the write enclosed by a
 * gesture.
 */
#include "editor/GuiScriptablePage.h"
#include "editor/PageLoading.h"

#include "PageTestUtilities.h"
#include "touch/ConnectableTestUtilities.h"
#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using namespace PageTest;

// Four choices, 0 to 3, that log their value writes and gestures.
class ChoiceElement : public TestElement
{
public:
    // Starting at 1 leaves a different choice on either side, so a step in either direction gives
    // a visible change.
    ChoiceElement() : TestElement ("Choice") { value = 1.0; }

    juce::Range<double> getValueRange() override { return { 0.0, 3.0 }; }
    juce::String getTextForValue (double v) override { return "Choice " + juce::String ((int) v); }
    void setValue (double v) override
    {
        log.add ("set " + juce::String (v));
        value = v;
    }
    void setGestureInProgress (bool inProgress) override { log.add (inProgress ? "begin" : "end"); }

    juce::StringArray log;
};

// Returns the first visible desktop window other than the given one, or null while there is none,
// so it can be polled until the menu appears.
juce::Component* findMenuWindow (const juce::Component* besides)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != besides && c->isVisible())
            return c;
    return nullptr;
}

TEST (ScriptablePageWindowTest, AMenuOverlayOpensAtTheMouseAndSetsTheChosenValue)
{
    TestWindow window;
    TempFolder temp;
    TestDataModel model;
    auto element = std::make_shared<ChoiceElement>();
    model.elements["Picked"] = element;

    auto description = loadPageDescription (
        temp.write ("page.json", pageFile (tab ("T", 0, 0, "Root"), locals ({ { "Root", customDefinition() } }))), 1.0f);
    GuiScriptablePage page (description, model, -1, nullptr);
    window.addAndMakeVisible (page.getViewport());
    page.getViewport()->setBounds (0, 0, 100, 50);

    HandleRemapping remapping;
    // The model has no element called "Data"; the action reaches the element only through this
    // rename.
    remapping.renames["Data"] = "Picked";
    auto handler = page.createActionHandler ("Show Overlay", "", "menu overlay", model, remapping);
    ASSERT_TRUE (handler);

    // Read before the handler runs, so the menu is compared with the mouse position at opening.
    const auto mouse = juce::Desktop::getMousePosition();
    handler (nullptr);
    juce::Component* menu = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (menu = findMenuWindow (&window)) != nullptr && menu->isShowing(); }));
    EXPECT_GE (menu->getWidth(), 100);
    // Four items of 25 px, and the menu placed next to the mouse.
    EXPECT_GE (menu->getHeight(), 100);
    EXPECT_TRUE (menu->getScreenBounds().expanded (30).contains (mouse));

    // Another item than the shown choice ("Choice 1") sets the value of its index, in a gesture.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Waits for at least three entries, then asserts exactly three, so an extra write already
    // logged fails too.
    EXPECT_TRUE (pumpUntil ([&] { return element->log.size() >= 3; }));
    ASSERT_EQ (element->log.size(), 3);
    EXPECT_EQ (element->log[0], "begin");
    // Both neighbours of choice 1 pass, because the test does not fix which item the Down key
    // starts from.
    EXPECT_TRUE (element->log[1] == "set 0" || element->log[1] == "set 2") << element->log[1];
    EXPECT_EQ (element->log[2], "end");
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the messages of the closing menu run while the page and the model still exist.
    pumpFor (20);
}
} // namespace
