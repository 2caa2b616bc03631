/*
 * Pins the byte layout of chunks and the look-up rules of AAX_CChunkDataParser. Expected chunks
 * are put together by hand, then compared with what write returns, or passed through readBack and
 * checked value by value. A parser keeps a cursor at its last find, so within a look-up test the
 * order of the calls decides the results. The last test adds the fake host to see what writing
 * traces.
 */
#include "ChunkTestSupport.h"
#include "HostServicesFixture.h"

#include <gtest/gtest.h>

using namespace chunktest;

namespace
{
// Returns a copy, so a pointer taken from its name or text must not outlive the expression that
// asked for it. An index past the end throws from at() and fails the test.
ChunkValue valueAt (const AAX_CChunkDataParser& p, size_t i) { return p.getValues().at (i); }

// The record dies with this function while the parser is returned, so the tests rely on the values
// not pointing into the chunk. The version must be set before readChunk, which is when the parser
// picks it up.
AAX_CChunkDataParser readBack (const Bytes& data, int32_t version = 0)
{
    ChunkRecord r (data);
    r.record()->version = version;
    AAX_CChunkDataParser p;
    p.readChunk (r.record());
    return p;
}
} // namespace

TEST (ChunkWriter, EmptyParserWritesOnlyTheMark)
{
    AAX_CChunkDataParser p;
    EXPECT_EQ (p.computeChunkSize(), 4);
    int32_t rc = -1;
    EXPECT_EQ (write (p, &rc), mark);
    EXPECT_EQ (rc, 0);
    EXPECT_TRUE (readBack (mark).getValues().empty());
}

TEST (ChunkWriter, NumbersAreBigEndianAndAligned)
{
    AAX_CChunkDataParser gain;
    gain.storeDouble ("gain", 1.0);
    // 4 for the mark, 8 for d_gain with its zero byte and one byte of padding, 8 for the number.
    // The number starts at offset 12, so values are aligned to 4 bytes and not to 8.
    EXPECT_EQ (gain.computeChunkSize(), 20);
    EXPECT_EQ (write (gain), (mark + text ("d_gain") + zeros (1) + Bytes { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 }));

    AAX_CChunkDataParser ab;
    ab.storeInt32 ("ab", -2);
    EXPECT_EQ (ab.computeChunkSize(), 16);
    EXPECT_EQ (write (ab), (mark + text ("l_ab") + zeros (3) + Bytes { 0xFF, 0xFF, 0xFF, 0xFE }));

    // Records follow one another from the same alignment.
    AAX_CChunkDataParser both;
    both.storeInt32 ("ab", 0x01020304);
    both.storeDouble ("gain", -0.5);
    EXPECT_EQ (both.computeChunkSize(), 32); // 4 + (8 + 4) + (8 + 8)
    EXPECT_EQ (write (both), (mark + text ("l_ab") + zeros (3) + Bytes { 1, 2, 3, 4 } + text ("d_gain") + zeros (1)
                              + Bytes { 0xBF, 0xE0, 0, 0, 0, 0, 0, 0 }));
}

TEST (ChunkWriter, WriteFailsCleanlyWithoutARecord)
{
    AAX_CChunkDataParser p;
    p.storeInt32 ("a", 1);
    EXPECT_EQ (p.GetChunkData (nullptr), -333);
}

TEST (ChunkReader, TextRecordReadsAndWritesBackTheSameBytes)
{
    const Bytes data = mark + text ("r_t") + text ("xyz");
    ASSERT_EQ (data.size(), 12u);

    auto p = readBack (data);
    ASSERT_EQ (p.getValues().size(), 1u);
    EXPECT_EQ (valueAt (p, 0).type, chunkValueText);
    EXPECT_STREQ (valueAt (p, 0).name.get(), "t");
    EXPECT_STREQ (valueAt (p, 0).text.get(), "xyz");

    EXPECT_EQ (p.computeChunkSize(), 12);
    EXPECT_EQ (write (p), data);
}

