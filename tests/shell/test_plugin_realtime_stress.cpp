// The instrument on the demo content with every thread a host uses at once: an audio thread
// rendering small blocks with notes, a host thread automating all 49 parameters ("Tape" and
// "Clean" among them), the message thread restoring states, changing programs and running the
// timers, and a second instance rendering beside it. Run under ThreadSanitizer.

#include "PluginTestSupport.h"
#include "tests/support/Waiting.h"

#include "shell/OrrinvaleParameterIds.h"
#include "shell/OrrinvalePlugin.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

namespace
{
constexpr int blockSize = 64;

std::unique_ptr<OrrinvaleProcessor> makeInstrument() { return std::unique_ptr<OrrinvaleProcessor> (createSynthWrapper()); }

// Renders blocks with a note now and then until told to stop; counts blocks and checks output.
class AudioThread
{
public:
    explicit AudioThread (OrrinvaleProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<int> nonFinite { 0 };
    std::atomic<float> peak { 0.0f };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int n = 0;
        while (running)
        {
            midi.clear();
            if (n % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (n / 40) % 24, (juce::uint8) 100), n % blockSize);
            if (n % 40 == 30)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (n / 40) % 24), 3);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    if (! std::isfinite (x))
                        nonFinite.fetch_add (1);
                    else if (std::fabs (x) > peak.load())
                        peak.store (std::fabs (x));
                }
            ++n;
            blocks.fetch_add (1);
            // A host gives each block its time; a little room keeps the message thread going.
            if (n % 8 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    OrrinvaleProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace

TEST (InstrumentThreads, HostAudioAndMessageThreadsTogether)
{
    ScopedTestFolders folders;
    ASSERT_NO_FATAL_FAILURE (writeDemoInstrumentHome (folders, folders.root.getChildFile ("Home")));

    auto first = makeInstrument();
    auto second = makeInstrument();
    ASSERT_GT (first->getPatchCount(), 0);
    ASSERT_GT (first->getNumPrograms(), 1) << "the demo presets give programs to change between";

    // Two saved states to restore: the current one, and one on another tape with changed values.
    juce::MemoryBlock stateA, stateB;
    first->getStateInformation (stateA);
    {
        auto other = makeInstrument();
        auto& params = other->getParameters();
        params[OrrinvaleParameter::tape]->setValue (0.9f);
        params[OrrinvaleParameter::clean]->setValue (1.0f);
        params[OrrinvaleParameter::cutoff]->setValue (0.3f);
        params[OrrinvaleParameter::springReverb]->setValue (1.0f);
        other->getStateInformation (stateB);
    }

    for (auto* p : { first.get(), second.get() })
        p->prepareToPlay (48000.0, blockSize);

    AudioThread audio (*first), besideIt (*second);

    std::atomic<bool> automating { true };
    std::atomic<int> automationRounds { 0 };
    std::thread host (
        [&]
        {
            std::mt19937 random (7);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            auto& params = first->getParameters();
            while (automating)
            {
                for (int i = 0; i < OrrinvaleParameter::count; ++i)
                {
                    // The tape changes less often than the rest, as in a real session.
                    if ((i == OrrinvaleParameter::tape || i == OrrinvaleParameter::clean) && random() % 8 != 0)
                        continue;
                    params[i]->setValue (unit (random));
                    (void) params[i]->getValue();
                }
                automationRounds.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    // The message thread: restores, program changes and the timers, for a while and until every
    // thread has done its share (a loaded machine gives them less of that while).
    auto* mm = juce::MessageManager::getInstance();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds (2500);
    const auto enoughDone = [&] { return audio.blocks.load() > 100 && besideIt.blocks.load() > 100 && automationRounds.load() > 10; };
    int round = 0;
    while ((std::chrono::steady_clock::now() < end || ! enoughDone())
           && std::chrono::steady_clock::now() < start + std::chrono::milliseconds (testsupport::hangLimitMs))
    {
        switch (round++ % 4)
        {
            case 0: first->setStateInformation (stateB.getData(), (int) stateB.getSize()); break;
            case 1: first->setCurrentProgram (round % first->getNumPrograms()); break;
            case 2: first->setStateInformation (stateA.getData(), (int) stateA.getSize()); break;
            default:
            {
                juce::MemoryBlock saved;
                first->getStateInformation (saved);
                EXPECT_EQ (saved.getSize(), stateA.getSize());
                second->setCurrentProgram (round % second->getNumPrograms());
                // A host's generic editor reads every value text.
                for (auto* param : first->getParameters())
                    (void) param->getCurrentValueAsText();
                break;
            }
        }
        mm->runDispatchLoopUntil (60); // the 20 Hz and 50 ms timers run here
    }

    automating = false;
    host.join();
    audio.stop();
    besideIt.stop();

    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_GT (besideIt.blocks.load(), 100);
    EXPECT_GT (automationRounds.load(), 10);
    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_EQ (besideIt.nonFinite.load(), 0);

    // After all of it the instrument still loads the chosen tape and plays it.
    first->getParameters()[OrrinvaleParameter::tape]->setValue (0.0f);
    first->setStateInformation (stateA.getData(), (int) stateA.getSize());
    juce::MemoryBlock after;
    first->getStateInformation (after);
    EXPECT_EQ (after, stateA);

    for (auto* p : { first.get(), second.get() })
        p->releaseResources();
}
