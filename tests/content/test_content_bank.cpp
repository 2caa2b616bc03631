/*
 * Tests reading sample content: ZIP files holding banks of items, opened through KalixContent.
 * Each test writes a file into a temporary folder, from raw bytes or with BankBuilder, opens it
 * and compares what comes back with known values. Data is reached along two paths: getItem returns
 * a heap block at once, which the caller frees, while loadItem returns a handle that stays empty
 * until streamUntilIdle has run. The ExternalFiles fixture covers items whose data sits in
 * separate files beside the content file, including names, sizes and file kinds that must be
 * refused.
 */
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"
#include "content/KalixFile.h"
#include "test_content_support.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <unistd.h>

using namespace contenttest;
using bankwriter::BankBuilder;
using bankwriter::Bytes;

namespace
{
// The put helpers overwrite bytes in a buffer that already has its full size; they don't grow it,
// so the offset plus the width must stay inside.
void put8 (Bytes& b, size_t at, int v) { b[at] = static_cast<uint8_t> (v); }
void put16 (Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t> (v);
    b[at + 1] = static_cast<uint8_t> (v >> 8);
}
// Shifts store the low byte first whatever the host's byte order: 0x04034b50 becomes 50 4b 03 04,
// the "PK" signature a ZIP header starts with.
void put32 (Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t> (i)] = static_cast<uint8_t> (v >> (8 * i));
}
// Copies the terminating zero too, so a text takes its length plus one byte.
void putText (Bytes& b, size_t at, const char* text) { std::memcpy (b.data() + at, text, std::strlen (text) + 1); }

// A content file written byte by byte from the format's tables, independent of the writer:
// one stored ZIP entry "Keys/005Hand" whose central header carries 4 extra and 2 comment bytes
// (the local header carries 6 extra bytes, so the bank starts at 30 + 12 + 6 = 48), holding a
// format-13 sample bank with one keymap item, two sample records and a shared block.
constexpr size_t bankAt = 48;
// XORed into stored sizes and offsets. XOR undoes itself, so the reader applies the same mask
// again, and a plain 0 is stored as the mask itself, not as zero bytes.
constexpr uint32_t sizeMask = 0x3C6197A4u, offsetMask = 0x71F28B05u;
const int16_t handFrames[4] = { 100, -100, 200, -200 };

