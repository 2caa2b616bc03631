#pragma once

#include "enginemodule/DisplayParameterTypes.h"
#include "enginemodule/ParameterType.h"

namespace Zel::Y7M
{
// The parameter types shared by the effect processors' tables.
namespace EffectTypes
{
extern const kzParameterTypeOnOff onOff;
extern const kzParameterTypeString outIn;          // "Out|In"
extern const kzParameterTypePercent percent;       // 0..100 %
extern const kzParameterTypeBiPercent biPercent;   // -100..100 %
extern const kzParameterTypeFloat percent200;      // 0..200 %
extern const kzParameterTypedB attenuation;        // -100..0 dB
extern const kzParameterTypedB level;              // -100..12 dB
extern const kzParameterTypeCutBoost cutBoost;     // -20..20 dB
extern const kzParameterTypeDelayRatio delayRatio; // 0..100
extern const kzParameterTypeFloat phase;           // -180..180 deg
extern const kzParameterTypePan pan;               // 0..200 "LCR"
extern const kzParameterTypeLfoRate lfoRate;       // 0.01..10 Hz
extern const kzParameterTypeExp lowCut;            // 20..1000 Hz
extern const kzParameterTypeExp highCut;           // 1000..20000 Hz
} // namespace EffectTypes
} // namespace Zel::Y7M
