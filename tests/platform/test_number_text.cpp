// Numbers as text the same in every locale: formatText writes what the C library writes in the "C"
// locale, whatever LC_NUMERIC says; readNumber reads what strtod reads there (but hexadecimal), or
// a plain decimal; both with '.' as the decimal point while the process has a comma locale.

#include "platform/NumberText.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using platform::NumberSyntax;

namespace
{
// What the C library writes for one number in the "C" locale.
template <typename... Args>
std::string cLocaleText (const char* format, Args... args)
{
    const std::string before = std::setlocale (LC_NUMERIC, nullptr);
    std::setlocale (LC_NUMERIC, "C");
    char text[512];
    std::snprintf (text, sizeof (text), format, args...);
    std::setlocale (LC_NUMERIC, before.c_str());
    return text;
}

template <typename... Args>
std::string ourText (const char* format, Args... args)
{
    char text[512];
    const int length = platform::formatText (text, sizeof (text), format, args...);
    EXPECT_EQ (length, (int) std::strlen (text)) << format;
    return text;
}

// The formats the tree writes numbers with, and the other conversions and flags printf has.
const char* const floatingFormats[] = { "%f",     "%.0f", "%.1f",         "%.2f",    "%.3f", "%+.1f",    "%+.0f", "%3.2f", "%4.1f",
                                        "%02.4f", "%.f",  "%.2fs fadein", "%g",      "%.3g", "%#g",      "%#.0f", "%#.0e", "%G",
                                        "%e",     "%E",   "%-10.2f|",     "%010.3f", "% f",  "%+08.2f",  "%.10g", "%.0g",  "%#.3g",
                                        "%a",     "%.2a", "%A",           "%F",      "%.0e", "x%%%.1f%%" };

const double values[] = { 0.0,       -0.0,     0.5,      1.5,     2.5,        -2.5,    0.125,     1.0e-5,
                          1.0e-4,    123456.0, 9.995,    99.95,   0.00049999, 1.0e300, -1.0e-300, 3.14159265358979,
                          1.0e15,    1.0e16,   999999.4, 0.05,    -8.5,       2.49,    NAN,       INFINITY,
                          -INFINITY, 4.9e-324, 1.0e6,    100000.0 };
} // namespace

TEST (NumberText, WritesWhatTheCLibraryWritesInTheCLocale)
{
    for (const auto* format : floatingFormats)
        for (const double v : values)
        {
            if ((std::strchr (format, 'a') != nullptr || std::strchr (format, 'A') != nullptr) && v == 4.9e-324)
                continue; // a subnormal's hexadecimal form differs: the C library writes it unnormalised
            EXPECT_EQ (ourText (format, v), cLocaleText (format, v)) << format << " of " << v;
        }

    // Conversions the C library writes itself, beside numbers; '*' widths and precisions.
    const char* const mixed = "%d %i %+d %.3d %02d %3d %-4d| %ld %s %.1s %c %% %x %#o %lu %zu %p";
    const void* pointer = &values;
    EXPECT_EQ (ourText (mixed, 1, -2, 3, 4, 5, 6, 7, 8L, "text", "abc", 'q', 255, 8, 9UL, (size_t) 10, pointer),
               cLocaleText (mixed, 1, -2, 3, 4, 5, 6, 7, 8L, "text", "abc", 'q', 255, 8, 9UL, (size_t) 10, pointer));
    EXPECT_EQ (ourText ("%*d|%-*.*f|%.*s|%*.1f", 5, 42, 8, 2, 1.2345, 2, "hello", -6, 2.25),
               cLocaleText ("%*d|%-*.*f|%.*s|%*.1f", 5, 42, 8, 2, 1.2345, 2, "hello", -6, 2.25));
    EXPECT_EQ (ourText ("%Lf", 2.5L), "2.500000");
}

TEST (NumberText, CutsToTheBufferAsSnprintfDoes)
{
    char text[6] = "xxxxx";
    EXPECT_EQ (platform::formatText (text, sizeof (text), "%.2f s", 12.345), 7);
    EXPECT_STREQ (text, "12.35");
    EXPECT_EQ (platform::formatText (text, 1, "%d", 123), 3);
    EXPECT_STREQ (text, "");
    EXPECT_EQ (platform::formatText (nullptr, 0, "%.1f dB", -8.0), 7);
    const std::string broken = "ab%"; // a format broken at its end stops there
    EXPECT_EQ (platform::formatText (text, sizeof (text), broken.c_str(), 0), 2);
    EXPECT_STREQ (text, "ab");

    const std::string longText = platform::formatString ("%.40f|%300d", 0.1, 7);
    EXPECT_EQ (longText, cLocaleText ("%.40f|%300d", 0.1, 7));
    EXPECT_EQ (ourText ("%.200f", 1.0).size(), 2u + platform::maxPrecision);
}

