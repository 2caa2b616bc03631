#include "core/LatestValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::vector<std::pair<int, float>> takeAll (LatestValues& v)
{
    std::vector<std::pair<int, float>> taken;
    v.takeMarked ([&] (int i, float x) { taken.emplace_back (i, x); });
    return taken;
}
} // namespace

TEST (LatestValues, ATakeGivesEachMarkedSlotOnceWithItsLatestValue)
{
    LatestValues v (130); // three words of marks
    EXPECT_FALSE (v.anyMarked());
    v.set (129, 0.1f);
    v.set (3, 0.2f);
    v.set (3, 0.3f);
    v.set (64, 0.4f);
    v.set (-1, 1.0f);  // no slot: ignored
    v.set (130, 1.0f); // likewise
    v.store (7, 0.9f); // stored, not marked
    EXPECT_TRUE (v.isMarked (3));
    EXPECT_FALSE (v.isMarked (7));

    using Taken = std::vector<std::pair<int, float>>;
    EXPECT_EQ (takeAll (v), (Taken { { 3, 0.3f }, { 64, 0.4f }, { 129, 0.1f } }));
    EXPECT_FALSE (v.anyMarked());
    EXPECT_TRUE (takeAll (v).empty());
    EXPECT_FLOAT_EQ (v.get (7), 0.9f);
    EXPECT_FLOAT_EQ (v.get (3), 0.3f);
    EXPECT_EQ (v.get (500), 0.0f);
}

TEST (LatestValues, ATakeThatStopsDropsTheSlotsItDidNotReach)
{
    LatestValues v (10);
    for (int i : { 1, 4, 8 })
        v.set (i, (float) i);
    std::vector<int> seen;
    v.takeMarked (
        [&] (int i, float)
        {
            seen.push_back (i);
            return i == 4;
        });
    EXPECT_EQ (seen, (std::vector<int> { 1, 4 }));
    EXPECT_FALSE (v.anyMarked()) << "the one that stopped dealt with the rest";
}

// A producer racing the consumer: whatever the consumer saw last for a slot must be the value
// the producer set last, once the producer is done and one more take has run.
TEST (LatestValues, NoChangeIsLostWhileTheConsumerTakes)
{
    constexpr int slots = 70, rounds = 20000;
    LatestValues v (slots);
    std::vector<float> seen ((size_t) slots, -1.0f);
    std::atomic<bool> done { false };
    std::thread producer (
        [&]
        {
            for (int r = 1; r <= rounds; ++r)
                v.set (r % slots, (float) r);
            done = true;
        });
    while (! done)
        v.takeMarked ([&] (int i, float x) { seen[(size_t) i] = x; });
    producer.join();
    v.takeMarked ([&] (int i, float x) { seen[(size_t) i] = x; });

    for (int i = 0; i < slots; ++i)
    {
        int last = rounds;
        while (last % slots != i)
            --last;
        EXPECT_EQ (seen[(size_t) i], (float) last) << i;
    }
}
