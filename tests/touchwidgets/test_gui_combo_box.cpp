/*
 * Tests the combo box that is bound to a stepped data element, and the small arrow decoration. The
 * fixture puts an element with four named positions into a model, builds the widget from it and
 * then pushes changes through the element or picks items in the box. The element's call log tells
 * the two directions apart: a pushed change must leave it empty, while a choice by the user must
 * write one value inside one gesture.
 */
#include "touchwidgets/ConnectableComboBox.h"

#include "touch/PreloadedAssets.h"
#include "touch/SliderTestUtilities.h"
#include "touch/TouchImageComponents.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Names the positions 0 to 3 and falls back to the plain number beyond them, so long ranges still
// get texts.
class SteppedElement : public BoundElement
{
public:
    juce::String getTextForValue (double v) override
    {
        const juce::StringArray names { "Off", "Low", "Mid", "High" };
        return juce::isPositiveAndBelow ((int) v, names.size()) ? names[(int) v] : juce::String (v);
    }
    bool hasTextForValue() override { return withTexts; }
    void changeTexts (bool t)
    {
        // The flag is set before the notification, because a listener that asks hasTextForValue()
        // during the callback must get the new answer.
        withTexts = t;
        notify (&ElementListener::textChanged);
    }
    bool withTexts = true;
};

struct ComboFixture
{
    ComboFixture()
    {
        element = std::make_shared<SteppedElement>();
        // A range of 0 to 3 in steps of 1 gives four positions. The value 2 is the third of them,
        // which the box shows as id 3.
        element->range = element->displayRange = { 0.0, 3.0 };
        element->fineIncrement = 1.0;
        element->value = 2.0;
        model.elements["Data"] = element;
    }

    std::unique_ptr<ConnectableComboBox> build()
    {
        // The handles are made only here, so a test can still change data and element before it
        // builds the widget.
        handles = handlesFor (data, model);
        return std::make_unique<ConnectableComboBox> (BoundsData(), data, assets, handles);
    }

    // Joins each text with its id. Ids are the position plus one, since JUCE reserves 0 for
    // "nothing selected".
    juce::StringArray items (ConnectableComboBox& w)
    {
        juce::StringArray texts;
        auto& box = w.getComboBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        return texts;
    }

    BoundDataModel model;
    std::shared_ptr<SteppedElement> element;
    ConnectableComboBox::Data data;
    PreloadedAssets assets { nullptr };
    ComponentHandles handles;
};
} // namespace

TEST (ConnectableComboBox, ListsThePositionsAndSelectsTheCurrentOne)
{
    ComboFixture f;
    f.data.backgroundColour = juce::Colours::navy;
    f.data.gap = 3;
    f.data.textStyle.colour = juce::Colours::orange;
    auto w = f.build();
    auto& box = w->getComboBox();
    EXPECT_EQ (f.items (*w), juce::StringArray ({ "Off=1", "Low=2", "Mid=3", "High=4" }));
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getName(), "Element");
    EXPECT_EQ (box.findColour (juce::ComboBox::backgroundColourId), juce::Colours::navy);
    EXPECT_EQ (box.getTextInset(), 3);
    EXPECT_EQ (box.getTextColour(), juce::Colours::orange);

    f.element->changeValue (1.0); // only the selection moves
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_TRUE (f.element->calls.empty());
}

