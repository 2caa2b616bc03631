#pragma once

#include "touchwidgets/TlxLookAndFeel.h"

// The look-and-feel's graphics from the resource files: "graphics/<name>.png", read once through
// ResourceIO and decoded once into the image store. A missing file throws ResourceMissing
// ("Resource missing: graphics/<name>.png"); the look-and-feel then draws without it.
class ResourceGraphics : public LookAndFeelGraphics
{
public:
    juce::Image loadGraphic (const juce::String& name) override;
};
