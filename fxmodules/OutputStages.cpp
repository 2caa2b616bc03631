/*
 * Runs two fixed output stages over interleaved stereo blocks: every sample is quantised, the
 * block is split into two channel buffers, each buffer is filtered in place in double precision,
 * and the two are interleaved again. Initialise allocates a stage, points its cascade and root
 * lists at arrays inside the same object, sets up the filter memories, stores the pointer in the
 * module state and only then calls reset, which designs the coefficients. Reset, process and
 * destroy all find the stage through that pointer and return early when it is null.
 */
#include "fxmodules/OutputStages.h"

#include "fxmodules/EnvelopeHelpers.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace fxlib
{

namespace
{
const char* const pageNames[] = { "." };

constexpr double twoPi = 6.283185307179586;

/** Shared set-up of a cascade and its root lists over the stage's own arrays. */
template <class Stage, int pairs>
void linkCascade (Stage& s)
{
    // These pointers refer to arrays inside the stage itself, so a linked stage must stay at its
    // address: a copy would still point into the original. Sections are counted singly but roots
    // in twos, hence 3 sections beside a root capacity of 6.
    s.cascade = { 0, pairs, s.sectionStore };
    s.digital = { 0, 2 * pairs, s.digitalStore, 0.0, 1.0 };
    // The cached order of -1 matches no real order, so the first design cannot be skipped as
    // already done.
    s.prototype = { 0, 2 * pairs, s.prototypeStore, 0.0, 1.0, -1, 0.0 };
    for (auto& r : s.prototypeStore)
        clearRootPair (&r);
    for (auto& r : s.digitalStore)
        clearRootPair (&r);
}

void designCascade (SectionCascade& cascade, RootList& digital, PrototypeRootList& prototype, int32_t order, double attenuation,
                    double edgeHz, double fs)
{
    designChebyshev2Prototype (&prototype, order, attenuation);
    double w = 0.0;
    // The limit keeps the edge below half the sample rate, where the prewarping tangent grows
    // without bound. At 44100 Hz it is 20727 Hz, so 20000 Hz passes unchanged; at 32000 Hz it is
    // 15040 Hz and replaces it.
    bilinearTransformZeroPoles (&w, std::min (0.47 * fs, edgeHz) / fs, &digital, &prototype);
    buildSections (&cascade, &digital);
}

template <class Stage>
Stage* stageOf (void* state)
{
    return static_cast<OutputStageState<Stage>*> (state)->stage;
}

/** The stage and its two buffers, all or nothing; null when memory runs out. */
template <class Stage>
Stage* allocateStage()
{
    // The empty braces zero the whole stage, and the nothrow form turns lack of memory into a null
    // that the callers report as -1.
    auto* stage = new (std::nothrow) Stage {};
    if (stage == nullptr)
        return nullptr;
    stage->left = new (std::nothrow) float[EffectModuleBlockFrames] {};
    stage->right = new (std::nothrow) float[EffectModuleBlockFrames] {};
    // One branch covers a failure of either buffer, because delete[] on a null pointer does
    // nothing.
    if (stage->left == nullptr || stage->right == nullptr)
    {
        delete[] stage->left;
        delete[] stage->right;
        delete stage;
        return nullptr;
    }
    return stage;
}

template <class Stage>
void outputStageDestroy (void* state)
{
    auto& s = *static_cast<OutputStageState<Stage>*> (state);
    if (s.stage == nullptr)
        return;
    delete[] s.stage->left;
    delete[] s.stage->right;
    delete s.stage;
    // Clearing the pointer makes a second destroy return at once, and lets process pass the audio
    // through.
    s.stage = nullptr;
}

//==============================================================================
int32_t velmarReset (void* state)
{
    auto* stage = stageOf<VelmarStage> (state);
    if (stage == nullptr)
        return -1;
    designVelmarStage (stage, effectModuleSampleRate);
    return 0;
}

int32_t velmarInitialise (void* state)
{
    auto& s = *static_cast<OutputStageState<VelmarStage>*> (state);
    // Set to null before allocating, so that a failed initialise leaves a state the other entry
    // points recognise.
    s.stage = nullptr;
    auto* stage = allocateStage<VelmarStage>();
    if (stage == nullptr)
        return -1;
    for (auto& m : stage->peakState)
        initBiquadState (&m);
    for (auto& m : stage->lowpassState)
        initBiquadState (&m);
    linkCascade<VelmarStage, 3> (*stage);
    for (auto& m : stage->channelState)
        initCascadeState3 (&m);
    // Must come before the reset call, which looks the stage up through the state and would
    // otherwise return -1.
    s.stage = stage;
    return velmarReset (state);
}

void velmarProcess (void* state, void*, float* frames, void*)
{
    auto* stage = stageOf<VelmarStage> (state);
    if (stage == nullptr)
        return; // no stage: the audio passes
    // Quantising happens on the interleaved block, ahead of all filtering, so the filters smooth
    // the steps it creates.
    for (int i = 0; i < 2 * EffectModuleBlockFrames; ++i)
        frames[i] = velmarQuantise (frames[i]);
    float* left = stage->left;
    float* right = stage->right;
    splitStereoFrames (frames, left, right);
    // Both channels share one set of coefficients but have their own memory. Each call works in
    // place, so its output is the input of the next filter down.
    runBiquad (&stage->peak, left, &stage->peakState[0]);
    runBiquad (&stage->peak, right, &stage->peakState[1]);
    runBiquad (&stage->lowpass, left, &stage->lowpassState[0]);
    runBiquad (&stage->lowpass, right, &stage->lowpassState[1]);
    runSectionCascade (&stage->cascade, left, &stage->channelState[0].head);
    runSectionCascade (&stage->cascade, right, &stage->channelState[1].head);
    joinChannels (EffectModuleBlockFrames, frames, left, right);
}

//==============================================================================
int32_t corvaneReset (void* state)
{
    auto* stage = stageOf<CorvaneStage> (state);
    if (stage == nullptr)
        return -1;
    designCorvaneStage (stage, effectModuleSampleRate);
    return 0;
}

int32_t corvaneInitialise (void* state)
{
    auto& s = *static_cast<OutputStageState<CorvaneStage>*> (state);
    s.stage = nullptr;
    auto* stage = allocateStage<CorvaneStage>();
    if (stage == nullptr)
        return -1;
    linkCascade<CorvaneStage, 4> (*stage);
    for (auto& m : stage->channelState)
        initCascadeState4 (&m);
    s.stage = stage;
    return corvaneReset (state);
}

void corvaneProcess (void* state, void*, float* frames, void*)
{
    auto* stage = stageOf<CorvaneStage> (state);
    if (stage == nullptr)
        return;
    for (int i = 0; i < 2 * EffectModuleBlockFrames; ++i)
        frames[i] = corvaneQuantise (frames[i]);
    float* left = stage->left;
    float* right = stage->right;
    splitStereoFrames (frames, left, right);
    runSectionCascade (&stage->cascade, left, &stage->channelState[0].head);
    runSectionCascade (&stage->cascade, right, &stage->channelState[1].head);
    joinChannels (EffectModuleBlockFrames, frames, left, right);
}

} // namespace

void designVelmarStage (VelmarStage* stage, float sampleRate)
{
    const double fs = sampleRate;

    // +3 dB peak at 98 Hz, 1.4142 octaves wide.
    {
        // This is the square root of the peak gain: 10^0.075 is about 1.189, and its square,
        // 1.413, is the +3 dB reached at the centre.
        const double a = std::pow (10.0, 0.075);
        // The constant is 2 pi times 98 Hz, giving radians per sample after the division.
        const double w = 615.7521601035994 / fs;
        // The bandwidth factor is half of ln 2 times 1.4142 octaves; w / sin (w) compensates for
        // the narrowing caused by the bilinear transform.
        const double alpha = std::sin (w) * std::sinh (w * 0.4901243713739373 / std::sin (w));
        const double c = std::cos (w);
        const double a0 = 1.0 + alpha / a;
        // The initialiser follows the field order of BiquadSection, where b0 comes last, after b1
        // and b2.
        stage->peak = { a0, -2.0 * c / a0, (1.0 - alpha / a) / a0, -2.0 * c / a0, (1.0 - alpha * a) / a0, (1.0 + alpha * a) / a0 };
    }

    // Resonant low-pass (Q = sqrt 2) below the converter's edge.
    {
        const double fc = std::min (0.47 * fs, 17000.0);
        const double w = twoPi * fc / fs;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * std::sqrt (2.0));
        const double a0 = 1.0 + alpha;
        // With b0 and b2 equal to b and b1 twice that, the numerator and denominator sums at 0 Hz
        // are both 2 (1 - c) / a0, so the gain there is 1.
        const double b = (1.0 - c) * 0.5 / a0;
        stage->lowpass = { a0, -2.0 * c / a0, (1.0 - alpha) / a0, (1.0 - c) / a0, b, b };
    }

    // Order 6 makes three root pairs, exactly what the stage's arrays hold; a higher order needs
    // larger arrays and a larger channel state.
    designCascade (stage->cascade, stage->digital, stage->prototype, 6, 20.0, 20000.0, fs);
}