TEST (NumberText, ReadsNumbersAsStrtodReadsThemInTheCLocale)
{
    constexpr double none = -99.0;
    struct Case
    {
        const char* text;
        NumberSyntax syntax;
        double value; // none: nothing read
        int length;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "1.5", NumberSyntax::c, 1.5, 3 },
        { " \t-2.5e3 s", NumberSyntax::c, -2500.0, 8 },
        { "+.5", NumberSyntax::c, 0.5, 3 },
        { "3.", NumberSyntax::c, 3.0, 2 },
        { "1e", NumberSyntax::c, 1.0, 1 },
        { "1e+x", NumberSyntax::c, 1.0, 1 },
        { "1.2.3", NumberSyntax::c, 1.2, 3 },
        { "00012.5 dB", NumberSyntax::c, 12.5, 7 },
        { "2,49 s", NumberSyntax::c, 2.0, 1 },
        { "1e400", NumberSyntax::c, inf, 5 },
        { "-1e400", NumberSyntax::c, -inf, 6 },
        { "1e-400", NumberSyntax::c, 0.0, 6 },
        { "0.0000000000000000000001e-400", NumberSyntax::c, 0.0, 29 },
        { "INF", NumberSyntax::c, inf, 3 },
        { "-infinity", NumberSyntax::c, -inf, 9 },
        { "0x10", NumberSyntax::c, 0.0, 1 },
        { ".", NumberSyntax::c, none, 0 },
        { "-", NumberSyntax::c, none, 0 },
        { "", NumberSyntax::c, none, 0 },
        { "e5", NumberSyntax::c, none, 0 },
        { "--1", NumberSyntax::c, none, 0 },
        { "-0.0", NumberSyntax::decimal, -0.0, 4 },
        { "160 ms", NumberSyntax::decimal, 160.0, 3 },
        { "+3.", NumberSyntax::decimal, 3.0, 3 },
        { "1e3", NumberSyntax::decimal, 1.0, 1 },
        { "1"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000",
          NumberSyntax::decimal, inf, 321 },
        { " 7", NumberSyntax::decimal, none, 0 },
        { "inf", NumberSyntax::decimal, none, 0 },
        { "nan", NumberSyntax::decimal, none, 0 },
    };
    for (const auto& c : cases)
    {
        double value = none;
        const char* end = platform::readNumber (c.text, value, c.syntax);
        if (c.value == none)
        {
            EXPECT_EQ (end, nullptr) << c.text;
            EXPECT_EQ (value, none) << c.text;
            continue;
        }
        ASSERT_NE (end, nullptr) << c.text;
        EXPECT_EQ (end - c.text, c.length) << c.text;
        EXPECT_EQ (value, c.value) << c.text;
        EXPECT_EQ (std::signbit (value), std::signbit (c.value)) << c.text;
    }

    double value = 0.0;
    EXPECT_NE (platform::readNumber ("NaN", value), nullptr);
    EXPECT_TRUE (std::isnan (value));
    EXPECT_EQ (platform::readNumber (nullptr, value), nullptr);
    const char* text = "12.5|7";
    EXPECT_EQ (platform::readNumber (text, text + 3, value), text + 3); // nothing past the end
    EXPECT_EQ (value, 12.0);

    // Floats round once, from the text: the double nearest to this text rounds to another float.
    float f = 0.0f;
    const char* const halfway = "1.00000005960464477550";
    ASSERT_NE (platform::readNumber (halfway, f), nullptr);
    EXPECT_EQ (f, std::nextafter (1.0f, 2.0f));
}

