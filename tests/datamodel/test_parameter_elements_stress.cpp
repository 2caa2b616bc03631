#include "ElementTestSupport.h"
#include "TestProcessor.h"

#include "datamodel/PluginWrapperElement.h"
#include "editor/ProcessorAdapter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// Parameter elements against the real adapter and a processor, with an audio thread that
// drains the audio queue once per "block" (edits must not need it), a host thread automating a
// parameter, and the message thread (the test) editing, draining on a 50 ms timer and destroying
// elements.
namespace
{
using namespace std::chrono_literals;

struct LiveRig : private juce::Timer
{
    PluginThreadQueues queues;
    std::shared_ptr<TestProcessor> processor = std::make_shared<TestProcessor>();
    std::unique_ptr<ProcessorAdapter> adapter;
    std::unique_ptr<PluginWrapperDataModel> model;
    std::atomic<bool> running { true };
    std::thread audio;

    LiveRig()
    {
        queues.handleUpdateNowIfNeeded();
        adapter = std::make_unique<ProcessorAdapter> (processor);
        model = std::make_unique<PluginWrapperDataModel> (queues, adapter.get());
        audio = std::thread (
            [this]
            {
                while (running)
                {
                    queues.drainAudioQueue();
                    std::this_thread::sleep_for (1ms);
                }
            });
        startTimer (50); // the processor's drain of the message-thread queues
    }

    ~LiveRig() override
    {
        stopTimer();
        model.reset();
        adapter.reset();
        running = false;
        audio.join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    void timerCallback() override { queues.drainAll(); }

    template <typename Condition>
    bool pumpUntil (Condition c)
    {
        return testsupport::pumpUntil (c);
    }

    // What the adapter and the queues hold told now rather than on their timers.
    void deliverPending()
    {
        adapter->deliverProcessorChanges();
        queues.drainAll();
        ASSERT_TRUE (testsupport::pumpPosted());
    }
};
} // namespace

TEST (ParameterElementsLive, EditsReachTheProcessorAtOnce)
{
    LiveRig rig;
    auto gain = std::dynamic_pointer_cast<PluginWrapperElement> (rig.model->getElement (0));
    RecordingListener l;
    gain->addListener (&l);

    for (int k = 1; k <= 40; ++k)
    {
        const float v = (float) k / 40.0f;
        const int before = l.count ("value");
        gain->setValue (v);
        EXPECT_EQ (l.count ("value"), before + 1) << "exactly one immediate valueChanged";
        EXPECT_FLOAT_EQ ((float) gain->getValue(), v);
        EXPECT_EQ (rig.processor->parameter (0).getValue(), v);
        EXPECT_EQ (gain->getNumPendingTasks(), 0);
        if (k % 5 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    // The processor's reports of the edits come back and leave the value where it is.
    rig.deliverPending();
    EXPECT_FLOAT_EQ ((float) gain->getValue(), 1.0f);
    EXPECT_EQ (rig.queues.getAudioQueue().getFullRingRefusals(), 0u);
}

TEST (ParameterElementsLive, AutomationAndDestructionWhileEditsAreInFlight)
{
    LiveRig rig;
    auto tone = rig.model->getElement (3);
    RecordingListener toneListener;
    tone->addListener (&toneListener);

    std::atomic<bool> hostDone { false };
    std::thread host (
        [&]
        {
            for (int i = 1; i <= 300; ++i)
            {
                rig.processor->parameter (3).setValueNotifyingHost ((float) i / 300.0f);
                std::this_thread::sleep_for (200us);
            }
            hostDone = true;
        });

    // Elements come and go with notifications still on their way.
    for (int i = 0; i < 300; ++i)
    {
        auto e = rig.model->getElement (1 + i % 2);
        RecordingListener l;
        e->addListener (&l);
        e->setValue ((double) (i % 11) / 10.0);
        if (i % 3 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        EXPECT_EQ (l.count ("value"), 1);
    }

    ASSERT_TRUE (rig.pumpUntil ([&] { return hostDone.load(); }));
    host.join();
    ASSERT_TRUE (rig.pumpUntil ([&] { return tone->getValue() == 1.0; })) << "the last automated value reaches the element";
    EXPECT_GT (toneListener.count ("value"), 0);
    EXPECT_EQ (std::dynamic_pointer_cast<PluginWrapperElement> (tone)->getNumPendingTasks(), 0);
}
