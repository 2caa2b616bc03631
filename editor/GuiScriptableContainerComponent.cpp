/*
 * Sizes itself to a widget tree and routes mouse-over signals into one focused-holder property.
 * Setting that property is how the focus moves: its change signal ends in focusedHolderChanged,
 * which updates the holders themselves. The hover and acceptance connections are built as one set,
 * and a change of a watched acceptance drops the whole set and rebuilds it from a later message.
 */
#include "editor/GuiScriptableContainerComponent.h"

GuiScriptableContainerComponent::GuiScriptableContainerComponent (ComponentHolder&& rootHolder) : root (std::move (rootHolder))
{
    if (auto* c = root.getComponent())
    {
        c->addComponentListener (this);
        addAndMakeVisible (c);
        // The root may already sit at its bounds, in which case adding it moved nothing.
        componentMovedOrResized (*c, true, true);
    }

    focusedHolder.connectOldNew (this, &GuiScriptableContainerComponent::focusedHolderChanged, tracker());

    showingListener.component.set (this);
    showingListener.showing.connect (this, &GuiScriptableContainerComponent::showingChanged, tracker());

    setUpFocusTracking();
}

GuiScriptableContainerComponent::~GuiScriptableContainerComponent()
{
    // The root member outlives this body, so its component must stop calling a listener that is
    // being destroyed.
    if (auto* c = root.getComponent())
        c->removeComponentListener (this);
    showingListener.component.set (nullptr);
    // No widget of the tree may reach this container while the tree is taken down.
    dropFocusConnections();
    focusedHolder.disconnectAll (tracker());
    showingListener.showing.disconnectAll (tracker());
}

// The size reaches from the container's origin to the root's far edges, so an offset counts too:
// bounds at 10, 20 of 100 x 50 under a scale of 2 give 220 x 140.
void GuiScriptableContainerComponent::componentMovedOrResized (juce::Component& c, bool, bool)
{
    const auto drawn = c.getBounds().transformedBy (c.getTransform());
    setSize (juce::jmax (0, drawn.getRight()), juce::jmax (0, drawn.getBottom()));
}

void GuiScriptableContainerComponent::focusedHolderChanged (ComponentHolder* oldHolder, ComponentHolder* newHolder)
{
    // The old holder is cleared first, so a holder that both calls reach ends up focused.
    if (oldHolder != nullptr)
        oldHolder->setFocussedRecursive (false);
    if (newHolder != nullptr)
        newHolder->setFocussedRecursive (true);
}

void GuiScriptableContainerComponent::showingChanged (bool) { focusedHolder.set (nullptr); }

void GuiScriptableContainerComponent::setUpFocusTracking()
{
    // A second run would connect the same holders twice.
    if (focusTrackingSet)
        return;

    root.collectFocusableHolders (focusableHolders);
    for (auto* h : focusableHolders)
    {
        auto* acceptance = h->getFocusAcceptance();
        if (acceptance == nullptr)
            continue;

        if (acceptance->get() == ComponentHolder::AcceptsFocus::yes && h->getMouseOver() != nullptr)
        {
            h->getMouseOver()->connect (tracker(), [this, h] (bool over) { mouseOverChanged (over, h); });
            hoverHolders.push_back (h);
        }
        // Holders that refuse the focus now are watched too, since they may accept it later.
        acceptance->connect (tracker(), [this] { resetFocusTracking(); });
    }
    focusTrackingSet = true;
}

void GuiScriptableContainerComponent::mouseOverChanged (bool over, ComponentHolder* holder) { focusedHolder.set (over ? holder : nullptr); }

void GuiScriptableContainerComponent::dropFocusConnections()
{
    for (auto* h : focusableHolders)
    {
        if (auto* acceptance = h->getFocusAcceptance())
            acceptance->disconnectAll (tracker());
        if (auto* over = h->getMouseOver())
            over->disconnectAll (tracker());
    }
    focusableHolders.clear();
    hoverHolders.clear();
    focusTrackingSet = false;
}

void GuiScriptableContainerComponent::resetFocusTracking()
{
    dropFocusConnections();

    // The change arrives while the property is emitting: rebuild once it has finished.
    std::weak_ptr<int> alive = existenceToken;
    // The container may be gone when the message runs, so the token is checked before `this` is
    // used.
    juce::MessageManager::callAsync (
        [this, alive]
        {
            if (alive.lock() != nullptr)
                setUpFocusTracking();
        });
}
