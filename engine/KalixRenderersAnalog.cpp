// The analog oscillators (render codes 5, -2, -3 and -4): phase accumulators whose
// discontinuities are written as band-limited impulses into 32-sample correction rings and
// integrated, with a constant slope, into alias-suppressed saws, pulses and hard-synced shapes;
// a third oscillator with a sub-octave, noise, and either the voice filter or a four-stage ladder
// with a saturating feedback path.

#include "engine/KalixRenderersAnalog.h"

#include "engine/ElementParameters.h"
#include "engine/BandLimitedSteps.h"
#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "helpers/KalixHelpers.h"
#include "engine/KalixRenderersSynth.h"
#include "engine/VoiceFilterOutput.h"
#include "content/ContentBankFormat.h"

#include <cmath>

using BandLimitedSteps::addBandLimitedImpulse;

namespace ep = ElementParameter;

namespace
{
constexpr float lnTwelfth = kalix::lnTwelfth;
constexpr float lnTwo = 0.6931472f;
constexpr int32_t cycle = 1 << 26;
constexpr float superSawImpulse = 0.2857143f; // 2/7: seven saws

template <typename T>
T clampTo (T x, T lo, T hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

inline float fmod1 (float x) noexcept
{
    const float r = std::fmod (x, 1.0f);
    return std::isfinite (r) ? r : 0.0f;
}

// The ladder step over its four stage values and previous input wherever they live (the voice's
// state, or a renderer's locals).
inline __attribute__ ((always_inline)) void ladderStepOn (float* st, float& previous, float x, float g, float k) noexcept
{
    float c = st[3];
    c = c >= 2.0f ? 2.0f : (c <= -2.0f ? -2.0f : c);
    if (! (c == c))
        c = 0.0f;
    const float in = (x - (c - c * c * c * (1.0f / 12.0f)) * 1.0576f) * k + 2.0f * x;
    const float s1 = (in + previous - 2.0f * st[0]) * g + st[0];
    const float s2 = (s1 + st[0] - 2.0f * st[1]) * g + st[1];
    const float s3 = (s2 + st[1] - 2.0f * st[2]) * g + st[2];
    const float s4 = (s3 + st[2] - 2.0f * st[3]) * g + st[3];
    st[0] = s1;
    st[1] = s2;
    st[2] = s3;
    st[3] = s4;
    previous = in;
}

} // namespace

namespace AnalogRenderers
{
// The ladder's coefficients for one tick: stage coefficient g and feedback k.
LadderCoefficients ladderCoefficients (float cutoff, float damping) noexcept
{
    const float j = cutoff * 0.28f;
    const float q = (j - 0.366f) * (j - 0.366f);
    return { (1.0f - j) * 0.8f * j + j, ((20.0f * q + 7.0f) * q + 2.5f) * (1.0f - damping) * (1.0f - j) };
}

// Four one-pole stages fed with the sum of the current and previous input; the feedback input
// is limited to +-2 and softly saturated.
void ladderStep (SynthVoiceState& s, float x, float g, float k) noexcept { ladderStepOn (s.ladder, s.ladderPrevious, x, g, k); }
} // namespace AnalogRenderers

using namespace AnalogRenderers;

//==============================================================================
void KalixVoice::refreshAnalogFromElement() noexcept
{
    const KalixElement& e = *element;
    SynthVoiceState& s = synth;
    s.osc1Level = e.osc1Mix;
    s.osc2Level2 = e.osc2Mix;
    s.osc2Ratio = e.osc2Ratio;
    s.osc3Level = e.osc3Mix;
    s.subOctave = e.subOsc;
    s.noiseLevel = e.noise;
    s.crossModulation = e.osc3FilterMod;
    s.incrementScale = e.waveRatio;
    s.aliasing = e.waveAliasing;
}

void KalixVoice::setupAnalog (const uint8_t* table) noexcept
{
    const KalixElement& e = *element;
    SynthVoiceState& s = synth;
    s.wave = table;
    data = nullptr; // the oscillators sound without a wavetable
    maxIncrement = 1.0f;
    baseLogRate = e.basePitch + lnTwo;
    refreshAnalogFromElement();
    s.highpass = e.highpass;
    s.osc3Highpass = e.highpass;
    s.lowRateThreshold = 250.0f / e.sampleRate;
    s.noise = SynthVoiceState::noiseSeed (128.0f);
    s.integrator = 0.0f;
    s.osc3Integrator = 0.0f;
    s.osc3Phase = 0.0f;
    s.osc3Counter = 0;
    s.osc3Slope = 0.0f;
    for (float& r : s.osc3Ring)
        r = 0.0f;
    s.osc3Mute = e.getStoredParameter (ep::Osc3Mute) > 0.5f;
    s.osc3Wave = clampTo (e.osc3Wave, 0, 6);

    const float b = fmod1 (e.pv[ep::StartPoint] + 2.0f + kalix::randomBipolar (e.shared->random) * e.pv[ep::RandomStart] * 0.5f
                           - e.pv[ep::VelocityToStart] * velocity);
    const int shapes[2] = { clampTo (e.osc1Wave, 0, 6), clampTo (e.osc2Wave, 0, 6) };
    for (int i = 0; i < 2; ++i)
    {
        AnalogOscillator& o = s.analog[i];
        o.shape = shapes[i];
        o.phase = i == 0 ? 1.0f - b : (1.0f - b) * 0.5f + 0.5f;
        o.step = 0.0f;
        o.pulseMinimum = o.shape <= 1 ? 15.0f : e.minPulseWidth;
        o.level = o.shape == 0 ? 1.0f : -0.5f;
        o.spacing = 1.0f;
        o.nextEvent = 1.0f;
        o.slope = 0.0f;
        o.stretch = 1.0f;
        for (float& r : o.ring)
            r = 0.0f;
        for (int k = 0; k < 6; ++k)
            o.superPhase[k] = 0.1f * (float) (k + 1);
        o.tablePhase = cycle; // the first read chooses the wave
        o.tableIncrement = 0;
        o.tableMip = 0;
        o.tableWave = nullptr;
    }

    // The integrator starts where the first period's waveform starts.
    AnalogOscillator& o1 = s.analog[0];
    float start = o1.shape == 6 ? 0.0f : -e.osc1Mix * 0.5f;
    if (o1.shape != 0)
        start = -start * o1.level;
    if (o1.shape == 5)
    {
        const float d = kalix::randomBipolar (e.shared->random) * e.pv[ep::RandomStart] * 0.025f + 0.07f;
        for (int k = 0; k < 6; ++k)
            o1.superPhase[k] = d * (float) (k + 1);
        o1.phase = 1.0f;
        start = -e.osc1Mix;
    }
    const float osc3Start = (e.subOsc + e.osc3Mix) * (s.osc3Wave == 0 ? -0.5f : (s.osc3Wave == 1 ? -0.25f : -0.75f));
    s.osc3Integrator = osc3Start;
    if (s.osc3Wave == 2)
        start += 0.3f * osc3Start;
    s.integrator = start;

    // The render code: the voice filter or the ladder, one or two band-limited oscillators.
    const int mode = e.pn[ep::FilterMode];
    const bool ladderMode = mode == 1 || mode == 2 || mode == 8;
    const bool ladder = e.analogFilter && ladderMode;
    const bool dual = e.osc3FilterMod > 1.0e-4f || e.osc2Mix > 0.01f || o1.shape > 5 || s.osc3Mute;
    if (! dual && s.analog[1].shape > 5)
        s.analog[1].shape = 0;
    s.alternateOutput = 0;
    if (e.analogFilter && (mode == 3 || mode == 6))
    {
        renderCode = -3;
        s.alternateOutput = 1;
    }
    else if (ladder)
        renderCode = dual ? -4 : -2;
    else
        renderCode = dual ? -3 : 5;

    s.ladderOutput = mode == 1 ? 3 : (mode == 2 ? 1 : 0);
    for (float& l : s.ladder)
        l = 0.0f;
    s.ladderPrevious = 0.0f;
    if (ladder && resonanceOffset + e.pv[ep::Resonance] > 0.98f)
    {
        s.ladder[0] = s.ladder[3] = 2.0f;
        s.ladder[1] = 0.0f;
        filter[0].band = 0.0f;
    }
}

void KalixVoice::analogPreAttack (float amount) noexcept
{
    synth.integrator = amount;
    synth.osc3Integrator = amount;
    filter[0].band = filter[0].band2 = amount;
}

//==============================================================================
namespace
{
// The per-tick part of one band-limited oscillator: its step and its shape parameter p.
void tickOscillator (AnalogOscillator& o, float newStep, float p, float maxIncrement, float lowRate) noexcept
{
    if (o.shape == 3 || o.shape == 4)
        newStep *= std::exp ((p - 0.5f) * lnTwelfth);
    newStep = newStep < maxIncrement ? newStep : maxIncrement;
    if (! (newStep > 0.0f))
        newStep = 0.0f;
    // Slow oscillators follow the pitch at once; others change their step at the period end.
    if (lowRate > o.step)
        o.step = newStep;
    o.stepTarget = newStep;

    switch (o.shape)
    {
        case 0:
        case 1:
        {
            float s = p < 0.0f ? 1.0f : 1.0f + p * p * o.pulseMinimum;
            if (o.step * s > maxIncrement)
                s = o.step > 0.0f ? maxIncrement / o.step : 1.0f;
            o.stretch = s;
            if (o.shape == 1)
                o.spacing = 0.5f / s;
            break;
        }
        case 2: o.width = clampTo (p, o.pulseMinimum, 1.0f - o.pulseMinimum); break;
        case 4: o.width = 0.5f; break;
        case 5: o.superAmount = clampTo (p, 0.0f, 1.0f) * clampTo (p, 0.0f, 1.0f); break;
        default: break;
    }
}

// A square's event at fraction a of the sample: a flip inside the period, or at its end a new
// period that starts high. A hard-synced square flips every spacing up to the end of the period,
// a pulse once, at its width.
inline void squareEvent (AnalogOscillator& o, int n, float a, bool synced) noexcept
{
    if (o.nextEvent < 1.0f)
    {
        addBandLimitedImpulse (o.ring, n, a, -o.level);
        o.level = -o.level;
        o.nextEvent = synced ? std::fmin (o.nextEvent + o.spacing, 1.0f) : 1.0f;
    }
    else
    {
        o.step = o.stepTarget;
        o.phase -= 1.0f;
        if (o.level < 0.0f)
        {
            addBandLimitedImpulse (o.ring, n, a, -o.level);
            o.level = -o.level;
        }
        o.nextEvent = synced ? o.spacing : o.width;
    }
}

// The events of one band-limited oscillator whose phase has just advanced by a sample, written
// into its ring.
void oscillatorEvents (AnalogOscillator& o, int n, const float* superDetune) noexcept
{
    const float step = o.step > 0.0f ? o.step : 1.0f;
    // Bounded: at most one period per sample, and a few intermediate events inside it.
    for (int guard = 0; guard < 16 && o.phase > o.nextEvent; ++guard)
    {
        const float e = o.phase - o.nextEvent;
        const float a = e / step;
        switch (o.shape)
        {
            case 0: // hard-synced saw
                if (o.nextEvent < 1.0f)
                {
                    addBandLimitedImpulse (o.ring, n, a, 1.0f);
                    o.nextEvent += o.spacing;
                    if (o.nextEvent >= 1.0f)
                    {
                        o.level = 1.0f - (o.nextEvent - 1.0f) / o.spacing;
                        o.nextEvent = 1.0f;
                    }
                }
                else
                {
                    o.step = o.stepTarget;
                    o.phase -= 1.0f;
                    addBandLimitedImpulse (o.ring, n, a, o.level);
                    const float s = o.stretch;
                    o.level = 1.0f;
                    o.spacing = 1.0f / s;
                    o.nextEvent = 1.0f / s;
                    o.slope = -o.step * s;
                }
                break;

            case 1: squareEvent (o, n, a, true); break; // hard-synced square

            case 3: // saw
                o.step = o.stepTarget;
                o.phase -= 1.0f;
                addBandLimitedImpulse (o.ring, n, a, 1.0f);
                o.slope = -o.step;
                o.nextEvent = 1.0f;
                break;

            case 5: // seven detuned saws
            {
                addBandLimitedImpulse (o.ring, n, a, superSawImpulse);
                if (o.nextEvent >= 1.0f)
                {
                    o.step = o.stepTarget;
                    o.phase -= 1.0f;
                    o.slope = -(0.072f * o.superAmount + 2.0f) * o.step;
                    for (float& sp : o.superPhase)
                        if (sp >= 1.0f)
                            sp -= 1.0f;
                }
                else if (o.firing >= 0)
                    o.superPhase[o.firing] += superDetune[o.firing] * o.superAmount + 1.0f;
                o.nextEvent = 1.0f;
                o.firing = -1;
                for (int k = 0; k < 6; ++k)
                    if (o.superPhase[k] < o.nextEvent)
                    {
                        o.nextEvent = o.superPhase[k];
                        o.firing = k;
                    }
                break;
            }

            default: squareEvent (o, n, a, false); break; // 2 and 4: pulse
        }
    }
    if (! (o.phase <= 2.0f && o.phase >= -1.0f))
        o.phase = 0.0f; // a broken step: restart the period rather than run away
}

// An oscillator's phase, step, next event and slope in locals for a run; the events go through
// the oscillator itself.
struct OscillatorRun
{
    AnalogOscillator& o;
    float phase, step, nextEvent, slope;

