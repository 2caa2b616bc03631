#pragma once

#include "touch/AssetsCache.h"

#include <unordered_map>

// The image loads of one page build, by the name written in the definitions. Records start
// the loads before any widget exists; widgets take the results by name. Message thread only.
class PreloadedAssets
{
public:
    explicit PreloadedAssets (std::shared_ptr<AssetsCacheInterface> cache);

    // Empty names and names already requested are ignored (the first frame count stays).
    void preloadImage (juce::String name, const juce::File& directory);
    void preloadFilmStrip (unsigned numFrames, juce::String name, const juce::File& directory);

    // Waits for the load; a null image for an empty or unknown name.
    juce::Image getImage (const juce::String& name) const;
    // Returns at once: the painter knows its frame count and waits for the image only when it
    // must draw or measure. Empty for an empty or unknown name.
    std::shared_ptr<FilmStripPainter::SharedInterface> getFilmStrip (juce::String name) const;

private:
    struct Hash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    std::unordered_map<juce::String, std::shared_ptr<ImageFuture>, Hash> images;
    std::unordered_map<juce::String, std::shared_ptr<FilmStripPainter::SharedInterface>, Hash> filmStrips;
    std::shared_ptr<AssetsCacheInterface> assetsCache;
};
