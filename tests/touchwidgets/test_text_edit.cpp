/*
 * Checks text entry with the on-screen letter keyboard, first in a bare text field and then in the
 * overlay that renames a model element. Clicked, computer and hardware keys all change the same
 * field, and the DO IT, return or enter key commits its text. The overlay preselects the element's
 * name, passes the committed text through an optional rename description, and runs its action even
 * when nothing was written.
 */
#include "datamodel/ProgramEdit.h"
#include "touchwidgets/TouchConnectableTextEditorOverlay.h"

#include "touchwidgets/KeyTestUtilities.h"
#include "touchwidgets/OverlayTestUtilities.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using Page = TouchAlphaNumericKeyboard::KeycapPages;

// Finds a key by the text it carries on the given page, since a key may have another label, or
// none, on a different page. A missing key throws, which the test framework reports as a failure,
// so callers need no null check.
TouchAlphaNumericKeyboard::AlphaNumericKeycap& keycapFor (TouchAlphaNumericKeyboard& k, Page page, const juce::String& text)
{
    for (size_t i = 0; i < k.getNumKeycaps(); ++i)
        if (auto* label = k.getKeycap (i)->labelOn (page); label != nullptr && label->text == text)
            return *k.getKeycap (i);
    throw std::runtime_error ("no keycap " + text.toStdString());
}

// Types a text on the letter keyboard, tapping shift before each capital.
void typeOn (TouchAlphaNumericKeyboard& k, const juce::String& text)
{
    for (auto c : text)
    {
        const auto s = juce::String::charToString (c);
        if (c == ' ')
            clickKey (*k.getSpaceKey());
        else if (juce::CharacterFunctions::isUpperCase (c))
        {
            // Shift holds for one key: in "Yz" the z comes out small without a second tap. That is
            // why it is tapped again before each capital.
            clickKey (*k.getShiftKey());
            clickKey (keycapFor (k, Page::Upper, s));
        }
        else
            clickKey (keycapFor (k, Page::Lower, s));
    }
}

// The keyboard is declared before the field because the field takes its address when it is built,
// and because the field is then destroyed first.
struct FieldFixture
{
    FieldFixture()
    {
        field.setBounds (0, 0, 600, 100);
        keyboard.setBounds (0, 0, 1040, 420);
        field.textCommitted.connect (&receiver, [this] (const juce::String& t) { commits.add (t); });
    }

    TouchAlphaNumericKeyboard keyboard;
    TextEditField field { &keyboard };
    juce::StringArray commits;
    Trackable receiver;
};

// The element is found as "Slot" but named "Bass", so a check for "Bass" proves that the text came
// from the element's name and not from the handle.
struct RenameFixture
{
    RenameFixture()
    {
        data.handleName = "Slot";
        element = model.add ("Slot");
        element->name = "Bass";
    }

    // Called by a test after it has set the element's description or validity, because the title,
    // the text and the permitted keys are checked right after building.
    TouchConnectableTextEditorOverlay& build()
    {
        auto handles = handlesFor (data, model);
        widget = std::make_unique<TouchConnectableTextEditorOverlay> (BoundsData(), data, assets, handles, counter.actions(), &support);
        widget->setBounds (0, 0, 1280, 800);
        return *widget;
    }

    TouchConnectableTextEditorOverlay::Data data;
    OverlayModel model;
    std::shared_ptr<OverlayElement> element;
    PreloadedAssets assets { nullptr };
    NullOverlaySupport support;
    ActionCounter counter;
    std::unique_ptr<TouchConnectableTextEditorOverlay> widget;
};
} // namespace

TEST (TextEditField, TypingReplacesTheSelection)
{
    FieldFixture f;
    f.field.setText ("Bass", false);
    f.field.selectAll();
    // The first letter replaces the selected "Bass" and the later ones are added behind it. Delete
    // then takes the z off "xYz".
    typeOn (f.keyboard, "x");
    EXPECT_EQ (f.field.getText(), "x");
    typeOn (f.keyboard, "Yz");
    clickKey (*f.keyboard.getDeleteKey());
    EXPECT_EQ (f.field.getText(), "xY");
    clickKey (*f.keyboard.getDoItKey());
    EXPECT_EQ (f.commits.joinIntoString ("|"), "xY");
}

