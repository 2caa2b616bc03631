/*
 * Writes small test images to a folder, lets the widget's data preload them and builds the widget
 * on a single bound element. The results are read in two ways: the strip's frame index shows how
 * the element's value is mapped, and sampled pixels of an off-screen rendering show what is
 * stretched, left transparent or covered by the background colour.
 */
#include "touchwidgets/ConnectableImageComponent.h"
#include "touchwidgets/FilmStripWidgets.h"

#include "touch/PreloadedAssets.h"
#include "touch/SliderTestUtilities.h"
#include "touchwidgets/FilmStripTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
struct ImageFixture
{
    ImageFixture()
    {
        strips.write ("strip.png", 5, 10, 10);
        element = model.add ("Frame");
    }

    // Reuses the fixture's data and replaces its handles on each call, so widgets built in one
    // test differ just in type, name and colour. The handle name has to match the element added in
    // the constructor.
    std::unique_ptr<ConnectableImageComponent> build (DefinitionNames::ImageType type, juce::String name, juce::Colour colour)
    {
        data.imageType = type;
        data.image = name;
        data.numFrames = type == DefinitionNames::ImageType::filmStrip ? 5 : 1;
        data.colour = colour;
        data.handleName = "Frame";
        // The images have to be in the assets before the widget is constructed from them.
        data.preloadAssets (assets, strips.folder);
        handles = handlesFor (data, model);
        auto w = std::make_unique<ConnectableImageComponent> (BoundsData(), data, assets, handles);
        // Twice the 10 x 10 image in each direction, so a pixel beyond 9 tells a stretched image
        // from one drawn at its own size.
        w->setSize (20, 20);
        return w;
    }

    // Starts from a cleared image, so whatever the component leaves unpainted stays transparent.
    // Children are painted too, which a direct call of paint would not do.
    static juce::Image render (juce::Component& c)
    {
        juce::Image out (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (out);
        c.paintEntireComponent (g, true);
        return out;
    }

    StripFolder strips;
    PreloadedAssets assets { std::make_shared<AssetsCacheNonCaching>() };
    ConnectableImageComponent::Data data;
    BoundDataModel model;
    std::shared_ptr<BoundElement> element;
    ComponentHandles handles;
};
} // namespace

TEST (ConnectableImageComponent, FilmStripFrameFollowsTheElementInEqualSteps)
{
    ImageFixture f;
    auto w = f.build (DefinitionNames::ImageType::filmStrip, "strip.png", juce::Colours::transparentBlack);
    auto* strip = dynamic_cast<FilmStripImage*> (&w->getImage());
    ASSERT_NE (strip, nullptr);

    // With five frames 0.5 gives the middle one, and 1.0 gives the last instead of running one
    // past it. The list ends on 1.0 because the rendering below expects frame 4.
    for (const auto& [value, frame] : { std::pair (0.5, 2u), std::pair (0.9, 4u), std::pair (0.1, 0u), std::pair (1.0, 4u) })
    {
        f.element->changeValue (value);
        EXPECT_EQ (strip->frameIndex.get(), frame) << value;
    }
    EXPECT_EQ (ImageFixture::render (*w).getPixelAt (10, 10), StripFolder::frameColour (4)); // stretched over the widget

    f.element->changeValidity (false);
    // 0.9 selected frame 4 above; with the element invalid it has to give frame 0.
    f.element->changeValue (0.9);
    EXPECT_EQ (strip->frameIndex.get(), 0u);
}

TEST (ConnectableImageComponent, RegularImageDrawsAtItsSizeOverAnOptionalRoundedBackground)
{
    ImageFixture f;
    f.strips.write ("still.png", 1, 10, 10);
    auto plain = f.build (DefinitionNames::ImageType::regular, "still.png", juce::Colours::transparentBlack);
    // Both flags start as true, so a false can only have come from the component.
    bool clicks = true, childClicks = true;
    plain->getImage().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    auto out = ImageFixture::render (*plain);
    EXPECT_EQ (out.getPixelAt (5, 5), StripFolder::frameColour (0));
    // (15, 15) lies outside the 10 x 10 image, so a transparent pixel proves that it was not
    // stretched.
    EXPECT_TRUE (out.getPixelAt (15, 15).isTransparent());

    auto backed = f.build (DefinitionNames::ImageType::regular, "still.png", juce::Colours::red);
    out = ImageFixture::render (*backed);
    EXPECT_EQ (out.getPixelAt (15, 15), juce::Colours::red);
    EXPECT_TRUE (out.getPixelAt (0, 19).getAlpha() < 255); // the rounded corner

    auto nameless = f.build (DefinitionNames::ImageType::regular, {}, juce::Colours::red);
    out = ImageFixture::render (*nameless);
    // The same pixel showed the image before; without a name the background reaches it.
    EXPECT_EQ (out.getPixelAt (5, 5), juce::Colours::red);
}

TEST (ConnectableImageComponent, AFilmStripWithoutANameShowsOnlyItsBackground)
{
    ImageFixture f;
    auto w = f.build (DefinitionNames::ImageType::filmStrip, {}, juce::Colours::blue);
    // A value well above the first step, so an index of 0 is not simply the result of a low value.
    f.element->changeValue (0.7);
    EXPECT_EQ (dynamic_cast<FilmStripImage&> (w->getImage()).frameIndex.get(), 0u);
    EXPECT_EQ (ImageFixture::render (*w).getPixelAt (10, 10), juce::Colours::blue);
}
