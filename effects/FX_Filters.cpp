/*
 * Three stereo effects filter interleaved samples in place: a four-stage resonant ladder, a swept
 * resonator and a pair of vowel formants. Their setters cache coefficients from the stored knob
 * values, and process runs the filters per sample. A counter triggers slower control work every 16
 * or 32 samples, which turns the input level gathered since the last tick, an LFO and the knobs
 * into new filter coefficients. setSampleRate clears the running state and reapplies the
 * parameters, because most cached coefficients depend on the rate.
 */
#include "effects/FX_Filters.h"

#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const responseNames[6] = { "LP24", "LP18", "LP12", "LP6 ", "BP12", "HP12" };
const char* const envelopeModeNames[5] = { "Follow", "A-R", "A-S-R", "LFO Rate", "LFO+Env" };
const char* const wahModeNames[3] = { "Auto Wah", "Pedal Wah", "Mod Wah" };
const char* const vowelNames[9] = { "OO", "OU", "AH", "AA", "EH", "EE", "ER", "UH", "OH" };

// Formant pairs in Hz, walked as a closed cycle: the last listed row repeats the first, so
// blending towards the next row stays continuous at the wrap. Even rows line up with vowelNames,
// row 8 with index 4, and odd rows lie between two names.
const float formants[KFX_TalkBox::vowels + 1][2] = {
    { 300, 900 },  { 350, 800 },  { 410, 800 },  { 540, 850 },  { 700, 940 },  { 780, 1090 }, { 880, 1400 },
    { 650, 1700 }, { 550, 1750 }, { 410, 2020 }, { 300, 2450 }, { 300, 2020 }, { 360, 1760 }, { 440, 1350 },
    { 520, 1030 }, { 550, 880 },  { 450, 680 },  { 300, 770 },  { 300, 900 },
};

void setMovingFilterDefaults (KFX& effect, bool withSync) noexcept
{
    fx::setKindsAndValues (effect, { KFX::Mix, withSync ? KFX::Sync : KFX::None, KFX::Rate, KFX::Depth }, { 0.5f, 0.0f, 0.5f, 0.5f });
}

// Keeps the sign and flattens the middle of a depth knob: 32 * cube (v - 0.5) gives 0.5 at v =
// 0.75 but 4 at v = 1.
float cube (float x) noexcept { return x * x * x; }
} // namespace

//==============================================================================
const KFX::Names vintageFilterNames {
    "Vintage Filter", { "Mix", "", "Cutoff", "Reso", "Mode", "LFO Rate", "LFO Depth", "Env Depth", "Env Mode", "Attack", "Release", "Mode" }
};
constexpr KFX::TextTable vintageFilterTexts = fx::textTable ({ { vintageFilterEnvDepth, fx::bipolarPercentText } }, fx::percentText);

KFX_Filter::KFX_Filter() noexcept
{
    names = &vintageFilterNames;
    texts = &vintageFilterTexts;
    setMovingFilterDefaults (*this, false);
    reapplyParameters();
}

void KFX_Filter::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    logRate = std::log (rate);
    ladder[0] = ladder[1] = Ladder();
    energy = envelope = held = lfoPhase = 0.0f;
    // The counter is decremented before it is tested, so 1 makes the very first sample run
    // controlTick and set the ladder's coefficients before it is filtered.
    controlCounter = 1;
    envelopeStage = 1;
    reapplyParameters();
    // Skips the slow glide after a rate change. It must follow reapplyParameters, which refreshes
    // the target for the new rate.
    cutoff = cutoffTarget;
}

void KFX_Filter::updateCutoffTarget() noexcept
{
    // Natural log of cutoff over sample rate, so modulation can be added and turned into a factor
    // by exp. The 0.6931472 is ln 2: stereo runs the ladder once per sample where mono runs it
    // twice, so it needs double the coefficient. At v = 0.5 and 44100 Hz the result is about 0.039
    // in mono and 0.078 in stereo.
    cutoffTarget = 6.9f * values[vintageFilterCutoff] + 4.0f - logRate + (mono ? 0.0f : 0.6931472f);
}

