/*
 * Checks the AAX string class: construction, copying from another implementation, erasing, and
 * turning numbers into text and back. A second string class defined here shows that foreign
 * strings are read through the interface alone, and a guard that swaps the global locale shows
 * that number texts do not follow the user's settings. Edge cases sit in small tables of input and
 * expected result.
 */
#include "aax_sdk/interfaces/AAX_CString.h"

#include <gtest/gtest.h>

#include <locale>
#include <stdexcept>

namespace
{
// A foreign string implementation: the library may use it only through the interface.
class ForeignString : public AAX_IString
{
public:
    explicit ForeignString (std::string t) : text (std::move (t)) {}
    uint32_t length() const override { return uint32_t (text.size()); }
    uint32_t maxLength() const override { return 100; }
    const char* get() const override { return text.c_str(); }
    void set (const char* t) override { text = t; }
    AAX_IString& operator= (const char* t) override
    {
        text = t;
        return *this;
    }
    AAX_IString& operator= (const AAX_IString& o) override
    {
        text = o.get();
        return *this;
    }

    std::string text;
};

// A global locale that writes a comma as the decimal separator, as many users' systems do.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // A group size of three: with this facet 1234.5 would print as 1.234,5.
    std::string do_grouping() const override { return "\3"; }
};

// Holds the comma locale for one scope. The global locale belongs to the whole process, so the
// destructor must put the old one back or later tests would run under it.
class CommaLocale
{
public:
    // Setting the global locale returns the one before it, which is kept for the destructor; the
    // new locale object takes ownership of the facet.
    CommaLocale() : previous (std::locale::global (std::locale (std::locale::classic(), new CommaDecimal))) {}
    ~CommaLocale() { std::locale::global (previous); }

private:
    std::locale previous;
};
} // namespace

TEST (AaxString, ConstructionAndInterface)
{
    const AAX_CString fromNull (static_cast<const char*> (nullptr));
    EXPECT_EQ (fromNull.length(), 0u);
    ASSERT_NE (fromNull.get(), nullptr);
    EXPECT_STREQ (fromNull.get(), "");

    EXPECT_EQ (AAX_CString().maxLength(), 4294967294u);
    EXPECT_EQ (AAX_CString ("abc").maxLength(), 4294967294u);

    const ForeignString foreign ("from elsewhere");
    AAX_CString copy (foreign);
    EXPECT_STREQ (copy.get(), "from elsewhere");
    EXPECT_EQ (copy.length(), 14u);

    AAX_IString& asInterface = copy;
    asInterface = "replaced";
    EXPECT_STREQ (copy.get(), "replaced");
    asInterface = static_cast<const AAX_IString&> (foreign);
    EXPECT_STREQ (copy.get(), "from elsewhere");

    copy = copy; // self-assignment keeps the text
    EXPECT_STREQ (copy.get(), "from elsewhere");

    // Any bytes: the length counts them all.
    AAX_CString bytes;
    // Each accented letter takes two bytes in UTF-8, so 2 + 1 + 2 gives 5, and index 1 is the
    // second byte of the first letter.
    bytes.set ("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ (bytes.length(), 5u);
    EXPECT_EQ (bytes[1], '\xA9');

    EXPECT_FALSE (AAX_CString ("abc") != "abc");
    EXPECT_TRUE (AAX_CString ("abc") != "abd");
    EXPECT_TRUE (AAX_CString ("abc") != "ab");
}

TEST (AaxString, EraseClipsToTheEndAndRejectsPositionsPastIt)
{
    const struct
    {
        // The end position 6 is valid and erases nothing, while 7 below throws; a count of 100
        // from position 2 is cut to the four characters left.
        uint32_t position, count;
        const char* expected;
    } cases[] = { { 2, 100, "ab" }, { 5, 1, "abcde" }, { 6, 3, "abcdef" }, { 0, 0, "abcdef" }, { 0, 6, "" }, { 1, 2, "adef" } };

    for (auto& c : cases)
    {
        AAX_CString s ("abcdef");
        s.erase (c.position, c.count);
        EXPECT_STREQ (s.get(), c.expected) << c.position << " " << c.count;
    }

    AAX_CString s ("abcdef");
    EXPECT_THROW (s.erase (7, 1), std::out_of_range);
    EXPECT_STREQ (s.get(), "abcdef");

    s.clear();
    EXPECT_EQ (s.length(), 0u);
}

TEST (AaxString, NumbersAreWrittenInFixedNotation)
{
    const struct
    {
        double value;
        int32_t precision;
        const char* expected;
    } cases[] = {
        { 2.5, 3, "x2.500" }, { 1.0, 0, "x1" }, { -0.25, 3, "x-0.250" }, { 12.3456, 3, "x12.346" }, { 1234567.0, 2, "x1234567.00" },
        { 0.0, 1, "x0.0" },
    };

    for (auto& c : cases)
    {
        AAX_CString s ("x");
        s.appendNumber (c.value, c.precision);
        EXPECT_STREQ (s.get(), c.expected);
    }
}

TEST (AaxString, ReadingANumber)
{
    const struct
    {
        const char* text;
        bool ok;
        double expected;
    } cases[] = {
        { "1e3", true, 1000.0 }, { "", false, 0.0 },      { "abc", false, 0.0 }, { "  -1.25", true, -1.25 },
        { "0.5 dB", true, 0.5 }, { "12abc", true, 12.0 }, { "-", false, 0.0 },   { " \t\n7", true, 7.0 },
    };

    for (auto& c : cases)
    {
        // 99 differs from each expected result, so a failed read must really write 0 instead of
        // leaving the value alone.
        double value = 99.0;
        EXPECT_EQ (AAX_CString (c.text).toDouble (value), c.ok) << c.text;
        EXPECT_EQ (value, c.expected) << c.text;
    }
}

TEST (AaxString, NumberTextsIgnoreTheUsersLocale)
{
    const CommaLocale comma;

    AAX_CString s;
    s.appendNumber (1234.5, 3);
    EXPECT_STREQ (s.get(), "1234.500");

    double value = 0.0;
    EXPECT_TRUE (AAX_CString ("1234.5").toDouble (value));
    EXPECT_EQ (value, 1234.5);
    // The comma ends the number, as " dB" does above, so 2 is read with success and the 5 is
    // ignored.
    EXPECT_TRUE (AAX_CString ("2,5").toDouble (value));
    EXPECT_EQ (value, 2.0);
}
