#pragma once

#include "touch/ImageDecoding.h"
#include "touch/SliderPainters.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

// A value computed at most once, by whichever thread asks first: a background loader or a
// reader that cannot wait for it. Readers that find the value published take no lock.
template <typename T>
class FutureObject
{
public:
    explicit FutureObject (std::function<T()> loaderToUse) : loader (std::move (loaderToUse)) {}
    ~FutureObject() { delete result.load(); }

    FutureObject (const FutureObject&) = delete;
    FutureObject& operator= (const FutureObject&) = delete;

    void resolve()
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        if (result.load (std::memory_order_acquire) != nullptr)
            return;

        auto* value = new T (loader());
        result.exchange (value, std::memory_order_acq_rel);
        loader = {};
    }

    const T& get()
    {
        if (auto* value = result.load (std::memory_order_acquire))
            return *value;

        resolve();
        return *result.load (std::memory_order_acquire);
    }

    bool isResolved() const noexcept { return result.load (std::memory_order_acquire) != nullptr; }

private:
    std::function<T()> loader;
    std::atomic<T*> result { nullptr };
    std::recursive_mutex lock;
};

using ImageFuture = FutureObject<juce::Image>;
using FilmStripFuture = FutureObject<std::shared_ptr<FilmStripPainter::SharedInterface>>;

// Where image loads run. A job only holds its future weakly and does nothing once the future
// has gone; a job that never runs leaves the work to the first reader.
class AssetLoadScheduler
{
public:
    virtual ~AssetLoadScheduler() = default;
    virtual void schedule (std::function<void()> job) = 0;
};

// A few worker threads shared by every page, started on demand. One pool per process serves
// every editor: a job holds nothing of its editor but a weak reference to the future it fills,
// so an editor closing leaves the other editors' loads alone, and a reader never waits for the
// pool (it loads an image itself when the job has not run yet). The framework deletes the
// pool at its shut-down, which drops the queued jobs and joins the workers, so no loader runs
// after the library's user interface has gone; a later request builds a fresh pool. A worker
// that cannot be started is left out: its jobs then fall to the readers.
class AssetLoaderPool : public AssetLoadScheduler
{
public:
    static constexpr int maxWorkers = 2;

    AssetLoaderPool();
    ~AssetLoaderPool() override;

    void schedule (std::function<void()> job) override;

    // The process-wide pool, created on first use (message thread).
    static AssetLoaderPool& getInstance();

private:
    // Tests read the workers started and delete the process-wide pool as the framework's shut-down
    // does.
    friend struct AssetLoaderPoolTestAccess;
    int getNumWorkers() const;
    static void shutdownInstance();

    struct Impl;
    std::unique_ptr<Impl> impl;
};

class AssetsCacheInterface
{
public:
    virtual ~AssetsCacheInterface() = default;
    virtual std::shared_ptr<ImageFuture> getImage (const juce::String& name) = 0;
    virtual std::shared_ptr<FilmStripFuture> getFilmStrip (const juce::String& name, int numFrames) = 0;

    // The image files refused so far, with the reasons; none from a cache without a budget.
    virtual std::vector<ImageDecoding::SkinBudget::Refusal> getRefusedImages() const { return {}; }
};

// A new future and a new background load per request.
class AssetsCacheNonCaching : public AssetsCacheInterface
{
public:
    // Without a scheduler the process-wide pool is used.
    explicit AssetsCacheNonCaching (AssetLoadScheduler* schedulerToUse = nullptr) : scheduler (schedulerToUse) {}

    std::shared_ptr<ImageFuture> getImage (const juce::String& name) override;
    std::shared_ptr<FilmStripFuture> getFilmStrip (const juce::String& name, int numFrames) override;

    // The same, refusing an image of more than pixelLimit pixels without decoding it.
    std::shared_ptr<ImageFuture> getImage (const juce::String& name, std::size_t pixelLimit);
    std::shared_ptr<FilmStripFuture> getFilmStrip (const juce::String& name, int numFrames, std::size_t pixelLimit);

    // Decoding a file: a null image when it is missing, not an image or over the limit.
    static juce::Image loadImage (const juce::String& path, std::size_t pixelLimit = ImageDecoding::maxPixels);

private:
    template <typename Future>
    void startLoad (const std::shared_ptr<Future>&);

    AssetLoadScheduler* scheduler;
};

// Requests memoised by name for as long as someone holds the result, within one page's budget
// for decoded images: a request the budget refuses gets an empty result at once and is never
// decoded. Message thread only.
class AssetsCache : public AssetsCacheInterface
{
public:
    explicit AssetsCache (AssetLoadScheduler* scheduler = nullptr) : loader (scheduler) {}

    std::shared_ptr<ImageFuture> getImage (const juce::String& name) override;
    // The key is the name alone: a live strip keeps its frame count whatever a later request asks.
    std::shared_ptr<FilmStripFuture> getFilmStrip (const juce::String& name, int numFrames) override;

    std::vector<ImageDecoding::SkinBudget::Refusal> getRefusedImages() const override { return budget.getRefusals(); }

private:
    struct Hash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    AssetsCacheNonCaching loader;
    ImageDecoding::SkinBudget budget;
    std::unordered_map<juce::String, std::weak_ptr<ImageFuture>, Hash> images;
    std::unordered_map<juce::String, std::weak_ptr<FilmStripFuture>, Hash> filmStrips;
};
