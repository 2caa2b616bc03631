// The generators that synthesise rather than replay: the tone-wheel organ (render code 1), the
// two-operator FM voice (4) and the wavetable oscillators (3, 33 and 32). Each runs inside the
// voice's common frame: a control tick every 32 samples, then per sample its own generator, the
// voice filter and the ramped gains.

#include "engine/KalixRenderersSynth.h"

#include "engine/ElementParameters.h"
#include "engine/VoiceFilterOutput.h"

#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "helpers/KalixHelpers.h"
#include "platform/CRand.h"
#include "content/ContentBankFormat.h"
#include "filterengine/FilterSteps.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ep = ElementParameter;

namespace
{
// Pitch is carried here as natural logarithms, so adding lnTwelfth raises a rate by a semitone and
// adding lnTwo doubles it.
constexpr float lnTwelfth = kalix::lnTwelfth;
constexpr float lnTwo = 0.6931472f;
// Level 0 of a wave spans 2048 samples: phase bits 15 and up are the sample index and the low 15
// bits the fraction, so 1 << 26 is index 2048. The value also leaves headroom in int32_t for a
// phase plus one increment, or plus the four increments of the vector path.
constexpr int32_t cycle = 1 << 26;              // one wavetable oscillator cycle
constexpr int32_t maxWaveIncrement = 0x2000000; // half a cycle per sample

template <typename T>
T clampTo (T x, T lo, T hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// A little-endian 16-bit sample, read in one load where the host is little-endian too.
inline int32_t readSample (const uint8_t* p, int i) noexcept
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // memcpy keeps the load legal at an unaligned address, and the int64_t offset keeps the
    // doubling from overflowing int.
    int16_t x;
    std::memcpy (&x, p + 2 * (int64_t) i, 2);
    return x;
#else
    // The two bytes are joined unsigned and only then cast to int16_t, which restores the sign.
    return (int16_t) (uint16_t) (p[2 * i] | (p[2 * i + 1] << 8));
#endif
}

// A per-sample increment in phase units: at most half a cycle (NaN lands there too).
inline int32_t toWaveIncrement (float x) noexcept
{
    if (! (x < (float) maxWaveIncrement))
        return maxWaveIncrement;
    // A zero or negative increment becomes 0, so an oscillator's phase stands still rather than
    // running backwards. The wrap tests below only look at the upper end of the cycle and rely on
    // this.
    return x > 0.0f ? (int32_t) x : 0;
}

inline int32_t truncate (float x) noexcept { return kalix::truncToInt (x); }

// A wave sample plus a 15-bit fraction toward the next, each XOR the aliasing value, as -1..1.
inline float readWaveSample (const uint8_t* wave, int index, int32_t fraction, int16_t aliasing) noexcept
{
    // Reads index + 1 as well, so a wave needs a readable sample after its last index. The cast
    // back to int16_t keeps the XORed value in 16 bits. The largest difference, 65535, times the
    // largest fraction, 32767, still fits in int32_t. With s0 = s1 = 16384 the result is 16384 ×
    // 128 / 4194304 = 0.5.
    const int32_t s0 = (int16_t) (readSample (wave, index) ^ aliasing);
    const int32_t s1 = (int16_t) (readSample (wave, index + 1) ^ aliasing);
    // s0 + the interpolation, in units of 2^-22: (s0 × 128 + ((s1 - s0) × f >> 8)) / 2^22.
    return (float) (s0 * 128 + (((s1 - s0) * fraction) >> 8)) * (1.0f / 4194304.0f);
}

using fxlib::steps::Lanes4;
typedef int32_t Ints4 __attribute__ ((vector_size (16)));

inline Ints4 allInts (int32_t x) noexcept { return Ints4 { x, x, x, x }; }
inline Lanes4 allLanes (float x) noexcept { return Lanes4 { x, x, x, x }; }

// readWaveSample for four positions of one wave: each sample pair is one little-endian word, and
// every lane computes exactly the scalar integer arithmetic. weights holds -f in the low and f in
// the high half of each lane, so that one multiply-add of the halves gives (s1 - s0) × f.
inline Ints4 fractionWeights (Ints4 fraction) noexcept { return (fraction << 16) | (-fraction & 0xFFFF); }

// Must give the same values as readWaveSample, because runWaveOscillator switches between the two
// within one run. weights comes from fractionWeights, and aliasPair carries the aliasing value in
// both halves so that one XOR treats both samples of a pair.
inline Lanes4 readWaveLanes (const uint8_t* wave, Ints4 index, Ints4 weights, Ints4 aliasPair) noexcept
{
    int32_t at[4];
    std::memcpy (at, &index, sizeof (at));
    Ints4 pair;
    for (int k = 0; k < 4; ++k)
    {
        // The bytes are assembled one by one, so the low half is s0 and the high half s1 on a host
        // of either byte order.
        const uint8_t* p = wave + 2 * (int64_t) at[k];
        pair[k] = (int32_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24));
    }
    pair ^= aliasPair;
#if defined(__SSE2__)
    const Ints4 product = (Ints4) _mm_madd_epi16 ((__m128i) pair, (__m128i) weights);
#else
    // Without SSE2 the shifts sign-extend each half, and the two products are those the
    // multiply-add forms: s1 × f + s0 × -f.
    const Ints4 s0 = (pair << 16) >> 16, s1 = pair >> 16;
    const Ints4 product = s1 * (weights >> 16) + s0 * ((weights << 16) >> 16);
#endif
    // s0 × 128 is the low half shifted up 16 and back down 9.
    const Ints4 x = ((pair << 16) >> 9) + (product >> 8);
    return __builtin_convertvector(x, Lanes4) * (1.0f / 4194304.0f);
}

// An FM operator's phase value or step, kept modulo its 23-bit cycle (NaN gives 0).
inline int32_t operatorPhaseOf (float x) noexcept
{
    // The bound keeps the conversion to int64_t defined, and the negated test also catches NaN.
    // The mask then wraps negative values upward: -1 becomes 8388607, the last step of the cycle.
    if (! (std::fabs (x) < 1.0e15f))
        return 0;
    return (int32_t) ((int64_t) x & 0x7FFFFF);
}

// Ratio patterns of the voicing (parameter 386) and the detune and pan spread of up to nine
// oscillators.
const float ratioPatterns[7][9] = {
    { 1, 1, 1, 1, 1, 1, 1, 1, 1 },
    { 2, 2, 1, 2, 2, 2, 2, 2, 2 },
    { 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
    { 1, 1, 1, 2, 2, 1, 1, 2, 2 },
    { 1, 1, 1, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f },
    { 1.498307f, 1.498307f, 1, 1.498307f, 1.498307f, 1.498307f, 1.498307f, 1.498307f, 1.498307f },
    { 0.6674199f, 0.6674199f, 1, 0.6674199f, 0.6674199f, 0.6674199f, 0.6674199f, 0.6674199f, 0.6674199f },
};
// Entry 2 is the undetuned centre. The others form pairs of opposite detune (0 and 1, 3 and 6, 4
// and 5, 7 and 8), and the pan tables put the two members of a pair on opposite sides. Reordering
// one of the three tables alone would break that balance.
const float detuneSpread[9] = { 0.03481f, -0.03481f, 0.0f, 0.057f, 0.041111f, -0.041111f, -0.057f, 0.0196f, -0.0196f };
const float panLeft[9] = { 1.5f, 0.0f, 1.0f, 0.0f, 1.5f, 0.0f, 1.5f, 0.0f, 1.5f };
const float panRight[9] = { 0.0f, 1.5f, 1.0f, 1.5f, 0.0f, 1.5f, 0.0f, 1.5f, 0.0f };
} // namespace

