/*
 * Saves a list of named, typed values as a flat byte record and reads such a record back. The
 * store methods append to the list, and GetChunkData writes a four-byte mark followed by one
 * record per value: type prefix, name, zero byte, padding, then the value in big-endian order.
 * readChunk replaces the list with what it finds, and the lookUp methods search it by name and
 * type. Records and values start on multiples of four, which the size calculation, the writer and
 * the reader must all agree on.
 */
#include "aax_sdk/interfaces/AAX_CChunkDataParser.h"
#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
constexpr unsigned char formatMark = 0x01;
constexpr size_t markSize = 4;
constexpr size_t prefixSize = 2;
constexpr size_t longestStoredName = 254; // prefix included; the zero byte makes 255

// Gives 8 for both 5 and 8.
size_t roundUp4 (size_t n) noexcept { return (n + 3) & ~size_t (3); }

// Relies on the writable type constants forming one unbroken range.
bool isWritable (int32_t type) noexcept { return type >= chunkValueFloat && type <= chunkValueText; }

const char* prefixOf (int32_t type) noexcept
{
    switch (type)
    {
        case chunkValueFloat: return "f_";
        case chunkValueInt32: return "l_";
        case chunkValueDouble: return "d_";
        case chunkValueInt16: return "s_";
        case chunkValueText: return "r_";
        default: return "\0"; // two zero bytes; never written
    }
}

// Bytes the value part takes, padding included.
size_t valuePartSize (const ChunkValue& v) noexcept
{
    // A text counts its zero byte: "abc" takes 4 bytes, "abcd" takes 8.
    switch (v.type)
    {
        case chunkValueDouble: return 8;
        case chunkValueText: return roundUp4 (v.text.length() + size_t (1));
        default: return 4;
    }
}

// Bytes a whole record takes; values of unknown types are neither counted nor written.
size_t recordSize (const ChunkValue& v) noexcept
{
    if (! isWritable (v.type))
        return 0;

    // A double named "gain" takes 2 + 4 + 1 = 7, rounded to 8, plus 8 for the value: 16 bytes, or
    // 20 for a chunk with the mark.
    return roundUp4 (prefixSize + v.name.length() + 1) + valuePartSize (v);
}

// Writes the lowest bytes of the value, highest first: 0x01020304 in four bytes becomes 01 02 03
// 04. Anything above them is dropped.
void writeBigEndian (unsigned char* out, uint64_t value, int bytes) noexcept
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char> (value >> (8 * (bytes - 1 - i)));
}

uint64_t readBigEndian (const unsigned char* in, int bytes) noexcept
{
    uint64_t value = 0;

    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];

    return value;
}
} // namespace

void AAX_CChunkDataParser::clearValues()
{
    values.clear();
    // With -1 the next search starts at the first value.
    lastFoundIndex = -1;
    chunkVersion = -1;
}

void AAX_CChunkDataParser::storeDouble (const char* name, double value)
{
    ChunkValue v;
    v.type = chunkValueDouble;
    v.name = name;
    // Copies the bit pattern, so the double comes back exactly as it was.
    std::memcpy (&v.number, &value, sizeof (value));
    // Appends without looking for the name, so duplicates stay side by side.
    values.push_back (std::move (v));
}

void AAX_CChunkDataParser::storeString (const char* name, const char* text)
{
    ChunkValue v;
    v.type = chunkValueText;
    v.name = name;
    v.text = text;
    values.push_back (std::move (v));
}

void AAX_CChunkDataParser::storeInt32 (const char* name, int32_t value)
{
    ChunkValue v;
    v.type = chunkValueInt32;
    v.name = name;
    v.number = static_cast<uint64_t> (static_cast<int64_t> (value));
    values.push_back (std::move (v));
}

int32_t AAX_CChunkDataParser::computeChunkSize() const
{
    size_t size = markSize;

    for (const auto& v : values)
        size += recordSize (v);

    return static_cast<int32_t> (size);
}

