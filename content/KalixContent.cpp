/*
 * Indexes the banks of one ZIP-like content file into a table by item type and bank number, then
 * serves names, copies and reference-counted items from it. open() checks the end record and hands
 * over to readDirectory(), which builds a bank from each suitably named entry and keeps those of a
 * known type. Loading and unloading change references and advance a request counter; stream()
 * compares it with the counter it last served and lets the banks do the work. Replaced memory goes
 * through a linked queue that many threads append to and one consumer at a time frees from the
 * front.
 */
#include "content/KalixContent.h"

#include "content/ContentBankFormat.h"
#include "content/KalixFile.h"
#include "platform/FileWriting.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace fmt = ContentBankFormat;

namespace
{
constexpr size_t maxContentPathLength = 1023;
} // namespace

// The queue starts with one empty node that is both head and tail, so a producer has a node to
// link behind from the start. The tail is initialised from the head, which relies on the head
// being declared first in the class.
KalixContent::KalixContent()
    : disposalHead (new DisposalNode()), disposalTail (disposalHead), fileFactory (std::make_unique<KalixFileFactory>())
{
}

KalixContent::~KalixContent()
{
    busBlock.reset();

    // Banks were given a bare pointer to the content file, so they go before the file is closed
    // further down.
    for (auto& row : banks)
        for (auto*& bank : row)
        {
            delete bank;
            bank = nullptr;
        }

    // Whatever is still counting down goes now, in queue order.
    for (DisposalNode* node = disposalHead; node != nullptr;)
    {
        // The link is read before the node is deleted. The walk can start at the head itself
        // because the empty node's memory and owner are null, which frees nothing.
        DisposalNode* next = node->next.load (std::memory_order_acquire);
        std::free (node->memory);
        if (node->owner != nullptr && node->destroy != nullptr)
            node->destroy (node->owner);
        delete node;
        node = next;
    }
    disposalHead = nullptr;

    contentFile.reset();
    fileFactory.reset();
}

//==============================================================================
bool KalixContent::open (const char* path, bool dump)
{
    // Banks keep reading the file they came from: one content file per archive.
    if (contentFile != nullptr)
        return false;
    if (path == nullptr || *path == 0 || std::strlen (path) > maxContentPathLength)
    {
        problem = "its path is empty or too long";
        return false;
    }

    contentPath = path;
    // The opener's own reason: the path is never opened again to find one.
    std::string whyNot;
    std::unique_ptr<KalixFile> file (KalixFile_stdio::openForReading (path, &whyNot));
    if (file == nullptr)
    {
        problem = whyNot.empty() ? "it is empty" : "it cannot be opened (" + whyNot + ")";
        return false;
    }

    const int32_t size = file->size();
    if (size < fmt::Zip::endRecordSize || ! file->seek (size - fmt::Zip::endRecordSize))
    {
        problem = "it is too short to be a content file (" + std::to_string (size) + " bytes)";
        return false;
    }

    // Ownership moves before the directory is read because the banks created there take
    // contentFile.get(). It also means that a file whose directory is refused still occupies the
    // archive: a later open() returns false at its first check.
    contentFile = std::move (file);
    if (! readDirectory (*contentFile))
        return false;

    // The suffix is appended to the whole path, so "snd/a.big" is dumped to
    // "snd/a.bigcontent.txt". A dump that cannot be written does not make open() fail.
    if (dump)
        dumpContents ((contentPath + "content.txt").c_str());
    return true;
}

