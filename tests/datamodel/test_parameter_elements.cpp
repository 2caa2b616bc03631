/*
 * Checks the element that represents one plug-in parameter, using a fake wrapper and real thread
 * queues. An edit goes to the wrapper at once on the calling thread, while a change from the host
 * is queued and reaches listeners only when the message thread drains its queue. Tests therefore
 * call messageTimerTick after automation before they expect a notification. Further tests end the
 * life of an element, model or wrapper while the others are still in use, and the last two derive
 * numeric input data from the parameter's display texts.
 */
#include "ElementTestSupport.h"
#include "FakePluginWrapper.h"

#include "datamodel/PluginWrapperElement.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using Strings = std::vector<std::string>;

// Real queues; the message thread is the test's own, which drains the default queue as the
// processor's 50 ms timer would. Edits never go through the audio queue.
struct ParameterElementFixture : ::testing::Test
{
    // The order of these members matters. They are destroyed from the bottom up, so the model goes
    // before the wrapper and the queues it was given.
    PluginThreadQueues queues;
    FakePluginWrapper wrapper { 4 };
    std::unique_ptr<PluginWrapperDataModel> model;
    RecordingListener listener;

    void SetUp() override
    {
        queues.handleUpdateNowIfNeeded(); // registers the message thread's own queue
        model = std::make_unique<PluginWrapperDataModel> (queues, &wrapper);
    }

    void TearDown() override
    {
        // Whatever an element released from the message loop goes now, before the queues.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    std::shared_ptr<PluginWrapperElement> element (int index)
    {
        return std::dynamic_pointer_cast<PluginWrapperElement> (model->getElement (index));
    }

    // Runs a function on a thread other than the message thread (host automation).
    template <typename F>
    void onOtherThread (F&& f)
    {
        // Joining at once means the host's call has finished before the test goes on, so the
        // results can be read without locking, while the element still sees a foreign thread.
        std::thread audio (std::forward<F> (f));
        audio.join();
    }

    void messageTimerTick() { queues.drainAll(); }
};
} // namespace

TEST_F (ParameterElementFixture, IndicesOutsideTheParametersGiveInvalidElements)
{
    // One below the first index, the first index past the four parameters, and one far outside.
    for (int index : { -1, 4, 1000 })
    {
        auto e = element (index);
        ASSERT_NE (e, nullptr) << "every int gives an element";
        e->addListener (&listener);
        EXPECT_FALSE (e->isValid());
        EXPECT_FALSE (e->isSettable());
        EXPECT_EQ (e->getValue(), 0.0);
        EXPECT_EQ (e->getValueRange(), juce::Range<double>());
        EXPECT_EQ (e->getIncrement (true), 1.0);
        EXPECT_TRUE (e->getName().isEmpty());
        EXPECT_EQ (e->getNumericInputDisplayData(), nullptr);

        // The write is dropped before anything happens: no value, no queued task, no notification
        // and no call to the wrapper.
        e->setValue (0.7);
        EXPECT_EQ (e->getValue(), 0.0);
        EXPECT_EQ (e->getNumPendingTasks(), 0);
        EXPECT_TRUE (listener.calls.empty());
    }
    EXPECT_EQ (wrapper.applyCount, 0);
}

TEST_F (ParameterElementFixture, IncrementsFollowTheStepCount)
{
    struct Case
    {
        int steps;
        double fine, coarse;
    };
    // From 2 steps on, the fine increment is 1 / (steps - 1), so 11 steps give 0.1. The coarse one
    // equals it up to 32 steps and covers ten steps from 33 on, 10/32. Counts below 2 and the
    // largest int are treated as continuous, with 0.001 and 0.01.
    const Case cases[] = {
        { 2, 1.0, 1.0 },    { 11, 0.1, 0.1 },   { 32, 1.0 / 31.0, 1.0 / 31.0 }, { 33, 1.0 / 32.0, 10.0 / 32.0 },
        { 0, 0.001, 0.01 }, { 1, 0.001, 0.01 }, { 2147483647, 0.001, 0.01 },    { -5, 0.001, 0.01 },
    };
    auto e = element (0);
    for (auto c : cases)
    {
        // The same element is used for the whole table, so the step count has to be read on each
        // call and not kept.
        wrapper.steps[0] = c.steps;
        EXPECT_DOUBLE_EQ (e->getIncrement (false), c.fine) << c.steps;
        EXPECT_DOUBLE_EQ (e->getIncrement (true), c.coarse) << c.steps;
    }
}

