/*
 * Tests the content archive, which indexes the banks of a ZIP-style container by type and number,
 * streams their items and samples in steps, and frees replaced objects once they are due.
 * Containers are built in memory, some of them damaged, then written to a temporary folder and
 * opened. Loading an item returns a handle at once; its data appears after streaming steps, first
 * the keymap and then the samples it names, and unloading frees them in that order too. Zone
 * lookup, the disposal queue and the audio buses are tested without opening a file.
 */
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"
#include "test_content_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

using namespace contenttest;
using bankwriter::BankBuilder;
using bankwriter::Bytes;
using bankwriter::SampleEncoding;

namespace
{
// Builds a very small bank: type 1 with one 16-byte item. Title and item name are free, so a test
// can tell which of several banks was taken.
Bytes patchBank (const std::string& title, const std::string& itemName)
{
    BankBuilder b (1, title);
    b.addItem (itemName, Bytes (16, 1));
    return b.build();
}
} // namespace

TEST (ContentArchive, DirectoryIndexesBanksByTypeAndNumber)
{
    TempFolder folder;
    Bytes badHeader = patchBank ("Bad", "Bad");
    // One changed header byte must be enough to have the bank refused.
    badHeader[41] = 'X';
    // The types run from 1 to 6, so a bank of type 7 must be refused even with an undamaged
    // header.
    BankBuilder typeSeven (7, "Seven");
    typeSeven.addItem ("x", Bytes (8, 0));

    // Eleven entries, of which four are not named as banks: 128 is out of range, 12 and 12x lack
    // three digits, and 006 lies outside a folder. Either slash may separate the folder.
    const auto path =
        writeContent (folder, {
                                  { "a/005First", patchBank ("A", "from a"), {} },
                                  { "b/005Second", patchBank ("B", "from b"), {} },
                                  { "c/128Big", patchBank ("C", "c"), {} },
                                  { "d/12", patchBank ("D", "d"), {} },
                                  { "e/12x", patchBank ("E", "e"), {} },
                                  { "006NoFolder", patchBank ("F", "f"), {} },
                                  { "g\\007Back", patchBank ("G", "from g"), { 1, 2, 3, 4, 5 } }, // an extra field moves the bank
                                  { "h/008Bad", badHeader, {} },
                                  { "i/009Seven", typeSeven.build(), {} },
                                  { "j/000Zero", patchBank ("J", "j"), {} },
                                  { "k/127Last", patchBank ("K", "k"), {} },
                              });

    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    EXPECT_EQ (content.getContentPath(), path);

    // Both a and b claim number 5; the first in the directory wins. Index -1 asks for the bank's
    // own entry name without its folder.
    EXPECT_EQ (content.getItemName (1, 5, 0), "from a");
    EXPECT_EQ (content.getItemName (1, 5, -1), "005First");
    EXPECT_EQ (content.getItemName (1, 7, 0), "from g");
    EXPECT_EQ (content.getItemName (1, 0, 0), "j");
    EXPECT_EQ (content.getItemName (1, 127, 0), "k");

    int banks = 0;
    for (int type = 1; type <= 6; ++type)
        for (int b = 0; b < 128; ++b)
            banks += content.getBank (b, type) != nullptr;
    EXPECT_EQ (banks, 4); // 005, 007, 000, 127

    // Numbers just outside 0 to 127 and types just outside 1 to 6 give null or an empty name, so
    // callers may ask without checking the range first.
    EXPECT_EQ (content.getBank (128, 1), nullptr);
    EXPECT_EQ (content.getBank (-1, 1), nullptr);
    EXPECT_EQ (content.getBank (5, 0), nullptr);
    EXPECT_EQ (content.getBank (5, 7), nullptr);
    EXPECT_EQ (content.getItemName (1, 128, 0), "");
    EXPECT_EQ (content.getItemName (2, 5, 0), "");
    EXPECT_EQ (content.getItem (1, 9, 0), nullptr);
    EXPECT_EQ (content.loadItem (1, -1, 0, false), nullptr);

    // Seven entries are named as banks; the damaged header and the unknown type are refused
    // (the second 005 is a duplicate, not damaged), and the user is told.
    EXPECT_EQ (content.getProblem(), "2 of its 7 banks fail their checks (the first is \"008Bad\")");
}