TEST (TextEditField, KeysOfTheComputerKeyboard)
{
    FieldFixture f;
    f.field.setText ("ab", false);
    // Puts the caret behind the b, so that the typed c has to give "abc".
    f.field.setCaretPosition (2);

    f.field.keyPressed (juce::KeyPress ('c', {}, 'c'));
    // Tab and escape arrive with a character code (9 and 27), so the field has to filter them out
    // by itself.
    f.field.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, {}, '\t'));
    f.field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, {}, 27));
    EXPECT_EQ (f.field.getText(), "abc"); // control characters never enter a name
    f.field.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey, {}, 8));
    EXPECT_EQ (f.field.getText(), "ab");
    f.field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, {}, 13));
    EXPECT_EQ (f.commits.joinIntoString ("|"), "ab");

    // An arrow key over a selection inserts nothing, which removes the selection.
    f.field.selectAll();
    // True means that the field has consumed the key, so it does not travel on to a parent
    // component.
    EXPECT_TRUE (f.field.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (f.field.getText(), "");

    // Hardware keys: digits type, the sign key does nothing, enter commits.
    f.field.handleHWKey (4);
    // If the sign key typed a minus, the commit below would read "4-".
    f.field.handleHWKey (HWFocusable::signKey);
    f.field.handleHWKey (HWFocusable::enterKey);
    EXPECT_EQ (f.commits.joinIntoString ("|"), "ab|4");
}

TEST (TextEditField, ClearButtonLayoutAndDisabling)
{
    FieldFixture f;
    // The button is a square as high as the field, at its right end: 600 - 100 = 500.
    EXPECT_EQ (f.field.getClearButton().getBounds(), juce::Rectangle<int> (500, 0, 100, 100));
    EXPECT_EQ (f.field.getLeftIndent(), 12);
    EXPECT_EQ (f.field.getTopIndent(), 22);

    int changes = 0;
    f.field.onTextChange = [&] { ++changes; };
    // Set without a change message, so the single change counted below comes from the clear
    // button.
    f.field.setText ("Name", false);
    clickKey (f.field.getClearButton());
    EXPECT_EQ (f.field.getText(), "");
    // The change message is delivered by the message loop.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (changes, 1);

    f.field.setEnabled (false);
    EXPECT_NEAR (f.field.getAlpha(), 0.3f, 0.01f);
    EXPECT_FALSE (f.field.hitTest (10, 10));
    // Enabling has to reach the clear button too, or the field would accept text that could not be
    // cleared.
    f.field.setEnabled (true);
    EXPECT_TRUE (f.field.getClearButton().isEnabled());
}

TEST (TouchConnectableTextEditorOverlay, RenamesTrimmedAndRunsFocusLost)
{
    RenameFixture f;
    f.element->rename = std::make_shared<RenameDescription>();
    auto& w = f.build();
    EXPECT_EQ (w.getTitlebar().title.get(), "Rename Bass");
    EXPECT_EQ (w.getEditor().getText(), "Bass");
    // The whole name is selected from the start, so the first typed letter replaces it.
    EXPECT_EQ (w.getEditor().getHighlightedText(), "Bass");

    typeOn (w.getKeyboard(), "Lead ");
    // The trailing space stays while typing, since another word may follow. It is cut off when the
    // name is stored.
    EXPECT_EQ (w.getEditor().getText(), "Lead ");
    clickKey (*w.getKeyboard().getDoItKey());
    EXPECT_EQ (f.element->name, "Lead");
    EXPECT_EQ (f.counter.runs, 1);
}

