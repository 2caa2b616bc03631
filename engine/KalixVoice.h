#pragma once

#include "engine/Modulation.h"
#include "engine/SynthVoiceState.h"

#include <cmath>
#include <cstdint>

class KalixElement;
struct EngineSharedState;

// One sounding note of one element. A plain record: the engine owns 96 of them, claims one per
// note, fills it at voice start and calls the renderer of its render code once per segment.
// The expensive work (envelopes, modulation, pitch to increment, filter coefficients) runs in a
// control tick every 32 samples; the per-sample path only reads, filters and ramps the gains.
//
// Audio thread only.
struct alignas (64) KalixVoice
{
    static constexpr int numModulationSlots = 16;
    static constexpr int tickLength = 32;

    // Extra stages (shaper, equalisers): (left in/out, right in/out, stage data).
    using ExtraStage = void (*) (float& left, float& right, void* data);

    struct Channel
    {
        int32_t exponent = 0;
        float value = 0.0f;
        float delta = 0.0f;
    };

    // The state-variable filter over a lane type: float for one channel, a vector of floats for
    // channels side by side (element-wise IEEE operations, so every lane computes what the scalar
    // form computes).
    template <typename V>
    struct FilterLanes
    {
        V low {}, band {}, high {}, prev {}, low2 {}, band2 {};

        // Filters' states side by side: `lanes (member)` gathers one member of each into its lanes.
        template <typename Gather>
        static FilterLanes gathered (Gather lanes) noexcept
        {
            FilterLanes f;
            f.low = lanes (&FilterLanes<float>::low);
            f.band = lanes (&FilterLanes<float>::band);
            f.high = lanes (&FilterLanes<float>::high);
            f.prev = lanes (&FilterLanes<float>::prev);
            f.low2 = lanes (&FilterLanes<float>::low2);
            f.band2 = lanes (&FilterLanes<float>::band2);
            return f;
        }

        // One sample of the state-variable filter, with the optional second low-pass stage.
        void step (V x, V bandCoefficient, V lowCoefficient, V damping, V g, bool withStage2) noexcept
        {
            // The inputs' sum first: it does not wait on the state, so each sample's chain of
            // dependent steps through `band` is one add shorter.
            high = damping * band - (x + prev) + low;
            prev = x;
            band = band - bandCoefficient * high;
            low = low + lowCoefficient * band;
            if (withStage2)
            {
                band2 = band2 - (band2 - low + low2) * g;
                low2 = low2 + g * band2;
            }
        }
    };
    using FilterState = FilterLanes<float>;