TEST (ChunkReader, ShortTextIsPaddedAndTheNextRecordFollows)
{
    const Bytes data = mark + text ("r_t") + text ("ab") + zeros (1) + text ("l_n") + Bytes { 0, 0, 0, 5 };
    auto p = readBack (data);

    ASSERT_EQ (p.getValues().size(), 2u);
    EXPECT_STREQ (valueAt (p, 0).text.get(), "ab");
    int32_t n = 0;
    EXPECT_TRUE (p.lookUpInt32 ("n", &n));
    EXPECT_EQ (n, 5);
    EXPECT_EQ (write (p), data);
}

TEST (ChunkReader, TypeIsDecidedByTheFirstCharacterAlone)
{
    // The prefix is two characters long, but just the first picks the type: dx is a double whose
    // name, from the third character on, is empty. The unknown q_x occupies only its name, so l_n
    // follows directly.
    const Bytes data = mark + text ("f_f") + Bytes { 0x3F, 0x80, 0, 0 } // 1.0f's bits
                       + text ("s_s") + Bytes { 0x12, 0x34, 0, 0 }      // 16 bits, then two zeros
                       + text ("q_x")                                   // unknown: no value bytes
                       + text ("l_n") + Bytes { 0x80, 0, 0, 0 } + text ("dx") + zeros (1) + Bytes { 0x40, 0, 0, 0, 0, 0, 0, 0 }; // 2.0

    auto p = readBack (data, 7);
    EXPECT_EQ (p.getChunkVersion(), 7);
    ASSERT_EQ (p.getValues().size(), 5u);

    EXPECT_EQ (valueAt (p, 0).type, chunkValueFloat);
    EXPECT_EQ (valueAt (p, 0).number, 0x3F800000u);
    EXPECT_EQ (valueAt (p, 1).type, chunkValueInt16);
    // Comes from the first two value bytes; the two zeros after them still belong to the record
    // and are skipped.
    EXPECT_EQ (valueAt (p, 1).number, 0x1234u);
    EXPECT_EQ (valueAt (p, 2).type, chunkValueUnknown);
    EXPECT_STREQ (valueAt (p, 2).name.get(), "x");
    EXPECT_EQ (valueAt (p, 3).type, chunkValueInt32);
    EXPECT_EQ (valueAt (p, 4).type, chunkValueDouble);
    EXPECT_STREQ (valueAt (p, 4).name.get(), "");

    int32_t n = 0;
    EXPECT_TRUE (p.lookUpInt32 ("n", &n));
    EXPECT_EQ (n, INT32_MIN);
    double d = 0.0;
    EXPECT_TRUE (p.lookUpDouble (nullptr, &d)); // null looks up the empty name
    EXPECT_EQ (d, 2.0);
}

TEST (ChunkWriter, ValuesOfUnknownTypeAreNeitherCountedNorWritten)
{
    auto p = readBack (mark + text ("q_x") + text ("l_n") + Bytes { 0, 0, 0, 5 });
    ASSERT_EQ (p.getValues().size(), 2u);

    // The 16 bytes read shrink to 12, since q_x and its four bytes are dropped: 4 + 4 + 4. The
    // size and the bytes written must leave out the same values.
    EXPECT_EQ (p.computeChunkSize(), 12);
    int32_t rc = -1;
    EXPECT_EQ (write (p, &rc), (mark + text ("l_n") + Bytes { 0, 0, 0, 5 }));
    EXPECT_EQ (rc, 0);
}

TEST (ChunkReader, DamagedHeadersGiveNoValues)
{
    const Bytes good = mark + text ("l_n") + Bytes { 0, 0, 0, 5 };

    EXPECT_TRUE (readBack (Bytes { 1, 1, 1, 2 } + text ("l_n") + Bytes { 0, 0, 0, 5 }).getValues().empty());
    EXPECT_TRUE (readBack (Bytes { 1, 1, 1 }).getValues().empty());
    EXPECT_TRUE (readBack (Bytes {}).getValues().empty());

    ChunkRecord negative (good);
    negative.record()->dataSize = -8;
    AAX_CChunkDataParser p;
    p.readChunk (negative.record());
    EXPECT_TRUE (p.getValues().empty());

    p.readChunk (nullptr);
    EXPECT_TRUE (p.getValues().empty());
    EXPECT_EQ (p.getChunkVersion(), -1);
}

