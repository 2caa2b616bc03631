#include "touch/TouchConnectableButton.h"

#include "touch/PreloadedAssets.h"
#include "touch/TouchImageComponents.h"

namespace
{
constexpr int centredPlacement = 36;
constexpr int imageOnlyBackground = 9;

std::unique_ptr<juce::Component> makeImageFace (const juce::Image& image)
{
    return std::make_unique<TouchPNGImageComponent> (image, centredPlacement, juce::Colours::transparentBlack,
                                                     juce::Colours::transparentBlack, juce::Colours::transparentBlack, imageOnlyBackground);
}
} // namespace

TouchConnectableButton::TouchConnectableButton (const BoundsData& bounds, const Data& data, PreloadedAssets& assets,
                                                ComponentHandles& handles)
    : TargettableConnectableComponent (data.name, handles, bounds),
      toggleButton (std::make_unique<TouchDrawableToggleButton> (data.name, nullptr, false)),
      indexAccessor ((size_t) juce::jmax (2, (int) data.numButtonsInGroup), handles.getElement (data.handleName),
                     static_cast<ElementListener*> (this)),
      buttonId (data.buttonId)
{
    toggleButton->valueEdited.connect (static_cast<TypedSignalListener<void>*> (this), [this] (const bool& v) { buttonToggled (v); });

    if (const auto off = assets.getImage (data.offImage); off.isValid())
        toggleButton->setOffComponent (makeImageFace (off));
    if (const auto on = assets.getImage (data.onImage); on.isValid())
        toggleButton->setOnComponent (makeImageFace (on));

    addAndMakeVisible (*toggleButton);
    auto* target = new FollowingTouchTarget (static_cast<TouchTargettable*> (this), this, juce::BorderSize<int> (0));
    toggleButton->setTouchTarget (target);

    if (data.numButtonsInGroup > 1)
        toggleButton->setRadioMode (true);

    refreshFromElement();
}

TouchConnectableButton::~TouchConnectableButton() = default;

void TouchConnectableButton::resized() { toggleButton->setBounds (getLocalBounds()); }

void TouchConnectableButton::refreshFromElement()
{
    const bool on = indexAccessor.isValid() && indexAccessor.getIndex() == buttonId;
    toggleButton->value.set (toggleButton->constrain (on));
}

void TouchConnectableButton::buttonToggled (bool v)
{
    indexAccessor.DataModelElementIndexAccessorBase::setGestureInProgress (true);
    const int index = toggleButton->isRadioMode() ? buttonId : (v ? 1 : 0);
    indexAccessor.setIndex ((unsigned int) juce::jmax (0, index));
    indexAccessor.DataModelElementIndexAccessorBase::setGestureInProgress (false);
}