// The reason a file or some of its banks are refused, in words for the user; none for a file
// whose every bank is taken.
TEST (ContentArchive, OpenSaysWhyAFileOrItsBanksAreRefused)
{
    TempFolder folder;
    const auto good = bankwriter::buildContainer ({ { "a/001A", patchBank ("A", "a"), {} }, { "b/002B", patchBank ("B", "b"), {} } });
    auto badSignature = good;
    // The end record is the last 22 bytes when it carries no comment, so this spoils the first
    // byte of its signature.
    badSignature[badSignature.size() - 22] = 'Q';
    auto outside = good;
    outside[outside.size() - 3] = 0x7f; // the high byte of the directory's offset
    auto fewerEntries = good;
    fewerEntries[fewerEntries.size() - 14] = 5; // five entries promised, two there
    auto damagedBank = bankwriter::buildContainer ({ { "a/001A", patchBank ("A", "a"), {} }, { "b/002B", Bytes (20, 0), {} } });

    struct Case
    {
        const char* name;
        // No value means that the file is not created at all; an empty value creates a file of
        // zero bytes.
        std::optional<Bytes> bytes;
        // A file can open and still have a problem to report: refused banks are left out and the
        // others stay usable.
        bool opens;
        std::string problem;
    };
    const Case cases[] = {
        { "good.big", good, true, "" },
        { "missing.big", std::nullopt, false, "it cannot be opened (No such file or directory)" },
        { "empty.big", Bytes(), false, "it is empty" },
        { "short.big", Bytes { 'P', 'K' }, false, "it is too short to be a content file (2 bytes)" },
        { "text.big", Bytes (100, 'x'), false, "it has no bank directory at its end (cut short, damaged, or not a content file)" },
        { "signature.big", badSignature, false, "it has no bank directory at its end (cut short, damaged, or not a content file)" },
        { "outside.big", outside, false, "its bank directory points outside the file" },
        { "fewer.big", fewerEntries, true, "its bank directory ends after 2 of 5 entries" },
        { "damaged.big", damagedBank, true, "1 of its 2 banks fail their checks (the first is \"002B\")" },
        { "nobanks.big", bankwriter::buildContainer ({ { "readme.txt", Bytes (10, 'r'), {} } }), true, "it holds no banks" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = folder.file (c.name);
        if (c.bytes)
            bankwriter::writeFile (path, *c.bytes);
        // A new archive for each case keeps one case's problem text out of the next.
        KalixContent content;
        EXPECT_EQ (content.open (path.c_str()), c.opens);
        EXPECT_EQ (content.getProblem(), c.problem);
    }

    // The exact words for a folder are left open; some reason must be given.
    KalixContent folderAsFile;
    EXPECT_FALSE (folderAsFile.open (folder.path.c_str()));
    EXPECT_FALSE (folderAsFile.getProblem().empty());
    KalixContent noPath;
    EXPECT_FALSE (noPath.open (""));
    EXPECT_EQ (noPath.getProblem(), "its path is empty or too long");
}

TEST (ContentArchive, OpenFailsForMissingOrUnreadableFiles)
{
    TempFolder folder;
    KalixContent content;
    EXPECT_FALSE (content.open (nullptr));
    EXPECT_FALSE (content.open (""));
    EXPECT_FALSE (content.open (folder.file ("missing.big").c_str()));
    EXPECT_FALSE (content.open (folder.path.c_str()));

    bankwriter::writeFile (folder.file ("empty.big"), std::string());
    EXPECT_FALSE (content.open (folder.file ("empty.big").c_str()));
    bankwriter::writeFile (folder.file ("short.big"), std::string ("PK"));
    EXPECT_FALSE (content.open (folder.file ("short.big").c_str()));
    bankwriter::writeFile (folder.file ("text.big"), std::string (100, 'x'));
    EXPECT_FALSE (content.open (folder.file ("text.big").c_str()));

    // A comment after the end record moves it: no longer found.
    auto withComment = bankwriter::buildContainer ({ { "a/001A", patchBank ("A", "a"), {} } });
    // The comment length in the record now matches the three bytes added, so the container is
    // well-formed by the ZIP rules; the archive refuses it because it expects the record at one
    // fixed distance from the end.
    withComment[withComment.size() - 2] = 3;
    withComment.insert (withComment.end(), { 'a', 'b', 'c' });
    bankwriter::writeFile (folder.file ("comment.big"), withComment);
    EXPECT_FALSE (content.open (folder.file ("comment.big").c_str()));
    EXPECT_EQ (content.getBank (1, 1), nullptr);
}

TEST (ContentArchive, ReadsOneContentFileInItsLife)
{
    TempFolder folder;
    const auto first = writeContent (folder, { { "a/001A", patchBank ("A", "first"), {} } }, "one.big");
    const auto second = writeContent (folder, { { "a/001A", patchBank ("A", "second"), {} } }, "two.big");
    KalixContent content;
    ASSERT_TRUE (content.open (first.c_str()));
    // The refused second file must not disturb the first one's index.
    EXPECT_FALSE (content.open (second.c_str()));
    EXPECT_EQ (content.getItemName (1, 1, 0), "first");
    // The caller owns the returned item and releases it with std::free.
    std::unique_ptr<uint8_t, decltype (&std::free)> item (static_cast<uint8_t*> (content.getItem (1, 1, 0)), &std::free);
    EXPECT_NE (item, nullptr);
}

TEST (ContentArchive, FindZoneFollowsNoteThenVelocity)
{
    // Builds a table from upper limits alone: a zone covers notes up to its key and velocities up
    // to its value. Each encoded record takes 64 bytes, so zone n, counted from 0, starts at n *
    // 64.
    auto table = [] (std::vector<std::pair<int, int>> keys)
    {
        std::vector<bankwriter::Zone> zones;
        for (auto [note, velocity] : keys)
            zones.push_back ({ note, velocity, 60, 0, 0, 0 });
        return bankwriter::encodeZoneTable (zones);
    };
    KalixContent content;

    const auto a = table ({ { 59, 127 }, { 69, 127 }, { 127, 127 } });
    // Note 60 is above 59 and within 69, which selects the second zone. A limit belongs to its own
    // zone, so 59 still finds the first.
    EXPECT_EQ (content.findZone (0, 0, 60, 100, a.data()), a.data() + 64);
    EXPECT_EQ (content.findZone (0, 0, 59, 127, a.data()), a.data());
    EXPECT_EQ (content.findZone (0, 0, 70, 1, a.data()), a.data() + 128);
    EXPECT_EQ (content.findZone (0, 0, 127, 127, a.data()), a.data() + 128);

    const auto b = table ({ { 61, 32 }, { 61, 127 }, { 127, 127 } });
    // Both first zones reach note 61, so velocity decides: 100 is above 32 and takes the second,
    // 20 takes the first, and 33 is the lowest that moves on.
    EXPECT_EQ (content.findZone (0, 0, 60, 100, b.data()), b.data() + 64);
    EXPECT_EQ (content.findZone (0, 0, 60, 20, b.data()), b.data());
    EXPECT_EQ (content.findZone (0, 0, 61, 33, b.data()), b.data() + 64);

    EXPECT_EQ (content.findZone (0, 0, 60, 100, nullptr), nullptr);
}

//==============================================================================
namespace
{
struct DisposalProbe
{
    std::atomic<int>* destroyed;
    explicit DisposalProbe (std::atomic<int>& counter) : destroyed (&counter) {}
    // Counts destructions, so a test sees both a missing one and a double one.
    virtual ~DisposalProbe() { destroyed->fetch_add (1); }
};

// Stands in for an insert effect: destroyed through its base's virtual destructor.
struct DerivedProbe : DisposalProbe
{
    std::atomic<int>* derivedDestroyed;
    DerivedProbe (std::atomic<int>& base, std::atomic<int>& derived) : DisposalProbe (base), derivedDestroyed (&derived) {}
    ~DerivedProbe() override { derivedDestroyed->fetch_add (1); }
};
} // namespace

TEST (ContentArchive, DisposalFreesOnTheFifthTickInQueueOrder)
{
    std::atomic<int> destroyed { 0 }, derived { 0 };
    KalixContent content;

    // Passed as the base type, so derived is counted only if the queue deletes through the virtual
    // destructor.
    content.disposeLater (std::malloc (64), static_cast<DisposalProbe*> (new DerivedProbe (destroyed, derived)));
    // This tick counts for the first entry alone, which puts it one tick ahead of the two queued
    // next.
    content.disposeTick();
    content.disposeLater (std::malloc (32)); // a memory block alone
    content.disposeLater (nullptr, new DisposalProbe (destroyed));

    for (int tick = 2; tick <= 4; ++tick)
    {
        content.disposeTick();
        EXPECT_EQ (destroyed.load(), 0) << "tick " << tick;
    }
    content.disposeTick(); // fifth tick of the first node
    EXPECT_EQ (destroyed.load(), 1);
    EXPECT_EQ (derived.load(), 1);

    content.disposeTick(); // fifth tick of the later ones
    EXPECT_EQ (destroyed.load(), 2);
    content.disposeTick();
    EXPECT_EQ (destroyed.load(), 2);
}

// For an owner that knows nothing can still use them: everything queued goes at once, ticked or not,
// and what is queued afterwards counts its own ticks.
TEST (ContentArchive, DisposeNowFreesEverythingQueuedAtOnce)
{
    std::atomic<int> destroyed { 0 };
    KalixContent content;
    content.disposeLater (std::malloc (64), new DisposalProbe (destroyed));
    // One entry has a tick behind it and the other has none; both must go.
    content.disposeTick();
    content.disposeLater (nullptr, new DisposalProbe (destroyed));
    content.disposeNow();
    EXPECT_EQ (destroyed.load(), 2);
    EXPECT_FALSE (content.hasDisposalsPending());

    content.disposeLater (nullptr, new DisposalProbe (destroyed));
    for (int tick = 1; tick <= 4; ++tick)
        content.disposeTick();
    EXPECT_EQ (destroyed.load(), 2);
    content.disposeTick();
    EXPECT_EQ (destroyed.load(), 3);
}

// Told of the engine's blocks, the archive frees at once what was queued while no block ran, and
// what was queued during a block once that block has ended, in queue order, without ticks.
TEST (ContentArchive, UnusedDisposalsWaitOnlyForTheBlockRunningWhenQueued)
{
    std::atomic<int> destroyed { 0 };
    KalixContent content;
    content.disposeLater (nullptr, new DisposalProbe (destroyed)); // before the first block
    content.disposeUnused();
    EXPECT_EQ (destroyed.load(), 1);

    content.blockBegan();
    content.blockEnded();
    content.disposeLater (std::malloc (64), new DisposalProbe (destroyed)); // between two blocks
    content.disposeUnused();
    EXPECT_EQ (destroyed.load(), 2);

    content.blockBegan();
    content.disposeLater (nullptr, new DisposalProbe (destroyed)); // while a block runs
    content.disposeUnused();
    // The running block may still use the object, so the request leaves it queued.
    EXPECT_EQ (destroyed.load(), 2);
    EXPECT_EQ (content.getDisposalsPending(), 1);
    content.blockEnded();
    content.blockBegan();                                          // the next block plays what replaced it
    content.disposeLater (nullptr, new DisposalProbe (destroyed)); // and this one waits behind it
    // The entry from the ended block can go although another block now runs; the one queued in
    // this newer block must stay. That makes three destroyed and one pending.
    content.disposeUnused();
    EXPECT_EQ (destroyed.load(), 3);
    EXPECT_EQ (content.getDisposalsPending(), 1);
    content.blockEnded();
    content.disposeUnused();
    EXPECT_EQ (destroyed.load(), 4);
    EXPECT_FALSE (content.hasDisposalsPending());
}

TEST (ContentArchive, PendingDisposalsAreFreedWithTheArchive)
{
    std::atomic<int> destroyed { 0 };
    {
        KalixContent content;
        content.disposeLater (std::malloc (128), new DisposalProbe (destroyed));
        content.disposeTick();
        content.disposeLater (std::malloc (16), new DisposalProbe (destroyed));
        // One tick for the first entry and none for the second, so neither is due; the destructor
        // has to free both regardless.
        EXPECT_EQ (destroyed.load(), 0);
    }
    EXPECT_EQ (destroyed.load(), 2); // and LeakSanitizer sees both blocks freed
}

//==============================================================================
namespace
{
// A sample bank with `count` samples of `bytes` each (16-bit mono), one keymap per sample, and
// a keymap + alternate over all of them.
Bytes bigSampleBank (int count, int bytes)
{
    BankBuilder b (2, "Big");
    // Turns the wanted size into frames: 16 bytes are set aside ahead of the audio and each 16-bit
    // mono frame takes 2. For 3 MiB that is (3145728 - 16) / 2 = 1572856 frames.
    const int frames = (bytes - 16) / 2;
    std::vector<bankwriter::Zone> all;
    for (int i = 0; i < count; ++i)
    {
        // Sample numbers start at 1, so item i names sample i + 1, and the keymap over all samples
        // gets the item number count.
        const int s = b.addSample (
            bankwriter::encodeSample (std::vector<float> (static_cast<size_t> (frames), 0.25f), 1, 44100, SampleEncoding::pcm16));
        b.addItem ("One" + std::to_string (i), bankwriter::encodeZoneTable ({ { 127, 127, 60, s, frames, 0 } }));
        // Upper keys 10, 20, 30 and so on. The last lies below 127, so the encoder adds an end
        // record; the single-zone keymaps reach 127 and need none.
        all.push_back ({ 10 * (i + 1), 127, 60, s, frames, 0 });
    }
    b.addItem ("All", bankwriter::encodeZoneTable (all), "", bankwriter::encodeZoneTable ({ { 127, 127, 60, 1, frames, 0 } }));
    return b.build();
}
} // namespace

TEST (ContentArchive, StreamingStepStopsAfterMoreThan8MiB)
{
    TempFolder folder;
    constexpr int sampleBytes = 3 * 1024 * 1024;
    const auto path = writeContent (folder, { { "S/010Big", bigSampleBank (4, sampleBytes), {} } });
    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    auto* bank = content.getBank (10, 2);
    ASSERT_NE (bank, nullptr);

    auto all = content.loadItem (2, 10, 4, false);
    ASSERT_NE (all, nullptr);

    int64_t memory = 0;
    int loaded = 0, waiting = 0;
    bool done = false;
    EXPECT_EQ (bank->stream (memory, false, loaded, waiting, done), 2); // the keymap
    EXPECT_TRUE (done);
    ASSERT_NE (dataOf (all), nullptr);
    // Four zones and the end record, 64 bytes each: 320 bytes.
    const int64_t keymapBytes = 5 * 64;
    EXPECT_EQ (memory, keymapBytes);

    // The counters are cleared before the step, so they describe that step alone.
    loaded = waiting = 0;
    EXPECT_EQ (bank->stream (memory, false, loaded, waiting, done), 2 + 0x800);
    EXPECT_EQ (waiting, 4);
    // The limit is tested between samples: after two, 6 MiB is still below 8, so the third is read
    // as well and the fourth is left for the next step.
    EXPECT_EQ (memory, keymapBytes + 3 * int64_t (sampleBytes)); // 9 MiB: over the 8 MiB step
    EXPECT_NE (bank->getSampleData (3), nullptr);
    EXPECT_EQ (bank->getSampleData (4), nullptr);

    loaded = waiting = 0;
    EXPECT_EQ (bank->stream (memory, false, loaded, waiting, done), 2 + 0x800);
    // The counts are those found at the start of the step: three loaded and one waiting, although
    // memory already includes the fourth at the end.
    EXPECT_EQ (loaded, 3);
    EXPECT_EQ (waiting, 1);
    EXPECT_EQ (memory, keymapBytes + 4 * int64_t (sampleBytes));

    // Work is reported until a step has found nothing to do, so one more call returning 0 is
    // needed to clear it.
    EXPECT_TRUE (bank->hasWork());
    EXPECT_EQ (bank->stream (memory, false, loaded, waiting, done), 0);
    EXPECT_FALSE (bank->hasWork());

    // Dropping the last reference frees the keymap, then each sample it named, one per step.
    content.unloadItem (2, 10, 4, false);
    EXPECT_EQ (bank->stream (memory, false, loaded, waiting, done), 2 + 0x100);
    EXPECT_EQ (dataOf (all), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bank->stream (memory, false, loaded, waiting, done), 2 + 0x1000);
    EXPECT_EQ (bank->stream (memory, false, loaded, waiting, done), 0);
    EXPECT_EQ (memory, 0);
}

TEST (ContentArchive, StreamingPassesReportWaitingAndMemory)
{
    TempFolder folder;
    const auto path = writeContent (folder, { { "S/001Big", bigSampleBank (3, 64 * 1024), {} } });
    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));

    bool loading = true;
    int loaded = 0, waiting = 7;
    EXPECT_EQ (content.stream (loading, loaded, waiting), 0); // nothing requested: idle
    EXPECT_EQ (content.getWaitingReport(), 0);

    auto first = content.loadItem (2, 1, 0, false);
    auto second = content.loadItem (2, 1, 1, false);
    auto alternate = content.loadItem (2, 1, 3, true);
    EXPECT_NE (first, second);
    // An item and its alternate have separate handles. The load inside the comparison takes a
    // reference of its own, which the next line gives back.
    EXPECT_NE (alternate, content.loadItem (2, 1, 3, false));
    content.unloadItem (2, 1, 3, false);

    loading = false;
    loaded = waiting = 0;
    content.stream (loading, loaded, waiting); // items
    loaded = waiting = 0;
    content.stream (loading, loaded, waiting); // alternates
    EXPECT_TRUE (loading);
    // Two, not three: keymap 0 and the alternate name the same sample, which is loaded once with
    // two references.
    EXPECT_EQ (waiting, 2); // samples 1 and 2 named by the loaded keymaps
    EXPECT_EQ (content.getWaitingReport(), 2);
    ASSERT_NE (dataOf (alternate), nullptr);

    ASSERT_GE (streamUntilIdle (content), 0);
    // That is 128 + 64 + 131072 = 131264 bytes; the shared sample is counted once.
    const int64_t expected = 2 * 64 /* keymaps 0, 1 */ + 64 /* alternate of 3 */ + 2 * 64 * 1024;
    EXPECT_EQ (content.getMemoryCount(), expected);
    EXPECT_EQ (content.getBank (1, 2)->getSampleReferenceCount (1), 2); // keymap 0 and the alternate

    loaded = waiting = 5;
    EXPECT_EQ (content.stream (loading, loaded, waiting), expected);
    EXPECT_EQ (content.getWaitingReport(), 0);
    EXPECT_EQ (waiting, 5); // counters untouched by an idle pass

    // Each load is matched by one unload with the same alternate flag. The handles stay readable
    // afterwards and simply have no data.
    content.unloadItem (2, 1, 0, false);
    content.unloadItem (2, 1, 1, false);
    content.unloadItem (2, 1, 3, true);
    ASSERT_GE (streamUntilIdle (content), 0);
    EXPECT_EQ (content.getMemoryCount(), 0);
    EXPECT_EQ (dataOf (first), nullptr);
    EXPECT_EQ (dataOf (alternate), nullptr);
    EXPECT_EQ (content.getItemData (2, 1, 1), nullptr);
}