bool KalixContent::readDirectory (KalixFile& file)
{
    namespace zip = fmt::Zip;
    const int64_t fileSize = file.size();

    uint8_t end[zip::endRecordSize];
    // This reads from where open() left the file position, at the last endRecordSize bytes. The
    // signature must sit exactly there, so an archive with a trailing ZIP comment is refused.
    if (file.read (end, zip::endRecordSize) != zip::endRecordSize || fmt::readU32 (end) != zip::endRecordSignature)
    {
        problem = "it has no bank directory at its end (cut short, damaged, or not a content file)";
        return false;
    }

    const int entries = fmt::readU16 (end + zip::endEntryCount);
    const int64_t dirSize = fmt::readU32 (end + zip::endDirectorySize);
    const int64_t dirOffset = fmt::readU32 (end + zip::endDirectoryOffset);
    // Both values are unsigned 32-bit fields held in 64 bits, so the sum cannot wrap. Passing this
    // check also bounds the allocation below by the file's size.
    if (dirOffset + dirSize > fileSize - zip::endRecordSize)
    {
        problem = "its bank directory points outside the file";
        return false;
    }

    std::vector<uint8_t> dir (static_cast<size_t> (dirSize));
    if (dirSize > 0 && ! readFile (file, static_cast<int32_t> (dirOffset), dir.data(), static_cast<int32_t> (dirSize)))
    {
        problem = "its bank directory cannot be read";
        return false;
    }

    // Refusals are counted for the user's report; the archive keeps every bank that passed.
    int entriesRead = 0, banksNamed = 0, banksRefused = 0, banksTaken = 0;
    std::string firstRefused;
    auto refuse = [&] (const std::string& name)
    {
        if (banksRefused++ == 0)
            firstRefused = name;
    };

    int64_t pos = 0;
    for (int e = 0; e < entries; ++e)
    {
        // A header that does not fit or lacks its signature ends the walk without failing the
        // open; the banks found so far stay, and the shortfall in entriesRead is reported at the
        // end.
        if (pos + zip::centralHeaderSize > dirSize)
            break;
        const uint8_t* h = dir.data() + pos;
        if (fmt::readU32 (h) != zip::centralHeaderSignature)
            break;

        const int nameLength = fmt::readU16 (h + zip::centralNameLength);
        const int extraLength = fmt::readU16 (h + zip::centralExtraLength);
        const int commentLength = fmt::readU16 (h + zip::centralCommentLength);
        const int64_t localOffset = fmt::readU32 (h + zip::centralLocalOffset);
        if (pos + zip::centralHeaderSize + nameLength > dirSize)
            break;
        ++entriesRead;

        const std::string name (reinterpret_cast<const char*> (h + zip::centralHeaderSize), static_cast<size_t> (nameLength));
        // Advanced before any of the skips below, so an entry that is passed over still leads to
        // the next one. The extra and comment lengths are not checked here: if they run past the
        // directory, the next turn's size check stops the loop.
        pos += zip::centralHeaderSize + nameLength + extraLength + commentLength;

        // "<anything>/NNN<name>" with NNN a bank number 000-127.
        const size_t sep = name.find_first_of ("/\\");
        // Three characters must follow the first separator. In "Bank/012Piano" the separator is at
        // 4, characters 5 to 7 give bank 12, and the bank is handed "012Piano" as its name. With a
        // deeper path such as "a/b/012x" the three characters are "b/0", so the entry is skipped.
        if (sep == std::string::npos || name.size() < sep + 4)
            continue;
        int bankNumber = 0;
        bool digits = true;
        for (size_t i = sep + 1; i < sep + 4; ++i)
        {
            if (name[i] < '0' || name[i] > '9')
                digits = false;
            else
                bankNumber = bankNumber * 10 + (name[i] - '0');
        }
        // Three digits can reach 999. Such entries are treated as not being banks at all, so they
        // count neither as named nor as refused.
        if (! digits || bankNumber > 127)
            continue;
        ++banksNamed;

        // The local header is taken to carry the same name and extra lengths.
        const int64_t bankPosition = localOffset + zip::localHeaderSize + nameLength + extraLength + commentLength;
        if (bankPosition >= fileSize)
        {
            refuse (name.substr (sep + 1));
            continue;
        }

        auto* bank = new KalixContentBank (*this, contentFile.get());
        bank->read (name.c_str() + sep + 1, static_cast<int32_t> (bankPosition));
        const int type = bank->getItemType();
        // The type is known only after the bank has been read. The first bank to claim a type and
        // number keeps the slot; a later duplicate is deleted without being counted as refused,
        // while an unknown type is.
        if (type >= 1 && type <= fmt::numItemTypes && banks[type - 1][bankNumber] == nullptr)
        {
            banks[type - 1][bankNumber] = bank;
            ++banksTaken;
            if (const uint8_t* block = bank->getSharedBlock())
                sharedBlocks[*block] = block;
        }
        else
        {
            if (type < 1 || type > fmt::numItemTypes)
                refuse (name.substr (sep + 1));
            delete bank;
        }
    }

    // Only one message is kept, refused banks first, then a directory that ended early, then an
    // archive with no banks. None of them makes the open fail, so callers must look at
    // getProblem() even after success.
    if (banksRefused > 0)
        problem = std::to_string (banksRefused) + " of its " + std::to_string (banksNamed) + " banks fail their checks (the first is \""
                  + firstRefused + "\")";
    else if (entriesRead < entries)
        problem = "its bank directory ends after " + std::to_string (entriesRead) + " of " + std::to_string (entries) + " entries";
    else if (banksTaken == 0)
        problem = "it holds no banks";
    return true;
}

