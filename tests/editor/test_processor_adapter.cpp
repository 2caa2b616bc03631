#include "datamodel/TestProcessor.h"

#include "editor/ProcessorAdapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Event
{
    std::string kind;
    int index;
    float value;
    std::thread::id thread;
    bool operator== (const Event& o) const { return kind == o.kind && index == o.index && value == o.value; }
};

std::ostream& operator<< (std::ostream& os, const Event& e) { return os << e.kind << "(" << e.index << ", " << e.value << ")"; }

class RecordingWrapperListener : public PluginWrapperListener
{
public:
    void parameterChanged (PluginWrapper*, int i, float, float v) override { add ("changed", i, v); }
    void parameterChangedDuringGesture (PluginWrapper*, int i, float, float v) override { add ("duringGesture", i, v); }
    void processorChangedOnAudioThread (PluginWrapper*) override { add ("processorAudio", -1, 0); }
    void processorChangedOnUIThread (PluginWrapper*) override { add ("processorUI", -1, 0); }
    void parameterGestureBegan (PluginWrapper*, int i) override { add ("began", i, 0); }
    void parameterGestureEnded (PluginWrapper*, int i) override { add ("ended", i, 0); }
    void pluginWrapperDeleted (PluginWrapper*) override { add ("deleted", -1, 0); }

    std::vector<Event> take()
    {
        std::lock_guard<std::mutex> l (lock);
        return std::exchange (events, {});
    }

private:
    void add (const char* kind, int i, float v)
    {
        std::lock_guard<std::mutex> l (lock);
        events.push_back ({ kind, i, v, std::this_thread::get_id() });
    }

    std::mutex lock;
    std::vector<Event> events;
};

struct AdapterFixture : ::testing::Test
{
    PluginThreadQueues queues;
    std::shared_ptr<TestProcessor> processor = std::make_shared<TestProcessor>();
    std::unique_ptr<ProcessorAdapter> adapter;
    RecordingWrapperListener listener;

    void SetUp() override
    {
        queues.handleUpdateNowIfNeeded();
        adapter = std::make_unique<ProcessorAdapter> (processor, queues);
        adapter->listeners.addListener (&listener);
    }

    template <typename F>
    static void onOtherThread (F&& f)
    {
        std::thread t (std::forward<F> (f));
        t.join();
    }

    void runAudioBlock()
    {
        onOtherThread ([this] { queues.drainAudioQueue(); });
    }
};
} // namespace

TEST_F (AdapterFixture, QueriesReachTheProcessor)
{
    EXPECT_TRUE (adapter->hasProcessor());
    EXPECT_EQ (adapter->getName(), "Test");
    EXPECT_EQ (adapter->getManufacturerName(), "Tester");
    EXPECT_EQ (adapter->getNumParameters(), TestProcessor::numParameters);
    EXPECT_EQ (adapter->getNumPrograms(), 3);
    EXPECT_EQ (adapter->getProgramName (2), "Program 2");

    EXPECT_FLOAT_EQ (adapter->getParameterValue (0), 0.5f);
    EXPECT_FLOAT_EQ (adapter->getParameterDefaultValue (3), 0.25f);
    EXPECT_EQ (adapter->getParameterNumSteps (0), 2147483647);
    EXPECT_EQ (adapter->getParameterNumSteps (1), 11);
    EXPECT_EQ (adapter->getParameterNumSteps (2), 2);
    EXPECT_TRUE (adapter->isParameterDiscrete (2));
    EXPECT_EQ (adapter->getParameterName (1), "Mode");
    EXPECT_EQ (adapter->getParameterMinimum (0), 0.0f);
    EXPECT_EQ (adapter->getParameterMaximum (0), 1.0f);
    EXPECT_EQ (adapter->getParameterText (1), "3");
    EXPECT_TRUE (adapter->hasParameterTextForValue());
    EXPECT_EQ (adapter->getParameterTextForValue (1, 1.0f), "10 u");

    EXPECT_FALSE (adapter->hasParameterValueForText());
    EXPECT_FLOAT_EQ (adapter->getParameterValueForText (0, "0.5"), 0.5f);
    EXPECT_FLOAT_EQ (adapter->getParameterValueForText (0, "-3"), 0.0f);
    EXPECT_FLOAT_EQ (adapter->getParameterValueForText (0, "7"), 1.0f);

    for (int bad : { -1, TestProcessor::numParameters })
    {
        EXPECT_FALSE (adapter->isValidParameterIndex (bad));
        EXPECT_EQ (adapter->getParameterValue (bad), 0.0f);
        EXPECT_EQ (adapter->getParameterMaximum (bad), 0.0f);
        EXPECT_EQ (adapter->getParameterNumSteps (bad), 0);
        adapter->beginParameterChangeGesture (bad); // ignored
        adapter->setParameterValue (bad, 0.3f);     // ignored
    }
    runAudioBlock();
    EXPECT_TRUE (listener.take().empty());
}

