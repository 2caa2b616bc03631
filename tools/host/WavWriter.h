#pragma once

#include "platform/FileWriting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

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

// A WAV file written as its audio is rendered, a block at a time: it holds no more than a small
// buffer of encoded bytes, however long the file. Its shape is given when it is opened (the
// header states it); finish() completes the file once exactly that many frames came. Each step
// returns false, error set, when it fails; nothing may follow a failed step.
class WavFileWriter
{
public:
    bool open (const juce::File& file, juce::uint64 channels, juce::uint64 frames, double sampleRate, WavEncoding encoding,
               juce::String& error);

    // Appends the first numFrames frames of the block's first `channels` channels (interleaved).
    bool write (const juce::AudioBuffer<float>& block, int numFrames, juce::String& error);

    bool finish (juce::String& error);

    // Bytes encoded but not yet handed to the file: at most this many (or one frame, should a
    // frame be larger).
    static constexpr size_t bufferBytes = 64 * 1024;

private:
    bool flush (juce::String& error);
    bool converted (bool ok, juce::String& error) const;

    // Streamed into a temporary file that replaces the target once complete; a device named as
    // the output (/dev/stdout) is written into.
    platform::FileWriter file;
    std::string fileError;
    std::vector<char> pending;
    juce::uint64 channels = 0, frames = 0, framesWritten = 0;
    WavEncoding encoding = WavEncoding::float32;
    bool padded = false;
};

// A complete RIFF/WAVE file (interleaved frames) for the buffer's channels, in memory: the bytes
// a WavFileWriter writes for the same audio. Fails (empty block, error set) when the data would
// not fit a RIFF file's 32-bit sizes.
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double sampleRate, WavEncoding encoding, juce::String& error);

} // namespace orrinvale::host
