#pragma once

#include "datamodel/Menu.h"
#include "touch/HWFocus.h"
#include "touch/OverlaySupport.h"
#include "touch/TouchGestures.h"
#include "touch/TouchImageComponents.h"
#include "touch/TouchPalette.h"
#include "touch/TouchTarget.h"
#include "touch/UIControl.h"
#include "touchwidgets/NumericEntryModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A value shown as the text of one entry of a menu, with an optional header, down arrow and
// bracket. It never opens a list itself: a launcher does, or in request-only mode whoever
// listens to `menuRequested`. Typed numbers (digit keys, then enter) pick an entry by its
// position, and encoder steps move to the next enabled entry.
class TouchComboBoxBase : public juce::Component,
                          public TouchTargettable,
                          public TouchHWFocusable,
                          public juce::ComboBox::Listener,
                          public TypedSignalListener<TouchComboBoxBase>
{
public:
    // Holds the entries and shows the selected text; takes neither clicks nor focus.
    class InternalComboBox : public juce::ComboBox
    {
    public:
        explicit InternalComboBox (TouchComboBoxBase* owner);
        void lookAndFeelChanged() override;

        juce::Colour textColour { TouchPalette::comboText };
        TouchComboBoxBase* const owner;
    };

    TouchComboBoxBase (MenuLauncher* launcher, const juce::String& name, bool requestOnly, int idOffset, int numberOffset,
                       float headerHeight, float textHeight, int headerJustification, int comboJustification, juce::uint8 style,
                       juce::uint8 showNumber, juce::Colour numberColour, bool showHeaderText, juce::uint8 keepMenuOnRebuild);
    ~TouchComboBoxBase() override;

    virtual void setValue (unsigned int value, int notification) = 0;
    virtual unsigned int getValue() = 0;
    virtual void internalComboHook() {}
    virtual int getNumberColumnWidth();
    virtual juce::String getNumberText();
    virtual void step (int delta);

    void showMenu();
    void updateDisplay();
    void configureEntry();

    bool isArrowShown() const noexcept { return style == 1 || style == 2 || style == 4 || style == 5; }
    bool hasHeader() const noexcept { return style <= 2; }
    bool isTyping() const noexcept { return entry.hasValue(); }

    // Component
    void setVisible (bool shouldBeVisible) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

    // Gestures
    void doubleTapped() override { showMenu(); }
    void longPressed (bool inside) override;
    void touchTargetChanged() override;

    // Hardware input
    bool handleHWCommand (int) override { return false; }
    void handleHWKey (int key) override;
    void hwEncoder (signed char steps, bool fine) override;

    void comboBoxChanged (juce::ComboBox*) override;

    Signal<> menuRequested;
    Signal<> focusGainedSignal;
    Signal<> focusLostSignal;
    Property<bool> menuShowing { false };
    InternalComboBox comboBox;
    TouchGesturesProcessor gestures;
    MenuLauncher* launcher;
    NumericEntryModel entry;
    float headerHeight;
    float textHeight;
    int headerJustification;
    int comboJustification;
    int idOffset;
    int numberOffset;
    juce::String name;
    juce::Label headerLabel;
    float arrowProportion;
    juce::Colour arrowColour { TouchPalette::comboArrow2 };
    std::unique_ptr<TouchDownArrowImageComponent> downArrow;
    juce::Colour numberColour;
    bool requestOnly;
    juce::uint8 style;
    juce::uint8 showNumber;
    std::shared_ptr<Menu> menu;
    juce::uint8 keepMenuOnRebuild;

private:
    int textAreaHeight() const;
    int textAreaWidth();
};

template <typename T>
class TouchComboBox;

// The combo box with its value control: the value is the selected entry's id minus the offset.
template <>
class TouchComboBox<unsigned int> : public TouchComboBoxBase, public UIControl<unsigned int>
{
public:
    using TouchComboBoxBase::TouchComboBoxBase;

    unsigned int getValue() override { return value.get(); }
    void valueChanged() override { updateDisplay(); }
    void setValue (unsigned int v, int notification) override
    {
        value = constrain (v);
        if (notification == 1)
            valueEdited.emit (value.get());
    }
};
