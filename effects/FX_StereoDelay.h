#pragma once

#include "effects/KFX.h"

#include <vector>

enum StereoDelayParameter
{
    stereoDelayMix = 0,
    stereoDelaySync = 1,
    stereoDelayTime = 2,
    stereoDelayFeedback = 3,
    stereoDelayBalance = 4,
    stereoDelayHfDamp = 5,
};

// Two tempo-syncable echoes on the single-line delay's tap scheme (one time, a balance that
// shortens one tap, sync by the engine's divisions) with their own feedback routing.
//
// The stereo delay keeps a stereo line with one damped loop per channel; its bipolar feedback
// keeps the channels apart (straight, above the middle) or crosses them over (ping-pong), and the
// shorter straight loop gets extra gain so that both sides decay alike.
class KFX_StereoDel final : public KFX
{
public:
    KFX_StereoDel() noexcept;
    ~KFX_StereoDel() override = default;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    // Read-outs for tests.
    int getLineFrames() const noexcept { return lineFrames; }
    int getLeftTap() const noexcept { return leftTap; }
    int getRightTap() const noexcept { return rightTap; }
    float getFeedback() const noexcept { return feedback; }
    // The loop gains the next block uses (left, right).
    void getLoopGains (float& left, float& right) const noexcept;

private:
    void computeTaps() noexcept;

    std::vector<float> line; // lineFrames interleaved stereo frames
    int lineFrames = 0;
    int writePosition = 0;
    int leftTap = 0, rightTap = 0;
    float samplesPerBeat = 22050.0f;
    float mix = 0.5f, feedback = 0.0f, damping = 1.0f;
    float loopLeft = 0.0f, loopRight = 0.0f;
};

enum DuckingDelayParameter
{
    duckingDelayMix = 0,
    duckingDelaySync = 1,
    duckingDelayTime = 2,
    duckingDelayFeedback = 3,
    duckingDelayBalance = 4,
    duckingDelayLowDamp = 5,
    duckingDelayHfDamp = 6,
    duckingDelayDepth = 7,
    duckingDelayThreshold = 8,
    duckingDelayAttack = 9,
    duckingDelayRelease = 10,
};

// The ducking delay keeps a mono line whose echoes an envelope follower on the input scales: it
// ducks them while the input is loud, or gates them so that they sound only then, and it cuts lows
// in the loop. The detector threshold drops tenfold while a key is held and rises tenfold while none
// is, read from the engine's held-note pitch (−10 with no key held).
class KFX_DuckDelay final : public KFX
{
public:
    KFX_DuckDelay() noexcept;
    ~KFX_DuckDelay() override = default;

    void setSampleRate (float rate) override;
    void setModulationSource (const float* source) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    // Read-outs for tests.
    int getLineLength() const noexcept { return lineLength; }
    int getLeftTap() const noexcept { return leftTap; }
    int getRightTap() const noexcept { return rightTap; }
    float getEnvelope() const noexcept { return envelope; }
    float getEnvelopeTarget() const noexcept { return envelopeTarget; }
    float getGainOffset() const noexcept { return gainOffset; }
    // The threshold the next block compares the input against, with the key scaling applied.
    float getEffectiveThreshold() const noexcept;
    void getMixGains (float& wet, float& dry) const noexcept;

private:
    void computeTaps() noexcept;

    float lineSeconds = 1.51f;
    std::vector<float> line;
    int lineLength = 0;
    int writePosition = 0;
    int leftTap = 0, rightTap = 0;
    float samplesPerBeat = 22050.0f;
    float mix = 0.5f, feedbackGain = 0.0f, damping = 1.0f;
    float lowCutAmount = 0.0f, lowCutCoefficient = 0.0f;
    float lowpass = 0.0f, lowCut = 0.0f;
    float envelope = 0.0f, envelopeTarget = 1.0f, gainOffset = 0.0f;
    float threshold = 0.03f, attack = 0.0f, release = 0.0f;
    const float* modulationSource = nullptr;
};
