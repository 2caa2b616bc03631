// The decoded size of a page's images as a whole, judged from their headers before any decoding.
#include "HostileImages.h"
#include "tests/support/TempFolder.h"

#include "touch/AssetsCache.h"
#include "touch/ImageDecoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

using namespace HostileImages;

namespace
{
struct TempFolder : testsupport::TempFolder
{
    juce::File file (const juce::String& name, const Bytes& data) const { return write (folder.getChildFile (name), data); }
};

// Keeps the loads until a reader asks, so that what a reader gets was decoded at that moment.
struct HeldScheduler : AssetLoadScheduler
{
    void schedule (std::function<void()>) override {}
};

Bytes start (const Bytes& data, size_t length) { return Bytes (data.begin(), data.begin() + (long) length); }

// Pixels that take the given share of the whole budget once decoded.
size_t budgetPixels (size_t numerator, size_t denominator)
{
    return ImageDecoding::maxSkinBytes / ImageDecoding::maxBytesPerPixel * numerator / denominator;
}
} // namespace

// The declared size comes from the header alone, however far into the file the header lies, and
// a file that is no image, or no regular file, has none.
TEST (SkinBudget, DeclaredSizesComeFromTheHeaders)
{
    TempFolder temp;
    juce::PNGImageFormat png;
    struct Case
    {
        const char* name;
        Bytes data;
        std::optional<std::pair<size_t, size_t>> size;
    };
    const Case cases[] = {
        { "real.png", encode (png, juce::Image::ARGB, 7, 5), std::pair<size_t, size_t> { 7, 5 } },
        { "huge.png", pngDeclaring (8192, 8192), std::pair<size_t, size_t> { 8192, 8192 } },
        { "huge.jpg", jpegDeclaring (8192, 8192), std::pair<size_t, size_t> { 8192, 8192 } },
        { "wide.jpg", jpegDeclaring (65500, 3), std::pair<size_t, size_t> { 65500, 3 } },
        // Headers past the part read first: the whole file is read for them.
        { "late.png", withPngChunkBeforeData (pngDeclaring (3000, 2000), "prVt", ImageDecoding::headerBytes + 10),
          std::pair<size_t, size_t> { 3000, 2000 } },
        { "late.jpg", withJpegSegmentsBeforeFrame (jpegDeclaring (4000, 3000), 2), std::pair<size_t, size_t> { 4000, 3000 } },
        { "cut.jpg", start (jpegDeclaring (10, 10), 20), std::nullopt },
        { "signature.png", start (pngDeclaring (10, 10), 8), std::nullopt },
        { "text.png", Bytes { 'h', 'e', 'l', 'l', 'o' }, std::nullopt },
        { "empty.png", Bytes {}, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (c.name, c.data);
        if (c.data.empty())
        {
            ASSERT_TRUE (file.create()); // writing nothing deletes the file
        }
        juce::String error;
        const auto size = ImageDecoding::readDeclaredSize (file, &error);
        ASSERT_EQ (size.has_value(), c.size.has_value()) << error;
        if (size)
        {
            EXPECT_EQ (std::make_pair (size->width, size->height), *c.size);
            EXPECT_TRUE (error.isEmpty());
        }
        else
        {
            EXPECT_TRUE (error.isNotEmpty());
        }
    }

    // Never opened: a FIFO would block the reader for ever.
    const auto fifo = temp.folder.getChildFile ("fifo.png");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& notAFile : { fifo, temp.folder, temp.folder.getChildFile ("missing.png") })
    {
        juce::String error;
        EXPECT_FALSE (ImageDecoding::readDeclaredSize (notAFile, &error)) << notAFile.getFullPathName();
        EXPECT_TRUE (error.isNotEmpty());
    }
}

// Files are judged in the order asked for: each one that still fits is taken, one that does not
// is refused and named once, and a later smaller one may still fit. The budget can be spent
// exactly; a file without a readable header costs nothing (its decoding fails at that header).
TEST (SkinBudget, FilesAreTakenInOrderWhileTheyFit)
{
    TempFolder temp;
    const auto quarter = temp.file ("quarter.png", pngDeclaring (1024, (uint32_t) (budgetPixels (1, 4) / 1024)));
    const auto half = temp.file ("half.jpg", jpegDeclaring (1024, (uint32_t) (budgetPixels (1, 2) / 1024)));
    const auto huge = temp.file ("huge.jpg", jpegDeclaring (8192, 8192));
    const auto tooLargeForOne = temp.file ("enormous.png", pngDeclaring (32768, 32768));
    const auto pixel = temp.file ("pixel.png", pngDeclaring (1, 1));
    const auto notAnImage = temp.file ("notes.png", Bytes { 'n', 'o' });

    ImageDecoding::SkinBudget budget;
    struct Step
    {
        const char* key;
        juce::File file;
        std::optional<size_t> pixels;
    };
    const Step steps[] = {
        { "a", quarter, budgetPixels (1, 4) }, { "b", huge, std::nullopt },           { "c", tooLargeForOne, std::nullopt },
        { "d", half, budgetPixels (1, 2) },    { "e", quarter, budgetPixels (1, 4) }, // the same file decoded for a second use counts again
        { "f", pixel, std::nullopt },                                                 // the budget is spent to the byte
        { "g", notAnImage, size_t (0) },       { "a", quarter, budgetPixels (1, 4) }, // asked again: the first answer, not counted again
        { "h", huge, std::nullopt },
    };
    for (const auto& step : steps)
        EXPECT_EQ (budget.admit (step.key, step.file), step.pixels) << step.key << " " << step.file.getFileName();

    const auto& refused = budget.getRefusals();
    ASSERT_EQ (refused.size(), 3u) << "each refused file named once";
    EXPECT_EQ (refused[0].file, huge);
    EXPECT_EQ (refused[0].reason, "its 8192 x 8192 pixels would take the page's images past "
                                      + juce::String ((juce::int64) (ImageDecoding::maxSkinBytes >> 20)) + " MB");
    EXPECT_EQ (refused[1].file, tooLargeForOne);
    EXPECT_EQ (refused[1].reason, "image of 32768 x 32768 pixels is too large");
    EXPECT_EQ (refused[2].file, pixel);
}

