/*
 * Rings the summed, high-passed input in a bank of damped comb filters, one circular buffer per
 * band, and blends their panned outputs with the input. Parameter changes refresh coefficients and
 * band lengths; process turns these into taps, gains and pans at the start of a block, then runs
 * frame by frame. The write index and the taps move down together, so the slot k above the write
 * index was written k frames ago. setSampleRate has to size the buffers before process does any
 * work.
 */
#include "effects/FX_Resonators.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "effects/FX_ReverbHelpers.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float semitone = 1.059463f;
constexpr float noKeyHeld = -9.0f; // the engine reports -10 while no key is held
constexpr int lowestRoot = 24;     // "Root" 0 is note 24 (C0)
constexpr int maxRootSteps = 72;

int rootSteps (float v) noexcept { return fx::clampedIndex (std::floor (72.9 * (double) v), 0, maxRootSteps); }

int bandCountFor (float v) noexcept { return 1 + fx::clampedIndex (6.9 * (double) v, 0, KFX_Resonators::maxBands - 1); }

float parseBands (const char* text) noexcept
{
    float t = 0.0f;
    return fx::readNumber (text, t) ? fx::clampUnit ((t - 1.0f) / 6.9f) : 0.0f;
}

float parseRoot (const char* text) noexcept
{
    float t = 0.0f;
    return fx::readNumber (text, t) ? fx::clampUnit ((t - 24.0f) / 72.9f) : 0.0f;
}

float parseDetune (const char* text) noexcept
{
    float t = 0.0f;
    return fx::readNumber (text, t) ? fx::clampUnit ((t + 50.0f) / 100.0f) : 0.0f;
}

// Spacing, Decay and Key/Rel are not in the table because their texts need words or the effect's
// state; getParameterText writes them.
constexpr KFX::TextTable resonatorsTexts = fx::textTable ({
    { tunedResonatorsBands, fx::numberText ("%.0f", [] (float v) { return (float) bandCountFor (v); }).parsedBy (parseBands) },
    { tunedResonatorsRoot, fx::writtenText ([] (char* out, float v) { kalix::noteNumberToText (out, lowestRoot + rootSteps (v), false); })
                               .parsedBy (parseRoot) },
    { tunedResonatorsDetune, fx::numberText ("%+.0f cent", [] (float v) { return 100.0f * v - 50.0f; }).parsedBy (parseDetune) },
});
} // namespace

// Key tracking (position 10) exists only with a played pitch to follow, and is named only then.
const KFX::Names tunedResonatorsNames { "Tuned Resonators",
                                        { "Mix", "", "Bands", "Root", "Detune", "Spacing", "Decay", "Low EQ", "HF Damp", "Width" } };
const KFX::Names trackedResonatorsNames {
    "Tuned Resonators", { "Mix", "", "Bands", "Root", "Detune", "Spacing", "Decay", "Low EQ", "HF Damp", "Width", "Key/Rel" }
};

KFX_Resonators::KFX_Resonators() noexcept
{
    names = &tunedResonatorsNames;
    texts = &resonatorsTexts;
    fx::setKindsAndValues (*this, { Mix, None, Rate, Depth, None, None, Feedback, None, HFDamp }, { 0.5f, 0.0f, 0.5f, 0.5f });
}

// Keeps the pointer, not the value: process reads it in each block, so the float must stay alive
// until another source is set.
void KFX_Resonators::setModulationSource (const float* source)
{
    pitch = source;
    names = source != nullptr ? &trackedResonatorsNames : &tunedResonatorsNames;
}

void KFX_Resonators::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    w = 0;
    // 32 ms holds the longest untracked period: root 0 with detune at 0 is about 31.8 Hz, or 31.5
    // ms.
    N = std::max (2, kalix::truncToInt (0.032f * rate));
    for (auto& b : buffers)
        fx::resizeCleared (b, N + 2);
    for (float& s : state)
        s = 0.0f;
    highPass = 0.0f;
    reapplyParameters();
}

