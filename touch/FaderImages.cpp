#include "touch/FaderImages.h"

#include <cstddef>

namespace EmbeddedData
{
extern const unsigned char imageFaderCap[];
extern const std::size_t imageFaderCapSize;
extern const unsigned char imageThresholdArrow[];
extern const std::size_t imageThresholdArrowSize;
extern const unsigned char imageMinimalCap[];
extern const std::size_t imageMinimalCapSize;
} // namespace EmbeddedData

namespace FaderImages
{
juce::Image getFaderCap() { return juce::ImageCache::getFromMemory (EmbeddedData::imageFaderCap, (int) EmbeddedData::imageFaderCapSize); }

juce::Image getThresholdArrow()
{
    return juce::ImageCache::getFromMemory (EmbeddedData::imageThresholdArrow, (int) EmbeddedData::imageThresholdArrowSize);
}

juce::Image getMinimalCap()
{
    return juce::ImageCache::getFromMemory (EmbeddedData::imageMinimalCap, (int) EmbeddedData::imageMinimalCapSize);
}
} // namespace FaderImages
