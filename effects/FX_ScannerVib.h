#pragma once

#include "effects/KFX.h"

#include <vector>

enum ScannerVibratoParameter
{
    scannerVibratoMode = 0,
    scannerVibratoRate = 2,
    scannerVibratoDepth = 3,
    scannerVibratoGrit = 4,
    scannerVibratoAmpMod = 5,
};

// A vibrato and chorus made of a short line per channel read at a tap that jumps, step by step,
// through a row of nine delay offsets scanned back and forth, each jump crossfaded along an
// S-curve. Seven modes: three vibratos, off, three choruses.
class KFX_ScannerVib final : public KFX
{
public:
    static constexpr int scanPositions = 9;
    static constexpr int stepsPerScan = 16;

    KFX_ScannerVib() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    int getTargetMode() const noexcept { return targetMode; }
    int getActiveMode() const noexcept { return activeMode; }
    float getFade() const noexcept { return fade; }
    float getScanRate() const noexcept { return scanRate; }
    float getDepth() const noexcept { return depth; }
    int getLineLength() const noexcept { return length; }

private:
    // Offsets in tap units of modes ±1, ±2 and ±3; the third row is not monotonic on purpose.
    float taps[3][scanPositions];

    std::vector<float> lineLeft, lineRight;
    int length = 0;
    int targetMode = 0, activeMode = 0;
    float fade = 1.0f;
    int write = 1, oldTap = 1, newTap = 1;
    float oldAmplitude = 0.0f, newAmplitude = 0.0f;
    float scanPhase = 0.0f, scanStep = 0.0f, scanRate = 6.86667f;
    int stepCounter = 1;
    float grit = 1.0f, amplitudeModulation = 0.0f, depth = 0.0f;
    float lowLeft = 0.0f, lowRight = 0.0f, lowCoefficient = 0.0f;
};
