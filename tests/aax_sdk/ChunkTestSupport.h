#pragma once

#include "aax_sdk/interfaces/AAX_CChunkDataParser.h"

#include <cstring>
#include <string>
#include <vector>

namespace chunktest
{
using Bytes = std::vector<unsigned char>;

// A host chunk record allocated with exactly the room its data area needs, so that the address
// sanitizer sees any access past the area.
class ChunkRecord
{
public:
    explicit ChunkRecord (size_t dataBytes) : storage (new unsigned char[AAX::chunkHeaderSize + dataBytes]), capacity (dataBytes)
    {
        std::memset (storage.get(), 0xEE, AAX::chunkHeaderSize + dataBytes);
        record()->dataSize = static_cast<int32_t> (dataBytes);
        record()->version = 0;
    }

    // A record whose data area holds these bytes.
    explicit ChunkRecord (const Bytes& data) : ChunkRecord (data.size())
    {
        if (! data.empty())
            std::memcpy (AAX::chunkData (record()), data.data(), data.size());
    }

    AAX_SPlugInChunk* record() { return reinterpret_cast<AAX_SPlugInChunk*> (storage.get()); }

    // The data area as far as the size field says.
    Bytes data()
    {
        const auto n = std::min (capacity, static_cast<size_t> (std::max (record()->dataSize, 0)));
        const auto* d = AAX::chunkData (record());
        return Bytes (d, d + n);
    }

private:
    std::unique_ptr<unsigned char[]> storage;
    size_t capacity;
};

// Writes the parser's values into a record sized as the parser asks; returns the data area.
inline Bytes write (const AAX_CChunkDataParser& parser, int32_t* result = nullptr)
{
    ChunkRecord r (static_cast<size_t> (parser.computeChunkSize()));
    const auto rc = parser.GetChunkData (r.record());
    if (result != nullptr)
        *result = rc;
    return r.data();
}

// Byte-string building for hand-made data areas.
inline Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Text with its terminating zero when `zero` is set.
inline Bytes text (const std::string& t, bool zero = true)
{
    Bytes b (t.begin(), t.end());
    if (zero)
        b.push_back (0);
    return b;
}

inline Bytes zeros (size_t n) { return Bytes (n, 0); }

inline const Bytes mark { 1, 1, 1, 1 };
} // namespace chunktest
