/*
 * Tests the touch editors for numbers: the simple one with plus and minus buttons, and the
 * advanced one with a keypad. Buttons, encoder steps and drags change the value at once, clamp it
 * to the range and report it through valueEdited. Typing in the advanced editor opens an entry
 * mode instead, in which keys, steps and drags work on a separate entry and the value waits for
 * APPLY, DO IT or the hardware enter key. Most tests therefore compare three things: the value,
 * the visible text and the list of reported edits.
 */
#include "touchwidgets/TouchNumericEditors.h"

#include "touchwidgets/KeyTestUtilities.h"
#include "touchwidgets/TouchWidgetsTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
// Collects the reported values in order. The lambda captures this, so a log must stay where it was
// built and cannot be copied or moved while it is connected.
template <typename T>
struct EditLog
{
    template <typename Editor>
    explicit EditLog (Editor& e)
    {
        e.valueEdited.connect (&receiver, [this] (const T& v) { edits.push_back (v); });
    }
    std::vector<T> edits;
    Trackable receiver;
};

void typeOnPad (TouchNumericKeyboard& k, std::initializer_list<const char*> keys)
{
    for (auto* key : keys)
        clickKey (padKey (k, key));
}

// The large int editor as both owners size it, with its keypad laid out.
struct IntEditor
{
    IntEditor (int minimum = 0, int maximum = 127) : editor (minimum, maximum, "Level")
    {
        editor.setBounds (51, 200, 698, 500);
        editor.keyboard.setBounds (800, 0, 480, 800);
    }
    // Returns the text the user sees: the entry while typing, otherwise the value.
    juce::String shown() const { return editor.entryMode.get() ? editor.entryLabel.getText() : editor.valueLabel.getText(); }

    TouchNumericEditorAdvancedOverlay<int, 0> editor;
};
} // namespace

TEST (TouchNumericEditor, StepsUseTheCoarseIncrementWhenNoFineOneIsSet)
{
    TouchNumericEditorSimpleOverlay<int, 0> editor (0, 100, "Steps");
    EditLog<int> log (editor);
    editor.setCoarseIncrement (5);
    editor.step (1, true); // fine increment 0: coarse
    // From 5, three steps of 5 down would reach -10; the result is clamped and reported as 0.
    editor.step (-3, false);
    EXPECT_EQ (log.edits, (std::vector<int> { 5, 0 }));

    // Several encoder steps in one call are one step.
    editor.hwEncoder (3, false);
    EXPECT_EQ (log.edits.back(), 15);
    EXPECT_EQ (log.edits.size(), 3u);
}

TEST (TouchNumericEditor, SignTogglesOnlyOnRangesSpanningZero)
{
    // Both ranges only touch zero at one end, so a flipped 10 or -10 would fall outside; the key
    // is ignored and nothing is reported.
    for (auto range : { std::pair<float, float> (0.0f, 100.0f), std::pair<float, float> (-96.0f, 0.0f) })
    {
        TouchNumericEditorSimpleOverlay<float, 0> editor (range.first, range.second, {});
        EditLog<float> log (editor);
        editor.setValue (range.first == 0.0f ? 10.0f : -10.0f);
        editor.toggleSign();
        EXPECT_TRUE (log.edits.empty());
    }

    TouchNumericEditorSimpleOverlay<float, 0> editor (-20.0f, 10.0f, {});
    EditLog<float> log (editor);
    editor.setValue (-15.0f);
    editor.toggleSign();
    EXPECT_EQ (log.edits, (std::vector<float> { 10.0f })); // clamped
}

