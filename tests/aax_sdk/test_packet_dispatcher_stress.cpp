#include "aax_sdk/interfaces/AAX_CPacketDispatcher.h"
#include "aax_sdk/interfaces/AAX_VRuntime.h"
#include "FakeAcfHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace fakeacf;

namespace
{
struct Counter
{
    std::atomic<int> handled { 0 };

    AAX_Result fill (AAX_CPacket& packet)
    {
        packet.size = 4;
        ++handled;
        return AAX_SUCCESS;
    }
};
} // namespace

// Host updates mark packets on one thread while the host sends pending packets on another.
TEST (PacketDispatcherStress, MarkingAndDispatchOnTwoThreads)
{
    FakeHost host;
    AAX_VController controller (host.makeContext().asUnknown());
    AAX_CPacketDispatcher dispatcher;
    dispatcher.initialize (&controller, nullptr);
    Counter counter;
    dispatcher.registerPacket ("A", 3, AAX_CPacketHandler<Counter> (&counter, &Counter::fill));
    dispatcher.registerPacket ("B", 3, AAX_CPacketHandler<Counter> (&counter, &Counter::fill));
    dispatcher.registerPacket ("C", 4, AAX_CPacketHandler<Counter> (&counter, &Counter::fill));

    constexpr int rounds = 20000;
    std::atomic<bool> marking { true };

    std::thread marker (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
                dispatcher.markDirty (i % 2 == 0 ? "B" : "C");
            marking = false;
        });

    int dispatches = 0;
    while (marking)
    {
        EXPECT_EQ (dispatcher.dispatch(), AAX_SUCCESS);
        ++dispatches;
    }

    marker.join();
    dispatcher.dispatch();

    // Every handling posted once; no more handlings than marks plus the two first packets.
    const auto posts = host.callsOf ("controller v1", position::controllerPostPacket).size();
    EXPECT_EQ (posts, size_t (counter.handled.load()));
    EXPECT_LE (counter.handled.load(), rounds + 2);
    EXPECT_GE (counter.handled.load(), 2);

    // Nothing is left dirty after the last dispatch.
    const int before = counter.handled.load();
    dispatcher.dispatch();
    EXPECT_EQ (counter.handled.load(), before);
}
