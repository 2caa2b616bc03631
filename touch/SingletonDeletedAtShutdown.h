#pragma once

#include <juce_events/juce_events.h>

#include "core/Tracking.h"

// A process-wide object that the framework deletes at its shut-down. It is Trackable, so a
// TrackingPointer to it becomes null then and the next use can build a fresh one.
template <typename T>
class SingletonDeletedAtShutdown : public T, public juce::DeletedAtShutdown, public Trackable
{
public:
    template <typename... Args>
    explicit SingletonDeletedAtShutdown (Args&&... args) : T (std::forward<Args> (args)...)
    {
    }
};

// Returns the instance a tracking pointer holds, creating it first when there is none.
template <typename T, typename... Args>
T& getOrCreateSingleton (TrackingPointer<SingletonDeletedAtShutdown<T>>& pointer, Args&&... args)
{
    if (pointer.get() == nullptr)
        pointer = new SingletonDeletedAtShutdown<T> (std::forward<Args> (args)...);

    return *pointer;
}
