#pragma once

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "engine/KalixPatch.h"
#include "content/ContentBankFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds patch record bytes field by field, the way a content bank stores them.
struct PatchBytes
{
    static constexpr float skip = -1.0f; // a global the loader leaves alone

    explicit PatchBytes (int elementCount, int32_t version = 200100000)
        : bytes ((size_t) (PatchFormat::headerBytes + elementCount * PatchFormat::elementRecordBytes), 0)
    {
        std::memcpy (bytes.data(), "StSS", 4);
        setInt (PatchFormat::versionOffset, version);
        setInt (PatchFormat::elementCountOffset, elementCount);
        for (int i = 0; i < 256; ++i)
            setGlobal (i, skip);
        for (int e = 0; e < elementCount; ++e)
        {
            // A muted sample element with every other value in the middle.
            for (int j = 0; j < 256; ++j)
                setElement (e, j, 0.5f);
            setElement (e, ElementParameter::Mute, 1.0f);
            setElement (e, ElementParameter::ElementType, 2.05f / 15.9f);
            setElementName (e, "Element " + std::to_string (e + 1));
        }
    }

    void setInt (int offset, int32_t v) { ContentBankFormat::writeI32 (bytes.data() + offset, v); }
    void setText (int offset, int fieldBytes, const std::string& text)
    {
        std::memset (bytes.data() + offset, 0, (size_t) fieldBytes);
        std::memcpy (bytes.data() + offset, text.data(), std::min ((size_t) fieldBytes, text.size()));
    }
    void setGlobal (int i, float v) { ContentBankFormat::writeF32 (bytes.data() + PatchFormat::globalsOffset + 4 * i, v); }
    float storedGlobal (int i) const { return ContentBankFormat::readF32 (bytes.data() + PatchFormat::globalsOffset + 4 * i); }
    int elementOffset (int e) const { return PatchFormat::headerBytes + e * PatchFormat::elementRecordBytes; }
    void setElement (int e, int j, float v) { ContentBankFormat::writeF32 (bytes.data() + elementOffset (e) + 32 + 4 * j, v); }
    void setElementName (int e, const std::string& name) { setText (elementOffset (e), 32, name); }
    void setName (const std::string& name) { setText (PatchFormat::nameOffset, 32, name); }
    void setKnobName (int k, const std::string& name) { setText (PatchFormat::knobNamesOffset + 16 * k, 16, name); }

    // Model 15, which the engine replaces by its fallback model.
    void setFallbackModel() { setGlobal (EngineGlobal::Model, 15.5f / 20.9f); }
    void setModel (int m) { setGlobal (EngineGlobal::Model, ((float) m + 0.5f) / 20.9f); }

    PatchRecord record() { return { bytes.data(), (int64_t) bytes.size() }; }

    // The record behind `count` bytes of `fill`, as a file with a header of its own holds it.
    std::vector<uint8_t> prefixed (size_t count, uint8_t fill = 0) const
    {
        std::vector<uint8_t> out (count + bytes.size(), fill);
        std::copy (bytes.begin(), bytes.end(), out.begin() + (std::ptrdiff_t) count);
        return out;
    }

    std::vector<uint8_t> bytes;
};

// Normalised values that select choice n of a stepped setting read as int(v × scale).
inline float choice (int n, float scale) { return ((float) n + 0.5f) / scale; }