void KFX_Filter::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case vintageFilterMix: mix = v; break;
        case vintageFilterCutoff: updateCutoffTarget(); break;
        case vintageFilterResonance: resonance = 0.988f * v; break;
        // The factor 5.9 keeps v = 1 inside the last choice: 0.5 gives 2.95 and so LP12, 1 gives
        // 5.9 and so HP12.
        case vintageFilterResponse: response = fx::clampedIndex (5.9 * v, 0, 5); break;
        case vintageFilterLfoRate:
            // Runs from about 0.05 Hz to 200 Hz. The step is in radians per control tick,
            // 100.53097 being 2 pi times the 16 samples between ticks.
            lfoRate = std::exp (8.29832f * v - 3.0f);
            lfoStep = lfoRate * 100.53097f / sampleRate;
            break;
        case vintageFilterLfoDepth:
            // The lower half of the knob selects sample and hold, the upper half the sine; in
            // both, depth grows with the distance from the middle.
            sampleAndHold = v < 0.5f;
            lfoDepth = 32.0f * cube (v - 0.5f);
            break;
        case vintageFilterEnvDepth: envelopeDepth = 32.0f * cube (v - 0.5f); break;
        case vintageFilterEnvMode: envelopeMode = fx::clampedIndex (4.9 * v, 0, 4); break;
        // Fraction of the remaining distance covered per tick. Higher knob values are slower, and
        // the 1 - exp form keeps the coefficient below 1 at low sample rates.
        case vintageFilterAttack: attack = 1.0f - std::exp (-std::exp (7.5f - 6.0f * v) / sampleRate); break;
        case vintageFilterRelease: release = 1.0f - std::exp (-std::exp (7.0f - 6.0f * v) / sampleRate); break;
        case vintageFilterStereo:
            mono = ! (v > 0.5f);
            updateCutoffTarget();
            break;
        default: break;
    }
}

// Runs once per 16 samples and turns the gathered energy, the envelope and the LFO into the two
// coefficients runLadder uses. Cutoff, LFO and envelope are summed as logs, so an offset of 1
// multiplies the cutoff by e.
void KFX_Filter::controlTick (float effectiveResonance, float ceiling) noexcept
{
    cutoff += 0.01f * (cutoffTarget - cutoff);
    float step = lfoStep;
    const float F = std::log (1.0f + energy);
    switch (envelopeMode)
    {
        case 1:
            if (envelopeStage == 0)
            {
                envelope += (2.0f - envelope) * attack;
                // The attack aims at 2 and turns into release at 1.5, so it ends after a finite
                // time instead of creeping towards its goal.
                if (envelope > 1.5f)
                    envelopeStage = 1;
            }
            else
            {
                envelope -= envelope * release;
            }
            break;
        case 2:
            // Sustain is the attack left to settle near 2 until process moves the stage away from
            // 0.
            if (envelopeStage == 0)
                envelope += (2.0f - envelope) * attack;
            else
                envelope += (1.0e-8f - envelope) * release;
            break;
        default:
            // The envelope changes the LFO speed in these modes. An envelope of 1 leaves the step
            // as it is; at full depth, 4, an envelope of 0 slows it to exp (-4), about 0.018 of
            // the set speed.
            if (envelopeMode >= 3)
                step *= std::exp (std::fabs (envelopeDepth) * (envelope - 1.0f));
            envelope += (F - envelope) * (F > envelope ? attack : release);
            break;
    }
    energy = 0.0f;
    const float offset = envelopeMode == 3 ? 0.0f : envelope * envelopeDepth;

    lfoPhase += step;
    if (lfoPhase > fx::twoPi)
    {
        // The envelope can raise the step well beyond one turn, so a single subtraction would not
        // be enough. Each wrap also draws a new held value of the opposite sign.
        lfoPhase = std::fmod (lfoPhase, fx::twoPi);
        const float q = kalix::randomUnipolar (randomSource());
        held = held < 0.0f ? q : -q;
    }
    const float l = sampleAndHold ? held : std::sin (lfoPhase);
    const float B = std::min (std::exp (l * lfoDepth + cutoff + offset), ceiling);
    stageCoefficient = B + 0.8f * B * (1.0f - B);
    const float C = (B - 0.366f) * (B - 0.366f);
    // Scales the feedback to the cutoff. As B nears 0 the loop gain in runLadder comes to about 4
    // times the resonance, the region where four equal one-pole stages begin to oscillate; at B =
    // 0.5 the factor here has dropped to about 1.32.
    feedbackAmount = ((20.0f * C + 7.0f) * C + 2.5f) * (1.0f - B) * effectiveResonance;
}

