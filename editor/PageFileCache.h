#pragma once

#include "editor/PageData.h"

#include <memory>

// A source of parsed page and definitions files. Every part that reads such a file goes
// through one, so tests can watch the reads.
template <typename T>
class PageDataFileCacheInterface
{
public:
    virtual ~PageDataFileCacheInterface() = default;
    // The parsed file, or empty when it cannot be read.
    virtual std::shared_ptr<T> load (const juce::File& file) = 0;
};

// Reads the file anew on every call: two loads give two independent records.
template <typename T>
class UncachedFileCache : public PageDataFileCacheInterface<T>
{
public:
    std::shared_ptr<T> load (const juce::File& file) override;

    // Why the last load gave nothing, in words for the person whose skin it is, from what that
    // read found; empty after a load that worked.
    const juce::String& getLastProblem() const noexcept { return lastProblem; }

private:
    juce::String lastProblem;
};

template <>
std::shared_ptr<PageData> UncachedFileCache<PageData>::load (const juce::File&);
template <>
std::shared_ptr<ComponentDefinitions> UncachedFileCache<ComponentDefinitions>::load (const juce::File&);
