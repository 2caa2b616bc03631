/*
 * Turns one bank of a content file into tables of items and samples, then loads and frees their
 * data on demand. read parses the header and data block into local variables and fills the members
 * once the checks have passed. loadItem and unloadItem just change reference counts and raise a
 * generation number. Repeated calls of stream then compare counts with data pointers, load what is
 * referenced and free what is not. Loaded keymaps in turn hold references on samples, so samples
 * follow their keymap in later calls. Data buffers come from malloc or calloc and are freed with
 * std::free.
 */
#include "content/KalixContentBank.h"

#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"
#include "content/KalixFile.h"
#include "platform/NumberText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fmt = ContentBankFormat;

namespace
{
constexpr int64_t streamStepBytes = 8388608; // a little over this much sample data per step
constexpr int maxEntryNameLength = 31;
constexpr int tuningLineLength = 1024;

// With 'H' first, the third character is not looked at. With 'M' or 'W' it must be 'l' or 'p', so
// "Myp" passes this part and "Mix" fails.
bool validMagic (const uint8_t* h)
{
    const char c0 = static_cast<char> (h[fmt::headerMagic0]);
    const char c1 = static_cast<char> (h[fmt::headerMagic1]);
    const char c2 = static_cast<char> (h[fmt::headerMagic2]);
    if (c0 != 'H' && c0 != 'M' && c0 != 'W')
        return false;
    if (c1 != 'i' && c1 != 'y')
        return false;
    if (c0 != 'H' && c2 != 'l' && c2 != 'p')
        return false;
    return h[fmt::headerMagic41] == 'W';
}

// Frees a loaded buffer once nobody holds a reference. The pointer is taken away before the
// count is checked a second time, so a reference taken meanwhile either sees null (and the next
// pass reloads) or keeps the buffer (it is put back).
void* takeUnreferenced (std::atomic<void*>& data, std::atomic<int32_t>& refs)
{
    // Cheap early exit, so that a buffer in use is not taken out of its slot, even briefly.
    if (refs.load() != 0 || data.load() == nullptr)
        return nullptr;
    void* p = data.exchange (nullptr);
    if (p != nullptr && refs.load() != 0)
    {
        data.store (p);
        return nullptr;
    }
    return p;
}

// Item file names come from text inside the content file: they must stay inside its folder.
bool isSafeFileName (const std::string& name)
{
    // Two dots in a row are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.empty() || name.find ("..") != std::string::npos)
        return false;
    // The cast to unsigned matters where char is signed: bytes from 0x80 up, as in UTF-8 names,
    // would otherwise be negative and count as control characters.
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char> (c) < 0x20)
            return false;
    return true;
}

// A tuning file's line "note 60=6000.000000": a note and its pitch in cents, the number read with
// '.' whatever the locale (the bank writer writes it so).
bool readTuningLine (const char* line, int& note, double& cents)
{
    if (std::strncmp (line, "note", 4) != 0)
        return false;
    char* end = nullptr;
    const long n = std::strtol (line + 4, &end, 10);
    // end == line + 4 means strtol found no digits. The '=' must follow the digits directly, so
    // "note 60 =6000" is refused.
    if (end == line + 4 || *end != '=' || platform::readNumber (end + 1, cents) == nullptr)
        return false;
    // A plain cast could wrap a huge number into the valid range: 4294967356 would become note 60.
    // It becomes -1 instead, which the caller's range check drops.
    note = n >= INT32_MIN && n <= INT32_MAX ? (int) n : -1;
    return true;
}
} // namespace

//==============================================================================
KalixContentBank::KalixContentBank (KalixContent& owner, KalixFile* shared, const char* path)
    : archive (owner), sharedFile (shared), ownPath (path != nullptr ? path : "")
{
}

// The slots hold raw malloc buffers, which the item and sample arrays would not free by
// themselves.
KalixContentBank::~KalixContentBank() { clear(); }

