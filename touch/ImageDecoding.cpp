/*
 * Decodes PNG and JPEG data into JUCE images, or reads just the size it declares, choosing the
 * codec by the leading bytes and not by a file name. The entry points for files read the bytes
 * first and hand them to the versions that work on memory. Both decoders go through the header,
 * compare the pixel count with the limit and only then create an image, so a tiny file that
 * declares huge dimensions costs no pixel memory. Failures travel as text beside an empty result.
 * The budget uses the size readers to charge files against one running total before decoding.
 */
#include "touch/ImageDecoding.h"

#include "platform/RegularFiles.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace
{
// The length is compared first, so data shorter than the signature is refused without memcmp
// reading past its end.
bool startsWith (const unsigned char* data, std::size_t size, const char* magic, std::size_t length)
{
    return size >= length && std::memcmp (data, magic, length) == 0;
}

juce::String tooManyPixels (std::size_t width, std::size_t height)
{
    return "image of " + juce::String ((juce::int64) width) + " x " + juce::String ((juce::int64) height) + " pixels is too large";
}

// Needs a valid image: JUCE has no property set to return for a null one.
void markOriginalAlpha (juce::Image& image) { image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel()); }

//==============================================================================
juce::Image decodePng (const unsigned char* data, std::size_t size, std::size_t pixelLimit, juce::String& error)
{
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;

    // On failure libpng has already released what it allocated.
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
    {
        error = "damaged PNG (" + juce::String (png.message) + ")";
        return {};
    }

    // The limit itself is allowed: with 67108864 pixels, 8192 x 8192 passes and 8192 x 8193 does
    // not. The cast makes the multiplication run in size_t instead of libpng's 32-bit type.
    if (png.width == 0 || png.height == 0 || (std::size_t) png.width * png.height > pixelLimit)
    {
        error = tooManyPixels (png.width, png.height);
        // A successful begin leaves libpng's reader allocated, so leaving before the finish call
        // has to release it.
        png_image_free (&png);
        return {};
    }

    // JUCE's pixels lie in memory as B, G, R(, A) on this platform.
    static_assert (juce::PixelARGB::indexB == 0 && juce::PixelRGB::indexB == 0, "little-endian pixel layout expected");
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Up to here png.format describes the file; from here it tells libpng what to write. The alpha
    // flag therefore has to be taken before this assignment.
    png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    // The last argument leaves the pixels uncleared, since a successful read overwrites them and a
    // failed one drops the image.
    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, (int) png.width, (int) png.height, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // libpng counts the stride in components and JUCE in bytes; both formats chosen above use
        // one byte per component, so the number fits as it is. This call releases the reader
        // whether it succeeds or fails.
        if (png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
        {
            error = "damaged PNG (" + juce::String (png.message) + ")";
            return {};
        }

        // libpng gives straight alpha for 8-bit output; JUCE keeps it premultiplied.
        if (alpha)
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }

    markOriginalAlpha (image);
    return image;
}

//==============================================================================
// libjpeg's fatal errors must not return: they leave to the setjmp in the function that made
// the call. Those functions hold only trivially destructible locals, so nothing is skipped.
struct JpegErrors
{
    // Has to stay the first member: libjpeg knows only this part's address, and jpegErrorExit
    // casts that address back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf exit;
    char message[JMSG_LENGTH_MAX];
};

// The text is formatted before the jump, while libjpeg's error state is still at hand, and stays
// in the job for jpegError. The 1 is what setjmp then returns, which sends the function that armed
// it into its failure branch.
void jpegErrorExit (j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*> (info->err);
    info->err->format_message (info, errors->message);
    std::longjmp (errors->exit, 1);
}

// Replaces libjpeg's default output, which prints to stderr. Warnings pass through here and do not
// stop the decoding.
void jpegQuiet (j_common_ptr) {}

// Lives in the frame of the function that calls the steps, so its contents survive a jump out of
// one of them and can still be destroyed. It must not be copied or moved once prepared, because
// info.err points into errors.
struct JpegJob
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    bool created = false;
};

bool readJpegHeader (JpegJob& job, const unsigned char* data, std::size_t size)
{
    // Armed anew in each step, because a jump target is valid only while the function that called
    // setjmp is still running. Any libjpeg call made outside such a step would jump into a dead
    // frame on error.
    if (setjmp (job.errors.exit) != 0)
        return false;

    jpeg_create_decompress (&job.info);
    job.created = true;
    // libjpeg reads from this block directly, so the data has to stay in place until the last row
    // is read.
    jpeg_mem_src (&job.info, data, (unsigned long) size);
    if (jpeg_read_header (&job.info, TRUE) != JPEG_HEADER_OK)
        return false;
#ifdef JCS_EXTENSIONS
    // Has to come after the header, which sets a default output space, and before
    // jpeg_start_decompress, which acts on it. Greyscale files are expanded to three components as
    // well; CMYK ones have no such conversion and fail at the start.
    job.info.out_color_space = JCS_EXT_BGR;
#else
    job.info.out_color_space = JCS_RGB;
#endif
    return true;
}

