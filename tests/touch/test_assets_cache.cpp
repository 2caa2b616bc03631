/*
 * Exercises the image and film-strip loading layer, from a raw cache request up to assets
 * preloaded by component data. A request returns a shared future and queues a job; the result
 * appears either when that job runs or when a reader calls get first. Most tests inject a
 * scheduler that only stores jobs, so they choose the moment of loading, while the pool test uses
 * real threads. Image files are written to a temporary folder that lives as long as the test's
 * fixture object.
 */
#include "touch/AssetsCache.h"
#include "touch/DefinitionRecords.h"
#include "touch/PreloadedAssets.h"

#include <gtest/gtest.h>

#include <thread>

// The shared pool's workers, and its shut-down as the framework's, which only tests ask for.
struct AssetLoaderPoolTestAccess
{
    static int workers() { return AssetLoaderPool::getInstance().getNumWorkers(); }
    static void shutDown() { AssetLoaderPool::shutdownInstance(); }
};

namespace
{
// Keeps the jobs until the test runs them.
struct ManualScheduler : AssetLoadScheduler
{
    std::vector<std::function<void()>> jobs;
    void schedule (std::function<void()> job) override { jobs.push_back (std::move (job)); }
    void runAll()
    {
        // Jobs run in request order on the calling thread, and the list is then emptied, so a
        // later size check counts new requests only.
        for (auto& j : jobs)
            j();
        jobs.clear();
    }
};

struct ImageFiles
{
    juce::TemporaryFile temp;
    // The temporary file's unique path serves as a directory name. The destructor body deletes the
    // directory before the member temp is destroyed.
    juce::File folder = temp.getFile();

    ImageFiles() { folder.createDirectory(); }
    ~ImageFiles() { folder.deleteRecursively(); }

    juce::File writePng (const juce::String& name, int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        image.setPixelAt (0, 0, juce::Colours::red);
        auto file = folder.getChildFile (name);
        // FileOutputStream appends to an existing file, so use each name once per folder. The
        // stream closes as the function returns, which gives callers a complete file.
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file;
    }
};

// Counts the requests that reach the cache.
struct CountingCache : AssetsCacheInterface
{
    // Holds the scheduler by address, so the scheduler must be declared before this cache and
    // outlive it.
    explicit CountingCache (AssetLoadScheduler& s) : inner (&s) {}
    std::shared_ptr<ImageFuture> getImage (const juce::String& n) override
    {
        ++imageRequests;
        lastName = n;
        return inner.getImage (n);
    }
    std::shared_ptr<FilmStripFuture> getFilmStrip (const juce::String& n, int f) override
    {
        ++stripRequests;
        return inner.getFilmStrip (n, f);
    }
    AssetsCache inner;
    int imageRequests = 0, stripRequests = 0;
    juce::String lastName;
};
} // namespace

TEST (AssetsCache, RequestsAreMemoisedWhileHeld)
{
    ImageFiles files;
    const auto path = files.writePng ("a.png", 4, 6).getFullPathName();
    ManualScheduler scheduler;
    AssetsCache cache (&scheduler);

    auto first = cache.getImage (path);
    auto second = cache.getImage (path);
    // Equal pointers and a single job show that the second request joined the first one's future.
    EXPECT_EQ (first, second);
    EXPECT_EQ (scheduler.jobs.size(), 1u);

    // get before the job runs computes on the caller; the job then finds it done.
    EXPECT_FALSE (first->isResolved());
    EXPECT_EQ (first->get().getWidth(), 4);
    scheduler.runAll();
    EXPECT_EQ (first->get().getHeight(), 6);

    // With both holders gone the cache must not keep the image alive. runAll emptied the list, so
    // the one job counted below belongs to the third request.
    first.reset();
    second.reset();
    auto third = cache.getImage (path);
    EXPECT_EQ (scheduler.jobs.size(), 1u); // a new load
    EXPECT_FALSE (third->isResolved());
    scheduler.runAll();
    EXPECT_TRUE (third->isResolved());

    // A missing file and a relative path both give a null image through get, not an exception.
    EXPECT_TRUE (cache.getImage (files.folder.getChildFile ("missing.png").getFullPathName())->get().isNull());
    EXPECT_TRUE (cache.getImage ("relative.png")->get().isNull());

    // The strip is 20 pixels high with 10 frames, so each frame is 2 high. The later request for 5
    // frames shares the held future and keeps the first count.
    auto ten = cache.getFilmStrip (files.writePng ("s.png", 3, 20).getFullPathName(), 10);
    auto five = cache.getFilmStrip (files.folder.getChildFile ("s.png").getFullPathName(), 5);
    EXPECT_EQ (ten, five);
    EXPECT_EQ (five->get()->getFrameCount(), 10);
    EXPECT_EQ (five->get()->getFrameHeight(), 2);
}

