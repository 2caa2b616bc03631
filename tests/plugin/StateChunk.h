#pragma once

// What the instrument's processor holds, read from the state chunk a host saves: the program
// index and the 49 parameter values of the payload.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <optional>
#include <vector>

namespace statechunk
{
constexpr int numParameters = 49;

// The instrument's own chunk inside whatever the host saved: the VST3 host wraps the
// component's state in XML (base64), the VST2 host in a bank file.
inline juce::MemoryBlock instrumentChunk (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock raw = hostState;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            raw.reset();
            raw.fromBase64Encoding (component->getAllSubText());
        }
    return raw;
}

// Where "KESP" starts, followed by the program index (int32, little-endian) and the payload: a
// 64-byte name, version, count, then the floats.
inline std::optional<size_t> chunkStart (const juce::MemoryBlock& raw)
{
    const auto* bytes = static_cast<const char*> (raw.getData());
    constexpr size_t header = 8, payloadHeader = 72;
    for (size_t i = 0; i + header + payloadHeader + 4 * numParameters <= raw.getSize(); ++i)
        if (std::memcmp (bytes + i, "KESP", 4) == 0)
            return i;
    return std::nullopt;
}

inline std::vector<float> payloadValues (const juce::MemoryBlock& hostState)
{
    const auto raw = instrumentChunk (hostState);
    const auto start = chunkStart (raw);
    if (! start)
        return {};
    constexpr size_t header = 8, payloadHeader = 72;
    std::vector<float> values;
    for (int k = 0; k < numParameters; ++k)
    {
        float v;
        std::memcpy (&v, static_cast<const char*> (raw.getData()) + *start + header + payloadHeader + 4 * (size_t) k, 4);
        values.push_back (v);
    }
    return values;
}

// The program index the processor saved; -1 when the chunk is not the instrument's.
inline int programIndex (const juce::MemoryBlock& hostState)
{
    const auto raw = instrumentChunk (hostState);
    const auto start = chunkStart (raw);
    if (! start)
        return -1;
    const auto* p = static_cast<const unsigned char*> (raw.getData()) + *start + 4;
    return (int) ((juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24));
}

} // namespace statechunk
