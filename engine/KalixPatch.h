#pragma once

#include <cstdint>

// A patch record as the loader receives it: the caller's private copy of a content item (type 1)
// and its length in bytes. The loader reads nothing outside [data, data + size) and may write
// two substituted global values back into the bytes.
struct PatchRecord
{
    void* data = nullptr;
    int64_t size = 0;
};

// Layout of a patch record (little-endian); offsets are relative to the magic, which sits at
// offset 0 or after a 60-byte prefix.
namespace PatchFormat
{
constexpr int prefixBytes = 60;
constexpr int32_t lastAcceptedVersion = 219999999;
constexpr int32_t version24Fixed = 200050508; // older records get global 24 reset to 0.5

constexpr int versionOffset = 4;
constexpr int attributeOffset = 16;
constexpr int elementCountOffset = 20;
constexpr int nameOffset = 32, nameBytes = 32;
constexpr int text1Offset = 64, text1Bytes = 64;
constexpr int text2Offset = 128, text2Bytes = 128;
constexpr int text3Offset = 256, text3Bytes = 128;
constexpr int text4Offset = 384, text4Bytes = 64;
constexpr int knobNamesOffset = 448, knobNameBytes = 16;
constexpr int globalsOffset = 544;
constexpr int numStoredGlobals = 256;
constexpr int headerBytes = 1568;

constexpr int elementNameBytes = 32;
constexpr int elementValuesOffset = 32;
constexpr int elementRecordBytes = 1056;

// Fixed placement of element records under the multi-layout models (1-based parts).
constexpr int slotMap52[35] = { 1,  2,  3,  4,  5,  6,  11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 40,
                                41, 42, 43, 44, 45, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64 };
constexpr int slotMap50[37] = { 1,  2,  3,  4,  5,  6,  11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 40, 41,
                                42, 43, 44, 45, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64 };
} // namespace PatchFormat