TEST (ContentArchive, UnloadOnlyPassFreesWithoutLoading)
{
    TempFolder folder;
    const auto path = writeContent (folder, { { "S/001Big", bigSampleBank (2, 4096), {} } });
    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));

    auto a = content.loadItem (2, 1, 0, false);
    ASSERT_GE (streamUntilIdle (content), 0);
    ASSERT_NE (dataOf (a), nullptr);

    // A patch change: the old item goes, a new one is asked for, unloads come first.
    content.setUnloadFirst (true);
    // With both flags set, a pass frees items and counts what waits, but it loads nothing while
    // the pending flag stays up.
    content.setLoadPending (true);
    content.unloadItem (2, 1, 0, false);
    auto b = content.loadItem (2, 1, 1, false);

    bool loading = false;
    int loaded = 0, waiting = 0;
    content.stream (loading, loaded, waiting);
    EXPECT_EQ (dataOf (a), nullptr);
    EXPECT_EQ (content.getItemData (2, 1, 1), nullptr);
    EXPECT_EQ (dataOf (b), nullptr); // nothing loads in an unload-only pass
    EXPECT_EQ (content.getWaitingReport(), 1);
    EXPECT_TRUE (content.hasStreamingWork());

    // Once loading is no longer pending and a pass went idle, loads resume.
    content.setLoadPending (false);
    // The first passes may still be spent reaching idle, so loading gets up to 20 passes; the
    // limit keeps a fault from hanging the test.
    for (int pass = 0; pass < 20 && dataOf (b) == nullptr; ++pass)
    {
        loaded = waiting = 0;
        content.stream (loading, loaded, waiting);
    }
    EXPECT_NE (dataOf (b), nullptr);
}

