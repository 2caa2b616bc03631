#pragma once

#include "effects/KFX.h"

// The pass-through effect: built whenever an element selects index 128. Samples and the silence
// flag pass unchanged; its values keep the base construction defaults.
class FX_Noop final : public KFX
{
public:
    FX_Noop() noexcept = default;
    ~FX_Noop() override = default;

    void setSampleRate (float rate) override;
    void setModulationSource (const float*) override {}
    void setTempo (float, float) override {}
    void process (float*, int, double, char*) override {}
    void setParameter (int, float) override {}
    void getParameterName (int index, char* out) override;
    void getParameterText (int index, char* out, float value) override;
};
