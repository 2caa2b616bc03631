#pragma once

// Test signals and small drivers for running library modules through the test host.

#include "tools/fxmodules_host/LibraryHost.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fxtest
{

constexpr double twoPi = 6.283185307179586;

/** Interleaved stereo frames (a whole number of 64-frame blocks) from a function of the frame. */
inline std::vector<float> makeFrames (int blocks, const std::function<float (int)>& left, const std::function<float (int)>& right)
{
    std::vector<float> frames (static_cast<size_t> (blocks) * 128);
    for (int n = 0; n < blocks * 64; ++n)
    {
        frames[2 * static_cast<size_t> (n)] = left (n);
        frames[2 * static_cast<size_t> (n) + 1] = right (n);
    }
    return frames;
}

inline std::vector<float> sineFrames (int blocks, double hz, float amplitude, double sampleRate = 44100.0)
{
    auto f = [=] (int n) { return amplitude * static_cast<float> (std::sin (twoPi * hz * n / sampleRate)); };
    return makeFrames (blocks, f, f);
}

inline std::vector<float> constantFrames (int blocks, float left, float right)
{
    return makeFrames (
        blocks, [=] (int) { return left; }, [=] (int) { return right; });
}

/** A reproducible noise in [-amplitude, amplitude]. */
inline std::vector<float> noiseFrames (int blocks, float amplitude, uint32_t seed = 12345)
{
    std::vector<float> frames (static_cast<size_t> (blocks) * 128);
    for (auto& v : frames)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return frames;
}

/** Sets parameters by index, checking each call succeeds. */
inline void setParameters (LibraryHost::Instance& instance, std::initializer_list<std::pair<int32_t, int32_t>> settings)
{
    for (auto [index, value] : settings)
        if (instance.descriptor.setParameter (instance.state, index, value) != 0)
            throw std::runtime_error ("parameter refused");
}

/** Copies frames, runs them through the instance and returns the output. */
inline std::vector<float> run (LibraryHost::Instance& instance, std::vector<float> frames)
{
    instance.process (frames);
    return frames;
}

} // namespace fxtest