namespace SynthRenderers
{
// Every factor lies between 1 and 2, so a full phase spread still starts each oscillator at least
// one cycle in, as setupWaveOscillators needs.
const float phaseSpreadFactors[9] = { 1.0f, 1.3433f, 1.8777f, 1.2109f, 1.4711f, 1.6511f, 1.9377f, 1.1133f, 1.5977f };

// Picks the first level at which the oscillator advances by fewer than two table samples per
// output sample, a level-k sample being 32768 << k phase units. An increment of 200000 gives
// 100000 at level 1 and 50000 at level 2, so level 2 is used. The last level takes whatever is
// faster.
int mipLevelFor (int32_t increment) noexcept
{
    int k = 0;
    while (k < ContentBankFormat::Wavetable::numLevels - 1 && (increment >> k) > 65535)
        ++k;
    return k;
}

// The wave number is clamped, so callers may ask for the neighbour above the last wave and get the
// last wave itself.
const uint8_t* waveAt (const uint8_t* item, int level, int wave) noexcept
{
    namespace wt = ContentBankFormat::Wavetable;
    return item + wt::levelOffset (level) + int64_t (2) * wt::waveLength (level) * clampTo (wave, 0, wt::wavesPerLevel - 1);
}

float readWave (const uint8_t* wave, int index, int32_t fraction, int16_t aliasing) noexcept
{
    return readWaveSample (wave, index, fraction, aliasing);
}

// Maps the 23-bit phase to p in -1..1 and shapes it with p - p^3, which is 0 at both ends and in
// the middle, so the wrap makes no jump. Phase 6291456 gives p = 0.5 and the result 0.375.
float fmOperator (int32_t phase) noexcept
{
    const float p = (float) phase * (1.0f / 4194304.0f) - 1.0f;
    return p - p * p * p;
}

// Expands to e - 1.5 e^3 + 0.5 e^5 for e in -1..1. It is 0 at -1, 0 and 1, with slope 1 at the
// centre and -1 at both ends, so the wrap is smooth. e = 0.5 gives 0.328125.
float fmCarrierShape (float e) noexcept { return e * e * e * (0.5f * e * e - 1.5f) + e; }
} // namespace SynthRenderers

using namespace SynthRenderers;

//==============================================================================
bool KalixVoice::beginGeneratorFrame (float*& buffer, int& numSamples, bool drawbar) noexcept
{
    // The start delay as the sample renderers count it.
    if (! consumeStartDelay (buffer, numSamples))
        return false;

    // The element's settings are copied into the voice only when its version number has moved on.
    // This happens before the sample count is tested, so a change is picked up even if the start
    // delay has used up the whole block.
    if (element != nullptr && element->modulationVersion != modulationVersion)
    {
        modulationVersion = element->modulationVersion;
        if (drawbar)
            refreshDrawbarFromElement();
        else
        {
            refreshFromElement();
            refreshSynthFromElement();
        }
    }
    return element != nullptr && numSamples > 0;
}

// Takes over only what may change while a note sounds. Oscillator count, pattern, wave step and
// phases are left as setupWavetable set them.
void KalixVoice::refreshSynthFromElement() noexcept
{
    const KalixElement& e = *element;
    if (e.type == KalixElement::wavetableType)
    {
        synth.aliasing = e.waveAliasing;
        synth.incrementScale = e.waveRatio;
        synth.osc2Mix = e.osc3Mix;
        synth.sync = e.waveSync;
        // A single oscillator keeps the zero bases that setupWaveOscillators gave it, so width,
        // spread and detune stay without effect.
        if (synth.oscCount >= 2)
        {
            synth.widthBase = e.spread;
            synth.spreadBase = e.focus;
            synth.detuneBase = e.detune;
        }
    }
    else if (e.type == KalixElement::analogType)
        refreshAnalogFromElement();
}

// Chooses the generator by element type and fills the voice's state for it; false means that no
// generator was set up. contentReference packs the wave selection into the low 24 bits and the
// item type above them.
bool KalixVoice::setupGenerator (const KalixVoice* voices, int numVoices, float drawbarPercussion) noexcept
{
    if (element == nullptr)
        return false;
    KalixElement& e = *element;
    switch (e.type)
    {
        case KalixElement::drawbarType:
            // An organ voice without its wheel set is refused, while the wavetable and analog
            // cases below go on whatever prepareWaveItem returns and test the resulting pointer
            // instead.
            if (! e.prepareWaveItem())
                return false;
            setupDrawbar (static_cast<const uint8_t*> (e.currentItemData), voices, numVoices, drawbarPercussion);
            contentReference = (e.waveSelection & 0xFFFFFF) + (ContentBankFormat::drawbarItem << 24);
            return true;
        case KalixElement::wavetableType:
            e.prepareWaveItem();
            setupWavetable (static_cast<const uint8_t*> (e.currentItemData));
            if (data != nullptr)
                contentReference = (e.waveSelection & 0xFFFFFF) + (ContentBankFormat::wavetableItem << 24);
            return true;
        case KalixElement::fmType: setupFm(); return true;
        case KalixElement::analogType:
            e.prepareWaveItem();
            setupAnalog (static_cast<const uint8_t*> (e.currentItemData));
            if (synth.wave != nullptr)
                contentReference = (e.waveSelection & 0xFFFFFF) + (ContentBankFormat::wavetableItem << 24);
            return true;
        default: return false; // the model type and types 7-15 have no generator
    }
}

