#pragma once

#include "content/KalixContentBank.h"
#include "platform/WakeSignal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

class KalixFile;
class KalixFileFactory;

// The engine's window on its sound content: one ".big" content file (a ZIP container of banks),
// its banks indexed by item type (1-6) and bank number (0-127), reference counts on items, the
// streaming pass that loads and frees their data away from the audio thread, deferred disposal of
// memory and objects the audio thread may still use, and the engine's mix buses.
//
// Threads: references are taken and dropped on any thread; stream() runs on one thread at a time
// (the background thread or the timer); disposeTick(), disposeNow() and disposeUnused() on any
// threads but the audio thread, one at a time (they take a lock of their own), the destructor
// after all; disposeLater() on any number of threads at once; blockBegan() and blockEnded() on
// the audio thread, lock-free.
class KalixContent
{
public:
    static constexpr int numBuses = 10;

    KalixContent();
    virtual ~KalixContent();

    // Opens the content file and indexes its banks; false for a null or empty path, a file that
    // cannot be opened or whose directory cannot be read. An archive reads one content file in
    // its life: a second call fails and keeps the first.
    bool open (const char* path, bool dump = false);

    // What open() found wrong, in words for the user: why the file was refused, or, when it
    // opened, which of its banks were refused. Empty when every bank was taken.
    const std::string& getProblem() const noexcept { return problem; }

    // Null for a bank number outside 0-127 or a type outside 1-6.
    KalixContentBank* getBank (int bankNumber, int type) const noexcept;

    // The item's name (index -1: the bank's entry name); empty text when it does not exist.
    bool getItemName (int type, int bank, int index, char* out, int outSize) const;
    std::string getItemName (int type, int bank, int index) const;

    // A new copy of the item's data (see KalixContentBank::readItemData for the selector), read
    // on the calling thread; free it with freeItem (std::free) or hand it to disposeLater.
    void* getItem (int type, int bank, int32_t selector);
    static void freeItem (void* item) noexcept;

    // Takes a reference; the handle's pointer becomes non-null once a streaming pass loaded it.
    ContentDataHandle loadItem (int type, int bank, int index, bool alternate);
    // Drops a reference; nothing for tunings and drawbar sets.
    void unloadItem (int type, int bank, int index, bool alternate);

    // Loaded sample data of a sample record of the bank, or null.
    virtual const void* getItemData (int type, int bank, int sampleIndex);
    // The zone of a zone table for a note and velocity (the first two arguments do not matter).
    // Tables handed out by loadItem always end inside their data.
    virtual const uint8_t* findZone (int bank, int item, int note, int velocity, const uint8_t* zoneTable);

    void setLoadPending (bool pending) noexcept;
    void setUnloadFirst (bool unloadFirst) noexcept { unloadFirstFlag.store (unloadFirst); }

    // One streaming pass; the counters are added to. Returns the memory count (bytes held).
    int64_t stream (bool& loading, int& samplesLoaded, int& samplesWaiting);

    int64_t getMemoryCount() const noexcept { return memoryCount.load(); }
    // Samples still waiting after the last pass (1 after an unload-only pass, 0 when idle).
    int getWaitingReport() const noexcept { return waitingReport.load(); }
    // Whether references changed since the last pass that found nothing to do.
    bool hasStreamingWork() const noexcept { return requestGeneration.load() != servedGeneration.load(); }
    // Notified whenever references change, so that whoever streams can sleep while nothing does.
    void setStreamingWake (platform::WakeSignal* wake) noexcept { streamingWake.store (wake); }

    // Whether disposeLater queued something not freed yet, and how many. Any thread.
    bool hasDisposalsPending() const noexcept { return disposalsPending.load() > 0; }
    int getDisposalsPending() const noexcept { return disposalsPending.load(); }

    // Deferred disposal: the memory block (std::malloc'ed, may be null) and the owner object (may
    // be null; destroyed through its own destructor) are freed on the fifth disposeTick after
    // this call, or by disposeUnused once no block can hold them, in the order queued. Safe from
    // several threads at once; never blocks.
    template <typename Owner>
    void disposeLater (void* memory, Owner* owner)
    {
        static_assert (sizeof (Owner) > 0, "the owner's type must be complete where it is handed over");
        disposeLater (memory, static_cast<void*> (owner), owner != nullptr ? &destroyAs<Owner> : nullptr);
    }
    void disposeLater (void* memory, std::nullptr_t = nullptr) { disposeLater (memory, static_cast<void*> (nullptr), nullptr); }
    void disposeLater (void* memory, void* owner, void (*destroyOwner) (void*));

