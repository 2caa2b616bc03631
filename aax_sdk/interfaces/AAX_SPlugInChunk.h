#pragma once

#include <cstddef>
#include <cstdint>

// The host's chunk record: a fixed header followed by dataSize bytes of data. The host allocates
// the record with room for the data area; the header's `data` member only marks where it starts.
struct AAX_SPlugInChunk
{
    int32_t dataSize;
    int32_t version;
    uint32_t manufacturerId;
    uint32_t productId;
    uint32_t pluginId;
    uint32_t chunkId;
    char name[32];
    char data[1];
};

namespace AAX
{
constexpr size_t chunkHeaderSize = 56; // where the data area starts
constexpr size_t chunkNameSize = 32;

// The data area of a record. Reach it through this rather than through `data`, which is only one
// byte long as far as the language is concerned.
inline unsigned char* chunkData (AAX_SPlugInChunk* chunk) noexcept { return reinterpret_cast<unsigned char*> (chunk) + chunkHeaderSize; }

inline const unsigned char* chunkData (const AAX_SPlugInChunk* chunk) noexcept
{
    return reinterpret_cast<const unsigned char*> (chunk) + chunkHeaderSize;
}
} // namespace AAX

static_assert (offsetof (AAX_SPlugInChunk, version) == 4, "host record layout");
static_assert (offsetof (AAX_SPlugInChunk, chunkId) == 20, "host record layout");
static_assert (offsetof (AAX_SPlugInChunk, name) == 24, "host record layout");
static_assert (offsetof (AAX_SPlugInChunk, data) == AAX::chunkHeaderSize, "host record layout");