TEST (TouchNumericEditor, ValueTexts)
{
    TouchNumericEditorSimpleOverlay<float, 0> f (-10.0f, 10.0f, {});
    f.setValue (1.5f);
    EXPECT_EQ (f.valueLabel.getText(), "1.50");
    f.unitSuffix = " dB";
    f.zeroText = "OFF";
    // Negative zero equals zero, so it must show the zero text and not "-0.00 dB". The special
    // texts stand without the unit.
    f.setValue (-0.0f);
    EXPECT_EQ (f.valueLabel.getText(), "OFF");
    f.minimumText = "MIN";
    f.setValue (-10.0f);
    EXPECT_EQ (f.valueLabel.getText(), "MIN");
    f.setValue (2.0f);
    EXPECT_EQ (f.valueLabel.getText(), "2.00 dB");

    // No decimals: a stream's general notation.
    TouchNumericEditorSimpleOverlay<float, 0> g (0.0f, 2000000.0f, {});
    g.decimalPlaces = 0;
    // General notation keeps six significant digits, so 1234567 turns into an exponent.
    for (auto [v, text] : { std::pair<float, const char*> (12.0f, "12"), { 12.5f, "12.5" }, { 1234567.0f, "1.23457e+06" } })
    {
        g.setValue (v);
        EXPECT_EQ (g.valueLabel.getText(), juce::String (text));
    }
}

TEST (TouchNumericEditor, ADragOfTwiceTheHeightSweepsTheRange)
{
    TouchNumericEditorSimpleOverlay<float, 0> editor (-50.0f, 50.0f, {});
    editor.setBounds (0, 0, 300, 100);
    editor.setValue (-50.0f);
    EditLog<float> log (editor);

    Finger finger (editor.processor, editor);
    finger.press();
    // The range spans 100 and the height is 100, so 200 px sweep it all and 100 px up add 50: -50
    // becomes 0. Positions count from the press, not from the last move.
    finger.moveTo (0, -100);
    EXPECT_FLOAT_EQ (editor.value.get(), 0.0f);
    EXPECT_TRUE (editor.gestureChanged.get());
    finger.moveTo (0, -200);
    EXPECT_FLOAT_EQ (editor.value.get(), 50.0f);
    finger.moveTo (0, -300);
    EXPECT_FLOAT_EQ (editor.value.get(), 50.0f);
    finger.release();
    EXPECT_FALSE (editor.gestureChanged.get());
    // The third move, past the maximum, left the value at 50 but was still reported.
    EXPECT_EQ (log.edits.size(), 3u);

    // The next drag starts from the value it finds.
    finger.press();
    finger.moveTo (0, 50);
    // 50 px down take off a quarter of the range: 50 - 25 = 25. The overshoot of the first drag
    // has no after-effect.
    EXPECT_FLOAT_EQ (editor.value.get(), 25.0f);
    finger.release();
}

TEST (TouchNumericEditor, MinusAtTheMinimumStillReportsAnEdit)
{
    TouchNumericEditorSimpleOverlay<int, 0> editor (0, 10, "Count");
    editor.setBounds (0, 0, 400, 100);
    EditLog<int> log (editor);

    clickKey (editor.minusButton);
    clickKey (editor.plusButton);
    clickKey (editor.plusButton);
    EXPECT_EQ (log.edits, (std::vector<int> { 0, 1, 2 }));

    // Layout: buttons are squares of h - 44 % of h at the bottom corners.
    EXPECT_EQ (editor.minusButton.getBounds(), juce::Rectangle<int> (0, 44, 56, 56));
    EXPECT_EQ (editor.plusButton.getBounds(), juce::Rectangle<int> (344, 44, 56, 56));
    EXPECT_EQ (editor.headerLabel.getBounds(), juce::Rectangle<int> (56, 0, 344, 26));
    EXPECT_EQ (editor.valueLabel.getBounds(), juce::Rectangle<int> (56, 45, 288, 55));
}

