#pragma once

#include <cstdint>
#include <cstring>

// Layout of content banks and of the ".big" container that holds them: the one definition that
// the bank reader (KalixContentBank), the content-bank writer (tools/bankwriter) and the voices
// share. Every multi-byte number is little-endian; offsets and sizes are signed 32-bit.
namespace ContentBankFormat
{
//==============================================================================
// Little-endian access to unaligned bytes.
inline uint16_t readU16 (const uint8_t* p) noexcept { return static_cast<uint16_t> (p[0] | (p[1] << 8)); }
inline uint32_t readU32 (const uint8_t* p) noexcept
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16)
           | (static_cast<uint32_t> (p[3]) << 24);
}
inline int32_t readI32 (const uint8_t* p) noexcept { return static_cast<int32_t> (readU32 (p)); }
inline float readF32 (const uint8_t* p) noexcept
{
    const uint32_t bits = readU32 (p);
    float f;
    std::memcpy (&f, &bits, 4);
    return f;
}
inline void writeU16 (uint8_t* p, uint16_t v) noexcept
{
    p[0] = static_cast<uint8_t> (v);
    p[1] = static_cast<uint8_t> (v >> 8);
}
inline void writeU32 (uint8_t* p, uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t> (v >> (8 * i));
}
inline void writeI32 (uint8_t* p, int32_t v) noexcept { writeU32 (p, static_cast<uint32_t> (v)); }
inline void writeF32 (uint8_t* p, float f) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &f, 4);
    writeU32 (p, bits);
}

//==============================================================================
// Item types (the type byte of a bank).
enum ItemType : int
{
    patchItem = 1,
    sampleItem = 2,
    wavetableItem = 3,
    tuningItem = 4,
    drawbarItem = 5,
    phraseItem = 6
};
constexpr int numItemTypes = 6;
constexpr int numBanksPerType = 128;

//==============================================================================
// Bank header, at the bank's position in the content file.
constexpr int headerSize = 88;
constexpr int headerMagic0 = 0;        // 'H', 'M' or 'W'
constexpr int headerMagic1 = 1;        // 'i' or 'y'
constexpr int headerMagic2 = 2;        // 'l' or 'p' (any when byte 0 is 'H')
constexpr int headerMagic41 = 41;      // 'W'
constexpr int headerItemType = 48;     // signed byte
constexpr int headerFormat = 50;       // signed byte
constexpr int headerSharedOffset = 80; // from the data block's start; 0 = none
constexpr int headerDataSize = 84;
constexpr int maxFormat = 20;
constexpr int maskedFormat = 13;

// Format 13 stores data sizes and offsets masked with these.
constexpr uint32_t sizeMask = 0x3C6197A4u;
constexpr uint32_t offsetMask = 0x71F28B05u;

// Shared blocks whose tag byte is below this enter the archive's table.
constexpr int numSharedBlocks = 16;

//==============================================================================
// Data block, right after the header.
constexpr int dataItemCount = 0;
constexpr int dataNameTableOffset = 4;
constexpr int dataSampleTableOffset = 8;
constexpr int dataSampleCount = 12;
constexpr int dataItemRecords = 16;

// Item record.
constexpr int itemRecordSize = 48;
constexpr int itemNameOffset = 0;
constexpr int itemTextOffset = 4;
constexpr int itemDataOffset = 16; // from the bank's position (masked in format 13)
constexpr int itemDataSize = 20;   // bytes, or an external-file code 1-4, 0 = none (masked)
constexpr int itemAltOffset = 32;  // masked in format 13
constexpr int itemAltSize = 36;    // 0 = no alternate (masked)

// Sample record; record 0 is never used.
constexpr int sampleRecordSize = 32;
constexpr int sampleDataOffset = 8; // from the bank's position (masked in format 13)
constexpr int sampleDataSize = 12;  // masked in format 13

// Name table: the title starts 3 bytes in; names and texts 1 byte after their offsets.
constexpr int titleSkip = 3;
constexpr int nameSkip = 1;