TEST (ContentArchive, KeymapsThatDoNotEndAreNotLoaded)
{
    TempFolder folder;
    BankBuilder b (2, "Bad");
    const int s = b.addSample (bankwriter::encodeSample (std::vector<float> (8, 0.0f), 1, 44100, SampleEncoding::pcm16));
    // A keymap ending at key 60 is encoded as two records, 128 bytes; cutting it to 64 leaves no
    // record that ends the search.
    auto open = bankwriter::encodeZoneTable ({ { 60, 127, 60, s, 8, 0 } });
    open.resize (64); // the end record is cut off
    b.addItem ("Open", open);
    b.addItem ("BadIndex", bankwriter::encodeZoneTable ({ { 60, 127, 60, 99, 8, 0 }, { 127, 127, 60, -4, 8, 0 } }));
    b.addItem ("Signed", bankwriter::encodeZoneTable ({ { 200, 127, 60, s, 8, 0 } })); // negative key, then the end
    const auto path = writeContent (folder, { { "S/001Bad", b.build(), {} } });

    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    auto* bank = content.getBank (1, 2);
    auto openHandle = content.loadItem (2, 1, 0, false);
    auto badIndex = content.loadItem (2, 1, 1, false);
    auto signedKeys = content.loadItem (2, 1, 2, false);
    ASSERT_GE (streamUntilIdle (content), 0);

    EXPECT_EQ (dataOf (openHandle), nullptr);
    EXPECT_EQ (bank->getReferenceCount (0, false), 0); // a refused item loses its references
    ASSERT_NE (dataOf (badIndex), nullptr);            // indices outside the table are ignored
    ASSERT_NE (dataOf (signedKeys), nullptr);
    EXPECT_EQ (bank->getSampleReferenceCount (1), 2); // the zone and the end record of "Signed"
    // Read as a signed byte, the key 200 is 200 - 256 = -56, so no note fits the first zone and
    // the lookup goes on to the end record 64 bytes in.
    EXPECT_EQ (content.findZone (1, 2, 127, 127, dataOf (signedKeys)), dataOf (signedKeys) + 64);
}

