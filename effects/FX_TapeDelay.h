#pragma once

#include "effects/KFX.h"

#include <vector>

enum TapeDelayParameter
{
    tapeDelayMix = 0,
    tapeDelaySync = 1,
    tapeDelayTime = 2,
    tapeDelayFeedback = 3,
    tapeDelayVintage = 4,
    tapeDelayHead1 = 5,
    tapeDelayHead2 = 6,
    tapeDelayHead3 = 7,
    tapeDelayHead4 = 8,
    tapeDelayPan34 = 9,
    tapeDelayVolume34 = 10,
};

// A tape echo with four playback heads: heads 1 and 2 feed the right and left outputs, heads 3
// and 4 feed the loop back to the record head and can be panned into the outputs. The record path
// passes a band-limiting pair of one-poles and a 256-sample wow ring that slowly and randomly moves
// the recording delay; a level-dependent gain reduction keeps the loop from running away.
// "Vintage" sets the band limits, the wow depth, how fast the gain reduction follows and a boost
// of both the echoes and the loop.
class KFX_TapeDel final : public KFX
{
public:
    static constexpr int ringSize = 256;

    KFX_TapeDel() noexcept;
    ~KFX_TapeDel() override = default;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;
    bool isSyncParameter (int index) override;

    // Read-outs for tests.
    int getLineLength() const noexcept { return lineLength; }
    double getDelay() const noexcept { return delay; }
    double getFittedDelay() const noexcept { return fittedDelay; }
    int getHead (int n) const noexcept { return heads[n]; }
    float getGainReduction() const noexcept { return gainReduction; }
    float getWowDepth() const noexcept { return wowDepth; }
    float getWowMaximum() const noexcept { return wowMaximum; }
    // The wow stage's delay in frames between a sample entering the ring and being read, as it
    // stands after the last frame: the target chosen at a refresh less one, 0 at rest.
    float getWowDelay() const noexcept
    {
        float d = (float) ringRead + fraction - (float) (ringWrite + 1);
        if (d < -0.5f)
            d += (float) ringSize;
        return d;
    }
    void getBlockGains (float& dry, float& echo, float& loop) const noexcept;

private:
    void computeDelay() noexcept;
    void computeHeads() noexcept;

    std::vector<float> line;
    int lineLength = 1;
    int writePosition = 0;
    bool syncOn = false;
    float beatsPerDivision = 1.0f;
    float samplesPerBeat = 22050.0f;
    double delay = 4410.0, fittedDelay = 4410.0;
    int heads[4] = { 0, 0, 0, 0 };
    float mix = 0.5f, feedback = 0.0f, pan = 0.5f, headLevel = 0.0f;
    float highpassCoefficient = 0.0f, lowpassCoefficient = 1.0f, gainCoefficient = 0.0f;
    float wowDepth = 0.0f, wowMaximum = 57.33f;
    float highpass = 0.0f, lowpass = 0.0f;
    float gainReduction = 1.0f;

    // Written backwards from ringWrite; two guard places after the 256 samples.
    float ring[ringSize + 2] = {};
    int ringWrite = 0;
    int ringRead = 0;
    float fraction = 0.0f, increment = 0.0f;
};