// Returns the bank to its empty state, with item type 0. Buffers are freed whatever their
// reference counts, and handles from loadItem point into the item array, so none may be in use at
// this time.
void KalixContentBank::clear()
{
    if (items != nullptr)
    {
        for (int i = 0; i < itemCount; ++i)
        {
            std::free (items[i].data.exchange (nullptr));
            std::free (items[i].alternate.exchange (nullptr));
        }
    }
    if (samples != nullptr)
        for (int i = 0; i < sampleCount; ++i)
            std::free (samples[i].data.exchange (nullptr));

    // The arrays go after their buffers, since they hold the last pointers to them. sharedBlock
    // points into dataBlock and has to be nulled along with it.
    items.reset();
    samples.reset();
    dataBlock.reset();
    itemType = itemCount = sampleCount = format = 0;
    dataSize = nameTableOffset = position = 0;
    sharedBlock = nullptr;
}

// Every early return below leaves the bank as clear made it, apart from the entry name, which is
// kept even for a bank that fails.
void KalixContentBank::read (const char* name, int32_t bankPosition)
{
    clear();
    entryName = name != nullptr ? std::string (name).substr (0, maxEntryNameLength) : std::string();

    // Holds a file opened here and closes it on each return path. A shared file is used through
    // the plain pointer and stays open.
    std::unique_ptr<KalixFile> ownFile;
    KalixFile* file = sharedFile;
    if (file == nullptr)
    {
        ownFile.reset (archive.getFileFactory().open (ownPath.c_str(), "rb"));
        if (ownFile == nullptr || ! ownFile->isOpen())
            return;
        file = ownFile.get();
    }

    const int64_t fileSize = file->size();
    // The sum is made in 64 bits, so a position near the 32-bit limit cannot wrap round and pass.
    if (bankPosition < 0 || bankPosition + int64_t (fmt::headerSize) > fileSize)
        return;

    uint8_t header[fmt::headerSize] {};
    if (! archive.readFile (*file, bankPosition, header, fmt::headerSize))
        return;
    if (! validMagic (header))
        return;

    const int formatNumber = static_cast<int8_t> (header[fmt::headerFormat]);
    if (formatNumber > fmt::maxFormat)
        return;

    const int type = static_cast<int8_t> (header[fmt::headerItemType]);
    const int32_t sharedOffset = fmt::readI32 (header + fmt::headerSharedOffset);
    const int32_t blockSize = fmt::readI32 (header + fmt::headerDataSize);

    // The data block must lie inside the file and hold at least its own four counts.
    if (blockSize < fmt::dataItemRecords || bankPosition + int64_t (fmt::headerSize) + blockSize > fileSize)
        return;

    // With nothrow a failed allocation ends as a failed read, not as an exception. The size is
    // already bounded by the file's length.
    std::unique_ptr<uint8_t[]> block (new (std::nothrow) uint8_t[static_cast<size_t> (blockSize) + 1]);
    if (block == nullptr)
        return;
    block[static_cast<size_t> (blockSize)] = 0;
    if (! archive.readFile (*file, bankPosition + fmt::headerSize, block.get(), blockSize))
        return;

    const uint8_t* d = block.get();
    const int32_t count = fmt::readI32 (d + fmt::dataItemCount);
    const int32_t names = fmt::readI32 (d + fmt::dataNameTableOffset);
    const int32_t sampleTable = fmt::readI32 (d + fmt::dataSampleTableOffset);
    const int32_t numSamples = fmt::readI32 (d + fmt::dataSampleCount);

    // Count times record size is worked out in 64 bits; a large count could overflow 32 bits and
    // seem to fit.
    if (count < 0 || fmt::dataItemRecords + int64_t (count) * fmt::itemRecordSize > blockSize)
        return;
    // A table offset equal to the block size is accepted: copyText then finds no text at any
    // offset.
    if (names < 0 || names > blockSize)
        return;
    if (numSamples < 0 || sampleTable < 0 || int64_t (sampleTable) + int64_t (numSamples) * fmt::sampleRecordSize > blockSize)
        return;
    // Offset 0 means no shared block. Otherwise the tag byte at least must lie inside the data
    // block.
    if (sharedOffset < 0 || sharedOffset >= blockSize)
        return;

    // For other formats both masks are 0, and XOR with 0 changes nothing, so the loops below serve
    // masked and plain banks alike.
    const bool masked = formatNumber == fmt::maskedFormat;
    const uint32_t sizeMask = masked ? fmt::sizeMask : 0;
    const uint32_t offsetMask = masked ? fmt::offsetMask : 0;

    // The offsets and sizes are stored here without a range check. copyText checks text offsets
    // when a name is asked for, and readFromBankFile checks data ranges when data is loaded.
    std::unique_ptr<ItemState[]> itemStates (new ItemState[static_cast<size_t> (count)]);
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* r = d + fmt::dataItemRecords + i * fmt::itemRecordSize;
        auto& s = itemStates[i];
        s.nameOffset = fmt::readI32 (r + fmt::itemNameOffset);
        s.textOffset = fmt::readI32 (r + fmt::itemTextOffset);
        s.offset = static_cast<int32_t> (fmt::readU32 (r + fmt::itemDataOffset) ^ offsetMask);
        s.size = static_cast<int32_t> (fmt::readU32 (r + fmt::itemDataSize) ^ sizeMask);
        s.altOffset = static_cast<int32_t> (fmt::readU32 (r + fmt::itemAltOffset) ^ offsetMask);
        s.altSize = static_cast<int32_t> (fmt::readU32 (r + fmt::itemAltSize) ^ sizeMask);
    }

    std::unique_ptr<SampleState[]> sampleStates (new SampleState[static_cast<size_t> (numSamples)]);
    for (int i = 0; i < numSamples; ++i)
    {
        const uint8_t* r = d + sampleTable + i * fmt::sampleRecordSize;
        sampleStates[i].offset = static_cast<int32_t> (fmt::readU32 (r + fmt::sampleDataOffset) ^ offsetMask);
        sampleStates[i].size = static_cast<int32_t> (fmt::readU32 (r + fmt::sampleDataSize) ^ sizeMask);
    }

    // From here on nothing can fail, so the members change together and never describe half a
    // bank.
    dataBlock = std::move (block);
    dataSize = blockSize;
    items = std::move (itemStates);
    itemCount = count;
    nameTableOffset = names;
    samples = std::move (sampleStates);
    sampleCount = numSamples;
    format = formatNumber;
    position = bankPosition;
    // A tag out of range does not reject the bank; it just leaves it without a shared block.
    if (sharedOffset != 0 && dataBlock[static_cast<size_t> (sharedOffset)] < fmt::numSharedBlocks)
        sharedBlock = dataBlock.get() + sharedOffset;

    // Only a bank that passed every check gets its type: the archive discards the others.
    itemType = type;
}