// Builds the file from back-to-back parts, so changing one length moves what follows: local header
// 0 to 48, bank header 48 to 136, data block 136 to 296, keymap 296 to 488, sample 488 to 512,
// central directory 512 to 576, end record 576 to 598. The name lengths, the masked offsets and
// the end record must be changed along with it.
Bytes handWrittenContent()
{
    // Zero-filled, so a field not written below reads as 0. That includes the entry's size and
    // checksum fields in both ZIP headers, which opening must accept.
    Bytes f (598, 0);
    // Local header.
    put32 (f, 0, 0x04034b50u);
    put16 (f, 26, 12);
    // Differs on purpose from the 4 extra bytes in the central header. A reader that used the
    // central length would look for the bank at 30 + 12 + 4 = 46 and miss it.
    put16 (f, 28, 6);
    std::memcpy (f.data() + 30, "Keys/005Hand", 12);

    // Bank header (88 bytes).
    const size_t h = bankAt;
    put8 (f, h + 0, 'H');
    put8 (f, h + 1, 'y');
    put8 (f, h + 2, 'x'); // any third byte after 'H'
    put8 (f, h + 41, 'W');
    put8 (f, h + 48, 2);    // sample bank
    put8 (f, h + 50, 13);   // masked sizes and offsets
    // Counted from the start of the data block, like the table offsets below. With a block size of
    // 160 the shared block is the last 2 bytes.
    put32 (f, h + 80, 158); // shared block
    put32 (f, h + 84, 160); // data block size

    // Data block.
    const size_t d = h + 88;
    put32 (f, d + 0, 1);   // items
    put32 (f, d + 4, 128); // name table
    put32 (f, d + 8, 64);  // sample table
    put32 (f, d + 12, 2);  // sample records
    // Item record 0.
    put32 (f, d + 16 + 0, 13);
    put32 (f, d + 16 + 4, 19);
    // Data offsets count from the start of the bank, not of the file: 88 header bytes plus the
    // 160-byte data block give 248. The size 192 is three zones of 64 bytes.
    put32 (f, d + 16 + 16, 248 ^ offsetMask);
    put32 (f, d + 16 + 20, 192 ^ sizeMask);
    // The item's alternate data: offset and size decode to 0, meaning there is none. Leaving raw
    // zero bytes here would decode to the masks, a huge offset and size.
    put32 (f, d + 16 + 32, 0 ^ offsetMask);
    put32 (f, d + 16 + 36, 0 ^ sizeMask);
    // Sample records 0 (unused) and 1.
    put32 (f, d + 64 + 8, 0 ^ offsetMask);
    put32 (f, d + 64 + 12, 0 ^ sizeMask);
    // Sample 1 starts where the keymap ends, 248 + 192 = 440, and takes 24 bytes: a 16-byte header
    // and 4 frames of 2 bytes.
    put32 (f, d + 96 + 8, 440 ^ offsetMask);
    put32 (f, d + 96 + 12, 24 ^ sizeMask);
    // Name table: title 3 bytes in, name and text 1 byte after their offsets.
    putText (f, d + 128 + 3, "Hand Bank");
    putText (f, d + 128 + 14, "Keys");
    putText (f, d + 128 + 20, "two zones");
    put8 (f, d + 158, 3); // shared block tag

    // Keymap at bank offset 248: (59, 127), (69, 127), end (127, 127); both zones play sample 1.
    const size_t z = h + 248;
    // The upper limits sit in the top two bytes: 0x3B is 59 and 0x7F is 127. The word at offset 8
    // of a zone is its sample index.
    put32 (f, z + 0, 0x3B7F0000u);
    put32 (f, z + 8, 1);
    put32 (f, z + 64, 0x457F0000u);
    put32 (f, z + 64 + 8, 1);
    put32 (f, z + 128, 0x7F7F0000u);

    // Sample data at bank offset 440: 16-bit mono, A = 4 frames, B = 44100 Hz.
    const size_t s = h + 440;
    put32 (f, s + 4, 4);
    put32 (f, s + 8, 44100);
    put8 (f, s + 12, 1);
    put8 (f, s + 13, 2);
    // The cast keeps the two's complement bits, so -100 is stored as 9C FF.
    for (int i = 0; i < 4; ++i)
        put16 (f, s + 16 + 2 * static_cast<size_t> (i), static_cast<uint16_t> (handFrames[i]));

    // Central directory at 512 (46 + 12 name + 4 extra + 2 comment), end record at 576.
    const size_t c = 512;
    put32 (f, c, 0x02014b50u);
    put16 (f, c + 28, 12);
    put16 (f, c + 30, 4);
    put16 (f, c + 32, 2);
    put32 (f, c + 42, 0);
    std::memcpy (f.data() + c + 46, "Keys/005Hand", 12);
    put32 (f, 576, 0x06054b50u);
    put16 (f, 576 + 8, 1);
    put16 (f, 576 + 10, 1);
    // Size and offset of the central directory: 46 + 12 + 4 + 2 = 64 bytes at 512, which ends
    // exactly at this record.
    put32 (f, 576 + 12, 64);
    put32 (f, 576 + 16, 512);
    return f;
}

std::string writeBytes (const TempFolder& folder, const Bytes& bytes, const std::string& name = "Hand.big")
{
    const auto path = folder.file (name);
    bankwriter::writeFile (path, bytes);
    return path;
}
} // namespace

