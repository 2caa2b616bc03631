#pragma once

// Shared pieces of the reverb tests: a cut table whose entries name their own index, signals,
// and runs through a module instance.

#include "LibraryHost.h"

#include "fxmodules/ReverbRings.h"

#include <cstdint>
#include <vector>

namespace fxtest
{

/** cutPoleTable entry i = i / 2048: every pole tells which entry was read, and all stay
    inside (-1, 1). Call after the LibraryHost is built (it fills the real table). */
inline void fillIndexCutTable()
{
    for (int i = 0; i < fxlib::coefficientTableEntries; ++i)
        fxlib::cutPoleTable[i] = static_cast<float> (i) / 2048.0f;
}

inline float indexPole (int entry) { return static_cast<float> (entry) / 2048.0f; }

/** Interleaved stereo noise, repeatable. */
inline std::vector<float> noise (int frames, uint32_t seed = 1)
{
    std::vector<float> v (2 * static_cast<size_t> (frames));
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

/** Silence with one frame set to (left, right). */
inline std::vector<float> impulse (int frames, int at, float left, float right)
{
    std::vector<float> v (2 * static_cast<size_t> (frames), 0.0f);
    v[2 * static_cast<size_t> (at)] = left;
    v[2 * static_cast<size_t> (at) + 1] = right;
    return v;
}

/** Index of the first frame whose left or right sample is not zero, or -1. */
inline int firstSoundingFrame (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return static_cast<int> (i / 2);
    return -1;
}

inline bool allZero (const std::vector<float>& v)
{
    return firstSoundingFrame (v) < 0;
}

/** Frames rounded up to whole blocks. */
inline int wholeBlocks (int frames)
{
    return ((frames + fxlib::EffectModuleBlockFrames - 1) / fxlib::EffectModuleBlockFrames) * fxlib::EffectModuleBlockFrames;
}

inline void setParameters (LibraryHost::Instance& instance, std::initializer_list<std::pair<int32_t, int32_t>> settings)
{
    for (const auto& [index, value] : settings)
        instance.descriptor.setParameter (instance.state, index, value);
}

} // namespace fxtest
