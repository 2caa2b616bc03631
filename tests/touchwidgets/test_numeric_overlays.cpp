/*
 * Checks number entry through an on-screen page, first for a compact integer field that opens its
 * own page, then for an overlay bound to a model element. Keys are clicked on the pad or sent as
 * hardware keys. The typed digits stay in the editor's entry label until APPLY, DO IT or the enter
 * key commits them, and closing the page drops them. The field reports committed edits through a
 * signal, while the overlay writes them to its element, whose text log shows the order of the
 * calls.
 */
#include "touchwidgets/TouchConnectableNumericOverlay.h"
#include "touchwidgets/TouchNumericEditorWithOverlay.h"

#include "touchwidgets/KeyTestUtilities.h"
#include "touchwidgets/OverlayTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using Field = TouchNumericEditorWithOverlay<int, 0>;

// Keeps the numbers sent by valueEdited, so a test can tell a user's edit from a value set by
// code. The connected lambda holds this, so the object has to stay where it was built. The tests
// declare it after the field, and it is therefore destroyed before the field.
struct FieldEdits
{
    explicit FieldEdits (Field& f)
    {
        f.valueEdited.connect (&receiver, [this] (const int& v) { edits.push_back (v); });
    }
    std::vector<int> edits;
    Trackable receiver;
};

// A NumericOverlay bound to one element.
struct NumericOverlayFixture
{
    NumericOverlayFixture()
    {
        data.handleName = "Gain";
        element = model.add ("Gain");
        element->name = "Gain";
    }

    // Building is separate from the constructor so that a test can first set the element's range,
    // value or entry description, which the new widget then shows. The fixed size of 1280 x 800 is
    // what the layout checks rely on.
    TouchConnectableNumericOverlay& build()
    {
        auto handles = handlesFor (data, model);
        widget = std::make_unique<TouchConnectableNumericOverlay> (BoundsData(), data, assets, handles, counter.actions(), &support);
        widget->setBounds (0, 0, 1280, 800);
        return *widget;
    }

    TouchConnectableNumericOverlay::Data data;
    OverlayModel model;
    std::shared_ptr<OverlayElement> element;
    PreloadedAssets assets { nullptr };
    NullOverlaySupport support;
    ActionCounter counter;
    // Declared last and so destroyed first, while the assets, support and counter handed to it
    // still exist.
    std::unique_ptr<TouchConnectableNumericOverlay> widget;
};
} // namespace

TEST (NumericEditorWithOverlay, AHardwareDigitOpensThePageInEntryMode)
{
    ShowingOverlaySupport support;
    Field field (&support, 0, 127, "Attack");
    FieldEdits log (field);

    // The digit that opens the page also counts as the first digit of the entry, which is why the
    // label below reads 7 and not an empty or zero entry.
    field.handleHWKey (7);
    ASSERT_TRUE (field.isOverlayOpen());
    ASSERT_EQ (support.shown.size(), 1u);
    EXPECT_EQ (support.shown[0], &field.getOverlayPage());
    EXPECT_EQ (support.shownBounds[0], juce::Rectangle<int> (0, 0, 1280, 800));
    auto& editor = field.getOverlayEditor();
    EXPECT_TRUE (editor.entryMode.get());
    EXPECT_EQ (editor.entryLabel.getText(), "7");

    // The page's parts.
    EXPECT_EQ (field.getOverlayTitlebar().getBounds(), juce::Rectangle<int> (0, 0, 1280, 110));
    // The pad takes the right 480 of 1280 px and leaves 800. The editor is centred in that rest:
    // 51 + 698 + 51 = 800.
    EXPECT_EQ (editor.keyboard.getBounds(), juce::Rectangle<int> (800, 0, 480, 800));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (51, 200, 698, 500));
    // The lower targets lie on top of this area. Minus covers x 51 to 400 and plus 400 to 749,
    // both ending at y 700 like the editor, and the editor's own target fills the space between
    // the title bar (110) and 530.
    EXPECT_EQ (field.getMouseEater().getBounds(), juce::Rectangle<int> (0, 530, 800, 270));
    EXPECT_EQ (field.getMinusTarget().getBounds(), juce::Rectangle<int> (51, 530, 349, 170));
    EXPECT_EQ (field.getEditorTarget().getBounds(), juce::Rectangle<int> (0, 110, 800, 420));
    EXPECT_EQ (field.getPlusTarget().getBounds(), juce::Rectangle<int> (400, 530, 349, 170));

    // APPLY commits the entry to the editor and the field with a single report, and keeps the page
    // open for another number.
    clickKey (padKey (editor.keyboard, "APPLY"));
    EXPECT_EQ (editor.value.get(), 7);
    EXPECT_EQ (field.value.get(), 7);
    EXPECT_EQ (field.valueLabel.getText(), "7");
    EXPECT_EQ (log.edits, (std::vector<int> { 7 }));
    EXPECT_TRUE (field.isOverlayOpen());

    // "DO IT" closes the page.
    clickKey (padKey (editor.keyboard, "DO IT"));
    EXPECT_FALSE (field.isOverlayOpen());
    EXPECT_EQ (support.hidden.size(), 1u);
}

