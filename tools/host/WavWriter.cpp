#include "tools/host/WavWriter.h"

#include "tools/host/FileWriting.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace orrinvale::host
{

namespace
{
constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;

void put16 (juce::MemoryOutputStream& out, uint16_t v) { out.writeShort ((short) v); }
void put32 (juce::MemoryOutputStream& out, uint32_t v) { out.writeInt ((int) v); }
void putTag (juce::MemoryOutputStream& out, const char* tag) { out.write (tag, 4); }

int32_t toPcm24 (float x)
{
    if (std::isnan (x))
        return 0;
    const auto scaled = std::round ((double) x * 8388608.0);
    return (int32_t) juce::jlimit (-8388608.0, 8388607.0, scaled);
}

struct WavSizes
{
    uint64_t bytesPerSample, rate, fmtBytes, factBytes, dataBytes, riffBytes;
};

WavSizes sizesOf (uint64_t channels, uint64_t frames, double sampleRate, WavEncoding encoding)
{
    WavSizes w {};
    w.bytesPerSample = encoding == WavEncoding::float32 ? 4 : 3;
    w.rate = sampleRate >= 1.0 && sampleRate <= (double) std::numeric_limits<uint32_t>::max() ? (uint64_t) std::llround (sampleRate) : 0;
    const bool isFloat = encoding == WavEncoding::float32;
    w.fmtBytes = isFloat ? 18 : 16;
    w.factBytes = isFloat ? 12 : 0; // non-PCM data carries its frame count
    // Sizes too large for the file's fields stay too large without overflowing here.
    const auto limit = (uint64_t) std::numeric_limits<uint32_t>::max();
    w.dataBytes = frames <= limit && channels <= 0xffff ? frames * channels * w.bytesPerSample : limit + 1;
    w.riffBytes = 4 + (8 + w.fmtBytes) + w.factBytes + 8 + w.dataBytes + (w.dataBytes & 1);
    return w;
}
} // namespace

juce::String describeWavProblem (juce::uint64 channels, juce::uint64 frames, double sampleRate, WavEncoding encoding)
{
    const auto w = sizesOf (channels, frames, sampleRate, encoding);
    if (channels == 0 || channels > 0xffff)
        return "cannot write a WAV file with " + juce::String ((juce::int64) channels) + " channels";
    if (w.rate == 0)
        return "invalid sample rate " + juce::String (sampleRate);
    if (w.rate * channels * w.bytesPerSample > std::numeric_limits<uint32_t>::max())
        return "sample rate too high for a WAV file: " + juce::String (sampleRate);
    if (w.riffBytes > std::numeric_limits<uint32_t>::max())
        return "audio too long for a WAV file";
    return {};
}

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
    const auto bytesPerSample = w.bytesPerSample, rate = w.rate, fmtBytes = w.fmtBytes, dataBytes = w.dataBytes, riffBytes = w.riffBytes;
    const bool isFloat = encoding == WavEncoding::float32;

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.preallocate ((size_t) riffBytes + 8);

    putTag (out, "RIFF");
    put32 (out, (uint32_t) riffBytes);
    putTag (out, "WAVE");

    putTag (out, "fmt ");
    put32 (out, (uint32_t) fmtBytes);
    put16 (out, isFloat ? formatFloat : formatPcm);
    put16 (out, (uint16_t) channels);
    put32 (out, (uint32_t) rate);
    put32 (out, (uint32_t) (rate * channels * bytesPerSample));
    put16 (out, (uint16_t) (channels * bytesPerSample));
    put16 (out, (uint16_t) (bytesPerSample * 8));
    if (isFloat)
    {
        put16 (out, 0); // no extension
        putTag (out, "fact");
        put32 (out, 4);
        put32 (out, (uint32_t) frames);
    }

    putTag (out, "data");
    put32 (out, (uint32_t) dataBytes);
    for (uint64_t f = 0; f < frames; ++f)
    {
        for (uint64_t c = 0; c < channels; ++c)
        {
            const auto x = audio.getSample ((int) c, (int) f);
            if (isFloat)
            {
                out.writeFloat (x);
            }
            else
            {
                const auto v = (uint32_t) toPcm24 (x);
                const char bytes[3] = { (char) (v & 0xff), (char) ((v >> 8) & 0xff), (char) ((v >> 16) & 0xff) };
                out.write (bytes, 3);
            }
        }
    }
    if ((dataBytes & 1) != 0)
        out.writeByte (0); // chunks are padded to an even length

    out.flush();
    block.setSize (out.getDataSize());
    return block;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, WavEncoding encoding, juce::String& error)
{
    const auto block = encodeWav (audio, sampleRate, encoding, error);
    if (block.isEmpty())
        return false;
    return writeFileCompletely (file, block.getData(), block.getSize(), error);
}

} // namespace orrinvale::host
