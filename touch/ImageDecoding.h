#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

// The one way our code decodes image files (skins, pages, panels, built-in resources). JUCE
// 7.0.5's PNG loader returns from libpng's error callback after a setjmp of its own, so on a
// cut-short or damaged PNG libpng longjmps into a frame that has already returned and the
// process crashes; its JPEG loader lets libjpeg's fatal-error handler return, after which
// libjpeg reads through tables it never built. Here PNG goes through libpng's simplified API
// (errors come back as return codes) and JPEG through libjpeg with an error exit that leaves
// to a live frame. GIF is refused. Images come back
// as JUCE's loaders made them: ARGB (premultiplied) when the file has transparency, else RGB.
// Any thread but the audio thread.
namespace ImageDecoding
{
// Larger files and images are refused: no skin image comes near either.
constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;
constexpr std::size_t maxPixels = std::size_t (1) << 26;

// What the images of one page may decode to together. The skin we ship takes under 3 MB; a
// background of the touch page (1754 x 982) at twice its size takes 27 MB. One image may be
// far larger (maxPixels), so without this nine small files that each declare 8192 x 8192
// pixels would take gigabytes and many seconds to open.
constexpr std::size_t maxSkinBytes = 64 * 1024 * 1024;
// A decoded pixel takes at most this (ARGB; an RGB row takes no more).
constexpr std::size_t maxBytesPerPixel = 4;

// The headers of a PNG or JPEG are read, without a pixel decoded, from at most this much of a
// file's start before the whole file is read for them.
constexpr std::size_t headerBytes = 64 * 1024;

struct Size
{
    std::size_t width = 0, height = 0;
};

// The size the image's header declares, read by the decoder's own header reader; nothing when
// the data does not start as a PNG or JPEG whose header can be read (`error` then says why).
std::optional<Size> readDeclaredSize (const void* data, std::size_t size, juce::String* error = nullptr);
// The same from a regular file, reading the whole file only when its headers run past
// headerBytes.
std::optional<Size> readDeclaredSize (const juce::File& file, juce::String* error = nullptr);

// An invalid image when the data is not a complete PNG or JPEG within the limits, or when it
// has more pixels than `pixelLimit`; `error` (when given) then says why.
juce::Image fromMemory (const void* data, std::size_t size, juce::String* error = nullptr, std::size_t pixelLimit = maxPixels);

// Reads only a regular file (a FIFO named like an image would block the reader for ever).
juce::Image fromFile (const juce::File& file, juce::String* error = nullptr, std::size_t pixelLimit = maxPixels);

// What one page's images may decode to, judged from each file's header before anything is
// decoded, in the order the page asks for them. A file that would take the total past the
// budget is refused (later, smaller ones may still fit); a file whose header cannot be read
// costs nothing, since decoding it fails at that same header. Message thread only.
class SkinBudget
{
public:
    // The pixels that `file` may decode to for this use (`key`: each decoding of a file is
    // counted), or nothing when the budget refuses it. A key is judged once; asking again
    // gives the same answer.
    std::optional<std::size_t> admit (const juce::String& key, const juce::File& file);

    struct Refusal
    {
        juce::File file;
        juce::String reason;
    };
    // Every refused file once, in the order refused.
    const std::vector<Refusal>& getRefusals() const noexcept { return refusals; }

private:
    std::size_t bytesLeft = maxSkinBytes;
    std::map<juce::String, std::optional<std::size_t>> judged;
    std::vector<Refusal> refusals;
};
} // namespace ImageDecoding
