#include "datamodel/TestProcessor.h"
#include "tests/editor/GestureLoggingProcessor.h"

#include "editor/ProcessorAdapter.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
struct LastValues : PluginWrapperListener
{
    void parameterChanged (PluginWrapper*, int index, float, float value) override
    {
        if (index >= 0 && index < TestProcessor::numParameters)
            last[index] = value;
    }
    float last[TestProcessor::numParameters] {};
};
} // namespace

// A host thread sets and reads values in a tight loop, as JUCE's wrappers do for a host's calls,
// while the message thread makes and deletes editors' adapters over the processor, round after
// round. No host call may meet an adapter being made or deleted, nor the bookkeeping of one
// (ThreadSanitizer), and an adapter that lives throughout tells the host's last values.
TEST (ProcessorAdapterLive, AdaptersComeAndGoWhileAHostSetsAndReadsValues)
{
    constexpr int rounds = 200;
    constexpr int automated[] = { 0, 3 };
    constexpr float lastValues[] = { 0.125f, 0.625f };

    auto processor = std::make_shared<TestProcessor>();
    LastValues heard;
    ProcessorAdapter watching (processor);
    watching.listeners.addListener (&heard);

    std::atomic<bool> stopping { false };
    std::atomic<long> calls { 0 };
    std::thread host (
        [&]
        {
            for (long k = 0; ! stopping.load(); ++k)
            {
                auto& parameter = processor->parameter (automated[k % 2]);
                parameter.setValueNotifyingHost ((float) (k % 101) / 100.0f);
                [[maybe_unused]] const float read = parameter.getValue();
                ++calls;
            }
            for (int i = 0; i < 2; ++i)
                processor->parameter (automated[i]).setValueNotifyingHost (lastValues[i]);
        });
    EXPECT_TRUE (testsupport::waitUntil ([&] { return calls.load() > 0; }));

    for (int round = 0; round < rounds; ++round)
    {
        auto adapter = std::make_unique<ProcessorAdapter> (processor);
        adapter->deliverProcessorChanges();
        watching.deliverProcessorChanges();
    }
    stopping.store (true);
    host.join();

    watching.deliverProcessorChanges();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (heard.last[automated[i]], lastValues[i]) << "parameter " << automated[i];
}

namespace
{
struct Gestures : PluginWrapperListener
{
    void parameterGestureBegan (PluginWrapper*, int) override { ++began; }
    void parameterGestureEnded (PluginWrapper*, int) override { ++ended; }
    void parameterChanged (PluginWrapper*, int, float, float value) override { last = value; }
    int began = 0, ended = 0;
    float last = -1.0f;
};
} // namespace

// A host thread reports gestures on a parameter, a change inside each, while the message thread
// makes and deletes adapters and delivers: the record is read beside the writes (ThreadSanitizer),
// and an adapter that lives throughout ends as many gestures as it began, on the last value.
TEST (ProcessorAdapterLive, TheProcessorsGesturesOnAHostThreadWhileAdaptersComeAndGo)
{
    constexpr int rounds = 200;
    auto processor = std::make_shared<GestureLoggingProcessor>();
    Gestures heard;
    ProcessorAdapter watching (processor);
    watching.listeners.addListener (&heard);

    std::atomic<bool> stopping { false };
    std::atomic<long> gestures { 0 };
    std::thread host (
        [&]
        {
            auto& parameter = processor->parameter (3);
            for (long k = 0; ! stopping.load(); ++k)
            {
                parameter.beginChangeGesture();
                parameter.setValueNotifyingHost ((float) (k % 101) / 100.0f);
                parameter.endChangeGesture();
                ++gestures;
            }
            parameter.setValueNotifyingHost (0.375f);
        });
    EXPECT_TRUE (testsupport::waitUntil ([&] { return gestures.load() > 0; }));

    for (int round = 0; round < rounds; ++round)
    {
        auto adapter = std::make_unique<ProcessorAdapter> (processor);
        adapter->deliverProcessorChanges();
        watching.deliverProcessorChanges();
    }
    stopping.store (true);
    host.join();

    watching.deliverProcessorChanges();
    EXPECT_GT (heard.began, 0);
    EXPECT_EQ (heard.began, heard.ended);
    EXPECT_EQ (heard.last, 0.375f);
}
