#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class KalixContent;
class KalixFile;

// The address handed out for a referenced item: its data pointer, null until a streaming pass
// has loaded the data. Read it with load (std::memory_order_acquire).
using ContentDataHandle = const std::atomic<void*>*;

// One content bank: its header and data block (names, item records, sample table) read from its
// position in a content file, reference counts for its items and samples, and the streaming step
// that loads and frees their data. Every count, offset and size from the file is checked against
// the data block or the file before use; a bank that fails a check keeps item type 0.
class KalixContentBank
{
public:
    // sharedFile: the content file the bank lies in (not owned); null for a bank in a file of its
    // own at ownPath, opened through the archive's file factory.
    KalixContentBank (KalixContent& archive, KalixFile* sharedFile, const char* ownPath = "");
    ~KalixContentBank();

    // Reads header and data block; on any failure the item type stays 0.
    void read (const char* entryName, int32_t position);

    int getItemType() const noexcept { return itemType; }
    int getItemCount() const noexcept { return itemCount; }
    int getSampleCount() const noexcept { return sampleCount; }
    int getFormat() const noexcept { return format; }
    int32_t getPosition() const noexcept { return position; }
    const char* getEntryName() const noexcept { return entryName.c_str(); }

    // The shared block (its first byte is its tag), or null.
    const uint8_t* getSharedBlock() const noexcept { return sharedBlock; }

    // Writes the name into out (truncated to outSize - 1 characters, always terminated); index -1
    // gives the entry name. Empty text for an index out of range. Returns whether text was found.
    bool getItemName (int index, char* out, int outSize) const;
    // The second text of an item; index -1 gives the bank's title.
    bool getItemText (int index, char* out, int outSize) const;
    std::string getItemName (int index) const;
    std::string getItemText (int index) const;

    // Loaded data of sample record 1 to count - 1, else null.
    const void* getSampleData (int sampleIndex) const noexcept;

    // A new copy (std::malloc; the caller frees it) of the selected data, or null. Low 20 bits:
    // index; bit 25: a sample record; else bit 24: the item's alternate when it has one.
    void* readItemData (int32_t selector, int32_t* bytesOut = nullptr) const;

    // Takes a reference; the first raises the bank's and the archive's request generations.
    ContentDataHandle loadItem (int index, bool alternate, std::atomic<uint32_t>& archiveGeneration);
    // Drops a reference; 1 when that was the last one (the bank's generation then rises).
    int unloadItem (int index, bool alternate);

    // Adds delta to the reference count of every sample a zone table names (never below 0).
    void adjustSampleRefs (const void* zoneTable, int64_t tableSize, int delta);

    // One streaming step; see KalixContent::stream. Returns 0 when nothing was left to do, else
    // the item type plus 0x100/0x200/0x400/0x800/0x1000 by what was done.
    int stream (int64_t& memory, bool unloadOnly, int& samplesLoaded, int& samplesWaiting, bool& done);

    bool hasWork() const noexcept { return requestGeneration.load() != servedGeneration.load(); }

    // Run-time state, for tests and diagnostics.
    int32_t getReferenceCount (int index, bool alternate) const noexcept;
    int32_t getSampleReferenceCount (int sampleIndex) const noexcept;
    bool isItemLoaded (int index, bool alternate) const noexcept;

private:
    struct ItemState
    {
        std::atomic<void*> data { nullptr };
        std::atomic<void*> alternate { nullptr };
        std::atomic<int32_t> refs { 0 };
        std::atomic<int32_t> altRefs { 0 };
        int64_t dataBytes = 0, altBytes = 0;                      // lengths of the loaded buffers
        int32_t offset = 0, size = 0, altOffset = 0, altSize = 0; // unmasked
        int32_t nameOffset = 0, textOffset = 0;
    };

    struct SampleState
    {
        std::atomic<void*> data { nullptr };
        std::atomic<int32_t> refs { 0 };
        int32_t offset = 0, size = 0; // unmasked
    };

    KalixContent& archive;
    KalixFile* sharedFile;
    std::string ownPath;

    std::atomic<uint32_t> requestGeneration { 0 }, servedGeneration { 0 };
    std::string entryName;
    int itemType = 0;
    std::unique_ptr<uint8_t[]> dataBlock; // one zero byte past dataSize ends any text
    int32_t dataSize = 0;
    int itemCount = 0;
    int32_t nameTableOffset = 0;
    std::unique_ptr<ItemState[]> items;
    int sampleCount = 0;
    std::unique_ptr<SampleState[]> samples;
    int format = 0;
    int32_t position = 0;
    const uint8_t* sharedBlock = nullptr;

    void clear();
    bool copyText (int64_t offsetInNameTable, char* out, int outSize) const;
    void* readFromBankFile (int32_t offset, int32_t size) const;
    void* readExternal (int index, int32_t code, int32_t* bytesOut) const;
    bool isAcceptable (int32_t selector, const void* data, int64_t bytes) const;
    int32_t selectorFor (int index, bool alternate) const noexcept;

    KalixContentBank (const KalixContentBank&) = delete;
    KalixContentBank& operator= (const KalixContentBank&) = delete;
};