//==============================================================================
TEST (ContentArchive, PrepareBusesSizesAndClears)
{
    KalixContent content;
    // Each bus is twice the block long, here 2 * 256 = 512 samples, and the buses lie one after
    // another in memory.
    content.prepareBuses (48000.0f, 256);
    EXPECT_EQ (content.getBusLength(), 512);
    float** buses = content.getBusTable();
    for (int k = 0; k < KalixContent::numBuses; ++k)
        EXPECT_EQ (buses[k], buses[0] + k * 512);
    // Leaves a mark in the last sample of bus 9 and in a flag; preparing again with the same size
    // must clear both.
    buses[9][511] = 1.0f;
    content.getBusFlags()[3] = true;

    content.prepareBuses (48000.0f, 256);
    EXPECT_EQ (buses[9][511], 0.0f);
    EXPECT_FALSE (content.getBusFlags()[3]);

    content.prepareBuses (44100.0f, 64);
    EXPECT_EQ (content.getBusLength(), 128);
    EXPECT_EQ (content.getBusTable()[9], content.getBusTable()[0] + 9 * 128);
}

// A block size whose bus length (twice it) an int cannot hold sizes no buses, where its doubling
// overflowed and the clear wrote past the block; the buses are empty until a size that fits.
TEST (ContentArchive, PrepareBusesRefusesASizeItsLengthCannotHold)
{
    KalixContent content;
    // Starts from a working size, so the refusals below must really take the length back to 0.
    ASSERT_TRUE (content.prepareBuses (48000.0f, 256));
    // The second value is the smallest that fails: 1073741824 doubled is 2147483648, one more than
    // a 32-bit int holds.
    for (const int blockSize : { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() / 2 + 1 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_FALSE (content.prepareBuses (48000.0f, blockSize));
        EXPECT_EQ (content.getBusLength(), 0);
    }
    // A block size of 0 is accepted and gives empty buses; the return value is what tells it from
    // a refusal.
    EXPECT_TRUE (content.prepareBuses (48000.0f, 0));
    EXPECT_EQ (content.getBusLength(), 0);
    ASSERT_TRUE (content.prepareBuses (48000.0f, 64));
    EXPECT_EQ (content.getBusLength(), 128);
    content.getBusTable()[9][127] = 1.0f; // the last sample of the last bus is the block's own
}

TEST (ContentArchive, SharedValuesStartAsDocumented)
{
    // Nothing is opened or prepared here, so these are the values a user of a new archive can
    // count on.
    KalixContent content;
    EXPECT_EQ (content.sharedEngineValue, 1.0f);
    EXPECT_EQ (content.tuningOffset, 0.0f);
    EXPECT_EQ (content.getMemoryCount(), 0);
    EXPECT_EQ (content.getSharedBlock (0), nullptr);
}

TEST (ContentArchive, DumpListsBanksAndItems)
{
    TempFolder folder;
    BankBuilder samples (2, "Strings");
    samples.addSample (bankwriter::encodeSample (std::vector<float> (4, 0.0f), 1, 44100, SampleEncoding::float32));
    samples.addItem ("Violin", bankwriter::encodeZoneTable ({}), "solo");
    const auto path = writeContent (folder, { { "P/002Keys", patchBank ("Keys", "Piano"), {} }, { "S/004Str", samples.build(), {} } });

    KalixContent content;
    // The second argument asks for the dump, whose path is the content path with content.txt
    // appended directly.
    ASSERT_TRUE (content.open (path.c_str(), true));
    std::ifstream in (path + "content.txt");
    ASSERT_TRUE (in.good());
    std::stringstream text;
    text << in.rdbuf();
    // All six types are listed even when empty, and a patch bank shows -1 as its sample count.
    EXPECT_EQ (text.str(), "Patch Banks\n"
                           "  002 002Keys\t\tKeys\t(1 items, -1 samples)\n"
                           "    000 Piano\t\t\n"
                           "\n"
                           "  (1 items of this type)\n\n"
                           "Sample Banks\n"
                           "  004 004Str\t\tStrings\t(1 items, 1 samples)\n"
                           "    000 Violin\t\tsolo\n"
                           "\n"
                           "  (1 items of this type)\n\n"
                           "Wavetable Banks\n  (0 items of this type)\n\n"
                           "Tuning Banks\n  (0 items of this type)\n\n"
                           "Drawbar Banks\n  (0 items of this type)\n\n"
                           "Phrase Banks\n  (0 items of this type)\n\n"
                           "Total 2 items + 0 samples\n");
    EXPECT_FALSE (content.dumpContents (folder.file ("no/such/folder.txt").c_str()));
}
