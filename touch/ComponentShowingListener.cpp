/*
 * Keeps a flag that tells whether a chosen component is on screen. A new component or a parent
 * change drops the old attachments and attaches again along the whole ancestor chain, while a
 * visibility change only reads the flag again. A deletion leaves the re-attachment to an
 * asynchronous pass.
 */
#include "touch/ComponentShowingListener.h"

ComponentShowingListener::ComponentShowingListener() { component.connect (this, &ComponentShowingListener::refresh); }

ComponentShowingListener::~ComponentShowingListener()
{
    cancelPendingUpdate();
    component.set (nullptr);
    detachAll();
}

void ComponentShowingListener::detachAll()
{
    // Components deleted meanwhile are skipped: their weak references are null.
    for (auto& w : watched)
        if (auto* c = w.get())
            c->removeComponentListener (this);
    watched.clearQuick();
    watched.minimiseStorageOverheads();
}

void ComponentShowingListener::refresh()
{
    detachAll();

    auto* c = component.get();
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
    {
        p->addComponentListener (this);
        watched.add (p);
    }

    showing.set (c != nullptr && c->isShowing());
}

void ComponentShowingListener::componentVisibilityChanged (juce::Component&)
{
    auto* c = component.get();
    showing.set (c != nullptr && c->isShowing());
}

void ComponentShowingListener::componentParentHierarchyChanged (juce::Component&) { refresh(); }

// An ancestor's deletion is handled once it has completed, on the next loop pass.
void ComponentShowingListener::componentBeingDeleted (juce::Component& c)
{
    if (&c == component.get())
        component.set (nullptr);
    // Refreshing at once would walk through a dying ancestor that is still in the chain and attach
    // to it again.
    triggerAsyncUpdate();
}

void ComponentShowingListener::handleAsyncUpdate() { refresh(); }
