// Truncated and corrupted content files must be refused or read safely, never read out of
// bounds (this file runs under AddressSanitizer in the sanitizer build).
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"
#include "test_content_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace contenttest;
using bankwriter::BankBuilder;
using bankwriter::Bytes;
using bankwriter::SampleEncoding;

namespace
{
// Builds the bank that most tests here damage. It holds one tone in all three encodings, an item
// with a text and an alternate zone table, and a plain item. Zones are listed by rising upper note
// and each table closes with 127/127, so a lookup for any note ends in some zone.
Bytes sampleBank (int format)
{
    BankBuilder b (2, "Fuzz Samples", format);
    const auto tone = bankwriter::sineWave (40, 2, 1000.0, 8000);
    const int s1 = b.addSample (bankwriter::encodeSample (tone, 2, 8000, SampleEncoding::delta, 10));
    const int s2 = b.addSample (bankwriter::encodeSample (tone, 2, 8000, SampleEncoding::pcm16));
    // The tone has 40 stereo frames, and encoding its 80 values as one channel makes a mono sample
    // of 80 frames, which covers the zone's 20.
    const int s3 = b.addSample (bankwriter::encodeSample (tone, 1, 8000, SampleEncoding::float32));
    b.addItem ("Map", bankwriter::encodeZoneTable ({ { 40, 64, 36, s1, 40, 10 }, { 80, 127, 60, s2, 40, 0 }, { 127, 127, 90, s3, 20, 0 } }),
               "text", bankwriter::encodeZoneTable ({ { 127, 127, 60, s3, 20, 0 } }));
    b.addItem ("Second", bankwriter::encodeZoneTable ({ { 127, 127, 60, s2, 40, 0 } }));
    b.setSharedBlock ({ 2, 9, 9, 9 });
    return b.build();
}

// An undamaged companion bank: one item with 40 bytes of its own and one external item that is
// given none.
Bytes patchBank()
{
    BankBuilder b (1, "Fuzz Patches");
    b.addItem ("Patch", Bytes (40, 7), "t");
    b.addExternalItem ("Ext", 1);
    return b.build();
}

// Everything a user of the archive does with a bank.
void exercise (KalixContent& content)
{
    std::vector<ContentDataHandle> handles, keymaps;
    for (int type = 1; type <= 6; ++type)
        for (int bank = 0; bank < 128; ++bank)
        {
            auto* b = content.getBank (bank, type);
            if (b == nullptr)
                continue;
            char name[64];
            // The range runs one step past both ends. For a bank of two items the indices are -1,
            // 0, 1 and 2, so the bounds checks are tried on each side.
            for (int i = -1; i <= b->getItemCount(); ++i)
            {
                content.getItemName (type, bank, i, name, sizeof (name));
                b->getItemText (i, name, sizeof (name));
                // getItem hands over a block that the caller must free. A refused index may give
                // null, which free accepts.
                std::free (content.getItem (type, bank, i));
                // The next two calls repeat the request with bit 24 or bit 25 set above the index.
                // For index -1 both bits are already set, so nothing changes there.
                std::free (content.getItem (type, bank, i | (1 << 24)));
                std::free (content.getItem (type, bank, i | (1 << 25)));
                for (bool alt : { false, true })
                    if (auto h = content.loadItem (type, bank, i, alt))
                    {
                        handles.push_back (h);
                        if (type == 2)
                            keymaps.push_back (h); // zone tables are searched in sample banks only
                    }
            }
        }

    // The references are all taken before streaming starts, so loading happens here and the
    // handles can be read afterwards. The result is ignored, as the callers check what they need
    // themselves.
    streamUntilIdle (content, 200);

    for (auto h : keymaps)
    {
        const uint8_t* table = dataOf (h);
        // A handle says only that a reference was accepted. Its data stays null when the item
        // could not be loaded from the damaged bank.
        if (table == nullptr)
            continue;
        for (int note : { 0, 40, 60, 127 })
        {
            const uint8_t* zone = content.findZone (0, 0, note, 100, table);
            // A fatal assertion leaves only this function, not the test that called it, and needs
            // a function returning void.
            ASSERT_NE (zone, nullptr);
            // The index comes straight from a table that may be damaged, so it can have any value.
            // It is passed on unchecked to make getItemData do the range check.
            const int32_t sampleIndex = ContentBankFormat::readI32 (zone + ContentBankFormat::Zone::sampleIndex);
            if (const auto* data = static_cast<const uint8_t*> (content.getItemData (2, 3, sampleIndex)))
            {
                // The volatile target keeps the compiler from dropping the read, so
                // AddressSanitizer gets to see the access to the sample's header.
                volatile uint8_t sink = data[ContentBankFormat::Sample::format];
                (void) sink;
            }
        }
    }
    // References are dropped until each count reaches zero, not once per remembered handle, so
    // this works without knowing which of the loads above were counted.
    for (int bank = 0; bank < 128; ++bank)
        for (int type = 1; type <= 6; ++type)
            if (auto* b = content.getBank (bank, type))
                for (int i = 0; i < b->getItemCount(); ++i)
                    for (bool alt : { false, true })
                        while (b->getReferenceCount (i, alt) > 0)
                        {
                            // The archive keeps tunings and drawbar sets: drop those at the bank.
                            if (type == 4 || type == 5)
                                b->unloadItem (i, alt);
                            else
                                content.unloadItem (type, bank, i, alt);
                        }
    // Dropping references alone does not finish the clean-up. This second run lets the archive
    // work through what the drops left to do, after which callers can expect a memory count of 0.
    streamUntilIdle (content, 200);
}
} // namespace

