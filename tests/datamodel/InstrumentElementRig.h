#pragma once

// The instrument itself on the demo content, played by an audio thread, with the editor's
// adapter and the parameter-element data model over it.

#include "ElementTestSupport.h"
#include "tests/shell/PluginTestSupport.h"
#include "tests/support/MessagePump.h"

#include "datamodel/PluginWrapperElement.h"
#include "editor/ProcessorAdapter.h"
#include "engine/Kalix.h"
#include "engine/KalixEditMaps.h"
#include "shell/OrrinvalePlugin.h"
#include "tools/democontent/DemoContent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace instrumentrig
{
constexpr int tapeIndex = 0;
constexpr int cutoffIndex = 9;
// The edit-map entry that "Cutoff" drives in the engine.
constexpr int cutoffEditEntry = 262;

using ::writeDemoHome;
} // namespace instrumentrig

// What the host sees of one parameter: its change callbacks, and whether the first or any came on
// the message thread (where an editor's edit is applied, and where the processor repeats it to the
// host afterwards).
struct HostParameterListener : juce::AudioProcessorListener
{
    explicit HostParameterListener (int index) : watched (index) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index != watched)
            return;
        const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        if (onMessageThread)
            calledOnMessageThread = true;
        lastValue = value;
        if (calls.fetch_add (1) == 0)
            firstCallOnMessageThread = onMessageThread;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    const int watched;
    std::atomic<float> lastValue { -1.0f };
    std::atomic<int> calls { 0 };
    std::atomic<bool> calledOnMessageThread { false };
    std::atomic<bool> firstCallOnMessageThread { false };
};

// A private home with the demo content, the processor built there and settled on its first tape,
// then the host's side: an audio thread that plays blocks and, after each, reads back the
// "Cutoff" that the block left in the processor and the engine (on the thread that wrote it,
// into atomics the test reads); then the editor's
// side: the adapter and the data model on the processor's own queues.
struct InstrumentElements : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (instrumentrig::writeDemoHome (folders, home));

        processor.reset (createSynthWrapper());
        ASSERT_EQ (processor->getPatchCount(), 12);
        processor->prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (pumpUntil (
            [this]
            {
                return processor->getReloadCountdown() == 0 && processor->getCurrentPatchName() == processor->getPendingPatchName()
                       && processor->getEngine().getEditMapEntry (instrumentrig::cutoffEditEntry) != nullptr;
            }))
            << "the first tape loads";

        processor->addListener (&cutoffHost);
        processor->addListener (&tapeHost);

        audio = std::thread ([this] { playBlocks(); });
        ASSERT_TRUE (pumpUntil ([this] { return blocks.load() > 2; })) << "the audio thread plays";

        adapter = std::make_unique<ProcessorAdapter> (processor);
        model = std::make_unique<PluginWrapperDataModel> (processor->getThreadQueues(), adapter.get());
    }

    void TearDown() override
    {
        // The data model before the adapter it uses, the adapter before the processor; the
        // audio thread stops before the processor goes.
        model.reset();
        adapter.reset();
        running = false;
        if (audio.joinable())
            audio.join();
        if (processor != nullptr)
        {
            processor->removeListener (&cutoffHost);
            processor->removeListener (&tapeHost);
            processor->releaseResources();
        }
        // Whatever an element released from the message loop goes before the processor.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        processor.reset();
    }

    void playBlocks()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto* cutoff = processor->getParameters()[instrumentrig::cutoffIndex];
        while (running)
        {
            processor->processBlock (buffer, midi);
            // Counted before its results are published: a test that sees what a block left sees
            // that block counted.
            blocks.fetch_add (1);

            // An edit reaches the processor before a block routes it to the engine: a test waits
            // for the engine's value, then reads both. The processor's value is published first,
            // so that a test which sees this block's engine value also sees this block's
            // processor value, not the one before.
            if (probeCutoff)
            {
                cutoffInProcessor = cutoff->getValue();
                if (const auto* entry = processor->getEngine().getEditMapEntry (instrumentrig::cutoffEditEntry))
                    cutoffInEngine = entry->value;
            }
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFiniteOutput = true;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    std::shared_ptr<PluginWrapperElement> element (int index)
    {
        return std::dynamic_pointer_cast<PluginWrapperElement> (model->getElement (index));
    }

    template <typename Condition>
    static bool pumpUntil (Condition done)
    {
        return testsupport::pumpUntil (done);
    }

    // Everything on its way to the elements told now rather than on the timers: the processor's
    // repeats to the host, the adapter's reports, the message-thread queues and what is posted.
    void deliverPending()
    {
        processor->announcePending();
        adapter->deliverProcessorChanges();
        processor->getThreadQueues().drainAll();
        ASSERT_TRUE (testsupport::pumpPosted());
    }

    static constexpr int blockSize = 512;

    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
    std::shared_ptr<OrrinvaleProcessor> processor;
    HostParameterListener cutoffHost { instrumentrig::cutoffIndex };
    HostParameterListener tapeHost { instrumentrig::tapeIndex };
    std::unique_ptr<ProcessorAdapter> adapter;
    std::unique_ptr<PluginWrapperDataModel> model;

    std::thread audio;
    std::atomic<bool> running { true };
    // Off while a patch loads on the message thread: the loader rewrites what the probe reads.
    std::atomic<bool> probeCutoff { true };
    std::atomic<int> blocks { 0 };
    std::atomic<float> cutoffInProcessor { -1.0f };
    std::atomic<float> cutoffInEngine { -1.0f };
    std::atomic<bool> nonFiniteOutput { false };
};