TEST (TouchConnectableTextEditorOverlay, AnEmptyNameIsRefusedButStillCloses)
{
    RenameFixture f;
    f.element->rename = std::make_shared<RenameDescription>();
    auto& w = f.build();
    // One stroke empties the field because the whole name is selected.
    clickKey (*w.getKeyboard().getDeleteKey());
    EXPECT_EQ (w.getEditor().getText(), "");
    clickKey (*w.getKeyboard().getDoItKey());
    EXPECT_EQ (f.element->name, "Bass");
    // The refused name does not even reach the element as a call, yet the action runs once so that
    // the user can leave the page.
    EXPECT_TRUE (f.element->log.isEmpty());
    EXPECT_EQ (f.counter.runs, 1);
}

TEST (TouchConnectableTextEditorOverlay, WithoutADescriptionEveryTextIsTaken)
{
    RenameFixture f;
    auto& w = f.build();
    typeOn (w.getKeyboard(), " ");
    clickKey (*w.getKeyboard().getDoItKey());
    // With no description there is no trimming, so a single space is a valid name.
    EXPECT_EQ (f.element->name, " ");
    w.getEditor().setText ({}, false);
    clickKey (*w.getKeyboard().getDoItKey());
    // Both commits are logged as "name " plus the text: the first ends in two spaces, the second,
    // with its empty text, in one.
    EXPECT_EQ (f.element->log.joinIntoString ("|"), "name  |name ");
}

TEST (TouchConnectableTextEditorOverlay, TheParameterSlotDescriptionLimitsKeysAndLength)
{
    RenameFixture f;
    f.element->rename = std::make_shared<ParameterMapNameSetterData>();
    auto& w = f.build();
    auto& k = w.getKeyboard();

    EXPECT_TRUE (keycapFor (k, Page::Lower, "q").isEnabled());
    k.setAllowedCharacters (f.element->rename->getAllowedCharacters()); // as the overlay did; shown on Symbols next
    clickKey (*k.getAltKey());
    ASSERT_EQ (k.getCurrentPage(), Page::Symbols);
    EXPECT_TRUE (keycapFor (k, Page::Symbols, "#").isEnabled());
    for (auto* banned : { "(", ")", "/", "?", "'" })
        EXPECT_FALSE (keycapFor (k, Page::Symbols, banned).isEnabled()) << banned;
    // Back to the letters, because typeOn clicks keys by their lower-case labels.
    clickKey (*k.getAltKey());

    // The first letter replaces the selected "Bass", so 33 clicks try to enter 33 letters and the
    // last one has to be refused at the limit of 32.
    for (int i = 0; i < 33; ++i)
        typeOn (k, "a");
    EXPECT_EQ (w.getEditor().getText(), juce::String::repeatedString ("a", 32));
}

TEST (TouchConnectableTextEditorOverlay, LayoutAndInvalidElements)
{
    RenameFixture f;
    // Has to be set before build(), since the title and the text are checked as they stand after
    // building.
    f.element->valid = false;
    auto& w = f.build();
    EXPECT_EQ (w.getTitlebar().getBounds(), juce::Rectangle<int> (0, 0, 1280, 110));
    // Centred across the page: 95 + 1090 + 95 = 1280. The keyboard fills the bottom, 401 + 399 =
    // 800.
    EXPECT_EQ (w.getEditor().getBounds(), juce::Rectangle<int> (95, 225, 1090, 106));
    EXPECT_EQ (w.getKeyboard().getBounds(), juce::Rectangle<int> (0, 401, 1280, 399));

    EXPECT_EQ (w.getTitlebar().title.get(), "Rename ");
    EXPECT_EQ (w.getEditor().getText(), "");
    EXPECT_FALSE (w.isOperable());
    // An invalid element gets no write, but the action still runs, so the page does not trap the
    // user.
    clickKey (*w.getKeyboard().getDoItKey());
    EXPECT_TRUE (f.element->log.isEmpty());
    EXPECT_EQ (f.counter.runs, 1);
}