TEST (ContentFuzz, TruncatedBanksAreRefusedOrReadSafely)
{
    TempFolder folder;
    for (int format : { 1, 13 })
    {
        const auto bank = sampleBank (format);
        // Every length up to 600 is tried, then every 37th. In format 1 the header, counts and
        // records end at 88 + 16 + 2 * 48 + 3 * 32 = 296, so each possible cut through them is
        // covered, while the data behind is only sampled.
        for (size_t length = 0; length <= bank.size(); length += (length < 600 ? 1 : 37))
        {
            SCOPED_TRACE (length);
            const Bytes cut (bank.begin(), bank.begin() + static_cast<long> (length));
            // The container is built around the shortened bank, so the container itself is
            // consistent and only the bank reader meets the cut.
            const auto path = writeContent (folder, { { "S/003Cut", cut, {} }, { "P/004Patch", patchBank(), {} } });
            KalixContent content;
            ASSERT_TRUE (content.open (path.c_str()));
            // A bank cut inside its header or data block is refused; one cut later keeps its
            // directory and loses the data that no longer fits.
            if (length < 88 + 16)
            {
                // The limit is 104 bytes: the 88-byte header and the 16 bytes that open the data
                // block. No verdict is asserted for longer cuts, only that using them does no
                // harm.
                EXPECT_EQ (content.getBank (3, 2), nullptr);
            }
            // One damaged bank must not take its intact neighbour with it.
            EXPECT_NE (content.getBank (4, 1), nullptr);
            exercise (content);
            // The archive is checked at every length, so a block leaked by one particular cut
            // shows up under that length in the trace.
            EXPECT_EQ (content.getMemoryCount(), 0);
        }
    }
}

TEST (ContentFuzz, TruncatedContainersAreRefusedOrReadSafely)
{
    TempFolder folder;
    const auto whole = bankwriter::buildContainer ({ { "S/003Samples", sampleBank (1), {} }, { "P/004Patch", patchBank(), {} } });
    // The full length is left out, because an uncut container would open and break the expectation
    // below.
    for (size_t length = 0; length < whole.size(); length += 13)
    {
        SCOPED_TRACE (length);
        const auto path = folder.file ("cut.big");
        bankwriter::writeFile (path, Bytes (whole.begin(), whole.begin() + static_cast<long> (length)));
        KalixContent content;
        EXPECT_FALSE (content.open (path.c_str())); // the end record is gone
        // An archive whose open failed must still answer calls without harm, so it goes through
        // the same use as a good one.
        exercise (content);
    }
}