TEST (NumericEditorWithOverlay, ClosingDropsAnUnfinishedEntry)
{
    ShowingOverlaySupport support;
    Field field (&support, 0, 127, "Decay");
    FieldEdits log (field);
    // A value set by code is not reported as an edit, so the log can still be empty at the end of
    // the test.
    field.setValue (20);

    // Enter opens the page without typing a digit. The 5 that follows is therefore the whole
    // entry, and closing must leave the 20 in place.
    field.handleHWKey (HWFocusable::enterKey);
    ASSERT_TRUE (field.isOverlayOpen());
    field.handleHWKey (5); // passed to the open page's editor
    EXPECT_EQ (field.getOverlayEditor().entryLabel.getText(), "5");

    field.closeOverlay();
    EXPECT_FALSE (field.isOverlayOpen());
    EXPECT_FALSE (field.getOverlayEditor().entryMode.get());
    EXPECT_EQ (field.value.get(), 20);
    EXPECT_TRUE (log.edits.empty());
    EXPECT_FALSE (support.showing);
}

TEST (NumericEditorWithOverlay, ValuesFollowBothWaysAndRangesClamp)
{
    ShowingOverlaySupport support;
    Field field (&support, 0, 127, "Sustain");
    FieldEdits log (field);

    field.setValue (100);
    EXPECT_EQ (field.getOverlayEditor().value.get(), 100);
    EXPECT_EQ (field.getOverlayEditor().valueLabel.getText(), "100");
    EXPECT_TRUE (log.edits.empty());

    // Narrowing the range pulls 100 down to 50 in both the editor and the field. The clamping is
    // not reported either: the log at the end holds just the 49.
    field.setRange (0, 50);
    EXPECT_EQ (field.getOverlayEditor().value.get(), 50);
    EXPECT_EQ (field.value.get(), 50);

    // Opens the page as a user would, so that the minus step of 1 (50 to 49) counts as an edit.
    field.handleDoubleTapped();
    clickKey (field.getOverlayEditor().minusButton);
    EXPECT_EQ (field.value.get(), 49);
    EXPECT_EQ (log.edits, (std::vector<int> { 49 }));
}

TEST (NumericEditorWithOverlay, APageThatIsNotShownLeavesTheFieldClosed)
{
    NullOverlaySupport support;
    Field field (&support, 0, 127, "Release");
    FieldEdits log (field);

    // The support does not show the page, so the digit must not leave a half-open state behind:
    // the field stays closed and the entry it would have started is gone.
    field.handleHWKey (7);
    EXPECT_FALSE (field.isOverlayOpen());
    EXPECT_FALSE (field.getOverlayEditor().entryMode.get());
    field.handleDoubleTapped();
    EXPECT_FALSE (field.isOverlayOpen());
    // No closing handler stays connected to a page nobody shows.
    EXPECT_EQ (field.getOverlayEditor().done.getNumListeners(), 0);
    EXPECT_TRUE (log.edits.empty());
}

TEST (NumericEditorWithOverlay, ADisabledFieldIsFaintAndTakesNoClicks)
{
    ShowingOverlaySupport support;
    Field field (&support, 0, 127, "Delay");
    field.setBounds (0, 0, 200, 100);
    // The target is a separate component, so it has to be hidden along with the field's own
    // refusal of clicks when the field is disabled.
    TouchTarget target;
    field.setTouchTarget (&target);
    field.setVisible (true);
    EXPECT_TRUE (target.isVisible());

    field.setEnabled (false);
    // The framework stores a component's opacity in 8 bits, so 0.3 comes back slightly off and
    // needs the tolerance.
    EXPECT_NEAR (field.getAlpha(), 0.3f, 0.01f);
    EXPECT_FALSE (field.hitTest (10, 10));
    EXPECT_FALSE (target.isVisible());
    EXPECT_FALSE (field.enabledState.get());

    // Layout of the compact field: caption above, value below.
    EXPECT_EQ (field.headerLabel.getBounds(), juce::Rectangle<int> (0, 0, 200, 26));
    EXPECT_EQ (field.valueLabel.getBounds(), juce::Rectangle<int> (0, 46, 200, 55));
}