TEST (AdvancedNumericEditor, TypedDigitsCommitOnlyOnApply)
{
    IntEditor e;
    EditLog<int> log (e.editor);

    juce::StringArray shown;
    for (auto* key : { "1", "2", "3", "4" })
    {
        typeOnPad (e.editor.keyboard, { key });
        shown.add (e.shown());
    }
    // The maximum of 127 gives the entry three digits. A fourth does not fit and starts a new
    // entry, so "123" is followed by "4".
    EXPECT_EQ (shown.joinIntoString ("|"), "1|12|123|4");
    EXPECT_EQ (e.editor.value.get(), 0);
    EXPECT_TRUE (e.editor.entryLabel.isVisible());
    EXPECT_FALSE (e.editor.valueLabel.isVisible());

    EXPECT_TRUE (log.edits.empty());

    IntEditor fresh;
    EditLog<int> freshLog (fresh.editor);
    // The entry itself may exceed the range; 999 is clamped to 127 only when it is applied, and
    // one edit is reported.
    typeOnPad (fresh.editor.keyboard, { "9", "9", "9", "APPLY" });
    EXPECT_EQ (fresh.editor.value.get(), 127);
    EXPECT_EQ (freshLog.edits, (std::vector<int> { 127 }));
    EXPECT_FALSE (fresh.editor.entryMode.get());
    EXPECT_EQ (fresh.shown(), "127");
    EXPECT_FALSE (padKey (fresh.editor.keyboard, "APPLY").isEnabled());
}

TEST (AdvancedNumericEditor, DoItWithoutTypingIsDoneAndKeepsTheValue)
{
    IntEditor e;
    e.editor.setValue (42);
    EditLog<int> log (e.editor);
    int done = 0;
    Trackable r;
    e.editor.done.connect (&r, [&] { ++done; });

    typeOnPad (e.editor.keyboard, { "DO IT" });
    EXPECT_EQ (done, 1);
    EXPECT_EQ (e.editor.value.get(), 42);
    EXPECT_TRUE (log.edits.empty());

    // The hardware enter key commits a typed entry and is done too.
    e.editor.handleHWKey (7);
    // One press does both: the typed 7 becomes the value and done is emitted a second time.
    e.editor.handleHWKey (HWFocusable::enterKey);
    EXPECT_EQ (done, 2);
    EXPECT_EQ (log.edits, (std::vector<int> { 7 }));

    // An emptied entry commits as 0.
    typeOnPad (e.editor.keyboard, { "BACK", "APPLY" });
    EXPECT_EQ (log.edits, (std::vector<int> { 7, 0 }));
}

TEST (AdvancedNumericEditor, DoublingAndHalving)
{
    IntEditor e;
    e.editor.setValue (100);
    EditLog<int> log (e.editor);

    typeOnPad (e.editor.keyboard, { "* 2" });
    // 200 is clamped to 127, and halving that as an int drops the remainder: 63.
    EXPECT_EQ (e.editor.value.get(), 127);
    typeOnPad (e.editor.keyboard, { "/ 2" });
    EXPECT_EQ (e.editor.value.get(), 63);
    EXPECT_EQ (log.edits, (std::vector<int> { 127, 63 }));

    // In entry mode only the entry changes.
    typeOnPad (e.editor.keyboard, { "2", "1", "* 2" });
    EXPECT_EQ (e.shown(), "42");
    EXPECT_EQ (e.editor.value.get(), 63);
    // The entry goes from 42 to 21 and then to 10, again without the remainder, while the two
    // edits logged before remain the only ones.
    typeOnPad (e.editor.keyboard, { "/ 2", "/ 2" });
    EXPECT_EQ (e.shown(), "10");
    EXPECT_EQ (log.edits.size(), 2u);
}

