/*
 * Converts between an element's values and whole-number positions, either in steps of its
 * increment or in a fixed number of equal parts, and passes its notifications to one owner. The
 * shared methods guard against a missing or invalid element and leave the arithmetic to the
 * subclass through indexForValue and valueForIndex. When the range, validity or element changes,
 * update() runs before the owner is told, so that the owner's questions are answered from the new
 * state.
 */
#include "datamodel/IndexAccessors.h"

#include <cmath>
#include <limits>

namespace
{
// Nearest integer, halves away from zero; NaN reads as position 0.
int toIndex (double x) noexcept
{
    if (std::isnan (x))
        return 0;
    const auto r = roundHalfAwayFromZero (x);
    // Converting a double outside the range of int is undefined, so large results, infinity
    // included, are held at the limits first. Within them, 2.5 gives 3 and -2.5 gives -3.
    if (r >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (r <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) r;
}

double clampInto (double v, juce::Range<double> r) noexcept
{
    // NaN fails both comparisons and comes out unchanged; toIndex then turns it into position 0.
    if (v > r.getEnd())
        return r.getEnd();
    if (v < r.getStart())
        return r.getStart();
    return v;
}
} // namespace

DataModelElementIndexAccessorBase::DataModelElementIndexAccessorBase (std::shared_ptr<NumericDataModelElement> e, ElementListener* owner)
    : ElementHandle (std::move (e), this)
{
    // The subclass constructors call update() themselves, because a virtual call made here would
    // reach only the empty base version.
    setListener (owner);
}

bool DataModelElementIndexAccessorBase::isValid() { return elementIsValid(); }

juce::String DataModelElementIndexAccessorBase::getName() { return isValid() ? element->getName() : juce::String(); }
juce::String DataModelElementIndexAccessorBase::getText() { return isValid() ? element->getText() : juce::String(); }
int DataModelElementIndexAccessorBase::getIndex() { return isValid() ? indexForValue (element->getValue()) : 0; }
// The range's end is the last position: 0 to 1 in steps of 0.25 gives 4, so five positions. An
// invalid accessor also answers 0, as a list of one position does, so check isValid() to tell them
// apart.
int DataModelElementIndexAccessorBase::getMaxIndex() { return isValid() ? indexForValue (element->getValueRange().getEnd()) : 0; }

juce::String DataModelElementIndexAccessorBase::getTextForIndex (unsigned int index)
{
    return isValid() && element->hasTextForValue() ? element->getTextForValue (valueForIndex (index)) : juce::String();
}

juce::StringArray DataModelElementIndexAccessorBase::getTextPathForIndex (unsigned int index)
{
    return isValid() && element->hasTextForValue() ? element->getTextPathForValue (valueForIndex (index)) : juce::StringArray();
}

bool DataModelElementIndexAccessorBase::hasTextForValue() { return element != nullptr && element->hasTextForValue(); }
bool DataModelElementIndexAccessorBase::isSettable() { return element != nullptr && element->isSettable(); }

void DataModelElementIndexAccessorBase::setIndex (unsigned int index)
{
    if (isSettable())
        element->setValue (valueForIndex (index));
}

void DataModelElementIndexAccessorBase::setGestureInProgress (bool inProgress)
{
    if (isSettable())
        element->setGestureInProgress (inProgress);
}

void DataModelElementIndexAccessorBase::valueChanged (Element e) { notify (&ElementListener::valueChanged, e); }

void DataModelElementIndexAccessorBase::rangeChanged (Element e)
{
    // A range change moves the positions too.
    update();
    notify (&ElementListener::rangeChanged, e);
    notify (&ElementListener::valueChanged, e);
    notify (&ElementListener::textChanged, e);
}

void DataModelElementIndexAccessorBase::textChanged (Element e) { notify (&ElementListener::textChanged, e); }
void DataModelElementIndexAccessorBase::nameChanged (Element e) { notify (&ElementListener::nameChanged, e); }

void DataModelElementIndexAccessorBase::validityChanged (Element e)
{
    update();
    notify (&ElementListener::validityChanged, e);
}

void DataModelElementIndexAccessorBase::elementChanged (Element e)
{
    update();
    notify (&ElementListener::elementChanged, e);
}

//==============================================================================
DataModelElementIndexAccessor::DataModelElementIndexAccessor (std::shared_ptr<NumericDataModelElement> e, ElementListener* owner)
    : DataModelElementIndexAccessorBase (std::move (e), owner)
{
    update();
}

int DataModelElementIndexAccessor::indexForValue (double v)
{
    if (! elementIsValid())
        return 0;
    // A step named by the element wins over the arithmetic and is not clamped; a negative answer
    // leads to the calculation below.
    if (const int kept = element->getStepForValue (v); kept >= 0)
        return kept;
    const auto f = element->getIncrement (false);
    if (f == 0.0)
        return 0;
    const auto r = element->getValueRange();
    // With a range of -12 to 12 and an increment of 0.5, the value -10.8 lies 2.4 steps from the
    // start and gets position 2; valueForIndex (2) answers -11.
    return toIndex ((clampInto (v, r) - r.getStart()) / f);
}

double DataModelElementIndexAccessor::valueForIndex (unsigned int i)
{
    if (! elementIsValid())
        return 0.0;
    const auto f = element->getIncrement (false);
    if (f == 0.0)
        return 0.0;
    return (double) i * f + element->getValueRange().getStart();
}

//==============================================================================
DataModelElementAlternativeIndexAccessor::DataModelElementAlternativeIndexAccessor (size_t n, std::shared_ptr<NumericDataModelElement> e,
                                                                                    ElementListener* owner)
    : DataModelElementIndexAccessorBase (std::move (e), owner), positionCount (n)
{
    update();
}

void DataModelElementAlternativeIndexAccessor::update()
{
    if (! elementIsValid())
    {
        rangeUsable = false;
        return;
    }
    const auto r = element->getValueRange();
    // A NaN difference counts as different from 0.
    rangeUsable = ! (r.getEnd() - r.getStart() == 0.0);
}

int DataModelElementAlternativeIndexAccessor::indexForValue (double v)
{
    if (! elementIsValid())
        return 0;
    const auto r = element->getValueRange();
    const auto d = r.getEnd() - r.getStart();
    // With no positions, positionCount - 1 would wrap around in size_t; with one, the inverse in
    // valueForIndex would divide by zero.
    if (d == 0.0 || positionCount <= 1)
        return 0;
    // Five positions over 0 to 10 lie 2.5 apart: the value 6 gives 6 * 4 / 10 = 2.4, so position
    // 2, whose own value is 5.
    return toIndex ((clampInto (v, r) - r.getStart()) * (double) (positionCount - 1) / d);
}

double DataModelElementAlternativeIndexAccessor::valueForIndex (unsigned int i)
{
    if (! elementIsValid())
        return 0.0;
    const auto r = element->getValueRange();
    const auto d = r.getEnd() - r.getStart();
    if (d == 0.0 || positionCount <= 1)
        return 0.0;
    return (double) i * d / (double) (positionCount - 1) + r.getStart();
}

void DataModelElementAlternativeIndexAccessor::rangeChanged (Element e)
{
    // Must be read before update() overwrites the flag. A range collapsing from 0..1 to 3..3 is
    // reported as a change of validity, in place of the three notifications below.
    const bool wasValid = isValid();
    update();
    if (isValid() == wasValid)
    {
        notify (&ElementListener::rangeChanged, e);
        notify (&ElementListener::valueChanged, e);
        notify (&ElementListener::textChanged, e);
    }
    else
    {
        notify (&ElementListener::validityChanged, e);
    }
}

void DataModelElementAlternativeIndexAccessor::validityChanged (Element e)
{
    const bool wasValid = isValid();
    update();
    // An element that becomes valid with a collapsed range leaves this accessor invalid, so the
    // owner hears nothing.
    if (isValid() != wasValid)
        notify (&ElementListener::validityChanged, e);
}
