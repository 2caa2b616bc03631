#pragma once

#include "aax_sdk/interfaces/AAX.h"
#include "aax_sdk/interfaces/ACFBase.h"

class AAX_ICollection;

// The seven entry points the host looks up in the library. None lets an exception out: one that
// escapes a body turns into ACF::unexpected.
ACF_EXPORT ACFRESULT ACFRegisterPlugin (IACFUnknown* host, IACFUnknown** pluginDefinition);
ACF_EXPORT ACFRESULT ACFRegisterComponent (IACFUnknown* host, const acfCLSID& componentId, IACFUnknown** component);
ACF_EXPORT ACFRESULT ACFGetClassFactory (IACFUnknown* host, const acfCLSID& classId, const acfIID& iid, void** factory);
ACF_EXPORT ACFRESULT ACFCanUnloadNow (IACFUnknown* host);
ACF_EXPORT ACFRESULT ACFStartup (IACFUnknown* host);
ACF_EXPORT ACFRESULT ACFShutdown (IACFUnknown* host);
ACF_EXPORT ACFRESULT ACFGetSDKVersion (uint64_t* version);

namespace AAX
{
constexpr uint64_t libraryVersion = 0x0000020300D5E5B4ull;

// The plug-in's description of its effects, filled into the collection during registration. 0,
// or AAX_ERROR_NULL_OBJECT when no effect could be described.
using DescriptionEntry = AAX_Result (*) (AAX_ICollection& collection);

// The plug-in layer installs its entry before the host registers; without one registration
// fails with AAX_ERROR_NULL_OBJECT.
void setDescriptionEntry (DescriptionEntry entry) noexcept;
} // namespace AAX

// Describes the plug-in through a collection over the host and hands back the host's definition
// of it. Turns every failure into a result code.
AAX_Result AAXRegisterPlugin (IACFUnknown* host, IACFUnknown** pluginDefinition);
