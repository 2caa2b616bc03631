/*
 * Checks what a label bound to an element shows for each label type and letter case, when it reads
 * its text again, and what a separator paints. BoundLabel builds the whole widget in its
 * constructor, so the element's starting state is set there and later changes reach the label
 * through element notifications. The separators are checked by counting painted pixels in chosen
 * strips.
 */
#include "touch/PreloadedAssets.h"
#include "touch/TouchConnectableLabel.h"

#include "touch/SliderTestUtilities.h"
#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using LabelType = DefinitionNames::LabelType;
using TextCase = DefinitionNames::TextCase;

struct BoundLabel
{
    BoundLabel (LabelType type, TextCase textCase, const juce::String& handleName = "Cutoff")
    {
        // The element's name is fixed while the handle name is a parameter, so passing another
        // name gives a label whose handle finds no element.
        element = model.add ("Cutoff");
        element->value = 0.5;
        data.type = type;
        data.textStyle.textCase = textCase;
        data.text = "Fixed";
        data.handleName = handleName;
        auto handles = handlesFor (data, model);
        widget = std::make_unique<TouchConnectableLabel> (BoundsData(), data, assets, handles);
    }

    juce::String text() { return widget->getLabel().getText(); }

    BoundDataModel model;
    std::shared_ptr<BoundElement> element;
    TouchConnectableLabel::Data data;
    PreloadedAssets assets { nullptr };
    std::unique_ptr<TouchConnectableLabel> widget;
};
} // namespace

TEST (TouchConnectableLabel, TextByTypeAndCase)
{
    struct Case
    {
        LabelType type;
        TextCase textCase;
        const char* expected;
    };
    // The letter case applies to the whole text, so the unit of a value changes too: "0.500 u"
    // becomes "0.500 U". The cast 9 stands for a type outside the enum and must show nothing, like
    // unknownType.
    const Case cases[] = {
        { LabelType::name, TextCase::upperCase, "CUTOFF" }, { LabelType::name, TextCase::original, "Cutoff" },
        { LabelType::name, TextCase::lowerCase, "cutoff" }, { LabelType::value, TextCase::upperCase, "0.500 U" },
        { LabelType::text, TextCase::original, "Fixed" },   { LabelType::unknownType, TextCase::original, "" },
        { (LabelType) 9, TextCase::original, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BoundLabel (c.type, c.textCase).text(), c.expected) << (int) c.type;
}

TEST (TouchConnectableLabel, ANameLabelEmptiesWhileItsElementIsInvalid)
{
    BoundLabel l (LabelType::name, TextCase::original);
    l.element->changeValidity (false);
    EXPECT_EQ (l.text(), "");
    // Set directly, without a name notification, so the new name can reach the label only through
    // the validity change below.
    l.element->name = "Resonance";
    l.element->changeValidity (true);
    EXPECT_EQ (l.text(), "Resonance");
}

TEST (TouchConnectableLabel, AValueLabelFollowsTheTextNotARangeChangeAlone)
{
    BoundLabel l (LabelType::value, TextCase::original);
    l.element->changeValue (0.25);
    EXPECT_EQ (l.text(), "0.250 u");

    l.element->value = 0.75; // changed without a value notification
    l.element->changeRange ({ 0.0, 2.0 });
    EXPECT_EQ (l.text(), "0.250 u");
    // The label keeps its old text through the range change and asks for the value's text again on
    // this notification.
    l.element->notify (&ElementListener::textChanged);
    EXPECT_EQ (l.text(), "0.750 u");
}

TEST (TouchConnectableLabel, ATextLabelWithoutAnElementShowsNothing)
{
    BoundLabel l (LabelType::text, TextCase::original, "Missing");
    // The record does hold the text "Fixed", but a handle that finds no element leaves even a
    // fixed text hidden.
    EXPECT_EQ (l.text(), "");

    bool self = true, children = true; // clicks go through the label to the widget
    l.widget->getLabel().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (TouchConnectableSeparator, DrawsAHookedLineOrNothing)
{
    auto paintType = [] (DefinitionNames::SeparatorType type)
    {
        TouchSeparatorComponent separator (juce::Colours::white, type);
        separator.setSize (40, 40);
        return TouchTest::renderComponent (separator);
    };
    using TouchTest::countDiffering;
    const auto clear = juce::Colours::transparentBlack;

    const auto vertical = paintType (DefinitionNames::SeparatorType::vertical);
    // Rectangles are x, y, width and height: paint is expected in a strip 2 pixels wide at the
    // left, and the right half of the 40 pixel square must stay clear.
    EXPECT_GT (countDiffering (vertical, { 0, 10, 2, 20 }, clear), 0); // down the left edge
    EXPECT_EQ (countDiffering (vertical, { 20, 0, 20, 40 }, clear), 0);

    const auto horizontal = paintType (DefinitionNames::SeparatorType::horizontal);
    EXPECT_GT (countDiffering (horizontal, { 10, 0, 20, 2 }, clear), 0); // along the top edge
    EXPECT_EQ (countDiffering (horizontal, { 0, 20, 40, 20 }, clear), 0);

    EXPECT_EQ (countDiffering (paintType (DefinitionNames::SeparatorType::unknownType), { 0, 0, 40, 40 }, clear), 0);
    EXPECT_EQ (countDiffering (paintType ((DefinitionNames::SeparatorType) 7), { 0, 0, 40, 40 }, clear), 0);
}

TEST (TouchConnectableSeparator, TheSeparatorFillsTheWidget)
{
    BoundDataModel model;
    TouchConnectableSeparatorComponent::Data data;
    data.separatorType = DefinitionNames::SeparatorType::horizontal;
    auto handles = handlesFor (data, model);
    PreloadedAssets assets { nullptr };
    TouchConnectableSeparatorComponent widget (BoundsData(), data, assets, handles);
    // Sized after construction, so the separator has to follow the widget's resize.
    widget.setSize (120, 6);
    EXPECT_EQ (widget.getSeparator().getBounds(), juce::Rectangle<int> (0, 0, 120, 6));
}
