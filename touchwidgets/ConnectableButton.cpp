/*
 * Ties image buttons and lamps to the value of an element. A click becomes an index that is
 * written through the accessor within one gesture, while a change of the element comes back
 * through valueChanged and sets the toggle state without notification, so it is not taken for
 * another click. The indicator works in one direction only: it reads the value and picks its on or
 * off image.
 */
#include "touchwidgets/ConnectableButton.h"

#include "touch/PreloadedAssets.h"

// A lone button still needs an off and an on position, so the accessor gets at least 2. The button
// is declared before the accessor, so it exists before any callback can reach it and outlives the
// accessor.
ConnectableButton::ConnectableButton (const BoundsData& bounds, const Data& data, PreloadedAssets& assets, ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds), onImage (assets.getImage (data.onImage)),
      offImage (assets.getImage (data.offImage)), button (std::make_unique<ImageTextButton> (0, &onImage, &offImage, juce::String())),
      accessor ((size_t) juce::jmax (2, (int) data.numButtonsInGroup), handles.getElement (data.handleName),
                static_cast<ElementListener*> (this)),
      buttonId (data.buttonId)
{
    button->setOpaque (false);
    // In a group a click does not flip the button itself; its state follows the element's index.
    button->setClickingTogglesState (data.numButtonsInGroup <= 1);
    addAndMakeVisible (*button);
    button->addListener (this);
    updateToggleState();
}

ConnectableButton::~ConnectableButton() { button->removeListener (this); }

void ConnectableButton::resized() { button->setBounds (getLocalBounds()); }

void ConnectableButton::updateToggleState()
{
    button->setToggleState (accessor.isValid() && accessor.getIndex() == buttonId, juce::dontSendNotification);
}

void ConnectableButton::buttonClicked (juce::Button*)
{
    accessor.DataModelElementIndexAccessorBase::setGestureInProgress (true);
    // The button has already flipped when this runs, so a lone button that was off now reads on
    // and writes 1. A grouped button with buttonId 2 writes 2.
    const int64_t index = button->getClickingTogglesState() ? (button->getToggleState() ? 1 : 0) : buttonId;
    // A negative id must become 0 before the cast, or it would wrap to a huge index.
    accessor.setIndex ((unsigned int) juce::jmax ((int64_t) 0, index));
    accessor.DataModelElementIndexAccessorBase::setGestureInProgress (false);
}

//==============================================================================
ConnectableIndicator::ConnectableIndicator (const BoundsData& bounds, const Data& data, PreloadedAssets& assets, ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds), handle (handles.getElement (data.handleName), this),
      indicatorId (data.indicatorId), numIndicatorsInGroup (data.numIndicatorsInGroup), onImage (assets.getImage (data.onImage)),
      offImage (assets.getImage (data.offImage))
{
    updateLit();
}

ConnectableIndicator::~ConnectableIndicator() = default;

void ConnectableIndicator::updateLit()
{
    bool nowLit = false;
    if (handle.isValid())
    {
        const double v = handle.getValue();
        if (numIndicatorsInGroup != 1.0)
        {
            const double inc = handle.getIncrement (false);
            // The window is open below and closed above, so a value on a border lights just one
            // neighbour. With an increment of 0.25 and indicatorId 2 the centre is 0.5, and it
            // lights for values above 0.375 up to and including 0.625.
            const double centre = inc * indicatorId;
            nowLit = centre - inc / 2.0 < v && v <= centre + inc / 2.0;
        }
        else
        {
            // Half the range's length measured from 0, as stored pages expect.
            nowLit = v > handle.getValueRange().getLength() * 0.5;
        }
    }

    if (nowLit != lit)
    {
        lit = nowLit;
        repaint();
    }
}

void ConnectableIndicator::paint (juce::Graphics& g) { g.drawImageAt (lit ? onImage : offImage, 0, 0); }