    explicit OscillatorRun (AnalogOscillator& oscillator) noexcept
        : o (oscillator), phase (oscillator.phase), step (oscillator.step), nextEvent (oscillator.nextEvent), slope (oscillator.slope)
    {
    }

    // One sample: the phase advances, and the rare sample with an event (or a broken phase)
    // takes the full step.
    __attribute__ ((always_inline)) void advance (int n, const float* superDetune) noexcept
    {
        phase += step;
        if (! (phase > nextEvent) && phase <= 2.0f && phase >= -1.0f)
            return;
        o.phase = phase;
        oscillatorEvents (o, n, superDetune);
        phase = o.phase;
        step = o.step;
        nextEvent = o.nextEvent;
        slope = o.slope;
    }

    void flush() const noexcept
    {
        o.phase = phase;
        o.step = step;
        o.nextEvent = nextEvent;
        o.slope = slope;
    }
};

// A wavetable oscillator of the dual forms (shape 6): the wave chosen at each wrap, no crossfade.
inline float stepTableOscillator (AnalogOscillator& o, const SynthVoiceState& s, float position) noexcept
{
    if (s.wave == nullptr)
        return 0.0f;
    o.tablePhase += o.tableIncrement;
    if (o.tablePhase >= cycle || o.tableWave == nullptr)
    {
        while (o.tablePhase >= cycle)
            o.tablePhase -= cycle;
        o.tableMip = SynthRenderers::mipLevelFor (o.tableIncrement);
        o.tableWave = SynthRenderers::waveAt (s.wave, o.tableMip, (int) (clampTo (position, 0.0f, 1.0f) * 127.999f));
    }
    const int32_t d = o.tablePhase >> o.tableMip;
    return SynthRenderers::readWave (o.tableWave, d >> 15, d & 0x7FFF, s.aliasing);
}
} // namespace

//==============================================================================
// The analog tick, after the voice's control tick.
static void tickAnalog (KalixVoice& v, bool dual, bool ladder)
{
    SynthVoiceState& s = v.synth;
    const float limit = v.maxIncrement;
    tickOscillator (s.analog[0], s.incrementScale * 0.5f * v.increment, v.paramA, limit, s.lowRateThreshold);
    if (dual)
        tickOscillator (s.analog[1], s.osc2Ratio * 0.5f * v.increment, v.paramB, limit, s.lowRateThreshold);
    for (int i = 0; i < (dual ? 2 : 1); ++i)
    {
        AnalogOscillator& o = s.analog[i];
        if (o.shape >= 6)
        {
            const float inc = 67108864.0f * o.stepTarget;
            o.tableIncrement = inc < 33554432.0f ? (inc > 0.0f ? (int32_t) inc : 0) : 0x2000000;
        }
    }
    if (std::fabs (s.integrator) < 1.0e-8f)
        s.integrator = 1.0e-8f;
    if (std::fabs (s.osc3Integrator) < 1.0e-8f)
        s.osc3Integrator = 1.0e-8f;

    // Oscillator 3's slope and (for its triangle) a high-pass that follows the pitch.
    s.osc3Slope = s.osc3Wave == 0 ? -0.5f * s.osc3Level * v.increment : 0.0f;
    s.osc3Highpass = s.osc3Wave == 2 ? std::fmin (s.highpass, 1.0f - v.increment) : s.highpass;

    SynthVoiceState::noiseAdvance (s.noise);

    if (ladder)
    {
        // The ladder takes the tick's cutoff limited to 3.25 and the damping before the
        // two-pole filter's stability rule. The tick has just computed this exponential.
        const float x = v.cutoffExp (v.keyTracking * v.lastPitch + v.cutoffDestination);
        float d = 0.95f - v.resonanceDestination;
        if (d < 0.15f)
            d = v.resonanceLevel + std::fmax (d, x > 1.0f ? 0.0f : (x - 1.0f) * 0.05f);
        d = std::fmin (d, 1.0f);
        const float cutoff = std::fmin (x, 3.25f);
        v.lowCoefficient = cutoff;
        v.bandCoefficient = 3.25f;
        const auto c = ladderCoefficients (std::isfinite (cutoff) ? cutoff : 3.25f, d);
        s.ladderCoefficient = c.g;
        s.ladderFeedback = c.k;
    }
}

// Oscillator 3 and its sub-octave on a run's locals: impulses at every wrap, a leaky integrator.
struct Oscillator3Run
{
    SynthVoiceState& s;
    float phase, integrator;
    int32_t counter;
    const float highpass, slope, level, subOctave;
    const int32_t wave;

