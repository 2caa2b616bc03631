#include "effects/FX_Noop.h"

#include <cstring>

// Its positions keep the base's by-kind names.
const KFX::Names noopNames { "Noop", {} };

FX_Noop::FX_Noop() noexcept { names = &noopNames; }

void FX_Noop::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = (int32_t) (rate * 0.05f);
    reapplyParameters();
}

void FX_Noop::getParameterText (int index, char* out, float)
{
    // Always the current value: nothing can change it.
    getParameterTextByKind (index, out, -1.0f);
}
