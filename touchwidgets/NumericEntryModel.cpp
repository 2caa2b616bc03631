/*
 * Keeps a typed number as two lists of digits and publishes it as a string. A new digit enters at
 * the end of the fraction, and normalise() carries the surplus into the integer list, so the point
 * never moves; backspace() runs the same shift the other way. Edits end in publish(), whose
 * updating flag makes the default filter return the text as it is instead of parsing it again.
 * Text from setText() takes the opposite path, through filter() into parse() and back out of
 * compose().
 */
#include "touchwidgets/NumericEntryModel.h"

NumericEntryModel::NumericEntryModel()
{
    textFilter = [this] (juce::String t) { return filter (std::move (t)); };
}

void NumericEntryModel::configure (unsigned int integerCount, unsigned int decimals, bool nonNegative)
{
    integerDigitCount = integerCount;
    decimalPlaces = decimals;
    nonNegativeOnly = nonNegative ? 1 : 0;
    reset();
}

void NumericEntryModel::reset()
{
    integerDigits.assign (integerDigitCount, 0);
    fractionDigits.assign (decimalPlaces, 0);
    positive = true;
    holdsValue = false;
}

void NumericEntryModel::normalise()
{
    if (nonNegativeOnly == 1 && ! positive)
        positive = true;

    // The front fraction digit is the most significant one, so it becomes the new integer unit:
    // with two decimals, 0.12 and a typed 3 give 1.23.
    while (fractionDigits.size() > decimalPlaces)
    {
        integerDigits.push_back (fractionDigits.front());
        fractionDigits.pop_front();
    }

    while (integerDigits.size() > integerDigitCount)
        integerDigits.pop_front();
}

void NumericEntryModel::publish()
{
    // The earlier value is restored, not false, so a nested call leaves the outer guard up.
    const auto saved = updating;
    updating = true;
    text.set (textFilter ? textFilter (compose()) : compose());
    updating = saved;
}

juce::String NumericEntryModel::compose() const
{
    if (! holdsValue)
        return {};

    juce::String s;
    bool leading = true;
    for (auto d : integerDigits)
    {
        if (leading && d == 0)
            continue;
        leading = false;
        s << d;
    }
    if (s.isEmpty())
        s = "0";

    if (decimalPlaces > 0)
    {
        s << ".";
        for (auto d : fractionDigits)
            s << d;
    }

    return positive ? s : "-" + s;
}

// A digit typed into a full register starts a new, positive number instead of pushing the leading
// digit out.
void NumericEntryModel::typeDigit (int digit)
{
    // A register without integer positions is never full.
    if (! integerDigits.empty() && integerDigits.front() != 0)
        reset();

    holdsValue = true;
    fractionDigits.push_back (juce::jlimit (0, 9, digit));
    normalise();
    publish();
}

void NumericEntryModel::toggleSign()
{
    holdsValue = true;
    if (nonNegativeOnly == 0)
        positive = ! positive;
    normalise();
    publish();
}

void NumericEntryModel::backspace()
{
    // The extra zero keeps the integer width when the unit moves back across the point: 1.23
    // becomes 0 and 1, 2, 3, and dropping the 3 leaves 0.12.
    integerDigits.push_front (0);
    if (! integerDigits.empty())
    {
        fractionDigits.push_front (integerDigits.back());
        integerDigits.pop_back();
    }
    if (! fractionDigits.empty())
        fractionDigits.pop_back();
    normalise();
    publish();
}

void NumericEntryModel::clear()
{
    reset();
    publish();
}

void NumericEntryModel::setText (const juce::String& newText) { text.set (textFilter ? textFilter (newText) : newText); }

juce::String NumericEntryModel::filter (juce::String newText)
{
    if (newText == text.get() || updating)
        return newText;

    parse (newText);
    return compose();
}

void NumericEntryModel::parse (const juce::String& newText)
{
    reset();
    if (newText.isEmpty())
        return;

    // The zeros from reset() may stay in front of the integer digits as padding, but in the
    // fraction they would take the first decimal places.
    fractionDigits.clear();
    bool inFraction = false;
    for (auto p = newText.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            (inFraction ? fractionDigits : integerDigits).push_back ((int) (c - '0'));
        else if (c == '.')
            inFraction = true;
        else if (c == '-' && nonNegativeOnly == 0)
            positive = false;
    }

    // Too many integer digits lose the leading ones; the fraction is cut or padded at its end,
    // without rounding. With two decimals 1.239 becomes 1.23 and 1.5 becomes 1.50.
    while (integerDigits.size() > integerDigitCount)
        integerDigits.pop_front();
    while (fractionDigits.size() > decimalPlaces)
        fractionDigits.pop_back();
    while (fractionDigits.size() < decimalPlaces)
        fractionDigits.push_back (0);

    holdsValue = true;
}