    explicit Oscillator3Run (SynthVoiceState& state) noexcept
        : s (state), phase (state.osc3Phase), integrator (state.osc3Integrator), counter (state.osc3Counter), highpass (state.osc3Highpass),
          slope (state.osc3Slope), level (state.osc3Level), subOctave (state.subOctave), wave (state.osc3Wave)
    {
    }

    __attribute__ ((always_inline)) float step (float increment, int n) noexcept
    {
        phase += increment;
        if (phase > 1.0f)
        {
            phase -= 1.0f;
            if (phase >= 1.0f)
                phase = 0.0f;
            const float a = increment > 0.0f ? phase / increment : 0.0f;
            const float l = level, x = subOctave;
            float impulse;
            if (wave == 0)
                impulse = counter == 0 ? l + x : (counter == 2 ? l - x : 0.0f);
            else
            {
                const float h = wave == 1 ? 0.5f * l : l;
                impulse = counter == 0 ? h + x : (counter == 2 ? h - x : -h);
                if (wave == 2)
                    impulse *= 1.5f;
            }
            if (impulse != 0.0f)
                addBandLimitedImpulse (s.osc3Ring, n, a, impulse);
            counter = (counter + 1) & 3;
        }
        integrator = highpass * integrator + s.osc3Ring[n] + slope;
        s.osc3Ring[n] = 0.0f;
        return integrator;
    }

