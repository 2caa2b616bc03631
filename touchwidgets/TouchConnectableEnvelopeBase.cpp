/*
 * Moves values both ways between the elements and the value block, with one flag, updating,
 * keeping the two directions apart. An element's notification refills the whole block; an edit
 * goes out through setElementValue, which derived classes connect to the block's entries.
 * Whichever direction starts first sets the flag, and the other returns at once while it is set.
 * All of this relies on one entry numbering shared by the names, the handles and the block.
 */
#include "touchwidgets/TouchConnectableEnvelopeBase.h"

#include "touchwidgets/TouchEnvelope.h"

using Values = EnvelopeParameterValues;

// Position is the only link between a name and its entry, so a swapped pair would bind the wrong
// elements without any compile error. Leaving out a name at the end would compile too and give an
// empty string.
std::array<juce::String, TouchConnectableEnvelopeBase::numEntries>
TouchConnectableEnvelopeBase::getHandleNameFields (const EnvelopeCommonData& d)
{
    return { d.delayHandle,
             d.attackHandle,
             d.holdHandle,
             d.decay1Handle,
             d.level1Handle,
             d.decayHandle,
             d.sustainHandle,
             d.fadeHandle,
             d.releaseHandle,
             d.decayFromEndHandle,
             d.pitchEnvelopeLevel1Handle,
             d.pitchEnvelopeDelayHandle,
             d.pitchEnvelopeLevel2Handle,
             d.pitchEnvelopeAttackHandle,
             d.pitchEnvelopeLevel3Handle,
             d.pitchEnvelopeDecayHandle,
             d.pitchEnvelopeSustainHandle,
             d.pitchEnvelopeReleaseHandle,
             d.pitchEnvelopeLevel5Handle,
             d.attackShapeHandle,
             d.decay1ShapeHandle,
             d.decayShapeHandle,
             d.releaseShapeHandle };
}

// Decides by entry and envelope type alone; whether the record gives a name plays no part.
bool TouchConnectableEnvelopeBase::isEntryBound (int entry, DefinitionNames::EnvelopeType type)
{
    using namespace DefinitionNames;
    switch (entry)
    {
        case Values::delay:
        case Values::decay1:
        case Values::level1:
        case Values::attackShape:
        case Values::decay1Shape:
        case Values::decayShape:
        case Values::releaseShape: return envelopeIsDADDSR (type);
        case Values::attack:
        case Values::decay: return envelopeHasAttackAndDecay (type);
        case Values::hold: return envelopeHasHold (type);
        case Values::sustain: return envelopeHasSustain (type);
        case Values::fade: return envelopeHasFade (type);
        case Values::release: return envelopeHasRelease (type);
        case Values::decayFromEnd: return envelopeHasDecayFromEnd (type);
        // Relies on the pitch entries lying together after decayFromEnd and ending at pitchLevel5.
        // The shape entries are caught by the cases above, and an entry outside the known range
        // yields false.
        default: return entry > Values::decayFromEnd && entry <= Values::pitchLevel5 && envelopeIsPitch (type);
    }
}

TouchConnectableEnvelopeBase::TouchConnectableEnvelopeBase (const EnvelopeCommonData& data, ComponentHandles& handles)
{
    const auto names = getHandleNameFields (data);
    for (int k = 0; k < numEntries; ++k)
    {
        // An entry the type does not use gets no element, even if the record names one.
        auto element = isEntryBound (k, data.envelopeType) ? handles.getElement (names[(size_t) k]) : nullptr;
        elementHandles[(size_t) k] = DataModelElementAccessor (std::move (element), this);
    }
}

TouchConnectableEnvelopeBase::~TouchConnectableEnvelopeBase() = default;

void TouchConnectableEnvelopeBase::updateValuesFromElements()
{
    // Reached while an element is being written, this return keeps its notification from refilling
    // the block in the middle of the edit.
    if (updating)
        return;

    // Assigning an entry can notify the derived class's write-back handlers; the flag makes them
    // return instead of sending the value to the element it came from.
    updating = true;
    for (int k = 0; k < numEntries; ++k)
    {
        const auto& handle = elementHandles[(size_t) k];
        const double v = handle.isValid() ? handle.getValue() : 0.0;
        // The switch is a separate bool, not a float entry: 0 reads as false and any other value
        // as true.
        if (k == Values::decayFromEnd)
            values.decayFromEndEntry = handle.isValid() && v != 0.0;
        else
            values[k] = (float) v;
    }
    updating = false;
}

void TouchConnectableEnvelopeBase::setElementValue (const Property<float>& entry, DataModelElementAccessor& handle)
{
    // Covers both a value that has just arrived from the elements and an entry with nothing to
    // write to.
    if (updating || ! handle.isValid())
        return;

    updating = true;
    handle.setValue (entry.get());
    updating = false;
}

void TouchConnectableEnvelopeBase::valueChanged (Element) { updateValuesFromElements(); }

void TouchConnectableEnvelopeBase::rangeChanged (Element) { updateValuesFromElements(); }

// Static and fed from the common record, so it serves both the editor in the page widget and the
// one inside the full-page overlay.
void TouchConnectableEnvelopeBase::applyEnvelopeAppearance (TouchEnvelope& envelope, const EnvelopeCommonData& data)
{
    envelope.backgroundColour = data.backgroundColour;
    envelope.scaleColour = data.scaleColour;
    envelope.lineColour = data.lineColour;
    envelope.fillColour = data.fillColour;
    envelope.highlightColour = data.highlightColour;
    envelope.lineWidth = data.lineWidth;
    envelope.setHandleWidth (data.handleWidth);
    envelope.setHandleHeight (data.handleHeight);
    envelope.setHandleShape ((int) data.handleShape);
    envelope.setHandleLineWidth (data.handleLineWidth);
    envelope.setHandleLineColour (data.handleLineColour);
    envelope.setHandleFillColour (data.handleFillColour);
    envelope.setHandleTextColour (data.handleTextColour);
    envelope.setPressedHandleLineWidth (data.handleLineWidthOnPressed);
    envelope.setPressedHandleLineColour (data.handleLineColourOnPressed);
    envelope.setPressedHandleFillColour (data.handleFillColourOnPressed);
    envelope.setPressedHandleTextColour (data.handleTextColourOnPressed);
    envelope.setPressedHandleArrowLineColour (data.handleArrowLineColourOnPressed);
    envelope.setPressedHandleArrowFillColour (data.handleArrowFillColourOnPressed);
    // One repaint covers the whole batch of changes.
    envelope.repaint();
}
