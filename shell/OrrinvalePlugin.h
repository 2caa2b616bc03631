#pragma once

#include "shell/KalixOrrinvale.h"
#include "shell/PluginWrapperBase.h"

using OrrinvaleProcessor = SynthWrapperKalix<KalixOrrinvale>;

// The plug-in's identity: "Orrinvale" by "Zelphonic", family "TLX", code "Orri", an instrument
// with no inputs and two outputs.
juce::PluginDescription makeOrrinvaleDescription();

// Builds the processor; tasks queued during construction run before it returns.
OrrinvaleProcessor* createSynthWrapper();
