/*
 * Implements three compressors on one parameter table and one chain: scaled, high-passed copies of
 * the input, the louder channel's level, an envelope follower, a gain curve worked out on a log
 * scale, and one gain for both channels. The opto member has its own process with a peak tracker
 * and two extra low-passes; the VCA and vintage members share a template whose follower reacts to
 * the last gain of the previous block. The level detector holds the follower state and the knee
 * coefficients, so the knee has to be rebuilt whenever smoothed threshold, ratio or knee change.
 */
#include "fxmodules/DynamicsModules.h"

#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <algorithm>

namespace fxlib
{

const EffectModuleParameterInfo compressorParameters[compressorParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 1, 100, 0, 100, 1.0f, 0 },    { "Input", EffectUnitDecibels, 0, 2, 0, -6, 18, 1.0f, 0 },
    { "Attack", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 }, { "Rels", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 },
    { "Thresh", EffectUnitPercent, 0, 5, 0, -50, 0, 1.0f, 0 },  { "Ratio", EffectUnitPercent, 0, 6, 1, 1, 20, 1.0f, 0 },
    { "Knee", EffectUnitPercent, 0, 7, 1, 1, 100, 1.0f, 0 },    { "Output", EffectUnitDecibels, 0, 8, 0, -6, 24, 1.0f, 0 },
};

// Replaces each sample with the latest completed local maximum, known one sample after the peak.
// For 0.2, 0.5, 0.3, 0.4, 0.1 from a cleared state the output stays at the old pick twice, then
// reads 0.5, 0.5, 0.4. The detector keeps the search state, so a peak may span two blocks.
void localPeakTracker (LevelDetector* detector, float* samples)
{
    float previous = detector->detectorState3;
    float held = detector->detectorState4;
    float picked = detectorPickedPeak (*detector);
    bool falling = detector->detectorFlag != 0;

    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        const float x = samples[i];
        if (falling)
        {
            if (x > previous) // a new rise starts the search for the next maximum
                held = x;
        }
        else
        {
            held = std::max (x, held);
            if (previous > x)
                picked = held;
        }
        samples[i] = picked;
        // Compare before previous is overwritten; afterwards x would be compared with itself and a
        // fall would go unnoticed.
        falling = previous > x;
        previous = x;
    }

    detector->detectorState3 = previous;
    detector->detectorState4 = held;
    setDetectorPickedPeak (*detector, picked);
    detector->detectorFlag = falling ? 1 : 0;
}

// One-pole follower whose coefficient bends with the distance to the input; a larger coefficient
// is slower. A big drop shortens the release slightly. On a rise e is negative, so a big jump
// raises the attack coefficient: from level 0.5 to input 1.0 it is attack + 0.003.
void optoFollower (LevelDetector* detector, float* samples, float attack, float release)
{
    // These limits come from the ends used in update: entry 2 is the slow end of the release,
    // entry 1 the fast end of the attack.
    const float slowest = compressorOptoCoefficients[2];
    const float fastest = compressorOptoCoefficients[1];
    float level = detector->detectorState1;

    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        const float x = samples[i];
        const float e = level - x;
        float c = e > 0.0f ? release - (0.0004f * e) : attack - (0.006f * e);
        c = std::min (slowest, c);
        // A coefficient under 0.6 is not used as it is but replaced by the fast attack end.
        if (c < 0.6f)
            c = fastest;
        level = ((1.0f - c) * x) + (c * level);
        samples[i] = level;
    }

    detector->detectorState1 = level;
}

