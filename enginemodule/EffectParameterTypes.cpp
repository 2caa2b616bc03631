/*
 * Defines one constant object per shared type; the header's extern declarations give these
 * constants external linkage, which a namespace-scope const would otherwise lack.
 */
#include "enginemodule/EffectParameterTypes.h"

namespace Zel::Y7M::EffectTypes
{
const kzParameterTypeOnOff onOff;
// With -1 the step count follows from the list: two options make one step.
const kzParameterTypeString outIn ("Out|In", -1);
const kzParameterTypePercent percent (0.0f, 100.0f, "%", "%.0f");
const kzParameterTypeBiPercent biPercent (-100.0f, 100.0f, "%", "%+.0f");
const kzParameterTypeFloat percent200 (0.0f, 200.0f, "%", "%.0f");
const kzParameterTypedB attenuation (-100.0f, 0.0f, "dB", "%+.1f");
// 0 dB lies at 10^(-12 / 40), about half the travel.
const kzParameterTypedB level (-100.0f, 12.0f, "dB", "%+.1f");
const kzParameterTypeCutBoost cutBoost (-20.0f, 20.0f, "dB", "%+.1f");
const kzParameterTypeDelayRatio delayRatio (0.0f, 100.0f, nullptr, "%.2f");
const kzParameterTypeFloat phase (-180.0f, 180.0f, "deg", "%+.0f");
const kzParameterTypePan pan (0.0f, 200.0f, nullptr, "LCR");
const kzParameterTypeLfoRate lfoRate (0.01f, 10.0f, "Hz");
const kzParameterTypeExp lowCut (20.0f, 1000.0f, "Hz", nullptr);
const kzParameterTypeExp highCut (1000.0f, 20000.0f, "Hz", nullptr);
} // namespace Zel::Y7M::EffectTypes
