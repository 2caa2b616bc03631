#pragma once

#include "editor/PageData.h"

#include <juce_core/juce_core.h>

// Older pages: an XML file of panels, each a background image with controls placed on it in
// pixels and bound to plug-in parameters by number. They convert to the records a JSON page
// gives: per panel an inner definition holding its controls, per column of panels (same x
// offset) an outer definition stacking them, and one tab per column.

// What every legacy control carries.
struct LegacyControlCommon
{
    juce::String name;
    int32_t x = 0, y = 0;
    juce::String handle;
    bool valid = false;     // the parameter number is from 0 to 4096
    int32_t knobIndex = -1; // read, not used
    juce::Colour textColour;
    int32_t textSize = 0; // 0: the default size
    juce::String textStyle;
    juce::String textJustify;
};

// Throws PageDataException ("XML file is invalid") when the file does not parse or has no
// "Panels" element. Images are looked up in `folder` and loaded at once, only for their sizes
// (an image over the page's image budget only from its header).
PageData loadLegacyPanelsFile (const juce::File& file, const juce::File& folder);
PageData convertLegacyPanels (const juce::XmlElement& panels, const juce::File& folder);

TextStyleData makeLegacyTextStyle (const LegacyControlCommon&, const juce::Font& defaultFont);
int32_t makeLegacyJustification (const juce::String& words);

// A use of the definition `definitionName`, named `componentName`, placed at `area`.
ComponentDefinition makeCustomComponentReference (const juce::String& definitionName, const juce::String& componentName,
                                                  juce::Rectangle<float> area);