//==============================================================================
KalixContentBank* KalixContent::getBank (int bankNumber, int type) const noexcept
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295, which is above
    // 127.
    if (static_cast<unsigned> (bankNumber) > 127u || type < 1 || type > fmt::numItemTypes)
        return nullptr;
    return banks[type - 1][bankNumber];
}

bool KalixContent::getItemName (int type, int bank, int index, char* out, int outSize) const
{
    // Terminated before the lookup, so the caller has valid empty text even when the bank is
    // missing.
    if (out != nullptr && outSize > 0)
        out[0] = 0;
    auto* b = getBank (bank, type);
    return b != nullptr && b->getItemName (index, out, outSize);
}

std::string KalixContent::getItemName (int type, int bank, int index) const
{
    auto* b = getBank (bank, type);
    return b != nullptr ? b->getItemName (index) : std::string();
}

void* KalixContent::getItem (int type, int bank, int32_t selector)
{
    auto* b = getBank (bank, type);
    return b != nullptr ? b->readItemData (selector) : nullptr;
}

void KalixContent::freeItem (void* item) noexcept { std::free (item); }

ContentDataHandle KalixContent::loadItem (int type, int bank, int index, bool alternate)
{
    auto* b = getBank (bank, type);
    if (b == nullptr)
        return nullptr;
    // A changed counter is the sign that the streaming thread has something new to do, so an
    // unchanged one wakes nobody. If another thread moves it in between, the cost is one extra
    // notification.
    const uint32_t before = requestGeneration.load();
    auto handle = b->loadItem (index, alternate, requestGeneration);
    if (requestGeneration.load() != before)
        if (auto* wake = streamingWake.load())
            wake->notify();
    return handle;
}

void KalixContent::unloadItem (int type, int bank, int index, bool alternate)
{
    if (type == fmt::tuningItem || type == fmt::drawbarItem)
        return;
    if (auto* b = getBank (bank, type))
        if (b->unloadItem (index, alternate) == 1)
        {
            // The counter moves before the wake-up, so a thread that wakes and asks
            // hasStreamingWork() already sees the difference.
            requestGeneration.fetch_add (1);
            if (auto* wake = streamingWake.load())
                wake->notify();
        }
}

const void* KalixContent::getItemData (int type, int bank, int sampleIndex)
{
    if (sampleIndex < 0)
        return nullptr;
    auto* b = getBank (bank, type);
    return b != nullptr ? b->getSampleData (sampleIndex) : nullptr;
}

