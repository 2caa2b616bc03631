#pragma once

#include "datamodel/NumericDataModelElement.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// Hands out elements by key. An empty pointer means there is no element for that key.
template <typename Key>
class NumericDataModel
{
public:
    virtual ~NumericDataModel() = default;
    virtual std::shared_ptr<NumericDataModelElement> getElement (const Key& key) = 0;
};

// A data model that creates its elements on demand and keeps only weak references to them:
// while somebody holds an element, every look-up of its key returns that same object; after
// the last holder lets go, the next look-up creates a new one. `hasListeners` is true while
// any element it created is observed.
template <typename Key, typename Hash = std::hash<Key>>
class SimpleDataModel : public NumericDataModel<Key>, public TypedSignalListener<void>
{
public:
    SimpleDataModel()
    {
        cache.max_load_factor (1.0f);
        cache.reserve (8);
    }

    std::shared_ptr<NumericDataModelElement> getElement (const Key& key) override
    {
        auto found = cache.find (key);
        if (found != cache.end())
            if (auto alive = found->second.lock())
                return alive;

        // Creating may look up further keys of this model (nested names), so the entry is
        // found again afterwards. Keys without an element leave no entry behind.
        auto element = createElement (key);
        if (element == nullptr)
            return {};

        element->hasListeners.connect (static_cast<Trackable*> (static_cast<TypedSignalListener<void>*> (this)),
                                       [this] (bool observed) { elementObservedChanged (observed); });
        if (element->hasListeners.get())
            elementObservedChanged (true);

        cache[key] = element;
        pruneIfGrown();
        return element;
    }

    // Calls f (key, element) for every element still alive; elements created or released by
    // f do not disturb the walk.
    template <typename F>
    void forEachLiveElement (F&& f)
    {
        std::vector<std::pair<Key, std::shared_ptr<NumericDataModelElement>>> live;
        for (auto& [k, weak] : cache)
            if (auto e = weak.lock())
                live.emplace_back (k, std::move (e));
        for (auto& [k, e] : live)
            f (k, e);
    }

    // The element of a key while it lives, else nothing; never creates.
    std::shared_ptr<NumericDataModelElement> findLiveElement (const Key& key) const
    {
        auto found = cache.find (key);
        return found != cache.end() ? found->second.lock() : nullptr;
    }

    ConstProperty<bool, SimpleDataModel> hasListeners { false };

protected:
    // Builds the element of a key (owned by a shared pointer), or nothing.
    virtual std::shared_ptr<NumericDataModelElement> createElement (const Key& key) = 0;

private:
    // Keys of dead elements are dropped now and then, so that a page asking for ever new
    // names cannot grow the cache without bound.
    void pruneIfGrown()
    {
        if (cache.size() < nextPrune)
            return;
        for (auto it = cache.begin(); it != cache.end();)
            it = it->second.expired() ? cache.erase (it) : std::next (it);
        nextPrune = std::max<size_t> (64, cache.size() * 2);
    }

    void elementObservedChanged (bool observed)
    {
        observedCount += observed ? 1 : -1;
        hasListeners.set (observedCount != 0);
    }

    std::unordered_map<Key, std::weak_ptr<NumericDataModelElement>, Hash> cache;
    int32_t observedCount = 0;
    size_t nextPrune = 64;
};