// One ladder step: the last stage's previous output is soft-limited and subtracted from the input,
// then four one-pole stages run in series. The cubic peaks at 1.333 with zero slope at t = 2, so
// it meets the clamp without a corner. The caller's tiny offset keeps the loop from decaying into
// denormal numbers.
float KFX_Filter::runLadder (Ladder& l, float u0, float offset) noexcept
{
    const float t = fx::clampTwo (l.s[3] + offset);
    const float sat = t - 0.083333f * t * t * t;
    const float u = u0 - 1.0576f * feedbackAmount * sat;
    const float g = stageCoefficient;
    float input = u, previousInput = l.previous;
    l.previous = u;
    for (int n = 0; n < 4; ++n)
    {
        const float before = l.s[n];
        // Each stage follows the sum of its input's new and previous values, so the old output has
        // to be kept for the next stage before it is overwritten.
        l.s[n] += g * (input + previousInput - 2.0f * before);
        input = l.s[n];
        previousInput = before;
    }
    l.bandPass = l.s[3] - l.s[1];
    l.highPass = l.s[0] - u;
    return u;
}

float KFX_Filter::tapOf (const Ladder& l) const noexcept
{
    switch (response)
    {
        case 0: return l.s[3];
        case 1: return l.s[2];
        case 2: return l.s[1];
        case 3: return l.s[0];
        case 4: return l.bandPass;
        default: return l.highPass;
    }
}

void KFX_Filter::process (float* samples, int frames, double, char* inputSilent)
{
    // Read before runTail, which receives the pointer and may write through it.
    const bool sounding = ! *inputSilent;
    if (! runTail (frames, inputSilent))
        return;
    // The extra 0.012 brings full resonance from 0.988 to 1 while there is input; without input
    // the loop stays lower, so ringing can die away.
    const float effectiveResonance = resonance + (sounding ? 0.012f : 0.0f);
    if (pitchSource != nullptr)
    {
        // A pitch below -9 counts as no note and releases the envelope. A new attack starts only
        // on the way out of that state, so moving from one note straight to another does not
        // retrigger it. The check is made once per block.
        if (*pitchSource < -9.0f)
            envelopeStage = 2;
        else if (envelopeStage == 2)
            envelopeStage = 0;
    }
    // Both gains carry the 0.25 that undoes the factor of 4 applied to the input, so they add up
    // to 0.25 at any Mix.
    const float w = 0.25f * mix, d = 0.25f - w;
    const float ceiling = mono ? 0.5f : 0.85f;
    // Cleared so that a later switch to stereo starts the right channel without an old tail.
    if (mono)
        ladder[1] = Ladder();

    for (int i = 0; i < frames; ++i)
    {
        if (--controlCounter <= 0)
        {
            controlCounter = 16;
            controlTick (effectiveResonance, ceiling);
        }
        float* frame = samples + 2 * i;
        const float u0 = 4.0f * frame[0];
        const float r0 = 4.0f * frame[1];
        energy += u0 * u0 + r0 * r0;
        runLadder (ladder[0], u0, 1.0e-8f);
        if (mono)
        {
            // A second pass on the same input doubles the ladder's rate.
            runLadder (ladder[0], u0, 0.0f);
            const float tap = tapOf (ladder[0]);
            frame[0] = w * tap + d * u0;
            frame[1] = w * tap + d * r0;
        }
        else
        {
            runLadder (ladder[1], r0, 1.0e-8f);
            frame[0] = w * tapOf (ladder[0]) + d * u0;
            frame[1] = w * tapOf (ladder[1]) + d * r0;
        }
    }
    if (envelope < 1.0e-8f)
        envelope = 0.0f;
}

// The cutoff changes unit at the middle; the response, LFO, envelope mode and stereo texts read
// the current state.
void KFX_Filter::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case vintageFilterCutoff:
            // Both branches follow one curve, as -3.481 is about 3.426 - ln 1000: at v = 0.5 they
            // give 969 Hz and 0.97 kHz.
            if (v < 0.5f)
                fx::writeNumber (out, "%.1f Hz", std::exp (6.9f * v + 3.426f));
            else
                fx::writeNumber (out, "%.2f kHz", std::exp (6.9f * v - 3.481f));
            break;
        case vintageFilterResponse: fx::copyText (out, responseNames[response]); break;
        case vintageFilterLfoRate: fx::writeNumber (out, "%.2f Hz", lfoRate); break;
        case vintageFilterLfoDepth:
            platform::formatText (out, fx::textSize, "%s %.0f%%", sampleAndHold ? "S&H" : "Sine", (double) std::fabs (200.0f * v - 100.0f));
            break;
        case vintageFilterEnvMode: fx::copyText (out, envelopeModeNames[envelopeMode]); break;
        case vintageFilterStereo: fx::copyText (out, mono ? "Mono" : "Stereo"); break;
        default: KFX::getParameterText (index, out, value); break;
    }
}

