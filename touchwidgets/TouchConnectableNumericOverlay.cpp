/*
 * Edits one element's value with a numeric editor, a keypad and a title bar laid out on a full
 * page. updateRange takes limits, steps, decimals and unit from the element's display description
 * and then calls updateValue; writeBack carries each edit to the element. The editor works in
 * displayed numbers, so both directions convert through text where the element offers that. When
 * the editor is done, the focus-lost actions run.
 */
#include "touchwidgets/TouchConnectableNumericOverlay.h"

#include <cmath>

TouchConnectableNumericOverlay::TouchConnectableNumericOverlay (const BoundsData& bounds, const Data& data, PreloadedAssets&,
                                                                ComponentHandles& handles,
                                                                const std::vector<TouchConnectableOverlay::Action>& actions,
                                                                OverlaySupport* pageOverlaySupport)
    : TouchConnectableOverlay (actions, pageOverlaySupport), ConnectableComponent (data.name, handles, bounds),
      element (handles.getElement (data.handleName), static_cast<ElementListener*> (this)),
      editor (std::make_unique<Editor> (0.0f, 100.0f, juce::String())),
      titlebar (std::make_unique<TouchOverlayTitlebar> (element.getName()))
{
    // Comes before valueEdited is connected, so loading the current value does not write it back.
    updateRange();

    addAndMakeVisible (*titlebar);
    addAndMakeVisible (*editor);
    // The keypad belongs to the editor but is a child of this component, which gives it its own
    // area in resized.
    addAndMakeVisible (editor->keyboard);
    titlebar->setInterceptsMouseClicks (true, true);
    titlebar->addMouseListener (&titlebarMouseListener, true);
    setInterceptsMouseClicks (false, true);

    auto* self = static_cast<TouchConnectableOverlay*> (this);
    editor->valueEdited.connect (self, [this] (const float&) { writeBack(); });
    editor->done.connect (self, [this] { triggerFocusLostActions(); });
}

TouchConnectableNumericOverlay::~TouchConnectableNumericOverlay()
{
    // Cuts the connections first, so nothing the editor emits while it is torn down calls into
    // this object.
    auto* self = static_cast<TouchConnectableOverlay*> (this);
    editor->valueEdited.disconnectAll (self);
    editor->done.disconnectAll (self);
    titlebar->removeMouseListener (&titlebarMouseListener);
    titlebar.reset();
    editor.reset();
}

void TouchConnectableNumericOverlay::updateRange()
{
    // Without a description the editor keeps the range 0 to 100 it was constructed with.
    if (auto description = element.getNumericInputDisplayData())
    {
        const auto decimals = description->getNumDecimalPlaces();
        editor->decimalPlaces = decimals;
        // Two decimals give a step of 0.01. It holds only while the new range is set up; the
        // description's own fine increment replaces it below.
        editor->setFineIncrement ((float) std::pow (10.0, -decimals));
        editor->unitSuffix = description->getUnit();
        editor->valueChanged();
        editor->setRange ((float) description->getMinimum(), (float) description->getMaximum());
        editor->setCoarseIncrement ((float) description->getCoarseIncrement());
        editor->setFineIncrement ((float) description->getFineIncrement());
    }
    // Loaded last, when the new range and decimals are already in place.
    updateValue();
}

void TouchConnectableNumericOverlay::updateValue()
{
    const auto text = element.getText();
    double x = element.getValue();
    // The number is taken from the displayed text, not the raw value: a raw 0.5 shown as "50 %"
    // enters the editor as 50 if the description reads that text so.
    if (auto description = element.getNumericInputDisplayData())
        x = description->getValueForText (text);
    editor->setValue ((float) x);
}

void TouchConnectableNumericOverlay::writeBack()
{
    // The way back from updateValue: the shown text is turned into an element value. In entry mode
    // that text is in the entry label, otherwise in the value label.
    const auto text = editor->entryMode.get() ? editor->entryLabel.getText() : editor->valueLabel.getText();
    // Elements without a text conversion would read every text as 0: they get the number itself.
    const auto v = element.hasValueForText() ? element.getValueForText (text) : (double) editor->value.get();
    // Each edit is a complete gesture, opened and closed around a single write.
    element.setGestureInProgress (true);
    element.setValue (v);
    element.setGestureInProgress (false);
}

void TouchConnectableNumericOverlay::resized()
{
    // These are fixed page coordinates, so the layout does not depend on this component's own
    // size.
    titlebar->setBounds (0, 0, TouchOverlay::pageWidth, TouchOverlay::titlebarHeight);
    editor->keyboard.setBounds (TouchOverlay::keypadLeft, 0, TouchOverlay::keypadWidth, TouchOverlay::pageHeight);
    editor->setBounds (TouchOverlay::numericEditorBounds());
}