namespace
{
enum class Kind
{
    opto,
    vca,
    vintage
};

const char* const pageNames[] = { "." };

// Each set has four entries: slow and fast attack, then slow and fast release. Vintage leaves the
// switch and takes the final return.
const float* coefficientSet (Kind kind)
{
    switch (kind)
    {
        case Kind::opto: return compressorOptoCoefficients;
        case Kind::vca: return compressorVcaCoefficients;
        case Kind::vintage: break;
    }
    return compressorVintageCoefficients;
}

template <class State>
EffectParameterBlock parameterBlock (State& s)
{
    return effectParameterBlock (s.parameters, compressorParameterCount);
}

template <Kind kind, class State>
void update (State& s, int32_t index)
{
    auto block = parameterBlock (s);
    const float mapped = mapParameterTarget (compressorParameters[index], block, index);
    const float* set = coefficientSet (kind);
    float target = mapped;

    // Attack and release interpolate the coefficients (not the times); 100 is the slow end.
    switch (index)
    {
        // A mapped value of 1 picks the first entry, 0 the second, and 0.5 lands halfway between
        // the two coefficients.
        case compressorAttack: target = set[0] + ((set[1] - set[0]) * (1.0f - mapped)); break;
        case compressorRelease: target = set[2] + ((set[3] - set[2]) * (1.0f - mapped)); break;
        // Threshold and knee are in decades of level: -50 maps to -0.5 and becomes -2, which is a
        // linear level of 0.01.
        case compressorThreshold: target = mapped * 4.0f; break;
        // The slope is close to the inverse ratio: a setting of 4 gives 1 / 4.5 = 0.22, and 20
        // gives 0.049. The added 0.5 also keeps the divisor above zero.
        case compressorRatio: target = 1.0f / ((mapped * 100.0f) + 0.5f); break;
        case compressorKnee: target = mapped * 4.0f; break;
        default: break;
    }
    block.target[index] = target;
}

// Reads the smoothed values, not the targets, so it belongs after a snap or a smoothing step.
// softKneeGain uses the result through the detector.
template <class State>
void setKnee (State& s)
{
    const auto block = parameterBlock (s);
    setKneeCoefficients (&s.detector, block.smoothed[compressorThreshold], block.smoothed[compressorRatio], block.smoothed[compressorKnee]);
}

template <Kind kind, class State>
void setUpFilters (State& s)
{
    // The corners are ratios to 0.02 Hz, so 2500 * 0.02 = 50 Hz. Their positions depend on the
    // current sample rate, and reset works them out again.
    const float detectorCorner = kind == Kind::opto ? 2500.0f : (kind == Kind::vca ? 2000.0f : 1500.0f); // 50, 40, 30 Hz
    setupFilterSlot (&s.highpassLeft, 3, 1, 0, slotCutoffPosition (detectorCorner), 0.0f, 0.0f);
    setupFilterSlot (&s.highpassRight, 3, 1, 0, slotCutoffPosition (detectorCorner), 0.0f, 0.0f);

    // Discarded at compile time for the other kinds, so their state type needs no such filter
    // slots.
    if constexpr (kind == Kind::opto)
    {
        setupFilterSlot (&s.levelLowpass, 1, 1, 0, slotCutoffPosition (119500.0f), 0.0f, 0.0f); // 2390 Hz
        setupFilterSlot (&s.gainLowpass, 1, 0, 0, slotCutoffPosition (250000.0f), 0.0f, 0.0f);  // 5000 Hz
    }
}

template <Kind kind, class StateType>
struct CompressorSpec
{
    using State = StateType;
    static constexpr int32_t count = compressorParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return compressorParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }
    static void update (State& s, int32_t index) { fxlib::update<kind> (s, index); }

    // The attack and release targets read the shared coefficient sets: fill them first.
    static void prepare (State& s) { prepareLevelDetector (&s.detector); }

    // The order matters at the end: the snap brings the smoothed values to their targets, and
    // setKnee then reads them.
    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        prepareLevelDetector (&s.detector);
        setUpFilters<kind> (s);
        effectModuleSnapParameters (parameterBlock (s), compressorParameterCount);
        setKnee (s);
        return 0;
    }

    // Replaces the generic snap, which would leave the knee coefficients built from the values
    // before the jump.
    static void snap (void* state)
    {
        auto& s = *static_cast<State*> (state);
        effectModuleSnapParameters (parameterBlock (s), compressorParameterCount);
        setKnee (s);
    }
};

