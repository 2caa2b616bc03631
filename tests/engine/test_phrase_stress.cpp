// Phrases handed to a running arpeggiator from another thread (the host's automation thread
// selecting phrases) while the audio thread plays: every hand-over is taken whole, never torn.

#include "ArpTestSupport.h"
#include "PhraseTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (PhraseHandOver, RecordsFromAnotherThreadArriveWhole)
{
    // Record i plays note 40 + i and holds i + 1 events; all stay alive for the whole test.
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 16; ++i)
    {
        phrasetest::Record r;
        for (int e = 0; e <= i; ++e)
            r.events.push_back ({ 0.05 * e, 0.02, 0x90, (uint8_t) (40 + i), 64 });
        records.push_back (phrasetest::encode (r));
    }

    ArpDriver d;
    d.set (EngineGlobal::ArpeggiatorRate, choice (20, 20)); // 1/64: a short loop, many events
    d.set (EngineGlobal::ArpeggiatorOn, 1.0f);
    d.set (EngineGlobal::ArpeggiatorMode, choice (9, 15));
    d.arp.setPhraseSource (nullptr, records[0].data(), (int32_t) records[0].size());
    d.noteOn (60);

    std::atomic<bool> done { false };
    std::thread automation (
        [&]
        {
            for (int round = 0; ! done.load(); ++round)
            {
                const auto& r = records[(size_t) (round % 16)];
                d.arp.setPhraseSource (nullptr, r.data(), (int32_t) r.size());
                std::this_thread::yield();
            }
        });

    bool consistent = true;
    for (int block = 0; block < 4000 && consistent; ++block)
    {
        d.run (256, 256);
        const auto& p = d.arp.getPhrase();
        if (p.count > 0)
        {
            // The count always belongs to the record it came with.
            const int which = p.event (0).data1 - 40;
            consistent = which >= 0 && which < 16 && p.count == which + 1;
        }
    }
    done = true;
    automation.join();
    EXPECT_TRUE (consistent);
    EXPECT_FALSE (d.hung);
}
