/*
 * Draws a page's custom component as a colour with an optional image, using one background while
 * focussed and another otherwise, and runs the page's handlers on presses and double clicks. The
 * constructor sorts the actions into a list per kind, and the mouse listener picks the list to
 * run. Each background requests its image frame when the component starts showing and lets it go
 * when that ends.
 */
#include "touch/CustomComponent.h"

CustomComponent::BackgroundPainter::BackgroundPainter (juce::Colour c, const juce::String& imageName, PreloadedAssets& assets,
                                                       ConstProperty<bool, ConnectableComponent>& s)
    : showing (s), colour (c)
{
    if (imageName.isEmpty())
        return;

    filmStrip = std::make_unique<FilmStripPainter> (assets.getFilmStrip (imageName));
    showing.connect (this, &BackgroundPainter::showingChanged);
    if (showing.get())
        showingChanged (true);
}

void CustomComponent::BackgroundPainter::showingChanged (bool isShowing)
{
    // The frame held before is released only after the new one is stored.
    std::shared_ptr<void> frame;
    if (filmStrip != nullptr && isShowing)
        frame = filmStrip->requestFrame (0);
    // When the component is hidden the local is empty here, so the swap leaves no frame held and
    // the old one goes on return.
    std::swap (shownFrame, frame);
}

// The image is drawn at its own size at the top-left corner, over the colour.
void CustomComponent::BackgroundPainter::paint (juce::Graphics& g)
{
    g.fillAll (colour);
    if (filmStrip != nullptr)
        filmStrip->paint (g, { 0, 0, filmStrip->getFrameWidth(), filmStrip->getFrameHeight() }, 0);
}

//==============================================================================
void CustomComponent::InternalMouseListener::mouseDown (const juce::MouseEvent&) { owner.runActions (owner.mouseDownActions); }
// JUCE sends mouseDown for both clicks of a double click too, so the press handlers also run for
// each of them.
void CustomComponent::InternalMouseListener::mouseDoubleClick (const juce::MouseEvent&) { owner.runActions (owner.doubleClickActions); }

void CustomComponent::runActions (const std::vector<ActionHandler>& handlers)
{
    // Copied: a handler may rebuild the page and this component with it.
    juce::Component::SafePointer<juce::Component> self (this);
    auto list = handlers;
    for (auto& handler : list)
    {
        if (! handler)
            continue;
        try
        {
            // An exception is dropped, so the remaining handlers still run and none escapes into
            // JUCE's event dispatch.
            handler (this);
        }
        catch (...)
        {
        }
        // Once a handler has deleted this component, only locals may be used, so the loop ends
        // here.
        if (self == nullptr)
            return;
    }
}

//==============================================================================
CustomComponent::CustomComponent (juce::String name, const BoundsData& boundsData, const ActionList<Actions>& actions,
                                  PreloadedAssets& assets, BackgroundData background, ComponentHandles& handles,
                                  const juce::String& handleName, bool ignoreMousePresses, bool disableCoarse)
    : ConnectableComponent (std::move (name), handles, boundsData), dataHandle (handles.getElement (handleName), &dataListener),
      focussedBackground (background.focussed.colour, background.focussed.image, assets, showing),
      unfocussedBackground (background.unfocussed.colour, background.unfocussed.image, assets, showing),
      disableCoarseDataWheel (disableCoarse), mouseListener (*this)
{
    addMouseListener (&mouseListener, true);
    // With ignoreMousePresses the component itself lets clicks through, but its children still
    // take them, and the listener above hears those as well.
    setInterceptsMouseClicks (! ignoreMousePresses, true);
    setWantsKeyboardFocus (false);

    for (auto& [kind, handler] : actions)
    {
        switch (kind)
        {
            case Actions::mouseDown: mouseDownActions.push_back (handler); break;
            case Actions::doubleClick: doubleClickActions.push_back (handler); break;
            case Actions::enterPressed: enterPressedActions.push_back (handler); break;
            // Kept apart from the lists that the mouse callbacks run.
            default: invalidActions.push_back (handler); break;
        }
    }

    // The casts name the base through which Trackable is reached. The repaint is needed because
    // paint chooses the background by focus.
    focussed.connect (static_cast<Trackable*> (static_cast<TypedSignalListener<void>*> (this)), [this] { repaint(); });
}

CustomComponent::~CustomComponent() { removeMouseListener (&mouseListener); }

void CustomComponent::paint (juce::Graphics& g)
{
    if (focussed.get())
        focussedBackground.paint (g);
    else
        unfocussedBackground.paint (g);
}
