/*
 * Loads images and film strips for pages in the background and shares each result while somebody
 * holds it. A request makes a future, queues a job to resolve it and returns; whichever of that
 * job and the first reader comes first does the decoding. The memoising cache asks its budget for
 * a pixel limit before it passes a new request to the non-caching loader, and hands out an empty
 * result when refused. The pool's job queue and flags are guarded by one mutex.
 */
#include "touch/AssetsCache.h"

#include "touch/ImageDecoding.h"
#include "touch/SingletonDeletedAtShutdown.h"

#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

struct AssetLoaderPool::Impl
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> workers;
    bool stopping = false;
    // Set once a thread could not be started. No further start is tried after that, and the
    // workers already running take the jobs.
    bool startFailed = false;

    void run()
    {
        for (;;)
        {
            // Declared inside the loop, so the callable and what it captured are destroyed before
            // the worker waits again.
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> guard (mutex);
                wake.wait (guard, [this] { return stopping || ! jobs.empty(); });
                // The wait also ends on a stop with an empty queue, so this test must come before
                // front().
                if (stopping)
                    return;
                job = std::move (jobs.front());
                jobs.pop_front();
            }

            try
            {
                // Runs with the mutex released, so other threads can queue jobs during a long
                // decode.
                job();
            }
            catch (...)
            {
                // A failed load leaves its future unresolved; the reader computes it again.
            }
        }
    }
};

AssetLoaderPool::AssetLoaderPool() : impl (std::make_unique<Impl>()) {}

AssetLoaderPool::~AssetLoaderPool()
{
    {
        // The flag changes under the mutex because a worker could otherwise test the condition,
        // miss the wake-up before it sleeps, and leave join waiting forever.
        const std::lock_guard<std::mutex> guard (impl->mutex);
        impl->stopping = true;
        impl->jobs.clear();
    }
    impl->wake.notify_all();
    for (auto& worker : impl->workers)
        worker.join();
}

void AssetLoaderPool::schedule (std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> guard (impl->mutex);
        // Each call adds one worker until the limit is reached, even if an earlier one is idle:
        // the first job starts one, the second another, the third none.
        if (impl->workers.size() < (size_t) maxWorkers && ! impl->startFailed)
        {
            try
            {
                // The new thread first has to take the mutex held here, so it cannot look at the
                // queue before the job below is in it.
                impl->workers.emplace_back ([this] { impl->run(); });
            }
            catch (const std::system_error&)
            {
                impl->startFailed = true;
            }
        }

        // Without any worker the job would never run; its reader computes the value instead.
        if (impl->workers.empty())
            return;

        impl->jobs.push_back (std::move (job));
    }
    impl->wake.notify_one();
}

int AssetLoaderPool::getNumWorkers() const
{
    const std::lock_guard<std::mutex> guard (impl->mutex);
    return (int) impl->workers.size();
}

namespace
{
TrackingPointer<SingletonDeletedAtShutdown<AssetLoaderPool>> poolInstance;
}

AssetLoaderPool& AssetLoaderPool::getInstance() { return getOrCreateSingleton (poolInstance); }

void AssetLoaderPool::shutdownInstance() { delete poolInstance.get(); }

//==============================================================================
juce::Image AssetsCacheNonCaching::loadImage (const juce::String& path, std::size_t pixelLimit)
{
    if (! juce::File::isAbsolutePath (path))
        return {};

    return ImageDecoding::fromFile (juce::File (path), nullptr, pixelLimit);
}

template <typename Future>
void AssetsCacheNonCaching::startLoad (const std::shared_ptr<Future>& future)
{
    std::weak_ptr<Future> weak = future;
    auto job = [weak]
    {
        // The locked pointer keeps the future alive during the decode. If the other owners let go
        // meanwhile, the future is destroyed on the worker thread.
        if (auto f = weak.lock())
            f->resolve();
    };

    try
    {
        (scheduler != nullptr ? *scheduler : AssetLoaderPool::getInstance()).schedule (std::move (job));
    }
    catch (const std::exception&)
    {
        // Not loaded in the background: the first reader loads it.
    }
}

std::shared_ptr<ImageFuture> AssetsCacheNonCaching::getImage (const juce::String& name)
{
    return getImage (name, ImageDecoding::maxPixels);
}

std::shared_ptr<FilmStripFuture> AssetsCacheNonCaching::getFilmStrip (const juce::String& name, int numFrames)
{
    return getFilmStrip (name, numFrames, ImageDecoding::maxPixels);
}

std::shared_ptr<ImageFuture> AssetsCacheNonCaching::getImage (const juce::String& name, std::size_t pixelLimit)
{
    auto future = std::make_shared<ImageFuture> ([name, pixelLimit] { return loadImage (name, pixelLimit); });
    startLoad (future);
    return future;
}

std::shared_ptr<FilmStripFuture> AssetsCacheNonCaching::getFilmStrip (const juce::String& name, int numFrames, std::size_t pixelLimit)
{
    // A failed load still gives a painter, built on a null image. A negative frame count becomes 0
    // before the cast, as -1 would turn into a huge unsigned number.
    auto future = std::make_shared<FilmStripFuture> (
        [name, numFrames, pixelLimit]() -> std::shared_ptr<FilmStripPainter::SharedInterface>
        { return std::make_shared<FilmStripMemoryPainter> (loadImage (name, pixelLimit), (unsigned) juce::jmax (0, numFrames)); });
    startLoad (future);
    return future;
}

//==============================================================================
std::shared_ptr<ImageFuture> AssetsCache::getImage (const juce::String& name)
{
    // A new name gets an empty entry, whose lock() gives null just like that of an expired future,
    // so both cases lead to a new request.
    auto& entry = images[name];
    if (auto future = entry.lock())
        return future;

    // The limit also holds if the file is replaced by a larger image before it is decoded.
    const auto pixels = budget.admit ("image " + name, juce::File::isAbsolutePath (name) ? juce::File (name) : juce::File());
    auto future = pixels ? loader.getImage (name, *pixels) : std::make_shared<ImageFuture> ([] { return juce::Image(); });
    entry = future;
    return future;
}

std::shared_ptr<FilmStripFuture> AssetsCache::getFilmStrip (const juce::String& name, int numFrames)
{
    auto& entry = filmStrips[name];
    if (auto future = entry.lock())
        return future;

    const auto pixels = budget.admit ("strip " + name, juce::File::isAbsolutePath (name) ? juce::File (name) : juce::File());
    auto future = pixels ? loader.getFilmStrip (name, numFrames, *pixels)
                         : std::make_shared<FilmStripFuture> (
                             [numFrames]() -> std::shared_ptr<FilmStripPainter::SharedInterface>
                             { return std::make_shared<FilmStripMemoryPainter> (juce::Image(), (unsigned) juce::jmax (0, numFrames)); });
    entry = future;
    return future;
}