TEST (ChunkReader, RecordsRunningPastTheAreaEndTheReading)
{
    // A complete record ahead of each damaged tail shows that reading keeps what came before the
    // damage. It ends at offset 12, so tails start aligned; in the first, the number would need
    // bytes 16 to 23, but the area is 20 bytes long.
    const Bytes first = mark + text ("l_a") + Bytes { 0, 0, 0, 1 };
    const struct
    {
        const char* what;
        Bytes tail;
    } cases[] = {
        { "number cut short", text ("d_b") + Bytes { 0x3F, 0xF0, 0, 0 } },
        { "name without its zero byte", text ("l_bbbb", false) },
        { "text without its zero byte", text ("r_b") + text ("abc", false) },
        { "padding of the name missing", text ("l_bb") },
        { "name too long to be one", text ("l_" + std::string (260, 'n')) + Bytes { 0, 0, 0, 1 } },
    };

    for (auto& c : cases)
    {
        auto p = readBack (first + c.tail);
        ASSERT_EQ (p.getValues().size(), 1u) << c.what;
        EXPECT_STREQ (valueAt (p, 0).name.get(), "a") << c.what;
    }
}

TEST (ChunkLookUp, CursorFollowsWriteOrderAndWrapsAround)
{
    AAX_CChunkDataParser p;
    p.storeInt32 ("a", 1);
    p.storeInt32 ("b", 2);
    p.storeInt32 ("c", 3);
    EXPECT_EQ (p.getLastFoundIndex(), -1);

    // With no find yet the cursor is -1 and the search starts at index 0. After c at index 2, the
    // search for a goes round to 0.
    EXPECT_EQ (p.lookUpIndex (AAX_CString ("a")), 0);
    EXPECT_EQ (p.lookUpIndex (AAX_CString ("b")), 1);
    EXPECT_EQ (p.lookUpIndex (AAX_CString ("c")), 2);
    EXPECT_EQ (p.lookUpIndex (AAX_CString ("a")), 0);
    EXPECT_EQ (p.getLastFoundIndex(), 0);

    // From b, a is found by wrapping to the start; a miss leaves the cursor alone.
    EXPECT_EQ (p.lookUpIndex (AAX_CString ("b")), 1);
    EXPECT_EQ (p.lookUpIndex (AAX_CString ("a")), 0);
    EXPECT_EQ (p.lookUpIndex (AAX_CString ("zz")), -1);
    EXPECT_EQ (p.getLastFoundIndex(), 0);
}

TEST (ChunkLookUp, SearchStartsJustAfterTheLastFind)
{
    // With a name stored twice, which one is found shows where the search began.
    AAX_CChunkDataParser p;
    // Storing a name again appends a second value and does not replace the first, which puts a at
    // indexes 0 and 2.
    p.storeInt32 ("a", 1);
    p.storeInt32 ("b", 2);
    p.storeInt32 ("a", 3);
    p.storeInt32 ("d", 4);

    int32_t v = 0;
    EXPECT_TRUE (p.lookUpInt32 ("a", &v));
    EXPECT_EQ (v, 1);
    // The search starts at index 1 and meets the second a at 2; the next one starts at d and wraps
    // to 0.
    EXPECT_TRUE (p.lookUpInt32 ("a", &v));
    EXPECT_EQ (v, 3);
    EXPECT_TRUE (p.lookUpInt32 ("a", &v));
    EXPECT_EQ (v, 1);
    EXPECT_TRUE (p.lookUpInt32 ("b", &v));
    EXPECT_TRUE (p.lookUpInt32 ("a", &v));
    EXPECT_EQ (v, 3);
}

