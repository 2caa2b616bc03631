/*
 * Checks the two gates that user-supplied XML goes through: reading a file whole within a size
 * limit, and turning its bytes into a document. The file tests create real entries in a temporary
 * folder (a plain file, a FIFO, the folder itself) and compare the exact refusal. The parser tests
 * walk two tables: refused texts with the start of the expected error, and accepted texts with the
 * expected root tag and attribute. In both tables a result carries either a document or an error,
 * not both.
 */
#include "core/UserXml.h"
#include "tests/support/TempFolder.h"
#include "platform/RegularFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Adds makers of files and FIFOs to the shared temporary folder. A failed creation is reported as
// a test failure, but the test goes on.
struct TempFolder : testsupport::TempFolder
{
    juce::File write (const juce::String& name, const std::string& data)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data.data(), data.size()));
        return file;
    }

    juce::File fifo (const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        return file;
    }
};

// Passes the length explicitly, so that a NUL inside the text reaches the parser as data instead
// of ending it.
UserXml::Result parse (const std::string& text) { return UserXml::parse (text.data(), text.size()); }

// Closes every level it opens, so that depth is the only ground for refusing the text. Each level
// costs 7 bytes, 3 to open and 4 to close: nested (2) is 14 bytes long.
std::string nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}
} // namespace

TEST (RegularFiles, OnlyRegularFilesAreReadWhole)
{
    TempFolder temp;
    const auto file = temp.write ("ten.txt", "0123456789");
    const auto fifo = temp.fifo ("fifo.xml");
    // Returns an owned string. Each c_str() below points into a temporary that lives until the end
    // of the full expression using it, so the pointer must not be stored.
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };

    EXPECT_TRUE (platform::isRegularFile (path (file).c_str()));
    EXPECT_FALSE (platform::isRegularFile (path (fifo).c_str()));
    EXPECT_FALSE (platform::isRegularFile (path (temp.folder).c_str()));
    EXPECT_FALSE (platform::isRegularFile (nullptr));

    // The limit is inclusive: ten bytes pass with a limit of 10, and the table below has them
    // refused with 9.
    const auto whole = platform::readRegularFile (path (file).c_str(), 10);
    EXPECT_TRUE (whole.ok);
    EXPECT_EQ (whole.contents, "0123456789");

    // Nothing here may block: a FIFO is never opened.
    const struct
    {
        juce::File file;
        std::size_t limit;
        const char* error;
    } refused[] = {
        { file, 9, "larger than 9 bytes" },
        { fifo, 100, "not a regular file" },
        { temp.folder, 100, "a folder, not a file" },
        { temp.folder.getChildFile ("missing"), 100, "No such file or directory" },
    };
    for (const auto& r : refused)
    {
        // A refusal hands over no partial contents: with a limit of 9 the first nine digits must
        // not come back.
        const auto read = platform::readRegularFile (path (r.file).c_str(), r.limit);
        EXPECT_FALSE (read.ok) << r.error;
        EXPECT_TRUE (read.contents.empty()) << r.error;
        EXPECT_EQ (read.error, r.error);
    }
}

