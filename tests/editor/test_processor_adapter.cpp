#include "datamodel/TestProcessor.h"
#include "tests/editor/GestureLoggingProcessor.h"

#include "editor/ProcessorAdapter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
    void processorChangedOnUIThread (PluginWrapper*) override { add ("processorUI", -1, 0); }
    void parameterGestureBegan (PluginWrapper*, int i) override { add ("began", i, 0); }
    void parameterGestureEnded (PluginWrapper*, int i) override { add ("ended", i, 0); }
    void pluginWrapperDeleted (PluginWrapper*) override { add ("deleted", -1, 0); }

    bool heardAny()
    {
        std::lock_guard<std::mutex> l (lock);
        return ! events.empty();
    }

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
    std::shared_ptr<TestProcessor> processor = std::make_shared<TestProcessor>();
    std::unique_ptr<ProcessorAdapter> adapter;
    RecordingWrapperListener listener;

    void SetUp() override
    {
        adapter = std::make_unique<ProcessorAdapter> (processor);
        adapter->listeners.addListener (&listener);
    }

    template <typename F>
    static void onOtherThread (F&& f)
    {
        std::thread t (std::forward<F> (f));
        t.join();
    }

    // What a host's thread does when it changes a parameter (JUCE's wrappers do the same).
    void hostChange (int index, float value) { processor->parameter (index).setValueNotifyingHost (value); }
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
    adapter->deliverProcessorChanges();
    EXPECT_TRUE (listener.take().empty());
}

TEST (ProcessorAdapter, WithoutAProcessorEverythingIsNeutral)
{
    ProcessorAdapter adapter (nullptr);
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

TEST_F (AdapterFixture, HostChangesReachListenersOnTheMessageThreadAtTheNextTick)
{
    onOtherThread ([this] { hostChange (3, 0.75f); });
    EXPECT_TRUE (listener.take().empty()) << "never on the host's thread";

    adapter->deliverProcessorChanges();
    auto events = listener.take();
    ASSERT_EQ (events, std::vector<Event> ({ { "changed", 3, 0.75f, {} } }));
    EXPECT_EQ (events[0].thread, std::this_thread::get_id());

    adapter->deliverProcessorChanges();
    EXPECT_TRUE (listener.take().empty()) << "each change is told once";
}

TEST_F (AdapterFixture, ManyHostChangesWithoutAudioCostOneNotificationPerParameter)
{
    // Two host threads (a VST2 host's parameter thread, a VST3 host's message thread) changing
    // parameters while no block runs, as a host does with its engine stopped.
    std::thread a (
        [this]
        {
            for (int k = 0; k < 20000; ++k)
                hostChange (0, (float) (k % 100) / 100.0f);
            hostChange (0, 0.125f);
        });
    std::thread b (
        [this]
        {
            for (int k = 0; k < 20000; ++k)
                hostChange (3, (float) (k % 50) / 50.0f);
            hostChange (3, 0.625f);
        });
    a.join();
    b.join();

    adapter->deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 0, 0.125f, {} }, { "changed", 3, 0.625f, {} } }));
}

TEST_F (AdapterFixture, GesturesAreToldBeforeTheValueThatFollowsThem)
{
    adapter->beginParameterChangeGesture (0);
    onOtherThread ([this] { hostChange (0, 0.1f); });
    adapter->deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "began", 0, 0, {} }, { "duringGesture", 0, 0.1f, {} } }));

    onOtherThread ([this] { hostChange (0, 0.2f); });
    adapter->endParameterChangeGesture (0);
    onOtherThread ([this] { hostChange (0, 0.3f); });
    adapter->deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "ended", 0, 0, {} }, { "changed", 0, 0.3f, {} } })) << "the latest value";

    // A gesture that opened and closed between two ticks changes no state.
    adapter->beginParameterChangeGesture (1);
    onOtherThread ([this] { hostChange (1, 0.4f); });
    adapter->endParameterChangeGesture (1);
    adapter->deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 1, 0.4f, {} } }));
}

TEST_F (AdapterFixture, TheHostNotifyingSetterAppliesAtOnceAndTheProcessorsReportFollows)
{
    adapter->setParameterValueNotifyingHost (1, 0.4f);
    EXPECT_NEAR (processor->parameter (1).getValue(), 0.4f, 0.001f) << "applied at once, no block needed";
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "duringGesture", 1, 0.4f, {} } }));
    adapter->deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 1, 0.4f, {} } }));

    adapter->setParameterValue (2, 1.0f);
    EXPECT_FLOAT_EQ (processor->parameter (2).getValue(), 1.0f);
    adapter->deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 2, 1.0f, {} } })) << "the plain setter does not tell the host";
}

