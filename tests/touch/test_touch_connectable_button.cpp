/*
 * Builds connectable buttons from definition data, a model of bound elements and preloaded images,
 * then looks at the toggle inside. One test covers how images replace the default text faces, the
 * other how group membership and the bound element's value and validity decide the toggle's state.
 */
#include "touch/PreloadedAssets.h"
#include "touch/TouchConnectableButton.h"
#include "touch/TouchImageComponents.h"

#include "touch/SliderTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
// Holds a temporary folder with one PNG for as long as the test runs. The folder member is
// initialised before the constructor body uses it, and the destructor removes it with its
// contents.
struct ImageFolder
{
    ImageFolder()
    {
        folder.createDirectory();
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics (image).fillAll (juce::Colours::green);
        // The stream is closed when the constructor ends, so the file is complete before a test
        // preloads it.
        juce::FileOutputStream out (folder.getChildFile ("on.png"));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    ~ImageFolder() { folder.deleteRecursively(); }

    // A name of its own: test processes run side by side, and a name merely free when asked
    // can be taken, and deleted, by another one meanwhile.
    juce::File folder {
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("buttonFaces-" + juce::Uuid().toString())
    };
};
} // namespace

TEST (TouchConnectableButton, ImagesReplaceOnlyTheFacesTheyAreGivenFor)
{
    ImageFolder images;
    BoundDataModel model;
    model.add ("Data");
    PreloadedAssets assets (std::make_shared<AssetsCacheNonCaching>());
    assets.preloadImage ("on.png", images.folder);

    TouchConnectableButton::Data data;
    data.name = "Sync";
    data.onImage = "on.png";
    // This file is never created, so the off face has nothing to replace its text with.
    data.offImage = "missing.png";
    auto handles = handlesFor (data, model);
    TouchConnectableButton button (BoundsData(), data, assets, handles);

    auto& toggle = button.getToggleButton();
    EXPECT_NE (dynamic_cast<TouchPNGImageComponent*> (toggle.getOnComponent()), nullptr);
    EXPECT_NE (dynamic_cast<TouchTextImageComponent*> (toggle.getOffComponent()), nullptr); // the name stays on the off face
    EXPECT_FALSE (toggle.isRadioMode());
    EXPECT_EQ (toggle.getName(), "Sync");
}

TEST (TouchConnectableButton, GroupsAreRadioButtonsAndTheToggleFillsTheWidget)
{
    BoundDataModel model;
    auto element = model.add ("Data");
    // Four buttons share the range 0 to 3, one whole number each. The value 3 therefore selects
    // the button with id 3.
    element->range = { 0.0, 3.0 };
    element->value = 3.0;
    PreloadedAssets assets (nullptr);

    TouchConnectableButton::Data data;
    data.numButtonsInGroup = 4;
    data.buttonId = 3;
    auto handles = handlesFor (data, model);
    TouchConnectableButton button (BoundsData(), data, assets, handles);
    button.setSize (60, 30);

    EXPECT_TRUE (button.getToggleButton().isRadioMode());
    EXPECT_TRUE (button.getToggleButton().value.get());
    EXPECT_EQ (button.getToggleButton().getBounds(), juce::Rectangle<int> (0, 0, 60, 30));

    // An invalid element switches the toggle off without altering the stored value, so it lights
    // again once validity returns.
    element->changeValidity (false);
    EXPECT_FALSE (button.getToggleButton().value.get());
    element->changeValidity (true);
    EXPECT_TRUE (button.getToggleButton().value.get());
}
