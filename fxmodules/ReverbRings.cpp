#include "fxmodules/ReverbRings.h"

#include "fxmodules/EnvelopeHelpers.h"

namespace fxlib
{

float reverbGateGain (float& envelope, float level, float threshold) noexcept
{
    const float c = envelope > level ? gateCoefficients[1] : gateCoefficients[0];
    envelope = ((1.0f - c) * level) + (c * envelope);
    const float d = envelope - threshold;
    const float decades = d > 0.0f ? std::log10 (d) : -1000.0f;
    const float exponent = 8.0f * (decades < 0.0f ? decades : 0.0f);
    return static_cast<float> (std::pow (10.0, static_cast<double> (exponent)));
}

void prepareReverbGateTables() noexcept
{
    // The gated reverbs keep no detector of their own; the tables are library-wide, so a
    // scratch record takes the detector half of the shared routine.
    LevelDetector scratch {};
    prepareLevelDetector (&scratch);
}

} // namespace fxlib