    struct Biquad
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, spare = 0.0f, w1 = 0.0f, w2 = 0.0f;
    };

    struct Shaper
    {
        float q2 = 0.0f, q1 = 0.0f, q0 = 0.0f;
        float invPositiveGain = 1.0f, positiveGain = 1.0f, invNegativeGain = 1.0f, negativeGain = 1.0f;
        float knee = 0.0f, upperLimit = 1.0f;
        float drive = 0.0f, currentDrive = 0.0f, asymmetry = 0.0f, previous = 0.0f;
    };

    enum State : int32_t
    {
        gateHeld = 0,
        releasing = 1,
        fastRelease = 2,
        freeState = 3
    };

    // The envelopes enterEnvelopeStage sets up.
    enum Envelope : int
    {
        pitchEnvelope = 1,
        filterEnvelope = 3,
        ampEnvelope = 4
    };

    // The envelopes' stages. Each stage stores the one after it (pitchNext, filterNext, ampNext),
    // which the control tick enters when the stage ends.
    enum PitchStage : int
    {
        pitchToLevel2 = 0, // linear ramps from the start level through levels 2 and 3
        pitchToLevel3 = 1,
        pitchToSustain = 2,
        pitchSustain = 3,
        pitchRelease = 4, // a ramp to level 5
        pitchEnd = 5      // and later stages: level 5 held
    };
    enum FilterStage : int
    {
        filterLegatoAttack = -1, // the attack of a legato continuation, with its extra time
        filterAttack = 0,
        filterDecay = 1,
        filterSustain = 2, // the sustain slope
        filterRelease = 3,
        filterAfterRelease = 4 // and later stages: a release
    };
    enum AmpStage : int
    {
        ampLegatoAttack = -1,
        ampSpike = 0, // a click above the peak that falls into the decay
        ampAttack = 1,
        ampDecay = 2,
        ampSustain = 3,
        ampRelease = 4,
        ampFastRelease = 5, // a stolen voice
        ampDecayTimeRelease = 6,
        ampAfterRelease = 7 // and later stages: a release
    };

    // A threshold no envelope level reaches, and the duration of a pitch stage that holds.
    static constexpr float noThreshold = 256.0f;
    static constexpr float heldDuration = 1.0e10f;

    //==========================================================================
    // Hot fields first: what every block and control tick of a sample voice reads or writes,
    // packed together up to the modulation slots. At small host blocks a voice's state has left
    // the first-level cache by its next block, so each line this part spans is a miss per voice
    // per block. What only starts, releases, stage changes and the generators use comes after.

    // Common frame
    int32_t renderCode = 0;
    int32_t startDelay = 0;
    int32_t tickCountdown = 0;
    int32_t state = freeState;
    // Countdowns every run checks (the re-pitch and deferred note-off they serve are below).
    int32_t repitchCountdown = -1;
    int32_t releaseCountdown = 0;
    uint8_t startPending = 0;
    uint8_t stagesFirst = 0;
    uint8_t anyStages = 0;   // skips the three no-op calls while every stage is off
    uint8_t randomSlots = 0; // a slot in use draws random numbers in the tick (slotsChanged)
    uint8_t outputKind = 0;  // the FilterOutput output[0] points at (setupFilterMode)
    // Model 14 (line glide): the engine model at start (its line element is below).
    int32_t engineModel = 0;

    // Sample reader
    const uint8_t* data = nullptr;
    int32_t readPosition = 0, endPosition = 0, loopLength = 0, step = 0;
    Channel channel[2];
    float pendingLoopPitch = 0.0f;
    float phase = 0.0f, increment = 0.0f;
    float paramA = 0.0f, paramB = 0.0f;

    // Filter
    float bandCoefficient = 0.0f, lowCoefficient = 0.0f, stage2Coefficient = 0.0f, damping = 0.0f;
    FilterState filter[2];
    uint32_t complement = 0;
    const float* output[2] { &zeroWord, &zeroWord };
    float resonanceCeiling = 0.77f;

    // Amplitude
    float amplitudeModulation = 1.0f;
    float pan = 0.5f;
    float gainL = 0.0f, gainStepL = 0.0f, gainR = 0.0f, gainStepR = 0.0f;
    float resonanceLevel = 0.0f;
    uint32_t bandFollowsCutoff = 1;
    float stage2Scale = 0.63f;

    // Control: smoothed element values
    float cutoffBase = 0.0f, cutoffEnvelopeAmount = 0.0f, resonanceBase = 0.0f, keyTracking = 0.0f;
    float levelBase = 0.0f, panBase = 0.5f, paramABase = 0.0f, paramBBase = 0.0f, pitchOffsetBase = 0.0f;
    float glideBase = 1.0f;
    int32_t smoothingCountdown = 0;

    // Pitch (natural-log units)
    float currentPitch = 0.0f, targetPitch = 0.0f, glideCoefficient = 1.0f, totalPitch = 0.0f;
    float sweep = 0.0f, sweepTarget = 0.0f;
    const float* bendValue = &zeroWord;
    float baseLogRate = 0.0f, maxIncrement = 1.0f;
    float lastPitch = 0.0f; // before the exponential: modulation source 5

    // The last exponential a tick computed and its argument: a held note without modulation asks
    // for the same one every tick. Any pair is valid, so a reused voice keeps it.
    struct LastExp
    {
        float argument = 0.0f, value = 1.0f;
        float operator() (float x) noexcept
        {
            if (x != argument) // NaN never matches, so it is computed every time
            {
                argument = x;
                value = std::exp (x);
            }
            return value;
        }
    };
    LastExp incrementExp, cutoffExp;
    float pitchDestination = 0.0f, cutoffDestination = 0.0f, resonanceDestination = 0.0f;
    // The model-14 line glide's pitch position (its other values are below); it stays 1.0 for
    // every other voice, so its term vanishes.
    float pitchGlidePosition = 1.0f;

    // Pitch envelope
    float pitchLevel = 0.0f, pitchSlope = 0.0f, pitchElapsed = 0.0f, pitchDuration = heldDuration, pitchRate = 1.0f;
    int32_t pitchNext = 0;
    // Filter envelope
    float filterLevel = 0.0f, filterCoefficient = 0.0f, filterTarget = 0.0f;
    float filterUpper = noThreshold, filterLower = -noThreshold, filterPeak = 0.0f;
    int32_t filterNext = 0;
    // Amplitude envelope
    float ampLevel = 0.0f, ampCoefficient = 0.0f, ampTarget = 0.0f;
    float ampUpper = noThreshold, ampLower = -noThreshold, ampPeak = 0.0f;
    int32_t ampNext = 0;
    uint8_t spike = 0;

    // Voice LFO
    float lfoValue = 0.0f, lfoRate = 0.0f, lfoRateModulation = 1.0f;
    LfoState lfo;

    // Global LFO values of the current segment, two floats per tick.
    const float* globalLfoBlock = nullptr;
    const float* globalLfoRead = nullptr;
    const float* globalLfoEnd = nullptr;
    float globalLfo[2] {};

    // Note (also modulation sources)
    float velocity = 0.0f, keyPitch = 0.0f, key = 0.0f, glideTarget = 0.0f, tuningOffset = 0.0f;
    float randomValue = 0.0f;
    float sustainSnapshot = 0.0f, pressureSnapshot = 0.0f, softSnapshot = 0.0f;

    int32_t modulationStamp = 0;
    KalixElement* element = nullptr;
    int32_t modulationVersion = 0;

    // Extra stages: the entries and the values each tick moves.
    ExtraStage stages[3] {}; // first equaliser, second equaliser, shaper
    float driveTarget = 0.0f, eqFrequencyTarget[2] {};
    float driveModulated = 0.0f, eqFrequencyModulated[2] {}; // destinations 13-15

    // Modulation slots
    float spareWord = 0.0f; // unconfigured slots read and write here
    // Destinations that only other renderers read (parameter B, wave width/spread/detune).
    float waveWidth = 0.0f, waveSpread = 0.0f, waveDetune = 0.0f;
    int32_t slotCount = 0;
    ModOperator slots[numModulationSlots];

    //==========================================================================
    // Colder fields.
    uint32_t noteId = 0;

    // Offsets fixed at start
    float paramAOffset = 0.0f, resonanceOffset = 0.0f, cutoffOffset = 0.0f, levelFactor = 1.0f, panOffset = 0.0f;

    // Model-14 line glide (its pitch position is above)
    float levelGlide = 1.0f, levelGlideRate = 0.0f, levelGlideFloor = 0.0f;
    float pitchGlideRate = 0.0f;
    uint8_t glideFlag = 0;

    int32_t contentReference = 0;
    int32_t noteCounterValue = 0;
    int32_t unisonIndex = 0;
    float noteLevel = 1.0f;
    int32_t velocityByte = 0;

    // Extra stages' data and equaliser settings
    void* stageData[3] {};
    float eqFrequency[2] {}, eqGainTarget[2] {}, eqGain[2] {};
    float eqQ[2] {}, eqOutputGain[2] {};
    Shaper shaper;
    Biquad biquads[4];

    // Re-pitch and deferred note-off (their countdowns are with the common frame)
    float repitchKey = 0.0f;
    int32_t repitchCents = 0, repitchVelocity = 0, repitchMode = 0;
    int32_t repitchGlobal3 = 0;
    float repitchSustain = 0.0f, repitchPressure = 0.0f, repitchSoft = 0.0f;
    int32_t releaseKey = -1, releaseFlag = 0, releaseVelocity = 0;
    float releaseGlideTarget = -200.0f;
    float glideOrigin = -200.0f;
    uint8_t glideOriginValid = 0, lineStart = 0;

    // Engine values voice set-ups read.
    const EngineSharedState* shared = nullptr;
    // Model 14: element 0, which holds the line settings.
    const KalixElement* lineElement = nullptr;

    static inline float zeroWord = 0.0f;

    //==========================================================================
    void init() noexcept;

    // Renderers, one per render code; each adds into the interleaved stereo buffer.
    void render (float* buffer, int numSamples) noexcept;
    void renderDeltaMono (float* buffer, int numSamples) noexcept;
    void renderDeltaMonoLowPass (float* buffer, int numSamples) noexcept;
    void renderPcm16Mono (float* buffer, int numSamples) noexcept;
    void renderFloatMono (float* buffer, int numSamples) noexcept;
    void renderDeltaStereoFourPole (float* buffer, int numSamples) noexcept;
    void renderDeltaStereo (float* buffer, int numSamples) noexcept;
    void renderPcm16StereoFourPole (float* buffer, int numSamples) noexcept;
    void renderPcm16Stereo (float* buffer, int numSamples) noexcept;
    void renderFloatStereo (float* buffer, int numSamples) noexcept;
    void renderDeltaStereoPlain (float* buffer, int numSamples) noexcept;
    void renderDeltaStereoFade (float* buffer, int numSamples) noexcept;

    // Renders two voices of one element into the same buffer side by side, leaving exactly what
    // a.render() and then b.render() would; false, rendering nothing, where the two cannot go
    // together (different renderers or filter outputs, a generator, a pending countdown, a tick
    // that draws random numbers).
    static bool renderPair (KalixVoice& a, KalixVoice& b, float* buffer, int numSamples) noexcept;
    // Four voices of one element side by side (stereo: two pairs whose filters run interleaved;
    // mono: one voice per vector lane), leaving exactly
    // what a, b, c and d rendered one after the other would; false, rendering nothing, where the
    // four cannot go together.
    static bool renderQuad (KalixVoice& a, KalixVoice& b, KalixVoice& c, KalixVoice& d, float* buffer, int numSamples) noexcept;

    // The 32-sample control tick; returns the right gain step.
    float controlTick() noexcept;
    void serviceCountdowns() noexcept
    {
        if (repitchCountdown >= 0 || releaseCountdown > 0)
            serviceCountdownsSlow();
    }
    void serviceCountdownsSlow() noexcept;
    void refreshFromElement() noexcept;
    // Whoever changes the modulation slots or their count calls this: the pairing check reads
    // its summary instead of every slot in use.
    void slotsChanged() noexcept;
    float evaluateAmplitudeModulation() noexcept;
    float evaluateStartModulation (float base) noexcept;

    // Sets up a stage of one envelope (Envelope); fastAttack makes the amplitude attack instant.
    void enterEnvelopeStage (int envelope, int stage, bool fastAttack) noexcept
    {
        switch (envelope)
        {
            case pitchEnvelope: enterPitchStage (stage); break;
            case filterEnvelope: enterFilterStage (stage); break;
            case ampEnvelope: enterAmpStage (stage, fastAttack); break;
            default: break;
        }
    }
    void enterPitchStage (int stage) noexcept;
    void enterFilterStage (int stage) noexcept;
    void enterAmpStage (int stage, bool fastAttack) noexcept;
    void release() noexcept;
    // Model 14's release: a level fade and, with a target, a pitch glide (element 0's settings).
    void releaseLine() noexcept;
    // The line settings of element 0 for a velocity: the clamped glide time (2x, softened above
    // 0.4, at least 0.18) of the slow or fast side, and the pitch glide time.
    static float lineTime (float x) noexcept;
    static float fadeLevelToPosition (float level) noexcept;
    static float fadeCurveAt (float position) noexcept;
    // The key (semitones from 60) the voice sounds now, its line glide included.
    float soundingKey() const noexcept;
    void repitch (float key, int cents, int velocity, int mode) noexcept;
    void computePeaks() noexcept;

    // Reader set-up over a zone record and its sample data (sizes already checked by the
    // archive); false leaves the voice without data.
    bool setupSampleReader (const uint8_t* zone, const uint8_t* sample, float startAmount, float engineSampleRate, int transpose,
                            int filterMode, int engineModel) noexcept;
    void wrapDeltaLoop() noexcept;

    // Filter mode set-up (element parameter 103): outputs, ceiling, complement, form.
    void setupFilterMode (int mode) noexcept;

    // Extra stages
    void setupShaper (float drive, float asymmetry, float knee) noexcept;
    void setupFirstEqualiser (float freq, float gain, float q, float outputGain, float sampleRate, bool reset) noexcept;
    void setupSecondEqualiser (float freq, float gain, float q, float outputGain, float sampleRate, bool reset) noexcept;
    void setupExtraStages (float sampleRate) noexcept;

    // Decoding, shared with the tests.
    static float decodePcm16 (int16_t s) noexcept;
    // Decodes one delta code with the channel's exponent (updated) and returns the delta.
    static float decodeDelta (uint8_t code, int32_t& exponent) noexcept;
    static int32_t clampExponent (int32_t e) noexcept { return e < 0 ? 0 : (e > maxExponent ? maxExponent : e); }
    static constexpr int32_t maxExponent = 15; // the largest exponent whose deltas stay exact

    float envelopeTimeScale() const noexcept;

    //==========================================================================
    // Synthesis generators (KalixRenderersSynth.cpp, KalixRenderersAnalog.cpp): the drawbar
    // organ (code 1), FM (4), wavetable (3, 33, 32) and analog oscillators (5, -2, -3, -4).
    SynthVoiceState synth;

    // The generator set-up of voice start for element types 1, 3, 4 and 5; false when the start
    // ends there (a drawbar element without its set, or a type without a generator).
    bool setupGenerator (const KalixVoice* voices, int numVoices, float drawbarPercussion) noexcept;
    void setupDrawbar (const uint8_t* set, const KalixVoice* voices, int numVoices, float drawbarPercussion) noexcept;
    void setupFm() noexcept;
    void setupWavetable (const uint8_t* table) noexcept;
    void setupWaveOscillators (int count, float width, float spread, float detune, int pattern, float phaseSpread) noexcept;
    void setupAnalog (const uint8_t* table) noexcept;
    void refreshDrawbarFromElement() noexcept;
    void refreshSynthFromElement() noexcept;
    void refreshAnalogFromElement() noexcept;
    void readWaveOscillator (WaveOscillator& oscillator, float& left, float& right) noexcept;
    void tickWaveOscillators() noexcept;
    // The drawbar part of a note-off: a softer, longer key click.
    void releaseDrawbarClick() noexcept;
    // The pre-attack impulse of an analog voice also starts its oscillator and band states.
    void analogPreAttack (float amount) noexcept;

    void renderDrawbar (float* buffer, int numSamples) noexcept;
    void renderFm (float* buffer, int numSamples) noexcept;
    void renderMultiWave (float* buffer, int numSamples) noexcept;
    void renderWave (float* buffer, int numSamples) noexcept;
    void renderAnalog (float* buffer, int numSamples) noexcept;
    void renderAnalogLadder (float* buffer, int numSamples) noexcept;
    void renderAnalogDual (float* buffer, int numSamples) noexcept;
    void renderAnalogDualLadder (float* buffer, int numSamples) noexcept;
    // The common frame of the generators (start delay, refresh on a changed element); unlike the
    // sample frame it does not need a data pointer.
    bool beginGeneratorFrame (float*& buffer, int& numSamples, bool drawbar) noexcept;
    // The end of one mono generator sample: extra stages, the full filter (with its complement)
    // and the gain ramps, the same value to both sides of frame i.
    void mixMonoSample (float x, float* buffer, int i) noexcept;

