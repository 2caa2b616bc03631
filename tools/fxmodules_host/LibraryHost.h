#pragma once

// A host of the effect-module library for its tests and benchmarks, doing what a real host must:
// set the library-wide values, fill the filter engine's coefficient tables, allocate each
// instance's state by the descriptor's stateBytes (aligned), write the sync block before every
// block of a tempo-synced module, and call the entry points in the documented order. It lives in
// tools/ because benchmarks may not include tests/.

#include "filterengine/CoefficientTables.h"
#include "fxmodules/EffectModule.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fxtest
{

/** Fills the five coefficient tables from the frequency each entry stands for, the way a
    host of the library would (entry i: 0.02 Hz * (top / 0.02)^(i / 1024)). */
inline void fillCoefficientTables (float sampleRate)
{
    const double top = std::fmin (22050.0, 0.5 * sampleRate);
    const double pi = 3.141592653589793;
    for (int i = 0; i < fxlib::coefficientTableEntries; ++i)
    {
        const int point = i <= 1024 ? i : 1024;
        const double f = 0.02 * std::pow (top / 0.02, point / 1024.0);
        const double w = std::tan (pi * std::fmin (f / sampleRate, 0.4999));
        fxlib::allpassCoefficientTable[i] = static_cast<float> ((w - 1.0) / (w + 1.0));
        fxlib::onePoleCoefficientTable[i] = static_cast<float> (1.0 - std::exp (-2.0 * pi * f / sampleRate));
        fxlib::cutPoleTable[i] = static_cast<float> (std::exp (-2.0 * pi * f / sampleRate));
        fxlib::stateVariableCoefficientTable[i] = static_cast<float> (2.0 * std::sin (pi * std::fmin (f / sampleRate, 0.25)));
        fxlib::ladderCoefficientTable[i] = static_cast<float> (std::fmin (1.0 - std::exp (-2.0 * pi * f / sampleRate), 1.0));
    }
}

/** Every table entry i = i / 1024. */
inline void fillIdentityTables()
{
    for (float* t : { fxlib::allpassCoefficientTable, fxlib::onePoleCoefficientTable, fxlib::cutPoleTable,
                      fxlib::stateVariableCoefficientTable, fxlib::ladderCoefficientTable })
        for (int i = 0; i < fxlib::coefficientTableEntries; ++i)
            t[i] = i <= 1024 ? static_cast<float> (i) / 1024.0f : 0.0f;
}

class LibraryHost
{
public:
    explicit LibraryHost (float sampleRate = 44100.0f, float smoothing = 0.0f)
    {
        fxlib::effectModuleSampleRate = sampleRate;
        fxlib::effectModuleSmoothing = smoothing;
        fillCoefficientTables (sampleRate);
    }

    ~LibraryHost()
    {
        fxlib::effectModuleSampleRate = 44100.0f;
        fxlib::effectModuleSmoothing = 0.0f;
    }

    /** One module instance, alive from initialise to destroy. */
    class Instance
    {
    public:
        explicit Instance (const fxlib::EffectModuleDescriptor& d) : descriptor (d)
        {
            const size_t alignment = 64;
            const size_t bytes = ((static_cast<size_t> (d.stateBytes) + alignment - 1) / alignment) * alignment;
            state = std::aligned_alloc (alignment, bytes == 0 ? alignment : bytes);
            std::memset (state, 0xA5, bytes == 0 ? alignment : bytes); // no module may rely on cleared memory
            initialiseResult = descriptor.initialise (state);
            sync = static_cast<fxlib::SyncBlock*> (descriptor.querySync (state));
        }

        ~Instance()
        {
            descriptor.destroy (state);
            std::free (state);
        }

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        /** Runs interleaved stereo audio through the module in 64-frame blocks. */
        void process (std::vector<float>& frames)
        {
            const size_t blockFloats = 2 * fxlib::EffectModuleBlockFrames;
            for (size_t start = 0; start + blockFloats <= frames.size(); start += blockFloats)
            {
                if (sync != nullptr)
                    writeSyncBlock();
                descriptor.process (state, nullptr, frames.data() + start, nullptr);
            }
        }

        /** Tempo information as a host would give it: phases advance with the block. */
        void writeSyncBlock()
        {
            sync->reserved = 0.0f;
            std::memset (sync->syncPhase, 0, sizeof (sync->syncPhase));
            std::memset (sync->syncDelay, 0, sizeof (sync->syncDelay));
            for (int c = 1; c < 16; ++c) // 120 bpm: a quarter note lasts 22050 samples at 44.1 kHz
            {
                const float rate = fxlib::syncDivisionRates[c];
                sync->syncPhase[c] = std::fmod (static_cast<float> (blocksWritten) * 64.0f * rate / 22050.0f, 1.0f);
                sync->syncDelay[c] = fxlib::syncDivisionLengths[c] * 22050.0f;
            }
            ++blocksWritten;
        }

        const fxlib::EffectModuleDescriptor& descriptor;
        void* state = nullptr;
        fxlib::SyncBlock* sync = nullptr;
        int32_t initialiseResult = -1;
        int blocksWritten = 0;
    };
};

} // namespace fxtest
