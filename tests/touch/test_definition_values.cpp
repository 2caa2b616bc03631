/*
 * Checks the small parsers beneath the definition records: colours, rectangles, justification,
 * font styles, enumeration names and typed JSON keys. The text parsers are lenient and turn
 * unreadable parts into zero or a default, while the JSON key readers throw when a value has the
 * wrong kind. withArchive opens a snippet and passes an archive to the lambda, which makes the one
 * read under test.
 */
#include "DefinitionTestUtilities.h"
#include "tests/support/CommaLocale.h"

using namespace DefinitionReading;
using namespace DefinitionTest;
namespace N = DefinitionNames;

TEST (DefinitionValues, ColoursTakeTheLastEightHexDigitsAsArgb)
{
    const std::pair<const char*, uint32_t> cases[] = {
        { "ff0000", 0x00ff0000u },     // six digits: transparent
        { "#FF00FF00", 0xff00ff00u },  // opaque green
        { "FF00FF0011", 0x00ff0011u }, // ten digits: the last eight
        { "", 0u },
        { "0x80ff", 0x000080ffu },         // the zero of 0x counts as a digit
        { "ff-ff zz 00-00", 0xffff0000u }, // other characters are skipped
    };
    for (const auto& [text, argb] : cases)
        EXPECT_EQ (parseColour (text).getARGB(), argb) << text;
}

TEST (DefinitionValues, RectanglesReadFourNumbersCutAtSingleSeparators)
{
    // A missing fourth number reads as 0.
    EXPECT_EQ (parseRectangle ("10 20 30"), juce::Rectangle<float> (10, 20, 30, 0));
    // Leading blanks are skipped as a group, whereas between numbers each separator cuts on its
    // own.
    EXPECT_EQ (parseRectangle ("   5 6 7 8"), juce::Rectangle<float> (5, 6, 7, 8));
    EXPECT_EQ (parseRectangle ("0 0 100 50"), juce::Rectangle<float> (0, 0, 100, 50));
    // A blank after each comma makes empty tokens.
    EXPECT_EQ (parseRectangle ("0, 0, 100, 50"), juce::Rectangle<float> (0, 0, 0, 0));
    // Semicolon, comma and blank all separate. The tokens are 1.5, 2.25, x and 4e1: x is no number
    // and gives 0, and the exponent form gives 40.
    EXPECT_EQ (parseRectangle ("1.5;2.25,x 4e1"), juce::Rectangle<float> (1.5f, 2.25f, 0, 40));
    // Fractions are cut off, not rounded: 3.9 becomes 3. A leading plus sign is accepted.
    EXPECT_EQ (parseIntRectangle ("1 -2 3.9 +4"), juce::Rectangle<int> (1, -2, 3, 4));
}

TEST (DefinitionValues, JustificationWordsAreOredExactly)
{
    // The flags are combined with OR and not added, so the repeated word stays 1 and does not
    // become 2.
    EXPECT_EQ (parseJustification ("left left"), 1);
    EXPECT_EQ (parseJustification ("centred"), 0);
    EXPECT_EQ (parseJustification ("Left"), 0);
    // left is 1 and verticallyCentred is 32, together 33.
    EXPECT_EQ (parseJustification ("left verticallyCentred"), 33);
    // A word in quotes is not recognised, so only right, 2, remains.
    EXPECT_EQ (parseJustification ("\"left\" right"), 2);
    EXPECT_EQ (parseJustification (""), 0);
}

TEST (DefinitionValues, FontStylesAndEnumerationNames)
{
    EXPECT_EQ (parseFontStyle ("Medium"), 6);
    EXPECT_EQ (parseFontStyle ("SemiBold"), 7);
    // An unrecognised style gives 6, the same value as Medium; the match depends on case.
    EXPECT_EQ (parseFontStyle ("bold"), 6);

    EXPECT_EQ (N::fromName<N::AcceptsFocus> ("yes"), N::AcceptsFocus::no);
    EXPECT_EQ (N::fromName<N::AcceptsFocus> ("Children"), N::AcceptsFocus::children);
    // A name that is not in the table falls back to a fixed value of its type, here AD.
    EXPECT_EQ (N::fromName<N::EnvelopeType> ("Unknown"), N::EnvelopeType::ad);
    EXPECT_EQ (N::fromName<N::EnvelopeType> ("DADDSR"), N::EnvelopeType::daddsr);
    EXPECT_EQ (N::getName (N::EnvelopeType::ahdsr), "AD"); // value 2 has no name
    EXPECT_EQ (N::getName (N::KnobOverlayType::faderCapMinimal), "FaderCapMinimal");
    // With an empty table the lookups still return something: 0 for a name and an empty string for
    // a value.
    EXPECT_EQ (N::valueFromName ({}, "x"), 0);
    EXPECT_EQ (N::nameOfValue ({}, 3), "");
}

TEST (DefinitionValues, KeysRejectValuesOfTheWrongKind)
{
    // An integer key holding 2.0 fails, a float key holding 2 reads 2.0.
    EXPECT_THROW (withArchive ("{'n': 2.0}", [] (auto& ar) { readInt (ar, "n"); }), std::exception);
    withArchive ("{'f': 2}", [] (auto& ar) { EXPECT_EQ (readFloat (ar, "f"), 2.0f); });
    // The version counts as an integer key, so 1.0 is refused even though it equals 1.
    EXPECT_THROW (withArchive ("{'version': 1.0}", [] (auto& ar) { readVersionExactly (ar, 1); }), std::exception);
    EXPECT_THROW (withArchive ("{'b': 1}", [] (auto& ar) { readBool (ar, "b"); }), std::exception);
    EXPECT_THROW (withArchive ("{'u': -1}", [] (auto& ar) { readUnsigned (ar, "u"); }), std::exception);
    EXPECT_THROW (withArchive ("{'s': 5}", [] (auto& ar) { readString (ar, "s"); }), std::exception);
    // The key asked for is absent here, which throws as a wrong kind does.
    EXPECT_THROW (withArchive ("{'x': 5}", [] (auto& ar) { readString (ar, "s"); }), std::exception);
    // Strings end at a NUL.
    withArchive ("{'s': 'ab\\u0000cd'}", [] (auto& ar) { EXPECT_EQ (readString (ar, "s"), "ab"); });

    EXPECT_EQ (failureText ([] { withArchive ("{'version': 3}", [] (auto& ar) { readVersionAtMost (ar, 2); }); }), "Unsupported version");
    // Only the upper limit is checked: 0 passes and is returned to the caller.
    withArchive ("{'version': 0}", [] (auto& ar) { EXPECT_EQ (readVersionAtMost (ar, 2), 0u); });
}

// A skin's numbers read the same in a host running in its user's locale (a comma as the decimal
// point): fractions in rectangles and in JSON values.
TEST (DefinitionValues, NumbersReadTheSameInACommaLocale)
{
    testsupport::CommaLocale comma;
    // Without an active comma locale the checks below would pass without proving anything, so the
    // test fails here instead.
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    // A parser that follows the locale would stop at the point and read 10.5 as 10.
    EXPECT_EQ (parseRectangle ("10.5 2.25;-3.75 4e1"), juce::Rectangle<float> (10.5f, 2.25f, -3.75f, 40.0f));
    withArchive ("{'f': 10.5}", [] (auto& ar) { EXPECT_EQ (readFloat (ar, "f"), 10.5f); });
}