TEST (AssetsCache, DroppedFuturesAreNotComputed)
{
    ManualScheduler scheduler;
    AssetsCacheNonCaching cache (&scheduler);
    int runs = 0;
    {
        // The future dies at the closing brace while its job stays queued, which is the case under
        // test.
        auto f = cache.getImage ("/nonexistent/x.png");
        (void) f;
    }
    ASSERT_EQ (scheduler.jobs.size(), 1u);
    scheduler.runAll(); // must not touch the freed future
    (void) runs;

    // Four threads race to resolve one future, and the function must run once. The plain int runs
    // is read after the joins.
    FutureObject<int> counted ([&runs] { return ++runs; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&] { counted.resolve(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (counted.get(), 1);
    EXPECT_EQ (runs, 1);
}

TEST (AssetsCache, ThePoolLoadsInTheBackgroundAndIsJoinedAtShutdown)
{
    ImageFiles files;
    const auto path = files.writePng ("b.png", 5, 5).getFullPathName();
    AssetsCache cache; // the shared pool
    std::vector<std::shared_ptr<ImageFuture>> futures;
    // Even indexes name the real file and odd ones a path with "-missing" added, so futures[0] has
    // an image and futures[1] a null one.
    for (int i = 0; i < 20; ++i)
        futures.push_back (cache.getImage (path + juce::String (i % 2 == 0 ? "" : "-missing")));

    EXPECT_LE (AssetLoaderPoolTestAccess::workers(), AssetLoaderPool::maxWorkers);
    // Polls isResolved instead of calling get, because get would compute on this thread and hide a
    // pool that does nothing.
    for (auto& f : futures)
        while (! f->isResolved())
            std::this_thread::yield();
    EXPECT_EQ (futures[0]->get().getWidth(), 5);
    EXPECT_TRUE (futures[1]->get().isNull());

    // Shut-down drops what is queued and joins; later requests get a fresh pool, and readers
    // compute what no worker did.
    for (int i = 0; i < 20; ++i)
        futures.push_back (AssetsCacheNonCaching().getImage (path));
    AssetLoaderPoolTestAccess::shutDown();
    // Index 20 is the first request of the second batch; those futures also outlive the temporary
    // caches that made them.
    for (size_t i = 20; i < futures.size(); ++i)
        EXPECT_EQ (futures[i]->get().getWidth(), 5);
    EXPECT_EQ (AssetsCache().getImage (path)->get().getWidth(), 5);
}

TEST (PreloadedAssets, OneRequestPerNameAndDeferredStrips)
{
    ImageFiles files;
    files.writePng ("on.png", 2, 3);
    files.writePng ("strip.png", 4, 32);
    ManualScheduler scheduler;
    auto cache = std::make_shared<CountingCache> (scheduler);
    PreloadedAssets assets (cache);

    ConnectableButtonData button;
    // Both states use one name and the preload runs twice, so four requests for "on.png" must
    // collapse into one.
    button.onImage = "on.png";
    button.offImage = "on.png";
    button.preloadAssets (assets, files.folder);
    button.preloadAssets (assets, files.folder);
    EXPECT_EQ (cache->imageRequests, 1);
    EXPECT_EQ (cache->lastName, files.folder.getChildFile ("on.png").getFullPathName());

    // The first frame count wins: 32 pixels over 8 frames gives the height of 4 checked below,
    // where 4 frames would give 8.
    assets.preloadFilmStrip (8, "strip.png", files.folder);
    assets.preloadFilmStrip (4, "strip.png", files.folder);
    EXPECT_EQ (cache->stripRequests, 1);
    auto strip = assets.getFilmStrip ("strip.png");
    EXPECT_EQ (strip, assets.getFilmStrip ("strip.png"));
    EXPECT_EQ (strip->getFrameCount(), 8); // before anything loaded
    EXPECT_EQ (scheduler.jobs.size(), 2u);

    EXPECT_EQ (assets.getImage ("on.png").getHeight(), 3); // loads on the caller
    EXPECT_EQ (strip->getFrameHeight(), 4);
    EXPECT_TRUE (assets.getImage ("").isNull());
    EXPECT_TRUE (assets.getImage ("other.png").isNull());
    EXPECT_EQ (assets.getFilmStrip ("other.png"), nullptr);
    // An empty name is ignored, so the request count stays at 1.
    assets.preloadImage ("", files.folder);
    EXPECT_EQ (cache->imageRequests, 1);

    // A version-1 image asks for a one-frame strip.
    ConnectableImageComponentData image;
    image.image = "plain.png";
    image.preloadAssets (assets, files.folder);
    EXPECT_EQ (assets.getFilmStrip ("plain.png")->getFrameCount(), 1);
    // Some queued jobs repeat loads that readers have already done, and "plain.png" was never
    // written; running them must not fail.
    scheduler.runAll();
}
