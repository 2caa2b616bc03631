#include "editor/ResourceGraphics.h"

#include "editor/ResourceIO.h"
#include "touch/ImageStore.h"

juce::Image ResourceGraphics::loadGraphic (const juce::String& name)
{
    // The block stays in ResourceIO for the process, so its address is a lasting key.
    const auto& data = ResourceIO::getInstance().getResource ("graphics/" + name + ".png");
    return ImageStore::fromMemory (data.getData(), data.getSize());
}
