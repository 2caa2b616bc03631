#pragma once

#include "effects/KFX.h"

#include <vector>

// The single-line stereo echoes: one mono delay line fed with the mono sum through a damped
// feedback loop, read by a left and a right tap whose lengths follow one delay time (free or
// tempo-synced) and a balance. The long delay has a 4.01 s line instead of 1.51 s; the diffuser
// delay runs a four-stage allpass diffuser inside the line and mixes without smoothing.
//
// The three share every body but their names, line length and process, so they are one class
// template over the variant; each still derives directly from KFX.
// The tap scheme the single-line, stereo and ducking delays share: one delay time, free
// ((N − 1)·(0.999·x² + 0.001)) or a tempo division halved until it fits the line, and a balance that
// shortens one tap to between half and all of the other (the right one above 0.5). Both offsets lie
// in 0..lineLength − 1 whatever the values.
struct DelayTaps
{
    int left = 0;
    int right = 0;
};

DelayTaps computeDelayTaps (float sync, float delay, float balance, float samplesPerBeat, int lineLength) noexcept;

// Their delay-time text (the division when synced, else the stored free time over a line of
// lineSeconds) and balance text.
void delayTimeText (char* out, bool synced, float storedTime, float asked, float lineSeconds) noexcept;
void balanceText (char* out, float v) noexcept;

enum class DelayVariant
{
    delay,
    longDelay,
    diffuser
};

enum DelayParameter
{
    delayMix = 0,
    delaySync = 1,
    delayTime = 2,
    delayFeedback = 3,
    delayBalance = 4,
    delayHfDamp = 5,
    delayDiffusion = 6,
};

template <DelayVariant variant>
class SingleLineDelay final : public KFX
{
public:
    SingleLineDelay() noexcept;
    ~SingleLineDelay() override = default;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;
    float parseParameterText (int index, const char* text) override;

    int getLineLength() const noexcept { return lineLength; }
    int getLeftTap() const noexcept { return leftTap; }
    int getRightTap() const noexcept { return rightTap; }
    float getLineSeconds() const noexcept { return lineSeconds; }

private:
    void computeTaps() noexcept;

    float lineSeconds = 1.51f;
    std::vector<float> line;
    int lineLength = 0;
    int writePosition = 0;
    int leftTap = 0, rightTap = 0;
    float delayFraction = 0.0f;
    float samplesPerBeat = 22050.0f; // 120 bpm at 44.1 kHz until the engine says otherwise
    float mix = 0.5f, feedbackGain = 0.0f, damping = 1.0f;
    float loopState = 0.0f;
    float currentWet = 0.0f, currentDry = 1.0f;
};

using KFX_Delay = SingleLineDelay<DelayVariant::delay>;
using KFX_LongDel = SingleLineDelay<DelayVariant::longDelay>;
using KFX_DiffuserDel = SingleLineDelay<DelayVariant::diffuser>;

extern template class SingleLineDelay<DelayVariant::delay>;
extern template class SingleLineDelay<DelayVariant::longDelay>;
extern template class SingleLineDelay<DelayVariant::diffuser>;