private:
    template <int format, int channels>
    struct RunReader;
    template <int form>
    struct StereoPairLanes;
    template <int format, int channels, int form>
    void renderSample (float* buffer, int numSamples) noexcept;
    template <bool dual, bool ladder>
    void renderAnalogVoice (float* buffer, int numSamples) noexcept;
    template <int format, int channels, int form>
    void renderFrom (float* buffer, int numSamples) noexcept;
    // A run starts with the sample's tick check and returns its length; its end counts the
    // countdowns down and services them at its last sample.
    int beginRun (int remaining, bool plain) noexcept;
    // Most runs end with no countdown but the tick's running: that case stays inline.
    void endRun (int run, bool plain) noexcept
    {
        tickCountdown -= run - 1;
        if ((! plain && repitchCountdown >= 0) || releaseCountdown > 0)
            endRunCountdowns (run, plain);
    }
    void endRunCountdowns (int run, bool plain) noexcept;
    template <int format, int channels, int form>
    bool silentRun() const noexcept;
    template <int format, int channels, int form>
    void renderRunAny (float* buffer, int run) noexcept;
    template <typename... Others>
    static bool pairable (const KalixVoice& a, const Others&... others) noexcept;
    template <int format, int channels, int form>
    void renderPairWith (KalixVoice& b, float* buffer, int numSamples) noexcept;
    template <int format, int channels, int form>
    void renderPairFrom (KalixVoice& b, bool startsA, float* bufferA, int countA, bool startsB, float* bufferB, int countB) noexcept;
    template <int format, int channels, int form>
    static void renderRunPair (KalixVoice& a, KalixVoice& b, float* buffer, int numSamples) noexcept;
    template <int format, int form>
    static void renderQuadWith (KalixVoice& a, KalixVoice& b, KalixVoice& c, KalixVoice& d, float* buffer, int numSamples) noexcept;
    template <int format, int form>
    static void renderRunQuad (KalixVoice& a, KalixVoice& b, KalixVoice& c, KalixVoice& d, float* buffer, int numSamples) noexcept;
    template <int format, int form>
    static void renderRunQuadMono (KalixVoice& a, KalixVoice& b, KalixVoice& c, KalixVoice& d, float* buffer, int numSamples) noexcept;
    // A run of samples without a control tick or countdown event, the voice's state in locals.
    template <int format, int channels, int form, bool withStages, bool silent>
    void renderRun (float* buffer, int numSamples) noexcept;
    // Counts down the start delay; false while the voice has not started in this block.
    bool consumeStartDelay (float*& buffer, int& numSamples) noexcept
    {
        if (startDelay != 0)
        {
            if (startDelay < 0 || startDelay >= numSamples)
            {
                // A negative delay (waiting for the note-off) keeps counting down: it measures how
                // long the key is held. It stops well before it could overflow.
                if (startDelay > 0 || startDelay > -(1 << 30))
                    startDelay -= numSamples;
                return false;
            }
            buffer += 2 * startDelay;
            numSamples -= startDelay;
            startDelay = 0;
        }

        globalLfoRead = globalLfoBlock;
        return true;
    }
    // Inline (defined in KalixVoice.cpp, its only user): it runs per voice per block.
    inline bool beginFrame (float*& buffer, int& numSamples) noexcept;
    template <int format, int channels>
    void readerStep() noexcept;
    template <int format>
    float decodeAt (int position, int32_t& exponent) const noexcept;
    void runSlots() noexcept;
    void tickExtraStages() noexcept;
};

// The designs and extra-stage entries the voices use.
void designPeakingBiquad (KalixVoice::Biquad& record, float freq, float gain, float q, float outputGain, float sampleRate,
                          bool reset) noexcept;
float shapeSample (const KalixVoice::Shaper& s, float x) noexcept;
void shaperMono (float& left, float& right, void* data);
void shaperMonoOversampled (float& left, float& right, void* data);
void shaperStereo (float& left, float& right, void* data);
void shaperStereoOversampled (float& left, float& right, void* data);
void biquadMono (float& left, float& right, void* data);
void biquadStereo (float& left, float& right, void* data);
void extraStageNone (float& left, float& right, void* data);