//==============================================================================
bool KalixContentBank::copyText (int64_t offset, char* out, int outSize) const
{
    if (out == nullptr || outSize <= 0)
        return false;
    // Terminated first, so that the failure returns below leave an empty string and not old buffer
    // contents.
    out[0] = 0;
    // Refusing negative offsets keeps the lookup out of the records in front of the name table.
    if (dataBlock == nullptr || offset < 0 || int64_t (nameTableOffset) + offset >= dataSize)
        return false;

    // The data block carries one zero byte past its end, so every text ends inside the buffer.
    const char* text = reinterpret_cast<const char*> (dataBlock.get() + nameTableOffset + offset);
    const size_t length = std::strlen (text);
    // One byte is kept for the terminator: with outSize 4, "Piano" becomes "Pia".
    const size_t n = std::min (length, static_cast<size_t> (outSize - 1));
    std::memcpy (out, text, n);
    out[n] = 0;
    return true;
}

bool KalixContentBank::getItemName (int index, char* out, int outSize) const
{
    if (out == nullptr || outSize <= 0)
        return false;
    out[0] = 0;
    // The entry name was passed to read and is not part of the data block, so this works for a
    // bank that failed to load too.
    if (index == -1)
    {
        const size_t n = std::min (entryName.size(), static_cast<size_t> (outSize - 1));
        std::memcpy (out, entryName.data(), n);
        out[n] = 0;
        return true;
    }
    if (index < 0 || index >= itemCount)
        return false;
    // Added in 64 bits, so a hostile-looking sum cannot wrap; copyText then judges the result.
    return copyText (int64_t (items[index].nameOffset) + fmt::nameSkip, out, outSize);
}

