/*
 * Keeps a compact number field and a large editor on a separate page at one value, and opens and
 * closes that page. The constructor connects the two value properties in both directions and
 * builds the page once; openOverlay places its parts and hands it to the overlay support. The
 * overlayOpen flag and the connections made with closingHandlers belong together: openOverlay sets
 * up both, and closeOverlay or a failed opening takes both back.
 */
#include "touchwidgets/TouchNumericEditorWithOverlay.h"

#include "touch/Fonts.h"
#include "touch/TouchPalette.h"

template <typename T, int V>
TouchNumericEditorWithOverlay<T, V>::TouchNumericEditorWithOverlay (OverlaySupport* support, T minimum, T maximum, juce::String caption)
    : Base (minimum, maximum), overlaySupport (support), overlayEditor (minimum, maximum, caption), overlayTitlebar (caption)
{
    headerLabel.setText (caption, juce::dontSendNotification);
    headerLabel.setColour (juce::Label::textColourId, TouchPalette::captionLabelText);
    headerLabel.setFont (Fonts::getTitilliumFont (Fonts::regular, 10.0f).withHeight (10.0f));
    headerLabel.setBorderSize (juce::BorderSize<int> (0));
    // Lets presses on the caption reach the field underneath.
    headerLabel.setInterceptsMouseClicks (false, false);
    this->addAndMakeVisible (headerLabel);

    overlayPage.addAndMakeVisible (overlayTitlebar);
    overlayPage.addAndMakeVisible (overlayEditor.keyboard);
    // Later siblings lie in front, so the eater has to come before the minus and plus targets.
    // Added after them, it would take their clicks.
    overlayPage.addAndMakeVisible (mouseEater);
    overlayPage.addAndMakeVisible (minusTarget);
    overlayPage.addAndMakeVisible (editorTarget);
    overlayPage.addAndMakeVisible (plusTarget);
    overlayPage.addAndMakeVisible (overlayEditor);
    overlayTitlebar.setInterceptsMouseClicks (true, true);
    // The true includes the bar's child components, so a press on one of them closes the page too.
    overlayTitlebar.addMouseListener (&titlebarMouseListener, true);

    overlayEditor.minusButton.setTouchTarget (&minusTarget);
    overlayEditor.setTouchTarget (&editorTarget);
    overlayEditor.plusButton.setTouchTarget (&plusTarget);

    auto* r = this->receiver();
    // Each direction checks gestureChanged on the side about to be written and skips the write
    // while it is set. The value is constrained by the receiving side, whose limits apply.
    overlayEditor.value.connect (r,
                                 [this] (const T& v)
                                 {
                                     if (! this->gestureChanged.get())
                                         this->value.set (this->constrain (v));
                                 });
    this->value.connect (r,
                         [this] (const T& v)
                         {
                             if (! overlayEditor.gestureChanged.get())
                                 overlayEditor.value.set (overlayEditor.constrain (v));
                         });
    overlayEditor.valueEdited.connect (r, [this] (const T& v) { this->valueEdited.emit (v); });
    // Brings the editor to the value the field already holds, before either side has changed.
    if (overlayEditor.value.get() != this->value.get() && ! overlayEditor.gestureChanged.get())
        overlayEditor.value.set (overlayEditor.constrain (this->value.get()));

    this->setWantsKeyboardFocus (true);
}

