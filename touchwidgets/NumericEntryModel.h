#pragma once

#include "core/Signals.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <list>

// The number being typed on a keypad, kept like a cash register: a fixed number of integer and
// fraction positions, every digit entering at the least significant one. The owner decides when
// the typed number is committed; the model only keeps digits and publishes them as text.
class NumericEntryModel
{
public:
    NumericEntryModel();

    // Stores the register's shape and empties it; the text keeps its old string until the next
    // digit, sign or backspace.
    void configure (unsigned int integerDigitCount, unsigned int decimalPlaces, bool nonNegativeOnly);

    void typeDigit (int digit);
    void toggleSign();
    void backspace();
    // Empties the register and publishes the empty text.
    void clear();

    bool hasValue() const noexcept { return holdsValue; }

    // Puts a computed number into the entry: any text other than the current one is parsed
    // into the register and published at the register's width.
    void setText (const juce::String& newText);

    Property<juce::String> text;
    // Every text set from outside passes through this; it parses by default.
    std::function<juce::String (juce::String)> textFilter;

private:
    void reset();
    void normalise();
    void publish();
    juce::String compose() const;
    juce::String filter (juce::String newText);
    void parse (const juce::String& newText);

    unsigned int integerDigitCount = 0;
    unsigned int decimalPlaces = 0;
    int nonNegativeOnly = 1;
    bool updating = false;
    bool positive = true;
    bool holdsValue = false;
    std::list<int> integerDigits;
    std::list<int> fractionDigits;
};