// The chunk must already have room for computeChunkSize() bytes of data, as its real capacity is
// not known here. On failure dataSize keeps its old value, though some data may have been written.
int32_t AAX_CChunkDataParser::GetChunkData (AAX_SPlugInChunk* chunk) const
{
    if (chunk == nullptr)
        return AAX::chunkWriteFailed;

    const int32_t size = computeChunkSize();

    // A total beyond the int32_t range can turn negative in the cast, so it is refused before
    // anything is written.
    if (size < int32_t (markSize))
        return AAX::chunkWriteFailed;

    try
    {
        const auto n = static_cast<size_t> (size);
        auto* data = AAX::chunkData (chunk);
        // Clears padding and the two spare bytes after a 16-bit value, so equal lists give equal
        // bytes.
        std::memset (data, 0, n);
        std::memset (data, formatMark, markSize);

        size_t position = markSize;

        for (const auto& v : values)
        {
            if (! isWritable (v.type))
                continue;

            const size_t nameLength = v.name.length();
            const size_t valueStart = roundUp4 (position + prefixSize + nameLength + 1);

            // Tested before the record is copied; the throw ends in the handler below, which
            // traces it and reports failure.
            if (valueStart + valuePartSize (v) > n)
                throw std::out_of_range ("aborting: chunk data will overflow buffer");

            std::memcpy (data + position, prefixOf (v.type), prefixSize);
            std::memcpy (data + position + prefixSize, v.name.get(), nameLength + 1);

            auto* out = data + valueStart;

            switch (v.type)
            {
                case chunkValueDouble: writeBigEndian (out, v.number, 8); break;
                case chunkValueInt16: writeBigEndian (out, v.number, 2); break;
                case chunkValueText: std::memcpy (out, v.text.get(), v.text.length() + size_t (1)); break;
                default: writeBigEndian (out, v.number, 4); break;
            }

            position = valueStart + valuePartSize (v);
        }

        chunk->dataSize = size;
        return AAX_SUCCESS;
    }
    catch (const std::exception& e)
    {
        AAXHostServicesGlobal::trace (AAX::tracePriorityFailure, "AAX_CChunkDataParser::GetChunkData ERROR: %s", e.what());
    }
    catch (...)
    {
    }

    return AAX::chunkWriteFailed;
}

// A false return can leave the version and the values read so far in place, so callers must check
// the result.
bool AAX_CChunkDataParser::readChunk (const AAX_SPlugInChunk* chunk)
{
    clearValues();

    if (chunk == nullptr)
        return false;

    chunkVersion = chunk->version;

    // The signed comparison also turns away negative sizes, which the cast below would make huge.
    if (chunk->dataSize < int32_t (markSize))
        return false;

    // Every read below stays inside these n bytes: the record comes from a saved project and
    // nothing in it is trusted beyond its size field.
    const auto n = static_cast<size_t> (chunk->dataSize);
    const auto* data = AAX::chunkData (chunk);

    for (size_t i = 0; i < markSize; ++i)
        if (data[i] != formatMark)
            return false;

    size_t position = markSize;

    while (position < n)
    {
        const auto* stored = data + position;
        // The search stops at the end of the data or after 255 bytes, whichever comes first.
        const auto* terminator =
            static_cast<const unsigned char*> (std::memchr (stored, 0, std::min (n - position, longestStoredName + 1)));

        if (terminator == nullptr)
            return false;

        const auto storedLength = static_cast<size_t> (terminator - stored);
        const size_t valueStart = roundUp4 (position + storedLength + 1);

        // Missing padding can push the start past the end: a four-character stored name at
        // position 4 with n = 9 gives 12.
        if (valueStart > n)
            return false;

        const auto* in = data + valueStart;
        const size_t available = n - valueStart;
        ChunkValue v;
        size_t next = valueStart;

        // Only the first letter selects the type; an empty stored name goes to the default case.
        switch (storedLength > 0 ? stored[0] : 0)
        {
            case 'd':
                if (available < 8)
                    return false;
                v.type = chunkValueDouble;
                v.number = readBigEndian (in, 8);
                next = valueStart + 8;
                break;

            case 'f':
            case 'l':
            case 's':
                if (available < 4)
                    return false;
                v.type = stored[0] == 'f' ? chunkValueFloat : stored[0] == 'l' ? chunkValueInt32 : chunkValueInt16;
                v.number = readBigEndian (in, v.type == chunkValueInt16 ? 2 : 4);
                next = valueStart + 4;
                break;

            case 'r':
            {
                const auto* end = static_cast<const unsigned char*> (std::memchr (in, 0, available));

                if (end == nullptr)
                    return false;

                v.type = chunkValueText;
                v.text = reinterpret_cast<const char*> (in);
                // For a last text without its padding this may lie beyond n, which simply ends the
                // loop.
                next = roundUp4 (valueStart + static_cast<size_t> (end - in) + 1);
                break;
            }

            // The size of an unknown value cannot be told, so reading goes on right after the
            // padded name.
            default: v.type = chunkValueUnknown; break;
        }

        if (storedLength > prefixSize)
            v.name = reinterpret_cast<const char*> (stored + prefixSize);

        values.push_back (std::move (v));
        // At least the name's zero byte has been passed, so each round moves forward and the loop
        // ends.
        position = next;
    }

    return true;
}

