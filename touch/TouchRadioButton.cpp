/*
 * Follows one press across sibling touch buttons: mouseDown marks the button under the finger,
 * mouseDrag passes the down state to the selectable button it reaches, and mouseUp triggers the
 * one it ends on. The handlers hand over through currentButton, while dragging and heldToggle hold
 * state that lasts until the release. Buttons are looked up among the children of buttonsParent
 * first, and mouseDrag falls back to touch targets one level higher. The three handlers do nothing
 * when buttonsParent is null.
 */
#include "touch/TouchRadioButton.h"

TouchButtonContainerComponent::TouchButtonContainerComponent (juce::Component* parent, int m) : buttonsParent (parent), mode (m) {}

TouchButtonContainerComponent::~TouchButtonContainerComponent() { currentButton = nullptr; }

bool TouchButtonContainerComponent::isSelectable (juce::Component* c)
{
    if (auto* push = dynamic_cast<TouchDrawableButton*> (c))
        return push->getTriggerMode() == TouchDrawableButton::triggerOnRelease;
    if (auto* toggle = dynamic_cast<TouchDrawableToggleButton*> (c))
        return toggle->getTriggerMode() == TouchDrawableToggleButton::triggerOnRelease;
    // Null fails both casts and so counts as selectable; callers that need a real button must test
    // for null themselves.
    return true;
}

bool TouchButtonContainerComponent::isButtonChild (juce::Component* c) const
{
    return c != nullptr && buttonsParent != nullptr && c->getParentComponent() == buttonsParent;
}

TouchDrawableButtonBase* TouchButtonContainerComponent::buttonForTouchTarget (TouchTarget* t) const
{
    if (buttonsParent == nullptr || t == nullptr)
        return nullptr;
    for (auto* child : buttonsParent->getChildren())
        if (auto* b = dynamic_cast<TouchDrawableButtonBase*> (child))
            if (b->getTouchTarget() == t)
                return b;
    return nullptr;
}

void TouchButtonContainerComponent::selectButton (TouchDrawableButtonBase* b)
{
    // isButtonChild also rejects null, so the result of a failed lookup can be passed in directly.
    if (buttonsParent == nullptr || ! isButtonChild (b) || ! isSelectable (b))
        return;
    // If b is already current it goes up and straight down again, ending in the down state.
    if (auto* current = currentButton.get())
        current->setDown (false);
    currentButton = b;
    b->setDown (true);
}

bool TouchButtonContainerComponent::isOutsideButtons (const juce::MouseEvent& e) const
{
    if (buttonsParent == nullptr)
        return false;
    if (buttonsParent->contains (e.getEventRelativeTo (buttonsParent).getPosition()))
        return false;

    // Still over the touch target of one of the buttons counts as inside.
    if (auto* parent = buttonsParent->getParentComponent())
        if (auto* t = dynamic_cast<TouchTarget*> (parent->getComponentAt (e.getEventRelativeTo (parent).getPosition())))
            if (isButtonChild (buttonForTouchTarget (t)))
                return false;
    return true;
}

void TouchButtonContainerComponent::mouseDown (const juce::MouseEvent& e)
{
    if (buttonsParent == nullptr)
        return;

    auto* c = buttonsParent->getComponentAt (e.getEventRelativeTo (buttonsParent).getPosition());
    if (! isSelectable (c))
        return;

    if (auto* current = currentButton.get())
    {
        // A toggle that was on shows its down state only while this press lasts.
        if (mode != 0)
        {
            if (auto* toggle = dynamic_cast<TouchDrawableToggleButton*> (current))
            {
                heldToggle = toggle;
                toggle->setShowDownStateOnly (true);
            }
        }
        // A press that hits no button still lifts the current one, but leaves it current because
        // the cast below fails.
        if (c != current)
            current->setDown (false);
    }

    if (auto* b = dynamic_cast<TouchDrawableButtonBase*> (c))
    {
        currentButton = b;
        b->setDown (true);
    }
}

void TouchButtonContainerComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (buttonsParent == nullptr)
        return;

    // Hiding the parent during a press drops the press: with currentButton cleared, mouseUp has
    // nothing to trigger.
    if (! buttonsParent->isShowing())
    {
        if (auto* current = currentButton.get())
            current->setDown (false);
        currentButton = nullptr;
        return;
    }

    dragging = true;
    juce::Component* r = buttonsParent->getComponentAt (e.getEventRelativeTo (buttonsParent).getPosition());
    if (! isSelectable (r))
        return;

    auto* parent = buttonsParent->getParentComponent();
    auto targetButtonAt = [this, parent] (juce::Point<int> positionInParent) -> TouchDrawableButtonBase*
    {
        if (parent == nullptr)
            return nullptr;
        auto* b = buttonForTouchTarget (dynamic_cast<TouchTarget*> (parent->getComponentAt (positionInParent)));
        return isButtonChild (b) && isSelectable (b) ? b : nullptr;
    };

    // With no current button, the place where the press began decides. A button there becomes
    // current, otherwise the one whose touch target is there, and if there is neither the drag is
    // ignored. In the target case r changes too, so that button goes down first, whatever lies
    // under the finger now.
    if (r != nullptr && currentButton.get() == nullptr)
    {
        auto downInParent = buttonsParent->getLocalPoint (nullptr, e.getMouseDownScreenPosition());
        if (auto* b = dynamic_cast<TouchDrawableButtonBase*> (buttonsParent->getComponentAt (downInParent)))
        {
            currentButton = b;
        }
        else if (parent != nullptr)
        {
            auto* t = targetButtonAt (parent->getLocalPoint (nullptr, e.getMouseDownScreenPosition()));
            if (t == nullptr)
                return;
            currentButton = t;
            r = t;
        }
        else
        {
            return;
        }
    }

    if (r == nullptr)
    {
        if (parent == nullptr)
            return;
        if (auto* t = targetButtonAt (e.getEventRelativeTo (parent).getPosition()))
        {
            r = t;
            if (currentButton.get() == nullptr)
                currentButton = t;
        }
    }

    auto* current = currentButton.get();
    if (current != nullptr && current == r)
    {
        current->setDown (true);
    }
    else if (auto* b = dynamic_cast<TouchDrawableButtonBase*> (r); b != nullptr && b->isEnabled() && isSelectable (b) && isButtonChild (b))
    {
        b->setDown (true);
        if (current != nullptr)
            current->setDown (false);
        currentButton = b;
    }
    else if (current != nullptr)
    {
        // The button goes up but stays current, so sliding back onto it puts it down again through
        // the first branch.
        current->setDown (false);
    }

    // This can run on many drag events of one press, so an override has to tolerate repeated
    // calls.
    if (isOutsideButtons (e))
        draggedOutside();
}

void TouchButtonContainerComponent::mouseUp (const juce::MouseEvent& e)
{
    if (buttonsParent == nullptr)
        return;

    const bool wasDragging = std::exchange (dragging, false);
    if (mode != 0 && heldToggle != nullptr)
    {
        heldToggle->setShowDownStateOnly (false);
        heldToggle = nullptr;
    }

    // This path returns with currentButton still set, so a button chosen by draggedOutside stays
    // current after the release.
    if (wasDragging && buttonsParent->isShowing() && isOutsideButtons (e))
    {
        releasedOutside();
        return;
    }

    // The button that took the press handles its own release through its press state.
    auto* current = currentButton.get();
    // If button A receives the press and the finger slides to B, originalComponent is A and
    // current is B, so B is triggered here. Lifting on A itself makes no call.
    if (current != nullptr && current->isEnabled() && current != e.originalComponent)
        current->triggerRelease();
    currentButton = nullptr;
}
