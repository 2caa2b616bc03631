/*
 * Turns each block of stereo frames into a blend of the dry input and a reverb tail. Parameter
 * changes go through reverbSpacyUpdate, which sets targets; reverbSpacyProcess glides the mix and
 * the two cut positions and takes the other targets as they stand. Within a block the signal
 * passes a pre-delay line, four allpasses per side and the cut filters, then feeds six sections
 * joined in a ring, whose weighted outputs overwrite the input frames. reverbSpacyReset has to run
 * before the first block, because it sets up the line lengths, the filter coefficients and the
 * running input power.
 */
#include "fxmodules/ReverbSpacy.h"

#include "fxmodules/ModuleEntryPoints.h"

namespace fxlib
{
namespace
{
// Rows are looked up by parameter index, so their order must match the reverb constants used as
// cases in reverbSpacyUpdate.
const EffectModuleParameterInfo parameters[reverbParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },     { "PreDel", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 },
    { "Early", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 },  { "Dnsity", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Diffus", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 }, { "Decay", EffectUnitPercent, 0, 5, 50, 0, 100, 1.0f, 0 },
    { "Lo Cut", EffectUnitPercent, 0, 6, 0, 0, 100, 1.0f, 0 },  { "Hi Cut", EffectUnitPercent, 0, 7, 0, 0, 100, 1.0f, 0 },
};

const char* const pageNames[] = { "." };

// The first four times belong to the left diffuser and the last four to the right, so the two
// channels are smeared differently.
constexpr float diffuserMs[8] = { 4.96f, 11.03f, 19.69f, 16.9f, 3.03f, 7.57f, 11.17f, 14.31f };
constexpr float tankDelayMs[6] = { 67.67f, 91.34f, 78.73f, 103.2f, 89.02f, 129.8f };
constexpr float tankAllpassMs[6] = { 26.51f, 17.34f, 31.47f, 20.3f, 29.86f, 22.92f };
// Must stay a power of two, because positions wrap by masking with preDelayRing - 1, and must
// equal the size of preDelayLine in the state. A stereo frame takes two slots, so the line holds
// 16384 frames.
constexpr int32_t preDelayRing = 32768;
constexpr int32_t preDelayFrames = preDelayRing / 2;
constexpr int32_t frameCount = EffectModuleBlockFrames;

ReverbSpacyState& stateOf (void* state) { return *static_cast<ReverbSpacyState*> (state); }

/** Targets only; the cut coefficients follow the smoothed positions in process. */
void reverbSpacyUpdate (ReverbSpacyState& s, int32_t index)
{
    const auto block = parameterBlock (s);
    const float v = mapParameterTarget (parameters[index], block, index);
    float& target = block.target[index];
    // Density, diffusion and decay serve as allpass and feedback gains, so for v from 0 to 1 their
    // scaling keeps them below 1. For v = 0.5 they become 0.585, 0.685 and 0.425.
    switch (index)
    {
        // Counted in ring slots, not frames: process clears the lowest bit and halves the result
        // to get the delay in frames.
        case reverbPreDelay: target = v * static_cast<float> (reverbPreDelaySpan (reverbPreDelaySpanMs, preDelayRing)); break;
        case reverbDensity: target = (v * 0.47f) + 0.35f; break;
        case reverbDiffusion: target = (v * 0.47f) + 0.45f; break;
        case reverbDecay: target = v * 0.85f; break;
        case reverbLoCut: target = reverbLoCutPosition (v); break;
        case reverbHiCut: target = reverbHiCutPosition (v); break;
        default: target = v; break; // "DryWet", "Early"
    }
}

void reverbSpacyCutCoefficients (ReverbSpacyState& s)
{
    // Computes both filters unconditionally. After a snap the positions no longer move, so the
    // comparisons in process would see no change and keep the old coefficients.
    const auto block = parameterBlock (s);
    setReverbLoCut (s.cut, block.smoothed[reverbLoCut]);
    setReverbHiCut (s.cut, block.smoothed[reverbHiCut]);
}

void reverbSpacySnap (void* state)
{
    auto& s = stateOf (state);
    effectModuleSnapParameters (parameterBlock (s), reverbParameterCount);
    reverbSpacyCutCoefficients (s);
}

int32_t reverbSpacyReset (void* state)
{
    auto& s = stateOf (state);
    resetReverbRings (s, diffuserMs, tankDelayMs, tankAllpassMs);
    // A small starting power puts the first output weights close to 0.99 and 1.01, almost neutral.
    s.inputPower = 0.01f;
    reverbSpacySnap (state);
    return 0;
}

using Spacy = ModuleEntryPoints<FunctionSpec<ReverbSpacyState, reverbParameterCount, parameters, &reverbSpacyUpdate, &reverbSpacyReset>>;

/** The cut pair: lo-cut, then hi-cut shelf. */
float cutPair (const ReverbCutCoefficients& cut, float& lo, float& hi, float x)
{
    return runReverbHiCut (cut, hi, runReverbLoCut (cut, lo, x));
}

void reverbSpacyProcess (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    const auto block = parameterBlock (s);

    // The mix and the two cut positions glide; a moved position takes new coefficients now.
    const float loCut = block.smoothed[reverbLoCut];
    const float hiCut = block.smoothed[reverbHiCut];
    // Early level, density, diffusion, decay and pre-delay are not smoothed here; they are read
    // from the targets below and change at once at a block edge.
    effectModuleSmoothParameters (block, reverbDryWet, 1);
    effectModuleSmoothParameters (block, reverbLoCut, 2);
    if (! (block.smoothed[reverbLoCut] == loCut))
        setReverbLoCut (s.cut, block.smoothed[reverbLoCut]);
    if (! (block.smoothed[reverbHiCut] == hiCut))
        setReverbHiCut (s.cut, block.smoothed[reverbHiCut]);
    const float wet = block.smoothed[reverbDryWet];
    const float dry = 1.0f - wet;
    const float early = block.target[reverbEarly];
    const float density = block.target[reverbDensity];
    const float diffusion = block.target[reverbDiffusion];
    const float decay = block.target[reverbDecay];
    const ReverbCutCoefficients& cut = s.cut;

    // The input is copied out because frames is overwritten at the end, while the dry part, the
    // pre-delay and the power measurement still need it.
    float inL[frameCount], inR[frameCount];
    splitStereoFrames (frames, inL, inR);

    // Early mix with the pre-delayed input. An offset of 0 reads the whole line; a delay
    // shorter than the block takes the later frames from the block itself.
    float eL[frameCount], eR[frameCount];
    {
        // The mask keeps the offset even and inside the ring, so left reads stay on left slots. An
        // offset of 10 means 5 frames: frame 5 takes inL[0], while frames 0 to 4 come from the
        // line.
        const int32_t offset = saturatingInt32 (block.target[reverbPreDelay]) & (preDelayRing - 2);
        const int32_t delay = offset == 0 ? preDelayFrames : offset / 2;
        const int32_t r = (s.preDelayWrite + offset) & (preDelayRing - 1);
        for (int32_t n = 0; n < frameCount; ++n)
        {
            float preL, preR;
            if (delay < frameCount && n >= delay)
            {
                preL = inL[n - delay];
                preR = inR[n - delay];
            }
            else
            {
                preL = s.preDelayLine[(r - 2 * n) & (preDelayRing - 1)];
                preR = s.preDelayLine[(r - 2 * n - 1) & (preDelayRing - 1)];
            }
            eL[n] = ((early * preL) + inL[n]) * 0.5f;
            eR[n] = ((early * preR) + inR[n]) * 0.5f;
        }
        // Later frames go to lower slots, matching the read above. Storing has to follow the
        // reading: with offset 0 both use the same slots, and writing first would replace the
        // oldest frames with the current block.
        for (int32_t n = 0; n < frameCount; ++n)
        {
            s.preDelayLine[(s.preDelayWrite - 2 * n) & (preDelayRing - 1)] = inL[n];
            s.preDelayLine[(s.preDelayWrite - 2 * n - 1) & (preDelayRing - 1)] = inR[n];
        }
        s.preDelayWrite = stepReverbRing (s.preDelayWrite, preDelayRing, 2 * frameCount);
    }

    // Per side four allpass lines in series, all with the density coefficient.
    float xL[frameCount], xR[frameCount];
    const float coefficients[4] = { density, density, density, density };
    runReverbDiffuser (&s.diffuserLines[0], &s.diffuserLengths[0], s.diffuserWrite, coefficients, eL, xL);
    runReverbDiffuser (&s.diffuserLines[4], &s.diffuserLengths[4], s.diffuserWrite, coefficients, eR, xR);
    // Both sides use the same write position, so it may step only after the second diffuser has
    // run.
    s.diffuserWrite = stepReverbRing (s.diffuserWrite, reverbDiffuserRing);
    for (int32_t n = 0; n < frameCount; ++n)
    {
        xL[n] = cutPair (cut, s.filterStates[0], s.filterStates[2], xL[n]);
        xR[n] = cutPair (cut, s.filterStates[1], s.filterStates[3], xR[n]);
    }

    // Tank ring: section k takes the filtered delay of section k - 1 (round the ring).
    float allpassTaps[6][frameCount];
    float delayTaps[6][frameCount];
    // Taps of the whole ring are fetched before any section is computed, so the sections do not
    // depend on the order in which they are processed. Filtering here means that a signal is cut
    // again on each trip round the ring.
    for (int32_t k = 0; k < 6; ++k)
    {
        readReverbRing (s.tankAllpassLines[k], reverbTankAllpassRing, s.tankAllpassWrite,
                        reverbRingTap (s.tankAllpassLengths[k], reverbTankAllpassRing), allpassTaps[k]);
        readReverbRing (s.tankDelayLines[k], reverbTankDelayRing, s.tankDelayWrite,
                        reverbRingTap (s.tankDelayLengths[k], reverbTankDelayRing), delayTaps[k]);
        for (int32_t n = 0; n < frameCount; ++n)
            delayTaps[k][n] = cutPair (cut, s.filterStates[4 + k], s.filterStates[10 + k], delayTaps[k][n]);
    }

    float outputs[6][frameCount];
    float allpassWritten[6][frameCount];
    for (int32_t k = 0; k < 6; ++k)
    {
        const float* x = (k % 2) == 0 ? xL : xR;
        const float* c = allpassTaps[k];
        // Adding 5 modulo 6 steps back one section without going negative: section 0 takes tap 5,
        // section 1 takes tap 0.
        const float* feedback = delayTaps[(k + 5) % 6];
        for (int32_t n = 0; n < frameCount; ++n)
        {
            // One allpass: w goes into its line, and the output adds the old content c back. With
            // diffusion 0.685, c and feedback at 0 and x = 1, w is 1 and the output 0.685.
            const float w = ((decay * feedback[n]) - (c[n] * diffusion)) + x[n];
            allpassWritten[k][n] = w;
            outputs[k][n] = (w * diffusion) + c[n];
        }
    }

    // Output taps weighted by the input power: loud input turns P negative.
    float power = s.inputPower;
    for (int32_t n = 0; n < frameCount; ++n)
    {
        const float sum = inL[n] + inR[n];
        // One-pole average of the squared channel sum; each sample contributes 0.03 percent, so
        // the weights drift slowly. Even sections are weighted by p and odd ones by q: a power of
        // 0.25 gives 0.75 and 1.25, shifting the balance between them as the level changes.
        power = ((sum * sum) * 0.0003f) + (power * 0.9997f);
        const float p = 1.0f - power;
        const float q = power + 1.0f;
        const float y0 = outputs[0][n], y1 = outputs[1][n], y2 = outputs[2][n];
        const float y3 = outputs[3][n], y4 = outputs[4][n], y5 = outputs[5][n];
        const float revL = (((((0.4f * y0) * p) + ((0.35f * y1) * q)) + ((0.2f * y2) * p)) + ((0.2f * y3) * q)) + ((0.4f * y4) * p);
        const float revR = (((((0.15f * y1) * q) + ((0.35f * y2) * p)) + ((0.36f * y3) * q)) + ((0.4f * y4) * p)) + ((0.4f * y5) * q);
        frames[2 * n] = (wet * revL) + (dry * inL[n]);
        frames[2 * n + 1] = (wet * revR) + (dry * inR[n]);
    }
    s.inputPower = power;

    // The section output, not w, enters the delay line and becomes the next section's feedback.
    // The six lines of each kind share one write position, which therefore steps after the loop.
    for (int32_t k = 0; k < 6; ++k)
    {
        writeReverbRing (s.tankAllpassLines[k], reverbTankAllpassRing, s.tankAllpassWrite, allpassWritten[k]);
        writeReverbRing (s.tankDelayLines[k], reverbTankDelayRing, s.tankDelayWrite, outputs[k]);
    }
    s.tankAllpassWrite = stepReverbRing (s.tankAllpassWrite, reverbTankAllpassRing);
    s.tankDelayWrite = stepReverbRing (s.tankDelayWrite, reverbTankDelayRing);
}
} // namespace

// The extern declaration in the header gives this constant external linkage; a constexpr object at
// namespace scope would otherwise be local to this source.
constexpr EffectModuleDescriptor reverbSpacyDescriptor =
    Spacy::descriptor ("Reverb Spacy", 0, pageNames, sizeof (ReverbSpacyState), &reverbSpacySnap, &reverbSpacyProcess, effectModuleNoSync);

} // namespace fxlib