//==============================================================================
// Drawbar organ
void KalixVoice::setupDrawbar (const uint8_t* set, const KalixVoice* voices, int numVoices, float drawbarPercussion) noexcept
{
    namespace db = ContentBankFormat::DrawbarSet;
    const KalixElement& e = *element;
    SynthVoiceState& s = synth;
    data = set;
    s.wave = set;
    renderCode = 1;
    if (set == nullptr)
        return;

    maxIncrement = 4.0f;
    // key counts from note 60, and the extra 0.5 rounds to the nearest semitone: key 7 with full
    // keytracking and no transposition gives z = 67. The clamp to 36..120 keeps o between 3 and
    // 10, so that o - 3 is one of the eight interleaved octave lanes, 0..7.
    int z = truncate ((float) e.octaveSemitones + 60.5f + (float) e.semitones + key * e.pv[ep::PitchKeytrack]);
    z = clampTo (z, 36, 120);
    s.organKey = z;
    const float tuning = ContentBankFormat::readF32 (set + 4 * db::tuningWord);
    // z already selects the wheels, so its distance from 60 is taken off the playback rate again.
    // The first term adapts the rate to the output: it is 0 at 44100 and -lnTwo at 88200. A tuning
    // value that is not finite counts as 0.
    baseLogRate = std::log (44100.0f / e.sampleRate) + (float) (60 - z) * lnTwelfth + (std::isfinite (tuning) ? tuning : 0.0f);

    auto startOf = [set] (int c) { return ContentBankFormat::readI32 (set + 4 * (db::startWord + c)); };
    auto lengthOf = [set] (int c) { return ContentBankFormat::readI32 (set + 4 * (db::lengthWord + c)); };
    const int c = z % 12, o = z / 12;

    // 1. Five octaves from 16' up.
    s.wheelPosition[0] = startOf (c) + o - 3;
    s.wheelLength[0] = lengthOf (c);
    // 2. The fifth, started at a random point of its wheel.
    const int c2 = c < 5 ? c + 7 : c - 5;
    const int o2 = o - 3 + (c > 4 ? 1 : 0);
    // Drops the fifth by one to three octaves on high keys. Together with the folding below, this
    // keeps the fifth's sounding drawbars inside the eight lanes: z = 107 gives lane 6, and its
    // upper neighbour is lane 7.
    const int reduction = z > 119 ? 3 : (z > 107 ? 2 : (z > 95 ? 1 : 0));
    s.wheelPosition[1] = startOf (c2) + o2 + 1 - reduction;
    s.wheelLength[1] = lengthOf (c2);
    // 3. The third.
    const int c3 = c2 + 9 <= 11 ? c2 + 9 : c2 - 3;
    const int o3 = c2 + 9 <= 11 ? o2 : o2 + 1;
    s.wheelPosition[2] = startOf (c3) + (o3 + 2 < 7 ? o3 + 2 : 7);
    s.wheelLength[2] = lengthOf (c3);
    for (int i = 0; i < 3; ++i)
        s.wheelEnd[i] = s.wheelPosition[i] + s.wheelLength[i] - 1;
    // Done after the wheel ends are computed, which must not move with the random start. Clearing
    // the low three bits keeps the offset a multiple of 8, so the position stays in its octave
    // lane. The wheel length must not be 0 here.
    s.wheelPosition[1] += (e.shared->random.next() % s.wheelLength[1]) & ~7;

    // 4. Foldback of the top drawbars at high keys.
    s.foldA = z > 78;
    s.foldB = z > 114 ? 3 : (z > 102 ? 2 : (z > 90 ? 1 : 0));
    s.foldC = z > 83;
    s.foldD = z > 95;
    // A shift of 1 halves the levels that refreshDrawbarFromElement folds down; otherwise they are
    // added in full.
    s.shift = drawbarPercussion == 0.5f ? 1 : 0;

    // 5. Percussion: continued from another drawbar voice's running percussion as the trigger
    // mode says.
    s.percussionLevel = 0.0f;
    if (e.percussion)
    {
        // The loudest percussion among the other sounding organ voices. renderDrawbar sets faded
        // levels to exactly 0, which is what lets the tests for running > 0 become false again.
        float running = 0.0f;
        for (int i = 0; i < numVoices; ++i)
        {
            const KalixVoice& other = voices[i];
            if (&other != this && other.state < freeState && other.renderCode == 1 && other.data != nullptr)
                running = std::fmax (running, other.synth.percussionLevel);
        }
        float level = e.percLevel;
        // With percLevel 1000 and another voice at 300, trigger 0 starts at 300, trigger 1 at 300
        // up to velocity 80 and at 1000 from 81, and trigger 2 at 0. Other trigger values start
        // afresh at 1000.
        switch (e.percTrigger)
        {
            case 0: level = running > 0.0f ? running : e.percLevel; break;
            case 1: level = (running > 0.0f && velocityByte <= 80) ? running : e.percLevel; break;
            case 2: level = running > 0.0f ? 0.0f : e.percLevel; break;
            default: break;
        }
        s.percussionLevel = level;
    }
    s.percussionDecay = e.percDecay;
    s.percussionSplit = e.percHarmonic;
    s.outputScale = 7.5e-9f * (e.percLevel > 9000.0f ? drawbarPercussion : 1.0f);

    // 6. Key click.
    s.clickCountdown = velocityByte < 10 ? truncate ((float) e.clickLength * 1.5f) : e.clickLength;
    // Coefficient of the one-pole filter that smooths the click noise; a higher key lets more of
    // the fast noise through. At a sample rate of 44100, z = 64 gives 0.45 and z = 120 gives 0.71.
    s.clickCoefficient = ((float) (z - 64) * 200.0f + 20000.0f) / e.sampleRate;
    s.clickLevel = e.keyClick;
    s.clickState = 0.0f;
    s.noise = SynthVoiceState::noiseSeed (128.0f);

    // 7. Every drawbar takes its target at the first render.
    s.rampIndex = -1;
    s.fraction = 0;
    refreshDrawbarFromElement();
}

// Computes the nine target levels after foldback. Only the targets are written; renderDrawbar
// walks the sounding levels toward them, so a change during a note makes no step.
void KalixVoice::refreshDrawbarFromElement() noexcept
{
    const KalixElement& e = *element;
    SynthVoiceState& s = synth;
    int32_t t[9];
    for (int i = 0; i < 9; ++i)
        t[i] = e.drawbarLevels[i];
    const int sh = s.shift;
    // Each fold moves a drawbar into the one an octave below it, and the order matters because a
    // later fold carries on what an earlier one added. With levels 10, 40 and 100 in t[2] to t[4],
    // foldB = 1 and no shift, t[3] becomes 140 and then t[2] 150; with a shift of 1 they become 90
    // and 55.
    if (s.foldA)
    {
        t[3] += t[4] >> sh;
        t[4] = 0;
    }
    if (s.foldB >= 1)
    {
        t[2] = t[2] + (t[3] >> sh);
        t[3] = 0;
    }
    if (s.foldB >= 2)
    {
        t[1] += t[2] >> sh;
        t[2] = 0;
    }
    if (s.foldB == 3)
    {
        t[0] += t[1] >> sh;
        t[1] = 0;
    }
    // The same for the fifth's wheel: its top drawbar moves down an octave. foldD instead moves
    // the lowest one up into t[6], and must follow because it halves the sum made here when the
    // shift is 1.
    if (s.foldC)
    {
        t[6] += t[7] >> sh;
        t[7] = 0;
    }
    if (s.foldD)
    {
        t[6] = (t[6] >> sh) + t[5];
        t[5] = 0;
    }
    for (int i = 0; i < 9; ++i)
        s.drawbarTarget[i] = t[i];
    levelBase = e.outputLevel * levelFactor;
}

// Reuses the key click for the release: the noise is made duller and its length and level are set
// anew. The coefficient is halved on each call, so a second call for the same note would dull it
// further.
void KalixVoice::releaseDrawbarClick() noexcept
{
    const KalixElement& e = *element;
    synth.clickCoefficient *= 0.5f;
    synth.clickCountdown = e.clickLength;
    synth.clickLevel = e.offClick * e.keyClick;
}

