#pragma once

#include "touch/DefinitionNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A combo box whose pop-up shows its menu exactly as built: sub-menus stay, no item is ticked
// and an empty menu gets no placeholder line.
class ComboBoxWithSubMenus : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    void showPopup() override;

    // A pick from the menu (what the menu hands back): selects the item and tells the listeners
    // asynchronously. JUCE's box tells them only of a change of item; with this set a pick of the
    // item already selected tells them too (a preset box: picking the preset shown loads it again).
    void pick (int itemId);
    void setNotifiesPickOfSelectedItem (bool shouldNotify) noexcept { notifiesPickOfSelectedItem = shouldNotify; }

protected:
    // Shows the menu; `finished` receives the chosen id (0 when dismissed).
    virtual void launchMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> finished);

private:
    bool notifiesPickOfSelectedItem = false;
};

class ExtendedComboBox;

class RightClickListener
{
public:
    virtual ~RightClickListener() = default;
    virtual void rightClicked (ExtendedComboBox&) = 0;
};

// The combo box of the preset bar and of the page widgets: a style, a text colour and a font
// of its own for the look-and-feel, and right clicks handed to a listener instead of opening.
class ExtendedComboBox : public ComboBoxWithSubMenus, public RightClickListener
{
public:
    using Style = DefinitionNames::ComboBoxStyle;

    ExtendedComboBox (const juce::String& name, Style style, juce::Colour textColour, const juce::Font& font);

    void setTextColour (juce::Colour);
    juce::Colour getTextColour() const noexcept { return textColour; }

    void setFont (const juce::Font& f)
    {
        font = f;
        repaint();
    }
    const juce::Font& getFont() const noexcept { return font; }

    Style getStyle() const noexcept { return style; }
    void setStyle (Style s)
    {
        style = s;
        repaint();
    }

    int getTextInset() const noexcept { return textInset; }
    void setTextInset (int inset)
    {
        textInset = inset;
        repaint();
    }

    void setRightClickListener (RightClickListener* l) noexcept { rightClickListener = l; }

    void rightClicked (ExtendedComboBox&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

private:
    // The selected id and the label's text tell their listeners at once instead of posting a
    // message each: the box sets its last id and the label its last text before the value, so the
    // call finds nothing to do. The look-and-feel makes a new label, hence again after each change.
    void takeValuesImmediately();

    juce::Font font;
    Style style;
    RightClickListener* rightClickListener = nullptr;
    juce::Colour textColour;
    int textInset = 2;
};
