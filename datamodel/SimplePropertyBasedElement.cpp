/*
 * Presents a list of names as a numeric element whose value is the selected position. Both live in
 * properties, and a change to either becomes a listener notification. A selection past the end is
 * allowed and makes the element invalid.
 */
#include "datamodel/SimplePropertyBasedElement.h"

#include <cmath>

SimplePropertyBasedElement::SimplePropertyBasedElement()
{
    auto* owner = static_cast<TypedSignalListener<void>*> (this);
    names.connect (this, &SimplePropertyBasedElement::namesChanged, owner);
    selectedIndex.connectOldNew (this, &SimplePropertyBasedElement::selectionChanged, owner);
}

bool SimplePropertyBasedElement::isValid() { return selectedIndex.get() < (juce::uint64) names.get().size(); }

juce::Range<double> SimplePropertyBasedElement::getValueRange()
{
    if (! isValid())
        return {};
    return { 0.0, (double) names.get().size() - 1.0 };
}

juce::String SimplePropertyBasedElement::getTextForValue (double value)
{
    const auto& list = names.get();
    const auto r = roundHalfAwayFromZero (value);
    // Written as a negated range test so that NaN, which fails both comparisons, also gives an
    // empty text.
    if (! (r >= 0.0 && r < (double) list.size()))
        return {};
    return list[(size_t) r];
}

void SimplePropertyBasedElement::setValue (double value)
{
    const auto n = names.get().size();
    if (n == 0)
        return;

    const double top = (double) (n - 1);
    if (std::isnan (value))
        value = 0.0;
    // Clamping comes before the conversion, as a negative or oversized double has no defined
    // unsigned value.
    const double clamped = value > top ? top : (value < 0.0 ? 0.0 : value);
    selectedIndex.set ((juce::uint64) roundHalfAwayFromZero (clamped));
}

void SimplePropertyBasedElement::namesChanged() { notify (&ElementListener::elementChanged); }

void SimplePropertyBasedElement::selectionChanged (juce::uint64 oldIndex, juce::uint64 newIndex)
{
    const auto n = (juce::uint64) names.get().size();
    const bool oldInside = oldIndex < n;
    const bool newInside = newIndex < n;

    // Moving between two positions outside the list changes nothing visible, so it sends no
    // notification.
    if (oldInside && newInside)
        notify (&ElementListener::valueChanged);
    else if (oldInside != newInside)
        notify (&ElementListener::validityChanged);
}
