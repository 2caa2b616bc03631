#pragma once

#include "datamodel/NumericDataModelElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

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
class SimpleDataModel : public NumericDataModel<Key>,
                        public TypedSignalListener<void>
{
public:
    SimpleDataModel()
    {
        cache.max_load_factor (1.0f);
        cache.reserve (8);
    }

    std::shared_ptr<NumericDataModelElement> getElement (const Key& key) override
    {
        // Entries stay for the model's life; the set of keys a page uses is small.
        auto& entry = cache[key];
        if (auto alive = entry.lock())
            return alive;

        auto element = createElement (key);
        if (element == nullptr)
            return {};

        element->hasListeners.connect (static_cast<Trackable*> (static_cast<TypedSignalListener<void>*> (this)),
                                       [this] (bool observed) { elementObservedChanged (observed); });
        if (element->hasListeners.get())
            elementObservedChanged (true);

        entry = element;
        return element;
    }

    ConstProperty<bool, SimpleDataModel> hasListeners { false };

protected:
    // Builds the element of a key (owned by a shared pointer), or nothing.
    virtual std::shared_ptr<NumericDataModelElement> createElement (const Key& key) = 0;

private:
    void elementObservedChanged (bool observed)
    {
        observedCount += observed ? 1 : -1;
        hasListeners.set (observedCount != 0);
    }

    std::unordered_map<Key, std::weak_ptr<NumericDataModelElement>, Hash> cache;
    int32_t observedCount = 0;
};
