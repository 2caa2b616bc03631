#include "touch/ExtendedComboBox.h"

#include "touch/ImmediateValueSource.h"

void ComboBoxWithSubMenus::showPopup()
{
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;

    if (label == nullptr)
        return;

    // A copy carries the look-and-feel: the box's own menu keeps no reference to it, which
    // would otherwise outlast the box's use of it (JUCE asserts when it is deleted).
    auto menu = *getRootMenu();
    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);

    juce::Component::SafePointer<ComboBoxWithSubMenus> safe (this);
    launchMenu (menu, lf.getOptionsForComboBoxPopupMenu (*this, *label),
                [safe] (int id)
                {
                    if (auto* box = safe.getComponent())
                    {
                        box->hidePopup();
                        box->pick (id);
                    }
                });
}

void ComboBoxWithSubMenus::pick (int itemId)
{
    if (itemId == 0)
        return;

    // Selecting nothing first makes the pick a change, without a notification of its own.
    if (notifiesPickOfSelectedItem && itemId == getSelectedId())
        setSelectedId (0, juce::dontSendNotification);
    setSelectedId (itemId, juce::sendNotificationAsync);
}

void ComboBoxWithSubMenus::launchMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> finished)
{
    menu.showMenuAsync (options, std::move (finished));
}

//==============================================================================
ExtendedComboBox::ExtendedComboBox (const juce::String& name, Style styleToUse, juce::Colour colour, const juce::Font& fontToUse)
    : ComboBoxWithSubMenus (name), font (fontToUse), style (styleToUse), textColour (colour)
{
    setColour (juce::ComboBox::textColourId, colour);
    setColour (juce::ComboBox::arrowColourId, colour);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour::fromRGB (40, 40, 43));
    // Chosen from its menu, never typed at: a click leaves the keyboard with whoever had it (in a
    // plug-in, the host).
    setWantsKeyboardFocus (false);
    // The base class's constructor made its label before this class existed.
    takeValuesImmediately();
}

void ExtendedComboBox::lookAndFeelChanged()
{
    ComboBoxWithSubMenus::lookAndFeelChanged();
    takeValuesImmediately();
}

void ExtendedComboBox::takeValuesImmediately()
{
    auto& id = getSelectedIdAsValue();
    if (dynamic_cast<ImmediateValueSource*> (&id.getValueSource()) == nullptr)
        id.referTo (ImmediateValueSource::make (id.getValue()));

    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (dynamic_cast<ImmediateValueSource*> (&label->getTextValue().getValueSource()) == nullptr)
                label->getTextValue().referTo (ImmediateValueSource::make (label->getText()));
}

void ExtendedComboBox::setTextColour (juce::Colour colour)
{
    textColour = colour;
    setColour (juce::ComboBox::textColourId, colour);
    repaint();
}

void ExtendedComboBox::rightClicked (ExtendedComboBox&)
{
    // A box set as its own listener would call itself for ever.
    if (rightClickListener != nullptr && rightClickListener != this)
        rightClickListener->rightClicked (*this);
}

void ExtendedComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        rightClicked (*this);
        return;
    }

    juce::ComboBox::mouseDown (e);
}
