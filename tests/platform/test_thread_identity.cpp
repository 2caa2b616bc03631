#include "platform/ThreadSlot.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

// A thread keeps its identity across asks, and threads made one after another never share one,
// though glibc gives each the handle (and stack) the ended one had.
TEST (ThreadIdentity, AThreadKeepsItsOwnAndAnEndedThreadsIsNeverGivenAgain)
{
    const auto mine = platform::currentThreadIdentity();
    EXPECT_NE (mine, 0u);
    EXPECT_EQ (platform::currentThreadIdentity(), mine);

    constexpr int rounds = 64;
    std::set<uint64_t> identities { mine };
    std::set<uintptr_t> handles;
    int handlesGivenAgain = 0;

    for (int i = 0; i < rounds; ++i)
    {
        uint64_t first = 0, second = 0;
        uintptr_t handle = 0;
        std::thread (
            [&]
            {
                first = platform::currentThreadIdentity();
                second = platform::currentThreadIdentity();
                handle = (uintptr_t) pthread_self();
            })
            .join();

        EXPECT_NE (first, 0u);
        EXPECT_EQ (first, second) << "round " << i;
        EXPECT_TRUE (identities.insert (first).second) << "round " << i << ": an ended thread's identity given again";
        handlesGivenAgain += handles.insert (handle).second ? 0 : 1;
    }

    // What the rounds show: the handles did come back, and the identities did not.
    EXPECT_GT (handlesGivenAgain, 0);
}

// Threads alive at once each have their own.
TEST (ThreadIdentity, ThreadsAliveAtOnceAreToldApart)
{
    constexpr int count = 8;
    std::vector<uint64_t> identities (count);
    std::vector<std::thread> threads;

    for (int i = 0; i < count; ++i)
        threads.emplace_back ([&identities, i] { identities[(size_t) i] = platform::currentThreadIdentity(); });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (std::set<uint64_t> (identities.begin(), identities.end()).size(), (size_t) count);
}