TEST (ProcessorAdapter, WithoutAProcessorEverythingIsNeutral)
{
    PluginThreadQueues queues;
    ProcessorAdapter adapter (nullptr, queues);
    EXPECT_FALSE (adapter.hasProcessor());
    EXPECT_EQ (adapter.getNumParameters(), 0);
    EXPECT_EQ (adapter.getNumPrograms(), 0);
    EXPECT_TRUE (adapter.getName().isEmpty());
    EXPECT_TRUE (adapter.getParameterName (0).isEmpty());
    EXPECT_FLOAT_EQ (adapter.getParameterValueForText (0, "0.25"), 0.25f);
    EXPECT_EQ (adapter.createEditorIfNeeded(), nullptr);
    adapter.setParameterValueNotifyingHost (0, 0.5f);
    adapter.setCurrentProgram (1);
}

TEST_F (AdapterFixture, ADescriptionOfTheHiddenHostPluginHidesItsPrograms)
{
    processor->description.name = "QTR";
    processor->description.pluginFormatName = "VST";
    processor->description.uniqueId = ('Q' << 24) | ('T' << 16) | ('R' << 8) | '!';
    EXPECT_TRUE (isQTRPluginDescription (adapter->getPluginDescription()));
    EXPECT_EQ (adapter->getNumPrograms(), 0);
    EXPECT_EQ (adapter->getCurrentProgram(), 0);
    EXPECT_TRUE (adapter->getProgramName (1).isEmpty());
    adapter->setCurrentProgram (2);
    EXPECT_EQ (processor->currentProgram, 2);

    auto d = adapter->getPluginDescription();
    d.pluginFormatName = "AudioUnit";
    d.uniqueId = 0x76575C3D;
    EXPECT_TRUE (isQTRPluginDescription (d));
    d.isInstrument = false;
    EXPECT_FALSE (isQTRPluginDescription (d));
}

TEST_F (AdapterFixture, HostAutomationReachesListenersOnTheAudioThreadAtTheNextBlock)
{
    onOtherThread ([this] { processor->parameter (3).setValueNotifyingHost (0.75f); });
    EXPECT_TRUE (listener.take().empty()) << "never on the host's thread";

    std::thread::id audioThread;
    std::thread audio (
        [&]
        {
            audioThread = std::this_thread::get_id();
            queues.drainAudioQueue();
        });
    audio.join();
    auto events = listener.take();
    ASSERT_EQ (events, std::vector<Event> ({ { "changed", 3, 0.75f, {} } }));
    EXPECT_EQ (events[0].thread, audioThread);
}

TEST_F (AdapterFixture, GestureFlagsTurnChangesIntoInGestureChangesInPostingOrder)
{
    onOtherThread (
        [this]
        {
            auto& p = processor->parameter (0);
            p.beginChangeGesture();
            p.setValueNotifyingHost (0.1f);
            p.endChangeGesture(); // before the audio thread has run the begin task
            p.setValueNotifyingHost (0.2f);
        });
    runAudioBlock();
    EXPECT_EQ (listener.take(),
               std::vector<Event> (
                   { { "began", 0, 0, {} }, { "duringGesture", 0, 0.1f, {} }, { "ended", 0, 0, {} }, { "changed", 0, 0.2f, {} } }));
}

