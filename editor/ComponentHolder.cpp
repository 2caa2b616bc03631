/*
 * Builds and tears down trees of widget holders in which the showing and focussed states flow from
 * parent to child. A root learns whether it is shown through a watcher on the component it sits
 * in; adding it to another holder drops that watcher and ties it to the new parent's showing state
 * instead. Holders can be moved because these links refer to the widgets, whose addresses stay the
 * same.
 */
#include "editor/ComponentHolder.h"

#include "touch/HWFocus.h"
#include "touch/TouchConnectableOverlay.h"

namespace
{
// The widget's own lifetime link: a connection made for it ends when it dies. Named through
// ConnectableComponent, as some widgets are Trackable along more than one path.
Trackable* lifetimeOf (ConnectableComponent* c) { return static_cast<TypedSignalListener<ConnectableComponent>*> (c); }
} // namespace

ComponentHolder::ParentComponentWatcher::ParentComponentWatcher (ConnectableComponent& c) : watched (c)
{
    watched.addComponentListener (this);
    showingListener.component.set (watched.getParentComponent());

    auto* target = &watched;
    showingListener.showing.connect (this, [target] (bool isShowing) { target->parentShowing.set (isShowing); });
    // Starts from the present state, without waiting for the next change.
    watched.parentShowing.set (showingListener.showing.get());
}

ComponentHolder::ParentComponentWatcher::~ParentComponentWatcher() { watched.removeComponentListener (this); }

void ComponentHolder::ParentComponentWatcher::componentParentHierarchyChanged (juce::Component&)
{
    showingListener.component.set (watched.getParentComponent());
}

//==============================================================================
ComponentHolder::ComponentHolder (std::unique_ptr<ConnectableComponent> c)
{
    if (c == nullptr)
        return;

    // These addresses must be taken before the move below leaves c null.
    pressed = &c->grabFocusSignal;
    mouseOver = &c->mouseOverSignal;
    focusAcceptance = &c->focusAcceptance;
    showing = &c->showing;
    component = std::move (c);

    watcher = std::make_unique<ParentComponentWatcher> (*component);
    disableHWFocusInTree (component.get());
}

// The copied pointers stay valid: they lead into the widget, which changes owner but not address.
ComponentHolder::ComponentHolder (ComponentHolder&& other) noexcept
    : pressed (other.pressed), mouseOver (other.mouseOver), focusAcceptance (other.focusAcceptance), showing (other.showing),
      component (std::move (other.component)), watcher (std::move (other.watcher)), children (std::move (other.children)),
      focussed (other.focussed)
{
}

ComponentHolder& ComponentHolder::operator= (ComponentHolder&& other) noexcept
{
    if (this != &other)
    {
        // Overwriting component first would destroy the old widget while its watcher still had to
        // unregister from it.
        release();
        pressed = other.pressed;
        mouseOver = other.mouseOver;
        focusAcceptance = other.focusAcceptance;
        showing = other.showing;
        component = std::move (other.component);
        watcher = std::move (other.watcher);
        children = std::move (other.children);
        focussed = other.focussed;
    }
    return *this;
}

ComponentHolder::~ComponentHolder() { release(); }

// Children first, then the watcher (it still listens to the component), then the component.
void ComponentHolder::release()
{
    children.clear();
    watcher.reset();
    component.reset();
}

void ComponentHolder::addChild (ComponentHolder&& child)
{
    jassert (component != nullptr && child.component != nullptr);
    if (component == nullptr || child.component == nullptr)
        return;

    // Must go before the widget gets its new parent, or the watcher would react to that change and
    // compete with the connection made below.
    child.watcher.reset();
    component->addChildComponent (child.component.get(), -1);
    child.setFocussedRecursive (focussed);

    // The callback holds the widget, not the holder, as the holder is moved into the vector below.
    auto* childComponent = child.component.get();
    component->showing.connect (lifetimeOf (childComponent),
                                [childComponent] (bool isShowing) { childComponent->parentShowing.set (isShowing); });
    childComponent->parentShowing.set (component->showing.get());

    // This may reallocate the vector, so holder pointers collected earlier must be collected
    // again.
    children.push_back (std::move (child));
}

void ComponentHolder::collectFocusableHolders (std::vector<ComponentHolder*>& list)
{
    if (component == nullptr)
        return;

    // A "no" hides its whole subtree, and a "yes" is not searched further. A "children" holder
    // whose children say yes, no, yes adds three entries: itself, the first and the third.
    switch (component->acceptsHWFocus)
    {
        case AcceptsFocus::no: return;
        case AcceptsFocus::yes: list.push_back (this); return;
        case AcceptsFocus::children:
            list.push_back (this);
            for (auto& child : children)
                child.collectFocusableHolders (list);
            return;
    }
}

void ComponentHolder::setFocussedRecursive (bool shouldBeFocussed)
{
    focussed = shouldBeFocussed;
    if (component != nullptr)
        component->setFocussed (shouldBeFocussed);
    for (auto& child : children)
        child.setFocussedRecursive (shouldBeFocussed);
}

//==============================================================================
void disableHWFocusInTree (juce::Component* c)
{
    // Returning at an overlay also skips everything below it, since the recursion goes no deeper.
    if (c == nullptr || dynamic_cast<TouchConnectableOverlay*> (c) != nullptr)
        return;

    if (auto* focusable = dynamic_cast<HWFocusable*> (c))
        focusable->acceptsHWFocus = false;

    for (int i = c->getNumChildComponents(); --i >= 0;)
        disableHWFocusInTree (c->getChildComponent (i));
}