// Follows one item through its whole life: names, load, streaming, lookup by zone and by sample
// index, then unload until no memory is counted.
TEST (ContentBank, ReadsHandWrittenBankFromTheFormatTables)
{
    TempFolder folder;
    const auto path = writeBytes (folder, handWrittenContent());

    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    // getBank takes the bank number first and the type second, while the item calls take the type
    // first. The 5 comes from the digits in "005Hand", the 2 from header byte 48.
    auto* bank = content.getBank (5, 2);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getPosition(), 48);
    EXPECT_EQ (bank->getFormat(), 13);
    EXPECT_EQ (bank->getItemCount(), 1);
    EXPECT_EQ (bank->getSampleCount(), 2);
    // Index -1 stands for the bank itself: the name comes from the ZIP entry after its folder, the
    // text from the title in the name table.
    EXPECT_EQ (content.getItemName (2, 5, -1), "005Hand");
    EXPECT_EQ (bank->getItemText (-1), "Hand Bank");
    EXPECT_EQ (content.getItemName (2, 5, 0), "Keys");
    EXPECT_EQ (bank->getItemText (0), "two zones");
    EXPECT_EQ (content.getItemName (2, 5, 1), "");

    const uint8_t* shared = content.getSharedBlock (3);
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (*shared, 3);

    auto handle = content.loadItem (2, 5, 0, false);
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (dataOf (handle), nullptr); // nothing is read until a streaming pass runs
    ASSERT_GE (streamUntilIdle (content), 0);

    const uint8_t* keymap = dataOf (handle);
    ASSERT_NE (keymap, nullptr);
    // The 192 bytes must equal the file's, so loading may not rewrite the zones, for instance to
    // replace sample indexes by pointers.
    EXPECT_EQ (std::memcmp (keymap, handWrittenContent().data() + bankAt + 248, 192), 0);
    EXPECT_EQ (bank->getSampleReferenceCount (1), 2); // both zones name sample 1
    // Sample 1 is counted once although two zones refer to it: 192 for the keymap plus 24 for the
    // sample.
    EXPECT_EQ (content.getMemoryCount(), 192 + 24);

    // 60 lies above the first zone's limit of 59, so the search moves on to the second, whose
    // limits 69 and 127 cover 60 and 100.
    const uint8_t* zone = content.findZone (5, 0, 60, 100, keymap);
    EXPECT_EQ (zone, keymap + 64);

    const auto* sample = static_cast<const uint8_t*> (content.getItemData (2, 5, 1));
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample[13], 2);
    int16_t frames[4];
    std::memcpy (frames, sample + 16, sizeof (frames));
    EXPECT_EQ (std::memcmp (frames, handFrames, sizeof (frames)), 0);
    EXPECT_EQ (content.getItemData (2, 5, 0), nullptr); // record 0 is never used
    EXPECT_EQ (content.getItemData (2, 5, -1), nullptr);
    EXPECT_EQ (content.getItemData (2, 5, 2), nullptr);

    // Unloading, like loading, takes effect in the streaming pass. Dropping the keymap also
    // releases the sample its zones held, so both pointers become null and the count returns to 0.
    content.unloadItem (2, 5, 0, false);
    ASSERT_GE (streamUntilIdle (content), 0);
    EXPECT_EQ (dataOf (handle), nullptr);
    EXPECT_EQ (content.getItemData (2, 5, 1), nullptr);
    EXPECT_EQ (content.getMemoryCount(), 0);
}

// Alters one valid file per case, so acceptance depends on the altered bytes alone. The ZIP still
// opens in each case; a refused header shows up as a null bank.
TEST (ContentBank, HeaderCharactersAndFormatNumber)
{
    struct Case
    {
        const char* magic;
        int byte41;
        int format;
        bool accepted;
    };
    // After "Hy" the third byte is free, but "Mix" and "Mal" show that "Mil" must match in full.
    // Format 20 is the highest accepted. The byte is read as signed: -3 is stored as 0xFD, which
    // as unsigned 253 would be over the limit.
    const Case cases[] = {
        { "Hyx", 'W', 13, true },  { "Hy\xff", 'W', 13, true }, { "Mil", 'W', 13, true },  { "Wyp", 'W', 13, true },
        { "Mix", 'W', 13, false }, { "Xil", 'W', 13, false },   { "Mal", 'W', 13, false }, { "Mil", 'V', 13, false },
        { "Hyx", 'W', 20, true },  { "Hyx", 'W', 21, false },   { "Hyx", 'W', -3, true },
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.magic) + " format " + std::to_string (c.format));
        auto bytes = handWrittenContent();
        for (int i = 0; i < 3; ++i)
            bytes[bankAt + static_cast<size_t> (i)] = static_cast<uint8_t> (c.magic[i]);
        bytes[bankAt + 41] = static_cast<uint8_t> (c.byte41);
        bytes[bankAt + 50] = static_cast<uint8_t> (static_cast<int8_t> (c.format));
        const auto path = writeBytes (folder, bytes);

        KalixContent content;
        ASSERT_TRUE (content.open (path.c_str()));
        EXPECT_EQ (content.getBank (5, 2) != nullptr, c.accepted);
    }
}

