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

// Reads the file on every call, as UncachedFileCache does, but parses it once per content for the
// whole process: a load finding the bytes of the last parse of the same file (under the same
// pages folder) gets a copy of that parse, an independent record all the same. An editor opened
// again, or over another instance, parses no file its skin has not changed since. Any thread.
template <typename T>
class SharedFileCache : public PageDataFileCacheInterface<T>
{
public:
    std::shared_ptr<T> load (const juce::File& file) override;

    // As UncachedFileCache's, from the read that parsed it.
    const juce::String& getLastProblem() const noexcept { return lastProblem; }

private:
    // Tests count the parses made through every cache of this type since the process started.
    friend struct SharedFileCacheTestAccess;
    static int parses() noexcept;

    UncachedFileCache<T> reader;
    juce::String lastProblem;
};

template <>
std::shared_ptr<PageData> UncachedFileCache<PageData>::load (const juce::File&);
template <>
std::shared_ptr<ComponentDefinitions> UncachedFileCache<ComponentDefinitions>::load (const juce::File&);
template <>
std::shared_ptr<PageData> SharedFileCache<PageData>::load (const juce::File&);
template <>
std::shared_ptr<ComponentDefinitions> SharedFileCache<ComponentDefinitions>::load (const juce::File&);
template <>
int SharedFileCache<PageData>::parses() noexcept;
template <>
int SharedFileCache<ComponentDefinitions>::parses() noexcept;