// The organ over a run without a control tick or countdown event, its state in locals. ramp is
// the drawbar being moved by direction, or -1.
static void renderDrawbarRun (KalixVoice& v, float* buffer, int numSamples, int ramp, int direction) noexcept
{
    // Everything the loop changes is copied to locals here and written back at the end; state
    // added to the loop needs both halves, or it is lost between runs.
    SynthVoiceState& s = v.synth;
    const uint8_t* set = v.data;

    // The organ runs the two-pole filter and reads the designated state. Two modes would leave
    // it silent: without a filter it passes 2x like every other voice, and the four-pole modes
    // (whose outputs are second-stage states) run the second stage as well.
    const bool filterOff = v.output[0] == &KalixVoice::zeroWord;
    const bool secondStage = v.output[0] == &v.filter[0].low2 || v.output[0] == &v.filter[0].band2;
    const FilterOutput out = filterOutputOf (v);
    KalixVoice::FilterState f = v.filter[0];
    const float bandC = v.bandCoefficient, lowC = v.lowCoefficient, damp = v.damping, stage2C = v.stage2Coefficient;
    float gainL = v.gainL, gainR = v.gainR;
    const float stepL = v.gainStepL, stepR = v.gainStepR;

    int32_t d[9];
    for (int k = 0; k < 9; ++k)
        d[k] = s.drawbarLevel[k];
    const int32_t rampTarget = ramp >= 0 ? s.drawbarTarget[ramp] : 0;
    int32_t g = s.wheelPosition[0], h = s.wheelPosition[1], w3 = s.wheelPosition[2];
    const int32_t endG = s.wheelEnd[0], endH = s.wheelEnd[1], endW3 = s.wheelEnd[2];
    const int32_t lengthG = s.wheelLength[0], lengthH = s.wheelLength[1], lengthW3 = s.wheelLength[2];
    uint32_t fraction = s.fraction;
    const uint32_t fractionIncrement = s.fractionIncrement;
    const int32_t percussion0 = s.percussionWeight[0], percussion1 = s.percussionWeight[1];
    const float outputScale = s.outputScale;
    // Fixed for the run, because the countdown only moves at a control tick and a run never
    // contains one.
    const bool clicks = s.clickCountdown > 0;
    const float clickCoefficient = s.clickCoefficient, clickLevel = s.clickLevel;
    float clickState = s.clickState;
    uint32_t noise = s.noise;

    for (int i = 0; i < numSamples; ++i)
    {
        // Level and target are integers and the step is one unit, so the level lands exactly on
        // its target and then stays there.
        if (ramp >= 0 && d[ramp] != rampTarget)
            d[ramp] += direction;

        // 1. Advance the wheels by whole time steps.
        fraction += fractionIncrement;
        if (fraction > 65535u)
        {
            // fraction is a time in 1/65536 steps, and a time step is eight samples wide, one per
            // octave lane. An increment of 98304 from 0 gives one whole step, so the wheels move
            // by 8 and 32768 remains.
            const int32_t n = (int32_t) (fraction >> 16) * 8;
            g += n;
            // Subtracting the length keeps the octave lane only if the length is a multiple of 8.
            while (g > endG)
                g -= lengthG;
            h += n;
            while (h > endH)
                h -= lengthH;
            w3 += n;
            while (w3 > endW3)
                w3 -= lengthW3;
            fraction &= 0xFFFFu;
        }

        // 2. Nine wheels, interpolated toward the next time step.
        const int64_t t = (int64_t) fraction;
        auto w = [set, t] (int index) -> int64_t
        {
            // The same lane one time step later is eight samples on. At the last step of a wheel
            // this reads just past its length, so the set has to hold another step there.
            const int64_t a = readSample (set, index);
            return a + (((int64_t) readSample (set, index + 8) - a) * t >> 16);
        };
        const int64_t sum = w (g) * d[0] + w (g + 1) * d[1] + w (g + 2) * (d[2] + percussion0) + w (g + 3) * d[3] + w (g + 4) * d[4]
                            + w (h) * d[5] + w (h + 1) * (d[6] + percussion1) + w (h + 2) * d[7] + w (w3) * d[8];
        float x = (float) sum * outputScale;

        // 3. Key click: the organ's level shaken by filtered noise.
        if (clicks)
        {
            // A one-pole low-pass over the centred noise. The result modulates the organ instead
            // of being added, so there is no click while the drawbars are silent: a clickLevel of
            // 0.01 and a state of 20 take x from 1 to 0.8.
            clickState += (SynthVoiceState::noiseValue (noise) - 128.0f - clickState) * clickCoefficient;
            SynthVoiceState::noiseMultiply (noise);
            x -= x * clickLevel * clickState;
        }

        // 4. Two-pole voice filter, no extra stages.
        f.step (x, bandC, lowC, damp, stage2C, secondStage);
        const float y = filterOff ? 2.0f * x : filterOutput (out, f);

        // 5. Gains.
        gainL += stepL;
        gainR += stepR;
        buffer[2 * i] += gainL * y;
        buffer[2 * i + 1] += gainR * y;
    }

    for (int k = 0; k < 9; ++k)
        s.drawbarLevel[k] = d[k];
    s.wheelPosition[0] = g;
    s.wheelPosition[1] = h;
    s.wheelPosition[2] = w3;
    s.fraction = fraction;
    s.clickState = clickState;
    s.noise = noise;
    v.filter[0] = f;
    v.gainL = gainL;
    v.gainR = gainR;
}

void KalixVoice::renderDrawbar (float* buffer, int numSamples) noexcept
{
    if (! beginGeneratorFrame (buffer, numSamples, true) || data == nullptr)
        return;

    SynthVoiceState& s = synth;

    // Drawbar moves: one drawbar at a time, one unit per sample.
    int ramp = -1;
    int direction = 0;
    if (s.rampIndex < 0)
    {
        // A new note starts at its levels at once instead of sliding up from old values.
        for (int i = 0; i < 9; ++i)
            s.drawbarLevel[i] = s.drawbarTarget[i];
        s.rampIndex = 0;
    }
    else if (s.drawbarLevel[s.rampIndex] == s.drawbarTarget[s.rampIndex])
        s.rampIndex = s.rampIndex == 8 ? 0 : s.rampIndex + 1;
    else
    {
        // Chosen once per call, so at most one drawbar moves, by no more than numSamples units. A
        // drawbar that is already at its target uses a call just to pass the turn to the next one.
        ramp = s.rampIndex;
        direction = s.drawbarTarget[ramp] > s.drawbarLevel[ramp] ? 1 : -1;
    }
    // Ends the exponential decay at a true 0, so that setupDrawbar no longer counts this voice as
    // having running percussion.
    if (s.percussionLevel < 1.0e-8f)
        s.percussionLevel = 0.0f;

    for (int i = 0; i < numSamples;)
    {
        // The run form of the test --tickCountdown < 0 in renderFm: a countdown of 0 or less means
        // the next sample begins a tick. It is taken before beginRun so that it describes the
        // start of the run.
        const bool ticks = tickCountdown <= 0;
        const int run = beginRun (numSamples - i, false);
        if (ticks)
        {
            s.fractionIncrement = (uint32_t) (65536.0f * increment);
            if (s.clickCountdown > 0)
            {
                SynthVoiceState::noiseAdvance (s.noise);
                if (--s.clickCountdown == 0)
                    s.clickLevel = 0.0f;
            }
            s.percussionLevel *= s.percussionDecay;
            // Splits the level between the fifth's second drawbar and the first wheel's third.
            // Taking the second weight as the remainder keeps the sum equal to the truncated
            // level: 1000 with a split of 0.25 gives 250 and 750.
            s.percussionWeight[1] = truncate (s.percussionLevel * s.percussionSplit);
            s.percussionWeight[0] = truncate (s.percussionLevel) - s.percussionWeight[1];
        }
        renderDrawbarRun (*this, buffer + 2 * i, run, ramp, direction);
        i += run;
        endRun (run, false);
    }
}

