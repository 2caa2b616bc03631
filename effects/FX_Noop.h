#pragma once

#include "effects/KFX.h"

enum NoopParameter
{
    noopMix = 0,
    noopSync = 1,
    noopRate = 2,
    noopDepth = 3,
};

// The pass-through effect: built whenever an element selects index 128. Samples and the silence
// flag pass unchanged; its values keep the base construction defaults.
class FX_Noop final : public KFX
{
public:
    FX_Noop() noexcept;
    ~FX_Noop() override = default;

    void setSampleRate (float rate) override;
    void setModulationSource (const float*) override {}
    void setTempo (float, float) override {}
    void process (float*, int, double, char*) override {}
    void setParameter (int, float) override {}
    void getParameterText (int index, char* out, float value) override;
};