namespace
{
// A host as JUCE's wrappers tell it: the processor's listener.
class RecordingHost : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { heard ("changed", i, v); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { heard ("began", i, 0); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { heard ("ended", i, 0); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<Event> events;
    std::function<void()> answer;

private:
    void heard (const char* kind, int i, float v)
    {
        events.push_back ({ kind, i, v, {} });
        if (answer)
            std::exchange (answer, nullptr)();
    }
};
} // namespace

// The editor's gesture and edits reach the processor at once, and the host after the editor's
// call has returned, in the order made. A host may close the instance (the editor, and so the
// adapter) from inside the first: nothing more is told, nothing of the adapter touched.
TEST_F (AdapterFixture, TheHostHearsTheEditorsEditsInOrderOnceTheEditorsCallReturned)
{
    RecordingHost host;
    processor->addListener (&host);
    adapter->beginParameterChangeGesture (1);
    adapter->setParameterValueNotifyingHost (1, 0.4f);
    adapter->setParameterValueNotifyingHost (1, 0.6f);
    adapter->endParameterChangeGesture (1);
    EXPECT_NEAR (processor->parameter (1).getValue(), 0.6f, 0.001f) << "the processor has the edit at once";
    EXPECT_TRUE (host.events.empty()) << "the host heard of it inside the editor's call";
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return host.events.size() == 4; }));
    EXPECT_EQ (host.events, std::vector<Event> (
                                { { "began", 1, 0, {} }, { "changed", 1, 0.4f, {} }, { "changed", 1, 0.6f, {} }, { "ended", 1, 0, {} } }));

    host.events.clear();
    host.answer = [this] { adapter.reset(); };
    auto* const closing = adapter.get();
    closing->beginParameterChangeGesture (2);
    closing->setParameterValueNotifyingHost (2, 0.5f);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return adapter == nullptr; }));
    EXPECT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (host.events, std::vector<Event> ({ { "began", 2, 0, {} } })) << "told after the close";
    processor->removeListener (&host);
    // The fixture's processor outlives the closed instance: the gesture left open ends here.
    processor->parameter (2).endChangeGesture();
}

// A host's value set after the editor's edit, before the host heard of the edit: the host is not
// told the older edit after its own newer value.
TEST_F (AdapterFixture, AnEditorEditOvertakenByTheHostIsNotToldAfterIt)
{
    RecordingHost host;
    processor->addListener (&host);
    adapter->setParameterValueNotifyingHost (1, 0.4f);
    onOtherThread ([this] { processor->parameter (1).setValue (0.7f); }); // the host's automation
    adapter->setParameterValueNotifyingHost (2, 0.5f);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! host.events.empty(); }));
    EXPECT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (host.events, std::vector<Event> ({ { "changed", 2, 0.5f, {} } }));
    EXPECT_NEAR (processor->parameter (1).getValue(), 0.7f, 0.001f);
    processor->removeListener (&host);
}

TEST_F (AdapterFixture, AnEditorEditAfterAHostChangeWins)
{
    onOtherThread ([this] { hostChange (0, 0.2f); });
    adapter->setParameterValueNotifyingHost (0, 0.9f);
    adapter->deliverProcessorChanges();
    EXPECT_FLOAT_EQ (processor->parameter (0).getValue(), 0.9f);
    const auto events = listener.take();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back(), (Event { "changed", 0, 0.9f, {} })) << "the listeners end on the edit";

    // And a host change after the edit wins in turn.
    onOtherThread ([this] { hostChange (0, 0.3f); });
    adapter->deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 0, 0.3f, {} } }));
    EXPECT_FLOAT_EQ (processor->parameter (0).getValue(), 0.3f);
}

