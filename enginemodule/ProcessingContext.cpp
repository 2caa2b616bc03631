/*
 * Derives beat lengths from sample rate and tempo. Both setters end in the same calculation, so
 * they may be called in either order.
 */
#include "enginemodule/ProcessingContext.h"

namespace Zel::Y7M
{
ProcessingContext::ProcessingContext() noexcept
{
    // The stored tempo is already 120; this only derives the beat lengths from it.
    setTempo (120.0);
}

ProcessingContext::~ProcessingContext()
{
    delete[] buffers[0];
    delete[] buffers[1];
}

bool ProcessingContext::setSampleRate (const float* rate) noexcept
{
    if (rate != nullptr)
    {
        sampleRate = *rate;
        inverseSampleRate = sampleRate != 0.0f ? 1.0f / sampleRate : 0.0f;
    }

    return setTempo (tempo);
}

bool ProcessingContext::setTempo (double bpm) noexcept
{
    const bool changed = ! (bpm == tempo);
    tempo = bpm;
    // At 44100 Hz and 120 bpm this is 120 / 2646000, so samplesPerBeat comes out as 22050.
    beatsPerSample = sampleRate != 0.0f ? bpm / ((double) sampleRate * 60.0) : 0.0;
    samplesPerBeat = beatsPerSample != 0.0 ? 1.0 / beatsPerSample : 0.0;
    return changed;
}
} // namespace Zel::Y7M
