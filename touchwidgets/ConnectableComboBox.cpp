/*
 * Shows an element's positions as a list of texts and writes the user's choice back as an index.
 * Item ids are the index plus one, because a juce::ComboBox takes id 0 to mean that nothing is
 * selected; filling, selecting and reading back must all keep to that shift. Updates coming from
 * the element are made without notification, so they do not return as edits. The decorator below
 * is separate and touches no element.
 */
#include "touchwidgets/ConnectableComboBox.h"

#include "datamodel/Menu.h"
#include "touch/Fonts.h"
#include "touch/TouchImageComponents.h"

// The accessor is declared before the combo box, whose constructor already asks it for the
// element's name.
ConnectableComboBox::ConnectableComboBox (const BoundsData& bounds, const Data& data, PreloadedAssets&, ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds),
      accessor (handles.getElement (data.handleName), static_cast<ElementListener*> (this)),
      comboBox (std::make_unique<ExtendedComboBox> (accessor.getName(), data.style, data.textStyle.colour, juce::Font()))
{
    comboBox->addListener (this);
    addAndMakeVisible (*comboBox);

    comboBox->setColour (juce::ComboBox::backgroundColourId, data.backgroundColour);
    comboBox->setTextInset (data.gap);
    comboBox->setFont (Fonts::getFont ({ data.textStyle.font.name, data.textStyle.font.style, data.textStyle.font.height }));
    comboBox->setTextColour (data.textStyle.colour);
    comboBox->setJustificationType (juce::Justification (data.textStyle.justification));
    rebuildItems();
}

ConnectableComboBox::~ConnectableComboBox() { comboBox->removeListener (this); }

void ConnectableComboBox::resized() { comboBox->setBounds (getLocalBounds()); }

bool ConnectableComboBox::listsTexts() { return accessor.isValid() && accessor.hasTextForValue(); }

// Builds the list anew and then restores the selection, since clearing drops it. With a highest
// index of 4 the items get ids 1 to 5.
void ConnectableComboBox::rebuildItems()
{
    // With a notification, the emptied selection would reach comboBoxChanged and be written to the
    // element.
    comboBox->clear (juce::dontSendNotification);

    if (listsTexts())
    {
        // A fine increment far below the range would make millions of items: lists stop at the
        // data model's cap.
        const int last = juce::jmin (accessor.getMaxIndex(), maxListPositions - 1);
        for (int i = 0; i <= last; ++i)
            comboBox->addItem (accessor.getTextForIndex ((unsigned int) i), i + 1);
    }
    selectCurrent();
}

void ConnectableComboBox::selectCurrent()
{
    // Index 3 selects id 4. An invalid element, or one without texts, selects id 0 and leaves the
    // box blank.
    comboBox->setSelectedId (listsTexts() ? accessor.getIndex() + 1 : 0, juce::dontSendNotification);
}

void ConnectableComboBox::comboBoxChanged (juce::ComboBox*)
{
    accessor.setGestureInProgress (true);
    // Id 4 gives index 3. With nothing selected, id 0 gives -1, which is raised to 0 before the
    // unsigned cast.
    accessor.setIndex ((unsigned int) juce::jmax (0, comboBox->getSelectedId() - 1));
    accessor.setGestureInProgress (false);
}

//==============================================================================
ConnectableDecorator::ConnectableDecorator (const BoundsData& bounds, const Data& data, PreloadedAssets&, ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds), decorationType (data.type)
{
    // Other types leave decoration null, which is why it is tested before each use.
    if (decorationType == DefinitionNames::DecoratorType::downArrow)
        decoration = std::make_unique<TouchDownArrowImageComponent> (data.backgroundColour, data.foregroundColour);

    if (decoration != nullptr)
        addAndMakeVisible (*decoration);
}

ConnectableDecorator::~ConnectableDecorator() = default;

void ConnectableDecorator::resized()
{
    if (decoration != nullptr)
        decoration->setBounds (getLocalBounds());
}