// Reads the same two items from an unmasked and a masked bank. The first part checks the stored
// bytes and the rest the decoded data, so a writer and reader that both forgot the mask would
// still fail.
TEST (ContentBank, MaskedFormatWrittenByTheWriterReadsPlainValues)
{
    TempFolder folder;
    const Bytes patch { 'S', 't', 'S', 'S', 1, 2, 3, 4, 5, 6 };
    const Bytes other (300, 0x5A);
    for (int format : { 1, 13 })
    {
        SCOPED_TRACE (format);
        BankBuilder builder (1, "Patches", format);
        builder.addItem ("First", patch);
        // The item's own data is 300 bytes of 0x5A and its alternate is the patch, so the two
        // can't be confused when read back.
        builder.addItem ("Second", other, "", patch);
        const auto bank = builder.build();

        // The stored size of item 0 is masked exactly in format 13.
        uint32_t storedSize = 0;
        // Offset 88 + 16 + 20 = 124: bank header, data block header, then the size field of the
        // first item record. In format 13 the size 10 is stored as 0x3C6197AE.
        std::memcpy (&storedSize, bank.data() + 88 + 16 + 20, 4);
        EXPECT_EQ (storedSize, format == 13 ? (10u ^ sizeMask) : 10u);

        const auto path = writeContent (folder, { { "P/003Bank", bank, {} } }, "F" + std::to_string (format) + ".big");
        KalixContent content;
        ASSERT_TRUE (content.open (path.c_str()));

        // getItem hands over a block the caller must release with free, hence the deleter. The
        // index sits in the low bits, and bit 24 asks for the alternate data.
        std::unique_ptr<uint8_t, decltype (&std::free)> first (static_cast<uint8_t*> (content.getItem (1, 3, 0)), &std::free);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (Bytes (first.get(), first.get() + patch.size()), patch);

        std::unique_ptr<uint8_t, decltype (&std::free)> alternate (static_cast<uint8_t*> (content.getItem (1, 3, 1 | (1 << 24))),
                                                                   &std::free);
        ASSERT_NE (alternate, nullptr);
        EXPECT_EQ (Bytes (alternate.get(), alternate.get() + patch.size()), patch);

        // Bit 24 without an alternate reads the item's own data.
        std::unique_ptr<uint8_t, decltype (&std::free)> plain (static_cast<uint8_t*> (content.getItem (1, 3, 0 | (1 << 24))), &std::free);
        ASSERT_NE (plain, nullptr);
        EXPECT_EQ (plain.get()[0], 'S');

        EXPECT_EQ (content.getItem (1, 3, 2), nullptr);
        EXPECT_EQ (content.getItem (1, 3, 1 << 25), nullptr); // no sample records
    }
}