//==============================================================================
// Two-operator FM
void KalixVoice::setupFm() noexcept
{
    const KalixElement& e = *element;
    SynthVoiceState& s = synth;
    renderCode = 4;
    // The carrier phase runs from -1 to 1, two units per cycle, so the rate is doubled here. A
    // maxIncrement of 1 is then half a cycle per sample.
    baseLogRate = e.basePitch + lnTwo;
    maxIncrement = 1.0f;
    const float u = velocity;
    const float noteKey = key + 60.0f;

    const float x =
        e.pv[ep::RandomStart] * 0.5f * kalix::randomBipolar (e.shared->random) + e.pv[ep::StartPoint] - e.pv[ep::VelocityToStart] * u;
    s.operatorPhase[0] = s.operatorPhase[1] = operatorPhaseOf (x * 8388607.0f);
    s.carrierPhase = x * 0.5f;

    // Ratios: a fine value alone on a low coarse ratio is a constant beat rate instead.
    auto ratio = [&e, noteKey] (int op)
    {
        // The increment grows with the key, so a fine value shrunk by the same factor adds a
        // constant frequency. At note 72 a fine of 0.01 becomes 0.005 while the increment is twice
        // that of note 60.
        float fine = e.fmFine[op];
        if (e.fmRatio[op] < 2.1f && fine < 0.02f)
            fine *= std::exp ((60.0f - noteKey) * lnTwelfth);
        return e.fmRatio[op] + fine;
    };
    // increment counts two units per cycle and the operator phase 8388608, hence the factor
    // 4194304. An increment of 0.02 at ratio 1 gives 83886, a hundredth of a cycle.
    s.operatorFactor[0] = ratio (0) * 4194304.0f;
    // Keytracking works in reverse here: fmKeytrack = 0 lets the second operator follow the key,
    // while 1 cancels the key and holds its pitch constant.
    s.operatorFactor[1] = std::exp (e.fmKeytrack * lnTwelfth * (60.0f - noteKey)) * ratio (1) * 4194304.0f;

    // Velocity acts through a square. At full sensitivity, a velocity of 1 gives (1 - 0.5) + 0.5 =
    // 1 and a velocity of 0 gives 0.25; at sensitivity 0 the factor is 0.5 for every velocity.
    const float m = (u + 1.0f) * 0.5f;
    auto scaling = [&e, noteKey] (int op)
    {
        // The side of the breakpoint chooses the slope, in semitone-sized steps per key. A slope
        // of 1 doubles the level 12 keys above the breakpoint; the limit of 24 stops growth at a
        // factor of 4, while there is no lower limit.
        const float k = noteKey > e.fmBreakpoint[op] ? e.fmHiScale[op] : e.fmLoScale[op];
        return std::exp (std::fmin (24.0f, k * (noteKey - e.fmBreakpoint[op])) * 0.0577622f);
    };
    const float s1 = ((m * m - 0.5f) * e.fmVelSens[0] + 0.5f) * scaling (0);
    s.operator1Level = s1 * e.fmThruMix;
    s.operator1Index = s1 * e.fmDepth[0];
    const float i2 = scaling (1) * ((m * m - 0.5f) * e.fmVelSens[1] + 0.5f) * e.fmDepth[1];
    // Above 1 the modulation index rises, otherwise it falls. A level of 1.5 starts at half of i2
    // and climbs to i2; a level of 0.5 starts at i2 and falls to a quarter of it.
    if (e.fmEnvLevel > 1.0f)
    {
        s.indexTarget = i2;
        s.index = (2.0f - e.fmEnvLevel) * i2;
    }
    else
    {
        s.index = i2;
        s.indexTarget = (e.fmEnvLevel * e.fmEnvLevel + 1.0e-8f) * i2;
    }
    // "Vel->Decay" is stored only; its raw value scales the envelope rate by velocity.
    s.indexRate = std::fmin (1.0f, std::exp ((0.5f - e.getStoredParameter (ep::FmVelocityToDecay)) * u * 8.0f) * e.fmEnvRate);
    s.indexFactor = 1.0f;
    // A positive fmCarrier gives the carrier a frequency independent of the key, with a random
    // offset per note; -1 marks a carrier that follows the key.
    s.fixedIncrement =
        e.fmCarrier > 0.0f ? (kalix::randomBipolar (e.shared->random) * e.pv[ep::RandomStart] + 1.0f) * e.fmCarrier / e.sampleRate : -1.0f;
}

void KalixVoice::renderFm (float* buffer, int numSamples) noexcept
{
    if (! beginGeneratorFrame (buffer, numSamples, false))
        return;

    SynthVoiceState& s = synth;
    for (int i = 0; i < numSamples; ++i)
    {
        if (--tickCountdown < 0)
        {
            controlTick();
            // paramA scales both modulation paths exponentially: 1 leaves them unchanged, 0 gives
            // exp (-3), about 0.05, and values above 1 count as 1.
            s.indexFactor = std::exp ((std::fmin (paramA, 1.0f) - 1.0f) * 3.0f);
            for (int op = 0; op < 2; ++op)
                s.operatorIncrement[op] = operatorPhaseOf (increment * s.operatorFactor[op]);
            // Moves a fixed share of the remaining distance per tick. setupFm limits indexRate to
            // 1, so the index cannot overshoot its target.
            s.index += (s.indexTarget - s.index) * s.indexRate;
            // Has to come after the operator increments are computed: a fixed carrier replaces the
            // increment for the carrier only, while the operators still use the pitch from
            // controlTick.
            if (s.fixedIncrement >= 0.0f)
                increment = s.fixedIncrement;
        }

        // 1. The operators: p - p^3 over a 23-bit phase.
        s.operatorPhase[0] = (s.operatorPhase[0] + s.operatorIncrement[0]) & 0x7FFFFF;
        s.operatorPhase[1] = (s.operatorPhase[1] + s.operatorIncrement[1]) & 0x7FFFFF;
        const float o1 = fmOperator (s.operatorPhase[0]);
        const float o2 = fmOperator (s.operatorPhase[1]);

        // 2. The carrier accumulates its phase modulation, wrapped into -1..1.
        float e = s.carrierPhase + increment + (o2 * s.index + o1 * s.operator1Index) * s.indexFactor;
        // The negated test also lets NaN in, which restarts the phase at 0 instead of spoiling all
        // later samples. 1.3 wraps to 1.3 - 2 × 1 = -0.7.
        if (! (std::fabs (e) <= 1.0f))
            e = std::isfinite (e) ? e - 2.0f * std::floor ((e + 1.0f) * 0.5f) : 0.0f;
        s.carrierPhase = e;

        // 3. Sine-like carrier plus the first operator's direct output.
        // 4. Extra stages, full filter with complement, the same y to both sides.
        mixMonoSample (fmCarrierShape (e) + o1 * s.operator1Level, buffer, i);
    }
}

// The per-sample tail shared by renderFm and renderWave: stages, filter, gain ramps and
// countdowns. It must be called exactly once per output sample, because it moves the gains and
// ends with serviceCountdowns.
void KalixVoice::mixMonoSample (float x, float* buffer, int i) noexcept
{
    // The stages work on a pair of channels; a mono voice hands them a dummy second one and
    // ignores what they leave in it.
    float unused = 0.0f;
    if (anyStages && stagesFirst)
        for (int st = 0; st < 3; ++st)
            stages[st](x, unused, stageData[st]);
    voiceFilterStep (*this, filter[0], x, true);
    float y = complement ? 2.0f * x - *output[0] : *output[0];
    if (anyStages && ! stagesFirst)
        for (int st = 0; st < 3; ++st)
            stages[st](y, unused, stageData[st]);

    gainL += gainStepL;
    gainR += gainStepR;
    buffer[2 * i] += gainL * y;
    buffer[2 * i + 1] += gainR * y;
    serviceCountdowns();
}

