#pragma once

#include "effects/KFX.h"

#include <vector>

enum GrainDelayParameter
{
    grainDelayMix = 0,
    grainDelaySync = 1,
    grainDelayTime = 2,
    grainDelayFeedback = 3,
    grainDelayGrain = 4,
    grainDelayPitch = 5,
    grainDelayPitchMod1 = 6,
    grainDelayPitchMod2 = 7,
    grainDelayPitchMod2Rate = 8,
    grainDelayDelayMod = 9,
    grainDelayPanMod = 10,
};

// A granular echo: the mono sum goes into a three-second line that two fully overlapping grains
// read back, each with its own speed, start delay and pan; a new grain starts whenever the
// crossfade between them has run through. The grain length is set in milliseconds or, at the
// bottom of its range ("Keytrack"), follows the pitch of the held key. Speed, delay and pan vary
// from grain to grain alternately or at random; the speed can also follow the input's envelope or
// a slow oscillator. The delay time can follow the host tempo.
class KFX_GrainDel final : public KFX
{
public:
    struct Grain
    {
        float position = 100.0f; // absolute line index
        float increment = 0.0f;  // per frame; −1 plays at normal speed
        float pan = 0.0f;        // 0 left .. 1 right
    };

    KFX_GrainDel() noexcept;
    ~KFX_GrainDel() override = default;

    void setSampleRate (float rate) override;
    void setModulationSource (const float* source) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;
    float parseParameterText (int index, const char* text) override;

    // Read-outs for tests.
    int getLineLength() const noexcept { return lineLength; }
    int getWritePosition() const noexcept { return writePosition; }
    float getDelaySeconds() const noexcept { return delaySeconds; }
    float getCrossfade() const noexcept { return crossfade; }
    float getCrossfadeStep() const noexcept { return crossfadeStep; }
    const Grain& getNewGrain() const noexcept { return grainA; }
    const Grain& getPreviousGrain() const noexcept { return grainB; }

private:
    void computeDelay() noexcept;
    void startGrain() noexcept;
    float readLine (float position) const noexcept;

    std::vector<float> line; // lineLength + 4 entries; entry lineLength repeats entry 0
    int lineLength = 0;
    int writePosition = 0;
    float mix = 0.5f, feedbackGain = 0.0f;
    float delaySeconds = 0.25075f;
    float secondsPerBeat = 0.5f;
    float highpassLeft = 0.0f, highpassRight = 0.0f, highpassCoefficient = 20.0f / 44100.0f;
    float envelope = 0.0f, envelopeCoefficient = 0.0f;
    float phase = 0.0f, phaseIncrement = 0.0f;
    Grain grainA, grainB;
    float crossfade = -1.0f, crossfadeStep = -1.0f;
    int alternation = 0;
    const float* modulationSource = nullptr;
};
