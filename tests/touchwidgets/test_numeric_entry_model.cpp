#include "touchwidgets/NumericEntryModel.h"

#include <gtest/gtest.h>

namespace
{
// Keys: digits type, '-' toggles the sign, '<' is backspace, 'c' clears.
juce::StringArray typeKeys (NumericEntryModel& m, const juce::String& keys)
{
    juce::StringArray shown;
    for (auto c : keys)
    {
        if (c == '-')
            m.toggleSign();
        else if (c == '<')
            m.backspace();
        else if (c == 'c')
            m.clear();
        else
            m.typeDigit ((int) (c - '0'));
        shown.add (m.text.get());
    }
    return shown;
}
} // namespace

TEST (NumericEntryModel, TypedDigitsEnterLikeACashRegister)
{
    struct Case
    {
        unsigned int integers, decimals;
        bool nonNegative;
        const char* keys;
        const char* shown; // the text after each key, joined by '|'
    };
    const Case cases[] = {
        { 2, 2, false, "5", "0.05" },
        { 2, 2, false, "567", "0.05|0.56|5.67" },
        { 2, 2, false, "-", "-0.00" },
        { 2, 2, true, "-", "0.00" },
        { 3, 0, true, "1234", "1|12|123|4" },
        { 3, 0, true, "0007", "0|0|0|7" },             // a register of zeros never restarts
        { 3, 2, true, "12<<", "0.01|0.12|0.01|0.00" }, // backspace shifts right
        { 3, 0, true, "12<", "1|12|1" },
        { 2, 2, false, "5-c", "0.05|-0.05|" },
        { 0, 2, true, "123", "0.01|0.12|0.23" }, // no integer positions: never full, digits drop off the top
    };
    for (const auto& c : cases)
    {
        NumericEntryModel m;
        m.configure (c.integers, c.decimals, c.nonNegative);
        EXPECT_EQ (typeKeys (m, c.keys).joinIntoString ("|"), juce::String (c.shown)) << c.keys;
    }
}

TEST (NumericEntryModel, EmptyEntriesStayEmpty)
{
    NumericEntryModel m;
    m.configure (3, 2, true);
    m.backspace();
    EXPECT_EQ (m.text.get(), "");
    EXPECT_FALSE (m.hasValue());

    m.toggleSign();
    EXPECT_TRUE (m.hasValue());
    EXPECT_EQ (m.text.get(), "0.00");

    // Configuring empties the register but leaves the old text until the next operation.
    m.typeDigit (4);
    m.configure (2, 0, true);
    EXPECT_FALSE (m.hasValue());
    EXPECT_EQ (m.text.get(), "0.04");
    m.typeDigit (9);
    EXPECT_EQ (m.text.get(), "9");
}

TEST (NumericEntryModel, OutsideTextsAreParsedToTheRegistersWidth)
{
    struct Case
    {
        bool nonNegative;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { true, "12.345", "12.34" }, { true, ".5", "0.50" },  { true, "1234", "234.00" }, { false, "-7", "-7.00" },
        { true, "-7", "7.00" },      { true, "abc", "0.00" }, { true, "1.2.3", "1.23" },  { true, "", "" },
    };
    for (const auto& c : cases)
    {
        NumericEntryModel m;
        m.configure (3, 2, c.nonNegative);
        m.setText ("999.99"); // something else first, so every case is a change
        m.setText (c.in);
        EXPECT_EQ (m.text.get(), juce::String (c.out)) << c.in;
        EXPECT_EQ (m.hasValue(), juce::String (c.in).isNotEmpty()) << c.in;
    }
}

TEST (NumericEntryModel, SettingTheCurrentTextChangesNothing)
{
    NumericEntryModel m;
    m.configure (3, 2, true);
    int changes = 0;
    Trackable receiver;
    m.text.connect (&receiver, [&] (const juce::String&) { ++changes; });

    m.setText ("1.5");
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (m.text.get(), "1.50");
    m.setText ("1.50");
    EXPECT_EQ (changes, 1);
    // The parsed register goes on from there.
    m.typeDigit (7);
    EXPECT_EQ (m.text.get(), "15.07");
}