//==============================================================================
// Wavetable oscillators
void KalixVoice::setupWaveOscillators (int count, float widthValue, float spreadValue, float detuneValue, int patternValue,
                                       float phaseSpreadValue) noexcept
{
    SynthVoiceState& s = synth;
    // The upper limit of 9 is the size of the oscillator array and of the ratio, detune and pan
    // tables.
    s.oscCount = clampTo (count, 1, 9);
    const bool several = s.oscCount >= 2;
    s.widthBase = several ? widthValue : 0.0f;
    s.spreadBase = several ? spreadValue : 0.0f;
    s.detuneBase = several ? detuneValue : 0.0f;
    s.pattern = several ? clampTo (patternValue, 0, 6) : 0;
    s.phaseSpread = several ? phaseSpreadValue : 0.0f;
    waveWidth = s.width = s.widthBase;
    waveSpread = s.spread = s.spreadBase;
    waveDetune = s.detune = s.detuneBase;

    const float e = s.phaseSpread;
    // Reads s.wave, so the caller has to set it first, as setupWavetable does.
    const uint8_t* middle = s.wave != nullptr ? waveAt (s.wave, 0, 64) : nullptr;
    for (int i = 0; i < 9; ++i)
    {
        WaveOscillator& o = s.osc[i];
        o = WaveOscillator();
        // At least one cycle in: the first read wraps and chooses the oscillator's waves.
        const float p = (e * phaseSpreadFactors[i] + 1.0f - e) * (float) cycle + 0.001f;
        // The cap leaves room in int32_t for one increment of at most half a cycle, and NaN lands
        // on it too. With a spread of 0.5, the second oscillator starts at 1.17165 cycles and is
        // 0.17165 into its wave after the wrap.
        o.phase = p < 2.0e9f ? (p > 0.0f ? (int32_t) p : 0) : 2000000000;
        o.waveA = o.waveB = middle;
    }
}

void KalixVoice::setupWavetable (const uint8_t* table) noexcept
{
    const KalixElement& e = *element;
    SynthVoiceState& s = synth;
    data = table;
    s.wave = table;
    baseLogRate = e.basePitch;
    maxIncrement = 1.0f;

    const int n = e.oscCount;
    renderCode = n == 1 ? 32 : 33;
    setupWaveOscillators (n, e.spread, e.focus, e.detune, e.voicing, e.randomPhase);

    // The minimum of 1 matters because the wave position is later taken modulo this step.
    s.waveStep = clampTo (e.waveMask, 1, 128);
    s.incrementScale = e.waveRatio;
    s.sync = e.waveSync;
    s.aliasing = e.waveAliasing;
    s.osc2Wave = clampTo (e.osc3Wave, 0, 7);
    const float m = e.osc3Mix;
    s.osc2Mix = m;
    // Makes up for level lost in a mix of two sources: an even mix of 0.5 is raised by 1.5, while
    // 0 and 1 are left alone.
    levelFactor *= 2.0f * (m - m * m) + 1.0f;
    const float phase = std::fmod (kalix::randomBipolar (e.shared->random) * e.pv[ep::RandomStart] * 0.5f + e.pv[ep::StartPoint]
                                       - e.pv[ep::VelocityToStart] * velocity,
                                   1.0f)
                        - 0.5f;
    s.osc2Phase = std::isfinite (phase) ? phase : 0.0f;
    // Turns an increment in cycles per sample into phase units: 0.01 becomes 671088.
    s.phaseScale = (float) cycle;
    s.osc2Level = 0.5f;
    s.noise = SynthVoiceState::noiseSeed (128.0f);
    switch (s.osc2Wave)
    {
        case 1:
        case 2:
            s.osc2Level = s.osc2Wave == 1 ? 0.3f : 1.5f;
            baseLogRate += lnTwo; // the level flips once per wrap: two wraps make one period
            // Undoes the doubled rate for the table oscillators, so they keep their pitch while
            // only oscillator 2 runs twice as fast.
            s.phaseScale *= 0.5f;
            break;
        case 4: s.noise = SynthVoiceState::noiseSeed (64.0f); break;
        case 5: s.noise = SynthVoiceState::noiseSeed (128.0f); break;
        case 6: s.osc2Level = 2.0f; break;
        default: break;
    }
}

// The single-sample form of runWaveOscillator, used by renderWave; the two must stay in step. It
// adds to left and right, so the caller clears them first.
void KalixVoice::readWaveOscillator (WaveOscillator& o, float& left, float& right) noexcept
{
    const SynthVoiceState& s = synth;
    int32_t phase = o.phase + o.increment;
    if (phase >= cycle)
    {
        // Once per cycle: the mip level for this increment and the two waves around the position.
        while (phase >= cycle)
            phase -= cycle;
        o.mip = mipLevelFor (o.increment);
        const int q = s.waveStep;
        // With paramA = 0.3 and a step of 16, g is 38.4 and l is 32, so waves 32 and 48 are mixed
        // with weights 0.6 and 0.4. As this is done only at a wrap, a change of paramA is heard
        // from the next cycle on.
        const float g = clampTo (paramA, 0.0f, 1.0f) * 128.0f;
        const int gi = (int) g;
        const int l = gi - gi % q;
        o.waveA = waveAt (s.wave, o.mip, l);
        o.waveB = waveAt (s.wave, o.mip, l + q);
        o.weightB = (g - (float) l) / (float) q;
        o.weightA = 1.0f - o.weightB;
    }
    o.phase = phase;
    if (o.waveA == nullptr)
    {
        left = right = 0.0f;
        return;
    }
    // Shifting by the level shortens the cycle to that level's wave: half a cycle is index 1024 at
    // level 0 and 256 at level 2.
    const int32_t d = phase >> o.mip;
    const int index = d >> 15;
    const int32_t f = d & 0x7FFF;
    const float out = readWave (o.waveB, index, f, s.aliasing) * o.weightB + readWave (o.waveA, index, f, s.aliasing) * o.weightA;
    left += out * o.gainL;
    right += out * o.gainR;
}

// Turns the modulated pitch, width, spread and detune into increments and gains per oscillator. It
// must run after the control tick, whose increment, paramA and paramB it depends on.
void KalixVoice::tickWaveOscillators() noexcept
{
    SynthVoiceState& s = synth;
    // The values used now are the ones gathered since the last tick, so a base changed by
    // refreshSynthFromElement enters the wave values below and reaches the oscillators one tick
    // later.
    s.width = waveWidth;
    s.spread = waveSpread;
    s.detune = waveDetune;
    // The slots add onto the bases again at the next tick.
    waveWidth = s.widthBase;
    waveSpread = s.spreadBase;
    waveDetune = s.detuneBase;

    const int n = s.oscCount;
    // paramB is a logarithmic pitch offset. It affects the table oscillators only, since
    // oscillator 2 steps by the plain increment.
    const float base = increment * s.phaseScale * s.incrementScale * std::exp (paramB);
    if (n == 1)
    {
        WaveOscillator& o = s.osc[0];
        o.increment = toWaveIncrement (base);
        o.gainL = o.gainR = 0.25f;
    }
    else
    {
        const float* ratios = ratioPatterns[s.pattern];
        for (int j = 0; j < n; ++j)
        {
            WaveOscillator& o = s.osc[j];
            // One or two oscillators ignore the ratio pattern; entry 2, present from three
            // oscillators on, has ratio 1 in every pattern and so holds the played pitch.
            const float c = n < 3 ? 1.0f : ratios[j];
            o.increment = toWaveIncrement (base * (detuneSpread[j] * s.detune + 1.0f) * c);
            // Spread shifts the balance toward the centre oscillator: at 0.5 it has 1.15 times the
            // basic level and the others 0.75. With two oscillators there is no centre, so the
            // levels stay equal.
            const float level = 0.25f * (n < 3 ? 1.0f : (j == 2 ? 1.0f + 0.3f * s.spread : 1.0f - s.spread * s.spread));
            // Width fades from equal gains to the pan table: at 0 both sides get the full level,
            // at 1 the first oscillator has 1.5 times it on the left and nothing on the right.
            o.gainL = level * (1.0f - s.width + s.width * panLeft[j]);
            o.gainR = level * (1.0f - s.width + s.width * panRight[j]);
        }
    }
    SynthVoiceState::noiseAdvance (s.noise);
}