void KFX_Resonators::computeLengths() noexcept
{
    const int r = rootSteps (values[tunedResonatorsRoot]);
    const float detune = fx::clampUnit (values[tunedResonatorsDetune]);
    const float s = fx::clampUnit (values[tunedResonatorsSpacing]);
    // Root step 45 with detune at 0.5 (0 cents) makes the exponent zero and gives 440 Hz.
    const float f0 = 440.0f * std::exp (((float) r + detune - 45.5f) * kalix::lnTwelfth);
    const float q = std::exp (-0.12836047f * s);
    // The bits mark steps that shrink from a tone to a semitone, by lengthening the comb again. 4
    // marks the third step, which gives the major scale; 18 = 16 + 2 marks the second and fifth,
    // which gives natural minor.
    const int pattern = s > 0.95f ? 4 : (s > 0.9f ? 18 : 0);

    lengths[0] = sampleRate / f0;
    lengths[1] = lengths[0] * q;
    lengths[2] = lengths[1] * q * ((pattern & 2) != 0 ? semitone : 1.0f);
    lengths[3] = lengths[2] * q * ((pattern & 4) != 0 ? semitone : 1.0f);
    lengths[4] = lengths[3] * q;
    lengths[5] = lengths[4] * q * ((pattern & ~7) != 0 ? semitone : 1.0f);
    lengths[6] = lengths[5] * q;
}

void KFX_Resonators::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float u = fx::clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case tunedResonatorsMix: mix = u; break;
        case tunedResonatorsBands: bands = bandCountFor (u); break;
        case tunedResonatorsRoot:
        case tunedResonatorsDetune:
        case tunedResonatorsSpacing: computeLengths(); break;
        case tunedResonatorsDecay:
            decayRate = std::exp (6.9f - 9.2f * u);
            decayExponent = -0.05f * decayRate / fs * std::log (10.0f); // ln (10^(-0.05·D/fs))
            // Slow decays pile up more sound in the combs, so the input gain falls from 0.184 at 0
            // to 0.020 at 1.
            inputGain = std::exp (-2.2f * u - 1.693f);
            break;
        case tunedResonatorsLowEq: lowCut = 12000.0f * u * u / fs; break;
        case tunedResonatorsHfDamp: damping = 1.0f - std::exp (-(10000.0f + 300000.0f * u * u * u) / fs); break;
        case tunedResonatorsWidth: width = u; break;
        case tunedResonatorsTracking:
            tracking = u > 0.505f;
            // The fourth power is positive on both sides of the centre, so the release gets faster
            // towards either end, up to 0.0025 per frame, while only the upper side tracks.
            release = 0.04f * (u - 0.5f) * (u - 0.5f) * (u - 0.5f) * (u - 0.5f);
            break;
        default: break;
    }
}

// Spreads the bands evenly around 0.5: a width of 0.5 with three bands gives 0.25, 0.5 and 0.75. A
// single band sits in the centre, which also avoids a division by zero.
float KFX_Resonators::getPan (int band) const noexcept
{
    if (bands < 2)
        return 0.5f;
    return 0.5f - 0.5f * width + (float) band * width / (float) (bands - 1);
}

