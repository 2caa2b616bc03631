#pragma once

#include "effects/FX_DSPHelpers.h"
#include "effects/KFX.h"

#include <atomic>
#include <cstdint>
#include <vector>

enum DeZorezParameter
{
    deZorezGain = 0,
    deZorezSync = 1,
    deZorezTime = 2,
    deZorezRatio = 3,
    deZorezWidth = 4,
    deZorezFeedback = 5,
    deZorezFeedbackLowpass = 6,
    deZorezFeedbackResonance = 7,
    deZorezFeedbackResonanceAmount = 8,
    deZorezLowCut = 9,
};

// The newer stereo delay: a four-second stereo line read by a left and a right tap whose lengths
// follow a time (free or synced to its own division table) and a left/right ratio. The echoes run
// through a low-pass, a resonant peak and a limiter before they are fed back, then through a width
// control and a low cut on their way out. The dry signal passes at full level (none at all for
// owner model 7) and "Gain" sets the echo level.
//
// Changes of time, ratio, sync or tempo never jump the taps: setParameter publishes new target
// offsets and bumps a change counter, and process crossfades from the old taps to the new ones over
// fs/32 frames, taking the targets only when a crossfade starts.
class FX_DelayMKII final : public KFX
{
public:
    static constexpr int numDivisions = 20;

    FX_DelayMKII();
    ~FX_DelayMKII() override = default;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    // Read-outs for tests and diagnostics. Offsets count floats of the interleaved line.
    int getLineSize() const noexcept { return lineSize; }
    int getTargetLeftOffset() const noexcept { return unpackLeft (targetOffsets.load (std::memory_order_relaxed)); }
    int getTargetRightOffset() const noexcept { return unpackRight (targetOffsets.load (std::memory_order_relaxed)); }
    int getCurrentLeftOffset() const noexcept { return currentLeft; }
    int getCurrentRightOffset() const noexcept { return currentRight; }
    bool isCrossfading() const noexcept;
    bool isRatioOn() const noexcept { return ratioOn; }
    float getSamplesPerBeat() const noexcept { return samplesPerBeat; }
    float getEchoLevel() const noexcept { return echoLevel; }
    float getBalanceLeft() const noexcept { return balanceLeft; }
    float getBalanceRight() const noexcept { return balanceRight; }
    float getLowpassCoefficient() const noexcept { return lowpassCoefficient; }
    float getLowcutCoefficient() const noexcept { return lowcutCoefficient; }
    float getLimiterEnvelope() const noexcept { return limiterEnvelope; }

    static const char* divisionName (int index) noexcept;
    static float divisionBeats (int index) noexcept;

private:
    // The two target offsets travel as one 64-bit word, so that process never takes half a pair.
    static int64_t packOffsets (int left, int right) noexcept
    {
        return (int64_t) (((uint64_t) (uint32_t) left << 32) | (uint64_t) (uint32_t) right);
    }
    static int unpackLeft (int64_t packed) noexcept { return (int) (int32_t) ((uint64_t) packed >> 32); }
    static int unpackRight (int64_t packed) noexcept { return (int) (int32_t) (uint32_t) (uint64_t) packed; }

    void computeTaps() noexcept;
    void rebalance() noexcept;
    void designPeak (bool resetFilters) noexcept;

    template <bool crossfading, bool ratioMode>
    void processFrames (float* samples, int frames, float dryGain, float widthStep, float feedbackStep, float fadeStep,
                        float xfStep) noexcept;

    std::vector<float> line;
    int lineSize = 352800; // M = 2·int(4·fs), stereo frames interleaved
    int writeIndex = 0;
    bool pendingClear = true;
    // Nothing written to the line since it was made or cleared: clearing it again (a rate set
    // again, each instance's construction sets it twice) would only write 1.4 MB of zeros.
    bool lineClear = false;

    // Taps: targets written by setParameter, new ones taken at the start of a crossfade, current
    // ones read in the steady state.
    std::atomic<int64_t> targetOffsets { 0 };
    std::atomic<int> changeCounter { 0 };
    int acknowledgedCounter = 0;
    int newLeft = 0, newRight = 0;
    int currentLeft = 0, currentRight = 0;
    float crossfade = 0.0f;
    float crossfadeStep = 32.0f / 44100.0f;

    float bpm = 120.0f;
    float samplesPerBeat = 22050.0f;
    bool syncOn = true;
    bool ratioOn = false;
    float echoLevel = 1.0f;
    float widthTarget = 0.0f, widthCurrent = 0.0f;
    float feedbackTarget = 0.5f, feedbackCurrent = 0.5f;
    float balanceLeft = 1.0f, balanceRight = 1.0f;
    float fadeIn = 0.0f;

    float lowpassCoefficient = 1.0f;
    float lowpassLeft = 0.0f, lowpassRight = 0.0f;

    // Resonant peak: designed into peakDesign by setParameter and handed to the running filters at
    // the start of the next block, where they glide to it.
    float resonanceFrequency = 100.0f;
    float resonanceGain = 1.0f;
    fx::GlidingBiquad peakDesign, peakLeft, peakRight;
    std::atomic<int> peakChange { 0 };
    int peakAcknowledged = 0;

    float limiterEnvelope = 0.0f;
    float limiterAttack = 0.0f, limiterRelease = 0.0f;

    float lowcutCoefficient = 0.0f;
    float lowcutLeft = 0.0f, lowcutRight = 0.0f;
};