// Oscillator 2, generated: a phase in -0.5..0.5 whose wrap flips the level and returns a
// one-sample correction of the edge.
static inline float stepOscillator2 (float& phase, float& level, int wave, float step, float& phaseOut) noexcept
{
    float p = phase;
    float correction = 0.0f;
    if (p + step > 0.5f)
    {
        const float old = level;
        level = -old;
        // The share of the step that lay before the edge. From p = 0.48 with a step of 0.04, half
        // the step passes 0.5, so t = 0.5.
        const float t = step > 0.0f ? (0.5f - (p + step)) / step + 1.0f : 0.0f;
        // For wave 1 the caller adds the flipped level, which gives old × (2t - 1): an edge
        // halfway through the sample yields 0, between the two levels. For the ramp waves t fills
        // in the matching part of the jump of 1.
        correction = wave == 1 ? 2.0f * old * t : t;
        p = p + step - 1.0f;
        if (! (p <= 0.5f && p >= -0.5f))
            p = 0.0f; // a step of more than a cycle
    }
    else
        p += step;
    phase = p;
    phaseOut = p;
    return correction;
}

// One wavetable oscillator over a run of samples (nothing it reads changes inside a run): its
// value times its gains added to left[] and right[]; the first oscillator adds to 0.0f in place
// of reading them.
template <bool first>
static void runWaveOscillator (const KalixVoice& v, WaveOscillator& oscillator, float* left, float* right, int numSamples) noexcept
{
    const SynthVoiceState& s = v.synth;
    const int16_t aliasing = s.aliasing;
    const int32_t increment = oscillator.increment;
    const float gainL = oscillator.gainL, gainR = oscillator.gainR;
    int32_t phase = oscillator.phase, mip = oscillator.mip;
    const uint8_t* waveA = oscillator.waveA;
    const uint8_t* waveB = oscillator.waveB;
    float weightA = oscillator.weightA, weightB = oscillator.weightB;
    // The cast through uint16_t stops the sign of a negative value from spilling into the upper
    // half: 0x00FF becomes 0x00FF00FF.
    const Ints4 aliasPair = allInts ((int32_t) ((uint32_t) (uint16_t) aliasing * 0x10001u));
    // The lanes start at one increment, not zero, because the scalar path also advances the phase
    // before it reads.
    const Ints4 steps = Ints4 { 1, 2, 3, 4 } * increment;
    const Lanes4 gainL4 = allLanes (gainL), gainR4 = allLanes (gainR);
    for (int i = 0; i < numSamples;)
    {
        // Four samples side by side up to the sample whose phase wraps.
        if (waveA != nullptr && phase < cycle)
        {
            // The number of samples that can be taken before the phase reaches the cycle. At 1000
            // before the end with an increment of 100 it is 9, rounded down to 8 for the vector
            // loop; the scalar path takes the ninth and then the tenth, which wraps. An increment
            // of 0 never wraps and must not be divided by.
            const int64_t beforeWrap = increment > 0 ? (int64_t) (cycle - 1 - phase) / increment : (int64_t) numSamples;
            const int count = (int) (beforeWrap < numSamples - i ? beforeWrap : numSamples - i) & ~3;
            const Lanes4 weightA4 = allLanes (weightA), weightB4 = allLanes (weightB);
            for (const int end = i + count; i < end; i += 4)
            {
                const Ints4 d = (allInts (phase) + steps) >> mip;
                const Ints4 index = d >> 15, f = fractionWeights (d & 0x7FFF);
                const Lanes4 out =
                    readWaveLanes (waveB, index, f, aliasPair) * weightB4 + readWaveLanes (waveA, index, f, aliasPair) * weightA4;
                // The first oscillator must not read left and right, because the caller's arrays
                // hold no values yet.
                Lanes4 l = Lanes4 {}, r = Lanes4 {};
                if constexpr (! first)
                {
                    std::memcpy (&l, left + i, sizeof (l));
                    std::memcpy (&r, right + i, sizeof (r));
                }
                l += out * gainL4;
                r += out * gainR4;
                std::memcpy (left + i, &l, sizeof (l));
                std::memcpy (right + i, &r, sizeof (r));
                phase += 4 * increment;
            }
            if (i >= numSamples)
                break;
        }

        // One sample at a time: the wrapping sample, those before it that do not fill a group of
        // four, and the first samples of a note, whose phase starts a cycle or more in. After each
        // one the vector path is tried again.
        phase += increment;
        if (phase >= cycle)
        {
            // Once per cycle: the mip level for this increment and the two waves around the position.
            while (phase >= cycle)
                phase -= cycle;
            mip = mipLevelFor (increment);
            const int q = s.waveStep;
            // The same wave choice as in readWaveOscillator; paramA does not change within a run,
            // so reading it at the wrap gives the same result as there.
            const float g = clampTo (v.paramA, 0.0f, 1.0f) * 128.0f;
            const int gi = (int) g;
            const int l = gi - gi % q;
            waveA = waveAt (s.wave, mip, l);
            waveB = waveAt (s.wave, mip, l + q);
            weightB = (g - (float) l) / (float) q;
            weightA = 1.0f - weightB;
        }
        if (waveA == nullptr)
            left[i] = right[i] = 0.0f;
        else
        {
            const int32_t d = phase >> mip;
            const int index = d >> 15;
            const int32_t f = d & 0x7FFF;
            const float out = readWaveSample (waveB, index, f, aliasing) * weightB + readWaveSample (waveA, index, f, aliasing) * weightA;
            left[i] = (first ? 0.0f : left[i]) + out * gainL;
            right[i] = (first ? 0.0f : right[i]) + out * gainR;
        }
        ++i;
    }
    oscillator.phase = phase;
    oscillator.mip = mip;
    oscillator.waveA = waveA;
    oscillator.waveB = waveB;
    oscillator.weightA = weightA;
    oscillator.weightB = weightB;
}