//==============================================================================
constexpr KFX::TextRule wahDepthText = fx::numberText ("%4.0f %%", [] (float v) { return 200.0f * v - 100.0f; });

const KFX::Names wahPedalNames { "Wah Pedal", { "Mix", "Sync", "Rate", "Depth", "Pedal", "Mode", "Reso", "Tracking" } };
constexpr KFX::TextTable wahPedalTexts = fx::textTable ({ { wahPedalDepth, wahDepthText },
                                                          { wahPedalTracking, wahDepthText },
                                                          { wahPedalPedal, fx::percentText },
                                                          { wahPedalResonance, fx::percentText } });

KFX_Wah::KFX_Wah() noexcept
{
    names = &wahPedalNames;
    texts = &wahPedalTexts;
    setMovingFilterDefaults (*this, true);
    reapplyParameters();
}

void KFX_Wah::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    controlCounter = 1;
    levelEnvelope = levelSum = phase = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        lowPass[ch] = a[ch] = b2[ch] = 0.0f;
    frequency = 0.1f;
    // The sweep's top is held where it sits at 44.1 kHz: a higher coefficient makes the filter
    // diverge at low rates.
    const float top = std::min (14900.0f / rate, 14900.0f / 44100.0f);
    // Below about 5 kHz the bottom of the sweep would pass its top; the limit keeps range from
    // going negative. At 44100 Hz the sweep goes from 0.0385 to 0.338.
    lowest = std::min (1700.0f / rate, top);
    range = top - lowest;
    glide = 1500.0f / rate;
    inputCoefficient = fx::stableOnePole (8000.0f / rate);
    reapplyParameters();
}

void KFX_Wah::setTempo (float, float beatsPerSample) { samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat); }

// Reads both stored values, since a change of either Sync or Rate alters the result. The free rate
// runs from 0.05 Hz to 20 Hz with 1 Hz at the middle, and 201.06194 is 2 pi times the 32 samples
// of a tick.
void KFX_Wah::updateRates() noexcept
{
    const float v = values[wahPedalRate];
    synced = values[wahPedalSync] > 0.5f;
    freeRate = std::exp (5.991464f * v - 2.995732f);
    freeStep = freeRate * 201.06194f / sampleRate;
    syncedRate = fx::twoPi * kalix::syncDivisionRate (v);
}

void KFX_Wah::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case wahPedalMix: mix = v; break;
        case wahPedalSync:
        case wahPedalRate: updateRates(); break;
        case wahPedalDepth: depth = 3.0f * v - 1.5f; break;
        case wahPedalPedal: pedal = v * v; break;
        case wahPedalMode: mode = fx::clampedIndex (2.9 * v, 0, 2); break;
        // Less damping means more resonance; it stops at 0.015, so some damping remains at full
        // Reso.
        case wahPedalResonance: damping = 0.415f - 0.4f * v; break;
        // One knob sets three things: how strongly level changes the free LFO speed, how fast the
        // level falls in Auto Wah, and where the synced LFO starts in its cycle. At the middle the
        // speed no longer depends on level.
        case wahPedalTracking:
            tracking = 3.0f * v - 1.5f;
            levelRelease = 1.0f - std::exp (-(50.0f + 4000.0f * v * v) / sampleRate);
            phaseOffset = (v - 0.5f) * fx::twoPi + 4.5f;
            break;
        default: break;
    }
}