    void disposeTick();
    // Frees everything queued so far at once, for a caller that knows nothing can still use it.
    void disposeNow();

    // The engine's blocks, told by whoever renders them (one at a time): what is queued while a
    // block runs may be in use until that block ends; what is queued between blocks no block can
    // reach any more, since each block reads what it plays afresh. Lock-free, never frees.
    void blockBegan() noexcept { blocksBegun.fetch_add (1, std::memory_order_seq_cst); }
    void blockEnded() noexcept { blocksEnded.fetch_add (1, std::memory_order_seq_cst); }
    // Frees, in queue order, what was queued while no block ran or during a block that has ended
    // since: however fast things are queued, nothing waits for a tick. Never on the audio thread.
    void disposeUnused();

    // Takes ownership; deletes the previous factory.
    void setFileFactory (KalixFileFactory* factory);
    KalixFileFactory& getFileFactory() const noexcept { return *fileFactory; }

    // Sizes the ten buses for blocks of up to blockSize frames and clears them; false, with the
    // buses left empty, for a size their length cannot hold.
    bool prepareBuses (float sampleRate, int blockSize);
    float** getBusTable() noexcept { return buses; }
    bool* getBusFlags() noexcept { return busActive; }
    int getBusLength() const noexcept { return busLength; }

    bool dumpContents (const char* fileName) const;

    const std::string& getContentPath() const noexcept { return contentPath; }
    const uint8_t* getSharedBlock (int tag) const noexcept { return (tag >= 0 && tag < 16) ? sharedBlocks[tag] : nullptr; }

    // Shared engine values: set to 0.5 by the instrument after opening; the tuning offset (in
    // semitones) is added to the engine's master tune and nothing writes it.
    float sharedEngineValue = 1.0f;
    float tuningOffset = 0.0f;

    // For banks: reads from a file under the archive's file lock (the content file is shared by
    // the streaming thread and getItem callers), and opens an item file beside the content.
    bool readFile (KalixFile& file, int32_t position, void* buffer, int32_t numBytes) const;
    KalixFile* openItemFile (const std::string& ownPath, const std::string& fileName, const char* mode) const;

private:
    struct DisposalNode
    {
        std::atomic<DisposalNode*> next { nullptr };
        int32_t countdown = 4;
        uint64_t blocksBegunBefore = 0; // blockBegan calls before it was queued
        void* memory = nullptr;
        void* owner = nullptr;
        void (*destroy) (void*) = nullptr;
    };

    enum class Due
    {
        counted, // its countdown ran out
        unused,  // no block that ran when it was queued still runs
        all
    };
    // Frees the nodes at the head of the queue that are due, under the disposal lock.
    void freeDisposals (Due due);

    template <typename Owner>
    static void destroyAs (void* p)
    {
        delete static_cast<Owner*> (p);
    }

    const uint8_t* sharedBlocks[16] {};
    bool diagnostics = false; // trace lines would go to a sink that discards them

    std::unique_ptr<float[]> busBlock;
    float* buses[numBuses] {};
    bool busActive[numBuses] {};
    int busLength = 0;
    void* busSlots[8] {};

    std::string contentPath;
    std::string problem;
    KalixContentBank* banks[6][128] {};

    std::atomic<int64_t> memoryCount { 0 };
    std::atomic<uint32_t> requestGeneration { 0 }, servedGeneration { 0 };
    std::atomic<platform::WakeSignal*> streamingWake { nullptr };

    DisposalNode* disposalHead;              // consumer side: under disposalLock
    std::atomic<DisposalNode*> disposalTail; // producers exchange themselves in
    std::atomic<int> disposalsPending { 0 };
    std::atomic<uint64_t> blocksBegun { 0 }, blocksEnded { 0 };
    std::mutex disposalLock; // one consumer at a time; a leaf: nothing else is taken under it

    std::unique_ptr<KalixFile> contentFile;
    std::unique_ptr<KalixFileFactory> fileFactory;
    mutable std::mutex fileLock;

    std::atomic<bool> unloadFirstFlag { false }, loadPending { false }, loadRequestedSinceIdle { false };
    std::atomic<int> waitingReport { 0 };

    bool readDirectory (KalixFile& file);

    KalixContent (const KalixContent&) = delete;
    KalixContent& operator= (const KalixContent&) = delete;
};