void KFX_Resonators::process (float* samples, int frames, double, char* inputSilent)
{
    if (buffers[maxBands - 1].empty() || ! runRingingTail (frames, inputSilent, tailLength))
        return;

    float b = decayExponent;
    const float note = pitch != nullptr ? *pitch : noKeyHeld - 1.0f;
    if (pitch != nullptr && ! (note > noKeyHeld))
    {
        // No key held: the extra loss per frame shortens the ringing. With tracking on, scale
        // stays at the last note, so the tail keeps its pitch.
        b -= release;
    }
    else if (pitch != nullptr && tracking)
    {
        // A pitch far outside the keyboard (or not a number) would give a scale of 0 or infinity,
        // whose folding below never ends: keep the previous scale then.
        const float k = 32.0f * std::exp (-note);
        if (std::isfinite (k) && k > 0.0f)
            scale = k;
    }

    if (tracking)
    {
        // No comb is shorter than the last or longer than the first, so testing these two covers
        // the rest. Whole octaves keep the note name: with N = 1536, a longest comb of 4000 frames
        // becomes 2000, then 1000.
        for (int n = 0; n < 64 && scale * lengths[maxBands - 1] < 2.0f; ++n)
            scale *= 2.0f;
        for (int n = 0; n < 64 && scale * lengths[0] > (float) N; ++n)
            scale *= 0.5f;
    }
    else
    {
        scale = 1.0f;
    }

    int tap[maxBands];
    float gain[maxBands], pan[maxBands];
    for (int i = 0; i < maxBands; ++i)
    {
        const float L = lengths[i] * scale;
        // A delay of N wraps onto w itself, which still works because the frame loop reads the tap
        // before it writes w.
        tap[i] = (w + std::min (kalix::truncToInt (L + 0.5f), N)) % N;
        // Loss for one trip round the comb, so that long and short bands decay equally fast: at 60
        // dB/s a 10 ms comb loses 0.6 dB, a gain of 0.933.
        gain[i] = std::exp (L * b);
        pan[i] = getPan (i);
    }

    const int n = bands;
    const float m = mix, g = inputGain, c = lowCut, damp = damping;
    float* buf[maxBands];
    for (int i = 0; i < maxBands; ++i)
        buf[i] = buffers[i].data();
    float h = highPass;
    bool audible = false;

    for (int f = 0; f < frames; ++f)
    {
        float* frame = samples + 2 * f;
        const float inL = frame[0], inR = frame[1];
        float x = (inL + inR) * g - h + 1e-8f;
        h += c * x;

        float left = 0.0f, right = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            state[i] += damp * (buf[i][tap[i]] - state[i]);
            buf[i][w] = state[i] * gain[i] + x;
            x = -x;
            left += state[i] * pan[i];
            right += state[i] * (1.0f - pan[i]);
        }
        // Idle bands write silence, so that raising the band count later does not replay old sound
        // from their buffers.
        for (int i = n; i < maxBands; ++i)
            buf[i][w] = 0.0f;

        frame[0] = inL + (left - inL) * m;
        frame[1] = inR + (right - inR) * m;
        audible = audible || std::fabs (frame[0]) + std::fabs (frame[1]) > 1e-5f;

        fx::moveDown (w, N);
        for (int& t : tap)
            fx::moveDown (t, N);
    }

    highPass = h;
    // Silent input with audible output starts the tail again, so a slow decay is not cut off after
    // tailLength.
    if (audible && *inputSilent)
        restartTail (inputSilent, tailLength);
}

void KFX_Resonators::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case tunedResonatorsSpacing:
            // These thresholds must match the ones in computeLengths. At 0.9 the equal spacing has
            // reached 200 cents, a whole tone.
            if (v > 0.9f)
                fx::copyText (out, v > 0.95f ? "Major" : "Minor");
            else
                fx::writeNumber (out, "%.0f cent", 222.22f * v);
            break;
        case tunedResonatorsDecay: fx::writeNumber (out, "%.1f dB/s", decayRate); break;
        case tunedResonatorsTracking:
            platform::formatText (out, fx::textSize, "%.0f %s", (double) (std::fabs (v - 0.5f) * 199.8f), tracking ? "Trk" : "Fix");
            break;
        default: KFX::getParameterText (index, out, value); break;
    }
}

float KFX_Resonators::parseParameterText (int index, const char* text)
{
    float t = 0.0f;
    switch (index)
    {
        case tunedResonatorsSpacing: return fx::readNumber (text, t) ? fx::clampUnit (t / 222.22f) : 0.0f;
        default: return KFX::parseParameterText (index, text);
    }
}