bool KalixContentBank::getItemText (int index, char* out, int outSize) const
{
    if (out == nullptr || outSize <= 0)
        return false;
    out[0] = 0;
    if (index == -1)
        return copyText (fmt::titleSkip, out, outSize);
    if (index < 0 || index >= itemCount)
        return false;
    return copyText (int64_t (items[index].textOffset) + fmt::nameSkip, out, outSize);
}

std::string KalixContentBank::getItemName (int index) const
{
    char buffer[1024];
    // The result can be ignored: on failure the buffer holds an empty string. Names longer than
    // 1023 bytes are cut.
    getItemName (index, buffer, sizeof (buffer));
    return buffer;
}

std::string KalixContentBank::getItemText (int index) const
{
    char buffer[1024];
    getItemText (index, buffer, sizeof (buffer));
    return buffer;
}

const void* KalixContentBank::getSampleData (int sampleIndex) const noexcept
{
    if (sampleIndex < 1 || sampleIndex >= sampleCount)
        return nullptr;
    // Acquire pairs with the release store in stream, so a caller that sees the pointer also sees
    // the finished data. The pointer holds as long as the sample stays referenced.
    return samples[sampleIndex].data.load (std::memory_order_acquire);
}

//==============================================================================
void* KalixContentBank::readFromBankFile (int32_t offset, int32_t size) const
{
    std::unique_ptr<KalixFile> ownFile;
    KalixFile* file = sharedFile;
    if (file == nullptr)
    {
        ownFile.reset (archive.getFileFactory().open (ownPath.c_str(), "rb"));
        if (ownFile == nullptr || ! ownFile->isOpen())
            return nullptr;
        file = ownFile.get();
    }

    // Checked against the file before anything is allocated.
    const int64_t start = int64_t (position) + offset;
    // A range that fits in the file also keeps start within 32 bits, so the cast below loses
    // nothing.
    if (offset < 0 || size <= 0 || start + size > file->size())
        return nullptr;

    void* buffer = std::malloc (static_cast<size_t> (size));
    if (buffer == nullptr)
        return nullptr;
    if (! archive.readFile (*file, static_cast<int32_t> (start), buffer, size))
    {
        std::free (buffer);
        return nullptr;
    }
    return buffer;
}

// Loads an item kept in a file beside the bank. The code indexes the extension table directly;
// readItemData passes values from 1 to externalPhr.
void* KalixContentBank::readExternal (int index, int32_t code, int32_t* bytesOut) const
{
    static const char* const extensions[] = { "", ".fxp", ".fxb", ".tun", ".phr" };

    char prefix[16];
    // The index is padded to three digits: item 7 named "Bass" with code 1 gives "007 Bass.fxp".
    std::snprintf (prefix, sizeof (prefix), "%.3d ", index);
    const std::string fileName = std::string (prefix) + getItemName (index) + extensions[code];

    // The whole name must fit the classic 1024-character buffer; and it may name nothing
    // outside the bank's folder.
    if (ownPath.size() + fileName.size() + 1 > static_cast<size_t> (fmt::maxExternalNameLength) || ! isSafeFileName (fileName))
        return nullptr;

    std::unique_ptr<KalixFile> file (archive.openItemFile (ownPath, fileName, code == fmt::externalTun ? "r" : "rb"));
    if (file == nullptr || ! file->isOpen() || file->size() > fmt::maxExternalFileBytes)
        return nullptr;

    if (code == fmt::externalTun)
    {
        // Zeroed memory means that notes the file does not mention keep a deviation of 0. The
        // first word holds the number of notes and the floats follow it.
        auto* words = static_cast<uint32_t*> (std::calloc (fmt::tuningWords, sizeof (uint32_t)));
        if (words == nullptr)
            return nullptr;
        words[0] = 128;
        auto* entries = reinterpret_cast<float*> (words + 1);
        char line[tuningLineLength];
        // The line limit bounds the work on a long file. If a note appears twice, the later line
        // wins.
        for (int lines = 0; lines < fmt::maxTuningLines && file->readLine (line, tuningLineLength); ++lines)
        {
            int note = -1;
            double cents = 0.0;
            // Stores the distance from the note's normal pitch in semitones: "note 60=6050" gives
            // 60.5 - 60 = 0.5.
            if (readTuningLine (line, note, cents) && note >= 0 && note <= 127)
                entries[note] = static_cast<float> (cents * 0.01 - note);
        }
        if (bytesOut != nullptr)
            *bytesOut = fmt::tuningWords * 4;
        return words;
    }

    // For .fxp and .fxb files the leading part is skipped, and a file no longer than that part
    // counts as having no data.
    const int32_t start = code == fmt::externalFxp ? fmt::fxpDataStart : (code == fmt::externalFxb ? fmt::fxbDataStart : 0);
    const int32_t size = file->size() - start;
    if (size <= 0 || ! file->seek (start))
        return nullptr;

    void* buffer = std::malloc (static_cast<size_t> (size));
    if (buffer == nullptr)
        return nullptr;
    // A short read is a failure, so the caller does not get a buffer with an unfilled tail.
    if (file->read (buffer, size) != size)
    {
        std::free (buffer);
        return nullptr;
    }
    if (bytesOut != nullptr)
        *bytesOut = size;
    return buffer;
}

