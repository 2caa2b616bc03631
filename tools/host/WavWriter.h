#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orrinvale::host
{

enum class WavEncoding
{
    float32, // IEEE float, written as the plug-in produced it
    pcm24    // signed 24-bit integer, clipped to full scale; NaN becomes silence
};

// Why a WAV file of this shape cannot be written (its sizes overflow a RIFF file's 32-bit
// fields, or it has no channels); empty when it can.
juce::String describeWavProblem (juce::uint64 channels, juce::uint64 frames, double sampleRate, WavEncoding encoding);

// A complete RIFF/WAVE file (interleaved frames) for the buffer's channels.
// Fails (empty block, error set) when the data would not fit a RIFF file's 32-bit sizes.
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double sampleRate, WavEncoding encoding, juce::String& error);

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, WavEncoding encoding, juce::String& error);

} // namespace orrinvale::host
