// Several threads take and drop references while another streams, and several threads queue
// disposals while the message thread ticks. Runs under AddressSanitizer and ThreadSanitizer.
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"
#include "test_content_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

using namespace contenttest;
using bankwriter::BankBuilder;
using bankwriter::Bytes;

namespace
{
// Writes its sequence number into its producer's list when it is destroyed, so the lists show how
// often and in what order items were freed. The lists have no lock of their own, so two threads
// must not destroy items of one producer at once. The destructor is virtual so that deletion
// through this type also runs a derived class's check.
struct Retired
{
    std::vector<std::vector<int>>* order;
    int producer, sequence;
    Retired (std::vector<std::vector<int>>& o, int p, int s) : order (&o), producer (p), sequence (s) {}
    virtual ~Retired() { (*order)[static_cast<size_t> (producer)].push_back (sequence); }
};
} // namespace

TEST (ContentStress, DisposalsFromSeveralThreadsAreFreedOnceInQueueOrder)
{
    constexpr int producers = 4, perProducer = 5000;
    std::vector<std::vector<int>> order (producers); // written only by the ticking thread
    std::atomic<int> finished { 0 };
    {
        // The archive lives in an inner scope and dies before the lists are read, which brings the
        // items still queued into the count. The threads are joined inside that scope, so none can
        // queue into a destroyed archive.
        KalixContent content;
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back (
                [&, p]
                {
                    // Each disposal hands over two things, a malloc block and an object. The
                    // object records its release, and a leaked or doubly freed block is left for
                    // the sanitizer to report.
                    for (int s = 0; s < perProducer; ++s)
                        content.disposeLater (std::malloc (16), new Retired (order, p, s));
                    finished.fetch_add (1);
                });

        // The message thread ticks meanwhile.
        int ticks = 0;
        // The loop goes on until the producers are done and the counter has reached 5. The counter
        // rises by two per pass once they are done, so if they finish before the first tick it
        // runs 2, 4, 6 and the loop makes three calls.
        while (finished.load() < producers || ticks < 5)
        {
            content.disposeTick();
            ++ticks;
            if (finished.load() == producers)
                ++ticks;
        }
        for (auto& t : threads)
            t.join();
        // Whatever is left is freed with the archive.
    }

    for (int p = 0; p < producers; ++p)
    {
        // The exact size together with the values 0, 1, 2 and so on rules out items lost, freed
        // twice or swapped. The order between different producers is not checked.
        ASSERT_EQ (order[static_cast<size_t> (p)].size(), static_cast<size_t> (perProducer));
        for (int s = 0; s < perProducer; ++s)
            ASSERT_EQ (order[static_cast<size_t> (p)][static_cast<size_t> (s)], s);
    }
}

// Producers queue while an audio thread counts its blocks and two threads free what no block
// holds (a control thread letting go of the engine and the message thread's tick): each item is
// freed once, in each producer's order, and what a block queued only once that block has ended.
TEST (ContentStress, UnusedDisposalsFromSeveralThreadsAreFreedOnceInQueueOrder)
{
    constexpr int producers = 3, perProducer = 4000;
    // The audio thread's items go last; every list is written under the archive's disposal lock.
    std::vector<std::vector<int>> order (producers + 1);
    // These counters are declared outside the archive's scope because destructors run by the
    // archive still use them.
    std::atomic<int> finished { 0 }, early { 0 };
    std::atomic<uint64_t> blocksEnded { 0 }; // counted before the archive hears of each end
    struct QueuedInBlock : Retired
    {
        QueuedInBlock (std::vector<std::vector<int>>& o, int p, uint64_t b, std::atomic<uint64_t>& e, std::atomic<int>& f)
            : Retired (o, p, (int) b), block (b), ended (e), earlyFrees (f)
        {
        }
        ~QueuedInBlock() override
        {
            // Once block b has ended the counter is at least b + 1. An item queued in block 0 is
            // early while the counter is 0 and may go from 1 on.
            if (ended.load() <= block)
                earlyFrees.fetch_add (1);
        }
        uint64_t block;
        std::atomic<uint64_t>& ended;
        std::atomic<int>& earlyFrees;
    };
    {
        KalixContent content;
        std::atomic<bool> stop { false };
        // One block at a time; each of the first queues an item of its own, as a block's change may.
        std::thread audio (
            [&]
            {
                for (uint64_t b = 0; ! stop.load(); ++b)
                {
                    content.blockBegan();
                    // Only blocks 0 to 3999 queue an item, so this list gets exactly perProducer
                    // entries with the block number as sequence, however long the thread runs on.
                    // It uses index producers, the extra list at the end.
                    if (b < (uint64_t) perProducer)
                        content.disposeLater (nullptr, static_cast<Retired*> (new QueuedInBlock (order, producers, b, blocksEnded, early)));
                    // Yielding while the block is open gives the other threads a chance to try
                    // freeing the item that was just queued.
                    std::this_thread::yield();
                    // The count has to rise before blockEnded. The other way round, another thread
                    // could free the item between the two calls and be reported as early although
                    // the block was over.
                    blocksEnded.fetch_add (1);
                    content.blockEnded();
                }
            });
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back (
                [&, p]
                {
                    for (int s = 0; s < perProducer; ++s)
                    {
                        content.disposeLater (std::malloc (16), new Retired (order, p, s));
                        // Every 16th item, 250 times per producer, the producer frees too, so
                        // several threads compete with the main thread's loop below.
                        if (s % 16 == 0)
                            content.disposeUnused();
                    }
                    finished.fetch_add (1);
                });
        // Waits for the audio thread as well as the producers, since its list needs all 4000
        // entries before it is stopped.
        while (finished.load() < producers || blocksEnded.load() < (uint64_t) perProducer)
            content.disposeUnused();
        for (auto& t : threads)
            t.join();
        stop = true;
        // Joining lets the open block finish, so the last disposeUnused finds no block that could
        // hold an item back.
        audio.join();
        content.disposeUnused();
        EXPECT_FALSE (content.hasDisposalsPending()) << "every block has ended";
    }
    EXPECT_EQ (early.load(), 0);

    for (int p = 0; p <= producers; ++p)
    {
        ASSERT_EQ (order[static_cast<size_t> (p)].size(), static_cast<size_t> (perProducer));
        for (int s = 0; s < perProducer; ++s)
            ASSERT_EQ (order[static_cast<size_t> (p)][static_cast<size_t> (s)], s);
    }
}

