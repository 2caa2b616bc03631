/*
 * Encodes float audio as a RIFF/WAVE file, streamed to disk through a small buffer or built whole
 * in memory. Both ways share sizesOf, appendHeader and appendSample, which is what keeps their
 * bytes the same. The header comes first and states the final sizes, so the frame count must be
 * known before any audio. For a stream the order is open, any number of write calls, then finish,
 * which refuses a short count, pads the data and commits the file.
 */
#include "tools/host/WavWriter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orrinvale::host
{

namespace
{
constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;

// 0.5 becomes 4194304 and -1.0 becomes -8388608, while 1.0 scales to 8388608 and is clipped to
// 8388607.
int32_t toPcm24 (float x)
{
    // NaN would pass through the clamp, as its comparisons are false, and converting it to an
    // integer is undefined.
    if (std::isnan (x))
        return 0;
    const auto scaled = std::round ((double) x * 8388608.0);
    return (int32_t) juce::jlimit (-8388608.0, 8388607.0, scaled);
}

// Kept in 64 bits so that a size too large for the file's 32-bit fields can be seen and refused
// before it is narrowed.
struct WavSizes
{
    uint64_t bytesPerSample, rate, fmtBytes, factBytes, dataBytes, riffBytes;
};

WavSizes sizesOf (uint64_t channels, uint64_t frames, double sampleRate, WavEncoding encoding)
{
    WavSizes w {};
    w.bytesPerSample = encoding == WavEncoding::float32 ? 4 : 3;
    // A rate of 0 marks one that cannot be written. NaN fails both comparisons and ends there too;
    // a fractional rate is rounded.
    w.rate = sampleRate >= 1.0 && sampleRate <= (double) std::numeric_limits<uint32_t>::max() ? (uint64_t) std::llround (sampleRate) : 0;
    const bool isFloat = encoding == WavEncoding::float32;
    w.fmtBytes = isFloat ? 18 : 16;
    w.factBytes = isFloat ? 12 : 0; // non-PCM data carries its frame count
    // Sizes too large for the file's fields stay too large without overflowing here.
    const auto limit = (uint64_t) std::numeric_limits<uint32_t>::max();
    // Within these bounds the product stays below 2^50. Beyond them limit + 1 stands in, which
    // describeWavProblem refuses.
    w.dataBytes = frames <= limit && channels <= 0xffff ? frames * channels * w.bytesPerSample : limit + 1;
    // The RIFF size leaves out its own eight-byte tag and size, and counts the padding byte that
    // dataBytes does not. One second of stereo float at 48000 has 384000 data bytes, so this is 4
    // + 26 + 12 + 8 + 384000 = 384050.
    w.riffBytes = 4 + (8 + w.fmtBytes) + w.factBytes + 8 + w.dataBytes + (w.dataBytes & 1);
    return w;
}

// Little-endian fields appended to a byte buffer.
void put16 (std::vector<char>& out, uint16_t v)
{
    // Bytes are written by value, so the order does not depend on the machine.
    out.push_back ((char) (v & 0xff));
    out.push_back ((char) (v >> 8));
}
void put32 (std::vector<char>& out, uint32_t v)
{
    put16 (out, (uint16_t) (v & 0xffff));
    put16 (out, (uint16_t) (v >> 16));
}
// The tag must have four characters; its terminator is not copied.
void putTag (std::vector<char>& out, const char* tag) { out.insert (out.end(), tag, tag + 4); }

// Everything before the samples; the shape must have passed describeWavProblem.
void appendHeader (std::vector<char>& out, uint64_t channels, uint64_t frames, double sampleRate, WavEncoding encoding)
{
    // The casts below lose nothing only because the shape was checked first.
    const auto w = sizesOf (channels, frames, sampleRate, encoding);
    const bool isFloat = encoding == WavEncoding::float32;

    putTag (out, "RIFF");
    put32 (out, (uint32_t) w.riffBytes);
    putTag (out, "WAVE");

    putTag (out, "fmt ");
    put32 (out, (uint32_t) w.fmtBytes);
    put16 (out, isFloat ? formatFloat : formatPcm);
    put16 (out, (uint16_t) channels);
    put32 (out, (uint32_t) w.rate);
    put32 (out, (uint32_t) (w.rate * channels * w.bytesPerSample));
    put16 (out, (uint16_t) (channels * w.bytesPerSample));
    put16 (out, (uint16_t) (w.bytesPerSample * 8));
    if (isFloat)
    {
        // These two bytes are why the float format chunk is 18 bytes long and the PCM one 16.
        put16 (out, 0); // no extension
        putTag (out, "fact");
        put32 (out, 4);
        put32 (out, (uint32_t) frames);
    }

    putTag (out, "data");
    put32 (out, (uint32_t) w.dataBytes);
}

void appendSample (std::vector<char>& out, float x, WavEncoding encoding)
{
    if (encoding == WavEncoding::float32)
    {
        uint32_t bits;
        // Copying the bits keeps NaN, infinities and values beyond full scale as they are.
        std::memcpy (&bits, &x, sizeof bits);
        put32 (out, bits);
    }
    else
    {
        // The unsigned cast keeps the two's complement bits, of which the low three bytes are
        // written: -1 becomes FF FF FF.
        const auto v = (uint32_t) toPcm24 (x);
        out.push_back ((char) (v & 0xff));
        out.push_back ((char) ((v >> 8) & 0xff));
        out.push_back ((char) ((v >> 16) & 0xff));
    }
}
} // namespace

// The channel count is checked before the products, which keeps them within 64 bits, and gives its
// own message ahead of the length.
juce::String describeWavProblem (juce::uint64 channels, juce::uint64 frames, double sampleRate, WavEncoding encoding)
{
    const auto w = sizesOf (channels, frames, sampleRate, encoding);
    if (channels == 0 || channels > 0xffff)
        return "cannot write a WAV file with " + juce::String ((juce::int64) channels) + " channels";
    if (w.rate == 0)
        return "invalid sample rate " + juce::String (sampleRate);
    if (w.rate * channels * w.bytesPerSample > std::numeric_limits<uint32_t>::max())
        return "sample rate too high for a WAV file: " + juce::String (sampleRate);
    // Stereo float fits up to 536870905 frames, a little over three hours at 48000.
    if (w.riffBytes > std::numeric_limits<uint32_t>::max())
        return "audio too long for a WAV file";
    return {};
}

//==============================================================================
bool WavFileWriter::open (const juce::File& target, juce::uint64 numChannels, juce::uint64 numFrames, double sampleRate,
                          WavEncoding wavEncoding, juce::String& error)
{
    // Checked before any member changes, so a refused shape leaves the writer as it was and opens
    // no file.
    if (const auto problem = describeWavProblem (numChannels, numFrames, sampleRate, wavEncoding); problem.isNotEmpty())
    {
        error = problem;
        return false;
    }
    channels = numChannels;
    frames = numFrames;
    framesWritten = 0;
    encoding = wavEncoding;
    // Odd only for 24-bit audio with both an odd channel count and an odd frame count. Kept
    // because finish no longer has the sample rate sizesOf takes.
    padded = (sizesOf (channels, frames, sampleRate, encoding).dataBytes & 1) != 0;
    pending.clear();
    pending.reserve (bufferBytes);
    // The header waits in the buffer and goes out with the first flush.
    appendHeader (pending, channels, frames, sampleRate, encoding);
    return converted (file.open (target.getFullPathName().toStdString(), fileError, platform::SpecialFiles::writeInto), error);
}

bool WavFileWriter::write (const juce::AudioBuffer<float>& block, int numFrames, juce::String& error)
{
    // Extra channels in the block are ignored, but missing ones are refused. All of this is tested
    // before a sample is added, so a refused block leaves nothing behind.
    if (numFrames < 0 || numFrames > block.getNumSamples() || (juce::uint64) block.getNumChannels() < channels
        || framesWritten + (juce::uint64) numFrames > frames)
    {
        error = "cannot write a WAV file: more audio than its header announces, or a block without its channels";
        return false;
    }
    const auto frameBytes = (size_t) channels * (encoding == WavEncoding::float32 ? 4 : 3);
    for (int f = 0; f < numFrames; ++f)
    {
        // Flushing before the frame is added keeps frames whole. With a 58-byte stereo float
        // header, 8184 frames fit before the first flush and 8192 before each later one.
        if (pending.size() + frameBytes > bufferBytes && ! flush (error))
            return false;
        for (int c = 0; c < (int) channels; ++c)
            appendSample (pending, block.getSample (c, f), encoding);
    }
    // Counted after the whole block is encoded, so a flush that fails midway leaves the count
    // behind the bytes.
    framesWritten += (juce::uint64) numFrames;
    return true;
}

bool WavFileWriter::finish (juce::String& error)
{
    // write already refuses surplus frames, so this catches a render that stopped early; the file
    // is then not committed.
    if (framesWritten != frames)
    {
        error = "cannot write a WAV file: " + juce::String ((juce::int64) framesWritten) + " frames came of the "
                + juce::String ((juce::int64) frames) + " its header announces";
        return false;
    }
    if (padded)
        pending.push_back (0); // chunks are padded to an even length
    // The commit runs only once the last bytes were written.
    return flush (error) && converted (file.commit (fileError), error);
}

// The file call is an argument, so it has run and filled fileError before this body reads it. On
// success the caller's error is left alone.
bool WavFileWriter::converted (bool ok, juce::String& error) const
{
    if (! ok)
        error = juce::String::fromUTF8 (fileError.c_str());
    return ok;
}

bool WavFileWriter::flush (juce::String& error)
{
    const bool ok = converted (file.write (pending.data(), pending.size(), fileError), error);
    // Cleared even when the write failed, so those bytes are gone and the step cannot be tried
    // again. The reserved memory is kept for the next frames.
    pending.clear();
    return ok;
}

//==============================================================================
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double sampleRate, WavEncoding encoding, juce::String& error)
{
    const auto channels = (uint64_t) audio.getNumChannels();
    const auto frames = (uint64_t) audio.getNumSamples();
    if (const auto problem = describeWavProblem (channels, frames, sampleRate, encoding); problem.isNotEmpty())
    {
        error = problem;
        return {};
    }

    const auto w = sizesOf (channels, frames, sampleRate, encoding);
    std::vector<char> bytes;
    // The RIFF size plus its own tag and size field is the whole file, so the vector does not grow
    // while it is filled.
    bytes.reserve ((size_t) w.riffBytes + 8);
    appendHeader (bytes, channels, frames, sampleRate, encoding);
    for (uint64_t f = 0; f < frames; ++f)
        for (uint64_t c = 0; c < channels; ++c)
            appendSample (bytes, audio.getSample ((int) c, (int) f), encoding);
    if ((w.dataBytes & 1) != 0)
        bytes.push_back (0); // chunks are padded to an even length
    return { bytes.data(), bytes.size() };
}

} // namespace orrinvale::host