/** Block smoothing, the knee first so that it follows its three inputs. */
template <class State>
void smoothParameters (State& s)
{
    const auto block = parameterBlock (s);
    const float t = block.smoothed[compressorThreshold];
    const float r = block.smoothed[compressorRatio];
    const float k = block.smoothed[compressorKnee];
    effectModuleSmoothParameters (block, compressorThreshold, 3);
    // An exact comparison is enough: once smoothing no longer moves the three values, the knee
    // work is skipped.
    if (t != block.smoothed[compressorThreshold] || r != block.smoothed[compressorRatio] || k != block.smoothed[compressorKnee])
        setKnee (s);
    // The enumerator doubles as a count here and covers the entries in front of Threshold. Output
    // lies behind the three knee inputs and needs its own call.
    effectModuleSmoothParameters (block, compressorDryWet, compressorThreshold);
    effectModuleSmoothParameters (block, compressorOutput, 1);
}

/** Levels in, linear gains out; the knee shape is chosen once for the block. */
template <class State>
void computeGains (State& s, float* levels)
{
    // Works in place: levels holds the envelope on entry and the gains on return. Only the soft
    // branch reads the knee coefficients in the detector.
    const auto block = parameterBlock (s);
    const float threshold = block.smoothed[compressorThreshold];
    const float slope = block.smoothed[compressorRatio];

    if (block.smoothed[compressorKnee] < compressorSoftKneeMinimum)
    {
        for (int i = 0; i < EffectModuleBlockFrames; ++i)
            levels[i] = decadesToGain (hardKneeGain (logLevel (levels[i]), threshold, slope));
    }
    else
    {
        for (int i = 0; i < EffectModuleBlockFrames; ++i)
            levels[i] = decadesToGain (softKneeGain (logLevel (levels[i]), threshold, slope, s.detector));
    }
}

/** The detector copies: input gain, then each channel's high-pass. */
template <class State>
void detectorCopies (State& s, const float* frames, float* left, float* right)
{
    // The frames stay untouched for the dry path. The copies drive the detector and, in the opto
    // and vintage members, are also the wet audio.
    const float input = parameterBlock (s).smoothed[compressorInput];
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        left[i] = input * frames[2 * i];
        right[i] = input * frames[2 * i + 1];
    }
    runFilterSlotBlock (&s.highpassLeft, left);
    runFilterSlotBlock (&s.highpassRight, right);
}

// Taking the louder side gives both channels a common level, so gain reduction does not shift the
// stereo balance.
void peakOfChannels (const float* left, const float* right, float* out)
{
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
        out[i] = std::max (std::fabs (left[i]), std::fabs (right[i]));
}

/** Wet path of the opto and vintage members: the gain on the high-passed copies, saturated. */
template <class State>
void saturatedOutput (State& s, float* frames, const float* left, const float* right, const float* gains)
{
    const auto block = parameterBlock (s);
    const float dryWet = block.smoothed[compressorDryWet];
    const float dry = 1.0f - dryWet;
    const float wetGain = (dryWet * block.smoothed[compressorOutput]) * block.smoothed[compressorInput];

    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        // The gain sits inside softClip, so higher input or output settings drive the saturation
        // harder instead of just raising the level.
        const float g = wetGain * gains[i]; // one gain for both channels
        frames[2 * i] = (dryWet * softClip (g * left[i])) + (dry * frames[2 * i]);
        frames[2 * i + 1] = (dryWet * softClip (g * right[i])) + (dry * frames[2 * i + 1]);
    }
}