TEST (UserXml, RefusedBeforeTheParserSeesThem)
{
    const struct
    {
        const char* what;
        // Texts that hold a NUL need an explicit length, because the const char* constructor would
        // stop at it. Byte positions count from 0 and include the byte-order mark: in the
        // lone-surrogate case the mark takes bytes 0 and 1, two characters take 2 to 5, and the
        // surrogate starts at 6.
        std::string text;
        // The reference cases test value and form separately: 1114112 is 0x110000, one past the
        // last code point, while the nine-digit reference is refused although its value is only
        // 0x41.
        const char* error;
    } cases[] = {
        // Once a stack overflow in the parser (about 700 kB).
        { "100,000 levels", nested (100000), "nesting deeper than 256 levels" },
        { "257 levels", nested (257), "nesting deeper than 256 levels" },
        // Once a read past the parser's buffer.
        { "UTF-8 cut at the end", "<a>x</a>\xe2\x82", "invalid UTF-8 at byte 8" },
        { "UTF-8 sequence cut inside a value", "<a b='\xf0'/>", "invalid UTF-8 at byte 6" },
        { "stray continuation byte", "<a>\x80</a>", "invalid UTF-8 at byte 3" },
        { "overlong form", "<a>\xc0\xaf</a>", "invalid UTF-8 at byte 3" },
        { "surrogate", "<a>\xed\xa0\x80</a>", "invalid UTF-8 at byte 3" },
        { "past U+10FFFF", "<a>\xf4\x90\x80\x80</a>", "invalid UTF-8 at byte 3" },
        { "NUL inside", std::string ("<a>\0</a>", 8), "a NUL character" },
        { "UTF-16 odd length", std::string ("\xff\xfe<\0a", 5), "UTF-16 of odd length" },
        { "UTF-16 lone surrogate", std::string ("\xff\xfe<\0a\0\x00\xd8/\0>\0", 12), "invalid UTF-16 at byte 6" },
        { "reference cut at the end", "<a>&#x", "an invalid reference" },
        { "reference without digits", "<a>&#;</a>", "an invalid reference" },
        { "reference to NUL", "<a>&#x0;</a>", "an invalid reference" },
        { "reference to a surrogate", "<a>&#xD800;</a>", "an invalid reference" },
        { "reference past U+10FFFF", "<a b='&#1114112;'/>", "an invalid reference" },
        { "reference too long", "<a>&#x000000041;</a>", "an invalid reference" },
        { "upper-case hex marker", "<a>&#X41;</a>", "an invalid reference" },
        { "bare ampersand", "<a>fish & chips</a>", "an invalid reference" },
        { "undefined entity", "<a>&nbsp;</a>", "an invalid reference" },
        { "ampersand inside a tag", "<a & b='1'/>", "an invalid reference" },
        // The parser took "<x k='&#x41" as an entity name, parsed it as XML and read past its end.
        { "markup after an ampersand", "<p><x k='&#x41;'&<x k='&#x41;'/></p>", "an invalid reference" },
        { "document type", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", "a document type declaration" },
        { "illegal element name", "<1a/>", "an illegal XML name" },
        { "illegal attribute name", "<a -b='1'/>", "an illegal XML name" },
        { "'<' in a value", "<a b='<'/>", "a '<' inside an attribute value" },
        { "empty", "", "empty" },
        { "not XML", "hello", "not XML" },
    };

    for (const auto& c : cases)
    {
        const auto result = parse (c.text);
        EXPECT_EQ (result.document, nullptr) << c.what;
        // Only the start is compared, so a message may go on with details after the fixed words.
        EXPECT_TRUE (result.error.startsWith (c.error)) << c.what << ": " << result.error;
    }

    // Blank text would be refused anyway, so the expected message shows that size is judged before
    // content.
    const std::string big (1001, ' ');
    EXPECT_EQ (UserXml::parse (big.data(), big.size(), 1000).error, "larger than 1000 bytes");
}

TEST (UserXml, WellFormedDocumentsParse)
{
    const struct
    {
        const char* what;
        // The UTF-16 lengths include the mark: 22 is 2 plus ten two-byte units. The big-endian
        // text has eleven units, hence 24, because U+1F600 takes the surrogate pair D83D DE00.
        std::string text;
        const char* tag;
        const char* value; // attribute "v" of the root
    } cases[] = {
        { "plain", "<?xml version='1.0'?><p v='x'/>", "p", "x" },
        { "byte-order mark", "\xef\xbb\xbf<p v='x'/>", "p", "x" },
        { "UTF-16 little-endian", std::string ("\xff\xfe<\0p\0 \0v\0=\0'\0\xe9\0'\0/\0>\0", 22), "p", "\xc3\xa9" },
        { "UTF-16 big-endian", std::string ("\xfe\xff\0<\0p\0 \0v\0=\0'\xd8\x3d\xde\x00\0'\0/\0>", 24), "p", "\xf0\x9f\x98\x80" },
        { "non-ASCII text", "<p v='\xe2\x82\xac'>\xf0\x9f\x98\x80</p>", "p", "\xe2\x82\xac" },
        { "references", "<p v='&#x41;&#66;&amp;&lt;&gt;&quot;&apos;'>&#x1F600;</p>", "p", "AB&<>\"'" },
        { "what comments and sections may hold", "<p v='1 > 0'><!-- <1bad> &#x; --><![CDATA[<2>&#;]]></p>", "p", "1 > 0" },
        { "256 levels", nested (256), "a", "" },
    };

    // The table's last case parses at 256 levels and the test above refuses 257, which pins the
    // limit from both sides.
    for (const auto& c : cases)
    {
        const auto result = parse (c.text);
        // This has to be an ASSERT, as the checks after it dereference the document.
        ASSERT_NE (result.document, nullptr) << c.what << ": " << result.error;
        EXPECT_TRUE (result.error.isEmpty()) << c.what;
        EXPECT_EQ (result.document->getTagName(), juce::String::fromUTF8 (c.tag)) << c.what;
        EXPECT_EQ (result.document->getStringAttribute ("v"), juce::String::fromUTF8 (c.value)) << c.what;
    }
}

TEST (UserXml, FilesAreReadOnlyWhenRegular)
{
    TempFolder temp;
    EXPECT_EQ (UserXml::readFile (temp.write ("p.xml", "<p v='1'/>")).document->getStringAttribute ("v"), "1");
    EXPECT_EQ (UserXml::readFile (temp.fifo ("f.xml")).error, "not a regular file");
    EXPECT_EQ (UserXml::readFile (temp.folder).error, "a folder, not a file");
    // Four bytes of markup and five spaces make 9, one over the limit, so trailing blanks count
    // towards the size.
    EXPECT_EQ (UserXml::readFile (temp.write ("big.xml", "<p/>     "), 8).error, "larger than 8 bytes");
}