// Work for the streaming pass arises when the count goes from 0 to 1 or from 1 to 0. Steps in
// between, such as 1 to 2 and back, leave the bank idle.
TEST (ContentBank, ReferenceCountsRaiseGenerationsOnlyAtTheEdges)
{
    TempFolder folder;
    BankBuilder builder (2, "Keys");
    const int s = builder.addSample (
        bankwriter::encodeSample (bankwriter::sineWave (100, 1, 440.0, 44100), 1, 44100, bankwriter::SampleEncoding::pcm16));
    builder.addItem ("Map", bankwriter::encodeZoneTable ({ { 127, 127, 60, s, 100, 0 } }));
    const auto path = writeContent (folder, { { "S/000Keys", builder.build(), {} } });

    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    auto* bank = content.getBank (0, 2);
    ASSERT_NE (bank, nullptr);
    EXPECT_FALSE (content.hasStreamingWork());

    auto handle = content.loadItem (2, 0, 0, false);
    EXPECT_TRUE (content.hasStreamingWork());
    EXPECT_TRUE (bank->hasWork());
    ASSERT_GE (streamUntilIdle (content), 0);
    ASSERT_NE (dataOf (handle), nullptr);

    // A second reference changes no generation: nothing for the streaming pass to do.
    EXPECT_EQ (content.loadItem (2, 0, 0, false), handle);
    EXPECT_EQ (bank->getReferenceCount (0, false), 2);
    EXPECT_FALSE (content.hasStreamingWork());
    EXPECT_FALSE (bank->hasWork());

    // The return value tells whether this call dropped the last reference: 2 to 1 gives 0, 1 to 0
    // gives 1. A count already at 0 or an index out of range gives 0 as well.
    EXPECT_EQ (bank->unloadItem (0, false), 0);
    EXPECT_FALSE (bank->hasWork());
    EXPECT_EQ (bank->unloadItem (0, false), 1);
    EXPECT_EQ (bank->getReferenceCount (0, false), 0);
    EXPECT_TRUE (bank->hasWork());
    EXPECT_EQ (bank->unloadItem (0, false), 0); // never below 0
    EXPECT_EQ (bank->unloadItem (5, false), 0);
    EXPECT_EQ (content.loadItem (2, 0, 5, false), nullptr);
    EXPECT_EQ (content.loadItem (2, 0, -1, false), nullptr);
}

// An item can have a name and no data. Loading it gives null and must not leave work behind for
// the streaming pass.
TEST (ContentBank, ItemsWithoutDataHaveNoHandle)
{
    TempFolder folder;
    BankBuilder builder (3, "Waves");
    builder.addEmptyItem ("Nothing");
    const auto path = writeContent (folder, { { "W/001Waves", builder.build(), {} } });
    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    EXPECT_EQ (content.getItemName (3, 1, 0), "Nothing");
    EXPECT_EQ (content.loadItem (3, 1, 0, false), nullptr);
    EXPECT_FALSE (content.hasStreamingWork());
}

//==============================================================================
struct ExternalFiles : public ::testing::Test
{
    TempFolder folder;
    std::string path;
    Bytes payload { 1, 2, 3, 4, 5, 6, 7, 8, 9 };

    // An external item's file name is its index in three digits, a space, its name and an
    // extension chosen by the code: 1 fxp, 2 fxb, 3 tun, 4 phr. The seven empty slots move the
    // first external item to index 7, so the index in the file name is tested with something other
    // than 0.
    void SetUp() override
    {
        BankBuilder patches (1, "Ext");
        for (int i = 0; i < 7; ++i)
            patches.addEmptyItem ("Slot" + std::to_string (i));
        patches.addExternalItem ("Lead", 1);   // 7: "007 Lead.fxp"
        patches.addExternalItem ("Pad", 2);    // 8: "008 Pad.fxb"
        patches.addExternalItem ("Song", 4);   // 9: "009 Song.phr"
        patches.addExternalItem ("../Up", 1);  // 10
        patches.addExternalItem ("in/Sub", 1); // 11
        patches.addExternalItem ("Far", 1);    // 12: exists only in the current folder

        BankBuilder tunings (4, "Tunings");
        tunings.addExternalItem ("Tune", 3);  // 0: "000 Tune.tun"
        tunings.addExternalItem ("Empty", 3); // 1: no file

        path = writeContent (folder, { { "P/000Ext", patches.build(), {} }, { "T/002Tun", tunings.build(), {} } });

        bankwriter::writeFile (folder.file ("007 Lead.fxp"), bankwriter::makeFxp (payload));
        bankwriter::writeFile (folder.file ("008 Pad.fxb"), bankwriter::makeFxb (payload));
        bankwriter::writeFile (folder.file ("009 Song.phr"), payload);
        // Besides one valid note, the text has a CRLF ending, notes just outside 0 to 127 and a
        // line that doesn't parse; these must leave the other entries at 0.
        bankwriter::writeFile (folder.file ("000 Tune.tun"), std::string ("note 60=6010\r\nnote 128=5000\nnote -1=10\ngarbage\n"));

        // Files that names with a separator or ".." would reach.
        std::filesystem::create_directory (folder.file ("010 .."));
        bankwriter::writeFile (folder.file ("010 ../Up.fxp"), bankwriter::makeFxp (payload));
        std::filesystem::create_directory (folder.file ("011 in"));
        bankwriter::writeFile (folder.file ("011 in/Sub.fxp"), bankwriter::makeFxp (payload));
    }