// Values the element pushes show at once under any look-and-feel (each gives the box a new
// label), and running the message loop afterwards neither changes them nor writes anything back.
TEST (ConnectableComboBox, PushedValuesShowAtOnceAndAreNeverWrittenBack)
{
    ComboFixture f;
    auto w = f.build();
    auto& box = w->getComboBox();
    juce::LookAndFeel_V4 other;
    const juce::StringArray names { "Off", "Low", "Mid", "High" };
    for (auto* lf : { static_cast<juce::LookAndFeel*> (nullptr), static_cast<juce::LookAndFeel*> (&other) })
    {
        box.setLookAndFeel (lf);
        // Ends on 1 so that the checks after the message loop has run have a known last value: id
        // 2, "Low".
        for (int v : { 0, 3, 1 })
        {
            f.element->changeValue (v);
            EXPECT_EQ (box.getSelectedId(), v + 1);
            EXPECT_EQ (box.getText(), names[v]);
        }
        ASSERT_TRUE (testsupport::pumpPosted());
        EXPECT_EQ (box.getSelectedId(), 2);
        EXPECT_EQ (box.getText(), "Low");
    }
    EXPECT_TRUE (f.element->calls.empty());

    // A choice is still one edit.
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (f.element->calls, std::vector<std::string> ({ "gesture on", "setValue 3.0000", "gesture off" }));
    // The box outlives the look-and-feel, which is declared after it and so destroyed first; it
    // must not keep pointing to it.
    box.setLookAndFeel (nullptr);
}

TEST (ConnectableComboBox, AChoiceSetsThePositionInOneGesture)
{
    ComboFixture f;
    auto w = f.build();
    // Id 1 is position 0, so 0 is written, and the gesture has to open before the value and close
    // after it.
    w->getComboBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (f.element->calls, std::vector<std::string> ({ "gesture on", "setValue 0.0000", "gesture off" }));
    EXPECT_EQ (w->getComboBox().getSelectedId(), 1);
}

TEST (ConnectableComboBox, NoTextsOrInvalidGivesAnEmptyListUntilTheyCome)
{
    ComboFixture f;
    f.element->withTexts = false;
    auto w = f.build();
    EXPECT_EQ (w->getComboBox().getNumItems(), 0);
    EXPECT_EQ (w->getComboBox().getSelectedId(), 0);

    f.element->changeTexts (true);
    EXPECT_EQ (w->getComboBox().getNumItems(), 4);
    // The selection comes back with the list: the element still has the value 2, hence id 3.
    EXPECT_EQ (w->getComboBox().getSelectedId(), 3);

    f.element->changeValidity (false);
    // The range is pushed after the element has become invalid, so a rebuild must give an empty
    // list although texts and range are both there.
    f.element->changeRange ({ 0.0, 3.0 });
    EXPECT_EQ (w->getComboBox().getNumItems(), 0);
    EXPECT_TRUE (f.element->calls.empty());
}

TEST (ConnectableComboBox, HugeRangesStopAtTheListCap)
{
    ComboFixture f;
    // Steps of 1 would give 1,000,001 positions; the list ends after 10,000, whose last id is
    // 10,000 at index 9999.
    f.element->range = f.element->displayRange = { 0.0, 1.0e6 };
    auto w = f.build();
    EXPECT_EQ (w->getComboBox().getNumItems(), 10000);
    EXPECT_EQ (w->getComboBox().getItemId (9999), 10000);
}

TEST (ConnectableDecorator, DownArrowIsTheOnlyDecoration)
{
    BoundDataModel model;
    PreloadedAssets assets (nullptr);
    ConnectableDecorator::Data data;
    data.foregroundColour = juce::Colours::white;
    data.backgroundColour = juce::Colours::black;
    auto handles = handlesFor (data, model);
    ConnectableDecorator arrow (BoundsData(), data, assets, handles);
    ASSERT_NE (dynamic_cast<TouchDownArrowImageComponent*> (arrow.getDecoration()), nullptr);
    arrow.setSize (30, 20);
    EXPECT_EQ (arrow.getDecoration()->getBounds(), juce::Rectangle<int> (0, 0, 30, 20));

    // A type without a decoration: the widget gets no child, and the resize at the end has to work
    // with the null pointer.
    data.type = (DefinitionNames::DecoratorType) 4;
    ConnectableDecorator none (BoundsData(), data, assets, handles);
    EXPECT_EQ (none.getDecoration(), nullptr);
    EXPECT_EQ (none.getNumChildComponents(), 0);
    none.setSize (30, 20);
}