TEST_F (AdapterFixture, HostNotifyingSetterTellsListenersFirstThenTheProcessorEchoes)
{
    std::thread::id audioThread;
    adapter->setParameterValueNotifyingHostAsync (1, 0.4f);
    EXPECT_FLOAT_EQ (processor->parameter (1).getValue(), 0.3f) << "posted, not applied";
    std::thread audio (
        [&]
        {
            audioThread = std::this_thread::get_id();
            queues.drainAudioQueue();
        });
    audio.join();

    const float stored = processor->parameter (1).getValue(); // snapped to the int grid
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "duringGesture", 1, 0.4f, {} }, { "changed", 1, 0.4f, {} } }));
    EXPECT_NEAR (stored, 0.4f, 0.001f);
    EXPECT_EQ (adapter->getNumPendingTasks(), 0);

    adapter->setParameterValue (2, 1.0f);
    EXPECT_FLOAT_EQ (processor->parameter (2).getValue(), 1.0f);
    runAudioBlock();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 2, 1.0f, {} } })) << "the plain setter does not tell the host";
}

TEST_F (AdapterFixture, ProcessorChangesReachBothThreads)
{
    onOtherThread ([this] { processor->updateHostDisplay(); });
    EXPECT_TRUE (listener.take().empty());
    runAudioBlock();
    queues.drainAll();
    auto events = listener.take();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].kind, "processorAudio");
    EXPECT_EQ (events[1].kind, "processorUI");
    EXPECT_EQ (events[1].thread, std::this_thread::get_id());

    processor->updateHostDisplay(); // from the message thread its UI task runs at once
    EXPECT_EQ (listener.take().size(), 1u);
    runAudioBlock();
}

TEST_F (AdapterFixture, DestroyingTheAdapterWaitsForARunningTaskAndDropsQueuedOnes)
{
    struct Blocking : PluginWrapperListener
    {
        std::atomic<bool> entered { false }, release { false };
        std::atomic<int> calls { 0 };
        void parameterChanged (PluginWrapper*, int, float, float) override
        {
            ++calls;
            entered = true;
            while (! release)
                std::this_thread::yield();
        }
    } blocking;
    adapter->listeners.addListener (&blocking);

    processor->parameter (0).setValueNotifyingHost (0.1f);
    processor->parameter (0).setValueNotifyingHost (0.2f);
    std::thread audio ([this] { queues.drainAudioQueue(); });
    while (! blocking.entered)
        std::this_thread::yield();

    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            blocking.release = true;
        });
    adapter.reset();
    EXPECT_TRUE (blocking.release) << "the destructor returned while a task was still running";
    audio.join();
    releaser.join();

    EXPECT_EQ (blocking.calls, 1) << "the queued second change never runs";
    auto events = listener.take();
    EXPECT_EQ (events.back().kind, "deleted");
    processor->parameter (0).setValueNotifyingHost (0.3f); // no longer a listener
    runAudioBlock();
}

namespace
{
// Repeats the editor's edits to the host from the message thread, as the instrument does.
class RepeatingProcessor : public TestProcessor, public EditorEditAnnouncer
{
public:
    void announceEditorEdit (int index) noexcept override { lastAnnounced = index; }
    bool isRepeatingEditorEdits() const noexcept override { return repeating; }

    void repeat (int index)
    {
        const juce::ScopedValueSetter<bool> r (repeating, true);
        parameter (index).sendValueChangedMessageToListeners (parameter (index).getValue());
    }

    std::atomic<int> lastAnnounced { -1 };

private:
    bool repeating = false;
};
} // namespace

TEST (ProcessorAdapterRepeats, TheProcessorsRepeatOfAnEditorEditIsNotHeardAgain)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    PluginThreadQueues queues;
    queues.handleUpdateNowIfNeeded();
    auto processor = std::make_shared<RepeatingProcessor>();
    ProcessorAdapter adapter (processor, queues);
    RecordingWrapperListener listener;
    adapter.listeners.addListener (&listener);
    const auto audioBlock = [&queues] { std::thread ([&queues] { queues.drainAudioQueue(); }).join(); };

    adapter.setParameterValueNotifyingHostAsync (2, 1.0f);
    audioBlock();
    EXPECT_EQ (processor->lastAnnounced, 2);
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "duringGesture", 2, 1.0f, {} }, { "changed", 2, 1.0f, {} } }));

    // A repeat may carry a value older than an edit still queued: the editor must not hear it.
    processor->repeat (2);
    audioBlock();
    EXPECT_TRUE (listener.take().empty());

    // Any other change the processor reports on the message thread still reaches the editor.
    processor->parameter (2).sendValueChangedMessageToListeners (0.0f);
    audioBlock();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 2, 0.0f, {} } }));
}
