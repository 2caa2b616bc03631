/*
 * Supplies the defaults of the envelope values and resolves entry numbers to their properties.
 */
#include "touchwidgets/EnvelopeParameterValues.h"

float EnvelopeParameterValues::defaultValue (int entry) noexcept
{
    switch (entry)
    {
        case decay: return 6.0f / 127.0f;
        case level1:
        case sustain:
        case pitchDelay:
        case pitchAttack:
        case pitchDecay:
        case pitchRelease: return 1.0f;
        case pitchLevel1:
        case pitchLevel2:
        case pitchLevel3:
        case pitchSustain:
        case pitchLevel5: return 64.0f / 127.0f;
        // The remaining times and the shapes start at zero.
        default: return 0.0f;
    }
}

EnvelopeParameterValues::EnvelopeParameterValues()
{
    for (int k = 0; k < numEntries; ++k)
        floats[(size_t) k].set (defaultValue (k));
}

Property<float>& EnvelopeParameterValues::operator[] (int entry) noexcept
{
    // Non-float entries share the slot at decayFromEnd, so a wrong number stays inside the array,
    // but a value written through one is visible through the others.
    return floats[(size_t) (isFloatEntry (entry) ? entry : decayFromEnd)];
}

const Property<float>& EnvelopeParameterValues::operator[] (int entry) const noexcept
{
    return floats[(size_t) (isFloatEntry (entry) ? entry : decayFromEnd)];
}
