#include "touch/AssetsCache.h"
#include "tests/support/TempFolder.h"
#include "touch/ImageDecoding.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

// A picture with every kind of pixel the skin uses: opaque, half and fully transparent.
juce::Image makePicture (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((uint8_t) (x * 37), (uint8_t) (y * 51), (uint8_t) (x * y), (uint8_t) ((x + y) % 3 * 127)));
    return image;
}

Bytes encode (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return toBytes (out.getMemoryBlock());
}

juce::Image decode (const Bytes& data, juce::String* error = nullptr)
{
    return ImageDecoding::fromMemory (data.data(), data.size(), error);
}

// Offsets of the PNG chunks after the signature: (start of length field, type).
std::vector<std::pair<size_t, std::string>> pngChunks (const Bytes& png)
{
    std::vector<std::pair<size_t, std::string>> chunks;
    for (size_t at = 8; at + 12 <= png.size();)
    {
        const auto length = (size_t) png[at] << 24 | (size_t) png[at + 1] << 16 | (size_t) png[at + 2] << 8 | png[at + 3];
        chunks.emplace_back (at, std::string (png.begin() + (long) at + 4, png.begin() + (long) at + 8));
        at += 12 + length;
    }
    return chunks;
}

size_t chunkOffset (const Bytes& png, const std::string& type)
{
    for (const auto& [at, name] : pngChunks (png))
        if (name == type)
            return at;
    ADD_FAILURE() << "no " << type << " chunk";
    return 8;
}

uint32_t crc32Of (const uint8_t* p, size_t n)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian (Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + (size_t) i] = (uint8_t) (v >> (24 - 8 * i));
}

void appendChunk (Bytes& png, const char* type, const Bytes& data)
{
    const auto at = png.size();
    png.resize (at + 4);
    putBigEndian (png, at, (uint32_t) data.size());
    png.insert (png.end(), type, type + 4);
    png.insert (png.end(), data.begin(), data.end());
    png.resize (png.size() + 4);
    putBigEndian (png, png.size() - 4, crc32Of (png.data() + at + 4, data.size() + 4));
}

// Makes the checksum of the chunk starting at `at` right again, so a change inside it reaches
// the decoder instead of failing the checksum.
void fixChunkCrc (Bytes& png, size_t at)
{
    const auto length = (size_t) png[at] << 24 | (size_t) png[at + 1] << 16 | (size_t) png[at + 2] << 8 | png[at + 3];
    if (at + 12 + length <= png.size())
        putBigEndian (png, at + 8 + length, crc32Of (png.data() + at + 4, length + 4));
}

Bytes zlibCompress (const Bytes& raw)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream z (out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw + 15);
        z.write (raw.data(), raw.size());
    }
    return toBytes (out.getMemoryBlock());
}

// A PNG of a kind JUCE's writer does not make: an interlaced palette image with transparency,
// or 16-bit grey with alpha.
Bytes handMadePng (bool palette)
{
    const uint32_t w = 6, h = 5;
    Bytes png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    Bytes ihdr (13, 0);
    putBigEndian (ihdr, 0, w);
    putBigEndian (ihdr, 4, h);
    ihdr[8] = palette ? 8 : 16;
    ihdr[9] = palette ? 3 : 4;
    ihdr[12] = palette ? 1 : 0; // Adam7
    appendChunk (png, "IHDR", ihdr);
    if (palette)
    {
        appendChunk (png, "PLTE", { 255, 0, 0, 0, 255, 0, 0, 0, 255 });
        appendChunk (png, "tRNS", { 255, 128, 0 });
    }

    // Interlaced data is made of seven passes; the filter byte 0 and index 0..2 are valid in all.
    Bytes raw;
    const auto bytesPerPixel = palette ? 1u : 4u;
    const auto addRows = [&] (uint32_t rows, uint32_t cols)
    {
        for (uint32_t y = 0; y < rows && cols > 0; ++y)
        {
            raw.push_back (0);
            for (uint32_t x = 0; x < cols * bytesPerPixel; ++x)
                raw.push_back ((uint8_t) ((x + y) % 3));
        }
    };
    if (palette)
    {
        const uint32_t passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                        { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
        for (const auto& p : passes)
            addRows ((h - p[1] + p[3] - 1) / p[3], (w - p[0] + p[2] - 1) / p[2]);
    }
    else
        addRows (h, w);

    appendChunk (png, "IDAT", zlibCompress (raw));
    appendChunk (png, "IEND", {});
    return png;
}

void setPngSize (Bytes& png, uint32_t w, uint32_t h)
{
    putBigEndian (png, 16, w);
    putBigEndian (png, 20, h);
    fixChunkCrc (png, 8);
}

struct TempFolder : testsupport::TempFolder
{
    juce::File write (const juce::String& name, const Bytes& data)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data.data(), data.size()));
        return file;
    }
};