// A listener of one parameter (a parameter's element) hears that parameter and the processor as
// a whole, nothing of the others; the listeners of every parameter still hear everything. An index
// that is no parameter's counts as every parameter.
TEST_F (AdapterFixture, ParameterListenersHearTheirOwnParameterOnly)
{
    constexpr int outside = TestProcessor::numParameters;
    const std::vector<int> indices { 0, 1, 3, -1, outside };
    std::vector<std::unique_ptr<RecordingWrapperListener>> own;
    for (int index : indices)
    {
        own.push_back (std::make_unique<RecordingWrapperListener>());
        adapter->addParameterListener (index, own.back().get());
    }
    const auto heard = [&] (size_t k) { return own[k]->take(); };

    adapter->beginParameterChangeGesture (3);
    onOtherThread (
        [this]
        {
            hostChange (1, 0.5f);
            hostChange (3, 0.35f);
        });
    adapter->deliverProcessorChanges();
    adapter->setParameterValueNotifyingHost (0, 0.75f);

    const std::vector<Event> all {
        { "began", 3, 0, {} }, { "changed", 1, 0.5f, {} }, { "duringGesture", 3, 0.35f, {} }, { "duringGesture", 0, 0.75f, {} }
    };
    EXPECT_EQ (listener.take(), all);
    EXPECT_EQ (heard (0), std::vector<Event> ({ { "duringGesture", 0, 0.75f, {} } }));
    EXPECT_EQ (heard (1), std::vector<Event> ({ { "changed", 1, 0.5f, {} } }));
    EXPECT_EQ (heard (2), std::vector<Event> ({ { "began", 3, 0, {} }, { "duringGesture", 3, 0.35f, {} } }));
    EXPECT_EQ (heard (3), all) << "index -1";
    EXPECT_EQ (heard (4), all) << "an index past the parameters";

    // The processor's report of the edit, heard by its own parameter's listener.
    adapter->deliverProcessorChanges();
    EXPECT_EQ (heard (0), std::vector<Event> ({ { "changed", 0, 0.75f, {} } }));
    EXPECT_TRUE (heard (1).empty());
    EXPECT_TRUE (heard (2).empty());
    listener.take();
    heard (3);
    heard (4);

    // An edit made after a host change wins at the parameter's own listener too.
    onOtherThread ([this] { hostChange (1, 0.1f); });
    adapter->setParameterValueNotifyingHost (1, 0.9f);
    adapter->deliverProcessorChanges();
    const auto events = heard (1);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back(), (Event { "changed", 1, 0.9f, {} }));
    EXPECT_TRUE (heard (0).empty());
    EXPECT_TRUE (heard (2).empty());
    listener.take();
    heard (3);
    heard (4);

    // The processor as a whole, and the adapter's end, reach everyone once.
    onOtherThread ([this] { processor->setCurrentProgram (1); });
    adapter->deliverProcessorChanges();
    for (size_t k = 0; k < own.size(); ++k)
        EXPECT_EQ (heard (k), std::vector<Event> ({ { "processorUI", -1, 0, {} } })) << "listener " << k;

    // A removed listener hears nothing more, wherever its index put it.
    adapter->removeParameterListener (1, own[1].get());
    adapter->removeParameterListener (outside, own[4].get());
    onOtherThread ([this] { hostChange (1, 0.3f); });
    adapter->deliverProcessorChanges();
    EXPECT_TRUE (heard (1).empty());
    EXPECT_TRUE (heard (4).empty());
    EXPECT_EQ (heard (3), std::vector<Event> ({ { "changed", 1, 0.3f, {} } }));

    adapter.reset();
    EXPECT_EQ (heard (0), std::vector<Event> ({ { "deleted", -1, 0, {} } }));
    EXPECT_EQ (heard (2), std::vector<Event> ({ { "deleted", -1, 0, {} } }));
    EXPECT_TRUE (heard (1).empty());

    // The editor's gesture ends before its parameter goes (JUCE checks this in debug builds).
    processor->parameter (3).endChangeGesture();
}

// What the program list shows changing, on a host's thread: told once, on the message thread at
// the next tick. A processor that only says it changed tells the adapter nothing.
TEST_F (AdapterFixture, ProgramChangesReachTheMessageThread)
{
    const std::vector<std::pair<const char*, std::function<void (TestProcessor&)>>> changes {
        { "the current program", [] (TestProcessor& p) { p.setCurrentProgram (2); } },
        { "its name", [] (TestProcessor& p) { p.programNamePrefix = "Preset "; } },
        { "the number of programs", [] (TestProcessor& p) { p.numPrograms = 5; } },
    };
    for (const auto& [what, change] : changes)
    {
        onOtherThread ([&] { change (*processor); });
        EXPECT_TRUE (listener.take().empty()) << what;
        adapter->deliverProcessorChanges();
        auto events = listener.take();
        ASSERT_EQ (events.size(), 1u) << what;
        EXPECT_EQ (events[0].kind, "processorUI") << what;
        EXPECT_EQ (events[0].thread, std::this_thread::get_id()) << what;

        adapter->deliverProcessorChanges();
        EXPECT_TRUE (listener.take().empty()) << what << ": told once";
    }

    processor->updateHostDisplay();
    adapter->deliverProcessorChanges();
    EXPECT_TRUE (listener.take().empty());
}