// The size field has two uses: values from 1 to externalPhr are codes for a file beside the bank,
// larger ones are byte counts inside the bank file. Reference counts and slots are not touched.
void* KalixContentBank::readItemData (int32_t selector, int32_t* bytesOut) const
{
    if (bytesOut != nullptr)
        *bytesOut = 0;
    const int index = selector & fmt::selectorIndexMask;

    int32_t offset = 0, size = 0;
    if ((selector & fmt::selectorSample) != 0)
    {
        if (index < 1 || index >= sampleCount)
            return nullptr;
        offset = samples[index].offset;
        size = samples[index].size;
        // Sample records have no name to form an external file from.
        if (size <= fmt::externalPhr)
            return nullptr;
    }
    else
    {
        if (index >= itemCount)
            return nullptr;
        const auto& item = items[index];
        // Asking for an alternate that does not exist gives the main data, the same fallback as in
        // loadItem and unloadItem.
        const bool alternate = (selector & fmt::selectorAlternate) != 0 && item.altSize != 0;
        offset = alternate ? item.altOffset : item.offset;
        size = alternate ? item.altSize : item.size;
    }

    if (size <= 0)
        return nullptr;
    if (size <= fmt::externalPhr)
        return readExternal (index, size, bytesOut);

    void* data = readFromBankFile (offset, size);
    if (data != nullptr && bytesOut != nullptr)
        *bytesOut = size;
    return data;
}

//==============================================================================
int32_t KalixContentBank::selectorFor (int index, bool alternate) const noexcept
{
    return index | ((alternate && items[index].altSize != 0) ? fmt::selectorAlternate : 0);
}

// Returns the address of the slot, not the data, so the caller can hold it before anything is
// loaded. An index out of range or an item of size 0 gives null and takes no reference.
ContentDataHandle KalixContentBank::loadItem (int index, bool alternate, std::atomic<uint32_t>& archiveGeneration)
{
    if (index < 0 || index >= itemCount || items[index].size == 0)
        return nullptr;

    auto& item = items[index];
    const bool useAlternate = alternate && item.altSize != 0;
    auto& refs = useAlternate ? item.altRefs : item.refs;
    // fetch_add returns the old count, so only the step from 0 to 1 asks for a streaming pass. The
    // count rises before the generations, so a pass started by them finds the reference.
    if (refs.fetch_add (1) == 0)
    {
        requestGeneration.fetch_add (1);
        archiveGeneration.fetch_add (1);
    }
    return useAlternate ? &item.alternate : &item.data;
}

// Must be given the same alternate flag as the matching loadItem. Nothing is freed here; a later
// stream call does that.
int KalixContentBank::unloadItem (int index, bool alternate)
{
    if (index < 0 || index >= itemCount)
        return 0;

    auto& item = items[index];
    auto& refs = (alternate && item.altSize != 0) ? item.altRefs : item.refs;
    int32_t current = refs.load();
    // stream may set a count to 0 when a load fails, so a plain decrement could go to -1. The
    // exchange succeeds only on an unchanged count, and a failed try refreshes current.
    while (current > 0)
    {
        if (refs.compare_exchange_weak (current, current - 1))
        {
            if (current - 1 != 0)
                return 0;
            requestGeneration.fetch_add (1);
            return 1;
        }
    }
    return 0;
}

