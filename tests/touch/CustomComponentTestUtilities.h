/*
 * Sets up what a custom component needs to be built and painted, with plain colour fills in place
 * of film strip images. The fixture registers a red and a blue strip in the cache, preloads both
 * by file name, and then builds handles and components on demand. Tests read the strips' counters
 * to see how many frames were requested and how many are still held.
 */
#pragma once

#include "touch/CustomComponent.h"

#include "touch/ConnectableTestUtilities.h"

#include <map>

// Film strips that count the frames held on them, served by a cache that loads nothing.
namespace
{
class CountingStrip : public FilmStripPainter::SharedInterface
{
public:
    explicit CountingStrip (juce::Colour c) : colour (c) {}

    void paint (juce::Graphics& g, juce::Rectangle<int> area, int) override
    {
        g.setColour (colour);
        g.fillRect (area);
    }

    std::shared_ptr<void> requestFrame (int) override
    {
        ++requests;
        ++held;
        // The returned pointer does not own the strip: its deleter just lowers the count. Two
        // requests with one released leave requests at 2 and held at 1. The strip must outlive the
        // frames taken from it.
        return std::shared_ptr<void> (this, [this] (void*) { --held; });
    }

    int getFrameWidth() override { return 10; }
    int getFrameHeight() override { return 10; }
    int getFrameCount() override { return 1; }

    juce::Colour colour;
    int requests = 0, held = 0;
};

class StripCache : public AssetsCacheInterface
{
public:
    std::shared_ptr<ImageFuture> getImage (const juce::String&) override
    {
        return std::make_shared<ImageFuture> ([] { return juce::Image(); });
    }

    std::shared_ptr<FilmStripFuture> getFilmStrip (const juce::String& path, int) override
    {
        // Looked up by file name alone, so the folder does not matter. An unregistered name yields
        // a null strip and leaves a null entry in the map. The strip is captured now, so
        // registering it later does not change this future.
        auto strip = strips[juce::File (path).getFileName()];
        return std::make_shared<FilmStripFuture> ([strip] { return std::shared_ptr<FilmStripPainter::SharedInterface> (strip); });
    }

    std::map<juce::String, std::shared_ptr<CountingStrip>> strips;
};

struct CustomFixture
{
    CustomFixture()
    {
        cache->strips["focussed.png"] = focussedStrip;
        cache->strips["unfocussed.png"] = unfocussedStrip;
        assets.preloadFilmStrip (1, "focussed.png", juce::File::getCurrentWorkingDirectory());
        assets.preloadFilmStrip (1, "unfocussed.png", juce::File::getCurrentWorkingDirectory());
        bounds.showWhenDataModelInvalid = BoundsData::WhenDataModelInvalid::show;
        bounds.acceptsHWFocus = BoundsData::AcceptsFocus::no;
    }

    std::unique_ptr<CustomComponent> make (const ActionList<CustomComponent::Actions>& actions, BackgroundData background = {},
                                           bool ignoreMousePresses = false)
    {
        record.handleName = "Data";
        // Built after the record has its handle name. Another call to make() destroys the handles
        // given to the component before.
        handles = std::make_unique<ComponentHandles> (record, bounds, model, HandleRemapping());
        return std::make_unique<CustomComponent> ("Custom", bounds, actions, assets, background, *handles, "Data", ignoreMousePresses,
                                                  false);
    }

    std::shared_ptr<CountingStrip> focussedStrip = std::make_shared<CountingStrip> (juce::Colours::red);
    std::shared_ptr<CountingStrip> unfocussedStrip = std::make_shared<CountingStrip> (juce::Colours::blue);
    std::shared_ptr<StripCache> cache = std::make_shared<StripCache>();
    // Initialised from the cache, so it must stay declared after it.
    PreloadedAssets assets { cache };
    TestDataModel model;
    CustomComponentData record;
    BoundsData bounds;
    std::unique_ptr<ComponentHandles> handles;
};
} // namespace
