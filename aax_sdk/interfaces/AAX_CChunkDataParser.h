#pragma once

#include "aax_sdk/interfaces/AAX.h"
#include "aax_sdk/interfaces/AAX_CString.h"
#include "aax_sdk/interfaces/AAX_SPlugInChunk.h"

#include <cstdint>
#include <vector>

// Value types of the chunk format, each stored behind a two-character prefix.
enum ChunkValueType : int32_t
{
    chunkValueUnknown = 0, // a record whose prefix was not recognised when read
    chunkValueFloat = 1,   // "f_": a 32-bit pattern
    chunkValueInt32 = 2,   // "l_"
    chunkValueDouble = 3,  // "d_"
    chunkValueInt16 = 4,   // "s_": 16 bits, then two zero bytes
    chunkValueText = 5     // "r_": bytes and a terminating zero
};

struct ChunkValue
{
    int32_t type = chunkValueUnknown;
    AAX_CString name;
    uint64_t number = 0; // a double's bits, a sign-extended integer, or the read bit pattern
    AAX_CString text;
};

// Turns a list of named values into the data area of a host chunk record and back. The format
// describes itself: a mark, then records of prefix, name and value, each aligned to four bytes
// from the start of the data area, numbers most significant byte first.
class AAX_CChunkDataParser
{
public:
    AAX_CChunkDataParser() = default;
    virtual ~AAX_CChunkDataParser() = default;

    void clearValues();

    void storeDouble (const char* name, double value);
    void storeInt32 (const char* name, int32_t value);
    void storeString (const char* name, const char* text);

    // The size of the data area the stored values need.
    int32_t computeChunkSize() const;

    // Writes the data area and its size; the record must have room for computeChunkSize() bytes.
    // Returns 0, or AAX::chunkWriteFailed.
    int32_t GetChunkData (AAX_SPlugInChunk* chunk) const;

    // Replaces the values by those read from the record. Damaged data ends the reading at the
    // first record that does not lie wholly inside the data area. False when the record is
    // missing, lacks the format mark or ends in such a damaged record.
    bool readChunk (const AAX_SPlugInChunk* chunk);

    // Finds a name, starting just after the last one found, so that names looked up in the order
    // they were written cost one comparison each. Returns -1 when absent.
    int32_t lookUpIndex (const AAX_IString& name);

    // Succeed only for a value of the matching type; otherwise the output is left alone.
    bool lookUpDouble (const char* name, double* value);
    bool lookUpInt32 (const char* name, int32_t* value);
    bool lookUpString (const char* name, AAX_IString* value);

    int32_t getLastFoundIndex() const noexcept { return lastFoundIndex; }
    int32_t getChunkVersion() const noexcept { return chunkVersion; }
    const std::vector<ChunkValue>& getValues() const noexcept { return values; }

private:
    const ChunkValue* findValue (const char* name, int32_t type);

    int32_t lastFoundIndex = -1;
    int32_t chunkVersion = -1;
    std::vector<ChunkValue> values;
};
