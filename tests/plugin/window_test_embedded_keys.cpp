// Keys and an editor embedded in a host's window, as a plug-in's editor is: a component put on
// the desktop inside the X window of another (the host's top-level window). Keys are typed
// through the X server with the pointer over the embedded window, as a user types them.
#include "tests/plugin/XWindowTools.h"

#include <gtest/gtest.h>

namespace
{
using xwindow::pump;
using xwindow::pumpUntil;

// The host: a top-level window that hears the keys that reach it.
struct HostWindow final : juce::DocumentWindow, juce::KeyListener
{
    HostWindow() : DocumentWindow ("Embedding host", juce::Colours::darkgrey, 0, false)
    {
        setUsingNativeTitleBar (true);
        setBounds (40, 40, 400, 300);
        addKeyListener (this);
        xwindow::showOnDesktop (*this);
    }

    ~HostWindow() override { removeKeyListener (this); }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        heard.add (key);
        return true;
    }

    void closeButtonPressed() override {}

    juce::Array<juce::KeyPress> heard;
};

// The embedded editor: a text entry that gives up the keyboard focus on Escape, and room that
// uses no key.
struct Editor final : juce::Component
{
    Editor()
    {
        entry.onEscapeKey = [this] { entry.giveAwayKeyboardFocus(); };
        // A click on the room focuses nothing (JUCE would focus the entry, the first child
        // that takes the focus); the instrument's editor does the same.
        setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (entry);
        setSize (300, 200);
    }

    void resized() override { entry.setBounds (10, 10, 200, 24); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::TextEditor entry;
};

class EmbeddedWindowKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
        hostId = xwindow::windowIdOf (host);
        ASSERT_TRUE (xwindow::waitUntilViewable (hostId));
        editor.setTopLeftPosition (50, 50);
        editor.addToDesktop (0, (void*) (juce::pointer_sized_uint) hostId);
        editor.setVisible (true);
        editorId = xwindow::windowIdOf (editor);
        ASSERT_NE (editorId, 0u);
        ASSERT_TRUE (xwindow::waitUntilViewable (editorId));
        host.toFront (true);
        // The pointer comes to rest over the editor before any click, as a hand's does: the
        // window manager here gives the X input focus to the window the pointer enters, and
        // one that did so only after a click had focused the entry would take the keys from it.
        ASSERT_TRUE (xwindow::pointerTo (editorId, { 150, 150 }));
        ASSERT_TRUE (xwindow::windowManagerCaughtUp (hostId));
        ASSERT_TRUE (pumpUntil ([this] { return hostHasTheKeys(); })) << describeFocus();
    }

    void TearDown() override
    {
        editor.removeFromDesktop();
        pump (50);
    }

    bool editorHasTheKeys() const { return xwindow::focusedWindow() == editorId; }
    bool hostHasTheKeys() const
    {
        const auto focus = xwindow::focusedWindow();
        return focus == hostId || (focus != editorId && xwindow::descendantsOf (hostId).contains (focus));
    }

    static juce::String describeFocus()
    {
        const auto id = xwindow::focusedWindow();
        return "focus on " + xwindow::hexId (id) + " " + xwindow::run ({ "xwininfo", "-events", "-id", xwindow::hexId (id) }).output;
    }

    // Types the keys and then a space, and waits until the host hears that space: X delivers
    // keys in order, so by then the host has heard every one of them that reached it.
    bool typeThenSpace (const juce::StringArray& keys)
    {
        host.heard.clear();
        auto typed = keys;
        typed.add ("space");
        EXPECT_TRUE (xwindow::keys (typed));
        return pumpUntil ([this] { return host.heard.contains (space); });
    }

    const juce::KeyPress space { juce::KeyPress::spaceKey };
    HostWindow host;
    Editor editor;
    unsigned long hostId = 0, editorId = 0;
};

// With the pointer over the embedded window and no entry focused, keys go on to the host.
TEST_F (EmbeddedWindowKeys, KeysOverAnEditorWithoutFocusReachTheHost)
{
    ASSERT_TRUE (xwindow::click (editorId, { 150, 150 }));
    ASSERT_TRUE (typeThenSpace ({ "a" })) << describeFocus();
    EXPECT_EQ (host.heard, (juce::Array<juce::KeyPress> { juce::KeyPress ('a'), space }));
    EXPECT_TRUE (hostHasTheKeys()) << describeFocus();
}

// A focused entry gets the keys typed at it, and the host none of them; once the entry has
// given up the focus the keys go to the host again, and so does the X input focus.
TEST_F (EmbeddedWindowKeys, AFocusedEntryTakesTheKeysUntilItLetsGo)
{
    ASSERT_TRUE (xwindow::click (editorId, { 50, 20 }));
    ASSERT_TRUE (pumpUntil ([this] { return editor.entry.hasKeyboardFocus (false) && editorHasTheKeys(); })) << describeFocus();

    host.heard.clear();
    ASSERT_TRUE (xwindow::keys ({ "x", "space", "y" }));
    EXPECT_TRUE (pumpUntil ([this] { return editor.entry.getText() == "x y"; })) << editor.entry.getText();

    ASSERT_TRUE (xwindow::key ("Escape"));
    EXPECT_TRUE (pumpUntil ([this] { return ! editorHasTheKeys(); })) << describeFocus();
    EXPECT_TRUE (hostHasTheKeys()) << describeFocus();
    ASSERT_TRUE (typeThenSpace ({})) << describeFocus();
    EXPECT_EQ (host.heard, (juce::Array<juce::KeyPress> { space })) << "keys typed at the entry reached the host";
    EXPECT_EQ (editor.entry.getText(), "x y");
}
} // namespace
