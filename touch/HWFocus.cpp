/*
 * Finds the scope that a component belongs to, moves the hardware focus within it and draws the
 * owner's highlight. A grab changes the scope's owner and notifies both sides. Painting starts
 * from that same owner: the container works out the highlight's rectangle and draws it between its
 * below and above layers.
 */
#include "touch/HWFocus.h"

HWFocusScope& HWFocusScope::of (const juce::Component* component)
{
    // Starts at the component itself, so a scope is its own scope. A null component, as from a
    // focusable that is no component, goes straight to the shared one.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* scope = dynamic_cast<HWFocusScope*> (const_cast<juce::Component*> (c)))
            return *scope;

    // Holds only a pointer that clears itself; editors never use it.
    static HWFocusScope unscoped;
    return unscoped;
}

HWFocusScope& HWFocusable::getHWFocusScope() const { return HWFocusScope::of (dynamic_cast<const juce::Component*> (this)); }

void HWFocusable::grabHWFocus()
{
    auto& scope = getHWFocusScope();
    if (scope.owner.get() == this || ! acceptsHWFocus)
        return;

    auto* previous = scope.owner.get();
    // Set before the previous owner is told, so hasHWFocus() is already false for it inside
    // hwFocusLost.
    scope.owner = this;
    if (previous != nullptr)
        previous->hwFocusLost();
    // The previous owner may have moved the focus on from inside its call.
    if (auto* current = scope.owner.get())
        current->hwFocusGained();
}

//==============================================================================
void TouchHWFocusablesContainer::paint (juce::Graphics& g)
{
    paintBelowHWFocus (g);
    if (shouldPaintHWFocus (g))
        paintHighlight (g);
    paintAboveHWFocus (g);
}

void TouchHWFocusablesContainer::focusOfChildComponentChanged (FocusChangeType cause)
{
    repaint();
    // Every enclosing container repaints as well.
    if (auto* parent = getParentComponent())
        parent->focusOfChildComponentChanged (cause);
}

std::optional<juce::Rectangle<int>> TouchHWFocusablesContainer::getHighlightArea()
{
    auto* owner = dynamic_cast<TouchHWFocusable*> (HWFocusScope::of (this).getHWFocusOwner());
    if (owner == nullptr)
        return {};
    auto* component = dynamic_cast<juce::Component*> (owner);
    if (component == nullptr)
        return {};

    // Only the nearest enclosing container draws a widget's highlight.
    auto* p = component->getParentComponent();
    // A plain component in between is skipped; the search stops at the first container of either
    // kind, even one that draws no highlight.
    while (p != nullptr && dynamic_cast<HWFocusablesContainer*> (p) == nullptr)
        p = p->getParentComponent();
    if (p != this)
        return {};

    if (owner->highlightSuppressed || ! component->isShowing())
        return {};

    // With the default border of 15, a 100 x 40 widget at (50, 50) gives 130 x 70 at (35, 35). The
    // clipping below keeps it inside this container, less half the line's thickness in whole
    // pixels: 0 for 1.0, 2 for 4.0.
    auto area = owner->highlightBorder.addedTo (getLocalArea (component, component->getLocalBounds()));
    auto h = (int) (owner->highlightThickness * 0.5f);
    return area.getIntersection (getLocalBounds().reduced (h));
}

void TouchHWFocusablesContainer::paintHighlight (juce::Graphics& g)
{
    auto area = getHighlightArea();
    if (! area.has_value())
        return;

    // Not null here, since an area is returned only when there is an owner of this type.
    auto* owner = dynamic_cast<TouchHWFocusable*> (HWFocusScope::of (this).getHWFocusOwner());
    auto a = area->toFloat();
    auto inset = owner->highlightFillInset;
    g.setColour (owner->highlightFill);
    // Clipping can leave an area narrower than both insets together, hence the floor of 0.
    g.fillRoundedRectangle (a.getX() + inset, a.getY() + inset, juce::jmax (0.0f, a.getWidth() - 2.0f * inset),
                            juce::jmax (0.0f, a.getHeight() - 2.0f * inset), 4.0f);

    g.setColour (owner->highlightOutline);
    g.drawRoundedRectangle (a.getX() + 0.5f, a.getY() + 0.5f, juce::jmax (0.0f, a.getWidth() - 1.0f),
                            juce::jmax (0.0f, a.getHeight() - 1.0f), 5.0f, owner->highlightThickness);
}