TEST_F (ParameterElementFixture, AnEditIsAnnouncedAndAppliedAtOnceOnTheCallingThread)
{
    auto e = element (1);
    e->addListener (&listener);
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.25f);

    e->setValue (0.8);
    EXPECT_EQ (listener.kinds(), Strings ({ "value" })) << "an unchanged apply sends nothing more";
    // The parameter side works in floats, so the values are compared as floats; 0.8 and 0.8f
    // differ as doubles.
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.8f);
    EXPECT_EQ (wrapper.applyCount, 1);
    EXPECT_EQ (wrapper.appliedOnThread, std::this_thread::get_id());
    EXPECT_FLOAT_EQ (wrapper.values[1], 0.8f);
    EXPECT_EQ (e->getNumPendingTasks(), 0) << "nothing waits for an audio block";
}

TEST_F (ParameterElementFixture, AValueAdjustedByTheProcessorIsTakenOverUnlessAGestureRuns)
{
    wrapper.adjust = [] (float v) { return std::min (v, 0.5f); };
    auto e = element (2);
    e->addListener (&listener);

    // Listeners first hear of the 0.9 that was asked for, then of the 0.5 the processor made of
    // it.
    e->setValue (0.9);
    EXPECT_EQ (listener.kinds(), Strings ({ "value", "value" }));
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.5f);

    listener.clear();
    e->setGestureInProgress (true);
    EXPECT_EQ (wrapper.gestureBegins, 1);
    // The processor limits this to 0.5 as well, but the element keeps 0.7, so a control being
    // dragged does not jump away from the user's hand.
    e->setValue (0.7);
    EXPECT_EQ (listener.kinds(), Strings ({ "value" }));
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.7f) << "during a gesture the user's value stays";
    e->setGestureInProgress (false);
    EXPECT_EQ (wrapper.gestureEnds, 1);
}

// A host automating at audio rate: each change is a value change of one element, nothing more
// (no range, name or list of a bound widget is re-read).
TEST_F (ParameterElementFixture, HostAutomationArrivesAsAValueChangeOnTheMessageThread)
{
    auto e = element (0);
    e->addListener (&listener);
    // Reading the text also fills the element's text cache, against which later changes are
    // compared.
    EXPECT_TRUE (e->getText().isNotEmpty());

    onOtherThread ([this] { wrapper.automate (0, 0.6f); });
    EXPECT_TRUE (listener.calls.empty()) << "listeners are never called on the host's thread";
    messageTimerTick();
    EXPECT_EQ (listener.kinds(), Strings ({ "value" }));
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.6f);

    // The same value again tells nothing, unless its text changed.
    listener.clear();
    wrapper.automate (0, 0.6f);
    messageTimerTick();
    EXPECT_TRUE (listener.calls.empty());
    // The value change above emptied the cache. Without this read there would be no old text to
    // compare, and the new suffix would go unnoticed.
    e->getText();
    wrapper.textSuffix = "!";
    wrapper.automate (0, 0.6f);
    messageTimerTick();
    EXPECT_EQ (listener.kinds(), Strings ({ "text" }));

    // The text cache was emptied by a value change: a later text change is not announced until
    // getText again.
    listener.clear();
    wrapper.automate (0, 0.7f);
    wrapper.textSuffix = "?";
    e->setValue (0.7);
    messageTimerTick();
    EXPECT_EQ (listener.count ("text"), 0);

    // Other parameters' automation is not this element's business.
    listener.clear();
    onOtherThread ([this] { wrapper.automate (3, 0.1f); });
    messageTimerTick();
    EXPECT_TRUE (listener.calls.empty());
}

TEST_F (ParameterElementFixture, ATextChangeWithoutAValueChangeFollowsTheNextCompletion)
{
    auto e = element (0);
    e->addListener (&listener);
    e->getText();
    wrapper.textSuffix = " changed";
    // The parameter is already at 0.25. An edit is announced as a value change all the same, and
    // its completion then finds that the cached text no longer matches.
    e->setValue (0.25);
    EXPECT_EQ (listener.kinds(), Strings ({ "value", "text" }));
}

TEST_F (ParameterElementFixture, InGestureChangesUpdateTheValueOnlyWhenItDiffers)
{
    auto e = element (0);
    e->addListener (&listener);
    // The first call repeats the current 0.25 and tells nothing; the second brings 0.4. One drain
    // handles both, so a single notification is expected.
    onOtherThread ([&] { e->parameterChangedDuringGesture (&wrapper, 0, 0.25f, 0.25f); });
    onOtherThread ([&] { e->parameterChangedDuringGesture (&wrapper, 0, 0.4f, 0.4f); });
    messageTimerTick();
    EXPECT_EQ (listener.kinds(), Strings ({ "value" }));
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.4f);
}

