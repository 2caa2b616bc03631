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
} // namespace

juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double sampleRate, WavEncoding encoding, juce::String& error)
{
    const auto channels = (uint64_t) audio.getNumChannels();
    const auto frames = (uint64_t) audio.getNumSamples();
    const uint64_t bytesPerSample = encoding == WavEncoding::float32 ? 4 : 3;
    const bool isFloat = encoding == WavEncoding::float32;

    if (channels == 0 || channels > 0xffff)
    {
        error = "cannot write a WAV file with " + juce::String ((juce::int64) channels) + " channels";
        return {};
    }
    if (! (sampleRate >= 1.0 && sampleRate <= (double) std::numeric_limits<uint32_t>::max()))
    {
        error = "invalid sample rate " + juce::String (sampleRate);
        return {};
    }

    const auto rate = (uint64_t) std::llround (sampleRate);
    if (rate * channels * bytesPerSample > std::numeric_limits<uint32_t>::max())
    {
        error = "sample rate too high for a WAV file: " + juce::String (sampleRate);
        return {};
    }

    const uint64_t dataBytes = frames * channels * bytesPerSample;
    const uint64_t fmtBytes = isFloat ? 18 : 16;
    const uint64_t factBytes = isFloat ? 12 : 0; // non-PCM data carries its frame count
    const uint64_t riffBytes = 4 + (8 + fmtBytes) + factBytes + 8 + dataBytes + (dataBytes & 1);
    if (riffBytes > std::numeric_limits<uint32_t>::max())
    {
        error = "audio too long for a WAV file";
        return {};
    }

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