TEST (ChunkLookUp, TypedLookUpsLeaveTheOutputAloneOnMismatch)
{
    AAX_CChunkDataParser p;
    p.storeInt32 ("n", -2);
    p.storeDouble ("d", 0.25);

    double d = 7.0;
    EXPECT_FALSE (p.lookUpDouble ("n", &d));
    EXPECT_EQ (d, 7.0);
    EXPECT_TRUE (p.lookUpDouble ("d", &d));
    EXPECT_EQ (d, 0.25);

    int32_t n = 9;
    EXPECT_FALSE (p.lookUpInt32 ("d", &n));
    EXPECT_FALSE (p.lookUpInt32 ("missing", &n));
    EXPECT_EQ (n, 9);
    EXPECT_TRUE (p.lookUpInt32 ("n", &n));
    EXPECT_EQ (n, -2);

    AAX_CString s ("keep");
    EXPECT_FALSE (p.lookUpString ("n", &s));
    EXPECT_STREQ (s.get(), "keep");
}

namespace
{
// A string that is not the library's own class, so lookUpString has to fill it through the
// AAX_IString interface. Both assignments go through set, so sets counts each delivery whichever
// way it comes.
class SetOnlyString : public AAX_IString
{
public:
    uint32_t length() const override { return uint32_t (text.size()); }
    uint32_t maxLength() const override { return 64; }
    const char* get() const override { return text.c_str(); }
    void set (const char* t) override
    {
        text = t;
        ++sets;
    }
    AAX_IString& operator= (const char* t) override
    {
        set (t);
        return *this;
    }
    AAX_IString& operator= (const AAX_IString& o) override
    {
        set (o.get());
        return *this;
    }

    std::string text;
    int sets = 0;
};
} // namespace

TEST (ChunkLookUp, TextsReachOurStringsAndForeignOnes)
{
    auto p = readBack (mark + text ("r_t") + text ("hello") + zeros (2));
    AAX_CString ours;
    EXPECT_TRUE (p.lookUpString ("t", &ours));
    EXPECT_STREQ (ours.get(), "hello");

    SetOnlyString foreign;
    EXPECT_TRUE (p.lookUpString ("t", &foreign));
    EXPECT_EQ (foreign.text, "hello");
    EXPECT_EQ (foreign.sets, 1);
}

TEST (ChunkParser, RoundTripAndClearing)
{
    AAX_CChunkDataParser p;
    // -0.0 compares equal to 0.0, so the sign needs its own check below; 1e-300 would not survive
    // a detour through float.
    const double doubles[] = { 0.0, -0.0, 1e-300, 123456.789, -3.5 };
    for (size_t i = 0; i < 5; ++i)
    {
        p.storeDouble (("d" + std::to_string (i)).c_str(), doubles[i]);
        p.storeInt32 (("parameter_" + std::to_string (i)).c_str(), int32_t (i) * -1000003);
    }

    auto r = readBack (write (p), 3);
    EXPECT_EQ (r.getValues().size(), 10u);
    for (size_t i = 0; i < 5; ++i)
    {
        // Both outputs start at 1, so a look-up that wrote nothing could not pass for the zeros
        // stored at i = 0.
        double d = 1.0;
        int32_t n = 1;
        EXPECT_TRUE (r.lookUpDouble (("d" + std::to_string (i)).c_str(), &d));
        EXPECT_TRUE (r.lookUpInt32 (("parameter_" + std::to_string (i)).c_str(), &n));
        EXPECT_EQ (std::signbit (d), std::signbit (doubles[i]));
        EXPECT_EQ (d, doubles[i]);
        EXPECT_EQ (n, int32_t (i) * -1000003);
    }

    // Before this the version is 3 and the cursor stands at 9, the last value found; clearing
    // resets both to -1.
    r.clearValues();
    EXPECT_TRUE (r.getValues().empty());
    EXPECT_EQ (r.getChunkVersion(), -1);
    EXPECT_EQ (r.getLastFoundIndex(), -1);
}

using ChunkWriterTrace = HostServicesTest;

TEST_F (ChunkWriterTrace, SuccessfulWritesTraceNothing)
{
    // Without the services running, the list of traces would be empty whatever the writer did.
    startServices();
    AAX_CChunkDataParser p;
    p.storeDouble ("x", 1.0);
    int32_t rc = -1;
    write (p, &rc);
    EXPECT_EQ (rc, 0);
    EXPECT_TRUE (traces().empty());
}
