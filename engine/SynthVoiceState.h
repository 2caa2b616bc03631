#pragma once

#include <cstdint>
#include <cstring>

// The sound-generator state of a voice that synthesises instead of replaying a sample: the
// tone-wheel organ, two-operator FM, the wavetable oscillators and the analog oscillators.
// A plain record inside KalixVoice; KalixVoice::init resets it with the rest of the voice.

// One band-limited wavetable oscillator. The phase runs over 2^26 per cycle; the mip level and
// the two crossfaded waves are chosen again only when the phase wraps.
struct WaveOscillator
{
    int32_t phase = 0;
    int32_t increment = 0;
    int32_t mip = 0;
    const uint8_t* waveA = nullptr; // 16-bit samples of the wave
    const uint8_t* waveB = nullptr;
    float weightB = 0.0f, weightA = 1.0f;
    float gainL = 0.0f, gainR = 0.0f;
};

// One analog oscillator (1 or 2): a phase accumulator whose discontinuities go into a 32-sample
// ring of band-limited corrections, integrated together with a constant slope.
struct AnalogOscillator
{
    float phase = 0.0f;
    float step = 0.0f;      // latched per-sample phase step
    float nextEvent = 1.0f; // phase of the next discontinuity
    float level = 1.0f;     // level sign of the pulse and sync shapes
    float spacing = 1.0f;   // sync shapes: phase between intermediate events
    float slope = 0.0f;
    float stepTarget = 0.0f; // the step the oscillator latches at its next period end
    float stretch = 1.0f;
    float width = 0.5f; // pulse shapes: phase of the falling edge
    float pulseMinimum = 0.0f;
    float superAmount = 0.0f; // super-saw: the detune amount p^2
    int32_t shape = 0;
    int32_t firing = -1; // super-saw: the super-oscillator of the next event
    float superPhase[6] { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
    float ring[32] {};
    // Shape 6: the element's wavetable.
    int32_t tablePhase = 0, tableIncrement = 0, tableMip = 0;
    const uint8_t* tableWave = nullptr;
};

struct SynthVoiceState
{
    // Noise: a float whose low 16 mantissa bits hold a multiplicative register.
    static float noiseValue (uint32_t bits) noexcept
    {
        float f;
        std::memcpy (&f, &bits, 4);
        return f;
    }
    static void noiseMultiply (uint32_t& bits) noexcept { bits = (bits & 0xFFFF0000u) | ((bits * 91u) & 0xFFFFu); }
    static void noiseAdvance (uint32_t& bits) noexcept { bits = (bits & 0xFFFF0000u) | ((bits + 1u) & 0xFFFFu); }
    // The register seeded near base (64.0 or 128.0).
    static uint32_t noiseSeed (float base) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &base, 4);
        return bits | 0x3A5Bu;
    }

    //==========================================================================
    // Wave block (wavetable, and the drawbar set's item)
    const uint8_t* wave = nullptr;
    int16_t aliasing = 0;
    int32_t osc2Wave = 0, sync = 0;
    float incrementScale = 1.0f, phaseScale = 67108864.0f;
    float osc2Level = 0.5f, osc2Mix = 1.0e-8f, osc2Phase = 0.0f;
    uint32_t noise = 0;
    int32_t oscCount = 1, pattern = 0, waveStep = 1;
    float widthBase = 0.0f, spreadBase = 0.0f, detuneBase = 0.0f, phaseSpread = 0.0f;
    float width = 0.0f, spread = 0.0f, detune = 0.0f; // this tick's modulated values
    WaveOscillator osc[9];

    //==========================================================================
    // Drawbar tone-wheel block
    int32_t organKey = 60;
    int32_t wheelPosition[3] {}, wheelEnd[3] {}, wheelLength[3] {};
    uint32_t fraction = 0, fractionIncrement = 0;
    int32_t drawbarLevel[9] {}, drawbarTarget[9] {};
    int32_t rampIndex = -1; // the drawbar being ramped; -1 copies every target at once
    uint8_t foldA = 0, foldC = 0, foldD = 0;
    int32_t foldB = 0, shift = 0;
    float percussionLevel = 0.0f, percussionDecay = 1.0f, percussionSplit = 0.0f;
    int32_t percussionWeight[2] {};
    int32_t clickCountdown = 0;
    float clickState = 0.0f, clickCoefficient = 0.0f, clickLevel = 0.0f;
    float outputScale = 7.5e-9f;

    //==========================================================================
    // FM block
    float carrierPhase = 0.0f;
    int32_t operatorPhase[2] {}, operatorIncrement[2] {};
    float operatorFactor[2] {};
    float operator1Level = 0.0f, operator1Index = 0.0f;
    float index = 0.0f, indexTarget = 0.0f, indexRate = 0.0f, indexFactor = 1.0f;
    float fixedIncrement = -1.0f; // per-sample carrier step of the LF carrier; below 0: none

    //==========================================================================
    // Analog block
    AnalogOscillator analog[2];
    float integrator = 0.0f;
    float highpass = 0.0f;
    float osc1Level = 0.0f, osc2Level2 = 0.0f, osc2Ratio = 1.0f;
    float crossModulation = 0.0f;
    float superDetune[6] { -3.0f * 0.0925f, 0.9f * 0.0925f, 2.07f * 0.0925f, -1.1f * 0.0925f, 3.0f * 0.0925f, -1.93f * 0.0925f };
    // Oscillator 3 and the sub-octave.
    float osc3Phase = 0.0f;
    int32_t osc3Counter = 0, osc3Wave = 0;
    float osc3Level = 0.0f, subOctave = 0.0f, osc3Highpass = 0.0f, osc3Slope = 0.0f, osc3Integrator = 0.0f;
    float osc3Ring[32] {};
    float noiseLevel = 0.0f;
    float lowRateThreshold = 0.0f;
    int32_t ladderOutput = 4, alternateOutput = 0;
    uint8_t osc3Mute = 0;
    float ladder[4] {}, ladderPrevious = 0.0f, ladderCoefficient = 0.0f, ladderFeedback = 0.0f;
};