// Item data sizes 1-4 name an external file beside the bank.
enum ExternalCode : int32_t
{
    externalFxp = 1, // data from byte 60
    externalFxb = 2, // data from byte 160
    externalTun = 3, // parsed tuning
    externalPhr = 4  // the whole file
};
constexpr int fxpDataStart = 60;
constexpr int fxbDataStart = 160;
constexpr int maxExternalNameLength = 1024; // with the terminating zero
// An external file larger than this is refused unread (a tuning holds 128 short lines, a phrase
// or an effect preset a few kilobytes); a tuning is read to at most maxTuningLines lines, which
// bounds it where its size is not known.
constexpr int32_t maxExternalFileBytes = 16 * 1024 * 1024;
constexpr int maxTuningLines = 4096;

// Selector of KalixContentBank::readItemData.
constexpr int32_t selectorIndexMask = 0xFFFFF;
constexpr int32_t selectorAlternate = 1 << 24;
constexpr int32_t selectorSample = 1 << 25;

// A loaded tuning: the count 128, then 128 float32 deviations in semitones.
constexpr int tuningWords = 129;

//==============================================================================
// Zone record (the data of a sample-bank item is a table of these, keyed ascending, ended by the
// first record whose key is above zoneTableEndKey). The bank itself reads only the key and the
// sample index; the other fields are the voice's. A keymap's "flags word" is the root word of its
// first record.
namespace Zone
{
constexpr int recordSize = 64;
constexpr int key = 0;         // int32: upper note limit in bits 24-31, upper velocity in 16-23
constexpr int rootWord = 4;    // uint32: root key in bits 0-6, flags below
constexpr int sampleIndex = 8; // int32: index into the bank's sample table, 0 = none
constexpr int length = 12;     // int32: frames
constexpr int loopLength = 16; // int32: frames, 0 = no loop
constexpr int tune = 20;       // float: semitones
constexpr int loopTune = 24;   // float: semitones, added once at the first loop wrap
constexpr int pan = 28;        // float: pan offset
constexpr int gain = 32;       // float
// Bytes 36-63 are reserved and written as zero.

constexpr uint32_t rootKeyMask = 0x7F;
constexpr uint32_t drumFlag = 1u << 9; // root comes from the element
constexpr uint32_t velocityFromControllerFlag = 1u << 10;

constexpr int32_t tableEndKey = 0x7F7EFFFF; // a record above this ends a table

constexpr int32_t makeKey (int upperNote, int upperVelocity) noexcept
{
    return static_cast<int32_t> ((static_cast<uint32_t> (upperNote & 0xFF) << 24) | (static_cast<uint32_t> (upperVelocity & 0xFF) << 16));
}

// Bytes from the table's start through its end record, or -1 when no end record lies wholly
// inside the given size (the table must then not be searched).
inline int64_t tableBytes (const uint8_t* table, int64_t size) noexcept
{
    if (table == nullptr)
        return -1;
    for (int64_t pos = 0; pos + recordSize <= size; pos += recordSize)
        if (readI32 (table + pos + key) > tableEndKey)
            return pos + recordSize;
    return -1;
}
} // namespace Zone

//==============================================================================
// Sample data (the data of a sample record), as the voices read it.
namespace Sample
{
constexpr int firstWord = 0; // overwritten with 0x40 codes at each delta-coded voice start
constexpr int wordA = 4;     // int32
constexpr int wordB = 8;     // int32
constexpr int channels = 12; // 1 or 2
constexpr int format = 13;
constexpr int exponent1 = 14; // delta decoder exponent at the start, channel 1
constexpr int exponent2 = 15; // channel 2
constexpr int headerSize = 16;

// Format byte values; any other value is the 8-bit delta code.
constexpr uint8_t formatDelta = 1;
constexpr uint8_t formatPcm16 = 2;
constexpr uint8_t formatFloat = 4;

// 16-bit and float: interleaved frames from byte 16; A = frames, B = sample rate.
// Delta: from byte 16, 64 x channels int32 start states (entry i * channels + c: point 0 is the
// loop start, points 1-63 the start points), each the signed exponent in bits 24-31 and a value
// code v in bits 0-23 meaning (v - 0x200000) * 2^-21; then one code byte per sample and channel,
// interleaved. Usable frames = A + B and sample rate = B + 2A.
constexpr int numStartPoints = 64;
constexpr int32_t valueCodeZero = 0x200000;
constexpr int deltaCodeStart (int numChannels) noexcept { return headerSize + 4 * numStartPoints * numChannels; }
constexpr uint8_t zeroDeltaCode = 0x40;

// Start frame of start point y (1-63) in a zone of the given length.
constexpr int32_t startFrame (int y, int32_t zoneLength) noexcept
{
    return y <= 0 ? 0 : (zoneLength < 65536 ? (y * y * zoneLength) >> 12 : y * y * (zoneLength >> 12));
}

// Whether sample data of the given size holds everything its header promises, so that a reader
// bounded by A (and A + B for delta codes) stays inside it.
inline bool isWellFormed (const uint8_t* data, int64_t size) noexcept
{
    if (data == nullptr || size < headerSize)
        return false;
    const int numChannels = data[channels];
    if (numChannels != 1 && numChannels != 2)
        return false;
    const int64_t a = readI32 (data + wordA);
    const int64_t b = readI32 (data + wordB);
    const uint8_t fmt = data[format];
    if (fmt == formatPcm16 || fmt == formatFloat)
        return a >= 0 && headerSize + a * numChannels * (fmt == formatPcm16 ? 2 : 4) <= size;
    const int64_t frames = a + b;
    return frames >= 0 && deltaCodeStart (numChannels) + frames * numChannels <= size;
}
} // namespace Sample