// The oscillators, then per sample oscillator 2, the mix, the stages, the stereo filter and the
// gains, over a run without a control tick or countdown event.
static void renderMultiWaveRun (KalixVoice& v, float* buffer, int numSamples) noexcept
{
    using fxlib::steps::Lanes4;
    using FilterState = KalixVoice::FilterState;
    SynthVoiceState& s = v.synth;
    const int n = s.oscCount;
    const int osc2Wave = s.osc2Wave;
    const float increment = v.increment, osc2Mix = s.osc2Mix, width = s.width;
    const bool preStages = v.anyStages && v.stagesFirst, postStages = v.anyStages && ! v.stagesFirst;
    const bool complemented = v.complement != 0;
    const FilterOutput out = filterOutputOf (v); // both channels output the same value

    float osc2Phase = s.osc2Phase, osc2Level = s.osc2Level;
    uint32_t noise = s.noise;
    // The left and right filters sit in lanes 0 and 1 and advance together; the other two lanes
    // stay idle.
    const auto both = [&v] (float FilterState::*m) { return Lanes4 { v.filter[0].*m, v.filter[1].*m, 0.0f, 0.0f }; };
    const auto all = [] (float x) { return Lanes4 { x, x, x, x }; };
    auto f = KalixVoice::FilterLanes<Lanes4>::gathered (both);
    const Lanes4 bandC = all (v.bandCoefficient), lowC = all (v.lowCoefficient), stage2C = all (v.stage2Coefficient),
                 damp = all (v.damping), two = all (2.0f);
    Lanes4 gain { v.gainL, v.gainR, 0.0f, 0.0f };
    const Lanes4 gainStep { v.gainStepL, v.gainStepR, 0.0f, 0.0f };

    constexpr int chunk = KalixVoice::tickLength;
    for (int start = 0; start < numSamples; start += chunk)
    {
        // Longer runs are split so that the sums fit the fixed arrays on the stack.
        const int length = numSamples - start < chunk ? numSamples - start : chunk;

        // 1. The table oscillators, summed in oscillator order.
        float sumL[chunk], sumR[chunk];
        runWaveOscillator<true> (v, s.osc[0], sumL, sumR, length);
        for (int j = 1; j < n; ++j)
            runWaveOscillator<false> (v, s.osc[j], sumL, sumR, length);

        for (int i = 0; i < length; ++i)
        {
            const float cL = sumL[i], cR = sumR[i];

            // 2. Oscillator 2.
            float p;
            const float corr = stepOscillator2 (osc2Phase, osc2Level, osc2Wave, increment, p);
            const float avg = (cL + cR) * 0.5f;
            float oL, oR;
            switch (osc2Wave)
            {
                case 0: oL = oR = -corr - p; break;
                case 1: oL = oR = corr + osc2Level; break;
                case 2: oL = oR = p * osc2Level; break;
                case 3: oL = oR = p * osc2Level + corr + p; break;
                case 4:
                case 5:
                {
                    const float centre = osc2Wave == 4 ? 64.25f : 128.5f;
                    float a = SynthVoiceState::noiseValue (noise) - centre;
                    SynthVoiceState::noiseMultiply (noise);
                    float b = SynthVoiceState::noiseValue (noise) - centre;
                    if (osc2Wave == 5)
                    {
                        a *= avg;
                        b *= avg;
                    }
                    // Two noise values are spread by width: at 1 the left side gets a and the
                    // right side b, at 0 both get their mean.
                    const float w = (a - b) * width;
                    oL = (w + a + b) * 0.5f;
                    oR = (a + b - w) * 0.5f;
                    break;
                }
                default: oL = oR = avg * osc2Level * p; break;
            }

            // 3. Mix.
            float left = cL + (oL - cL) * osc2Mix;
            float right = cR + (oR - cR) * osc2Mix;

            // 4. Stereo extra stages, four-pole filter per channel, gains.
            if (preStages)
                for (int st = 0; st < 3; ++st)
                    v.stages[st](left, right, v.stageData[st]);
            const Lanes4 x { left, right, 0.0f, 0.0f };
            f.step (x, bandC, lowC, damp, stage2C, true);
            const Lanes4 o = filterOutput (out, f);
            Lanes4 y = complemented ? two * x - o : o;
            if (postStages)
            {
                // The stages take plain floats by reference, so the two channels leave the vector
                // and are packed again afterwards.
                float outL = y[0], outR = y[1];
                for (int st = 0; st < 3; ++st)
                    v.stages[st](outL, outR, v.stageData[st]);
                y = Lanes4 { outL, outR, 0.0f, 0.0f };
            }

            gain += gainStep;
            const Lanes4 g = gain * y;
            float* frame = buffer + 2 * (start + i);
            frame[0] += g[0];
            frame[1] += g[1];
        }
    }

    s.osc2Phase = osc2Phase;
    s.osc2Level = osc2Level;
    s.noise = noise;
    // Writes the two used lanes back to the voice's filters. Filter state that changes in the loop
    // but is not stored here would jump back at the next run.
    const auto store = [&v, &f] (float FilterState::*m, Lanes4 KalixVoice::FilterLanes<Lanes4>::*lanes)
    {
        v.filter[0].*m = (f.*lanes)[0];
        v.filter[1].*m = (f.*lanes)[1];
    };
    store (&FilterState::low, &KalixVoice::FilterLanes<Lanes4>::low);
    store (&FilterState::band, &KalixVoice::FilterLanes<Lanes4>::band);
    store (&FilterState::high, &KalixVoice::FilterLanes<Lanes4>::high);
    store (&FilterState::prev, &KalixVoice::FilterLanes<Lanes4>::prev);
    store (&FilterState::low2, &KalixVoice::FilterLanes<Lanes4>::low2);
    store (&FilterState::band2, &KalixVoice::FilterLanes<Lanes4>::band2);
    v.gainL = gain[0];
    v.gainR = gain[1];
}

void KalixVoice::renderMultiWave (float* buffer, int numSamples) noexcept
{
    if (! beginGeneratorFrame (buffer, numSamples, false) || data == nullptr)
        return;

    for (int i = 0; i < numSamples;)
    {
        const bool ticks = tickCountdown <= 0;
        const int run = beginRun (numSamples - i, false);
        // Follows beginRun, and comes before the run is rendered, so the whole run plays with the
        // new increments and gains.
        if (ticks)
            tickWaveOscillators();
        renderMultiWaveRun (*this, buffer + 2 * i, run);
        i += run;
        endRun (run, false);
    }
    // The first oscillator's phase stands in for the position of a sample voice.
    readPosition = synth.osc[0].phase;
}

// The version for one oscillator. It works sample by sample and mono, leaving filter, gains and
// countdowns to mixMonoSample.
void KalixVoice::renderWave (float* buffer, int numSamples) noexcept
{
    if (! beginGeneratorFrame (buffer, numSamples, false) || data == nullptr)
        return;

    SynthVoiceState& s = synth;
    for (int i = 0; i < numSamples; ++i)
    {
        if (--tickCountdown < 0)
        {
            controlTick();
            tickWaveOscillators();
        }

        // Cleared for every sample because readWaveOscillator adds to them. Both gains are 0.25
        // for a single oscillator, so h and h2 are equal.
        float h = 0.0f, h2 = 0.0f;
        readWaveOscillator (s.osc[0], h, h2);

        float p;
        const float corr = stepOscillator2 (s.osc2Phase, s.osc2Level, s.osc2Wave, increment, p);
        float o;
        // Waves 0 to 3 and the default match the formulas in renderMultiWaveRun and should be
        // changed together with them; the noise waves use one value here, as there is no width to
        // spread.
        switch (s.osc2Wave)
        {
            case 0: o = -corr - p; break;
            case 1: o = corr + s.osc2Level; break;
            case 2: o = p * s.osc2Level; break;
            case 3: o = p * s.osc2Level + corr + p; break;
            case 4:
                o = SynthVoiceState::noiseValue (s.noise) - 64.25f;
                SynthVoiceState::noiseMultiply (s.noise);
                break;
            case 5:
                o = (h + h2) * 0.5f * (SynthVoiceState::noiseValue (s.noise) - 128.5f);
                SynthVoiceState::noiseMultiply (s.noise);
                break;
            default: o = p * (h + h2) * 0.5f * s.osc2Level; break;
        }
        mixMonoSample (h + (o - h) * s.osc2Mix, buffer, i);
    }
    readPosition = s.osc[0].phase;
}