// Through the page's image cache: a refused file is never decoded, and a file replaced by a
// larger image after its header was judged is decoded only within what was taken for it.
TEST (SkinBudget, TheCacheDecodesOnlyWhatTheBudgetTook)
{
    TempFolder temp;
    HeldScheduler held;
    AssetsCache cache (&held);

    juce::PNGImageFormat png;
    const auto small = temp.file ("small.png", encode (png, juce::Image::ARGB, 4, 4));
    const auto huge = temp.file ("huge.jpg", jpegDeclaring (8192, 8192));

    const auto hugeImage = cache.getImage (huge.getFullPathName());
    const auto hugeStrip = cache.getFilmStrip (huge.getFullPathName(), 16);
    EXPECT_FALSE (hugeImage->get().isValid());
    EXPECT_EQ (hugeStrip->get()->getFrameWidth(), 0);

    const auto smallImage = cache.getImage (small.getFullPathName());
    const auto smallStrip = cache.getFilmStrip (small.getFullPathName(), 2);
    write (small, encode (png, juce::Image::ARGB, 64, 64));
    EXPECT_FALSE (smallImage->get().isValid()) << "64 x 64 pixels where 4 x 4 were judged";
    EXPECT_EQ (smallStrip->get()->getFrameWidth(), 0);

    // Asked afresh the name keeps its first judgement; a new file of its own is judged anew.
    const auto again = temp.file ("again.png", encode (png, juce::Image::ARGB, 64, 64));
    EXPECT_EQ (cache.getImage (again.getFullPathName())->get().getWidth(), 64);

    const auto refused = cache.getRefusedImages();
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_EQ (refused[0].file, huge);
}

// Many generated hostile headers (JPEG and PNG, declared sizes from a fixed seed, between small
// real images) through the cache with its background loaders: whatever decodes stays within the
// budget in all, every refused file is named and decodes to nothing, and small images asked for
// after the budget has run low still show.
TEST (SkinBudget, ManyHostileHeadersStayWithinTheBudget)
{
    TempFolder temp;
    AssetLoaderPool pool;
    AssetsCache cache (&pool);
    juce::PNGImageFormat png;
    juce::Random random (5437);

    struct Request
    {
        juce::File file;
        bool strip, real;
        std::shared_ptr<ImageFuture> image;
        std::shared_ptr<FilmStripFuture> filmStrip;
    };
    std::vector<Request> requests;
    for (int i = 0; i < 48; ++i)
    {
        const bool real = i % 6 == 5;
        const auto w = (uint32_t) (1 + random.nextInt (8192)), h = (uint32_t) (1 + random.nextInt (8192));
        const auto name = juce::String (i) + (real || i % 2 == 0 ? ".png" : ".jpg");
        const auto data = real ? encode (png, juce::Image::ARGB, 8, 8) : i % 2 == 0 ? pngDeclaring (w, h) : jpegDeclaring (w, h);
        Request r { temp.file (name, data), i % 3 == 0, real, {}, {} };
        if (r.strip)
            r.filmStrip = cache.getFilmStrip (r.file.getFullPathName(), 1);
        else
            r.image = cache.getImage (r.file.getFullPathName());
        requests.push_back (std::move (r));
    }

    const auto refused = cache.getRefusedImages();
    size_t decodedBytes = 0, shown = 0;
    for (const auto& r : requests)
    {
        const auto isRefused = std::any_of (refused.begin(), refused.end(), [&] (const auto& x) { return x.file == r.file; });
        const auto size = r.strip ? juce::Rectangle<int> (r.filmStrip->get()->getFrameWidth(), r.filmStrip->get()->getFrameHeight())
                                  : r.image->get().getBounds();
        decodedBytes += (size_t) size.getWidth() * (size_t) size.getHeight() * ImageDecoding::maxBytesPerPixel;
        shown += size.isEmpty() ? 0 : 1;
        if (isRefused)
        {
            EXPECT_TRUE (size.isEmpty()) << r.file.getFileName();
        }
        if (r.real)
        {
            EXPECT_EQ (size, juce::Rectangle<int> (8, 8)) << r.file.getFileName();
        }
    }
    EXPECT_LE (decodedBytes, ImageDecoding::maxSkinBytes);
    EXPECT_GT (refused.size(), 30u);
    EXPECT_GT (shown, requests.size() / 6) << "more than the real images alone";
    for (const auto& r : refused)
        EXPECT_TRUE (r.reason.contains (" pixels ")) << r.reason;
}
