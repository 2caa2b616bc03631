#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

// Small image files whose headers declare whatever size a test asks for, as an attacker makes
// them: a few hundred bytes that say 8192 x 8192. The JPEG's data ends long before its rows do
// (libjpeg fills the rest); the PNG's checksums are right, so only its short data is wrong.
namespace HostileImages
{
using Bytes = std::vector<uint8_t>;

inline Bytes encode (juce::ImageFileFormat& format, juce::Image::PixelFormat pixels, int width, int height)
{
    juce::Image image (pixels, width, height, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    const auto* p = static_cast<const uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

inline void putBigEndian16 (Bytes& data, size_t at, uint32_t v)
{
    data[at] = (uint8_t) (v >> 8);
    data[at + 1] = (uint8_t) v;
}

inline void putBigEndian32 (Bytes& data, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        data[at + i] = (uint8_t) (v >> (24 - 8 * i));
}

// A JPEG written by JUCE (baseline, so its frame header is SOF0) with the frame header's size
// changed; up to 65535 on each side.
inline Bytes jpegDeclaring (uint32_t width, uint32_t height)
{
    juce::JPEGImageFormat format;
    auto jpeg = encode (format, juce::Image::RGB, 16, 16);
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0)
        {
            putBigEndian16 (jpeg, i + 5, height);
            putBigEndian16 (jpeg, i + 7, width);
            return jpeg;
        }
    return {};
}

// A PNG written by JUCE with its header chunk's size changed and its checksum made right.
inline Bytes pngDeclaring (uint32_t width, uint32_t height)
{
    juce::PNGImageFormat format;
    auto png = encode (format, juce::Image::ARGB, 4, 4);
    putBigEndian32 (png, 16, width);
    putBigEndian32 (png, 20, height);
    putBigEndian32 (png, 29, (uint32_t) crc32 (0, png.data() + 12, 17)); // type and data of IHDR
    return png;
}

// A chunk of the given type and length, inserted before the first chunk after the header, so
// that the image's own header lies that much further into the file.
inline Bytes withPngChunkBeforeData (Bytes png, const char* type, size_t length)
{
    Bytes chunk (12 + length, 'x');
    putBigEndian32 (chunk, 0, (uint32_t) length);
    std::copy (type, type + 4, chunk.begin() + 4);
    putBigEndian32 (chunk, 8 + length, (uint32_t) crc32 (0, chunk.data() + 4, (uInt) (4 + length)));
    png.insert (png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

// Application segments (comments a camera could write) before the frame header.
inline Bytes withJpegSegmentsBeforeFrame (Bytes jpeg, size_t segments)
{
    Bytes segment (2 + 65535, 'x');
    segment[0] = 0xff;
    segment[1] = 0xe5;
    putBigEndian16 (segment, 2, 65533);
    for (size_t i = 0; i < segments; ++i)
        jpeg.insert (jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

inline juce::File write (const juce::File& file, const Bytes& data)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data.data(), data.size());
    return file;
}
} // namespace HostileImages
