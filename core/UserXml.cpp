#include "core/UserXml.h"

#include "platform/RegularFiles.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
bool isXmlCharacter (uint32_t c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

// Strict UTF-8: no overlong forms, surrogates, values past U+10FFFF, cut-short sequences or NULs.
juce::String checkUtf8 (const unsigned char* p, std::size_t size)
{
    for (std::size_t i = 0; i < size;)
    {
        const auto lead = p[i];
        if (lead == 0)
            return "a NUL character";
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
        if (extra == 0 || lead > 0xf4 || i + (std::size_t) extra >= size)
            return "invalid UTF-8 at byte " + juce::String ((juce::int64) i);

        uint32_t c = lead & (0x3fu >> extra);
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = p[i + (std::size_t) k];
            if ((next & 0xc0) != 0x80)
                return "invalid UTF-8 at byte " + juce::String ((juce::int64) i);
            c = (c << 6) | (next & 0x3fu);
        }

        static constexpr uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (c < smallest[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return "invalid UTF-8 at byte " + juce::String ((juce::int64) i);
        i += (std::size_t) extra + 1;
    }
    return {};
}

// UTF-16 after its byte-order mark, converted to UTF-8 with the same rules.
juce::String convertUtf16 (const unsigned char* p, std::size_t size, bool bigEndian, std::string& out)
{
    if (size % 2 != 0)
        return "UTF-16 of odd length";

    const auto unit = [&] (std::size_t i) { return (uint32_t) (bigEndian ? (p[i] << 8) | p[i + 1] : (p[i + 1] << 8) | p[i]); };

    for (std::size_t i = 0; i < size; i += 2)
    {
        auto c = unit (i);
        if (c >= 0xd800 && c <= 0xdbff && i + 2 < size && unit (i + 2) >= 0xdc00 && unit (i + 2) <= 0xdfff)
        {
            c = 0x10000 + ((c - 0xd800) << 10) + (unit (i + 2) - 0xdc00);
            i += 2;
        }
        else if (c >= 0xd800 && c <= 0xdfff)
            return "invalid UTF-16 at byte " + juce::String ((juce::int64) i + 2);

        if (c == 0)
            return "a NUL character";
        platform::appendUtf8 (out, c);
    }
    return {};
}

bool isNameStart (juce::juce_wchar c)
{
    const auto in = [c] (juce::juce_wchar low, juce::juce_wchar high) { return c >= low && c <= high; };
    return c == ':' || c == '_' || in ('a', 'z') || in ('A', 'Z') || in (0xc0, 0xd6) || in (0xd8, 0xf6) || in (0xf8, 0x2ff)
           || in (0x370, 0x37d) || in (0x37f, 0x1fff) || in (0x200c, 0x200d) || in (0x2070, 0x218f) || in (0x2c00, 0x2fef)
           || in (0x3001, 0xd7ff) || in (0xf900, 0xfdcf) || in (0xfdf0, 0xfffd) || in (0x10000, 0xeffff);
}

bool isNameCharacter (juce::juce_wchar c)
{
    return isNameStart (c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xb7 || (c >= 0x300 && c <= 0x36f)
           || (c >= 0x203f && c <= 0x2040);
}

// The characters the parser takes into an element or attribute name.
bool isTokenCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

using Cursor = juce::String::CharPointerType;

// Reads a name token; false when it is not a legal XML name.
bool skipName (Cursor& p)
{
    const auto start = p;
    while (isTokenCharacter (*p))
        ++p;

    for (auto q = start; q != p; ++q)
        if (! (q == start ? isNameStart (*q) : isNameCharacter (*q)))
            return false;
    return true;
}

void skipPast (Cursor& p, const char* terminator)
{
    const auto length = (int) std::strlen (terminator);
    while (! p.isEmpty() && p.compareUpTo (juce::CharPointer_ASCII (terminator), length) != 0)
        ++p;
    for (int i = 0; i < length && ! p.isEmpty(); ++i)
        ++p;
}

// At an '&': a reference must be complete and name a character XML allows, or be one of the
// five predefined entities. The parser steps past the end of its text after a cut-short
// character reference and stores any number it is given; it takes the text up to the next ';'
// after any other '&' as an entity name and parses what that expands to as more XML.
bool isAcceptableReference (Cursor p)
{
    ++p;
    if (*p != '#')
    {
        for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (p.compareUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
                return true;
        return false;
    }
    ++p;

    const bool hex = *p == 'x';
    if (hex)
        ++p;

    uint32_t value = 0;
    int digits = 0;
    for (; *p != ';'; ++p)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
        if (digit < 0 || ++digits > 8)
            return false;
        value = value * (hex ? 16u : 10u) + (uint32_t) digit;
    }
    return digits > 0 && isXmlCharacter (value);
}
} // namespace

namespace UserXml
{
juce::String checkText (const juce::String& text)
{
    const juce::String illegalName ("an illegal XML name");
    const juce::String badReference ("an invalid reference");

    int depth = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (*p == '&' && ! isAcceptableReference (p))
            return badReference;
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;
        if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
        {
            skipPast (p, "-->");
            continue;
        }
        if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
        {
            skipPast (p, "]]>");
            continue;
        }
        // The parser's entity expansion from a document type declaration can recurse and read
        // files the declaration names; no document of ours has one.
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("!DOCTYPE"), 8) == 0)
            return "a document type declaration";
        if (*p == '!')
        {
            skipPast (p, ">");
            continue;
        }
        if (*p == '?')
        {
            skipPast (p, "?>");
            continue;
        }

        if (*p == '/')
        {
            skipPast (p, ">");
            depth = std::max (0, depth - 1);
            continue;
        }

        p.incrementToEndOfWhitespace(); // the parser allows blanks before the name
        if (! skipName (p))
            return illegalName;

        // A value holds no '<' in a well-formed document; the parser reads on past a broken tag,
        // so a stray '<' starts the next one.
        bool selfClosing = false;
        while (! p.isEmpty() && *p != '>' && *p != '<')
        {
            // The parser reads on after an error, from wherever it stopped.
            if (*p == '&' && ! isAcceptableReference (p))
                return badReference;
            if (*p == '"' || *p == '\'')
            {
                const auto quote = *p++;
                for (; ! p.isEmpty() && *p != quote; ++p)
                {
                    if (*p == '<')
                        return "a '<' inside an attribute value";
                    if (*p == '&' && ! isAcceptableReference (p))
                        return badReference;
                }
                if (! p.isEmpty())
                    ++p;
            }
            else if (isTokenCharacter (*p))
            {
                if (! skipName (p))
                    return illegalName;
            }
            else
            {
                selfClosing = *p == '/';
                ++p;
            }
        }

        if (! selfClosing && ++depth > maxNesting)
            return "nesting deeper than " + juce::String (maxNesting) + " levels";
    }
    return {};
}

