#pragma once

#include "datamodel/ElementHandle.h"
#include "datamodel/ElementModifiers.h"
#include "datamodel/FixedElement.h"
#include "datamodel/NumericDataModel.h"

#include <juce_events/juce_events.h>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

// Asks the data models of several kinds of names in a fixed order; the first function whose
// syntax fits the name decides (its element may be empty). It caches nothing.
template <typename Key>
class CollatingDataModel : public NumericDataModel<Key>
{
public:
    using Lookup = std::function<std::optional<ElementHandle> (const Key&)>;

    explicit CollatingDataModel (std::vector<Lookup> functions) : lookups (std::move (functions)) {}

    std::shared_ptr<NumericDataModelElement> getElement (const Key& key) override
    {
        for (auto& lookup : lookups)
            if (auto handle = lookup (key))
                return handle->getElement();
        return {};
    }

private:
    const std::vector<Lookup> lookups;
};

// The page's store of small integers by name.
class SimpleLocalStorage : public LocalStorageInterface
{
public:
    void set (juce::String name, int value) override { values[name] = value; }

    std::optional<int> get (juce::String name) override
    {
        auto found = values.find (name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::unordered_map<juce::String, int> values;
};

// What the standard-modifiers data model reads of a page when it is initialised.
class StandardModifiersDataModelInitialisationInterface
{
public:
    virtual ~StandardModifiersDataModelInitialisationInterface() = default;
    // Element name -> the texts that replace the element's own (may be empty).
    virtual std::shared_ptr<std::map<juce::String, std::vector<juce::String>>> getReplacementStrings() = 0;
    virtual std::shared_ptr<LocalStorageInterface> getLocalStorage() = 0;
};

template <typename Key>
struct MaxMinHandles
{
    Key first, second;
    bool isMax = true;
    bool operator== (const MaxMinHandles& o) const { return first == o.first && second == o.second && isMax == o.isMax; }
};

template <typename Key>
struct IndexedEnablingDataModelIndexType
{
    Key name;
    int64_t index = 0, count = 0;
    bool operator== (const IndexedEnablingDataModelIndexType& o) const { return name == o.name && index == o.index && count == o.count; }
};

struct LocalDataModelIndex
{
    juce::String name;
    int count = 0;
    bool operator== (const LocalDataModelIndex& o) const { return name == o.name && count == o.count; }
};

namespace std
{
template <typename Key>
struct hash<MaxMinHandles<Key>>
{
    size_t operator() (const MaxMinHandles<Key>& k) const noexcept
    {
        return hash<Key>() (k.first) * 31u ^ hash<Key>() (k.second) ^ (k.isMax ? 0x9e3779b9u : 0u);
    }
};

template <typename Key>
struct hash<IndexedEnablingDataModelIndexType<Key>>
{
    size_t operator() (const IndexedEnablingDataModelIndexType<Key>& k) const noexcept
    {
        return hash<Key>() (k.name) ^ (size_t) k.index * 0x9e3779b97f4a7c15ull ^ (size_t) k.count * 31u;
    }
};

template <>
struct hash<LocalDataModelIndex>
{
    size_t operator() (const LocalDataModelIndex& k) const noexcept
    {
        return hash<juce::String>() (k.name) ^ (size_t) k.count * 0x9e3779b97f4a7c15ull;
    }
};
} // namespace std

// Resolves names with a modifier prefix ("Hold/", "Invert/", "AsDB/", "Max[a, b]", "Min[a, b]",
// "Fixed/", "NonZero/", "DisableCoarseIncrement/", "IndexedEnabling/i/n/", "Local/n/") by
// resolving the rest from itself again and building the modifier over it; other names go to
// the inner data model. Every element it hands out is wrapped in an
// AlternativeStringReplacingElement that carries the page's replacement texts for its name.
class StandardModifiersDataModel : public NumericDataModel<juce::String>
{
public:
    // Names nested deeper than this give no element.
    static constexpr int maxNestingDepth = 64;

    // `inner` is not owned and must outlive this model.
    explicit StandardModifiersDataModel (NumericDataModel<juce::String>* inner,
                                         HoldingElement::Clock clock = HoldingElement::steadyNanoseconds);
    ~StandardModifiersDataModel() override;

    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& name) override;

    void initialise (StandardModifiersDataModelInitialisationInterface* page);

    // For tests: whether the hold timer runs.
    bool isHoldTimerRunning() const;

    // The number at the end of a path segment (digits, negated by a "-" right before them; 0
    // when the segment does not end in a digit), saturated to the 64-bit range.
    static int64_t readTrailingNumber (const juce::String& segment);

private:
    class HoldingDataModel;
    template <typename ElementType>
    class ModifierDataModel;
    class MaxMinDataModel;
    class IndexedEnablingDataModel;
    class LocalDataModel;
    class StringReplacingDataModel;

    std::unique_ptr<HoldingDataModel> holding;
    std::unique_ptr<ModifierDataModel<InvertingElement>> inverting;
    std::unique_ptr<ModifierDataModel<AsDBElement>> asDB;
    std::unique_ptr<MaxMinDataModel> maxMin;
    std::unique_ptr<FixedDataModel> fixed;
    std::unique_ptr<ModifierDataModel<NonZeroElement>> nonZero;
    std::unique_ptr<IndexedEnablingDataModel> indexedEnabling;
    std::unique_ptr<ModifierDataModel<FineIncrementElement>> fineIncrement;
    std::unique_ptr<LocalDataModel> local;
    std::unique_ptr<CollatingDataModel<juce::String>> collating;
    std::unique_ptr<StringReplacingDataModel> stringReplacing;

    int depth = 0;
};
