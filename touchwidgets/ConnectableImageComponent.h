#pragma once

#include "touch/ConnectableComponent.h"

class PreloadedAssets;

// The "Image" page widget: a still picture ("Regular") or the frame of a film strip chosen by an
// element ("FilmStrip"). Both draw through the page's film-strip painters and hold their frame
// only while the page shows.
class ConnectableImageComponent : public ConnectableComponent
{
public:
    using Data = ConnectableImageComponentData;

    ConnectableImageComponent (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~ConnectableImageComponent() override;

    void resized() override;

    juce::Component& getImage() noexcept { return *image; }

private:
    std::unique_ptr<juce::Component> image;
};