TEST_F (ParameterElementFixture, DestroyingAnElementCancelsItsQueuedNotification)
{
    auto e = element (3);
    e->addListener (&listener);
    onOtherThread ([this] { wrapper.automate (3, 0.9f); });
    // Makes sure that a notification is really waiting; otherwise the silence checked below would
    // prove nothing.
    EXPECT_EQ (e->getNumPendingTasks(), 1);
    e.reset(); // returns only with nothing of it left queued or running

    messageTimerTick();
    EXPECT_TRUE (listener.calls.empty());
}

TEST_F (ParameterElementFixture, DestroyingTheModelInvalidatesHeldElements)
{
    auto e = element (1);
    e->addListener (&listener);
    // The test still holds the element, so it outlives its model. It has to be detached and told
    // so, and later edits must post nothing.
    model.reset();
    EXPECT_EQ (listener.kinds(), Strings ({ "element" }));
    EXPECT_FALSE (e->isValid());
    e->setValue (0.3);
    EXPECT_EQ (e->getNumPendingTasks(), 0);

    listener.clear();
    wrapper.automate (1, 0.8f);
    messageTimerTick();
    EXPECT_TRUE (listener.calls.empty()) << "the wrapper is no longer heard";
}

TEST_F (ParameterElementFixture, ReplacingTheWrapperReRegistersAndRefreshes)
{
    FakePluginWrapper other (8);
    other.values[1] = 0.9f;
    auto e = element (1);
    e->addListener (&listener);
    e->setValue (0.3); // applied to the old wrapper at once
    EXPECT_EQ (wrapper.applyCount, 1);
    // Leaves 0.4 waiting in the queue. If it survived the switch, the next drain would overwrite
    // the value read from the new wrapper.
    onOtherThread ([this] { wrapper.automate (1, 0.4f); }); // queued for the message thread

    model->pluginWrapper.set (&other);
    EXPECT_EQ (e->getNumPendingTasks(), 0) << "notifications of the old wrapper never run";
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.9f);
    // The value entry comes from the edit and the element entry from the switch. The cancelled
    // automation adds none.
    EXPECT_EQ (listener.kinds(), Strings ({ "value", "element" }));
    messageTimerTick();
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.9f);
    // A switch only reads from the new wrapper; the value of the old one is not carried over.
    EXPECT_EQ (other.applyCount, 0);

    // Only the new wrapper is heard from now on.
    wrapper.automate (1, 0.1f);
    messageTimerTick();
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.9f);
    other.automate (1, 0.6f);
    messageTimerTick();
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.6f);
}

TEST_F (ParameterElementFixture, WithoutAProcessorAnEditResetsTheValueAndPostsNothing)
{
    auto e = element (1);
    e->addListener (&listener);
    wrapper.withProcessor = false;
    // With no processor to apply it, the edit leaves the element at 0, neither at the 0.6 asked
    // for nor at its earlier value, and listeners are not told.
    e->setValue (0.6);
    EXPECT_EQ (e->getValue(), 0.0);
    EXPECT_EQ (e->getNumPendingTasks(), 0);
    EXPECT_TRUE (listener.calls.empty());
}

// A host that stops calling the audio thread (engine off, plug-in deactivated) leaves the audio
// queue full: edits must reach the processor all the same, without waiting.
TEST_F (ParameterElementFixture, AFullOrStoppedAudioQueueNeitherDelaysNorDropsAnEdit)
{
    auto& audioQueue = queues.getAudioQueue();
    const uint64_t filler = 0x4000;
    int fillerRuns = 0;
    // Pushes until the queue refuses. That last push is the one refusal counted below, so a second
    // one could only come from an edit.
    while (queues.pushToAudioQueue (*std::make_unique<QueueTask> ([&fillerRuns] { ++fillerRuns; }), filler))
        ;
    ASSERT_EQ (audioQueue.getFullRingRefusals(), 1u);

    auto e = element (2);
    e->addListener (&listener);
    // The values run through 0.1 to 0.9 and 0.0 again and again. The last one, k = 2000, gives
    // 0.0, which is the value expected afterwards.
    for (int k = 1; k <= 2000; ++k)
        e->setValue ((double) (k % 10) / 10.0);
    EXPECT_EQ (wrapper.applyCount, 2000);
    EXPECT_FLOAT_EQ (wrapper.values[2], 0.0f);
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.0f);
    EXPECT_EQ (e->getNumPendingTasks(), 0);
    EXPECT_EQ (audioQueue.getFullRingRefusals(), 1u) << "no edit went near the audio queue";
    // No filler task has run, so the queue stayed full during all the edits.
    EXPECT_EQ (fillerRuns, 0);

    // A stopped queue must make no more difference than a full one.
    audioQueue.stop();
    e->setValue (0.9);
    EXPECT_EQ (wrapper.applyCount, 2001);
    EXPECT_FLOAT_EQ ((float) e->getValue(), 0.9f);
}

