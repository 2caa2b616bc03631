#pragma once

#include "effects/KFX.h"

#include <vector>

enum TunedResonatorsParameter
{
    tunedResonatorsMix = 0,
    tunedResonatorsBands = 2,
    tunedResonatorsRoot = 3,
    tunedResonatorsDetune = 4,
    tunedResonatorsSpacing = 5,
    tunedResonatorsDecay = 6,
    tunedResonatorsLowEq = 7,
    tunedResonatorsHfDamp = 8,
    tunedResonatorsWidth = 9,
    tunedResonatorsTracking = 10,
};

// Factory index 7: up to seven damped comb resonators tuned to a root note and a scale or an
// equal spacing, fed with the high-passed input in alternating polarity and spread across the
// stereo field. With key tracking the combs follow the played note, folded by octaves into the
// buffer; with no key held the decay can speed up.
class KFX_Resonators final : public KFX
{
public:
    static constexpr int maxBands = 7;

    KFX_Resonators() noexcept;
    ~KFX_Resonators() override = default;

    void setSampleRate (float rate) override;
    void setModulationSource (const float* source) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;
    float parseParameterText (int index, const char* text) override;

    int getBandCount() const noexcept { return bands; }
    float getBandLength (int band) const noexcept { return lengths[band]; }
    float getLengthScale() const noexcept { return scale; }
    float getDecayRate() const noexcept { return decayRate; }
    int getBufferLength() const noexcept { return N; }
    // The pan of a band (its left share) as the next block sets it up.
    float getPan (int band) const noexcept;

private:
    void computeLengths() noexcept;

    const float* pitch = nullptr;
    std::vector<float> buffers[maxBands];
    int N = 0, w = 0;
    float lengths[maxBands] = {};
    float scale = 1.0f;
    float state[maxBands] = {};
    float highPass = 0.0f;
    int bands = 1;
    bool tracking = false;
    float mix = 0.5f, decayRate = 0, decayExponent = 0, inputGain = 0, lowCut = 0, damping = 0, width = 0;
    float release = 0;
};
