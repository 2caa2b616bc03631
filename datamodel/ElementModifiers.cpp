/*
 * Changes how an inner element appears to widgets: as decibel text, as a held peak, enabled at one
 * index, mirrored, reduced to zero or one, as the larger or smaller of two elements, or as a list
 * of replacement texts. All but MaxMinElement build on FixedDelegatingElement and override just
 * the operations they alter. Several keep a derived state, such as validity or a held value,
 * recompute it in the inner element's callbacks and then notify their own listeners.
 * HoldingElement also depends on time and needs repeated calls to updateHold for its peak to fall.
 */
#include "datamodel/ElementModifiers.h"
#include "platform/NumberText.h"

#include <chrono>
#include <cmath>

//==============================================================================
AsDBElement::AsDBElement (Ptr innerElement) : FixedDelegatingElement (std::move (innerElement)) { valid = computeValid(); }

bool AsDBElement::computeValid()
{
    if (inner == nullptr || ! inner->isValid())
        return false;
    const auto r = inner->getValueRange();
    // Accepts ranges such as 0 to 1, -1 to 0 and -1 to 1, compared exactly; a range of 0 to 100
    // makes the element invalid.
    return (r.getStart() == 0.0 || r.getStart() == -1.0) && (r.getEnd() == 0.0 || r.getEnd() == 1.0);
}

// One unit of value spans 100 dB with 1.0 at the top: 1.0 gives "0.0dB", 0.4 gives "-60.0dB" and 0
// gives "-100.0dB".
juce::String AsDBElement::getTextForValue (double v) { return juce::String (platform::formatString ("%.1fdB", 100.0 * v - 100.0)); }

void AsDBElement::rangeChanged (Element)
{
    // Validity here is derived from the inner range, so a range change can flip it; listeners hear
    // of that before they hear of the range.
    const bool now = computeValid();
    if (now != valid)
    {
        valid = now;
        notify (&ElementListener::validityChanged);
    }
    notify (&ElementListener::rangeChanged);
}

void AsDBElement::validityChanged (Element)
{
    const bool now = computeValid();
    if (now != valid)
    {
        valid = now;
        notify (&ElementListener::validityChanged);
    }
}

//==============================================================================
namespace
{
// Three seconds, used twice by updateHold: as the time a peak stands still and as the time a fall
// through the whole range takes.
constexpr int64_t holdNanoseconds = 3000000000LL;
}

