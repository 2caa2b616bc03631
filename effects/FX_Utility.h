#pragma once

#include "effects/KFX.h"

#include <vector>

// A smoothed volume, a left-into-right cross-modulator (ring, envelope, duck, octave-band
// vocoder) and the two delay-line pitch shifters.

enum VolParameter
{
    volVolume = 0,
};

class KFX_Vol final : public KFX
{
public:
    KFX_Vol() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

private:
    float targetGain = 1.0f, gain = 1.0f;
};

enum ModulateLRParameter
{
    modulateLRMix = 0,
    modulateLRMode = 2,
    modulateLRSmooth = 3,
    modulateLRDrive = 4,
    modulateLRThru = 5,
};

class KFX_Mod_L_R final : public KFX
{
public:
    KFX_Mod_L_R() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    static constexpr int vocoderBands = 8;

    // How many bands run in a frame with this counter value: band 0 always, band k + 1 when band
    // k ran and bit k is set, so band k runs every 2^k frames.
    static int bandsRunAt (int counter) noexcept
    {
        int n = 1;
        while (n < vocoderBands && ((counter >> (n - 1)) & 1) != 0)
            ++n;
        return n;
    }

private:
    struct Band
    {
        float b1, l1, b2, l2, b3, l3, b4, l4, envelope, previousP, s, lo;
    };
    void clearBank() noexcept;
    void stepBand (int k, float& x, float& y) noexcept;

    float mix = 0.5f, dryGain = 0.75f, drive = 1.0f, envelope = 0.0f;
    int seenMode = -1, mode = 2, thru = 1, bandCounter = 0;
    float ringCoefficient = 0.0f, envelopeCoefficient = 0.0f, bandCoefficient = 0.0f;
    float outerCoefficient = 0.0f, innerCoefficient = 0.0f, previousRight = 0.0f;
    Band bank[vocoderBands + 1] = {}; // the ninth stays silent
};

enum PitchShiftParameter
{
    pitchShiftMix = 0,
    pitchShiftSync = 1,
    pitchShiftLeft = 2,
    pitchShiftRight = 3,
    pitchShiftLatency = 4,
    pitchShiftDelay = 5,
    pitchShiftFeedback = 6,
    pitchShiftRouting = 7,
};

enum DetuneParameter
{
    detuneMix = 0,
    detuneAmount = 2,
    detuneLatency = 3,
};

// One layout, construction and process for both shifters; the two differ in their parameters.
template <bool isPitchShift>
class PitchShifter final : public KFX
{
public:
    PitchShifter() noexcept;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    int getWindow() const noexcept { return window; }
    int getExtraDelay() const noexcept { return extraDelay; }
    int getRouting() const noexcept { return routing; }

private:
    void updateExtraDelay() noexcept;
    float read (const float* line, int i, float f) const noexcept;

    float mix = 0.5f, wet = 0.75f, dry = 0.75f, rate[2] = {}, feedback = 0.0f, samplesPerBeat = 22050.0f;
    int routing = 1, window = 1, extraDelay = 0;
    std::vector<float> line[2];
    int lineLength = 0, writePosition = 0;
    float phase[2] = {}, last[2] = {};
};

using KFX_Detune = PitchShifter<false>;
using KFX_Pitch = PitchShifter<true>;

extern template class PitchShifter<false>;
extern template class PitchShifter<true>;
