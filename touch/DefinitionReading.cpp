/*
 * Decodes the values of definition files in two layers. The colour, rectangle and justification
 * parsers work on plain text and turn anything unusable into zeros, while the read functions name
 * a key, load it from the archive and let its exceptions pass to the caller. The record loaders
 * build on the second layer, which itself calls the first, as when readColour hands the text of a
 * key to parseColour.
 */
#include "touch/DefinitionReading.h"

#include "touch/Fonts.h"
#include "platform/NumberText.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace DefinitionReading
{
juce::Colour parseColour (const juce::String& text)
{
    uint32_t value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        // A non-digit gives -1 and is skipped, and older digits fall off the top of the 32 bits:
        // in "0xFF00FF00" the first 0 counts as a digit but is shifted out, leaving 0xFF00FF00.
        if (digit >= 0)
            value = (value << 4) | (uint32_t) digit;
    }
    return juce::Colour (value);
}

namespace
{
bool isRectangleSeparator (juce::juce_wchar c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first four tokens of a rectangle text; missing ones are empty.
std::array<juce::String, 4> rectangleTokens (const juce::String& text)
{
    std::array<juce::String, 4> tokens;
    auto p = text.getCharPointer();
    // Without this skip a leading blank would count as a separator and make the first token empty.
    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    auto start = p;
    for (size_t index = 0; index < tokens.size(); ++index)
    {
        auto end = start;
        while (! end.isEmpty() && ! isRectangleSeparator (*end))
            ++end;

        tokens[index] = juce::String (start, end);
        // Stops at the terminator, since stepping over it would leave the text; the remaining
        // tokens stay empty.
        if (end.isEmpty())
            break;

        // Exactly one separator is skipped, so "10 20 30 40" gives four numbers, but "10, 20" has
        // an empty token between comma and blank and reads as 10, 0, 20, 0.
        start = end + 1;
    }
    return tokens;
}

// The decimal number at the start of a token after its own blanks: an optional sign, digits,
// a fraction and an exponent, as far as they form a number; 0 when none is there.
double leadingNumber (const juce::String& token)
{
    const auto text = token.trimStart().toStdString();
    size_t n = 0;
    // Moves n past a run of digits and tells whether there was at least one.
    auto digits = [&]
    {
        const auto start = n;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9')
            ++n;
        return n > start;
    };

    if (n < text.size() && (text[n] == '+' || text[n] == '-'))
        ++n;
    bool any = digits();
    if (n < text.size() && text[n] == '.')
    {
        ++n;
        // digits() has to come first: with the operands swapped, a number such as "1.5" would skip
        // the call and lose its fraction.
        any = digits() || any;
    }
    if (! any)
        return 0.0;

    if (n < text.size() && (text[n] == 'e' || text[n] == 'E'))
    {
        auto mark = n++;
        if (n < text.size() && (text[n] == '+' || text[n] == '-'))
            ++n;
        // An exponent mark without digits is not part of the number, so n goes back to it and
        // "2em" reads as 2.
        if (! digits())
            n = mark;
    }

    double value = 0.0;
    platform::readNumber (text.data(), text.data() + n, value); // '.' in every locale
    return std::isfinite (value) ? value : 0.0;
}

// Reads whole digits only, so "12.7" gives 12. strtoll saturates on overflow and the result is
// then limited to the range of int: "3000000000" gives 2147483647.
int leadingInteger (const juce::String& token)
{
    const auto text = token.trimStart().toStdString();
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long value = std::strtoll (begin, &end, 10);
    if (end == begin)
        return 0;
    return (int) juce::jlimit<long long> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}
} // namespace

juce::Rectangle<float> parseRectangle (const juce::String& text)
{
    const auto t = rectangleTokens (text);
    return { (float) leadingNumber (t[0]), (float) leadingNumber (t[1]), (float) leadingNumber (t[2]), (float) leadingNumber (t[3]) };
}

juce::Rectangle<int> parseIntRectangle (const juce::String& text)
{
    const auto t = rectangleTokens (text);
    return { leadingInteger (t[0]), leadingInteger (t[1]), leadingInteger (t[2]), leadingInteger (t[3]) };
}

// The words are case-sensitive and may come in any order: "left verticallyCentred" gives 1 | 32 =
// 33, and an empty text gives 0.
int parseJustification (const juce::String& text)
{
    static const std::pair<const char*, int> words[] = {
        { "left", juce::Justification::left },
        { "right", juce::Justification::right },
        { "horizontallyCentred", juce::Justification::horizontallyCentred },
        { "top", juce::Justification::top },
        { "bottom", juce::Justification::bottom },
        { "verticallyCentred", juce::Justification::verticallyCentred },
        { "horizontallyJustified", juce::Justification::horizontallyJustified },
    };

    juce::StringArray tokens;
    tokens.addTokens (text, " \t\r\n", "\"");

    int flags = 0;
    for (const auto& token : tokens)
        for (const auto& [word, flag] : words)
            if (token == word)
                flags |= flag;

    return flags;
}

int parseFontStyle (const juce::String& text) { return Fonts::getStyleIndex (text); }

//==============================================================================
void throwUnsupportedVersion() { throw std::domain_error ("Unsupported version"); }

namespace
{
// A number or switch under `key`, read as the archive stores it.
template <typename T>
T readValue (Archive& ar, const char* key)
{
    // The name applies to the next load only, so both calls belong together. The archive looks the
    // key up in the current node, which lets keys stand in any order, and T decides which kind of
    // JSON number or switch is accepted.
    T value {};
    ar.setNextName (key);
    ar.loadValue (value);
    return value;
}
} // namespace

uint32_t readUnsigned (Archive& ar, const char* key) { return readValue<uint32_t> (ar, key); }
int32_t readInt (Archive& ar, const char* key) { return readValue<int32_t> (ar, key); }
float readFloat (Archive& ar, const char* key) { return readValue<float> (ar, key); }
bool readBool (Archive& ar, const char* key) { return readValue<bool> (ar, key); }

juce::String readString (Archive& ar, const char* key)
{
    ar.setNextName (key);
    return readStringElement (ar);
}

// Sets no name, so inside an array it takes the next element by position; readString names the key
// first.
juce::String readStringElement (Archive& ar)
{
    std::string value;
    ar.loadValue (value);
    // Not validated by the parser: malformed sequences are decoded as far as they go, as
    // files written elsewhere may hold them.
    const juce::CharPointer_UTF8 start (value.c_str());
    return juce::String (start, juce::CharPointer_UTF8 (value.c_str() + value.size()));
}

juce::Colour readColour (Archive& ar, const char* key) { return parseColour (readString (ar, key)); }

uint32_t readVersionExactly (Archive& ar, uint32_t required)
{
    const auto version = readUnsigned (ar, "version");
    if (version != required)
        throwUnsupportedVersion();
    return version;
}

// There is no lower limit: version 0 passes too, so callers that branch on the result must expect
// it.
uint32_t readVersionAtMost (Archive& ar, uint32_t highest)
{
    const auto version = readUnsigned (ar, "version");
    if (version > highest)
        throwUnsupportedVersion();
    return version;
}

juce::StringArray readStringArray (Archive& ar, const char* key)
{
    juce::StringArray result;
    readArray (ar, key, [&] { result.add (readStringElement (ar)); });
    return result;
}
} // namespace DefinitionReading