TEST_F (ParameterElementFixture, AListenerLettingGoOfTheLastHolderInsideACompletionIsSafe)
{
    auto e = element (0);
    // Watches the element without keeping it alive.
    std::weak_ptr<PluginWrapperElement> weak = e;
    // Runs inside the notification, while the element's own task is still on the stack. Destroying
    // the element right there would pull it away from under the running code.
    listener.hook = [&] (const std::string&) { e.reset(); };
    e->addListener (&listener);

    onOtherThread ([this] { wrapper.automate (0, 0.7f); });
    messageTimerTick(); // the element's own task drops the last holder
    EXPECT_EQ (listener.kinds(), Strings ({ "value" }));
    EXPECT_FALSE (weak.expired()) << "kept until the task is over";
    // The final release comes through the message loop, so the loop has to run before the element
    // can go.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return weak.expired(); }));
}

TEST_F (ParameterElementFixture, ADeletedWrapperDetachesItsElements)
{
    auto own = std::make_unique<FakePluginWrapper> (2);
    // Built without a model, so it is the wrapper's own destruction that has to detach the
    // element; otherwise it would keep a dangling pointer.
    auto e = std::make_shared<PluginWrapperElement> (&queues, own.get(), 1);
    e->addListener (&listener);
    EXPECT_TRUE (e->isValid());
    own.reset();
    EXPECT_FALSE (e->isValid());
    EXPECT_EQ (listener.kinds(), Strings ({ "element" }));
}

//==============================================================================
TEST (ParameterNumericInput, DataDerivedFromTheRangeTexts)
{
    PluginThreadQueues queues;
    struct Case
    {
        const char* low;
        const char* high;
        double min, max;
        const char* unit;
        int places;
    };
    // The unit and the number of decimals follow the low text, and the high end is converted to
    // that unit: 2.00 s becomes 2000 ms with 0 places, and 20.0 kHz becomes 20000 Hz. Empty texts
    // give zeros and no unit.
    const Case cases[] = {
        { "500 ms", "2.00 s", 500.0, 2000.0, " ms", 0 },
        { "-60.0 dB", "6.0 dB", -60.0, 6.0, " dB", 1 },
        { "0.00", "1.00", 0.0, 1.0, "", 2 },
        { "20 Hz", "20.0 kHz", 20.0, 20000.0, " Hz", 0 },
        { "", "", 0.0, 0.0, "", 0 },
    };
    for (auto c : cases)
    {
        FakePluginWrapper wrapper (1);
        // The lower end of the range gets the low text and any value above it the high one; these
        // texts are all the element has to work from.
        wrapper.textForValue = [&] (int, float v) { return juce::String (v <= 0.0f ? c.low : c.high); };
        auto e = std::make_shared<PluginWrapperElement> (&queues, &wrapper, 0);
        auto data = e->getNumericInputDisplayData();
        ASSERT_NE (data, nullptr);
        EXPECT_DOUBLE_EQ (data->getMinimum(), c.min) << c.low;
        EXPECT_DOUBLE_EQ (data->getMaximum(), c.max) << c.low;
        EXPECT_EQ (data->getUnit(), juce::String (c.unit)) << c.low;
        EXPECT_EQ (data->getNumDecimalPlaces(), c.places) << c.low;
    }
}

TEST (ParameterNumericInput, TypedTextsAndIncrementsInDisplayUnits)
{
    PluginThreadQueues queues;
    FakePluginWrapper wrapper (1);
    wrapper.steps[0] = 11; // fine = coarse = 0.1
    // The texts run from 0.0 ms to 100.0 ms, so a step of 0.1 in the parameter is 10 ms on
    // display.
    wrapper.textForValue = [] (int, float v) { return juce::String (v * 100.0f, 1) + " ms"; };
    auto e = std::make_shared<PluginWrapperElement> (&queues, &wrapper, 0);
    auto data = e->getNumericInputDisplayData();
    // A typed unit is converted to the displayed one, and the result is not limited to the range:
    // 1500 lies well above 100.
    EXPECT_DOUBLE_EQ (data->getValueForText ("1.5 s"), 1500.0);
    EXPECT_DOUBLE_EQ (data->getValueForText ("12 ms"), 12.0);
    // The increments are compared with a tolerance because the texts are made from float values.
    EXPECT_NEAR (data->getFineIncrement(), 10.0, 1e-4);
    EXPECT_NEAR (data->getCoarseIncrement(), 10.0, 1e-4);
}