TEST (ContentFuzz, CorruptedBytesAreRefusedOrReadSafely)
{
    TempFolder folder;
    // The seed is fixed and mt19937 gives the same sequence everywhere, so a failure can be
    // repeated. The generator runs on across rounds and formats, so reaching a given round means
    // running from the start.
    std::mt19937 random (20261212);
    for (int format : { 1, 13 })
    {
        const auto whole = bankwriter::buildContainer ({ { "S/003Samples", sampleBank (format), {} }, { "P/004Patch", patchBank(), {} } });
        for (int round = 0; round < 1000; ++round)
        {
            SCOPED_TRACE (round);
            auto bytes = whole;
            // Gives 1 to 8 changes. Two of them may hit the same byte, and an equal bit flipped
            // twice is restored.
            const int flips = 1 + static_cast<int> (random() % 8);
            for (int i = 0; i < flips; ++i)
            {
                const size_t at = random() % bytes.size();
                // Mostly single bits; sometimes a whole byte set to an extreme.
                if (random() % 4 == 0)
                    bytes[at] = (random() % 2) ? 0xFF : 0x80;
                else
                    bytes[at] ^= static_cast<uint8_t> (1u << (random() % 8));
            }
            const auto path = folder.file ("corrupt.big");
            // The bytes change after the container was built, so the damage can fall on the
            // container's own records and checksums as well as on the banks.
            bankwriter::writeFile (path, bytes);
            KalixContent content;
            // The result is not checked, since whether the container still opens depends on where
            // the changes fell. The test passes when nothing in the use below fails or trips the
            // sanitizer.
            content.open (path.c_str());
            exercise (content);
        }
    }
}

TEST (ContentFuzz, OutOfRangeFieldsRefuseTheBank)
{
    // Field offsets from the data block's start (88 bytes into the bank), and what is written.
    struct Case
    {
        const char* what;
        // Counted from the bank's first byte: 80 and 84 lie in the header, and 88 + n lies n bytes
        // into the data block.
        size_t at;
        // Unsigned so that negative fields can be written as bit patterns: 0xFFFFFFFE reads back
        // as -2 in a signed 32-bit field. Large values are simply far past the end; 0x01000000
        // item records of 48 bytes would take 805306368 bytes.
        uint32_t value;
    };
    const auto good = sampleBank (1);
    const Case cases[] = {
        { "data size beyond the file", 84, 0x7FFFFFF0u },
        { "negative data size", 84, 0xFFFFFFF0u },
        { "data size below the counts", 84, 8 },
        { "negative item count", 88 + 0, 0xFFFFFFFFu },
        { "item records beyond the block", 88 + 0, 0x01000000u },
        { "name table beyond the block", 88 + 4, 0x00100000u },
        { "negative name table", 88 + 4, 0x80000000u },
        { "sample table beyond the block", 88 + 8, 0x00100000u },
        { "negative sample count", 88 + 12, 0xFFFFFFFEu },
        { "sample records beyond the block", 88 + 12, 0x00100000u },
        { "shared block beyond the block", 80, 0x00100000u },
        { "negative shared block", 80, 0xFFFFFF00u },
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh copy for each case keeps the faults apart, so a refusal can be put down to the
        // one field named in the trace.
        auto bank = good;
        // The field is changed before the container is built, so the container's checksum matches
        // the changed bytes and the refusal has to come from the bank reader.
        ContentBankFormat::writeU32 (bank.data() + c.at, c.value);
        const auto path = writeContent (folder, { { "S/003Bad", bank, {} } });
        KalixContent content;
        ASSERT_TRUE (content.open (path.c_str()));
        EXPECT_EQ (content.getBank (3, 2), nullptr);
    }
}