const uint8_t* KalixContent::findZone (int, int, int note, int velocity, const uint8_t* zoneTable)
{
    if (zoneTable == nullptr)
        return nullptr;

    namespace zone = fmt::Zone;
    // Note in the top byte, velocity in the next: note 60 with velocity 100 gives 0x3C640000.
    // Notes up to 127 keep the value positive for the signed comparisons below.
    const int32_t key = static_cast<int32_t> (((static_cast<uint32_t> (note) << 8) + static_cast<uint32_t> (velocity)) << 16);
    const uint8_t* record = zoneTable;
    // Stops at the first record whose key is not below the wanted one. There is no count to stop
    // at, so the table must contain such a record, for this loop and for the one below.
    while (fmt::readI32 (record + zone::key) < key)
        record += zone::recordSize;

    // A record for a higher note whose velocity range stops below ours: look on among the
    // records of that note.
    const int32_t recordKey = fmt::readI32 (record + zone::key);
    // Takes the note of the record found and the velocity played. For note 60, velocity 100, a
    // record keyed 0x40500000 (note 64, velocity 80) ends the first search; sameNote is then
    // 0x40640000, and the second search moves on to the first record that reaches velocity 100.
    const int32_t sameNote =
        static_cast<int32_t> ((static_cast<uint32_t> (recordKey) & 0xFF000000u) | ((static_cast<uint32_t> (velocity) & 0xFF) << 16));
    if (recordKey < sameNote)
        while (fmt::readI32 (record + zone::key) < sameNote)
            record += zone::recordSize;
    return record;
}

void KalixContent::setLoadPending (bool pending) noexcept
{
    // Clearing the pending flag leaves loadRequestedSinceIdle set; stream() clears it once a pass
    // has nothing left to do. Unload-first therefore outlasts the request itself.
    loadPending.store (pending);
    if (pending)
        loadRequestedSinceIdle.store (true);
}

int64_t KalixContent::stream (bool& loading, int& samplesLoaded, int& samplesWaiting)
{
    // Read before the pass and stored as served after it. A reference changed during the pass
    // leaves the two counters different, so another pass follows.
    const uint32_t requested = requestGeneration.load();
    // On this early return loading and both sample counters keep whatever the caller put in them.
    if (servedGeneration.load() == requested)
    {
        waitingReport.store (0);
        return memoryCount.load();
    }

    // While this holds, banks are told only to unload, so old data can go before new data is
    // brought in.
    const bool unloadOnly = unloadFirstFlag.load() && loadRequestedSinceIdle.load();
    int64_t memory = memoryCount.load();
    int passResult = 0;

    for (int bankNumber = 0; bankNumber < 128; ++bankNumber)
        for (int type = fmt::sampleItem; type <= fmt::drawbarItem; ++type)
        {
            auto* bank = banks[type - 1][bankNumber];
            while (bank != nullptr && bank->hasWork())
            {
                // Reset for each call: a bank is called again until it leaves this true or has no
                // work left, and only then does the next bank get its turn.
                bool done = true;
                passResult |= bank->stream (memory, unloadOnly, samplesLoaded, samplesWaiting, done);
                if (done)
                    break;
            }
        }

    memoryCount.store (memory);
    // The count is added to the caller's value, so a caller that wants the state of this pass
    // alone must start it at zero.
    loading = samplesWaiting > 0;
    // This ends an unload-only phase: once nothing is pending and a pass returns zero throughout,
    // the flag drops and the next pass may load.
    if (! loadPending.load() && passResult == 0)
        loadRequestedSinceIdle.store (false);
    waitingReport.store (unloadOnly ? 1 : samplesWaiting);
    // An unload-only pass is not recorded as served even when it had nothing to do, because the
    // loads it held back still need a pass.
    if (passResult == 0 && ! unloadOnly)
        servedGeneration.store (requested);
    return memory;
}