// The peak tracker puts out steps, which the first low-pass rounds off before the follower. The
// second low-pass still runs on a level; it becomes a gain in computeGains.
void compressorOptoProcess (void* state, void*, float* frames, void*)
{
    auto& s = *static_cast<CompressorOptoState*> (state);
    smoothParameters (s);
    const auto block = parameterBlock (s);

    float left[EffectModuleBlockFrames], right[EffectModuleBlockFrames], level[EffectModuleBlockFrames];
    detectorCopies (s, frames, left, right);
    peakOfChannels (left, right, level);
    localPeakTracker (&s.detector, level);
    runFilterSlotBlock (&s.levelLowpass, level);
    optoFollower (&s.detector, level, block.smoothed[compressorAttack], block.smoothed[compressorRelease]);
    runFilterSlotBlock (&s.gainLowpass, level);
    computeGains (s, level);
    saturatedOutput (s, frames, left, right, level);
}

/** The VCA and vintage follower: its speed depends on the gain the previous block ended with. */
template <Kind kind>
void gainDependentFollower (LevelDetector& detector, float* samples, float attack, float release)
{
    // detectorState2 is a gain, so s2 is near 1 without reduction and falls as reduction deepens.
    // At gain 0.5 it is 0.25: the VCA release coefficient drops by 0.000125, the vintage one by
    // 0.000225 and the attack by 0.003. Deeper reduction therefore speeds up the attack and the
    // vintage release but slows the VCA release.
    const float s2 = detector.detectorState2 * detector.detectorState2;
    const float releaseC = kind == Kind::vca ? release - (0.0005f * s2) : release - (0.0003f * (1.0f - s2));
    const float attackC = attack - (0.004f * (1.0f - s2));
    float level = detector.detectorState1;

    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        const float x = samples[i];
        const float c = level > x ? releaseC : attackC;
        level = ((1.0f - c) * x) + (c * level);
        samples[i] = level;
    }
    detector.detectorState1 = level;
}

template <Kind kind>
void compressorProcess (void* state, void*, float* frames, void*)
{
    auto& s = *static_cast<CompressorState*> (state);
    smoothParameters (s);
    const auto block = parameterBlock (s);

    float left[EffectModuleBlockFrames], right[EffectModuleBlockFrames], level[EffectModuleBlockFrames];
    detectorCopies (s, frames, left, right);
    peakOfChannels (left, right, level);
    gainDependentFollower<kind> (s.detector, level, block.smoothed[compressorAttack], block.smoothed[compressorRelease]);
    computeGains (s, level);
    // Has to follow computeGains, when level holds gains; the next block's follower reads this
    // value.
    s.detector.detectorState2 = level[EffectModuleBlockFrames - 1];

    if constexpr (kind == Kind::vca)
    {
        // The VCA member scales the original frames, so the high-pass shapes its detection and not
        // its sound. With mix 0.5, unity input and output and gain 0.5 the factor is 0.25 + 0.5 =
        // 0.75.
        const float dryWet = block.smoothed[compressorDryWet];
        const float wetGain = (dryWet * block.smoothed[compressorInput]) * block.smoothed[compressorOutput];
        for (int i = 0; i < EffectModuleBlockFrames; ++i)
        {
            const float g = (wetGain * level[i]) + (1.0f - dryWet);
            frames[2 * i] *= g;
            frames[2 * i + 1] *= g;
        }
    }
    else
    {
        saturatedOutput (s, frames, left, right, level);
    }
}

template <Kind kind, class State>
constexpr EffectModuleDescriptor makeDescriptor (const char* name, EffectProcess process)
{
    using Spec = CompressorSpec<kind, State>;
    return ModuleEntryPoints<Spec>::descriptor (name, 0, pageNames, sizeof (State), &Spec::snap, process, effectModuleNoSync);
}
} // namespace

constexpr EffectModuleDescriptor compressorOptoModule =
    makeDescriptor<Kind::opto, CompressorOptoState> ("Compressor Opto", &compressorOptoProcess);
constexpr EffectModuleDescriptor compressorVcaModule =
    makeDescriptor<Kind::vca, CompressorState> ("Compressor VCA", &compressorProcess<Kind::vca>);
constexpr EffectModuleDescriptor compressorVintageModule =
    makeDescriptor<Kind::vintage, CompressorState> ("Compressor Vintage", &compressorProcess<Kind::vintage>);

} // namespace fxlib