Result parse (const void* data, std::size_t size, std::size_t maxBytes)
{
    Result result;
    if (size > maxBytes)
    {
        result.error = "larger than " + juce::String ((juce::int64) maxBytes) + " bytes";
        return result;
    }
    if (data == nullptr || size == 0)
    {
        result.error = "empty";
        return result;
    }

    const auto* bytes = static_cast<const unsigned char*> (data);
    juce::String text;
    if (size >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
    {
        std::string utf8;
        result.error = convertUtf16 (bytes + 2, size - 2, bytes[0] == 0xfe, utf8);
        text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }
    else
    {
        if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            bytes += 3;
            size -= 3;
        }
        result.error = checkUtf8 (bytes, size);
        if (result.error.isEmpty())
            text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);
    }

    if (result.error.isEmpty())
        result.error = checkText (text);
    if (result.error.isNotEmpty())
        return result;

    juce::XmlDocument document (text);
    result.document = document.getDocumentElement();
    if (result.document == nullptr)
    {
        const auto why = document.getLastParseError();
        result.error = "not XML" + (why.isNotEmpty() ? " (" + why + ")" : juce::String());
    }
    return result;
}

Result readFile (const juce::File& file, std::size_t maxBytes)
{
    const auto read = platform::readRegularFile (file.getFullPathName().toRawUTF8(), maxBytes);
    if (! read.ok)
        return { nullptr, juce::String (read.error) };
    return parse (read.contents.data(), read.contents.size(), maxBytes);
}
} // namespace UserXml
