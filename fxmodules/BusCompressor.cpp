/*
 * Compresses a stereo block with one gain for both channels and can roughen the wet signal in the
 * manner of an old sampler. A peak detector follows the louder input channel, its level goes
 * through a hard-knee curve in the logarithmic domain, and the resulting gain is applied after the
 * optional degradation. update prepares the coefficients from the shared detector set, which
 * therefore has to be filled first. Detector level, held samples, phases and filter states persist
 * in the module state between blocks.
 */
#include "fxmodules/DynamicsModules.h"

#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <algorithm>

namespace fxlib
{

const EffectModuleParameterInfo busCompressorParameters[busCompressorParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 1, 100, 0, 100, 1.0f, 0 },    { "Attack", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Rels", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 },   { "Thresh", EffectUnitPercent, 0, 5, 0, -50, 0, 1.0f, 0 },
    { "Ratio", EffectUnitPercent, 0, 6, 1, 1, 20, 1.0f, 0 },    { "Oldskool", EffectUnitSwitch, 0, 6, 0, 0, 1, 1.0f, 0 },
    { "Output", EffectUnitDecibels, 0, 8, 0, -6, 24, 1.0f, 0 },
};

namespace
{
const char* const pageNames[] = { "." };

BusCompressorState& stateOf (void* state) { return *static_cast<BusCompressorState*> (state); }

EffectParameterBlock parameterBlock (BusCompressorState& s) { return effectParameterBlock (s.parameters, busCompressorParameterCount); }

void update (BusCompressorState& s, int32_t index)
{
    auto block = parameterBlock (s);
    const float mapped = mapParameterTarget (busCompressorParameters[index], block, index);
    const float* set = busCompressorCoefficients;
    float target = mapped;

    switch (index)
    {
        // A mapped 1 gives set[0] and a mapped 0 gives set[1], with a linear blend of the
        // coefficients between them. Release does the same with the next pair.
        case busCompressorAttack: target = set[0] + ((set[1] - set[0]) * (1.0f - mapped)); break;
        case busCompressorRelease: target = set[2] + ((set[3] - set[2]) * (1.0f - mapped)); break;
        // Scales to the units of logLevel, which the threshold is compared with: a mapped -0.5
        // becomes -2.
        case busCompressorThreshold: target = mapped * 4.0f; break;
        // Stores a slope, not a ratio, so the sample loop needs no division: a mapped 0.04 gives 1
        // / 4.5, about 0.22. The added 0.5 keeps the division finite at a mapped 0.
        case busCompressorRatio: target = 1.0f / ((mapped * 100.0f) + 0.5f); break;
        case busCompressorOldskool: s.oldskool = mapped >= 0.5f ? 1 : 0; break; // a half-way modulation counts as on
        default: break;
    }
    block.target[index] = target;
}

int32_t busCompressorReset (void* state)
{
    auto& s = stateOf (state);
    prepareLevelDetector (&s.detector);
    // Type 1 with order 1 is the state-variable low-pass. Each channel needs its own slot because
    // the filter state carries over between blocks.
    setupFilterSlot (&s.lowpassLeft, 1, 1, 0, slotCutoffPosition (551250.0f), 0.0f, 0.0f); // 11025 Hz
    setupFilterSlot (&s.lowpassRight, 1, 1, 0, slotCutoffPosition (551250.0f), 0.0f, 0.0f);
    s.heldLeft = 0.0f;
    s.heldRight = 0.0f;
    s.phaseLeft = 0.0f;
    s.phaseRight = 0.0f;
    effectModuleSnapParameters (parameterBlock (s), busCompressorParameterCount);
    return 0;
}

// The attack and release targets read the shared coefficient set: fill it before the defaults load.
void prepareDetector (BusCompressorState& s) { prepareLevelDetector (&s.detector); }

/** The "Oldskool" degradation of one channel: 12-bit steps, half rate, 11 kHz low-pass, saturation. */
void degrade (float* samples, float& held, float& phase, FilterSlot& lowpass)
{
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        // Truncated in floating point, so loud samples cannot overflow an integer.
        const float x = std::trunc (samples[i] * 2048.0f) / 2048.0f;
        // The phase gains half a step per sample and has to pass 1, not just reach it. From 0 it
        // runs 0.5, 1.0, 1.5: the third sample is taken with t = 1, the phase falls back to 0.5,
        // and from then on every second sample is taken.
        phase += 0.5f;
        if (phase > 1.0f)
        {
            const float t = 2.0f * (phase - 1.0f);
            held = ((1.0f - t) * held) + (t * x);
            phase -= 1.0f;
        }
        // Between updates the last value is repeated, which produces the half-rate sound.
        samples[i] = held;
    }
    // A tiny offset, far below hearing, so that on digital silence the low-pass does not decay
    // into slow denormal numbers.
    samples[0] += 1e-16f;
    runFilterSlotBlock (&lowpass, samples);
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
        samples[i] = softClip (samples[i]);
}

using BusCompressorEntries = ModuleEntryPoints<
    FunctionSpec<BusCompressorState, busCompressorParameterCount, busCompressorParameters, &update, &busCompressorReset, &prepareDetector>>;

void busCompressorProcess (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    const auto block = parameterBlock (s);
    // The parameter index serves as a count here: the smoothing covers those ahead of Oldskool,
    // and Output follows separately. Oldskool itself is a switch, read from its flag in the state.
    effectModuleSmoothParameters (block, busCompressorDryWet, busCompressorOldskool);
    effectModuleSmoothParameters (block, busCompressorOutput, 1);

    // gain holds the peak of each frame first and is then overwritten with the gain for that
    // frame, which is why the detector loop copies the value to x before writing.
    float left[EffectModuleBlockFrames], right[EffectModuleBlockFrames], gain[EffectModuleBlockFrames];
    splitStereoFrames (frames, left, right);
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
        gain[i] = std::max (std::fabs (left[i]), std::fabs (right[i]));

    // The detector always hears the untouched input.
    const float attack = block.smoothed[busCompressorAttack];
    const float release = block.smoothed[busCompressorRelease];
    const float threshold = block.smoothed[busCompressorThreshold];
    const float slope = block.smoothed[busCompressorRatio];
    float level = s.detector.detectorState1;
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        const float x = gain[i];
        // Chosen anew for each sample: release while the level is above the input, attack
        // otherwise.
        const float c = level > x ? release : attack;
        level = ((1.0f - c) * x) + (c * level);
        gain[i] = decadesToGain (hardKneeGain (logLevel (level), threshold, slope));
    }
    s.detector.detectorState1 = level;

    // Runs after detection and on the copies only, so neither the gain nor the dry signal is
    // affected by it.
    if (s.oldskool != 0)
    {
        degrade (left, s.heldLeft, s.phaseLeft, s.lowpassLeft);
        degrade (right, s.heldRight, s.phaseRight, s.lowpassRight);
    }

    const float dryWet = block.smoothed[busCompressorDryWet];
    // Output scales the compressed part alone; with DryWet at 0 the input passes at its original
    // level.
    const float wetGain = dryWet * block.smoothed[busCompressorOutput];
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        const float g = wetGain * gain[i]; // one gain for both channels
        // frames still holds the untouched input at this point, so it serves as the dry signal and
        // is replaced frame by frame.
        frames[2 * i] = (g * left[i]) + ((1.0f - dryWet) * frames[2 * i]);
        frames[2 * i + 1] = (g * right[i]) + ((1.0f - dryWet) * frames[2 * i + 1]);
    }
}
} // namespace

constexpr EffectModuleDescriptor busCompressorModule = BusCompressorEntries::descriptor (
    "Bus Compressor", 0, pageNames, busCompressorStateBytes, &BusCompressorEntries::snap, &busCompressorProcess, effectModuleNoSync);

} // namespace fxlib