//==============================================================================
// Wavetable item (type 3), as the wavetable and analog voices read it: an 8-byte header, then mip
// levels 0-11; level k holds 128 waves of 2^(11 - k) + 1 signed 16-bit samples (the last repeats
// the first), level 0 first.
namespace Wavetable
{
constexpr int headerSize = 8;
constexpr int numLevels = 12;
constexpr int wavesPerLevel = 128;
constexpr int waveLength (int level) noexcept { return (1 << (11 - level)) + 1; }
// Byte offset of level k from the item's start; levelOffset (numLevels) is the whole item.
constexpr int64_t levelOffset (int level) noexcept
{
    int64_t offset = headerSize;
    for (int k = 0; k < level; ++k)
        offset += int64_t (2) * wavesPerLevel * waveLength (k);
    return offset;
}
constexpr int64_t itemSize = levelOffset (numLevels);

inline bool isWellFormed (const uint8_t* data, int64_t size) noexcept { return data != nullptr && size >= itemSize; }
} // namespace Wavetable

//==============================================================================
// Drawbar set (type 5), in 32-bit words: word 1 the tuning offset (float, natural-log units),
// words 4-15 the start index of each pitch class C..B, words 16-27 the wheel length of each pitch
// class (both in 16-bit units from the item's first byte). The 16-bit samples interleave eight
// wheels per time step, one octave apart.
namespace DrawbarSet
{
constexpr int tuningWord = 1;
constexpr int startWord = 4;
constexpr int lengthWord = 16;
constexpr int headerBytes = 4 * 28;
constexpr int wheelsPerStep = 8;
// The organ reads up to 19 samples past a wheel's start + length (octave offsets, the five wheels
// of a set and the next time step); shorter wheels than this would need more than one wrap.
constexpr int readMargin = 24;
constexpr int minWheelLength = 64;

inline bool isWellFormed (const uint8_t* data, int64_t size) noexcept
{
    if (data == nullptr || size < headerBytes)
        return false;
    for (int c = 0; c < 12; ++c)
    {
        const int64_t start = readI32 (data + 4 * (startWord + c));
        const int64_t length = readI32 (data + 4 * (lengthWord + c));
        if (start < 0 || length < minWheelLength || 2 * (start + length + readMargin) > size)
            return false;
    }
    return true;
}
} // namespace DrawbarSet

//==============================================================================
// The ".big" container: a ZIP file of stored entries without an archive comment.
namespace Zip
{
constexpr uint32_t localHeaderSignature = 0x04034b50u;
constexpr uint32_t centralHeaderSignature = 0x02014b50u;
constexpr uint32_t endRecordSignature = 0x06054b50u;
constexpr int localHeaderSize = 30;
constexpr int centralHeaderSize = 46;
constexpr int endRecordSize = 22;

constexpr int endEntryCount = 8;       // u16, entries (this disk's count; one disk only)
constexpr int endDirectorySize = 12;   // u32
constexpr int endDirectoryOffset = 16; // u32

constexpr int centralNameLength = 28;
constexpr int centralExtraLength = 30;
constexpr int centralCommentLength = 32;
constexpr int centralLocalOffset = 42;
} // namespace Zip
} // namespace ContentBankFormat