    // The bank opened with each file factory in turn.
    void forEachFactory (const std::function<void (KalixContent&)>& body)
    {
        for (bool tlx : { false, true })
        {
            SCOPED_TRACE (tlx ? "TLX factory" : "default factory");
            KalixContent content;
            if (tlx)
                content.setFileFactory (new TLXKalixFileFactory());
            ASSERT_TRUE (content.open (path.c_str()));
            body (content);
        }
    }

    // Copies the block and frees it. The size comes from the caller, since getItem doesn't report
    // one, so the block must hold at least that many bytes. Null gives an empty result, which then
    // fails the comparison.
    static Bytes take (void* data, size_t size)
    {
        if (data == nullptr)
            return {};
        Bytes out (static_cast<uint8_t*> (data), static_cast<uint8_t*> (data) + size);
        std::free (data);
        return out;
    }
};

TEST_F (ExternalFiles, AreReadBesideTheContentFromTheirOffsets)
{
    forEachFactory (
        [&] (KalixContent& content)
        {
            EXPECT_EQ (take (content.getItem (1, 0, 7), payload.size()), payload);
            EXPECT_EQ (take (content.getItem (1, 0, 8), payload.size()), payload);
            EXPECT_EQ (take (content.getItem (1, 0, 9), payload.size()), payload);

            // A tuning comes back as a count word, 128, followed by 128 floats. Each is the note's
            // distance from its own number in semitones: 6010 cents give 6010 * 0.01 - 60 = 0.1,
            // and notes without a line stay 0.
            auto* words = static_cast<uint32_t*> (content.getItem (4, 2, 0));
            ASSERT_NE (words, nullptr);
            EXPECT_EQ (words[0], 128u);
            const auto* entries = reinterpret_cast<const float*> (words + 1);
            for (int n = 0; n < 128; ++n)
                EXPECT_EQ (entries[n], n == 60 ? 0.1f : 0.0f) << "note " << n;
            std::free (words);

            EXPECT_EQ (content.getItem (4, 2, 1), nullptr); // no such file
        });
}

// A tuning's cents are written and read with '.' in a host running in its user's locale (a comma
// as the decimal point): a file written anywhere reads the same.
TEST_F (ExternalFiles, TuningsReadTheSameInACommaLocale)
{
    testsupport::CommaLocale comma;
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    EXPECT_EQ (bankwriter::makeTuningText ({ { 60, 6012.5 } }), "note 60=6012.500000\n");
    // A parser that followed the locale would stop at the point and read 6012, giving 0.12 instead
    // of 0.125, and would take "6200,5" as 6200.5, giving 0.005 instead of 0. The space after the
    // equals sign must be accepted.
    bankwriter::writeFile (folder.file ("000 Tune.tun"), std::string ("note 60=6012.5\nnote 61= 6087.25\nnote 62=6200,5\n"));

    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    auto* words = static_cast<uint32_t*> (content.getItem (4, 2, 0));
    ASSERT_NE (words, nullptr);
    const auto* entries = reinterpret_cast<const float*> (words + 1);
    EXPECT_EQ (entries[60], 0.125f);
    EXPECT_EQ (entries[61], (float) (6087.25 * 0.01 - 61));
    EXPECT_EQ (entries[62], 0.0f); // a comma ends the number: 6200 cents
    std::free (words);
}

// Once loaded, a tuning stays: unloading leaves its count at 1 and creates no streaming work.
TEST_F (ExternalFiles, TuningsStreamAndIgnoreUnloads)
{
    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    auto handle = content.loadItem (4, 2, 0, false);
    ASSERT_GE (streamUntilIdle (content), 0);
    ASSERT_NE (dataOf (handle), nullptr);
    // Skips the 4-byte count in front of the entries.
    EXPECT_EQ (reinterpret_cast<const float*> (dataOf (handle) + 4)[60], 0.1f);
    EXPECT_EQ (content.getMemoryCount(), 0); // external codes are not counted as sizes

    content.unloadItem (4, 2, 0, false);
    EXPECT_FALSE (content.hasStreamingWork());
    EXPECT_EQ (content.getBank (2, 4)->getReferenceCount (0, false), 1);
}

