// "Distortion Custom" (three-band peak colour, then a clipper with its own level and knee per
// half) and "Distortion Grimey" (a band around "Center", then a clipper shaped by one "Grime").
// Both clip at 4x through the shared stage.

#include "fxmodules/DistortionModules.h"

#include "filterengine/FilterTypes.h"
#include "fxmodules/CutoffPosition.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <algorithm>
#include <initializer_list>

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

/** Slope of the clipper beyond its knees. */
constexpr float kneeClipSlope = 0.001f;

/** "Drive" of both: 0.5 .. 64.5. */
inline float kneeDriveGain (float m) { return (64.0f * m) + 0.5f; }

//==============================================================================
const EffectModuleParameterInfo customParameters[customParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Drive", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "", EffectUnitNone, 0, 7, 0, 0, 0, 1.0f, 0 },
    { "", EffectUnitNone, 0, 7, 0, 0, 0, 1.0f, 0 },
    { "+Soft", EffectUnitPercent, 0, 0, 2, 5, 75, 1.0f, 0 }, // default below the range: maps to 0.05
    { "+Clip", EffectUnitPercent, 0, 0, 25, 5, 50, 1.0f, 0 },
    { "-Soft", EffectUnitPercent, 0, 0, 2, 5, 75, 1.0f, 0 },
    { "-Clip", EffectUnitPercent, 0, 0, 25, 5, 50, 1.0f, 0 },
    { "Low", EffectUnitDecibelsBoost, 1, 1, 0, -180, 180, 0.1f, 0 },
    { "Mid", EffectUnitDecibelsBoost, 1, 1, 0, -180, 180, 0.1f, 0 },
    { "High", EffectUnitDecibelsBoost, 1, 1, 0, -180, 180, 0.1f, 0 },
    { "Output", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
};

struct PeakBand
{
    float ratio; // corner over 0.02 Hz
    float resonance;
};

// With corners at ratio * 0.02 Hz, the bands sit at 120 Hz, 400 Hz and 3 kHz. Their order must
// stay Low, Mid, High, because setUpFilters indexes the table with i - customLow.
const PeakBand customPeakBands[3] = { { 6000.0f, 0.2f }, { 20000.0f, 0.1f }, { 150000.0f, 0.2f } };

/** The frame both knee distortions run in. `Module` names its "Output" and the run of settings
    that move its knees or filters (`apply`, on each change of their smoothed values), sets up
    and runs its filters, and says where the clipper's two halves level off. */
template <class Module, int32_t Count, const EffectModuleParameterInfo (&Parameters)[Count]>
struct KneeDistortionSpec
{
    // The code below uses one index for DryWet and one for Drive in both modules, so both enums
    // have to start with these two in this order.
    static_assert (customDryWet == 0 && grimeyDryWet == 0 && customDrive == 1 && grimeyDrive == 1, "shared indices");

    using State = typename Module::State;
    static constexpr int32_t count = Count;
    static constexpr int32_t dryWet = 0;
    static constexpr int32_t drive = 1;
    static constexpr const EffectModuleParameterInfo* parameters() { return Parameters; }
    static float* parameterArrays (State& s) { return s.parameters; }
    // Nothing to preset: update derives no value from another setting's target.
    static void prepare (State&) {}

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        const float m = mapParameterTarget (Parameters[index], block, index);
        // Drive is stored as a gain, so the smoothing works on the gain itself: m = 0.5 becomes 64
        // * 0.5 + 0.5 = 32.5. Knees and filters are not touched here; process moves them as the
        // smoothed values follow the targets.
        block.target[index] = index == drive ? kneeDriveGain (m) : m;
    }

    // process calls apply only for values that move, and a snapped value has already arrived, so
    // knees and filters are brought up to date here. The loop can run over all indices because
    // apply ignores those it has no case for.
    static void snapAndApply (State& s)
    {
        const auto block = effectParameterBlock (s.parameters, count);
        effectModuleSnapParameters (block, count);
        for (int32_t i = 0; i < count; ++i)
            Module::apply (s, block.smoothed, i);
    }

    // Expects the targets to be filled in already. The filters are set up from targets because the
    // smoothed values are snapped only at the end, and the knees are prepared before snapAndApply
    // writes their coefficients.
    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        setOversampledLowpass (distortionOversampledCorner);
        Module::setUpFilters (s, effectParameterBlock (s.parameters, count).target);
        // Assigning an empty stage drops what it held from earlier audio.
        s.oversampling = OversamplingStage {};
        prepareLevelDetector (&s.positiveKnee);
        prepareLevelDetector (&s.negativeKnee);
        snapAndApply (s);
        return 0;
    }

    static void snap (void* state) { snapAndApply (*static_cast<State*> (state)); }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        // The run must have no gaps in the enum and must take in each index that apply acts on. A
        // setting outside it would reach the knees or filters only on a snap.
        for (int32_t i = Module::firstApplied; i <= Module::lastApplied; ++i)
        {
            const float before = block.smoothed[i];
            block.smoothed[i] = smoothTowards (before, block.target[i]);
            // A settled value compares equal and costs no recalculation. When two linked settings
            // move in one block, such as Center and Width, apply runs twice, and the second run
            // sees both new values.
            if (block.smoothed[i] != before)
                Module::apply (s, block.smoothed, i);
        }
        // Drive, Output and DryWet are used directly below and have no coefficients to rebuild, so
        // they are smoothed outside the loop.
        block.smoothed[drive] = smoothDrive (block.smoothed[drive], block.target[drive]);
        for (int32_t i : { Module::output, dryWet })
            block.smoothed[i] = smoothTowards (block.smoothed[i], block.target[i]);

        const float out = block.smoothed[Module::output];
        const float mix = block.smoothed[dryWet];
        // Read after the loop above, so the clip levels match those the knee coefficients were
        // computed from.
        const float positiveClip = Module::positiveClip (block.smoothed);
        const float negativeClip = Module::negativeClip (block.smoothed);

        // The filters and the clipper overwrite frames, so the dry signal has to be saved first.
        float dryLeft[EffectModuleBlockFrames], dryRight[EffectModuleBlockFrames];
        splitStereoFrames (frames, dryLeft, dryRight);

        // Filtering comes ahead of the drive, so what the filters raise or remove also changes how
        // hard the clipper is hit.
        Module::filter (s, frames);
        runOversamplingStage (s.oversampling, frames, block.smoothed[drive],
                              [&s, positiveClip, negativeClip] (float v)
                              { return kneeClip (v, s.positiveKnee, s.negativeKnee, positiveClip, negativeClip); });

        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            // Output scales only the wet part: out = 0.5 and mix = 0.5 give 0.25 of the wet signal
            // plus 0.5 of the dry one.
            frames[2 * n] = (out * mix * frames[2 * n]) + ((1.0f - mix) * dryLeft[n]);
            frames[2 * n + 1] = (out * mix * frames[2 * n + 1]) + ((1.0f - mix) * dryRight[n]);
        }
    }
};

