#pragma once

// Small helpers for driving the delay modules through the test host: test signals, blocks run
// under a sync block of the test's own lengths, and reads of where an echo starts.

#include "tools/fxmodules_host/LibraryHost.h"

#include "fxmodules/DelayModules.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace fxtest
{

constexpr int blockFloats = 2 * fxlib::EffectModuleBlockFrames;

/** `blocks` blocks of silence with one frame (l, r) at frame `at`. */
inline std::vector<float> impulse (int blocks, float l, float r, int at = 0)
{
    std::vector<float> v (static_cast<size_t> (blocks * blockFloats), 0.0f);
    v[static_cast<size_t> (2 * at)] = l;
    v[static_cast<size_t> (2 * at + 1)] = r;
    return v;
}

/** Deterministic noise in -amplitude .. amplitude, different per channel. */
inline std::vector<float> noise (int blocks, float amplitude, unsigned seed = 1)
{
    std::vector<float> v (static_cast<size_t> (blocks * blockFloats));
    unsigned x = seed;
    for (float& s : v)
    {
        x = x * 1664525u + 1013904223u;
        s = amplitude * (static_cast<float> (x >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

/** Writes a sync block whose every division lasts `length` samples, phases 0 (modules without
    a sync block are left alone). */
inline void writeSyncLength (LibraryHost::Instance& instance, float length)
{
    if (instance.sync == nullptr)
        return;
    std::memset (instance.sync, 0, sizeof (fxlib::SyncBlock));
    for (float& d : instance.sync->syncDelay)
        d = length;
}

/** Runs the frames block by block with every division lasting `length` samples. */
inline void processAtLength (LibraryHost::Instance& instance, float* frames, int blocks, float length)
{
    for (int b = 0; b < blocks; ++b)
    {
        writeSyncLength (instance, length);
        instance.descriptor.process (instance.state, nullptr, frames + b * blockFloats, nullptr);
    }
}

inline void processBlocks (LibraryHost::Instance& instance, float* frames, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        instance.descriptor.process (instance.state, nullptr, frames + b * blockFloats, nullptr);
}

template <class State>
State& stateOf (LibraryHost::Instance& instance)
{
    return *static_cast<State*> (instance.state);
}

template <class State>
fxlib::EffectParameterBlock parametersOf (LibraryHost::Instance& instance, int32_t count)
{
    return fxlib::effectParameterBlock (stateOf<State> (instance).parameters, count);
}

/** Frame of the first sample of `channel` that is not exactly 0, or -1. */
inline int firstNonZero (const std::vector<float>& frames, int channel, int from = 0)
{
    for (size_t i = static_cast<size_t> (2 * from + channel); i < frames.size(); i += 2)
        if (frames[i] != 0.0f)
            return static_cast<int> (i / 2);
    return -1;
}

inline float peak (const std::vector<float>& frames, int fromFrame = 0, int toFrame = -1)
{
    const size_t end = toFrame < 0 ? frames.size() : static_cast<size_t> (2 * toFrame);
    float m = 0.0f;
    for (size_t i = static_cast<size_t> (2 * fromFrame); i < end; ++i)
        m = std::fmax (m, std::fabs (frames[i]));
    return m;
}

} // namespace fxtest
