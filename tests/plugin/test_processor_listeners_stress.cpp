// A processor's listeners added and removed on one thread (a VST3 host initializing and terminating
// the controller, which listens to the processor) while another thread tells them of values,
// gestures and display changes (the plug-in's message thread telling the host). Run under
// ThreadSanitizer, which reports any read of the listener array not ordered with those changes,
// whether or not the two threads happen to meet.

#include "FormatCases.h"
#include "tests/support/Waiting.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// With `legacy`, a processor of JUCE's older kind (deprecated, still served): its one parameter
// known by index only, told through the processor's own walks instead of a parameter object's.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
class ListenedProcessor final : public juce::AudioProcessor
{
public:
    explicit ListenedProcessor (bool legacyParameters)
        : AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())), legacy (legacyParameters)
    {
        if (! legacy)
            addParameter (new juce::AudioParameterFloat ({ "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
    }

    int getNumParameters() override { return legacy ? 1 : AudioProcessor::getNumParameters(); }
    void setParameter (int, float) override {}

    const juce::String getName() const override { return "Listened"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const bool legacy;
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

struct CountingListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { hear(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { hear(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { hear(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { hear(); }

    void hear()
    {
        ++heard;
        if (auto call = std::exchange (insideTheNextCall, nullptr))
            call();
    }

    std::atomic<int> heard { 0 };
    std::function<void()> insideTheNextCall;
};

// What the message thread tells, and how many notifications that makes.
struct Notification
{
    bool legacy;
    int toldPerRound;
    void (*tell) (juce::AudioProcessor&, int round);
};

// Each round the host's thread adds a dozen listeners and removes them again (past the array's
// first allocation, so that it grows and shrinks), while the message thread tells the processor's
// listeners something. The two threads share nothing but the processor. A listener there
// throughout hears every notification. Then a listener has a host's thread add and remove a
// listener from inside its call and waits for it: nothing may hold the processor's listener lock
// across the call.
void listenersComeAndGoWhileTold (const Notification& notification)
{
    constexpr int rounds = 300;
    constexpr int comingAndGoing = 12;

    ListenedProcessor processor (notification.legacy);
    CountingListener throughout;
    processor.addListener (&throughout);
    std::vector<std::unique_ptr<CountingListener>> transient;
    for (int i = 0; i < comingAndGoing; ++i)
        transient.push_back (std::make_unique<CountingListener>());

    std::thread host (
        [&]
        {
            for (int round = 0; round < rounds; ++round)
            {
                for (auto& l : transient)
                    processor.addListener (l.get());
                for (auto& l : transient)
                    processor.removeListener (l.get());
            }
        });
    std::thread message (
        [&]
        {
            for (int round = 0; round < rounds; ++round)
                notification.tell (processor, round);
        });
    host.join();
    message.join();

    // A walk may visit a listener twice (one removed before it reached it moved it under the
    // walk), never not at all.
    EXPECT_GE (throughout.heard.load(), rounds * notification.toldPerRound);

    CountingListener addedInsideACall;
    std::thread hostInside;
    bool servedInsideTheCall = false;
    throughout.insideTheNextCall = [&]
    {
        std::promise<void> done;
        auto served = done.get_future();
        hostInside = std::thread (
            [&processor, &addedInsideACall, done = std::move (done)]() mutable
            {
                processor.addListener (&addedInsideACall);
                processor.removeListener (&addedInsideACall);
                done.set_value();
            });
        servedInsideTheCall = served.wait_for (std::chrono::milliseconds (testsupport::hangLimitMs)) == std::future_status::ready;
    };
    const int heardBefore = throughout.heard.load();
    notification.tell (processor, rounds);
    if (hostInside.joinable())
        hostInside.join();
    EXPECT_TRUE (servedInsideTheCall);
    EXPECT_EQ (throughout.heard.load() - heardBefore, notification.toldPerRound);
    processor.removeListener (&throughout);
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
[[maybe_unused]] const bool registered = formatcases::registerCase<Notification> (
    "ProcessorListeners", listenersComeAndGoWhileTold,
    { { "ComeAndGoWhileAValueIsTold",
        { false, 1, [] (juce::AudioProcessor& p, int round) { p.getParameters()[0]->setValueNotifyingHost ((float) (round % 2)); } } },
      { "ComeAndGoWhileAGestureBeginsAndEnds",
        { false, 2,
          [] (juce::AudioProcessor& p, int)
          {
              p.getParameters()[0]->beginChangeGesture();
              p.getParameters()[0]->endChangeGesture();
          } } },
      { "ComeAndGoWhileTheHostDisplayIsTold", { false, 1, [] (juce::AudioProcessor& p, int) { p.updateHostDisplay(); } } },
      // A processor of the older kind: the processor walks its listeners itself.
      { "ComeAndGoWhileAValueIsToldByIndex",
        { true, 1, [] (juce::AudioProcessor& p, int round) { p.setParameterNotifyingHost (0, (float) (round % 2)); } } },
      { "ComeAndGoWhileAGestureBeginsAndEndsByIndex",
        { true, 2,
          [] (juce::AudioProcessor& p, int)
          {
              p.beginParameterChangeGesture (0);
              p.endParameterChangeGesture (0);
          } } } },
    __FILE__, __LINE__);
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
} // namespace