bool startJpeg (JpegJob& job)
{
    if (setjmp (job.errors.exit) != 0)
        return false;
    return jpeg_start_decompress (&job.info) != 0;
}

// Writes each row straight into the image. libjpeg advances output_scanline itself, so with a
// stride of 300 bytes the third row, scanline 2, lands at offset 600.
bool readJpegRows (JpegJob& job, unsigned char* pixels, int lineStride)
{
    if (setjmp (job.errors.exit) != 0)
        return false;

    while (job.info.output_scanline < job.info.output_height)
    {
        JSAMPROW row = pixels + (std::size_t) job.info.output_scanline * (std::size_t) lineStride;
        // Suspends only on data that ends early; the rest of the image is missing.
        if (jpeg_read_scanlines (&job.info, &row, 1) != 1)
            return false;
    }
    // Allowed only once every row has been read; libjpeg treats an earlier call as a fatal error.
    jpeg_finish_decompress (&job.info);
    return true;
}

// Must run before any other step. Clearing comes first because it would wipe err, and the two
// handlers are set after jpeg_std_error, which fills in defaults whose error exit ends the
// process.
void prepareJpeg (JpegJob& job)
{
    std::memset (&job.info, 0, sizeof (job.info));
    job.info.err = jpeg_std_error (&job.errors.manager);
    job.errors.manager.error_exit = jpegErrorExit;
    job.errors.manager.output_message = jpegQuiet;
    job.errors.message[0] = 0;
}

// An empty message means that a step failed through its return value and not through
// jpegErrorExit; the text is then just "damaged JPEG".
juce::String jpegError (const JpegJob& job)
{
    return "damaged JPEG" + (job.errors.message[0] != 0 ? " (" + juce::String (job.errors.message) + ")" : juce::String());
}

juce::Image decodeJpeg (const unsigned char* data, std::size_t size, std::size_t pixelLimit, juce::String& error)
{
    JpegJob job;
    prepareJpeg (job);

    juce::Image image;
    const auto fail = [&]
    {
        error = jpegError (job);
        image = {};
    };

    // The order matters: the dimensions are known after the header, and jpeg_start_decompress is
    // where libjpeg allocates its working buffers, so the limit is applied between the two. 10000
    // x 7000 is 70000000 pixels and stops here under the default limit of 67108864.
    if (! readJpegHeader (job, data, size))
        fail();
    else if ((std::size_t) job.info.image_width * job.info.image_height > pixelLimit)
        error = tooManyPixels (job.info.image_width, job.info.image_height);
    else if (! startJpeg (job) || job.info.output_components != 3)
        fail();
    else
    {
        image = juce::Image (juce::Image::RGB, (int) job.info.output_width, (int) job.info.output_height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (readJpegRows (job, pixels.data, pixels.lineStride))
        {
#ifndef JCS_EXTENSIONS
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    std::swap (pixels.getPixelPointer (x, y)[0], pixels.getPixelPointer (x, y)[2]);
#endif
        }
        else
            fail();
    }

    // Reached by success and failure alike, as no branch above returns. The flag keeps this from
    // running on a decompressor whose creation did not complete.
    if (job.created)
        jpeg_destroy_decompress (&job.info);
    if (image.isValid())
        markOriginalAlpha (image);
    return image;
}

//==============================================================================
std::optional<ImageDecoding::Size> readPngSize (const unsigned char* data, std::size_t size, juce::String& error)
{
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
    {
        error = "damaged PNG (" + juce::String (png.message) + ")";
        return std::nullopt;
    }
    const ImageDecoding::Size result { png.width, png.height };
    // No finish call follows a size query, so the reader is released here.
    png_image_free (&png);
    return result;
}

// Stops after the header step, so no row is decoded and no pixel limit applies; judging the size
// is left to the caller.
std::optional<ImageDecoding::Size> readJpegSize (const unsigned char* data, std::size_t size, juce::String& error)
{
    JpegJob job;
    prepareJpeg (job);
    std::optional<ImageDecoding::Size> result;
    if (readJpegHeader (job, data, size))
        result = ImageDecoding::Size { job.info.image_width, job.info.image_height };
    else
        error = jpegError (job);
    if (job.created)
        jpeg_destroy_decompress (&job.info);
    return result;
}

bool isPng (const unsigned char* data, std::size_t size) { return startsWith (data, size, "\x89PNG\r\n\x1a\n", 8); }
bool isJpeg (const unsigned char* data, std::size_t size) { return startsWith (data, size, "\xff\xd8\xff", 3); }
} // namespace