TEST_F (AdapterFixture, TheTimerDeliversWhileTheMessageLoopRuns)
{
    onOtherThread ([this] { hostChange (2, 1.0f); });
    ASSERT_TRUE (testsupport::pumpUntil ([this] { return listener.heardAny(); }));
    adapter->deliverProcessorChanges(); // whatever the timer has not told yet: nothing can come later
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 2, 1.0f, {} } }));
}

TEST_F (AdapterFixture, DestroyingTheAdapterDropsWhatIsNotDeliveredYet)
{
    onOtherThread ([this] { hostChange (0, 0.1f); });
    adapter.reset();
    auto events = listener.take();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events.back().kind, "deleted");
    hostChange (0, 0.3f); // no longer a listener
}

namespace
{
// Repeats the editor's edits to the host from the message thread, as the instrument does.
class RepeatingProcessor : public TestProcessor, public EditorEditAnnouncer
{
public:
    void announceEditorEdit (int index) noexcept override { lastAnnounced = index; }
    void tellHostOfEditorNewsLater (const std::vector<EditorNews>& news) override { left.insert (left.end(), news.begin(), news.end()); }

    std::vector<EditorNews> left;

    void repeat (int index) { parameter (index).sendValueChangedMessageToListeners (parameter (index).getValue()); }

    std::atomic<int> lastAnnounced { -1 };
};
} // namespace

TEST (ProcessorAdapterRepeats, TheProcessorsRepeatOfAnEditorEditIsNotHeardAgain)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    auto processor = std::make_shared<RepeatingProcessor>();
    ProcessorAdapter adapter (processor);
    RecordingWrapperListener listener;
    adapter.listeners.addListener (&listener);

    adapter.setParameterValueNotifyingHost (2, 1.0f);
    EXPECT_EQ (processor->lastAnnounced, -1) << "repeated before the host heard it";
    adapter.deliverProcessorChanges();
    EXPECT_EQ (processor->lastAnnounced, 2);
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "duringGesture", 2, 1.0f, {} }, { "changed", 2, 1.0f, {} } }));

    // A repeat may carry a value older than an edit made since: the editor must not hear it.
    processor->repeat (2);
    adapter.deliverProcessorChanges();
    EXPECT_TRUE (listener.take().empty());

    // Any other change the processor makes on the message thread still reaches the editor.
    processor->parameter (2).setValueNotifyingHost (0.0f);
    adapter.deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "changed", 2, 0.0f, {} } }));
}

// The processor's gestures, reported on a host's thread, reach the listeners at the next tick on
// the message thread as they happened: began, the values during the gesture, ended, and a value
// set after it as a plain change. A gesture still open at a tick is told open until a later one.
TEST (ProcessorAdapterGestures, TheProcessorsGesturesReachTheListenersInOrder)
{
    auto processor = std::make_shared<GestureLoggingProcessor>();
    ProcessorAdapter adapter (processor);
    RecordingWrapperListener listener;
    adapter.listeners.addListener (&listener);
    auto& p = processor->parameter (3);
    const auto onHostThread = [] (auto&& f) { std::thread (f).join(); };

    onHostThread (
        [&]
        {
            p.beginChangeGesture();
            p.setValueNotifyingHost (0.5f);
            p.endChangeGesture();
            p.setValueNotifyingHost (0.75f);
        });
    adapter.deliverProcessorChanges();
    auto events = listener.take();
    EXPECT_EQ (events,
               std::vector<Event> (
                   { { "began", 3, 0, {} }, { "duringGesture", 3, 0.5f, {} }, { "ended", 3, 0, {} }, { "changed", 3, 0.75f, {} } }));
    for (const auto& e : events)
        EXPECT_EQ (e.thread, std::this_thread::get_id()) << e;

    onHostThread (
        [&]
        {
            p.beginChangeGesture();
            p.setValueNotifyingHost (0.25f);
        });
    adapter.deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "began", 3, 0, {} }, { "duringGesture", 3, 0.25f, {} } }));
    onHostThread (
        [&]
        {
            p.setValueNotifyingHost (0.125f);
            p.endChangeGesture();
            p.beginChangeGesture();
        });
    adapter.deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "duringGesture", 3, 0.125f, {} }, { "ended", 3, 0, {} }, { "began", 3, 0, {} } }));
    onHostThread ([&] { p.endChangeGesture(); });
    adapter.deliverProcessorChanges();
    EXPECT_EQ (listener.take(), std::vector<Event> ({ { "ended", 3, 0, {} } })) << "a gesture with no change";
    adapter.deliverProcessorChanges();
    EXPECT_TRUE (listener.take().empty()) << "each gesture is told once";
}

