#pragma once

// Shared pieces of the reverb tests: a cut table whose entries name their own index, signals,
// and runs through a module instance.

#include "tools/fxmodules_host/LibraryHost.h"

#include "fxmodules/ReverbRings.h"

#include <gtest/gtest.h>

#include <cmath>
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

inline bool allZero (const std::vector<float>& v) { return firstSoundingFrame (v) < 0; }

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

/** Sets "Lo Cut" and "Hi Cut" through the table of cut settings and the entries they read
    (with fillIndexCutTable in place), and checks the coefficients the update leaves in `cut`. */
inline void expectCutEntriesFromUpdate (LibraryHost::Instance& instance, const fxlib::ReverbCutCoefficients& cut)
{
    struct Case
    {
        int32_t index, setting;
        int entry;
    };
    for (const Case c : { Case { fxlib::reverbLoCut, 10, 537 }, Case { fxlib::reverbLoCut, 15, 551 }, Case { fxlib::reverbLoCut, 0, 508 },
                          Case { fxlib::reverbLoCut, 100, 796 }, Case { fxlib::reverbHiCut, 10, 999 }, Case { fxlib::reverbHiCut, 0, 1016 },
                          Case { fxlib::reverbHiCut, 100, 847 } })
    {
        instance.descriptor.setParameter (instance.state, c.index, c.setting);
        const float p = indexPole (c.entry);
        if (c.index == fxlib::reverbLoCut)
        {
            EXPECT_EQ (cut.loCutPole, p) << c.setting;
            EXPECT_EQ (cut.loCutDifference, p - 1.0f);
            EXPECT_EQ (cut.loCutGain, (p + 1.0f) * 0.5f);
        }
        else
        {
            EXPECT_EQ (cut.hiCutPole, p) << c.setting;
            EXPECT_EQ (cut.hiCutStateGain, (p - 1.0f) * -0.498813f);
            EXPECT_EQ (cut.hiCutGain, (p + 1.0f) * 0.5f);
        }
    }
}

/** The first output of an impulse through a diffuser of four allpasses (g, -g, g, -g on empty
    rings) and the cut pair at table entries 537 and 999: amplitude * g^4 * (a + 1) / 2 *
    (1 - 0.498813 (b + 1) / 2). */
inline double firstThroughDiffuserAndCuts (double amplitude, double g)
{
    const double a = 537.0 / 2048.0, b = 999.0 / 2048.0;
    return amplitude * std::pow (g, 4.0) * (a + 1.0) / 2.0 * (1.0 - 0.498813 * (b + 1.0) / 2.0);
}

} // namespace fxtest
