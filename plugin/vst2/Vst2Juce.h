#pragma once

// What the VST2 client is written against, first in each of its files: the VST2 ABI (platform/vst2,
// read inside namespace Vst2 as JUCE's VST2 hosting reads it: the header includes no standard
// header of its own), then JUCE's plug-in client utilities as our patches leave them
// (cmake/juce-patches): the plug-in's message thread and the host-driven event loop, shared with
// the VST3 client; then what both clients do at every host call (plugin/HostCalls.h).
// The editor's window is an X window: JUCE's X declarations come with its GUI module.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

#include "utility/juce_IncludeModuleHeaders.h"
#include "utility/juce_LinuxMessageThread.h"

// JUCE's client utilities name Component by a macro, for its own wrappers' sake: ours write
// juce::Component.
#undef Component

// The processor's parameters as JUCE's clients list them, and the speaker arrangements as JUCE
// maps them (shared with JUCE's VST2 hosting).
#include <juce_audio_processors/format_types/juce_LegacyAudioParameter.cpp>
#include <juce_audio_processors/format_types/juce_VSTCommon.h>

#include "plugin/HostCalls.h"
