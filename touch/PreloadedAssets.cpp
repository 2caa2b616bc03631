/*
 * Starts the loads of a page's images early and hands the results out later by name, so that
 * loading can overlap with the building of widgets. A preload call joins directory and name into a
 * full path, asks the cache for a future and files it under the bare name. An image getter waits
 * on that future, while a film strip is wrapped in a painter that puts off the wait. Requests have
 * to come before lookups, because the getters start no load themselves.
 */
#include "touch/PreloadedAssets.h"

namespace
{
// A film strip handed out before it has loaded.
class DeferredPainter : public FilmStripPainter::SharedInterface
{
public:
    DeferredPainter (std::shared_ptr<FilmStripFuture> f, int frames) : future (std::move (f)), numFrames (frames) {}

    void paint (juce::Graphics& g, juce::Rectangle<int> area, int frame) override { loaded().paint (g, area, frame); }
    std::shared_ptr<void> requestFrame (int frame) override { return loaded().requestFrame (frame); }
    int getFrameWidth() override { return loaded().getFrameWidth(); }
    int getFrameHeight() override { return loaded().getFrameHeight(); }
    // Answered from the requested number, without touching the future: TouchSliderFilmstripPainter
    // reads the count in its constructor, where a wait would hold up the page.
    int getFrameCount() override { return numFrames; }

private:
    FilmStripPainter::SharedInterface& loaded()
    {
        // Draws nothing and holds nothing that changes: every editor can share it.
        static FilmStripMemoryPainter empty { juce::Image(), 1 };
        // A load that ends without a painter falls back to the empty strip, whose frames measure 0
        // by 0.
        const auto& painter = future->get();
        return painter != nullptr ? *painter : empty;
    }

    std::shared_ptr<FilmStripFuture> future;
    int numFrames;
};
} // namespace

PreloadedAssets::PreloadedAssets (std::shared_ptr<AssetsCacheInterface> cache) : assetsCache (std::move (cache))
{
    images.rehash (8);
    images.max_load_factor (1.0f);
    filmStrips.rehash (8);
    filmStrips.max_load_factor (1.0f);
}

void PreloadedAssets::preloadImage (juce::String name, const juce::File& directory)
{
    if (name.isEmpty() || images.count (name) != 0 || assetsCache == nullptr)
        return;

    auto future = assetsCache->getImage (directory.getChildFile (name).getFullPathName());
    images.emplace (std::move (name), std::move (future));
}

void PreloadedAssets::preloadFilmStrip (unsigned numFrames, juce::String name, const juce::File& directory)
{
    if (name.isEmpty() || filmStrips.count (name) != 0 || assetsCache == nullptr)
        return;

    // Limiting before the cast keeps a huge unsigned count from turning negative.
    const auto frames = (int) juce::jmin (numFrames, (unsigned) std::numeric_limits<int>::max());
    auto future = assetsCache->getFilmStrip (directory.getChildFile (name).getFullPathName(), frames);
    filmStrips.emplace (std::move (name), std::make_shared<DeferredPainter> (std::move (future), frames));
}

juce::Image PreloadedAssets::getImage (const juce::String& name) const
{
    if (name.isEmpty())
        return {};

    auto it = images.find (name);
    if (it == images.end() || it->second == nullptr)
        return {};

    return it->second->get();
}

std::shared_ptr<FilmStripPainter::SharedInterface> PreloadedAssets::getFilmStrip (juce::String name) const
{
    if (name.isEmpty())
        return {};

    auto it = filmStrips.find (name);
    return it != filmStrips.end() ? it->second : nullptr;
}
