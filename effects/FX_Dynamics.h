/*
 * Holds the coefficients and running state of three stereo gain effects derived from KFX. Rate and
 * parameter changes write the coefficient members; process reads them while advancing envelopes,
 * filters and positions, so one object serves one stream. The getters return derived values as
 * they stand, and those of KFX_Punch follow a parameter change only once process has rebuilt the
 * curve.
 */
#pragma once

#include "effects/KFX.h"

#include <vector>

// Three further dynamics effects: a three-band compressor on one-pole band splits, a punch
// compressor with a peak-hold detector and smoothed gain, and a look-ahead peak limiter.

enum MultibandParameter
{
    multibandOutput = 0,
    multibandDrive = 2,
    multibandLowHigh = 3,
    multibandMid = 4,
    multibandAttack = 5,
    multibandRelease = 6,
};

class KFX_MultiBand final : public KFX
{
public:
    KFX_MultiBand() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    float getBandGain (int band) const noexcept { return bandGain[band]; } // 0 low, 1 mid, 2 high
    float getDriveFactor() const noexcept { return driveFactor; }

private:
    // Works out driveFactor and the three band gains together, because Drive enters all of them.
    void updateGains() noexcept;

    float wideCoefficient = 0.0f, narrowCoefficient = 0.0f;
    float wide[2] = {}, narrow[2] = {};
    float envelope[3] = {}; // low, mid, high
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, driveFactor = 0.0f;
    float bandGain[3] = {};
};

enum PunchParameter
{
    punchOutput = 0,
    punchDrive = 2,
    punchRatio = 3,
    punchAttack = 4,
    punchRelease = 5,
};

class KFX_Punch final : public KFX
{
public:
    KFX_Punch() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    float getThreshold() const noexcept { return threshold; }
    float getCurveA() const noexcept { return curveA; }
    float getCurveB() const noexcept { return curveB; }
    float getOverallGain() const noexcept { return overallGain; }

private:
    void updateCurve() noexcept;

    // They start unequal so that the first processed block builds the curve. Only inequality is
    // tested, so wrap-around does no harm.
    unsigned changeCount = 1, seenChangeCount = 0;
    float envelope = 0.0f, envelopeDecay = 1.0f, threshold = 0.25f;
    // Above the threshold the target gain is curveB / envelope + curveA; the start values make
    // that 1.
    float curveA = 1.0f, curveB = 0.0f, smoothedGain = 1.0f;
    float attackCoefficient = 0.99f, releaseCoefficient = 0.99f, overallGain = 1.0f;
};

enum MaximizerParameter
{
    maximizerDrive = 0,
    maximizerSync = 1,
    maximizerOutput = 2,
    maximizerLookAhead = 3,
    maximizerRelease = 4,
};

class KFX_Maximizer final : public KFX
{
public:
    KFX_Maximizer() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    int getSegmentLength() const noexcept { return segmentLength; }
    int getLookAheadDelay() const noexcept { return lookAheadDelay; }

private:
    std::vector<float> line; // interleaved stereo
    // lineFrames counts stereo pairs and stays 0 until a sample rate has been accepted.
    int lineFrames = 0, writePosition = 0;
    // lookAheadDelay is 7 * segmentLength; changing one without the other would put the gain ramp
    // out of step with the delayed sound.
    int lookAheadDelay = 7, segmentLength = 1, frameCount = 0, segmentIndex = 0;
    // Ring of the last eight segment peaks, with segmentIndex at the slot to be written next.
    float segmentPeak[8] = {}, weight[8] = {};
    // gain is the ramp worked out ahead of the sound; outputGain follows it down directly and
    // climbs back at the release speed.
    float runningPeak = 0.0f, gain = 1.0f, gainStep = 0.0f, outputGain = 1.0f, releaseFactor = 0.0f;
    float releaseCoefficient = 0.0f, drive = 1.0f, outputLevel = 1.0f;
};
