/*
 * Declares three KFX effects, whose enumerators are the indices that setParameter and
 * getParameterText take. Each process call gets the samples together with the beat position and
 * the silence flag. Filter states, envelopes and phases are members, so they last from one call to
 * the next. Only KFX_Filter takes a modulation source, and only the other two override setTempo.
 */
#pragma once

#include "effects/KFX.h"

// Moving-filter effects: a resonant four-stage ladder with LFO and envelope, a wah pedal and a
// two-formant talk box. All clear the silence flag at once while their tail runs.

enum VintageFilterParameter
{
    // Index 1 has no name here, so the values have a gap: eleven names reach up to index 11. A
    // loop over the parameters must not take the number of names for the number of indices.
    vintageFilterMix = 0,
    vintageFilterCutoff = 2,
    vintageFilterResonance = 3,
    vintageFilterResponse = 4,
    vintageFilterLfoRate = 5,
    vintageFilterLfoDepth = 6,
    vintageFilterEnvDepth = 7,
    vintageFilterEnvMode = 8,
    vintageFilterAttack = 9,
    vintageFilterRelease = 10,
    vintageFilterStereo = 11,
};

class KFX_Filter final : public KFX
{
public:
    KFX_Filter() noexcept;

    void setSampleRate (float rate) override;
    // Keeps the address and not the number, so a later change of the float needs no further call.
    // The float must stay alive until another source or null is set; null is also the initial
    // state.
    void setModulationSource (const float* source) override { pitchSource = source; }
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    float getResonance() const noexcept { return resonance; }
    float getHeldValue() const noexcept { return held; }
    float getFeedbackAmount() const noexcept { return feedbackAmount; }
    float getStageCoefficient() const noexcept { return stageCoefficient; }
    int getEnvelopeStage() const noexcept { return envelopeStage; }

private:
    // The state is kept apart from the arithmetic: runLadder may change the instance it is handed,
    // while tapOf takes it as const and can only read it. stageCoefficient and feedbackAmount are
    // single members of the effect, so they exist once for both entries of ladder.
    struct Ladder
    {
        float previous = 0.0f, s[4] = {}, bandPass = 0.0f, highPass = 0.0f;
    };
    void updateCutoffTarget() noexcept;
    void controlTick (float effectiveResonance, float ceiling) noexcept;
    float runLadder (Ladder& ladder, float u0, float offset) noexcept;
    float tapOf (const Ladder& ladder) const noexcept;

    const float* pitchSource = nullptr;
    float logRate = 0.0f, cutoffTarget = 0.0f, cutoff = 0.0f, resonance = 0.0f, mix = 0.5f;
    int response = 0;
    bool mono = true;
    Ladder ladder[2];
    float stageCoefficient = 0.0f, feedbackAmount = 0.0f;
    float lfoPhase = 0.0f, lfoStep = 0.0f, lfoRate = 0.0f, lfoDepth = 0.0f, held = 0.0f;
    bool sampleAndHold = true;
    float envelope = 0.0f, envelopeDepth = 0.0f, attack = 0.0f, release = 0.0f, energy = 0.0f;
    int envelopeStage = 1, envelopeMode = 0, controlCounter = 1;
};

enum WahPedalParameter
{
    wahPedalMix = 0,
    wahPedalSync = 1,
    wahPedalRate = 2,
    wahPedalDepth = 3,
    wahPedalPedal = 4,
    wahPedalMode = 5,
    wahPedalResonance = 6,
    wahPedalTracking = 7,
};

class KFX_Wah final : public KFX
{
public:
    KFX_Wah() noexcept;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    float getFrequencyCoefficient() const noexcept { return frequency; }

private:
    void updateRates() noexcept;

    bool synced = false;
    // 22050 samples per beat are 120 bpm at 44100 Hz (44100 * 60 / 120).
    float freeRate = 1.0f, freeStep = 0.0f, syncedRate = 0.0f, samplesPerBeat = 22050.0f;
    float mix = 0.5f, depth = 0.0f, pedal = 0.0f, damping = 0.415f, tracking = 0.0f;
    float levelRelease = 0.0f, phaseOffset = 0.0f;
    int mode = 0, controlCounter = 1;
    float phase = 0.0f, levelEnvelope = 0.0f, levelSum = 0.0f;
    float lowest = 0.0f, range = 0.0f, glide = 0.0f, inputCoefficient = 0.0f, frequency = 0.1f;
    float lowPass[2] = {}, a[2] = {}, b2[2] = {};
};

enum TalkBoxParameter
{
    talkBoxMix = 0,
    talkBoxSync = 1,
    talkBoxRate = 2,
    talkBoxDepth = 3,
    talkBoxVowel = 4,
    talkBoxEnvMod = 5,
    talkBoxEnvAttack = 6,
    talkBoxEnvRelease = 7,
};

class KFX_TalkBox final : public KFX
{
public:
    KFX_TalkBox() noexcept;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    float getFormant1() const noexcept { return formant1; }
    float getFormant2() const noexcept { return formant2; }

    static constexpr int vowels = 18;

private:
    void updateRates() noexcept;

    // There is one row more than there are vowels, so an access to row i + 1 stays inside the
    // array for each vowel i from 0 to 17. Unlike the other data members it has no initial value
    // here and must be filled before its first read.
    float table[vowels + 1][2];
    bool synced = false;
    float freeRate = 1.0f, freeStep = 0.0f, syncedRate = 0.0f, samplesPerBeat = 22050.0f;
    float radiansPerSample = 0.0f, phase = 0.0f, vowelPosition = 0.0f, lfoDepth = 0.0f, envelopeDepth = 0.0f;
    float mix = 0.5f, levelSum = 0.0f, envelope = 0.0f, attack = 0.0f, release = 0.0f;
    float formant1 = 0.0f, formant2 = 0.0f;
    float low1[2] = {}, band1[2] = {}, low2[2] = {}, band2[2] = {};
    int controlCounter = 1;
};