// Used with +1 once a table is loaded and -1 before it is freed. A sample named by three zones
// gains three references and loses three. Counts change by a separate load and store, so calls
// must not overlap.
void KalixContentBank::adjustSampleRefs (const void* zoneTable, int64_t tableSize, int delta)
{
    if (zoneTable == nullptr || sampleCount <= 1)
        return;

    const auto* table = static_cast<const uint8_t*> (zoneTable);
    const int64_t bytes = fmt::Zone::tableBytes (table, tableSize);
    if (bytes < 0)
        return;

    for (int64_t pos = 0; pos < bytes; pos += fmt::Zone::recordSize)
    {
        const int32_t sample = fmt::readI32 (table + pos + fmt::Zone::sampleIndex);
        // Record 0 and samples of size 0 are skipped in both directions, which keeps the two calls
        // balanced.
        if (sample <= 0 || sample >= sampleCount || samples[sample].size == 0)
            continue;
        auto& refs = samples[sample].refs;
        const int32_t next = refs.load() + delta;
        // The clamp is needed after a failed sample load: its count was set to 0, and freeing the
        // keymap still subtracts one for each zone.
        refs.store (next < 0 ? 0 : next);
    }
}

bool KalixContentBank::isAcceptable (int32_t selector, const void* data, int64_t bytes) const
{
    // Wavetables and drawbar sets are read by the voices without further checks as well.
    if (data != nullptr && itemType == fmt::wavetableItem)
        return fmt::Wavetable::isWellFormed (static_cast<const uint8_t*> (data), bytes);
    if (data != nullptr && itemType == fmt::drawbarItem)
        return fmt::DrawbarSet::isWellFormed (static_cast<const uint8_t*> (data), bytes);
    // Null is refused for all types; other item types pass with no check of their contents.
    if (data == nullptr || itemType != fmt::sampleItem)
        return data != nullptr;
    // In a sample bank, keymaps must end inside their data and sample data must hold what its
    // header promises: the voices read them without further checks.
    if ((selector & fmt::selectorSample) != 0)
        return fmt::Sample::isWellFormed (static_cast<const uint8_t*> (data), bytes);
    // Above 0, not just non-negative: a keymap without a single zone record is refused too.
    return fmt::Zone::tableBytes (static_cast<const uint8_t*> (data), bytes) > 0;
}