// Searches from just after the last hit and then wraps round, so lookups in stored order match at
// once and repeated lookups step through duplicates. With names a, b, a, asking for "a" repeatedly
// gives 0, 2, 0.
int32_t AAX_CChunkDataParser::lookUpIndex (const AAX_IString& name)
{
    const char* wanted = name.get() != nullptr ? name.get() : "";
    const auto count = static_cast<int32_t> (values.size());

    if (lastFoundIndex >= count - 1)
        lastFoundIndex = -1;

    for (int32_t i = lastFoundIndex + 1; i < count; ++i)
        if (std::strcmp (values[size_t (i)].name.get(), wanted) == 0)
            return lastFoundIndex = i;

    // The first loop then started at 0 and has already covered the whole list.
    if (lastFoundIndex < 0)
        return -1;

    // Includes the last hit itself, so a name that occurs once is found again.
    for (int32_t i = 0; i <= lastFoundIndex; ++i)
        if (std::strcmp (values[size_t (i)].name.get(), wanted) == 0)
            return lastFoundIndex = i;

    return -1;
}

const ChunkValue* AAX_CChunkDataParser::findValue (const char* name, int32_t type)
{
    const auto index = lookUpIndex (AAX_CString (name));

    // A hit of another type ends the call, even if a later value has the same name and the wanted
    // type. The pointer returned below is valid only until the list changes.
    if (index < 0 || values[size_t (index)].type != type)
        return nullptr;

    return &values[size_t (index)];
}

bool AAX_CChunkDataParser::lookUpDouble (const char* name, double* value)
{
    const auto* found = findValue (name, chunkValueDouble);

    if (found == nullptr || value == nullptr)
        return false;

    std::memcpy (value, &found->number, sizeof (double));
    return true;
}

bool AAX_CChunkDataParser::lookUpInt32 (const char* name, int32_t* value)
{
    const auto* found = findValue (name, chunkValueInt32);

    // Only the low 32 bits are used, so -1 comes back the same whether storeInt32 sign-extended it
    // or readChunk filled the upper half with zeros.
    if (found == nullptr || value == nullptr)
        return false;

    *value = static_cast<int32_t> (static_cast<uint32_t> (found->number));
    return true;
}

bool AAX_CChunkDataParser::lookUpString (const char* name, AAX_IString* value)
{
    const auto* found = findValue (name, chunkValueText);

    if (found == nullptr || value == nullptr)
        return false;

    // The cast gives null for other string implementations, which are filled through the interface
    // instead.
    if (auto* ours = dynamic_cast<AAX_CString*> (value))
        *ours = found->text;
    else
        value->set (found->text.get());

    return true;
}