namespace ImageDecoding
{
std::optional<Size> readDeclaredSize (const void* data, std::size_t size, juce::String* error)
{
    juce::String why;
    std::optional<Size> result;
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (data == nullptr || size == 0)
        why = "empty";
    else if (isPng (bytes, size))
        result = readPngSize (bytes, size, why);
    else if (isJpeg (bytes, size))
        result = readJpegSize (bytes, size, why);
    else
        why = "not a PNG or JPEG image";

    if (error != nullptr)
        *error = result ? juce::String() : why;
    return result;
}

std::optional<Size> readDeclaredSize (const juce::File& file, juce::String* error)
{
    // Kept in a local because toRawUTF8 points into the string, which both reads below use.
    const auto path = file.getFullPathName();
    auto read = platform::readRegularFileStart (path.toRawUTF8(), headerBytes);
    if (read.ok)
    {
        // Fewer bytes than asked for means that the whole file was seen, so reading again could
        // not help: a 10 KB file with a bad header ends here, while one that fills all 65536 bytes
        // gets a second try.
        if (auto size = readDeclaredSize (read.contents.data(), read.contents.size(), error); size || read.contents.size() < headerBytes)
            return size;
        // Headers that run past the start (large metadata before the image's own header).
        read = platform::readRegularFile (path.toRawUTF8(), maxFileBytes);
        if (read.ok)
            return readDeclaredSize (read.contents.data(), read.contents.size(), error);
    }
    if (error != nullptr)
        *error = read.error;
    return std::nullopt;
}

// Both answers are remembered under the key, so a repeated question neither charges twice nor
// turns a refusal into an admission. The same file under another key is charged again. A result of
// 0, used as a pixel limit, refuses any image that has pixels.
std::optional<std::size_t> SkinBudget::admit (const juce::String& key, const juce::File& file)
{
    if (const auto found = judged.find (key); found != judged.end())
        return found->second;

    // No readable header: decoding fails there too, having allocated nothing.
    std::optional<std::size_t> pixels = 0;
    if (const auto size = readDeclaredSize (file))
    {
        // Within the per-image limit the product cannot overflow.
        const bool fitsOneImage = size->width <= maxPixels && size->height <= maxPixels && size->width * size->height <= maxPixels;
        // One pixel over the limit stands for every oversized image: 67108865 x 4 bytes exceeds
        // even an untouched budget of 67108864, so such an image is always refused, without
        // multiplying its real dimensions.
        const auto count = fitsOneImage ? size->width * size->height : maxPixels + 1;
        // Comparing before subtracting keeps the unsigned remainder from wrapping. A single 4096 x
        // 4096 image costs exactly 67108864 bytes and is admitted to a fresh budget; after it even
        // one pixel is refused.
        if (count * maxBytesPerPixel <= bytesLeft)
        {
            bytesLeft -= count * maxBytesPerPixel;
            pixels = count;
        }
        else
        {
            pixels = std::nullopt;
            // One file can be refused under several keys; only its first reason is kept.
            const bool seen = std::any_of (refusals.begin(), refusals.end(), [&] (const Refusal& r) { return r.file == file; });
            if (! seen)
                refusals.push_back ({ file, fitsOneImage ? "its " + juce::String ((juce::int64) size->width) + " x "
                                                               + juce::String ((juce::int64) size->height)
                                                               + " pixels would take the page's images past "
                                                               + juce::String ((juce::int64) (maxSkinBytes >> 20)) + " MB"
                                                         : tooManyPixels (size->width, size->height) });
        }
    }
    judged.emplace (key, pixels);
    return pixels;
}

// The caller's pixel limit can tighten maxPixels but not raise it, because the smaller of the two
// is passed on. The validity of the image decides the outcome, so a successful call clears any old
// text in the caller's error string.
juce::Image fromMemory (const void* data, std::size_t size, juce::String* error, std::size_t pixelLimit)
{
    juce::String why;
    juce::Image image;
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (data == nullptr || size == 0)
        why = "empty";
    else if (size > maxFileBytes)
        why = "larger than " + juce::String ((juce::int64) maxFileBytes) + " bytes";
    else if (isPng (bytes, size))
        image = decodePng (bytes, size, std::min (pixelLimit, maxPixels), why);
    else if (isJpeg (bytes, size))
        image = decodeJpeg (bytes, size, std::min (pixelLimit, maxPixels), why);
    // JUCE's GIF reader allocates whatever size a frame names (up to 65535 x 65535) before it
    // reads a pixel; no skin needs GIF.
    else if (startsWith (bytes, size, "GIF8", 4))
        why = "GIF images are not read (only PNG and JPEG)";
    else
        why = "not a PNG or JPEG image";

    if (error != nullptr)
        *error = image.isValid() ? juce::String() : why;
    return image;
}

// Read errors are reported as they come; whatever was read goes through the same checks as a block
// in memory.
juce::Image fromFile (const juce::File& file, juce::String* error, std::size_t pixelLimit)
{
    const auto read = platform::readRegularFile (file.getFullPathName().toRawUTF8(), maxFileBytes);
    if (! read.ok)
    {
        if (error != nullptr)
            *error = read.error;
        return {};
    }
    return fromMemory (read.contents.data(), read.contents.size(), error, pixelLimit);
}
} // namespace ImageDecoding
