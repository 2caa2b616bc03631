#include "editor/ResourceGraphics.h"

#include "editor/ResourceIO.h"

juce::Image ResourceGraphics::loadGraphic (const juce::String& name)
{
    // The block stays in ResourceIO for the process, so the cache's key (its address) stays valid.
    const auto& data = ResourceIO::getInstance().getResource ("graphics/" + name + ".png");
    return juce::ImageCache::getFromMemory (data.getData(), (int) data.getSize());
}
