/*
 * Each call holds the spin lock only to find or create an index's listener list, then changes that
 * list after releasing it.
 */
#include "datamodel/PluginWrapper.h"

void ParameterListenerIndex::add (int index, PluginWrapperListener* listener)
{
    if (index < 0 || listener == nullptr)
        return;

    List* list = nullptr;
    {
        // Made outside the lock; only the first adder of an index keeps its list.
        auto made = std::make_unique<List>();
        const Detail::ScopedPolicyLock<LockingPolicies::SpinLockLocking> sl (lock);
        // Growing moves only the owning pointers, so lists already handed out stay put; index 3 on
        // an empty vector leaves 0 to 2 null.
        if ((size_t) index >= lists.size())
            lists.resize ((size_t) index + 1);
        if (lists[(size_t) index] == nullptr)
            lists[(size_t) index] = std::move (made);
        list = lists[(size_t) index].get();
    }
    list->addListener (listener);
}

void ParameterListenerIndex::remove (int index, PluginWrapperListener* listener)
{
    if (auto* list = find (index))
        list->removeListener (listener);
}

ParameterListenerIndex::List* ParameterListenerIndex::find (int index)
{
    const Detail::ScopedPolicyLock<LockingPolicies::SpinLockLocking> sl (lock);
    // Null also covers gaps left by resizing; the pointer outlives the lock because entries are
    // never erased or replaced.
    return index >= 0 && (size_t) index < lists.size() ? lists[(size_t) index].get() : nullptr;
}
