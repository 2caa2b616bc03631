#pragma once

#include <cstdint>

namespace Zel::Y7M
{
// The host environment shared by a group of processors: rate, block size, channel counts and
// tempo. Owned by whoever embeds the processors; they keep a pointer to it.
struct ProcessingContext
{
    ProcessingContext() noexcept;
    ~ProcessingContext();

    // Stores the rate and its inverse (0 for a rate of 0), then refreshes the tempo-derived fields.
    // Returns what setTempo returns for the unchanged tempo: false. A null rate changes nothing.
    bool setSampleRate (const float* rate) noexcept;

    // True when bpm differs from the stored tempo (NaN always counts as a change).
    bool setTempo (double bpm) noexcept;

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    int32_t maxBlockSize = 4096;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    uint64_t reserved[2] = { 0, 0 };
    double beatsPerBar = 4.0;
    double tempo = 120.0;
    double beatsPerSample = 0.0;
    double samplesPerBeat = 0.0;
    uint16_t contextFlags = 0;
    // Scratch buffers the owner may allocate with new[]; released here.
    float* buffers[2] = { nullptr, nullptr };

    ProcessingContext (const ProcessingContext&) = delete;
    ProcessingContext& operator= (const ProcessingContext&) = delete;
};
} // namespace Zel::Y7M