TEST (TouchConnectableNumericOverlay, WithoutAnEntryDescriptionTheEditorKeepsItsDefaults)
{
    NumericOverlayFixture f;
    f.element->range = { 0.0, 100.0 };
    f.element->value = 40.0;
    auto& w = f.build();
    auto& editor = w.getEditor();

    EXPECT_FLOAT_EQ (editor.getMinimum(), 0.0f);
    EXPECT_FLOAT_EQ (editor.getMaximum(), 100.0f);
    EXPECT_EQ (editor.decimalPlaces, 2);
    EXPECT_FLOAT_EQ (editor.coarseIncrement, 1.0f);
    EXPECT_FLOAT_EQ (editor.fineIncrement, 0.01f);
    EXPECT_EQ (editor.valueLabel.getText(), "40.00");
    EXPECT_EQ (w.getTitlebar().title.get(), "Gain");

    // Each + press is one gesture; without a text conversion the editor's number is written.
    clickKey (editor.plusButton);
    // 40 plus the coarse step of 1 gives 41. The begin and end around it mark one gesture.
    EXPECT_EQ (f.element->log.joinIntoString ("|"), "begin|value 41|end");

    // The element changing elsewhere moves the display without writing back.
    f.element->changeValue (12.5);
    EXPECT_EQ (editor.valueLabel.getText(), "12.50");
    // Still the three entries of the + press, so the change from outside was not echoed to the
    // element.
    EXPECT_EQ (f.element->log.size(), 3);
}

TEST (TouchConnectableNumericOverlay, TypedValuesReachTheElementOnlyWhenCommitted)
{
    NumericOverlayFixture f;
    f.element->parsesTexts = true; // value = number / 10
    auto& w = f.build();
    auto& keys = w.getEditor().keyboard;

    // With two decimals the digits enter from the right: 4 gives 0.04, then 2 gives 0.42.
    for (auto* k : { "4", "2" })
        clickKey (padKey (keys, k));
    EXPECT_TRUE (f.element->log.isEmpty());
    clickKey (padKey (keys, "APPLY"));
    // The committed value label "0.42" is read by the element's own conversion.
    EXPECT_EQ (f.element->log.joinIntoString ("|"), "begin|value 0.042|end");
    // APPLY writes the value but does not run the action. DO IT below does both.
    EXPECT_EQ (f.counter.runs, 0);

    clickKey (padKey (keys, "3"));
    clickKey (padKey (keys, "DO IT"));
    // The earlier 0.42 is not carried on: 3 starts afresh as 0.03, which the element's conversion
    // turns into 0.003.
    EXPECT_EQ (f.element->log.joinIntoString ("|"), "begin|value 0.042|end|begin|value 0.003|end");
    EXPECT_EQ (f.counter.runs, 1);

    w.getEditor().handleHWKey (9);
    w.getEditor().handleHWKey (HWFocusable::enterKey);
    // Three commits with three log entries each. The hardware enter key also ran the action, so it
    // acts like DO IT and not like APPLY.
    EXPECT_EQ (f.element->log.size(), 9);
    EXPECT_EQ (f.counter.runs, 2);
}

TEST (TouchConnectableNumericOverlay, TheEntryDescriptionSetsRangeStepsAndUnit)
{
    NumericOverlayFixture f;
    auto description = std::make_shared<EntryDescription>();
    f.element->entry = description;
    f.element->value = -6.0;
    auto& w = f.build();
    auto& editor = w.getEditor();

    EXPECT_FLOAT_EQ (editor.getMinimum(), -96.0f);
    EXPECT_FLOAT_EQ (editor.getMaximum(), 12.0f);
    EXPECT_FLOAT_EQ (editor.coarseIncrement, 3.0f);
    EXPECT_FLOAT_EQ (editor.fineIncrement, 0.5f);
    EXPECT_EQ (editor.valueLabel.getText(), "-6.0 dB");
    EXPECT_TRUE (editor.keyboard.signEnabled.get());

    // Zero decimals show the plain number; the fine step is the description's.
    description->decimals = 0;
    // Sent by hand after the change to the shared description, so that the editor reads the number
    // of decimals again.
    f.element->notify (&ElementListener::rangeChanged);
    EXPECT_EQ (editor.valueLabel.getText(), "-6 dB");
    EXPECT_FLOAT_EQ (editor.fineIncrement, 0.5f);
}

TEST (TouchConnectableNumericOverlay, LayoutIsFixed)
{
    NumericOverlayFixture f;
    auto& w = f.build();
    // The same three rectangles as on the compact field's page, so both ways of entering a number
    // look alike.
    EXPECT_EQ (w.getTitlebar().getBounds(), juce::Rectangle<int> (0, 0, 1280, 110));
    EXPECT_EQ (w.getEditor().keyboard.getBounds(), juce::Rectangle<int> (800, 0, 480, 800));
    EXPECT_EQ (w.getEditor().getBounds(), juce::Rectangle<int> (51, 200, 698, 500));
}
