/*
 * Checks a combo box that shows the positions of an element as a list of entries. The fixture
 * builds an element from a list of texts, binds the widget to it and counts menu requests. Three
 * numberings meet here: the element's index starts at 0, the box's value is index + 1, and the
 * JUCE item id is index + 2. A selection is expected to arrive in the element's log as an index.
 */
#include "touchwidgets/TouchConnectableComboBox.h"

#include "touch/HandleRemapping.h"
#include "touch/PreloadedAssets.h"
#include "touchwidgets/IndexElementTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
struct ComboFixture
{
    // The element has to be in the model before the handles are resolved, and the text colour in
    // the record before the widget is built from it.
    explicit ComboFixture (juce::StringArray texts, double initial = 0.0, bool withTexts = true)
    {
        model.element = std::make_shared<IndexElement> (std::move (texts), initial);
        model.element->withTexts = withTexts;
        data.textStyle.colour = juce::Colour::fromRGB (10, 20, 30);
        handles = ComponentHandles (data, BoundsData(), model, HandleRemapping());
        widget = std::make_unique<TouchConnectableComboBox> (BoundsData(), data, assets, handles);
        widget->setBounds (0, 0, 300, 80);
        box().menuRequested.connect (&receiver, [this] { ++requests; });
    }

    TouchComboBox<unsigned int>& box() { return widget->getBox(); }

    TouchConnectableComboBox::Data data;
    IndexModel model;
    ComponentHandles handles;
    PreloadedAssets assets { nullptr };
    std::unique_ptr<TouchConnectableComboBox> widget;
    Trackable receiver;
    int requests = 0;
};
} // namespace

TEST (TouchConnectableComboBox, EveryPositionGetsAnEntryAndEmptyTextsReadDash)
{
    ComboFixture f ({ "Sine", "", "Saw", "Noise" }, 2.0);
    auto& combo = f.box().comboBox;
    ASSERT_EQ (combo.getNumItems(), 4);
    // Index 2, "Saw", is therefore value 3 and item id 4. JUCE uses id 0 for "nothing selected",
    // so no entry may have it.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (combo.getItemId (i), i + 2);
    EXPECT_EQ (combo.getItemText (1), "-");
    EXPECT_EQ (f.box().menu->root->children.size(), 4u);
    EXPECT_EQ (f.box().menu->root->children[1]->text, "-");
    EXPECT_EQ (f.box().getValue(), 3u);
    EXPECT_EQ (combo.getSelectedId(), 4);
    EXPECT_EQ (combo.getText(), "Saw");
    EXPECT_EQ (combo.findColour (juce::ComboBox::textColourId), juce::Colour::fromRGB (10, 20, 30));
    EXPECT_EQ (f.box().style, 6);
    EXPECT_FALSE (f.box().headerLabel.isVisible());
    EXPECT_FALSE (f.box().downArrow->isVisible());
}

TEST (TouchConnectableComboBox, TypingTwoThenEnterSetsIndexOne)
{
    ComboFixture f ({ "Sine", "Square", "Saw", "Noise" }, 3.0);
    // Typed numbers are box values and count from one, so 2 means index 1, "Square". The element
    // is written after Enter, with a single log entry.
    f.box().handleHWKey (2);
    f.box().handleHWKey (HWFocusable::enterKey);
    EXPECT_EQ (f.model.element->log, juce::StringArray ({ "value 1" }));
    EXPECT_EQ (f.box().comboBox.getText(), "Square");
}

TEST (TouchConnectableComboBox, ADoubleTapOnlyRequestsTheMenu)
{
    ComboFixture f ({ "Sine", "Square" }, 1.0);
    ASSERT_NE (f.box().getTouchTarget(), nullptr);
    f.box().doubleTapped();
    // The two calls together raise two menu requests, and neither of them steps the value or
    // writes to the element.
    f.box().hwStepUp (false);
    EXPECT_EQ (f.requests, 2);
    EXPECT_TRUE (f.model.element->log.isEmpty());
    EXPECT_EQ (f.box().getValue(), 2u);
}

TEST (TouchConnectableComboBox, AnElementWithoutTextsLeavesTheBoxEmpty)
{
    ComboFixture f ({ "a", "b", "c" }, 0.0, false);
    EXPECT_EQ (f.box().comboBox.getNumItems(), 0);
    EXPECT_EQ (f.box().comboBox.getSelectedId(), 0);
    // The box's value still follows the element, index 2 giving 3, although there is no entry to
    // select and the item id stays 0.
    f.model.element->changeFromOutside (2.0);
    EXPECT_EQ (f.box().getValue(), 3u);
    EXPECT_EQ (f.box().comboBox.getSelectedId(), 0);

    // Enter on a typed number has nothing to select.
    f.box().handleHWKey (1);
    f.box().handleHWKey (HWFocusable::enterKey);
    EXPECT_TRUE (f.model.element->log.isEmpty());
}

TEST (TouchConnectableComboBox, ValueChangesAndRenamesAreShown)
{
    ComboFixture f ({ "Sine", "Square", "Saw" }, 0.0);
    f.model.element->changeFromOutside (2.0);
    EXPECT_EQ (f.box().comboBox.getText(), "Saw");

    f.model.element->rename ("Shape");
    EXPECT_EQ (f.box().name, "SHAPE");
    EXPECT_EQ (f.box().headerLabel.getText(), "SHAPE");
    EXPECT_EQ (f.box().menu->root->text, "SHAPE");
    // The header receives the new text but stays hidden; a rename must not bring it up.
    EXPECT_FALSE (f.box().headerLabel.isVisible());
}

TEST (TouchConnectableComboBox, AnElementWithTooManyPositionsHasNoEntries)
{
    juce::StringArray many;
    // The loop includes its limit, so the list has maxListPositions + 1 texts, one more than the
    // box will list.
    for (int i = 0; i <= maxListPositions; ++i)
        many.add ("P" + juce::String (i));
    ComboFixture f (many, 5.0);
    EXPECT_EQ (f.box().comboBox.getNumItems(), 0);
    // Index 5 still becomes value 6, so a missing list does not affect the value itself.
    EXPECT_EQ (f.box().getValue(), 6u);
}
