/*
 * Forwards each operation to an inner element that may be null, and turns that element's callbacks
 * into notifications of its own. The registration with the inner element follows hasListeners:
 * observedStateChanged adds it when observation begins and removes it when observation ends.
 * DelegatingElement adds a property for the target, and targetChanged moves an existing
 * registration from the old target to the new one. Code that replaces inner has to keep this
 * pairing, or a callback registration is left behind on the old element.
 */
#include "datamodel/DelegatingElement.h"

FixedDelegatingElement::FixedDelegatingElement (Ptr innerElement) : inner (std::move (innerElement))
{
    hasListeners.connect (this, &FixedDelegatingElement::observedStateChanged, connectionOwner());
}

FixedDelegatingElement::~FixedDelegatingElement()
{
    // While the ElementListener part still exists, the registration with the inner element
    // ends with it; release the inner element first, as a holder would.
    if (inner != nullptr && hasListeners.get())
        inner->removeListener (this);
    inner.reset();
}

void FixedDelegatingElement::observedStateChanged (bool observed)
{
    // A null target has nothing to register with. If a target arrives during observation,
    // targetChanged makes up for the registration skipped here.
    if (inner == nullptr)
        return;

    if (observed)
        inner->addListener (this);
    else
        inner->removeListener (this);
}

juce::Range<double> FixedDelegatingElement::getDisplayRange()
{
    // Without an inner element, reads give neutral answers: empty ranges and texts, 0 for values,
    // false for the flags and 1 as the increment. Writes do nothing.
    return inner != nullptr ? inner->getDisplayRange() : juce::Range<double>();
}
juce::Range<double> FixedDelegatingElement::getValueRange() { return inner != nullptr ? inner->getValueRange() : juce::Range<double>(); }
double FixedDelegatingElement::getIncrement (bool coarse) { return inner != nullptr ? inner->getIncrement (coarse) : 1.0; }
double FixedDelegatingElement::getDefaultValue() { return inner != nullptr ? inner->getDefaultValue() : 0.0; }
juce::String FixedDelegatingElement::getTextForValue (double v) { return inner != nullptr ? inner->getTextForValue (v) : juce::String(); }
juce::String FixedDelegatingElement::getText() { return inner != nullptr ? inner->getText() : juce::String(); }
double FixedDelegatingElement::getValueForText (juce::String t) { return inner != nullptr ? inner->getValueForText (t) : 0.0; }
juce::StringArray FixedDelegatingElement::getTextPathForValue (double v)
{
    return inner != nullptr ? inner->getTextPathForValue (v) : juce::StringArray();
}
juce::String FixedDelegatingElement::getName() { return inner != nullptr ? inner->getName() : juce::String(); }
double FixedDelegatingElement::getValue() { return inner != nullptr ? inner->getValue() : 0.0; }
bool FixedDelegatingElement::isValid() { return inner != nullptr && inner->isValid(); }
bool FixedDelegatingElement::isSettable() { return inner != nullptr && inner->isSettable(); }
bool FixedDelegatingElement::hasTextForValue() { return inner != nullptr && inner->hasTextForValue(); }
bool FixedDelegatingElement::hasValueForText() { return inner != nullptr && inner->hasValueForText(); }
bool FixedDelegatingElement::isNameSettable() { return inner != nullptr && inner->isNameSettable(); }

void FixedDelegatingElement::setValue (double v)
{
    if (inner != nullptr)
        inner->setValue (v);
}

void FixedDelegatingElement::setGestureInProgress (bool b)
{
    if (inner != nullptr)
        inner->setGestureInProgress (b);
}

void FixedDelegatingElement::setName (juce::String name)
{
    if (inner != nullptr)
        inner->setName (name);
}

std::shared_ptr<ElementInterface::NumericInputDisplayDataInterface> FixedDelegatingElement::getNumericInputDisplayData()
{
    return inner != nullptr ? inner->getNumericInputDisplayData() : nullptr;
}

std::shared_ptr<ElementInterface::NameSetterDataInterface> FixedDelegatingElement::getNameSetterData()
{
    return inner != nullptr ? inner->getNameSetterData() : nullptr;
}

ElementInterface* FixedDelegatingElement::getUnderlyingElement (int level)
{
    // The question is handed down the chain, so several nested delegates answer with whatever the
    // innermost one reports. Any other level, or a missing target, stops at this object.
    if ((level == 1 || level == 2) && inner != nullptr)
        return inner->getUnderlyingElement (level);
    return this;
}

void FixedDelegatingElement::valueChanged (Element) { notify (&ElementListener::valueChanged); }
void FixedDelegatingElement::rangeChanged (Element) { notify (&ElementListener::rangeChanged); }
void FixedDelegatingElement::textChanged (Element) { notify (&ElementListener::textChanged); }
void FixedDelegatingElement::nameChanged (Element) { notify (&ElementListener::nameChanged); }
void FixedDelegatingElement::validityChanged (Element) { notify (&ElementListener::validityChanged); }
void FixedDelegatingElement::elementChanged (Element) { notify (&ElementListener::elementChanged); }

//==============================================================================
DelegatingElement::DelegatingElement (Ptr initial) : FixedDelegatingElement (initial), element (initial)
{
    // The property and inner start with the same pointer; from here on, inner is changed by
    // targetChanged alone in this class.
    element.connect (this, &DelegatingElement::targetChanged, connectionOwner());
}

DelegatingElement::~DelegatingElement() = default;

void DelegatingElement::targetChanged (const Ptr& newTarget)
{
    const bool observed = hasListeners.get();

    // The old target has to be released before inner is overwritten, since inner is the pointer
    // used to reach it.
    if (observed && inner != nullptr)
        inner->removeListener (this);

    // When unobserved, swapping the pointer is enough: observedStateChanged registers with
    // whichever target is current once a listener comes.
    inner = newTarget;

    if (observed)
    {
        if (inner != nullptr)
            inner->addListener (this);
        // Sent last, so a listener that reads back from within the callback already gets the new
        // target's answers.
        notify (&ElementListener::elementChanged);
    }
}