TEST (ContentStress, ReferencesMoveWhileStreamingRuns)
{
    TempFolder folder;
    constexpr int items = 8;
    BankBuilder b (2, "Stress");
    std::vector<int> samples;
    // Each sample has a constant level of its own and 2000 frames, 4000 bytes of data.
    for (int i = 0; i < items; ++i)
        samples.push_back (b.addSample (bankwriter::encodeSample (std::vector<float> (2000, 0.01f * static_cast<float> (i)), 1, 44100,
                                                                  bankwriter::SampleEncoding::pcm16)));
    // Neighbouring items share samples: sample 0 is used by Map0, by Map7 and by Map0's alternate
    // table. Dropping one item must therefore not free a sample that another still needs.
    for (int i = 0; i < items; ++i)
        b.addItem ("Map" + std::to_string (i),
                   bankwriter::encodeZoneTable ({ { 60 + i, 127, 60, samples[static_cast<size_t> (i)], 2000, 0 },
                                                  { 127, 127, 60, samples[static_cast<size_t> ((i + 1) % items)], 2000, 0 } }),
                   "", bankwriter::encodeZoneTable ({ { 127, 127, 60, samples[static_cast<size_t> (i)], 2000, 0 } }));
    const auto path = writeContent (folder, { { "S/002Stress", b.build(), {} } });

    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));

    std::atomic<bool> stop { false };
    std::atomic<int> wrongData { 0 };
    // A single thread streams without pause while the users change references, so loads and
    // releases overlap with loadItem and unloadItem.
    std::thread streamer (
        [&]
        {
            while (! stop.load())
            {
                bool loading = false;
                int loaded = 0, waiting = 0;
                content.stream (loading, loaded, waiting);
            }
        });

    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t)
        users.emplace_back (
            [&, t]
            {
                // One entry stands for one reference. A thread may hold the same item several
                // times, and each entry needs its own unloadItem.
                struct Held
                {
                    int index;
                    bool alternate;
                    ContentDataHandle handle;
                };
                // Each thread has its own generator with seed 1, 2 or 3, so the choices repeat
                // from run to run while the interleaving does not.
                std::mt19937 random (static_cast<unsigned> (t + 1));
                std::vector<Held> held;
                for (int step = 0; step < 20000; ++step)
                {
                    // At most six references are held per thread. At six the first test fails and
                    // one is dropped, which keeps items going in and out of memory.
                    if (held.size() < 6 && random() % 2 == 0)
                    {
                        const int index = static_cast<int> (random() % items);
                        const bool alternate = random() % 4 == 0;
                        if (auto h = content.loadItem (2, 2, index, alternate))
                            held.push_back ({ index, alternate, h });
                    }
                    else if (! held.empty())
                    {
                        const auto last = held.back();
                        held.pop_back();
                        content.unloadItem (2, 2, last.index, last.alternate);
                    }

                    // While a reference is held, its data is either not loaded yet or intact.
                    for (const auto& h : held)
                    {
                        const uint8_t* data = dataOf (h.handle);
                        if (data == nullptr)
                            continue;
                        // The first four bytes of a zone table are its first key, which differs
                        // for every item: item 3 starts with note 63. A table that was freed,
                        // reused or swapped would most likely show another key. Alternate tables
                        // all start with 127/127.
                        const int32_t key = ContentBankFormat::readI32 (data);
                        const int32_t expected = h.alternate ? ContentBankFormat::Zone::makeKey (127, 127)
                                                             : ContentBankFormat::Zone::makeKey (60 + h.index, 127);
                        if (key != expected)
                            wrongData.fetch_add (1);
                    }
                }
                // Gives back what is left, without which the counts checked at the end could not
                // be zero.
                for (const auto& h : held)
                    content.unloadItem (2, 2, h.index, h.alternate);
            });

    for (auto& u : users)
        u.join();
    // The streamer stops only after the users are done, and it is joined before this thread
    // streams, so the final drain runs alone.
    stop.store (true);
    streamer.join();

    EXPECT_EQ (wrongData.load(), 0);
    ASSERT_GE (streamUntilIdle (content), 0);
    EXPECT_EQ (content.getMemoryCount(), 0);
    auto* bank = content.getBank (2, 2);
    for (int i = 0; i < items; ++i)
    {
        EXPECT_EQ (bank->getReferenceCount (i, false), 0);
        EXPECT_EQ (bank->getReferenceCount (i, true), 0);
        EXPECT_FALSE (bank->isItemLoaded (i, false));
        EXPECT_FALSE (bank->isItemLoaded (i, true));
        // Sample counts must fall to zero along with the item counts, although up to three tables
        // pointed to each sample.
        EXPECT_EQ (bank->getSampleReferenceCount (samples[static_cast<size_t> (i)]), 0);
        EXPECT_EQ (bank->getSampleData (samples[static_cast<size_t> (i)]), nullptr);
    }
}