int64_t HoldingElement::steadyNanoseconds()
{
    // A steady clock never runs backwards, so the time differences in updateHold are not disturbed
    // when the system time is adjusted. Any other clock passed in has to count nanoseconds as
    // well.
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

HoldingElement::HoldingElement (Ptr innerElement, Clock c) : FixedDelegatingElement (std::move (innerElement)), clock (std::move (c))
{
    const auto v = innerValue();
    valueRange = (inner != nullptr && inner->isValid()) ? inner->getValueRange() : juce::Range<double>();
    heldValue = peakValue = lastValue = v;
    peakTime = 0;
}

double HoldingElement::innerValue() { return inner != nullptr && inner->isValid() ? inner->getValue() : 0.0; }

juce::String HoldingElement::getText() { return inner != nullptr ? inner->getTextForValue (heldValue) : juce::String(); }

bool HoldingElement::isValid()
{
    if (inner == nullptr || ! inner->isValid())
        return false;
    // Peaks are compared by their distance from zero, so the range has to contain zero.
    const auto r = inner->getValueRange();
    return r.getStart() <= 0.0 && 0.0 <= r.getEnd();
}

void HoldingElement::reset (bool takeRange)
{
    // The stored range sets the speed and limits of the fall. It is taken anew after a range
    // change, while a validity change restarts the hold with the range already stored.
    if (takeRange)
        valueRange = (inner != nullptr && inner->isValid()) ? inner->getValueRange() : juce::Range<double>();
    heldValue = peakValue = lastValue = innerValue();
    peakTime = clock();
}

void HoldingElement::valueChanged (Element)
{
    const auto v = innerValue();
    // Magnitudes are compared, so -0.9 replaces a held 0.5. An equal magnitude counts as a new
    // peak too and restarts the hold time.
    if (std::abs (v) >= std::abs (heldValue))
    {
        heldValue = peakValue = lastValue = v;
        peakTime = clock();
    }
    else
    {
        // A smaller value leaves the held one alone and only becomes the level that updateHold
        // lets it fall towards.
        lastValue = v;
    }
    notify (&ElementListener::valueChanged);
}

void HoldingElement::rangeChanged (Element)
{
    reset (true);
    notify (&ElementListener::rangeChanged);
    // isValid depends on whether the range contains zero, so a new range may have changed that
    // answer as well.
    notify (&ElementListener::validityChanged);
}

void HoldingElement::validityChanged (Element)
{
    reset (false);
    notify (&ElementListener::validityChanged);
}

void HoldingElement::updateHold()
{
    const auto now = clock();

    // A fall is due only while the held value lies further from zero than the latest one.
    if (std::abs (heldValue) > std::abs (lastValue))
    {
        if (now - peakTime <= holdNanoseconds)
            return;

        // The fall is worked out from the peak and the elapsed time, not added up step by step, so
        // the call rate affects smoothness but not speed. With a range of 0 to 1 and a peak of
        // 0.8, 4.5 seconds after the peak the fall is 1.5 / 3 = 0.5 and the candidate is 0.3.
        const double fall = valueRange.getLength() * (double) (now - (peakTime + holdNanoseconds)) / (double) holdNanoseconds;
        double display;
        if (peakValue > 0.0)
        {
            const double candidate = peakValue - fall;
            // The fall stops at the latest value: if that is 0.2, a candidate of 0.13 shows as
            // 0.2.
            display = lastValue > candidate ? lastValue : std::min (candidate, valueRange.getEnd());
        }
        else
        {
            // The mirror case for peaks that are not positive: the candidate rises towards the
            // latest value and stops there, and never goes below the start of the range.
            const double candidate = peakValue + fall;
            display = valueRange.getStart() > candidate ? valueRange.getStart() : (candidate > lastValue ? lastValue : candidate);
        }

        if (display != heldValue)
        {
            heldValue = display;
            notify (&ElementListener::valueChanged);
        }
    }
    else
    {
        // Nothing is falling, so the current level becomes the peak and its time moves along with
        // each call. The hold period thus counts from the last call before the value dropped.
        peakValue = heldValue;
        peakTime = now;
    }
}

//==============================================================================
IndexedEnablingElement::IndexedEnablingElement (int64_t position, size_t count, Ptr innerElement)
    : FixedDelegatingElement (innerElement), index (position), accessor (count, innerElement, &listener)
{
    enabled = computeEnabled();
}

// Detaches the listener first, so the accessor cannot call into this object while its members are
// being destroyed.
IndexedEnablingElement::~IndexedEnablingElement() { accessor.setListener (nullptr); }

bool IndexedEnablingElement::computeEnabled()
{
    // Enabled only while the accessor's current index equals this element's own position; an
    // invalid inner element or accessor disables it.
    return inner != nullptr && inner->isValid() && accessor.isValid() && (int64_t) accessor.getIndex() == index;
}

void IndexedEnablingElement::updateEnabled()
{
    const bool now = computeEnabled();
    if (now == enabled)
        return;
    enabled = now;
    // The element may not be shared yet while it is being built.
    if (! weak_from_this().expired())
        notify (&ElementListener::validityChanged);
}

//==============================================================================
double InvertingElement::mirror (double v)
{
    const auto r = inner != nullptr ? inner->getValueRange() : juce::Range<double>();
    // Reflects a value about the middle of the value range: with 0 to 10, 3 becomes 7. Applying it
    // twice gives the value back, so reads and writes share it.
    return r.getStart() + r.getEnd() - v;
}

juce::Range<double> InvertingElement::getDisplayRange()
{
    if (inner == nullptr)
        return {};
    const auto d = inner->getDisplayRange();
    // Mirroring reverses the order, so the ends swap places: a display range of 2 to 5 within 0 to
    // 10 becomes 5 to 8.
    return { mirror (d.getEnd()), mirror (d.getStart()) };
}

double InvertingElement::getDefaultValue() { return inner != nullptr ? mirror (inner->getDefaultValue()) : 0.0; }
double InvertingElement::getValue() { return inner != nullptr ? mirror (inner->getValue()) : 0.0; }

void InvertingElement::setValue (double x)
{
    if (inner != nullptr)
        inner->setValue (mirror (x));
}

void InvertingElement::rangeChanged (Element)
{
    notify (&ElementListener::rangeChanged);
    // The mirrored value depends on the range even if the inner value stays put: an inner 3 reads
    // as 7 in 0 to 10 but as 17 in 0 to 20.
    notify (&ElementListener::valueChanged);
}

//==============================================================================
double NonZeroElement::getDefaultValue() { return inner != nullptr && inner->getDefaultValue() != 0.0 ? 1.0 : 0.0; }

double NonZeroElement::getValue() { return inner != nullptr && inner->getValue() != 0.0 ? 1.0 : 0.0; }

void NonZeroElement::rangeChanged (Element)
{
    notify (&ElementListener::rangeChanged);
    notify (&ElementListener::valueChanged);
}

//==============================================================================
MaxMinElement::MaxMinElement (Ptr a, Ptr b, bool max) : first (std::move (a)), second (std::move (b)), isMax (max)
{
    hasListeners.connect (this, &MaxMinElement::observedStateChanged, static_cast<TypedSignalListener<void>*> (this));
}

MaxMinElement::~MaxMinElement()
{
    first->removeListener (this);
    second->removeListener (this);
}

// These reads go to current, the element that updateValue chose. It is null while the pair is
// invalid, which gives the neutral answers.
juce::Range<double> MaxMinElement::getDisplayRange() { return current != nullptr ? current->getDisplayRange() : juce::Range<double>(); }
juce::Range<double> MaxMinElement::getValueRange() { return current != nullptr ? current->getValueRange() : juce::Range<double>(); }
double MaxMinElement::getIncrement (bool coarse) { return current != nullptr ? current->getIncrement (coarse) : 1.0; }
double MaxMinElement::getDefaultValue() { return current != nullptr ? current->getDefaultValue() : 0.0; }
juce::String MaxMinElement::getTextForValue (double v) { return current != nullptr ? current->getTextForValue (v) : juce::String(); }
juce::String MaxMinElement::getText() { return current != nullptr ? current->getText() : juce::String(); }
double MaxMinElement::getValueForText (juce::String t) { return current != nullptr ? current->getValueForText (t) : 0.0; }
juce::StringArray MaxMinElement::getTextPathForValue (double v)
{
    return current != nullptr ? current->getTextPathForValue (v) : juce::StringArray();
}
juce::String MaxMinElement::getName() { return current != nullptr ? current->getName() : juce::String(); }

std::shared_ptr<ElementInterface::NumericInputDisplayDataInterface> MaxMinElement::getNumericInputDisplayData()
{
    return current != nullptr ? current->getNumericInputDisplayData() : nullptr;
}

void MaxMinElement::rangeChanged (Element)
{
    updateValidity();
    notify (&ElementListener::rangeChanged);
}

void MaxMinElement::validityChanged (Element)
{
    updateValidity();
    notify (&ElementListener::validityChanged);
}

void MaxMinElement::elementChanged (Element)
{
    updateValidity();
    notify (&ElementListener::elementChanged);
}

void MaxMinElement::observedStateChanged (bool observed)
{
    if (observed)
    {
        first->addListener (this);
        second->addListener (this);
    }
    else
    {
        first->removeListener (this);
        second->removeListener (this);
    }
    // Runs after the registrations have changed, because validity also requires a listener: the
    // first one can make the pair valid, and losing the last one makes it invalid.
    updateValidity();
}

void MaxMinElement::updateValidity()
{
    // The two elements must agree exactly on ranges, fine increment and default, since either may
    // answer for the pair. Neither pointer may be null.
    const bool now = hasListeners.get() && first->isValid() && second->isValid() && first->getDisplayRange() == second->getDisplayRange()
                     && first->getValueRange() == second->getValueRange() && first->getIncrement (false) == second->getIncrement (false)
                     && first->getDefaultValue() == second->getDefaultValue();
    if (now == valid)
        return;
    valid = now;
    // Comes before the notification, so listeners that react to the validity change read a
    // matching value and current element.
    updateValue();
    // During destruction nobody listens and nobody can be told.
    if (! weak_from_this().expired())
        notify (&ElementListener::validityChanged);
}

void MaxMinElement::updateValue()
{
    if (! valid)
    {
        current.reset();
        value = 0.0;
        return;
    }

    const double a = first->getValue(), b = second->getValue();
    const double chosen = isMax ? (b > a ? b : a) : (a > b ? b : a);
    // On a tie the first element answers. For 3 and 5, the maximum chooses the second element and
    // the minimum the first.
    current = (a == chosen) ? first : second;
    if (value != chosen)
    {
        value = chosen;
        notify (&ElementListener::valueChanged);
    }
}

//==============================================================================
size_t AlternativeStringReplacingElement::positionOf (double x) const
{
    // Needs a list that is not empty, because size() - 1 would wrap around; the callers test for
    // that first.
    const double top = (double) (alternatives.size() - 1);
    // NaN and negative numbers are caught before the cast, whose result would be undefined for
    // them.
    if (std::isnan (x) || x < 0.0)
        return 0;
    if (x > top)
        return alternatives.size() - 1;
    return (size_t) x; // truncation toward zero
}

int AlternativeStringReplacingElement::indexForValue (double v)
{
    const auto n = alternatives.size();
    if (inner == nullptr || ! inner->isValid() || n <= 1)
        return 0;
    const auto r = inner->getValueRange();
    const double d = r.getEnd() - r.getStart();
    if (d == 0.0 || std::isnan (v))
        return 0;
    const double c = juce::jlimit (r.getStart(), r.getEnd(), v);
    // Spreads the positions evenly over the inner range and picks the nearest. With three texts
    // over 10 to 20, 14 gives 4 * 2 / 10 = 0.8 and so index 1.
    return (int) roundHalfAwayFromZero ((c - r.getStart()) * (double) (n - 1) / d);
}

double AlternativeStringReplacingElement::valueForIndex (size_t i)
{
    const auto n = alternatives.size();
    if (inner == nullptr || ! inner->isValid() || n <= 1)
        return 0.0;
    const auto r = inner->getValueRange();
    const double d = r.getEnd() - r.getStart();
    if (d == 0.0)
        return 0.0;
    // The reverse of indexForValue: index 1 of three over 10 to 20 gives 15, which maps back to 1.
    return r.getStart() + (double) i * d / (double) (n - 1);
}

juce::Range<double> AlternativeStringReplacingElement::getDisplayRange()
{
    // An empty list makes the element transparent, here and in the methods below. Otherwise its
    // values are positions in the list, from 0 to size - 1 in steps of 1.
    if (alternatives.empty())
        return FixedDelegatingElement::getDisplayRange();
    return { 0.0, (double) (alternatives.size() - 1) };
}

juce::Range<double> AlternativeStringReplacingElement::getValueRange()
{
    if (alternatives.empty())
        return FixedDelegatingElement::getValueRange();
    return { 0.0, (double) (alternatives.size() - 1) };
}

double AlternativeStringReplacingElement::getIncrement (bool coarse)
{
    return alternatives.empty() ? FixedDelegatingElement::getIncrement (coarse) : 1.0;
}

double AlternativeStringReplacingElement::getDefaultValue()
{
    return alternatives.empty() ? FixedDelegatingElement::getDefaultValue() : 0.0;
}

juce::String AlternativeStringReplacingElement::getTextForValue (double x)
{
    if (alternatives.empty())
        return FixedDelegatingElement::getTextForValue (x);
    return alternatives[positionOf (x)];
}

juce::String AlternativeStringReplacingElement::getText()
{
    if (alternatives.empty())
        return FixedDelegatingElement::getText();
    return getTextForValue (getValue());
}

double AlternativeStringReplacingElement::getValue()
{
    if (alternatives.empty())
        return FixedDelegatingElement::getValue();
    return (double) indexForValue (inner != nullptr ? inner->getValue() : 0.0);
}

void AlternativeStringReplacingElement::setValue (double x)
{
    if (alternatives.empty())
        return FixedDelegatingElement::setValue (x);
    if (inner != nullptr)
        inner->setValue (valueForIndex (positionOf (x)));
}

bool AlternativeStringReplacingElement::hasTextForValue()
{
    return alternatives.empty() ? FixedDelegatingElement::hasTextForValue() : true;
}

ElementInterface* AlternativeStringReplacingElement::getUnderlyingElement (int level)
{
    // Level 1 looks through only while there are no replacement texts, because with them this
    // element has values and texts of its own. Level 2 looks through in both cases.
    if (inner != nullptr && ((level == 1 && alternatives.empty()) || level == 2))
        return inner->getUnderlyingElement (level);
    return this;
}

bool AlternativeStringReplacingElement::isSameElement (ElementInterface* other, int level)
{
    if (other == this)
        return true;
    if (other == nullptr || level == 0)
        return false;
    // Two replacing elements with different lists are not the same at any level, even over one
    // inner element.
    if (auto* o = dynamic_cast<AlternativeStringReplacingElement*> (other))
        if (o->alternatives != alternatives)
            return false;
    // The last condition refuses a match when this element could not be looked through, for
    // instance at level 1 with a list set.
    return getUnderlyingElement (level) == other->getUnderlyingElement (level) && getUnderlyingElement (level) != this;
}

void AlternativeStringReplacingElement::setAlternatives (const std::vector<juce::String>& list)
{
    if (list == alternatives)
        return;
    alternatives = list;
    // Range, value and texts change together with the list, so one elementChanged covers them;
    // setting an equal list stays silent.
    notify (&ElementListener::elementChanged);
}

void AlternativeStringReplacingElement::clearAlternatives()
{
    if (alternatives.empty())
        return;
    alternatives.clear();
    notify (&ElementListener::elementChanged);
}