TEST (AdvancedNumericEditor, SignAndSteppingWhileTyping)
{
    IntEditor zeroUp;
    EXPECT_FALSE (zeroUp.editor.keyboard.signEnabled.get());
    // With no negative values allowed the sign key still opens the entry, but it shows a plain 0.
    zeroUp.editor.handleHWKey (HWFocusable::signKey);
    EXPECT_TRUE (zeroUp.editor.entryMode.get());
    EXPECT_EQ (zeroUp.shown(), "0");

    TouchNumericEditorAdvancedOverlay<float, 0> f (-96.0f, 12.0f, {});
    f.setBounds (0, 0, 698, 500);
    EXPECT_TRUE (f.keyboard.signEnabled.get());
    EditLog<float> log (f);
    f.handleHWKey (5);
    f.handleHWKey (HWFocusable::signKey);
    // Digits fill the two decimals from the right, so a single 5 reads 0.05 before the sign is
    // applied.
    EXPECT_EQ (f.entryLabel.getText(), "-0.05");

    // Encoder steps change the entry, not the value.
    f.hwEncoder (2, false);
    // Two coarse steps of 1 are added to the entry: -0.05 + 2 = 1.95.
    EXPECT_EQ (f.entryLabel.getText(), "1.95");
    EXPECT_FLOAT_EQ (f.value.get(), -96.0f);
    EXPECT_TRUE (log.edits.empty());
}

TEST (AdvancedNumericEditor, AnEntryDragOfTwiceTheHeightMovesByTheWholeRange)
{
    TouchNumericEditorAdvancedOverlay<int, 0> e (0, 200, {});
    e.setBounds (0, 0, 698, 500);
    e.handleHWKey (5);
    EXPECT_EQ (e.entryLabel.getText(), "5");

    Finger finger (e.processor, e.entryLabel);
    finger.press();
    finger.moveTo (0, -500);
    // The editor's height of 500 counts, not the height of the label under the finger: 1000 px
    // stand for the range of 200, so 500 px add 100 to the typed 5.
    EXPECT_EQ (e.entryLabel.getText(), "105");
    finger.moveTo (0, -1000);
    EXPECT_EQ (e.entryLabel.getText(), "200"); // clamped
    finger.release();
    EXPECT_EQ (e.value.get(), 0);
    EXPECT_FALSE (e.gestureChanged.get());
}

TEST (AdvancedNumericEditor, LayoutAt698By500)
{
    IntEditor e;
    EXPECT_EQ (e.editor.valueLabel.getBounds(), juce::Rectangle<int> (0, 0, 698, 330));
    // Both labels share one place, since only one of them is visible at a time.
    EXPECT_EQ (e.editor.entryLabel.getBounds(), juce::Rectangle<int> (0, 0, 698, 330));
    EXPECT_EQ (e.editor.minusButton.getBounds(), juce::Rectangle<int> (139, 375, 184, 91));
    EXPECT_EQ (e.editor.plusButton.getBounds(), juce::Rectangle<int> (369, 375, 184, 91));
    // This layout gives the header no room, even though the editor was built with a caption.
    EXPECT_TRUE (e.editor.headerLabel.getBounds().isEmpty());
}

TEST (AdvancedNumericEditor, EntryRegisterFollowsTheRange)
{
    // -96 ... 12 with two decimals: two integer positions, negatives allowed.
    TouchNumericEditorAdvancedOverlay<float, 0> f (-96.0f, 12.0f, {});
    for (int d : { 1, 2, 3, 4, 5 })
        f.handleHWKey (d);
    EXPECT_EQ (f.entryLabel.getText(), "0.05"); // 12.34 fills the register: the fifth digit restarts
    f.setRange (0.0f, 1000.0f);
    EXPECT_FALSE (f.keyboard.signEnabled.get());
    // Closes the open entry, so the nines start a fresh one in the new range.
    f.handleHWKey (HWFocusable::enterKey);
    for (int d : { 9, 9, 9, 9, 9 })
        f.handleHWKey (d);
    // All five digits fit now; with the old two integer positions the fifth nine would have
    // restarted at 0.09.
    EXPECT_EQ (f.entryLabel.getText(), "999.99");

    // Limits beyond int's range keep a sane register.
    TouchNumericEditorAdvancedOverlay<float, 0> huge (0.0f, 1.0e20f, {});
    huge.handleHWKey (7);
    EXPECT_EQ (huge.entryLabel.getText(), "0.07");
}