//==============================================================================
struct CustomModule
{
    using State = CustomState;
    static constexpr int32_t output = customOutput;
    static constexpr int32_t firstApplied = customPositiveSoft;
    static constexpr int32_t lastApplied = customHigh;

    static FilterSlot& peakSlot (State& s, int32_t index)
    {
        // An index other than Low or Mid falls to the high slot, so callers may pass only the
        // three band indices, as apply and setUpFilters do.
        return index == customLow ? s.lowPeak : (index == customMid ? s.midPeak : s.highPeak);
    }

    /** A new current value of `index` into the knees or slots. */
    static void apply (State& s, const float* c, int32_t index)
    {
        switch (index)
        {
            case customPositiveSoft:
            case customPositiveClip:
                // The knee is a share of the clip level, so a change of either setting rebuilds
                // this half from both. The defaults, clip 0.25 and soft 0.05, give 0.25 * 0.05 =
                // 0.0125 as the last argument.
                setKneeCoefficients (&s.positiveKnee, c[customPositiveClip], kneeClipSlope, c[customPositiveClip] * c[customPositiveSoft]);
                break;
            case customNegativeSoft:
            case customNegativeClip:
                setKneeCoefficients (&s.negativeKnee, c[customNegativeClip], kneeClipSlope, c[customNegativeClip] * c[customNegativeSoft]);
                break;
            case customLow:
            case customMid:
            case customHigh: peakSlot (s, index).boost = c[index]; break;
            default: break;
        }
    }

    static void setUpFilters (State& s, const float* target)
    {
        for (int32_t i = customLow; i <= customHigh; ++i)
        {
            const auto& band = customPeakBands[i - customLow];
            // Corner and resonance are fixed here; afterwards apply changes only the boost.
            setupFilterSlot (&peakSlot (s, i), filterTypePeak, 1, 1, slotCutoffPosition (band.ratio), band.resonance, target[i]);
        }
    }

    // The peaks run in series and in place, each on the output of the one before, so overlapping
    // boosts add up in decibels.
    static void filter (State& s, float* frames)
    {
        runFilterSlotBlock (&s.lowPeak, frames);
        runFilterSlotBlock (&s.midPeak, frames);
        runFilterSlotBlock (&s.highPeak, frames);
    }

    static float positiveClip (const float* c) { return c[customPositiveClip]; }
    static float negativeClip (const float* c) { return c[customNegativeClip]; }
};

using CustomSpec = KneeDistortionSpec<CustomModule, customParameterCount, customParameters>;