void designCorvaneStage (CorvaneStage* stage, float sampleRate)
{
    // Order 8 fills all four pairs of this stage's arrays.
    designCascade (stage->cascade, stage->digital, stage->prototype, 8, 60.0, 20700.0, static_cast<double> (sampleRate));
}

float velmarQuantise (float v)
{
    v = clampToFullScale (v);
    // The cast truncates towards zero, and the clamp before it keeps the product within a 16-bit
    // word.
    const int32_t q = static_cast<int32_t> (v * 32767.0f);
    const float magnitude = std::fabs (v);
    // The step grows with the level; clearing bits of a negative word rounds towards minus infinity.
    const int32_t mask = magnitude < 0.25000763f ? ~3 : (magnitude < 0.50001526f ? ~7 : ~15);
    // The two limits are 8192 and 16384 in word units. For example 0.3 becomes 9830, falls in the
    // middle range and is cut to 9824, while -0.3 becomes -9830 and goes down to -9832.
    return static_cast<float> (q & mask) / 32767.0f;
}

float corvaneQuantise (float v) { return static_cast<float> (static_cast<int32_t> (clampToFullScale (v) * 32767.0f)) / 32767.0f; }

constexpr EffectModuleDescriptor velmarDescriptor = parameterlessDescriptor (
    "Velmar", pageNames, outputStageStateBytes, &velmarInitialise, &velmarReset, &velmarProcess, &outputStageDestroy<VelmarStage>);
constexpr EffectModuleDescriptor corvaneDescriptor = parameterlessDescriptor (
    "Corvane", pageNames, outputStageStateBytes, &corvaneInitialise, &corvaneReset, &corvaneProcess, &outputStageDestroy<CorvaneStage>);

} // namespace fxlib
