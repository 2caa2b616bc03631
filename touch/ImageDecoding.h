#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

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

// An invalid image when the data is not a complete PNG or JPEG within the limits; `error`
// (when given) then says why.
juce::Image fromMemory (const void* data, std::size_t size, juce::String* error = nullptr);

// Reads only a regular file (a FIFO named like an image would block the reader for ever).
juce::Image fromFile (const juce::File& file, juce::String* error = nullptr);
} // namespace ImageDecoding
