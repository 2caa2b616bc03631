// Several threads take and drop references while another streams, and several threads queue
// disposals while the message thread ticks. Runs under AddressSanitizer and ThreadSanitizer.
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"
#include "test_content_support.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace contenttest;
using bankwriter::BankBuilder;
using bankwriter::Bytes;

namespace
{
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
        KalixContent content;
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back (
                [&, p]
                {
                    for (int s = 0; s < perProducer; ++s)
                        content.disposeLater (std::malloc (16), new Retired (order, p, s));
                    finished.fetch_add (1);
                });

        // The message thread ticks meanwhile.
        int ticks = 0;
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
    for (int i = 0; i < items; ++i)
        samples.push_back (b.addSample (bankwriter::encodeSample (std::vector<float> (2000, 0.01f * static_cast<float> (i)), 1, 44100,
                                                                  bankwriter::SampleEncoding::pcm16)));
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
                struct Held
                {
                    int index;
                    bool alternate;
                    ContentDataHandle handle;
                };
                std::mt19937 random (static_cast<unsigned> (t + 1));
                std::vector<Held> held;
                for (int step = 0; step < 20000; ++step)
                {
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
                        const int32_t key = ContentBankFormat::readI32 (data);
                        const int32_t expected = h.alternate ? ContentBankFormat::Zone::makeKey (127, 127)
                                                             : ContentBankFormat::Zone::makeKey (60 + h.index, 127);
                        if (key != expected)
                            wrongData.fetch_add (1);
                    }
                }
                for (const auto& h : held)
                    content.unloadItem (2, 2, h.index, h.alternate);
            });

    for (auto& u : users)
        u.join();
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
        EXPECT_EQ (bank->getSampleReferenceCount (samples[static_cast<size_t> (i)]), 0);
        EXPECT_EQ (bank->getSampleData (samples[static_cast<size_t> (i)]), nullptr);
    }
}
