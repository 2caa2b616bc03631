#pragma once

#include <cstdlib>

// The VST3 bundle the plug-in tests load (ORRINVALE_VST3 in their sources): the build's, unless the
// environment's ORRINVALE_VST3 names another, such as the bundle of our own VST3 client
// (build/plugin/own-vst3/Orrinvale.vst3). Read at each use, so a test run picks it whole.
namespace plugintests
{
inline const char* vst3BundleUnderTest() noexcept
{
    const char* named = std::getenv ("ORRINVALE_VST3");
    return named != nullptr && *named != 0 ? named : ORRINVALE_VST3_BUILT;
}
} // namespace plugintests
