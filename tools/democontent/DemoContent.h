#pragma once

#include "tools/bankwriter/ContentBankWriter.h"

#include <juce_core/juce_core.h>

#include <vector>

// The instrument's demo content, synthesised here: twelve tape patches ("TP00CL00" ..
// "TP05CL01", model 101) over twelve multisampled keymaps, and a few factory presets.
namespace democontent
{
struct Options
{
    // Short samples and one zone per keymap: for tests that only need the layout.
    bool quick = false;
    int sampleRate = 32000;
};

inline const char* const tapeNames[6] = { "8 Voice Choir", "Boys Choir", "Flute", "Violins 1", "Violins 2", "Violin" };

// The patch record of one tape and variant, over keymap `keymap` of sample bank 0.
bankwriter::Bytes buildPatch (int tape, int clean, int keymap);

// One keymap's zones and samples, appended to the bank.
void addTapeKeymap (bankwriter::BankBuilder& samples, int tape, int clean, const Options& options);

// The whole ".big" content file.
bankwriter::Bytes buildContentFile (const Options& options);

// A preset file (".xpl") holding a state chunk with the instrument's defaults and the given
// parameter values (index, normalised value).
juce::String buildPresetXml (const std::vector<std::pair<int, float>>& values);

// Writes "<home>/Synths/Orrinvale/Orrinvale.big" and its "Presets" folder.
bool writeInstrumentHome (const juce::File& home, const Options& options, juce::String& error);
} // namespace democontent