// The editor's own gesture, once the host heard it, is told to the listeners once.
TEST (ProcessorAdapterGestures, TheEditorsGestureIsToldOnce)
{
    auto processor = std::make_shared<GestureLoggingProcessor>();
    ProcessorAdapter adapter (processor);
    RecordingWrapperListener listener;
    adapter.listeners.addListener (&listener);

    adapter.beginParameterChangeGesture (0);
    adapter.setParameterValueNotifyingHost (0, 0.2f);
    adapter.deliverProcessorChanges();
    adapter.endParameterChangeGesture (0);
    adapter.deliverProcessorChanges();
    adapter.deliverProcessorChanges();
    std::vector<std::string> gestures;
    for (const auto& e : listener.take())
        if (e.kind == "began" || e.kind == "ended")
            gestures.push_back (e.kind);
    EXPECT_EQ (gestures, std::vector<std::string> ({ "began", "ended" }));
}

static std::ostream& operator<< (std::ostream& os, const EditorNews& n)
{
    const char* kinds[] = { "began", "changed", "ended" };
    return os << kinds[(int) n.kind] << "(" << n.index << ", " << n.value << ")";
}

static bool operator== (const EditorNews& a, const EditorNews& b) { return a.kind == b.kind && a.index == b.index && a.value == b.value; }

// However the editor goes, what the host has not heard of its gesture and edits goes to the
// processor, with an end for the gesture the host heard begin; nothing is told twice.
TEST (ProcessorAdapterRepeats, AClosingEditorLeavesWhatTheHostHasNotHeardToTheProcessor)
{
    using K = EditorNews::Kind;
    struct Case
    {
        const char* when;
        const char* closeInside; // the host's notification the editor is closed in, or none
        bool toldBeforeTheLastEdit;
        std::vector<EditorNews> left;
    };
    const std::vector<Case> cases {
        { "right after the edits",
          nullptr,
          false,
          { { K::gestureBegan, 1 }, { K::changed, 1, 0.4f }, { K::changed, 1, 0.6f }, { K::gestureEnded, 1 } } },
        { "with the gesture open, after the host heard its beginning", nullptr, true, { { K::changed, 1, 0.6f }, { K::gestureEnded, 1 } } },
        { "inside the gesture's beginning", "began", false, { { K::changed, 1, 0.4f }, { K::changed, 1, 0.6f }, { K::gestureEnded, 1 } } },
        { "inside the first value", "changed", false, { { K::changed, 1, 0.6f }, { K::gestureEnded, 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);
        auto processor = std::make_shared<RepeatingProcessor>();
        RecordingHost host;
        processor->addListener (&host);
        auto adapter = std::make_unique<ProcessorAdapter> (processor);
        std::function<void()> closeInside;
        closeInside = [&]
        {
            if (host.events.back().kind == c.closeInside)
                adapter.reset();
            else
                host.answer = closeInside;
        };
        if (c.closeInside != nullptr)
            host.answer = closeInside;

        adapter->beginParameterChangeGesture (1);
        adapter->setParameterValueNotifyingHost (1, 0.4f);
        if (c.toldBeforeTheLastEdit)
        {
            EXPECT_TRUE (adapter->tellHostOfEditorEdits());
        }
        adapter->setParameterValueNotifyingHost (1, 0.6f);
        if (c.closeInside != nullptr)
        {
            auto* const closing = adapter.get();
            EXPECT_FALSE (closing->tellHostOfEditorEdits());
            EXPECT_EQ (adapter, nullptr);
        }
        adapter.reset();
        EXPECT_TRUE (testsupport::pumpPosted());

        ASSERT_EQ (processor->left.size(), c.left.size()) << ::testing::PrintToString (processor->left);
        for (size_t k = 0; k < c.left.size(); ++k)
            EXPECT_EQ (processor->left[k], c.left[k]) << k;
        processor->removeListener (&host);
        // The fixture's processor outlives the closed editor: the gesture the host heard ends here.
        if (! host.events.empty())
            processor->parameter (1).endChangeGesture();
    }
}
