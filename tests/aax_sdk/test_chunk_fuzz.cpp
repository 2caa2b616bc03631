// Chunks come from the host's saved projects: truncated and corrupted ones must be read without
// touching a byte outside the data area (this file runs under AddressSanitizer and UBSan, and
// every record is allocated with exactly its data area).
#include "ChunkTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace chunktest;

namespace
{
// A chunk with every kind of record, texts of every padding, and an unknown prefix.
Bytes sampleChunk()
{
    return mark + text ("d_gain") + zeros (1) + Bytes { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 } + text ("l_ab") + zeros (3)
           + Bytes { 0xFF, 0xFF, 0xFF, 0xFE } + text ("r_t") + text ("xyz") + text ("r_u") + text ("ab") + zeros (1) + text ("r_v")
           + text ("abcd") + zeros (3) + text ("f_f") + Bytes { 0x3F, 0x80, 0, 0 } + text ("s_s") + Bytes { 0x12, 0x34, 0, 0 }
           + text ("q_unknown") + zeros (2) + text ("l_last") + zeros (1) + Bytes { 0, 0, 0, 9 };
}

// What a reader of the chunk does: look every value up, then write the values again and read
// that back. Values the writer keeps must come back unchanged.
void exercise (AAX_CChunkDataParser& parser)
{
    const auto values = parser.getValues();

    for (const auto& v : values)
    {
        double d = 0.0;
        int32_t n = 0;
        AAX_CString s;
        parser.lookUpDouble (v.name.get(), &d);
        parser.lookUpInt32 (v.name.get(), &n);
        parser.lookUpString (v.name.get(), &s);
    }

    int32_t rc = -1;
    const auto rewritten = write (parser, &rc);
    ASSERT_EQ (rc, 0);
    ASSERT_EQ (rewritten.size(), static_cast<size_t> (parser.computeChunkSize()));

    ChunkRecord again (rewritten);
    AAX_CChunkDataParser reread;
    reread.readChunk (again.record());

    std::vector<const ChunkValue*> kept;
    for (const auto& v : values)
        if (v.type >= chunkValueFloat && v.type <= chunkValueText)
            kept.push_back (&v);

    ASSERT_EQ (reread.getValues().size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        const auto& r = reread.getValues()[i];
        EXPECT_EQ (r.type, kept[i]->type);
        EXPECT_EQ (r.name.stdString(), kept[i]->name.stdString());
        EXPECT_EQ (r.number, kept[i]->number);
        EXPECT_EQ (r.text.stdString(), kept[i]->text.stdString());
    }
}

void readAndExercise (const Bytes& data)
{
    ChunkRecord r (data);
    AAX_CChunkDataParser parser;
    parser.readChunk (r.record());
    exercise (parser);
}
} // namespace

TEST (ChunkFuzz, SampleReadsCompletely)
{
    ChunkRecord r (sampleChunk());
    AAX_CChunkDataParser parser;
    parser.readChunk (r.record());
    ASSERT_EQ (parser.getValues().size(), 9u);
    EXPECT_EQ (parser.getValues()[7].type, chunkValueUnknown);
    EXPECT_STREQ (parser.getValues()[8].name.get(), "last");
    exercise (parser);
}

TEST (ChunkFuzz, EveryTruncationReadsAPrefixOfTheValues)
{
    const auto full = sampleChunk();

    for (size_t length = 0; length <= full.size(); ++length)
    {
        SCOPED_TRACE (length);
        const Bytes cut (full.begin(), full.begin() + long (length));
        ChunkRecord r (cut);
        AAX_CChunkDataParser parser;
        parser.readChunk (r.record());

        // A cut never invents a value: what is read is the start of the full list.
        ChunkRecord whole (full);
        AAX_CChunkDataParser complete;
        complete.readChunk (whole.record());
        ASSERT_LE (parser.getValues().size(), complete.getValues().size());
        for (size_t i = 0; i < parser.getValues().size(); ++i)
            EXPECT_EQ (parser.getValues()[i].name.stdString(), complete.getValues()[i].name.stdString());

        exercise (parser);
    }
}

TEST (ChunkFuzz, CorruptedBytesAndSizesAreReadSafely)
{
    std::mt19937 random (20261212);
    const auto full = sampleChunk();

    for (int round = 0; round < 3000; ++round)
    {
        SCOPED_TRACE (round);
        auto data = full;

        // Damage: flipped bytes, zeros removed or added, a random cut.
        const int flips = int (random() % 8);
        for (int i = 0; i < flips; ++i)
        {
            const auto at = random() % data.size();
            switch (random() % 4)
            {
                case 0: data[at] = static_cast<unsigned char> (random()); break;
                case 1: data[at] = 0; break;
                case 2: data[at] = static_cast<unsigned char> ("dflsrq"[random() % 6]); break;
                default: data[at] = 'x'; break;
            }
        }

        if (random() % 2 == 0)
            data.resize (random() % (data.size() + 1));

        readAndExercise (data);
    }
}

TEST (ChunkFuzz, RandomBytesBehindAValidMark)
{
    std::mt19937 random (7);

    for (int round = 0; round < 2000; ++round)
    {
        SCOPED_TRACE (round);
        Bytes data = mark;
        const size_t length = random() % 600;
        for (size_t i = 0; i < length; ++i)
            data.push_back (random() % 3 == 0 ? 0 : static_cast<unsigned char> (random()));

        readAndExercise (data);
    }
}

TEST (ChunkFuzz, SizeFieldsBelowTheMarkGiveNoValues)
{
    for (int32_t size : { INT32_MIN, -1, 0, 1, 2, 3 })
    {
        ChunkRecord r (sampleChunk());
        r.record()->dataSize = size;
        AAX_CChunkDataParser parser;
        parser.readChunk (r.record());
        EXPECT_TRUE (parser.getValues().empty()) << size;
    }
}