// Does one kind of work per call and returns, so the caller repeats it. Loading goes first: items,
// alternates, then samples. Freeing follows, one buffer per call: samples, alternates, then items.
// memory is a running total changed by each step.
int KalixContentBank::stream (int64_t& memory, bool unloadOnly, int& samplesLoaded, int& samplesWaiting, bool& done)
{
    done = true;
    // Taken before any work: a request that arrives during the pass has a newer number, so hasWork
    // stays true for it.
    const uint32_t generation = requestGeneration.load();

    // Counted before this call loads anything, and added to the caller's totals, which are not
    // reset here.
    for (int i = 0; i < sampleCount; ++i)
        if (samples[i].refs.load() > 0)
            ++(samples[i].data.load() == nullptr ? samplesWaiting : samplesLoaded);

    auto loadInto = [this] (int32_t selector, std::atomic<void*>& slot, std::atomic<int32_t>& refs, int64_t& bytesOut) -> bool
    {
        int32_t bytes = 0;
        void* data = readItemData (selector, &bytes);
        if (! isAcceptable (selector, data, bytes))
        {
            std::free (data);
            // Dropping the references stops the same broken data from being read again on each
            // call. A later loadItem then counts as a first reference and tries once more.
            refs.store (0);
            return false;
        }
        bytesOut = bytes;
        // Published last, after the checks and the length, so a reader never sees a buffer that is
        // still being filled.
        slot.store (data, std::memory_order_release);
        return true;
    };

    if (! unloadOnly)
    {
        bool any = false;
        for (int i = 0; i < itemCount; ++i)
        {
            auto& item = items[i];
            if (item.refs.load() <= 0 || item.data.load() != nullptr)
                continue;
            if (! loadInto (i, item.data, item.refs, item.dataBytes))
                continue;
            any = true;
            // Sizes up to 4 are codes for external files, not lengths, so they are left out of the
            // total, here and when freeing.
            if (item.size > 4)
                memory += item.size;
            // This is what makes samples wanted: their counts rise here, and a later call loads
            // them.
            adjustSampleRefs (item.data.load(), item.dataBytes, +1);
        }
        if (any)
            return itemType;
    }

    // Record 0 is not used as a sample, so a count of 1 means there are none, and alternates are
    // passed over as well.
    if (sampleCount > 1)
    {
        if (! unloadOnly)
        {
            bool any = false;
            for (int i = 0; i < itemCount; ++i)
            {
                auto& item = items[i];
                if (item.altSize == 0 || item.altRefs.load() <= 0 || item.alternate.load() != nullptr)
                    continue;
                if (! loadInto (i | fmt::selectorAlternate, item.alternate, item.altRefs, item.altBytes))
                    continue;
                any = true;
                memory += item.altSize;
                adjustSampleRefs (item.alternate.load(), item.altBytes, +1);
            }
            if (any)
                return itemType + 0x200;

            // Checked after each load, so at least one sample is loaded however large it is. With
            // samples of 5000000 bytes, the second brings the step to 10000000, above 8388608, and
            // the third waits for the next call.
            const int64_t limit = memory + streamStepBytes;
            any = false;
            for (int i = 0; i < sampleCount; ++i)
            {
                auto& sample = samples[i];
                if (sample.refs.load() <= 0 || sample.data.load() != nullptr)
                    continue;
                int64_t bytes = 0;
                if (! loadInto (i | fmt::selectorSample, sample.data, sample.refs, bytes))
                    continue;
                any = true;
                memory += sample.size;
                if (memory > limit)
                    break;
            }
            if (any)
                return itemType + 0x800;
        }

        for (int i = 0; i < sampleCount; ++i)
        {
            if (void* p = takeUnreferenced (samples[i].data, samples[i].refs))
            {
                std::free (p);
                memory -= samples[i].size;
                // done turns false only when unloading, to say that another call may find more to
                // free.
                if (unloadOnly)
                    done = false;
                return itemType + 0x1000;
            }
        }

        for (int i = 0; i < itemCount; ++i)
        {
            auto& item = items[i];
            if (void* p = takeUnreferenced (item.alternate, item.altRefs))
            {
                // The zone table is read from the buffer, so this has to come before the free.
                // Samples that fall to 0 here are freed by later calls.
                adjustSampleRefs (p, item.altBytes, -1);
                std::free (p);
                memory -= item.altSize;
                if (unloadOnly)
                    done = false;
                return itemType + 0x400;
            }
        }
    }

    for (int i = 0; i < itemCount; ++i)
    {
        auto& item = items[i];
        if (void* p = takeUnreferenced (item.data, item.refs))
        {
            // Same order as for alternates: release the samples while the table can still be read.
            if (sampleCount > 1)
                adjustSampleRefs (p, item.dataBytes, -1);
            std::free (p);
            if (item.size > 4)
                memory -= item.size;
            if (unloadOnly)
                done = false;
            return itemType + 0x100;
        }
    }

    // Reached when nothing was loaded or freed. An unload-only call skipped the loading part, so
    // it must not mark load requests as served.
    if (! unloadOnly)
        servedGeneration.store (generation);
    return 0;
}

//==============================================================================
int32_t KalixContentBank::getReferenceCount (int index, bool alternate) const noexcept
{
    if (index < 0 || index >= itemCount)
        return 0;
    // An item without an alternate reports its main count, matching where loadItem put the
    // reference.
    return (alternate && items[index].altSize != 0) ? items[index].altRefs.load() : items[index].refs.load();
}

int32_t KalixContentBank::getSampleReferenceCount (int sampleIndex) const noexcept
{
    return (sampleIndex < 0 || sampleIndex >= sampleCount) ? 0 : samples[sampleIndex].refs.load();
}

bool KalixContentBank::isItemLoaded (int index, bool alternate) const noexcept
{
    if (index < 0 || index >= itemCount)
        return false;
    return ((alternate && items[index].altSize != 0) ? items[index].alternate.load() : items[index].data.load()) != nullptr;
}