void KFX_Wah::process (float* samples, int frames, double beatPosition, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
    {
        levelEnvelope = 0.0f;
        return;
    }
    const float fall = mode == 0 ? levelRelease : 0.1f * glide;
    const float colour = 1.0f - mix * mix;
    float step = freeStep;
    if (synced)
    {
        step = syncedRate * 32.0f / samplesPerBeat;
        // Synced phase is taken anew from the song position in each block, so it cannot drift. The
        // remainder is formed in double, before narrowing, to keep precision late in a song.
        if (std::isfinite (beatPosition)) // a position that is no number keeps the running phase
            phase = (float) std::fmod (beatPosition * syncedRate, (double) fx::twoPi) - fx::pi + phaseOffset;
    }
    for (int i = 0; i < frames; ++i)
    {
        if (--controlCounter <= 0)
        {
            controlCounter = 32;
            // The 0.1 keeps the logarithm finite; silence gives about -1. The envelope jumps up to
            // a louder level at once and otherwise decays towards 0, where it rests in silence.
            const float L = std::log (levelSum + 0.1f) + 1.3f;
            if (levelEnvelope >= L)
                levelEnvelope -= levelEnvelope * fall;
            else
                levelEnvelope = L;
            const float speed = synced ? 1.0f : std::max (0.5f, std::min (2.0f, levelEnvelope * tracking + 1.0f));
            phase += speed * step;
            // This is 32 whole turns, so the wrap does not disturb the cosine.
            if (phase > 201.06194f)
                phase -= 201.06194f;
            float target = pedal;
            if (mode == 0)
                target = levelEnvelope * depth + pedal;
            else if (mode == 2)
                target = std::max (-0.5f, std::min (0.5f, -std::cos (phase))) * depth + pedal;
            levelSum = 0.0f;
            // The target is limited to 0..1 before it is mapped to the sweep, so level and depth
            // cannot push the filter past its top. At 44100 Hz a pedal value of 0.25 settles at
            // about 0.113.
            frequency += (std::max (0.0f, std::min (1.0f, target)) * range + lowest - frequency) * glide;
        }
        float* frame = samples + 2 * i;
        const float sum = frame[0] + frame[1];
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = frame[ch];
            const float q = 0.5f * x - lowPass[ch] + 1.0e-8f;
            lowPass[ch] += inputCoefficient * q;
            // Limits positive swings only: a - a * a levels off at 0.25 when a reaches 0.5,
            // exactly where the constant takes over. The uneven shape adds colour and bounds the
            // resonance.
            const float limited = a[ch] > 0.0f ? (a[ch] > 0.5f ? 0.25f : a[ch] - a[ch] * a[ch]) : a[ch];
            a[ch] = b2[ch] * frequency + limited;
            // Uses the a just computed above; the two lines form one resonator loop, so their
            // order matters.
            b2[ch] -= (b2[ch] * damping + q + a[ch]) * frequency;
            frame[ch] = (lowPass[ch] * colour + 4.0f * a[ch] - x) * mix + x;
        }
        levelSum += sum * sum;
    }
}

// The rate follows the sync switch; the mode reads the current one.
void KFX_Wah::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case wahPedalRate:
            if (synced)
                kalix::syncDivisionText (out, v);
            else
                fx::writeNumber (out, "%.2f Hz", freeRate);
            break;
        case wahPedalMode: fx::copyText (out, wahModeNames[mode]); break;
        default: KFX::getParameterText (index, out, value); break;
    }
}

//==============================================================================
const KFX::Names talkBoxNames { "TalkBox", { "Mix", "Sync", "Rate", "Depth", "Vowel", "Env Mod", "Env Att", "Env Rel" } };
constexpr KFX::TextTable talkBoxTexts =
    fx::textTable ({ { talkBoxDepth, fx::signedPercentText },
                     { talkBoxEnvMod, fx::signedPercentText },
                     { talkBoxVowel, fx::choiceText ([] (float v) { return vowelNames[fx::clampedIndex (8.9 * v, 0, 8)]; }) },
                     { talkBoxEnvAttack, fx::percentText },
                     { talkBoxEnvRelease, fx::percentText } });

KFX_TalkBox::KFX_TalkBox() noexcept
{
    names = &talkBoxNames;
    texts = &talkBoxTexts;
    setMovingFilterDefaults (*this, true);
    for (int n = 0; n <= vowels; ++n)
    {
        table[n][0] = formants[n][0];
        table[n][1] = formants[n][1];
    }
    reapplyParameters();
}

void KFX_TalkBox::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    // Set before reapplyParameters, because updateRates and the envelope coefficients are built
    // from it.
    radiansPerSample = fx::twoPi / rate;
    controlCounter = 1;
    levelSum = envelope = phase = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        low1[ch] = band1[ch] = low2[ch] = band2[ch] = 0.0f;
    reapplyParameters();
}

void KFX_TalkBox::setTempo (float, float beatsPerSample) { samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat); }

void KFX_TalkBox::updateRates() noexcept
{
    const float v = values[talkBoxRate];
    synced = values[talkBoxSync] > 0.5f;
    freeRate = std::exp (5.991464f * v - 2.995732f);
    freeStep = 10.0f * freeRate * radiansPerSample;
    syncedRate = 2.0f * kalix::syncDivisionRate (v);
}