//==============================================================================
const EffectModuleParameterInfo grimeyParameters[grimeyParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },    { "Drive", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Grime", EffectUnitPercent, 0, 0, 50, 1, 99, 1.0f, 0 },   { "Center", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Width", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },  { "Res", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Output", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
};

/** The positive clip level of "Distortion Grimey"; the negative one falls with "Grime". */
constexpr float grimeyPositiveClip = 0.5f;

// Grime 0.5 gives 0.4 and 0.99 gives 0.302, against a fixed 0.5 on the positive side. The growing
// difference makes the clipping more lopsided, which brings in even harmonics.
inline float grimeyNegativeClip (float grime) { return 0.5f - (0.2f * grime); }

struct GrimeyModule
{
    using State = GrimeyState;
    static constexpr int32_t output = grimeyOutput;
    static constexpr int32_t firstApplied = grimeyGrime;
    static constexpr int32_t lastApplied = grimeyRes;

    static void apply (State& s, const float* c, int32_t index)
    {
        switch (index)
        {
            case grimeyGrime:
            {
                const float g = c[grimeyGrime];
                const float negativeClip = grimeyNegativeClip (g);
                // More Grime narrows both knees and so hardens the clipping: g = 0.5 gives 0.5 *
                // 0.5 = 0.25 here and 0.5 * 0.4 = 0.2 for the negative half. The setting stops at
                // 99, which keeps 1 - g above zero.
                setKneeCoefficients (&s.positiveKnee, grimeyPositiveClip, kneeClipSlope, grimeyPositiveClip * (1.0f - g));
                setKneeCoefficients (&s.negativeKnee, negativeClip, kneeClipSlope, (1.0f - g) * negativeClip);
                break;
            }
            case grimeyCenter:
            case grimeyWidth:
            {
                const float centre = c[grimeyCenter], width = c[grimeyWidth];
                // The band runs from centre - width to centre + width, held within 0 to 1, which
                // maps to grimeyBandBase up to twice that. Centre 0.25 with width 0.5 gives 1 and
                // 1.75 times the base, as the lower edge of -0.25 is raised to 0.
                s.bandHighpass.cutoff = grimeyBandBase * (1.0f + std::max (0.0f, centre - width));
                s.bandLowpass.cutoff = grimeyBandBase * (1.0f + std::min (1.0f, centre + width));
                // Either setting can move both edges, so both slots are marked as changed.
                s.bandHighpass.dirty = s.bandLowpass.dirty = 1;
                break;
            }
            case grimeyRes:
                s.bandHighpass.resonance = s.bandLowpass.resonance = c[grimeyRes];
                s.bandHighpass.dirty = s.bandLowpass.dirty = 1;
                break;
            default: break;
        }
    }

    static void setUpFilters (State& s, const float* target)
    {
        // The same edge formula as in apply, fed with targets because reset has not snapped the
        // smoothed values yet. Change the two together, or the slots would be set up with one band
        // and moved to another by the apply calls that follow.
        const float res = target[grimeyRes];
        const float centre = target[grimeyCenter], width = target[grimeyWidth];
        setupFilterSlot (&s.bandHighpass, filterTypeHighpass, 1, 1, grimeyBandBase * (1.0f + std::max (0.0f, centre - width)), res, 0.0f);
        setupFilterSlot (&s.bandLowpass, filterTypeLowpass, 1, 1, grimeyBandBase * (1.0f + std::min (1.0f, centre + width)), res, 0.0f);
    }

    static void filter (State& s, float* frames)
    {
        // High-pass and low-pass in series leave the band between their cutoffs; at Width 0 the
        // two meet at the centre.
        runFilterSlotBlock (&s.bandHighpass, frames);
        runFilterSlotBlock (&s.bandLowpass, frames);
    }

    // The argument goes unused, but process calls both modules with the same signature.
    static float positiveClip (const float*) { return grimeyPositiveClip; }
    static float negativeClip (const float* c) { return grimeyNegativeClip (c[grimeyGrime]); }
};

using GrimeySpec = KneeDistortionSpec<GrimeyModule, grimeyParameterCount, grimeyParameters>;
} // namespace

constexpr EffectModuleDescriptor customDistortionDescriptor = ModuleEntryPoints<CustomSpec>::descriptor (
    "Distortion Custom", 0, pageNames, customStateBytes, &CustomSpec::snap, &CustomSpec::process, effectModuleNoSync);
constexpr EffectModuleDescriptor grimeyDescriptor = ModuleEntryPoints<GrimeySpec>::descriptor (
    "Distortion Grimey", 0, pageNames, grimeyStateBytes, &GrimeySpec::snap, &GrimeySpec::process, effectModuleNoSync);

} // namespace fxlib