//==============================================================================
void KalixContent::disposeLater (void* memory, void* owner, void (*destroyOwner) (void*))
{
    // All fields are filled before the node is published below; after that the consumer may read
    // or free it at any moment.
    auto* node = new DisposalNode();
    node->memory = memory;
    node->owner = owner;
    node->destroy = destroyOwner;
    // Read after whatever the caller replaced was unlinked: a block that begins later reads the
    // replacement.
    node->blocksBegunBefore = blocksBegun.load (std::memory_order_seq_cst);
    // Counted before it is linked, so the consumer's decrement cannot come first and take the
    // count below zero.
    disposalsPending.fetch_add (1);
    // The exchange gives each producer a different predecessor to link from, which is why no lock
    // is needed. Until the link is stored, a consumer sees a null next there and stops, so this
    // node and those queued behind it wait for a later call.
    DisposalNode* previous = disposalTail.exchange (node, std::memory_order_acq_rel);
    previous->next.store (node, std::memory_order_release);
}

void KalixContent::disposeTick()
{
    const std::lock_guard<std::mutex> lock (disposalLock);
    // The head is the empty node, so counting starts behind it. A countdown of 4 reaches -1 on the
    // fifth tick, the first value the test in freeDisposals() lets through.
    for (DisposalNode* n = disposalHead->next.load (std::memory_order_acquire); n != nullptr; n = n->next.load (std::memory_order_acquire))
        --n->countdown;
    freeDisposals (Due::counted);
}

void KalixContent::disposeNow()
{
    const std::lock_guard<std::mutex> lock (disposalLock);
    freeDisposals (Due::all);
}

void KalixContent::disposeUnused()
{
    const std::lock_guard<std::mutex> lock (disposalLock);
    freeDisposals (Due::unused);
}

void KalixContent::freeDisposals (Due due)
{
    // Blocks run one at a time: once as many have ended as had begun before a node was queued,
    // the block that may have been running then is over.
    const uint64_t ended = blocksEnded.load (std::memory_order_seq_cst);
    for (;;)
    {
        DisposalNode* next = disposalHead->next.load (std::memory_order_acquire);
        if (next == nullptr)
            break;
        // The first node that is not due ends the run, even if later ones are due, which keeps
        // disposal in queue order.
        if (due == Due::counted && next->countdown >= 0)
            break;
        // A node queued after 7 blocks had begun, with 6 ended, may still be in use by the
        // seventh; it is freed once 7 have ended.
        if (due == Due::unused && next->blocksBegunBefore > ended)
            break;

        std::free (next->memory);
        // The owner's destructor runs with disposalLock held, so it must not call disposeTick(),
        // disposeNow() or disposeUnused(). Calling disposeLater() is possible, as that takes no
        // lock.
        if (next->owner != nullptr && next->destroy != nullptr)
            next->destroy (next->owner);
        // The node stays on as the new head, so its pointers are cleared to keep the destructor,
        // which walks from the head, from freeing them again.
        next->memory = nullptr;
        next->owner = nullptr;
        next->destroy = nullptr;

        // The old head can go because its next link is set, so the producer that had it as
        // predecessor is finished with it. The node just emptied cannot: it may still be the tail
        // that a producer is about to link from.
        delete disposalHead;
        disposalHead = next; // the freed node becomes the empty head
        disposalsPending.fetch_sub (1);
    }
}

//==============================================================================
void KalixContent::setFileFactory (KalixFileFactory* factory)
{
    // Null is ignored, so getFileFactory() has an object to refer to for as long as the archive
    // lives.
    if (factory != nullptr)
        fileFactory.reset (factory);
}

bool KalixContent::readFile (KalixFile& file, int32_t position, void* buffer, int32_t numBytes) const
{
    // Added in 64 bits, since two large 32-bit values could overflow and slip past the size check.
    if (position < 0 || numBytes < 0 || int64_t (position) + numBytes > file.size())
        return false;
    // Seek and read share the file's one position, so both stay under a single lock; otherwise
    // another reader could move it between them.
    std::lock_guard<std::mutex> lock (fileLock);
    return file.seek (position) && file.read (buffer, numBytes) == numBytes;
}