// The editor's own path: the asset cache's loader thread decodes the file.
juce::Image loadLikeTheEditor (const juce::File& file)
{
    AssetLoaderPool pool;
    AssetsCacheNonCaching cache (&pool);
    auto future = cache.getImage (file.getFullPathName());
    // Give the loader thread the chance to decode it; the reader decodes it otherwise.
    for (int i = 0; i < 2000 && ! future->isResolved(); ++i)
        juce::Thread::sleep (1);
    return future->get();
}
} // namespace

TEST (ImageDecoding, PngPixelsAsJuceStoresThem)
{
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto original = makePicture (format, 7, 5);
        const auto decoded = decode (encode (juce::PNGImageFormat(), original));
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getFormat(), format);
        EXPECT_EQ (decoded.getProperties()->getWithDefault ("originalImageHadAlpha", -1), juce::var (format == juce::Image::ARGB));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
            {
                // Premultiplied storage rounds the colour of translucent pixels.
                const auto a = original.getPixelAt (x, y), b = decoded.getPixelAt (x, y);
                EXPECT_EQ (a.getAlpha(), b.getAlpha()) << x << "," << y;
                if (a.getAlpha() > 0)
                {
                    const auto difference =
                        std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
                    EXPECT_LE (difference, 6) << x << "," << y;
                }
            }
    }
}

TEST (ImageDecoding, JpegDecodes)
{
    juce::Image original (juce::Image::RGB, 16, 8, true, juce::SoftwareImageType());
    original.clear ({ 0, 0, 8, 8 }, juce::Colours::red);
    original.clear ({ 8, 0, 8, 8 }, juce::Colours::blue);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    const auto decoded = decode (encode (std::move (jpeg), original));
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 16);
    EXPECT_EQ (decoded.getHeight(), 8);
    EXPECT_GT (decoded.getPixelAt (2, 2).getRed(), 200);
    EXPECT_LT (decoded.getPixelAt (2, 2).getBlue(), 60);
    EXPECT_GT (decoded.getPixelAt (13, 2).getBlue(), 200);
    EXPECT_LT (decoded.getPixelAt (13, 2).getRed(), 60);
}

