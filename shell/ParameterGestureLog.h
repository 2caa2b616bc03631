#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

// Counts the gestures a processor reports on each of its parameters, on whatever thread it
// reports them (the audio thread too): for readers that poll the processor from the message
// thread instead of listening to it. The processor owns it, and it listens to that processor
// alone for exactly the processor's life, so no notification meets it made or deleted.
class ParameterGestureLog final : private juce::AudioProcessorListener
{
public:
    // Registers with the processor, whose parameters are all in place.
    explicit ParameterGestureLog (juce::AudioProcessor& processor);
    ~ParameterGestureLog() override;

    struct Reading
    {
        std::uint32_t begins = 0, ends = 0;
        // The parameter's value when its last gesture ended.
        float valueAtLastEnd = 0.0f;
    };

    // Any thread: never locks or waits. A gesture's end is counted after its value is stored.
    Reading read (int index) const noexcept;
    int size() const noexcept { return numParameters; }

    ParameterGestureLog (const ParameterGestureLog&) = delete;
    ParameterGestureLog& operator= (const ParameterGestureLog&) = delete;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    struct Entry
    {
        std::atomic<std::uint32_t> begins { 0 }, ends { 0 };
        std::atomic<float> valueAtLastEnd { 0.0f };
    };

    juce::AudioProcessor& processor;
    const int numParameters;
    const std::unique_ptr<Entry[]> entries;
};
