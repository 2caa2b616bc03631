/*
 * Hands out the three embedded fader pictures through ImageStore::fromMemory, passing the address
 * and byte count of the array that holds each one. The arrays are declared without bounds, so
 * their length has to come from the size constant beside them.
 */
#include "touch/FaderImages.h"

#include "touch/ImageStore.h"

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
juce::Image getFaderCap() { return ImageStore::fromMemory (EmbeddedData::imageFaderCap, EmbeddedData::imageFaderCapSize); }

juce::Image getThresholdArrow()
{
    return ImageStore::fromMemory (EmbeddedData::imageThresholdArrow, EmbeddedData::imageThresholdArrowSize);
}

juce::Image getMinimalCap() { return ImageStore::fromMemory (EmbeddedData::imageMinimalCap, EmbeddedData::imageMinimalCapSize); }
} // namespace FaderImages
