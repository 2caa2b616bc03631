/*
 * Binds one index element to a request-only combo box and writes the user's picks back to the
 * element. Range and text changes refill the entries, value changes go through showElementValue,
 * and name changes only touch the title. The combo box and the menu each hold their own copy of
 * the entries, so both are filled and edited together. Three numberings meet here: element index i
 * is box value i + 1 and entry id i + 2.
 */
#include "touchwidgets/TouchConnectableComboBox.h"

#include "touch/Fonts.h"
#include "touch/TouchPalette.h"

namespace
{
constexpr int boxStyleAtConstruction = 1;
constexpr int boxStyleShown = 6;
// Entry id = box value + 1 = element index + 2.
constexpr int idOfIndex = 2;

// Applied to the entry texts and to the current text alike, so an empty text compares equal to its
// dash in showElementValue.
juce::String orDash (const juce::String& text) { return text.isEmpty() ? juce::String ("-") : text; }
} // namespace

TouchConnectableComboBox::TouchConnectableComboBox (const BoundsData& bounds, const Data& data, PreloadedAssets&, ComponentHandles& handles)
    : TargettableConnectableComponent (data.name, handles, bounds),
      accessor (handles.getElement (data.handleName), static_cast<ElementListener*> (this))
{
    const auto title = accessor.getName().toUpperCase();
    box = std::make_unique<TouchComboBox<unsigned int>> (this, title, true, 1, -1, Fonts::captionSize, Fonts::valueSize, 1, 1,
                                                         boxStyleAtConstruction, 0, TouchPalette::comboText, true, 0);

    // Shown without header or arrow; the arrow proportion of the construction style stays.
    box->style = boxStyleShown;
    // Assigning the style field lays nothing out, so the label, the arrow and the layout are
    // brought into line by hand.
    box->headerLabel.setVisible (false);
    box->downArrow->setVisible (box->isArrowShown());
    box->resized();
    box->repaint();

    box->comboBox.textColour = data.textStyle.colour;
    box->comboBox.setColour (juce::ComboBox::textColourId, data.textStyle.colour);

    // Runs before valueEdited is connected, so the first fill cannot reach the element through
    // that handler.
    rebuildEntries();

    auto* r = static_cast<TypedSignalListener<void>*> (this);
    // Box value 3 writes index 2. The value is unsigned, so subtracting from 0 would wrap to a
    // huge index.
    box->valueEdited.connect (r,
                              [this] (const unsigned int& v)
                              {
                                  // Value 0 stands for no position.
                                  if (v >= 1)
                                      accessor.setIndex (v - 1);
                              });
    box->gestureChanged.connect (r, [this] (const bool& b) { accessor.setGestureInProgress (b); });

    addAndMakeVisible (*box);

    // The target lives in this component's parent and deletes itself with this component.
    auto* target = new FollowingTouchTarget (static_cast<TouchTargettable*> (this), this, juce::BorderSize<int> (0));
    box->setTouchTarget (target);
}

TouchConnectableComboBox::~TouchConnectableComboBox() { box.reset(); }

void TouchConnectableComboBox::resized() { box->setBounds (getLocalBounds()); }

void TouchConnectableComboBox::rebuildEntries()
{
    // The menu is asked to close before its entries disappear. The constructor passes 0 for
    // keepMenuOnRebuild, so this applies unless the field is changed later.
    if (box->menuShowing.get() && box->keepMenuOnRebuild == 0)
        closeMenu();

    box->menu->clear();
    box->comboBox.clear (juce::dontSendNotification);
    box->configureEntry();

    if (! accessor.hasTextForValue())
        return;

    // An element with more positions than a list can hold gets no entries.
    const int maxIndex = accessor.getMaxIndex();
    if (maxIndex >= 0 && maxIndex < maxListPositions)
    {
        // A maximum index of 3 gives four entries with ids 2 to 5.
        for (int i = 0; i <= maxIndex; ++i)
        {
            const auto text = orDash (accessor.getTextForIndex ((unsigned int) i));
            box->comboBox.addItem (text, i + idOfIndex);
            box->menu->root->addItem (i + idOfIndex, text, true);
            if (box->getValue() == (unsigned int) (i + 1))
                box->updateDisplay();
        }
        // The earlier call saw an empty list; this one sees the filled one.
        box->configureEntry();
    }

    showElementValue (accessor.getIndex());
}

void TouchConnectableComboBox::showElementValue (int index)
{
    // Index -1 becomes 0, the value without a position; its id 1 belongs to no entry, so the
    // lookup below finds nothing and returns.
    box->value = box->constrain ((unsigned int) (index + 1));

    const auto text = orDash (accessor.getText());
    const int id = (int) box->getValue() + 1;
    const int position = box->comboBox.indexOfItemId (id);
    if (position < 0 || box->comboBox.getItemText (position) == text)
        return;

    const int selected = box->comboBox.getSelectedId();
    box->comboBox.changeItemText (id, text);
    if (selected == id)
    {
        // Selecting the same id again would not refresh the shown text.
        box->comboBox.setSelectedId (0, juce::dontSendNotification);
        // Clearing the selection was silent; only this reselection notifies, and it does so later
        // from the message loop.
        box->comboBox.setSelectedId (id, juce::sendNotificationAsync);
    }
    // The menu's copy of the text does not follow the combo box, so it is changed separately and
    // then announced.
    if (auto item = box->menu->root->findItem (id))
        item->text = text;
    box->menu->changed.emit();
}

void TouchConnectableComboBox::updateTitle()
{
    const auto title = accessor.getName().toUpperCase();
    box->name = title;
    box->headerLabel.setText (title, juce::dontSendNotification);
    box->menu->root->text = title;
}