TEST (ImageDecoding, PngKindsJuceDoesNotWrite)
{
    const auto palette = decode (handMadePng (true));
    ASSERT_TRUE (palette.isValid());
    EXPECT_EQ (palette.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (palette.getPixelAt (0, 0), juce::Colour (255, 0, 0)); // index 0: red, opaque
    // Indices 1 and 2 are half and fully transparent.
    std::set<int> alphas;
    for (int y = 0; y < palette.getHeight(); ++y)
        for (int x = 0; x < palette.getWidth(); ++x)
            alphas.insert (palette.getPixelAt (x, y).getAlpha());
    EXPECT_EQ (alphas, (std::set<int> { 0, 128, 255 }));

    const auto grey = decode (handMadePng (false));
    ASSERT_TRUE (grey.isValid());
    EXPECT_EQ (grey.getWidth(), 6);
    EXPECT_EQ (grey.getHeight(), 5);
}

TEST (ImageDecoding, DamagedForeignOrOversizedDataIsRefusedWithAReason)
{
    const auto png = encode (juce::PNGImageFormat(), makePicture (juce::Image::ARGB, 40, 30));
    const auto idat = chunkOffset (png, "IDAT");

    auto corrupted = png;
    corrupted[idat + 10] ^= 0x55; // the chunk's checksum no longer matches
    auto corruptedWithCrc = png;
    for (size_t i = idat + 8; i < idat + 30; ++i)
        corruptedWithCrc[i] = 0xa5; // deflate data broken, checksum made right
    fixChunkCrc (corruptedWithCrc, idat);
    auto hugeLength = png;
    putBigEndian (hugeLength, idat, 0x7ffffff0u);
    auto zeroWidth = png;
    setPngSize (zeroWidth, 0, 30);
    auto oversized = png; // a valid header of 2^30 pixels with 1,200 pixels of data behind it
    setPngSize (oversized, 32768, 32768);

    const auto jpeg = encode (juce::JPEGImageFormat(), makePicture (juce::Image::RGB, 32, 32));
    auto jpegNoTables = jpeg; // every marker byte after the header zeroed
    for (size_t i = 20; i < jpegNoTables.size(); ++i)
        if (jpegNoTables[i] == 0xff)
            jpegNoTables[i] = 0;

    const std::tuple<const char*, Bytes, const char*> cases[] = {
        { "cut inside IDAT", Bytes (png.begin(), png.begin() + (long) idat + 20), "damaged PNG" },
        { "signature only", Bytes (png.begin(), png.begin() + 8), "damaged PNG" },
        { "corrupted IDAT", corrupted, "damaged PNG" },
        { "corrupted IDAT, checksum right", corruptedWithCrc, "damaged PNG" },
        { "huge chunk length", hugeLength, "damaged PNG" },
        { "zero width", zeroWidth, "damaged PNG" },
        { "oversized", oversized, "too large" },
        { "JPEG header only", Bytes (jpeg.begin(), jpeg.begin() + 20), "damaged JPEG" },
        { "JPEG without markers", jpegNoTables, "damaged JPEG" },
        { "GIF", Bytes { 'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0 }, "GIF images are not read" },
        { "text", Bytes { 'h', 'e', 'l', 'l', 'o' }, "not a PNG or JPEG image" },
        { "empty", Bytes {}, "empty" },
    };

    for (const auto& [what, data, reason] : cases)
    {
        juce::String error;
        EXPECT_FALSE (decode (data, &error).isValid()) << what;
        EXPECT_TRUE (error.startsWith (reason) || error.contains (reason)) << what << ": " << error;
    }

    // All pixels there: the missing end marker does not matter.
    EXPECT_TRUE (decode (Bytes (png.begin(), png.end() - 12)).isValid());

    // A JPEG cut short decodes with its missing rows filled, as libjpeg's own readers show it.
    const auto cut = decode (Bytes (jpeg.begin(), jpeg.begin() + (long) jpeg.size() / 2));
    ASSERT_TRUE (cut.isValid());
    EXPECT_EQ (cut.getWidth(), 32);
}

TEST (ImageDecoding, SkinFilesThroughTheEditorsLoaderThread)
{
    TempFolder temp;
    const auto png = encode (juce::PNGImageFormat(), makePicture (juce::Image::ARGB, 20, 10));
    auto corrupted = png;
    const auto idat = chunkOffset (png, "IDAT");
    for (size_t i = idat + 8; i < idat + 20; ++i)
        corrupted[i] ^= 0xff;
    fixChunkCrc (corrupted, idat);

    EXPECT_TRUE (loadLikeTheEditor (temp.write ("good.png", png)).isValid());
    EXPECT_FALSE (loadLikeTheEditor (temp.write ("cut.png", Bytes (png.begin(), png.end() - 30))).isValid());
    EXPECT_FALSE (loadLikeTheEditor (temp.write ("corrupted.png", corrupted)).isValid());

    // A FIFO named like an image would block the loader thread for ever once opened.
    const auto fifo = temp.folder.getChildFile ("fifo.png");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    juce::String error;
    EXPECT_FALSE (ImageDecoding::fromFile (fifo, &error).isValid());
    EXPECT_EQ (error, "not a regular file");
    EXPECT_FALSE (loadLikeTheEditor (fifo).isValid());
    EXPECT_FALSE (loadLikeTheEditor (temp.folder).isValid());
}

// Damaged skin images of every kind the decoder reads, from a seed corpus made here: cut at
// any length, bytes overwritten (with the chunk's checksum made right again half of the time,
// so the damage reaches the decompressor), chunk lengths changed, chunks repeated. A fixed
// number of cases from a fixed seed; the sanitizers judge each decode.
TEST (ImageFuzz, DamagedImagesNeverCrash)
{
    std::vector<Bytes> seeds { encode (juce::PNGImageFormat(), makePicture (juce::Image::ARGB, 24, 24)),
                               encode (juce::PNGImageFormat(), makePicture (juce::Image::RGB, 9, 3)), handMadePng (true),
                               handMadePng (false), encode (juce::JPEGImageFormat(), makePicture (juce::Image::RGB, 24, 16)) };

    constexpr int casesPerSeed = 500;
    juce::Random random (20240611);
    int decoded = 0, refused = 0;

    for (const auto& seed : seeds)
    {
        const bool isPng = seed[0] == 0x89;
        const auto chunks = isPng ? pngChunks (seed) : std::vector<std::pair<size_t, std::string>> {};

        for (int n = 0; n < casesPerSeed; ++n)
        {
            auto data = seed;
            switch (n % 4)
            {
                case 0: data.resize ((size_t) random.nextInt ((int) seed.size())); break;
                case 1:
                case 2:
                    for (int k = 1 + random.nextInt (4); --k >= 0;)
                        data[(size_t) random.nextInt ((int) data.size())] = (uint8_t) random.nextInt (256);
                    if (n % 4 == 2 && isPng)
                        for (const auto& chunk : chunks)
                            fixChunkCrc (data, chunk.first);
                    break;
                default:
                    if (isPng)
                    {
                        const auto& chunk = chunks[(size_t) random.nextInt ((int) chunks.size())];
                        if (random.nextBool())
                            putBigEndian (data, chunk.first, (uint32_t) random.nextInt());
                        else
                            data.insert (data.begin() + (long) chunk.first, seed.begin() + (long) chunk.first,
                                         seed.begin() + (long) chunk.first + 12);
                    }
                    else
                        data.insert (data.begin() + random.nextInt ((int) data.size()), seed.begin(),
                                     seed.begin() + random.nextInt ((int) seed.size()));
                    break;
            }

            juce::String error;
            const auto image = decode (data, &error);
            if (image.isValid())
            {
                ++decoded;
                EXPECT_TRUE (error.isEmpty());
                EXPECT_LE ((size_t) image.getWidth() * (size_t) image.getHeight(), ImageDecoding::maxPixels);
            }
            else
            {
                ++refused;
                EXPECT_TRUE (error.isNotEmpty());
            }
        }
    }

    // The corpus reaches both outcomes: neither everything refused at the signature nor nothing.
    EXPECT_GT (decoded, 50);
    EXPECT_GT (refused, 500);
}
