// MIDI from another thread while the audio thread renders: the other thread only posts, the
// audio thread owns slots and voices (run under ThreadSanitizer with the other stress tests).

#include "SampleEngineSupport.h"

#include <atomic>
#include <thread>

TEST_F (SampleEngine, MidiControlThreadAndAudioThreadShareNothingButTheInbox)
{
    block(); // this thread renders from now on
    std::atomic<bool> stop { false };
    std::atomic<int> posted { 0 };
    std::thread control (
        [&]
        {
            int key = 40;
            while (! stop.load())
            {
                const uint8_t on[3] = { 0x90, (uint8_t) key, 100 };
                const uint8_t off[3] = { 0x80, (uint8_t) key, 0 };
                engine->handleMidiMessage (on, false);
                engine->handleMidiMessage (off, false);
                engine->stealVoice (3, false, -1);
                posted += 3;
                key = key < 80 ? key + 1 : 40;
                std::this_thread::yield();
            }
        });
    for (int b = 0; b < 200000 && (b < 300 || posted.load() < 900); ++b)
    {
        block (128);
        ASSERT_TRUE (slotsAreConsistent());
    }
    stop = true;
    control.join();
    block();
    EXPECT_GT (posted.load(), 0);
    EXPECT_GT (engine->getMidiCount(), 0);
    EXPECT_TRUE (slotsAreConsistent());
}
