#pragma once

#include "fxmodules/EffectModule.h"

namespace fxlib
{

// The library's members in descriptor order. A host enumerates them by member number; a member
// whose module is not built yet reads as null.
constexpr int effectModuleMemberCount = 58;

const EffectModuleDescriptor* effectModuleMember (int member) noexcept;

/** The member with this name, or null. */
const EffectModuleDescriptor* findEffectModule (const char* name) noexcept;

} // namespace fxlib