// With a host's comma locale in place the C library writes and reads commas; these do not.
TEST (NumberText, TheSameInACommaLocale)
{
    char written[64];
    std::snprintf (written, sizeof (written), "%.2f", 2.5);
    ASSERT_STREQ (written, "2.50");
    const auto formatted = [] { return platform::formatString ("%.2f s %+.1f dB %g %e", 2.49, -8.0, 0.5, 1500.0); };
    const std::string inC = formatted();

    testsupport::CommaLocale comma;
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    std::snprintf (written, sizeof (written), "%.2f", 2.5);
    EXPECT_STREQ (written, "2,50"); // the locale is in force

    EXPECT_EQ (formatted(), inC);
    EXPECT_EQ (inC, "2.49 s -8.0 dB 0.5 1.500000e+03");
    EXPECT_EQ (platform::formatString ("%.1f %a %#g", 1234.5, 0.5, 1.0e6), "1234.5 0x1p-1 1.00000e+06");
    double value = 0.0;
    EXPECT_NE (platform::readNumber ("10.5", value), nullptr);
    EXPECT_EQ (value, 10.5);
    float f = 0.0f;
    EXPECT_NE (platform::readNumber ("-8.25 dB", f, NumberSyntax::decimal), nullptr);
    EXPECT_EQ (f, -8.25f);
}

// The one reading of a format's conversions, which formatText and the parameter types share: what
// each conversion takes from the arguments, and where a format it cannot write breaks off.
TEST (NumberText, ReadsAFormatsConversions)
{
    // Each conversion as its '*' arguments, length modifier and kind (d integer, f floating, s text,
    // p pointer, % none); after '|' the offset at which the text ends.
    const auto read = [] (const char* format)
    {
        std::string found;
        platform::FormatConversion c;
        for (const char* p = format; platform::nextConversion (p, c);)
        {
            found += c.starWidth ? "*" : "";
            found += c.starPrecision ? ".*" : "";
            found += c.length;
            found += "?dfsp%"[(int) c.kind == 0 ? 5 : (int) c.kind];
            found += ' ';
        }
        return found + "|" + std::to_string (c.begin - format);
    };
    struct Case
    {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        { "%.2f s", "f |6" },
        { "%+d dB %s", "d s |9" },
        { "%-*.*f|%.*s|%*c", "*.*f .*s *d |15" },
        { "%lld %zu %hhx %ld %Lg %p", "lld zd hhd ld Lf p |24" },
        { "%#08.3e %% %i", "f % d |13" },
        { "50%", "|2" },      // cut off
        { "%d %'d", "d |3" }, // a grouping flag
        { "%1$d", "|0" },     // an argument's index
        { "%d %n", "d |3" },  // nothing written through a pointer
        { "%q %d", "|0" },    // no such letter
        { "%5%", "|0" },      // a width on "%%"
        { "no numbers", "|10" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (read (c.format), c.expected) << c.format;
}

// '*' precisions as the C library reads them: a negative one is none, for every conversion.
TEST (NumberText, WritesStarPrecisionsAsTheCLibraryDoes)
{
    const char* const format = "%.*f|%.*d|%.*s|%05.*d|%#.*g|%#.*G|%.*e";
    EXPECT_EQ (ourText (format, -1, 2.5, -3, 7, -2, "hey", -1, 42, 3, 99.95, -5, 123456.0, 2, 1.0e-7),
               cLocaleText (format, -1, 2.5, -3, 7, -2, "hey", -1, 42, 3, 99.95, -5, 123456.0, 2, 1.0e-7));
    EXPECT_EQ (ourText ("%.*f", 250, 1.0).size(), 2u + platform::maxPrecision);
}

// Hexadecimal floats, which the C library writes inside {fmt}, keep their point in a comma locale.
TEST (NumberText, HexadecimalFloatsKeepTheirPointInACommaLocale)
{
    const auto formatted = [] { return platform::formatString ("%a %.3A %-12a|%.2f", 1.5, -0.1, 1.0e-3, 2.5); };
    const std::string inC = formatted();
    EXPECT_EQ (inC, cLocaleText ("%a %.3A %-12a|%.2f", 1.5, -0.1, 1.0e-3, 2.5));

    testsupport::CommaLocale comma;
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    char written[32];
    std::snprintf (written, sizeof (written), "%a", 1.5);
    ASSERT_STREQ (written, "0x1,8p+0"); // the C library's own form has a comma here
    EXPECT_EQ (formatted(), inC);
    std::snprintf (written, sizeof (written), "%a", 1.5);
    EXPECT_STREQ (written, "0x1,8p+0"); // the calling thread's locale is its own again
}
