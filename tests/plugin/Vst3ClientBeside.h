#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// While JUCE's VST3 wrapper is still built beside our own VST3 client, every VST3 case runs on both
// bundles. The cases that show a fault of the wrapper's (one the client mends by construction)
// judge the client alone: on the wrapper they are skipped, saying so.
namespace vst3blocks
{
inline bool onJuceWrapperBesideOurClient() noexcept
{
#ifdef ORRINVALE_VST3_CLIENT_BESIDE
    return std::getenv ("ORRINVALE_VST3_CLIENT") == nullptr;
#else
    return false;
#endif
}
} // namespace vst3blocks

#define ORRINVALE_SKIP_ON_JUCE_VST3_WRAPPER()       \
    if (vst3blocks::onJuceWrapperBesideOurClient()) \
    GTEST_SKIP() << "a fault of JUCE's VST3 wrapper: the case judges our own client, built beside it"