void KFX_TalkBox::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case talkBoxMix: mix = v; break;
        case talkBoxSync:
        case talkBoxRate: updateRates(); break;
        case talkBoxDepth: lfoDepth = 100.0f * cube (v - 0.5f); break;
        // In table rows, two per named vowel: 0.5 gives row 8, where the display reads EH.
        case talkBoxVowel: vowelPosition = 16.0f * v; break;
        case talkBoxEnvMod: envelopeDepth = 100.0f * cube (v - 0.5f); break;
        case talkBoxEnvAttack:
        case talkBoxEnvRelease:
        {
            // The corner falls from 126 Hz at v = 0 to 1 Hz at v = 1. At 44100 Hz the fastest
            // setting covers about 1.8 % of the distance per tick.
            const float u = 1.0f - v;
            const float c = 1.0f - std::exp (-(125.0f * u * u + 1.0f) * radiansPerSample);
            (index == talkBoxEnvAttack ? attack : release) = c;
            break;
        }
        default: break;
    }
}

void KFX_TalkBox::process (float* samples, int frames, double beatPosition, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
    {
        levelSum = 0.0f;
        return;
    }
    float step = freeStep;
    if (synced)
    {
        step = syncedRate * 32.0f / samplesPerBeat;
        // One LFO cycle spans 2 units of phase. From position 0 on this gives -0.5 to 1.5, and the
        // next tick folds what exceeds 1 back into -1 to 1, where the absolute value makes a
        // triangle.
        if (std::isfinite (beatPosition))
            phase = (float) std::fmod (beatPosition * syncedRate, 2.0) - 0.5f;
    }
    const float wet = 0.5f * mix, dry = 1.0f - mix * mix;
    // Formant corners are held where the highest sits at 44.1 kHz: above it the filters diverge.
    const float maxCoefficient = 2450.0f * fx::twoPi / 44100.0f;
    for (int i = 0; i < frames; ++i)
    {
        if (--controlCounter <= 0)
        {
            controlCounter = 32;
            envelope += (levelSum - envelope) * (levelSum > envelope ? attack : release);
            levelSum = 0.0f;
            phase += step;
            if (phase > 1.0f)
                phase -= 2.0f;
            // A position in table rows. The 2.3 cancels ln 0.1, so silence adds almost nothing
            // whatever the envelope depth.
            float v = (std::log (envelope + 0.1f) + 2.3f) * envelopeDepth + std::fabs (phase) * lfoDepth + vowelPosition;
            // Wrapped into one cycle of the table at once; a value that is no number reads vowel 0.
            if (! std::isfinite (v))
                v = 0.0f;
            v = std::fmod (v, (float) vowels);
            if (v < 0.0f)
                v += (float) vowels;
            const int whole = (int) v;
            // Adding vowels to a tiny negative remainder can round to exactly vowels; the modulo
            // then picks row 0 and keeps n + 1 inside the table.
            const int n = whole % vowels;
            const float z = v - (float) whole;
            // A position of 8.5 blends rows 8 and 9 into (550 + 410) / 2 = 480 Hz, and below into
            // 1885 Hz.
            formant1 = std::min (maxCoefficient, (table[n][0] + z * (table[n + 1][0] - table[n][0])) * radiansPerSample);
            formant2 = std::min (maxCoefficient, (table[n][1] + z * (table[n + 1][1] - table[n][1])) * radiansPerSample);
        }
        float* frame = samples + 2 * i;
        const float sum = std::fabs (frame[0] + frame[1]);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = frame[ch];
            // Two resonant filters run side by side on the same input, one per formant, with a
            // damping of 0.07 for narrow peaks. The output takes the low-pass of the first minus
            // the high-pass of the second.
            low1[ch] += formant1 * band1[ch];
            band1[ch] -= (0.07f * band1[ch] - x + low1[ch]) * formant1;
            low2[ch] += formant2 * band2[ch];
            const float h = 0.07f * band2[ch] - x + low2[ch];
            band2[ch] -= formant2 * h;
            frame[ch] = (low1[ch] - h) * wet + x * dry;
        }
        levelSum += sum;
    }
}

// The rate follows the sync switch.
void KFX_TalkBox::getParameterText (int index, char* out, float value)
{
    // Other texts come from talkBoxTexts; the rate needs the current sync state, which a table
    // rule cannot see.
    if (index != talkBoxRate)
        return KFX::getParameterText (index, out, value);
    if (synced)
        kalix::syncDivisionText (out, fx::askedValue (*this, index, value));
    else
        fx::writeNumber (out, "%.2f Hz", freeRate);
}
