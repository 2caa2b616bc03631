#include "datamodel/NumericDataModelElement.h"

NumericDataModelElement::NumericDataModelElement()
{
    listenerSet.max_load_factor (1.0f);
    listenerSet.reserve (8);
}

NumericDataModelElement::~NumericDataModelElement()
{
    // Observers (wrappers, data models) see the element leave the observed state before it
    // goes; its listeners are detached without being called.
    hasListeners.set (false);
}

void NumericDataModelElement::addListener (ElementListener* listener)
{
    if (listener == nullptr)
        return;

    listeners.addListener (listener, true);

    auto& trackable = static_cast<Trackable&> (*listener);
    if (! isTracking (trackable))
        startTracking (trackable);

    listenerSet.insert (&trackable);
    hasListeners.set (true);
}

void NumericDataModelElement::removeListener (ElementListener* listener)
{
    if (listener == nullptr)
        return;

    listeners.removeListener (listener);

    auto& trackable = static_cast<Trackable&> (*listener);
    stopTracking (trackable);
    listenerSet.erase (&trackable);
    updateHasListeners();
}

void NumericDataModelElement::trackableDestroyed (Trackable* listener)
{
    // Its link in the list has marked itself removed; only the bookkeeping is left.
    listenerSet.erase (listener);
    updateHasListeners();
}

void NumericDataModelElement::updateHasListeners() { hasListeners.set (! listenerSet.empty()); }
