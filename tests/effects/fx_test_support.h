#pragma once

// Helpers for the insert-effect tests: an allocation counter, bounded name and text read-outs,
// and block runners.

#include "effects/KFX.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace fxtest
{
// Counts the allocations made by any thread while it lives.
struct AllocationCounter : testsupport::AllocationCounter
{
    AllocationCounter() : testsupport::AllocationCounter (Scope::anyThread) {}
};

// Reads a name or text through a 64-byte buffer and checks that nothing past 32 bytes was touched.
inline std::string read (bool isName, KFX& fx, int index, float value, bool* overflow = nullptr)
{
    char out[64];
    std::memset (out, 'x', sizeof (out));
    if (isName)
        fx.getParameterName (index, out);
    else
        fx.getParameterText (index, out, value);
    bool over = false;
    for (size_t i = 32; i < sizeof (out); ++i)
        over = over || out[i] != 'x';
    if (overflow != nullptr)
        *overflow = over;
    out[sizeof (out) - 1] = 0;
    return out;
}

inline std::string name (KFX& fx, int index) { return read (true, fx, index, 0.0f); }
inline std::string text (KFX& fx, int index, float value = -1.0f) { return read (false, fx, index, value); }

// Runs one block; returns the silence flag after the call.
inline bool run (KFX& fx, std::vector<float>& buffer, bool silent = false, double beat = 0.0)
{
    char flag = silent ? 1 : 0;
    fx.process (buffer.data(), (int) buffer.size() / 2, beat, &flag);
    return flag != 0;
}

inline bool allFinite (const std::vector<float>& buffer)
{
    for (float x : buffer)
        if (! std::isfinite (x))
            return false;
    return true;
}

// A deterministic stereo test signal: a chord of sines plus a decaying click, within ±1.
inline std::vector<float> testSignal (int frames, float rate, float level = 0.5f)
{
    std::vector<float> b ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / (double) rate;
        const double s = std::sin (2 * M_PI * 220 * t) + 0.5 * std::sin (2 * M_PI * 1375 * t) + 0.25 * std::sin (2 * M_PI * 5100 * t);
        b[(size_t) 2 * i] = (float) (level * s / 1.75);
        b[(size_t) 2 * i + 1] = (float) (level * (0.8 * s / 1.75 + 0.2 * std::sin (2 * M_PI * 330 * t)));
    }
    return b;
}
} // namespace fxtest