TEST_F (ExternalFiles, NamesThatLeaveTheFolderAreRefused)
{
    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    EXPECT_EQ (content.getItem (1, 0, 10), nullptr);
    EXPECT_EQ (content.getItem (1, 0, 11), nullptr);
}

TEST_F (ExternalFiles, AreNotLookedForInTheCurrentFolder)
{
    TempFolder elsewhere;
    bankwriter::writeFile (elsewhere.file ("012 Far.fxp"), bankwriter::makeFxp (payload));
    char previous[4096];
    ASSERT_NE (::getcwd (previous, sizeof (previous)), nullptr);
    ASSERT_EQ (::chdir (elsewhere.path.c_str()), 0);

    KalixContent content;
    const bool opened = content.open (path.c_str());
    // The current folder belongs to the whole process, so results are only stored here and checked
    // after it is restored; a failing ASSERT in between would leave later tests in the wrong
    // folder. Item 7 shows that files beside the content are still found.
    void* far = content.getItem (1, 0, 12);
    void* lead = content.getItem (1, 0, 7);
    ASSERT_EQ (::chdir (previous), 0);

    EXPECT_TRUE (opened);
    EXPECT_EQ (far, nullptr);
    EXPECT_NE (lead, nullptr);
    std::free (far);
    std::free (lead);
}

// Files beside a bank are read to limits of their own: a file of a kind the bank reads whole is
// refused over maxExternalFileBytes, unread; a tuning is read to maxTuningLines lines. Nothing
// there blocks the streaming thread or reads without end.
TEST_F (ExternalFiles, FilesBesideTheBankAreReadWithinTheirLimits)
{
    const auto phrase = folder.file ("009 Song.phr"), tuning = folder.file ("000 Tune.tun");
    // Also clears the ".fifo" and ".gone" names next to each file, so one hostile case can't
    // affect the next. remove_all accepts names that don't exist.
    const auto removeBoth = [&]
    {
        for (const auto& name : { phrase, tuning })
            for (const auto* made : { "", ".fifo", ".gone" })
                std::filesystem::remove_all (name + made);
    };
    // Fills the allowed number of lines with note 60, then adds one more for note 61. If that line
    // were read, its entry would be 6200 * 0.01 - 61 = 1 instead of 0.
    std::string manyLines;
    for (int line = 0; line < ContentBankFormat::maxTuningLines; ++line)
        manyLines += "note 60=6010\n";
    manyLines += "note 61=6200\n";

    forEachFactory (
        [&] (KalixContent& content)
        {
            // Sparse: the room on the disk is not taken.
            const int64_t limit = ContentBankFormat::maxExternalFileBytes;
            // The limit itself is still allowed; one byte more is refused.
            for (const int64_t size : { limit, limit + 1 })
            {
                std::filesystem::resize_file (phrase, (std::uintmax_t) size);
                void* data = content.getItem (1, 0, 9);
                EXPECT_EQ (data != nullptr, size <= limit) << size;
                std::free (data);
            }

            bankwriter::writeFile (tuning, manyLines);
            auto* words = static_cast<uint32_t*> (content.getItem (4, 2, 0));
            ASSERT_NE (words, nullptr);
            const auto* entries = reinterpret_cast<const float*> (words + 1);
            EXPECT_EQ (entries[60], 0.1f);
            EXPECT_EQ (entries[61], 0.0f); // past the last line read
            std::free (words);

            for (const auto& hostile : testsupport::hostileFiles())
            {
                SCOPED_TRACE (hostile.what);
                removeBoth();
                ASSERT_TRUE (hostile.make (phrase) && hostile.make (tuning));
                EXPECT_EQ (content.getItem (1, 0, 9), nullptr);
                EXPECT_EQ (content.getItem (4, 2, 0), nullptr);
            }
            removeBoth();
            // The second factory's pass starts with resize_file, which needs the phrase file to
            // exist. The tuning is written anew inside the body.
            bankwriter::writeFile (phrase, payload);
        });
}