    void flush() const noexcept
    {
        s.osc3Phase = phase;
        s.osc3Integrator = integrator;
        s.osc3Counter = counter;
    }
};

// A run of samples without a control tick or countdown event, the voice's state in locals.
// countdown is the tick countdown at the run's first sample (the rings are indexed by it).
template <bool dual, bool ladder>
static void renderAnalogRun (KalixVoice& v, float* buffer, int numSamples, int countdown) noexcept
{
    SynthVoiceState& s = v.synth;
    const float filterModDepth = v.element->osc3FilterMod;
    const float increment = v.increment;
    const float noiseLevel = s.noiseLevel, highpass = s.highpass, osc1Level = s.osc1Level, osc2Level = s.osc2Level2;
    const bool osc3Mute = s.osc3Mute != 0;
    const bool preStages = v.anyStages && v.stagesFirst, postStages = v.anyStages && ! v.stagesFirst;
    uint32_t noise = s.noise;
    float integrator = s.integrator;
    AnalogOscillator& o1 = s.analog[0];
    AnalogOscillator& o2 = s.analog[1];
    OscillatorRun r1 (o1), r2 (o2);
    Oscillator3Run r3 (s);

    // The ladder, or the voice filter.
    float st[4] = { s.ladder[0], s.ladder[1], s.ladder[2], s.ladder[3] };
    float previous = s.ladderPrevious;
    const float ladderG = s.ladderCoefficient, ladderK = s.ladderFeedback;
    const int ladderOutput = s.ladderOutput;
    KalixVoice::FilterState f = v.filter[0];
    const float bandC = v.bandCoefficient, lowC = v.lowCoefficient, stage2C = v.stage2Coefficient, damp = v.damping;
    const FilterOutput out = filterOutputOf (v);
    const bool complemented = v.complement != 0;
    const bool alternate = s.alternateOutput != 0;

    float gainL = v.gainL, gainR = v.gainR;
    const float stepL = v.gainStepL, stepR = v.gainStepR;

    for (int i = 0; i < numSamples; ++i)
    {
        const int n = (countdown - i) & 31;

        float x = (SynthVoiceState::noiseValue (noise) - 128.5f) * noiseLevel;
        SynthVoiceState::noiseMultiply (noise);

        if constexpr (! dual)
        {
            r1.advance (n, s.superDetune);
            x += integrator; // the output is the value before this sample's update
            integrator = (r1.slope + o1.ring[n]) * osc1Level + highpass * integrator;
            o1.ring[n] = 0.0f;
            const float o3 = r3.step (increment, n);
            if (r3.wave == 2)
                integrator += o3 * increment;
            else
                x += o3;
        }
        else
        {
            float tables = 0.0f;
            if (o1.shape < 6)
            {
                r1.advance (n, s.superDetune);
                integrator += (r1.slope + o1.ring[n]) * osc1Level;
            }
            else
                tables += stepTableOscillator (o1, s, v.paramA) * osc1Level;
            if (o2.shape < 6)
            {
                r2.advance (n, s.superDetune);
                integrator += (r2.slope + o2.ring[n]) * osc2Level;
            }
            else
                tables += stepTableOscillator (o2, s, v.paramB) * osc2Level;
            x += integrator + tables;
            integrator *= highpass;
            o1.ring[n] = o2.ring[n] = 0.0f;
            const float o3 = r3.step (increment, n);
            if (! osc3Mute)
            {
                if (r3.wave == 2)
                    integrator += o3 * increment;
                else
                    x += o3;
            }
        }

        float unused = 0.0f;
        if (preStages)
            for (int k = 0; k < 3; ++k)
                v.stages[k](x, unused, v.stageData[k]);

        float y;
        if constexpr (ladder)
        {
            float g = ladderG;
            if constexpr (dual)
                g = clampTo ((r3.integrator * filterModDepth + 1.0f) * g, 0.0f, 1.0f);
            ladderStepOn (st, previous, x, g, ladderK);
            y = ladderOutput == 3 ? st[3] : (ladderOutput == 1 ? st[1] : (ladderOutput == 0 ? st[0] : st[2]));
        }
        else if constexpr (dual)
        {
            // The voice filter with a second, damped two-pole section; the cutoff steps down in
            // the second half of each oscillator-3 cycle unless the alternative output is on.
            const float low = (alternate || r3.phase < 0.5f) ? lowC : lowC * (1.0f - filterModDepth);
            f.high = damp * f.band - x - f.prev + f.low;
            f.prev = x;
            f.band = f.band - bandC * f.high;
            f.low = f.low + low * f.band;
            const float dampOut = alternate ? 0.8f * damp + 0.08f : 1.0f;
            const float g2 = alternate ? std::fmin (1.2f * filterModDepth * lowC, 1.0f) : stage2C;
            const float high2 = f.band2 * dampOut - f.low + f.low2;
            f.band2 -= high2 * g2;
            f.low2 += f.band2 * g2;
            const float o = alternate ? high2 : filterOutput (out, f);
            y = complemented ? 2.0f * x - o : o;
        }
        else
        {
            f.step (x, bandC, lowC, damp, stage2C, true);
            const float o = filterOutput (out, f);
            y = complemented ? 2.0f * x - o : o;
        }

        if (postStages)
            for (int k = 0; k < 3; ++k)
                v.stages[k](y, unused, v.stageData[k]);

        gainL += stepL;
        gainR += stepR;
        buffer[2 * i] += gainL * y;
        buffer[2 * i + 1] += gainR * y;
    }

    s.noise = noise;
    s.integrator = integrator;
    r1.flush();
    if constexpr (dual)
        r2.flush();
    r3.flush();
    if constexpr (ladder)
    {
        for (int k = 0; k < 4; ++k)
            s.ladder[k] = st[k];
        s.ladderPrevious = previous;
    }
    else
        v.filter[0] = f;
    v.gainL = gainL;
    v.gainR = gainR;
}

template <bool dual, bool ladder>
void KalixVoice::renderAnalogVoice (float* buffer, int numSamples) noexcept
{
    if (! beginGeneratorFrame (buffer, numSamples, false))
        return;
    for (int i = 0; i < numSamples;)
    {
        const bool ticks = tickCountdown <= 0;
        const int run = beginRun (numSamples - i, false);
        if (ticks)
            tickAnalog (*this, dual, ladder);
        renderAnalogRun<dual, ladder> (*this, buffer + 2 * i, run, tickCountdown);
        i += run;
        endRun (run, false);
    }
}

void KalixVoice::renderAnalog (float* buffer, int numSamples) noexcept { renderAnalogVoice<false, false> (buffer, numSamples); }

void KalixVoice::renderAnalogLadder (float* buffer, int numSamples) noexcept { renderAnalogVoice<false, true> (buffer, numSamples); }

void KalixVoice::renderAnalogDual (float* buffer, int numSamples) noexcept { renderAnalogVoice<true, false> (buffer, numSamples); }

void KalixVoice::renderAnalogDualLadder (float* buffer, int numSamples) noexcept { renderAnalogVoice<true, true> (buffer, numSamples); }