template <typename T, int V>
TouchNumericEditorWithOverlay<T, V>::~TouchNumericEditorWithOverlay()
{
    // The handlers capture this object. They are cut before any member is destroyed, so an editor
    // that finishes during teardown cannot call closeOverlay.
    overlayEditor.editingFinished.disconnectAll (&closingHandlers);
    overlayEditor.done.disconnectAll (&closingHandlers);
    overlayTitlebar.removeMouseListener (&titlebarMouseListener);
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::rangeChanged (T minimum, T maximum)
{
    // The editor constrains incoming values by its own range. With the old limits it could hold a
    // different number from the field.
    overlayEditor.setRange (minimum, maximum);
    this->valueChanged();
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::setCoarseIncrement (T increment)
{
    Base::setCoarseIncrement (increment);
    overlayEditor.setCoarseIncrement (increment);
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::setFineIncrement (T increment)
{
    Base::setFineIncrement (increment);
    overlayEditor.setFineIncrement (increment);
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::handleHWKey (int key)
{
    if (key >= 0 && key <= 9)
    {
        // The key that opens the page is also the first one typed: pressing 7 opens it and then
        // passes 7 to the editor.
        openOverlay();
        // A digit typed into a page nobody sees would be lost in an invisible editor.
        if (overlayOpen)
            overlayEditor.handleHWKey (key);
    }
    else if (key == HWFocusable::signKey)
    {
        // Acts on the field itself, without opening the page.
        this->toggleSign();
    }
    else if (key == HWFocusable::enterKey)
    {
        openOverlay();
    }
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::openOverlay()
{
    // Below the editor, the keys' row: a minus and a plus target on a surface that takes the rest.
    constexpr int keysTop = 530, keyWidth = 349, keyHeight = 170;
    overlayTitlebar.setBounds (0, 0, TouchOverlay::pageWidth, TouchOverlay::titlebarHeight);
    overlayEditor.keyboard.setBounds (TouchOverlay::keypadLeft, 0, TouchOverlay::keypadWidth, TouchOverlay::pageHeight);
    // Starts where editorTarget ends, at 530, and runs to the bottom of the page.
    mouseEater.setBounds (0, keysTop, TouchOverlay::keypadLeft, TouchOverlay::pageHeight - keysTop);
    // The two targets meet without overlapping: 51 + 349 = 400, where plus starts, and it ends at
    // 749. A change to keyWidth has to move these positions as well.
    minusTarget.setBounds (51, keysTop, keyWidth, keyHeight);
    editorTarget.setBounds (0, TouchOverlay::titlebarHeight, TouchOverlay::keypadLeft, keysTop - TouchOverlay::titlebarHeight);
    plusTarget.setBounds (400, keysTop, keyWidth, keyHeight);
    overlayEditor.setBounds (TouchOverlay::numericEditorBounds());
    overlayPage.setBounds (getPageBounds());

    // Editing can also finish because focus moves to another part of the page, such as the keypad.
    // The page closes only when none of its components has the focus; done closes it regardless.
    overlayEditor.editingFinished.connect (&closingHandlers,
                                           [this]
                                           {
                                               if (! overlayPage.hasKeyboardFocus (true))
                                                   closeOverlay();
                                           });
    overlayEditor.done.connect (&closingHandlers, [this] { closeOverlay(); });

    // Set before showOverlay, so that code called while the page comes up already sees it as open.
    overlayOpen = true;
    if (overlaySupport != nullptr)
        overlaySupport->showOverlay (&overlayPage, getPageBounds(), true);

    // A support that shows nothing leaves no way to close the page again: stay closed.
    if (overlaySupport == nullptr || ! overlaySupport->isOverlayShowing())
    {
        // The connections must go as well, or the next opening would add a second pair of
        // handlers.
        overlayOpen = false;
        overlayEditor.editingFinished.disconnectAll (&closingHandlers);
        overlayEditor.done.disconnectAll (&closingHandlers);
    }
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::closeOverlay()
{
    overlayEditor.entryMode.set (false);
    overlayOpen = false;
    // Cut before hiding, because hiding can take the focus from the editor, and an editingFinished
    // sent then would enter closeOverlay again.
    overlayEditor.editingFinished.disconnectAll (&closingHandlers);
    overlayEditor.done.disconnectAll (&closingHandlers);
    if (overlaySupport != nullptr)
        overlaySupport->hideOverlay (&overlayPage, false);
}

// Brings a newly attached target in line with the field's current state, as the target has
// visibility and focus settings of its own.
template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::touchTargetChanged()
{
    if (this->touchTarget == nullptr)
        return;
    this->touchTarget->setVisible (this->isVisible() && this->isEnabled());
    this->touchTarget->setWantsKeyboardFocus (this->getWantsKeyboardFocus());
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (this->touchTarget != nullptr)
        this->touchTarget->setVisible (shouldBeVisible);
}

template <typename T, int V>
bool TouchNumericEditorWithOverlay<T, V>::hitTest (int x, int y)
{
    // A disabled field reports no hit, so the click goes to whatever lies behind it.
    return this->isEnabled() && juce::Component::hitTest (x, y);
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::enablementChanged()
{
    const auto enabled = this->isEnabled();
    if (this->touchTarget != nullptr)
        this->touchTarget->setVisible (this->isVisible() && enabled);
    this->setAlpha (enabled ? 1.0f : TouchPalette::disabledAlpha);
    this->enabledState.set (enabled);
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::paint (juce::Graphics& g)
{
    // Draws nothing visible; the caption and the value are labels that paint themselves.
    g.fillAll (juce::Colours::transparentBlack);
}

template <typename T, int V>
void TouchNumericEditorWithOverlay<T, V>::resized()
{
    const int w = this->getWidth(), h = this->getHeight();
    const int v = (int) ((float) h * valueHeightProportion);
    headerLabel.setBounds (0, 0, w, (int) ((float) h * headerHeightProportion));
    // Aligned to the bottom edge and one pixel taller than its share. If v is 40 in a field 60
    // high, the label runs from 20 to 61.
    this->valueLabel.setBounds (0, h - v, w, v + 1);
    applyTo (headerLabel, this->valueLabel);
}

// The member functions are defined in this source file, so other files can link only to the forms
// instantiated here. Another value type or variant needs its own line.
template class TouchNumericEditorWithOverlay<int, 0>;
