#pragma once

#include "effects/KFX.h"

#include <vector>

enum RoomReverbParameter
{
    roomReverbMix = 0,
    roomReverbTime = 2,
    roomReverbPreDelay = 3,
    roomReverbDamping = 4,
    roomReverbLowEq = 5,
    roomReverbHighEq = 6,
    roomReverbSize = 7,
    roomReverbShape = 8,
};

// Factory index 3: a stereo pre-delay feeding four chains of six allpass stages with prime
// lengths scaled by a size control; the chains feed each other through a fixed sign pattern (two
// through a damping low-pass), and the chain outputs and their third stages form the wet signal.
class KFX_Tamsverb final : public KFX
{
public:
    static constexpr int numChains = 4, numStages = 6;

    KFX_Tamsverb() noexcept;
    ~KFX_Tamsverb() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    float getSizeScale() const noexcept { return sizeScale; }
    int getChainLength() const noexcept { return c; }
    float getFeedback() const noexcept { return feedback; }
    // Frames from the write position to the last stage of a chain at the current size scale.
    int getChainSpan (int chain) const noexcept;

private:
    std::vector<float> input;
    std::vector<float> chains[numChains];
    int c = 0, w = 0;
    float aL = 0, eL = 0, aR = 0, eR = 0;
    float tA = 0, tB = 0, yC = 0, yD = 0;
    float sizeScale = 0.5f;
    int sizeCountdown = 0;
    bool started = false;
    float feedback = 0.35f, mix = 0.5f, damping = 0, lowCut = 0, highCut = 0;
    int preDelay = 0;
};
