#include "effects/FX_Noop.h"

#include <cstring>

void FX_Noop::setSampleRate (float rate)
{
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;
    tailLength = (int32_t) (rate * 0.05f);
    reapplyParameters();
}

void FX_Noop::getParameterName (int index, char* out)
{
    static NameTable byKind = {};
    writeParameterName (index, out, "Noop", byKind);
}

void FX_Noop::getParameterText (int index, char* out, float)
{
    // Always the current value: nothing can change it.
    getParameterTextByKind (index, out, -1.0f);
}