KalixFile* KalixContent::openItemFile (const std::string& ownPath, const std::string& fileName, const char* mode) const
{
    // No separator is inserted, so a non-empty ownPath has to end with its own.
    std::string path = ownPath + fileName;
    if (ownPath.empty())
    {
        // Beside the content file, never in the process's current folder.
        const size_t slash = contentPath.find_last_of ('/');
        // With content at "snd/a.big", "x.wav" becomes "snd/x.wav". A content path without a slash
        // names no folder to look in, so the open fails.
        if (slash == std::string::npos)
            return nullptr;
        path = contentPath.substr (0, slash + 1) + fileName;
    }
    return fileFactory->open (path.c_str(), mode);
}

//==============================================================================
bool KalixContent::prepareBuses (float, int blockSize)
{
    // A length the buses' own count cannot hold sizes none: the buses stay empty.
    const bool fits = blockSize <= std::numeric_limits<int>::max() / 2;
    // Two floats per frame: a block of 512 gives a length of 1024. Zero or a negative size gives
    // empty buses but still returns true; only a size too large to double returns false.
    const int length = fits && blockSize > 0 ? 2 * blockSize : 0;
    const auto floats = static_cast<size_t> (numBuses) * static_cast<size_t> (length);
    if (length != busLength || busBlock == nullptr)
    {
        // One allocation serves all buses, with bus k starting at k * length, so bus 3 starts at
        // float 3072 when the length is 1024. Bus pointers copied out earlier are invalid after a
        // change of length.
        busBlock.reset (new float[floats > 0 ? floats : 1]);
        for (size_t k = 0; k < numBuses; ++k)
            buses[k] = busBlock.get() + k * static_cast<size_t> (length);
        busLength = length;
    }
    // Clearing happens on every call, also when the length is unchanged and the old block is
    // reused.
    std::fill (busBlock.get(), busBlock.get() + floats, 0.0f);
    for (auto& active : busActive)
        active = false;
    for (auto& slot : busSlots)
        slot = nullptr;
    return fits;
}

bool KalixContent::dumpContents (const char* fileName) const
{
    if (fileName == nullptr)
        return false;

    // Indexed by item type minus one, so the order must follow the type numbers and there must be
    // a heading for each of the numItemTypes types.
    static const char* const headings[] = { "Patch Banks\n",  "Sample Banks\n",  "Wavetable Banks\n",
                                            "Tuning Banks\n", "Drawbar Banks\n", "Phrase Banks\n" };
    std::string out;
    long totalItems = 0, totalSamples = 0;
    for (int type = 1; type <= fmt::numItemTypes; ++type)
    {
        out += headings[type - 1];
        long typeItems = 0;
        for (int b = 0; b < 128; ++b)
        {
            const auto* bank = banks[type - 1][b];
            if (bank == nullptr)
                continue;
            const int samples = bank->getSampleCount() - 1;
            out += platform::formatString ("  %.3d %s\t\t%s", b, bank->getItemName (-1).c_str(), bank->getItemText (-1).c_str());
            out += platform::formatString ("\t(%d items, %d samples)\n", bank->getItemCount(), samples);
            for (int i = 0; i < 128; ++i)
            {
                // Every index is tried, and an empty name is taken to mean that there is no item,
                // so gaps in a bank leave no line.
                const auto name = bank->getItemName (i);
                if (! name.empty())
                    out += platform::formatString ("    %.3d %s\t\t%s\n", i, name.c_str(), bank->getItemText (i).c_str());
            }
            out += "\n";
            typeItems += bank->getItemCount();
            totalSamples += samples;
        }
        out += platform::formatString ("  (%ld items of this type)\n\n", typeItems);
        totalItems += typeItems;
    }
    out += platform::formatString ("Total %ld items + %ld samples\n", totalItems, totalSamples);
    return platform::writeWholeFile (fileName, out).ok;
}