TEST (ContentFuzz, BadItemAndSampleRecordsGiveNoData)
{
    const auto good = sampleBank (1);
    // Item 0's record starts 16 bytes into the data block; sample record 1 after the 2 items.
    const size_t item0 = 88 + 16, sample1 = 88 + 16 + 2 * 48 + 32;
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        // Says whether item 0's data is there after streaming; sampleLoads says the same for
        // sample 1. A bad item record makes both false, because the samples are loaded through the
        // zone table and without it nothing asks for them.
        bool itemLoads;
        bool sampleLoads;
    };
    const Case cases[] = {
        { "negative item size", item0 + 20, 0xFFFFFF00u, false, false },
        { "item beyond the file", item0 + 16, 0x7FFF0000u, false, false },
        { "negative item offset", item0 + 16, 0xFFFFFFF0u, false, false },
        { "item name offset beyond the table", item0 + 0, 0x7FFFFFFFu, true, true },
        { "sample beyond the file", sample1 + 8, 0x7FFF0000u, true, false },
        { "negative sample size", sample1 + 12, 0x80000000u, true, false },
        { "sample shorter than its header", sample1 + 12, 12u, true, false },
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bank = good;
        ContentBankFormat::writeU32 (bank.data() + c.at, c.value);
        const auto path = writeContent (folder, { { "S/003Bad", bank, {} } });
        KalixContent content;
        ASSERT_TRUE (content.open (path.c_str()));
        // Unlike a bad count or table offset, a bad single record leaves the bank usable.
        ASSERT_NE (content.getBank (3, 2), nullptr);
        auto handle = content.loadItem (2, 3, 0, false);
        streamUntilIdle (content);
        EXPECT_EQ (dataOf (handle) != nullptr, c.itemLoads);
        EXPECT_EQ (content.getItemData (2, 3, 1) != nullptr, c.sampleLoads);
        // Only the case that changes the name offset has this position. The name then reads as
        // empty, while the item's data still loads.
        if (c.at == item0)
        {
            EXPECT_EQ (content.getItemName (2, 3, 0), "");
        }
        // The reference is given back even when no data arrived, and the count below shows that a
        // failed load leaves nothing allocated.
        content.unloadItem (2, 3, 0, false);
        streamUntilIdle (content);
        EXPECT_EQ (content.getMemoryCount(), 0);
    }
}

TEST (ContentFuzz, SampleDataThatPromisesMoreThanItHoldsIsNotLoaded)
{
    TempFolder folder;
    BankBuilder b (2, "Samples");
    auto pcm = bankwriter::encodeSample (std::vector<float> (10, 0.1f), 1, 44100, SampleEncoding::pcm16);
    // The sample holds 16 + 10 * 2 = 36 bytes, while 11 mono frames would need 38.
    ContentBankFormat::writeI32 (pcm.data() + ContentBankFormat::Sample::wordA, 11); // one frame too many
    auto delta = bankwriter::encodeSample (std::vector<float> (10, 0.1f), 2, 44100, SampleEncoding::delta);
    // Ten values in two channels make 5 frames and 16 + 512 + 10 = 538 bytes. With three channels
    // the tables alone would end at 16 + 768 = 784, past the end of the sample.
    delta[ContentBankFormat::Sample::channels] = 3;
    // The control: it sits in the same zone table as the two bad samples and must load in spite of
    // them.
    auto good = bankwriter::encodeSample (std::vector<float> (10, 0.1f), 1, 44100, SampleEncoding::delta);
    const int s1 = b.addSample (pcm), s2 = b.addSample (delta), s3 = b.addSample (good);
    b.addItem ("Map",
               bankwriter::encodeZoneTable ({ { 40, 127, 60, s1, 10, 0 }, { 80, 127, 60, s2, 10, 0 }, { 127, 127, 60, s3, 10, 0 } }));
    const auto path = writeContent (folder, { { "S/003Bad", b.build(), {} } });

    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    auto handle = content.loadItem (2, 3, 0, false);
    // Going idle matters here, because a refused sample that stayed on the work list would keep
    // streaming busy and give -1.
    ASSERT_GE (streamUntilIdle (content), 0);
    ASSERT_NE (dataOf (handle), nullptr);
    EXPECT_EQ (content.getItemData (2, 3, s1), nullptr);
    EXPECT_EQ (content.getItemData (2, 3, s2), nullptr);
    EXPECT_NE (content.getItemData (2, 3, s3), nullptr);
    EXPECT_EQ (content.getBank (3, 2)->getSampleReferenceCount (s1), 0);
}
