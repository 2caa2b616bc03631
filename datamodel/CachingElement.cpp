/*
 * Serves reads from two kinds of copy. Name, value and the flags are read together by refresh,
 * while ranges, text and the two helper objects are fetched on first request and then kept until
 * dropped. The first listener to arrive makes observedStateChanged register with the inner
 * element, whose callbacks then update the copies and tell this element's listeners. Edits run the
 * other way: setValue and its siblings test the copies before they touch the inner element.
 */
#include "datamodel/CachingElement.h"

namespace
{
// Unordered (NaN) counts as different.
bool differs (double a, double b) noexcept { return ! (a == b); }
} // namespace

CachingElement::CachingElement (Ptr innerElement) : inner (std::move (innerElement))
{
    jassert (inner != nullptr);
    refresh();

    hasListeners.connect (this, &CachingElement::observedStateChanged, static_cast<TypedSignalListener<void>*> (this));
}

CachingElement::~CachingElement()
{
    if (hasListeners.get())
        inner->removeListener (this);
}

void CachingElement::observedStateChanged (bool observed)
{
    if (observed)
    {
        inner->addListener (this);
        // The copies may have aged while nobody was listening, so they are taken anew; what
        // changed meanwhile is not reported.
        refresh();
    }
    else
    {
        inner->removeListener (this);
    }
}

void CachingElement::refresh()
{
    rangeData.reset();
    text.reset();
    name = inner->getName();
    value = inner->getValue();
    valid = inner->isValid();
    settable = inner->isSettable();
    hasText = inner->hasTextForValue();
    hasParse = inner->hasValueForText();
    numericInputData.reset();
    nameSettable = inner->isNameSettable();
    nameSetterData.reset();
}

const CachingElement::RangeData& CachingElement::getRangeData()
{
    if (! rangeData)
    {
        RangeData r;
        r.displayRange = inner->getDisplayRange();
        r.valueRange = inner->getValueRange();
        r.fineIncrement = inner->getIncrement (false);
        r.coarseIncrement = inner->getIncrement (true);
        r.defaultValue = inner->getDefaultValue();
        rangeData = r;
    }
    return *rangeData;
}

juce::String CachingElement::getText()
{
    if (! text)
        text = inner->getText();
    return *text;
}

std::shared_ptr<ElementInterface::NumericInputDisplayDataInterface> CachingElement::getNumericInputDisplayData()
{
    // The outer optional records whether the question was asked, so a null answer is kept too and
    // not requested again.
    if (! numericInputData)
        numericInputData = inner->getNumericInputDisplayData();
    return *numericInputData;
}

std::shared_ptr<ElementInterface::NameSetterDataInterface> CachingElement::getNameSetterData()
{
    if (! nameSetterData)
        nameSetterData = inner->getNameSetterData();
    return *nameSetterData;
}

void CachingElement::setValue (double newValue)
{
    if (! (valid && settable) || ! differs (newValue, value))
        return;

    inner->setValue (newValue);
    // Follow the inner element at once, observed or not.
    valueChanged (inner);
}

void CachingElement::setGestureInProgress (bool inProgress)
{
    if (valid)
        inner->setGestureInProgress (inProgress);
}

void CachingElement::setName (juce::String newName)
{
    if (valid && nameSettable && newName != name)
        inner->setName (newName);
}

//==============================================================================
void CachingElement::valueChanged (Element)
{
    text.reset();
    // Read back instead of taken from the caller, because setValue also comes through here and the
    // inner element may have settled on another number. If its own callback has already run, this
    // second pass finds no difference and stays silent.
    const auto v = inner->getValue();
    if (differs (v, value))
    {
        value = v;
        notify (&ElementListener::valueChanged);
    }
}

void CachingElement::rangeChanged (Element)
{
    numericInputData.reset();
    // Without a copy, nobody has read the ranges through this element since they were last
    // dropped, so no listener is told.
    if (rangeData)
    {
        rangeData.reset();
        notify (&ElementListener::rangeChanged);
    }
}

void CachingElement::textChanged (Element)
{
    hasText = inner->hasTextForValue();
    hasParse = inner->hasValueForText();
    numericInputData.reset();
    text.reset();
    notify (&ElementListener::textChanged);
}

void CachingElement::nameChanged (Element)
{
    auto newName = inner->getName();
    if (newName != name)
    {
        name = newName;
        notify (&ElementListener::nameChanged);
    }
}

void CachingElement::validityChanged (Element)
{
    text.reset();
    const bool v = inner->isValid();
    const bool s = inner->isSettable();
    if (v != valid || s != settable)
    {
        valid = v;
        settable = s;
        notify (&ElementListener::validityChanged);
    }
}

void CachingElement::elementChanged (Element)
{
    refresh();
    notify (&ElementListener::elementChanged);
}
