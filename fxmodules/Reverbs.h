#pragma once

// The library's seven reverbs.

#include "fxmodules/ReverbLarge.h"
#include "fxmodules/ReverbLarge2.h"

namespace fxlib
{

extern const EffectModuleDescriptor reverbSpacyDescriptor;
extern const EffectModuleDescriptor reverbMediumDescriptor;
extern const EffectModuleDescriptor reverbSmallDescriptor;

} // namespace fxlib
