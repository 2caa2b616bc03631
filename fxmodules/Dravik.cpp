/*
 * Degrades a stereo block in place by coarse quantising and a sample-and-hold. The input runs
 * through a shelf filter, is rounded to a 16-bit grid with the low four bits cleared, and is
 * spread to four sub-samples per frame. These are low-passed, held in steps, low-passed again and
 * thinned back to one per frame, which is quantised once more. The state record carries filter
 * histories, held values and phase from block to block, so it must be initialised before the first
 * one.
 */
#include "fxmodules/LofiModules.h"

#include "fxmodules/CutoffPosition.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <cmath>

namespace fxlib
{

namespace
{
const char* const pageNames[] = { "." };

constexpr float dravikShelfCorner = 4250.0f;     // 85 Hz on the 0.02 Hz scale
constexpr float dravikShelfBoost = -0.30015799f; // the band below the corner at about 0.7
constexpr float dravikOversampledCorner = 16000.0f;
constexpr float dravikHoldRate = 26000.0f; // sample-and-hold steps per second, per sub-sample
constexpr int planeSamples = 4 * EffectModuleBlockFrames;

DravikState& stateOf (void* state) { return *static_cast<DravikState*> (state); }

int32_t dravikInitialise (void* state)
{
    auto& s = stateOf (state);
    setupFilterSlot (&s.inputShelf, 2, 1, 1, slotCutoffPosition (dravikShelfCorner), 0.0f, dravikShelfBoost);
    setOversampledLowpass (dravikOversampledCorner);
    s.prevL = s.prevR = 0.0f;
    s.upFilterL = s.upFilterR = s.downFilterL = s.downFilterR = OversampledLowpassState {};
    s.holdPrevL = s.holdPrevR = 0.0f;
    s.heldL = s.heldR = 0.0f;
    s.phase = 0.0f;
    // At 44100 Hz this is about 0.59. The phase advances by it once per sub-sample, four times a
    // frame, and a changed sample rate takes effect when this routine runs again.
    s.increment = dravikHoldRate / effectModuleSampleRate;
    return 0;
}

/** Four sub-samples per frame, linear from the previous input, as four planes of 64. */
void upsample (const float* frames, int channel, float& previous, float* planes)
{
    float p = previous;
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        const float x = frames[2 * n + channel];
        planes[n] = p;
        planes[EffectModuleBlockFrames + n] = (x * 0.25f) + (p * 0.75f);
        planes[2 * EffectModuleBlockFrames + n] = (x * 0.5f) + (p * 0.5f);
        planes[3 * EffectModuleBlockFrames + n] = (x * 0.75f) + (p * 0.25f);
        p = x;
    }
    previous = p;
}

void dravikProcess (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    runFilterSlotBlock (&s.inputShelf, frames);
    for (int i = 0; i < 2 * EffectModuleBlockFrames; ++i)
        frames[i] = dravikConvert (frames[i]);

    float planesL[planeSamples], planesR[planeSamples];
    upsample (frames, 0, s.prevL, planesL);
    upsample (frames, 1, s.prevR, planesR);
    // The passes before and after the hold keep separate states, because each filter needs the
    // history of its own signal.
    oversampledLowpass (&s.upFilterL, planesL);
    oversampledLowpass (&s.upFilterR, planesR);
    dravikSampleAndHold (&s, planesL, planesR);
    oversampledLowpass (&s.downFilterL, planesL);
    oversampledLowpass (&s.downFilterR, planesR);

    for (int n = 0; n < EffectModuleBlockFrames; ++n) // sub-sample 0 of each frame, no averaging
    {
        frames[2 * n] = dravikConvert (planesL[n]);
        frames[2 * n + 1] = dravikConvert (planesR[n]);
    }
}
} // namespace

// The level is limited first because the mask keeps just 16 bits, and a larger integer would wrap.
// An input that reaches y = 0.5 becomes 16383, then 16368, or about 0.4995; y = -0.5 becomes
// -16383, then -16384 after the sign is restored.
float dravikConvert (float x)
{
    const float y = clampToFullScale (softClip (x));
    const int32_t i = static_cast<int32_t> (y * 32767.0f);
    const int32_t low = i & 0xFFF0; // two's complement: rounds down to a multiple of 16
    const int32_t word = low >= 0x8000 ? low - 0x10000 : low;
    return static_cast<float> (word) / 32767.0f;
}

void dravikSampleAndHold (DravikState* state, float* planesL, float* planesR)
{
    auto& s = *state;
    float heldL = s.heldL, heldR = s.heldR, hL = s.holdPrevL, hR = s.holdPrevR, phase = s.phase;
    const double increment = s.increment;

    // Frames outside and planes inside visit the sub-samples in time order, although each plane is
    // stored in one piece.
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        for (int j = 0; j < 4; ++j)
        {
            double whole = 0.0;
            phase = static_cast<float> (std::modf (static_cast<double> (phase) + increment, &whole));
            float& xL = planesL[j * EffectModuleBlockFrames + n];
            float& xR = planesR[j * EffectModuleBlockFrames + n];
            if (whole != 0.0) // the phase wrapped: take a value between the last sub-sample and this one
            {
                // The new phase is the weight of the current sub-sample: going from 0.8 by 0.59
                // leaves 0.39, so the held value takes 0.39 of this one and 0.61 of the last.
                heldL = ((1.0f - phase) * hL) + (xL * phase);
                heldR = ((1.0f - phase) * hR) + (xR * phase);
            }
            // xL and xR refer into the planes, so the raw values must be saved before the held
            // ones overwrite them.
            hL = xL;
            hR = xR;
            xL = heldL;
            xR = heldR;
        }
    }

    s.heldL = heldL;
    s.heldR = heldR;
    s.holdPrevL = hL;
    s.holdPrevR = hR;
    s.phase = phase;
}

// No parameters: initialise sets everything reset must, so one routine serves both.
constexpr EffectModuleDescriptor dravikModule =
    parameterlessDescriptor ("Dravik", pageNames, dravikStateBytes, &dravikInitialise, &dravikInitialise, &dravikProcess);

} // namespace fxlib
