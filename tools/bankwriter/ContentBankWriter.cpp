/*
 * Turns zones, audio frames and named items into the byte layouts of content/ContentBankFormat.h
 * and packs finished banks into one stored ZIP container. Data flows one way: encodeZoneTable and
 * encodeSample make byte blocks, a BankBuilder collects them, build() lays them out with their
 * offsets, and buildContainer wraps the results for writeFile. The delta path repeats the reader's
 * float arithmetic, so the encoder tracks the value the reader will hold after each code. Samples
 * are added before the zone table that refers to them is encoded, because addSample hands out the
 * index a zone stores.
 */
#include "tools/bankwriter/ContentBankWriter.h"

#include "content/ContentBankFormat.h"
#include "platform/FileWriting.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fmt = ContentBankFormat;

namespace bankwriter
{
namespace
{
void appendU32 (Bytes& out, uint32_t v)
{
    uint8_t b[4];
    fmt::writeU32 (b, v);
    out.insert (out.end(), b, b + 4);
}

void appendU16 (Bytes& out, uint16_t v)
{
    uint8_t b[2];
    fmt::writeU16 (b, v);
    out.insert (out.end(), b, b + 2);
}

// What the delta reader adds for a code: k scaled by 2^(shift - 21), computed the way the reader
// does it (the bit pattern of 6.0 plus the shifted code, minus 6.0).
float decodedDelta (int k, int shift)
{
    // 6.0 lies in the middle of the float range 4 to 8, where one unit in the last place is 2^-21.
    // Adding k << shift to its bits therefore adds k * 2^(shift - 21) to the value: k = 3 with
    // shift = 2 adds 12 units, about 0.0000057.
    const float six = 6.0f;
    uint32_t bits;
    std::memcpy (&bits, &six, 4);
    // The code is scaled by multiplication in 64 bits because k may be negative, and shifting a
    // negative number left is undefined before C++20.
    bits = static_cast<uint32_t> (static_cast<int64_t> (bits) + static_cast<int64_t> (k) * (int64_t (1) << shift));
    float f;
    std::memcpy (&f, &bits, 4);
    return f - six;
}

// At exponent 15 the largest step is 64 << 15 = 2^21 units, which is 1.0. The sum then stays
// between 5 and 7, so subtracting 6.0 again is exact.
constexpr int maxExponent = 15; // keeps 64 << exponent inside the mantissa of 6.0

// What carries over from one code to the next within a channel: the value decoded so far and the
// exponent the next plain code is scaled with. Each channel has its own state.
struct DeltaState
{
    float value = 0.0f;
    int exponent = 0;
};

// One code for target x: the plain code (b < 128) or the code that raises the exponent
// (b >= 128), whichever lands closer.
uint8_t encodeDelta (DeltaState& s, float x)
{
    // Nearest code for the remaining distance at a given step size, limited to the 7-bit range
    // -64..63. A distance too large for that range saturates, and the following codes catch up.
    auto pick = [&] (int shift)
    {
        const double step = std::ldexp (1.0, shift - 21);
        const double k = std::nearbyint ((static_cast<double> (x) - s.value) / step);
        return static_cast<int> (std::clamp (k, -64.0, 63.0));
    };

    const int kA = pick (s.exponent);
    const float vA = s.value + decodedDelta (kA, s.exponent);
    // Infinity makes the plain code win when the exponent is already at its maximum and no raising
    // code may be used.
    float errB = INFINITY;
    int kB = 0;
    float vB = 0.0f;
    if (s.exponent + 1 <= maxExponent)
    {
        kB = pick (s.exponent + 1);
        vB = s.value + decodedDelta (kB, s.exponent + 1);
        errB = std::fabs (vB - x);
    }

    // A tie goes to the plain code, which keeps the finer step size.
    if (std::fabs (vA - x) <= errB)
    {
        const int b = kA + 64;
        s.value = vA;
        // The bit test is true for b = 32..95, that is for kA = -32..31: a small step lowers the
        // exponent so the next code is finer. With kA = 10, b is 74 and 74 + 32 = 106 has bit 64
        // set; with kA = 40, b is 104 and 136 does not, so the exponent stays.
        if (((b + 32) & 64) != 0 && s.exponent > 0)
            --s.exponent;
        return static_cast<uint8_t> (b);
    }
    // The state takes the decoded value, not the target x. The next delta then starts from what
    // the reader really holds, and rounding errors do not add up over the sample.
    s.value = vB;
    ++s.exponent;
    // kB = -64..63 maps to 128..255, so the top bit alone marks a code that raises the exponent.
    return static_cast<uint8_t> (kB + 192);
}

// Packs a state into one word: the exponent in the top 8 bits, the value in the low 24 bits. The
// reader can start at such a point without decoding what comes before it.
uint32_t stateWord (const DeltaState& s)
{
    // 2097152 is 2^21, the number of finest steps in 1.0. Decoded values are whole multiples of
    // that step, so the rounding loses nothing; 0.5 becomes 1048576 before the zero offset is
    // added.
    const auto code = static_cast<int32_t> (std::lround (static_cast<double> (s.value) * 2097152.0)) + fmt::Sample::valueCodeZero;
    return (static_cast<uint32_t> (static_cast<uint8_t> (static_cast<int8_t> (s.exponent))) << 24)
           | (static_cast<uint32_t> (code) & 0xFFFFFFu);
}
} // namespace

//==============================================================================
Bytes encodeZoneTable (const std::vector<Zone>& zones)
{
    std::vector<Zone> all = zones;
    // The zones are written in the order given, without sorting, so the last one is taken as the
    // highest. An end record is added only if its key does not already lie beyond tableEndKey.
    if (all.empty() || fmt::Zone::makeKey (all.back().upperNote, all.back().upperVelocity) <= fmt::Zone::tableEndKey)
    {
        // The end record repeats the last zone's sample and settings under the top key. An empty
        // list gives a table of one default zone.
        Zone end = all.empty() ? Zone() : all.back();
        end.upperNote = 127;
        end.upperVelocity = 255;
        all.push_back (end);
    }

    Bytes out (all.size() * fmt::Zone::recordSize, 0);
    for (size_t i = 0; i < all.size(); ++i)
    {
        uint8_t* r = out.data() + i * fmt::Zone::recordSize;
        const auto& z = all[i];
        fmt::writeI32 (r + fmt::Zone::key, fmt::Zone::makeKey (z.upperNote, z.upperVelocity));
        fmt::writeU32 (r + fmt::Zone::rootWord, z.rootWord);
        fmt::writeI32 (r + fmt::Zone::sampleIndex, z.sampleIndex);
        fmt::writeI32 (r + fmt::Zone::length, z.length);
        fmt::writeI32 (r + fmt::Zone::loopLength, z.loopLength);
        fmt::writeF32 (r + fmt::Zone::tune, z.tune);
        fmt::writeF32 (r + fmt::Zone::loopTune, z.loopTune);
        fmt::writeF32 (r + fmt::Zone::pan, z.pan);
        fmt::writeF32 (r + fmt::Zone::gain, z.gain);
    }
    return out;
}

Bytes encodeSample (const std::vector<float>& interleaved, int channels, int sampleRate, SampleEncoding encoding, int loopLength)
{
    namespace smp = fmt::Sample;
    channels = std::clamp (channels, 1, 2);
    // Integer division drops a trailing incomplete frame.
    const int frames = static_cast<int> (interleaved.size()) / channels;

    Bytes out (smp::headerSize, 0);
    out[smp::channels] = static_cast<uint8_t> (channels);

    if (encoding != SampleEncoding::delta)
    {
        const bool pcm = encoding == SampleEncoding::pcm16;
        out[smp::format] = pcm ? smp::formatPcm16 : smp::formatFloat;
        // The plain formats store the frame count and the rate directly and have no start points,
        // so loopLength has no effect on them.
        fmt::writeI32 (out.data() + smp::wordA, frames);
        fmt::writeI32 (out.data() + smp::wordB, sampleRate);
        for (int i = 0; i < frames * channels; ++i)
        {
            const float x = interleaved[static_cast<size_t> (i)];
            if (pcm)
            {
                // Full scale is lopsided: -1.0 gives -32768, but +1.0 would give 32768 and is held
                // at 32767. Clamping comes before the cast, which would otherwise wrap to a
                // negative value.
                const auto v = static_cast<int16_t> (std::clamp (std::lround (static_cast<double> (x) * 32768.0), -32768L, 32767L));
                appendU16 (out, static_cast<uint16_t> (v));
            }
            else
            {
                uint8_t b[4];
                fmt::writeF32 (b, x);
                out.insert (out.end(), b, b + 4);
            }
        }
        return out;
    }

    // Delta codes: usable frames = A + B, sample rate = B + 2A.
    out[smp::format] = smp::formatDelta;
    fmt::writeU32 (out.data() + smp::firstWord, 0x40404040u);
    // Both words may be negative. With 22050 frames at 44100 Hz, A = 22050 and B = 0, and the
    // reader gets back A + B = 22050 frames and B + 2A = 44100 Hz.
    fmt::writeI32 (out.data() + smp::wordA, sampleRate - frames);
    fmt::writeI32 (out.data() + smp::wordB, 2 * frames - sampleRate);

    // Start with an exponent that already covers the first steps of each channel, so the codes
    // need not ramp up from the finest resolution.
    auto startExponent = [&] (int c)
    {
        // The first difference is taken from 0.0, because that is the value the decoder state
        // starts with.
        double largest = 0.0;
        float previous = 0.0f;
        for (int f = 0; f < std::min (frames, 16); ++f)
        {
            const float x = std::clamp (interleaved[static_cast<size_t> (f * channels + c)], -1.0f, 1.0f);
            largest = std::max (largest, static_cast<double> (std::fabs (x - previous)));
            previous = x;
        }
        int e = 0;
        // Picks the smallest exponent whose 48th step reaches the largest early jump, leaving some
        // room below the limit of 63. For a jump of 0.01, exponent 8 reaches only 0.0059 and
        // exponent 9 reaches 0.0117, so 9 is chosen. The cap of 14 leaves one level for a raising
        // code.
        while (e < maxExponent - 1 && 48.0 * std::ldexp (1.0, e - 21) < largest)
            ++e;
        return e;
    };
    for (int c = 0; c < channels; ++c)
        out[static_cast<size_t> (smp::exponent1 + c)] = static_cast<uint8_t> (startExponent (c));

    // Decoder state before the code of every frame (and after the last).
    std::vector<std::vector<DeltaState>> before (static_cast<size_t> (channels),
                                                 std::vector<DeltaState> (static_cast<size_t> (frames) + 1));
    // Codes are interleaved like the input, although each channel is encoded on its own in a
    // separate pass.
    Bytes codes (static_cast<size_t> (frames * channels));
    for (int c = 0; c < channels; ++c)
    {
        DeltaState s;
        // Encoding starts from the exponent stored in the header; a different one here would scale
        // every following code wrongly on decoding.
        s.exponent = out[static_cast<size_t> (smp::exponent1 + c)];
        for (int f = 0; f < frames; ++f)
        {
            before[c][f] = s;
            const float x = std::clamp (interleaved[static_cast<size_t> (f * channels + c)], -1.0f, 1.0f);
            codes[static_cast<size_t> (f * channels + c)] = encodeDelta (s, x);
        }
        // The extra entry lets a start point lie exactly at the end of the sample. With no frames
        // at all it is the only state there is.
        before[c][static_cast<size_t> (frames)] = s;
    }

    // A loop longer than the sample, or none, falls back to frame 0. With 22050 frames and a loop
    // of 4410 the loop starts at frame 17640.
    const int loopStart = (loopLength > 0 && loopLength <= frames) ? frames - loopLength : 0;
    Bytes table (static_cast<size_t> (4 * smp::numStartPoints * channels));
    for (int i = 0; i < smp::numStartPoints; ++i)
    {
        // Entry 0 is reserved for the loop start; the others are spread by startFrame and held
        // within the sample so the lookup in before stays in range.
        const int frame = i == 0 ? loopStart : std::min (smp::startFrame (i, frames), frames);
        for (int c = 0; c < channels; ++c)
            fmt::writeU32 (table.data() + 4 * (i * channels + c), stateWord (before[c][static_cast<size_t> (frame)]));
    }
    // The start table has to come between the header and the codes, with the words of all channels
    // of one start point side by side.
    out.insert (out.end(), table.begin(), table.end());
    out.insert (out.end(), codes.begin(), codes.end());
    return out;
}

std::vector<float> sineWave (int frames, int channels, double frequency, int sampleRate, float amplitude)
{
    std::vector<float> out (static_cast<size_t> (frames * channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t> (f * channels + c)] =
                amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * f / sampleRate));
    return out;
}

//==============================================================================
std::string makeTuningText (const std::vector<std::pair<int, double>>& notes)
{
    std::string text;
    char line[64];
    for (const auto& [note, cents] : notes)
    {
        // Cents are written with six decimals, so note 60 at 6010 cents gives "note
        // 60=6010.000000".
        platform::formatText (line, sizeof (line), "note %d=%f\n", note, cents);
        text += line;
    }
    return text;
}

// The whole file is sized at once and the parts copied in (GCC 12 at -O3 takes the growth of a
// vector by insert for a copy past its old end).
static Bytes withHeader (size_t headerBytes, const Bytes& payload)
{
    // The header bytes stay zero; only the position of the payload is set.
    Bytes out (headerBytes + payload.size(), 0);
    std::copy (payload.begin(), payload.end(), out.begin() + static_cast<std::ptrdiff_t> (headerBytes));
    return out;
}

Bytes makeFxp (const Bytes& payload) { return withHeader (fmt::fxpDataStart, payload); }
Bytes makeFxb (const Bytes& payload) { return withHeader (fmt::fxbDataStart, payload); }

std::string externalFileName (int index, const std::string& itemName, int code)
{
    static const char* const extensions[] = { "", ".fxp", ".fxb", ".tun", ".phr" };
    char prefix[16];
    // At least three digits, then a space: index 0, name "Stretch" and code 3 give "000
    // Stretch.tun". Code 0 adds no extension.
    std::snprintf (prefix, sizeof (prefix), "%.3d ", index);
    return std::string (prefix) + itemName + extensions[std::clamp (code, 0, 4)];
}

//==============================================================================
BankBuilder::BankBuilder (int type, std::string bankTitle, int formatNumber)
    : itemType (type), format (formatNumber), title (std::move (bankTitle))
{
}

// The index is the position of the item's record in the bank, so the order of calls fixes the
// numbering that external file names also use.
int BankBuilder::addItem (const std::string& name, const Bytes& data, const std::string& text, const Bytes& alternate)
{
    items.push_back ({ name, text, data, alternate, 0 });
    return static_cast<int> (items.size()) - 1;
}

int BankBuilder::addExternalItem (const std::string& name, int code, const std::string& text)
{
    // Only the code is kept; build() stores it in the size field, as such an item has no data of
    // its own.
    items.push_back ({ name, text, {}, {}, code });
    return static_cast<int> (items.size()) - 1;
}

int BankBuilder::addEmptyItem (const std::string& name, const std::string& text) { return addItem (name, {}, text); }

int BankBuilder::addSample (const Bytes& data)
{
    samples.push_back (data);
    // Counts from 1 because build() leaves record 0 of the sample table empty, so sample n is
    // found at samples[n - 1].
    return static_cast<int> (samples.size());
}

void BankBuilder::setMagic (const char m[3]) { std::copy (m, m + 3, magic); }

Bytes BankBuilder::build() const
{
    // Masks of zero turn the XORs below into no-ops, so masked and plain formats share one path.
    const bool masked = format == fmt::maskedFormat;
    const uint32_t sizeMask = masked ? fmt::sizeMask : 0;
    const uint32_t offsetMask = masked ? fmt::offsetMask : 0;

    // Data block: counts, item records, sample table, name table, shared block.
    const int numItems = static_cast<int> (items.size());
    // One more than the number of samples for the unused record 0: three samples make four
    // records. Without samples there is no table at all.
    const int numSampleRecords = samples.empty() ? 0 : static_cast<int> (samples.size()) + 1;
    const size_t sampleTableOffset = fmt::dataItemRecords + static_cast<size_t> (numItems) * fmt::itemRecordSize;
    const size_t nameTableOffset = sampleTableOffset + static_cast<size_t> (numSampleRecords) * fmt::sampleRecordSize;

    Bytes names (fmt::titleSkip, 0);
    names.insert (names.end(), title.begin(), title.end());
    names.push_back (0);
    std::vector<std::pair<uint32_t, uint32_t>> textOffsets;
    for (const auto& item : items)
    {
        // Each string sits between two zero bytes, and its offset points at the leading one.
        // Offsets count from the start of the name table: a name "X" at offset 20 takes bytes 20
        // to 22, and its text starts at 23.
        const auto nameOffset = static_cast<uint32_t> (names.size());
        names.push_back (0);
        names.insert (names.end(), item.name.begin(), item.name.end());
        names.push_back (0);
        const auto textOffset = static_cast<uint32_t> (names.size());
        names.push_back (0);
        names.insert (names.end(), item.text.begin(), item.text.end());
        names.push_back (0);
        textOffsets.emplace_back (nameOffset, textOffset);
    }

    // Counted from the start of the data block, unlike the payload offsets; 0 means there is no
    // shared block.
    const size_t sharedOffset = sharedBlock.empty() ? 0 : nameTableOffset + names.size();
    const size_t dataSize = nameTableOffset + names.size() + sharedBlock.size();

    Bytes block (dataSize, 0);
    fmt::writeI32 (block.data() + fmt::dataItemCount, numItems);
    fmt::writeU32 (block.data() + fmt::dataNameTableOffset, static_cast<uint32_t> (nameTableOffset));
    fmt::writeU32 (block.data() + fmt::dataSampleTableOffset, static_cast<uint32_t> (sampleTableOffset));
    fmt::writeI32 (block.data() + fmt::dataSampleCount, numSampleRecords);
    std::copy (names.begin(), names.end(), block.begin() + static_cast<long> (nameTableOffset));
    std::copy (sharedBlock.begin(), sharedBlock.end(), block.begin() + static_cast<long> (nameTableOffset + names.size()));

    // Payloads follow the data block; offsets count from the bank's start.
    Bytes payload;
    // The first payload lands right after the header and the data block, so dataSize must be final
    // before anything is placed.
    size_t next = fmt::headerSize + dataSize;
    // Appends the bytes and returns where they will stand in the finished bank. Payload order is
    // therefore the order of the calls: each item's data and alternate, then the samples.
    auto place = [&] (const Bytes& bytes)
    {
        const size_t at = next;
        payload.insert (payload.end(), bytes.begin(), bytes.end());
        next += bytes.size();
        return static_cast<uint32_t> (at);
    };

    for (int i = 0; i < numItems; ++i)
    {
        const auto& item = items[static_cast<size_t> (i)];
        uint8_t* r = block.data() + fmt::dataItemRecords + i * fmt::itemRecordSize;
        fmt::writeU32 (r + fmt::itemNameOffset, textOffsets[static_cast<size_t> (i)].first);
        fmt::writeU32 (r + fmt::itemTextOffset, textOffsets[static_cast<size_t> (i)].second);

        uint32_t offset = 0, size = 0, altOffset = 0, altSize = 0;
        // An external item has offset 0 and its code as size, for example 0 and 3 for a tuning
        // file. An item without data has 0 in both.
        if (item.externalCode != 0)
            size = static_cast<uint32_t> (item.externalCode);
        else if (! item.data.empty())
        {
            offset = place (item.data);
            size = static_cast<uint32_t> (item.data.size());
        }
        if (! item.alternate.empty())
        {
            altOffset = place (item.alternate);
            altSize = static_cast<uint32_t> (item.alternate.size());
        }
        // Zeros are masked too, so in the masked format an empty field holds the mask itself.
        fmt::writeU32 (r + fmt::itemDataOffset, offset ^ offsetMask);
        fmt::writeU32 (r + fmt::itemDataSize, size ^ sizeMask);
        fmt::writeU32 (r + fmt::itemAltOffset, altOffset ^ offsetMask);
        fmt::writeU32 (r + fmt::itemAltSize, altSize ^ sizeMask);
    }

    // Starts at 1, so record 0 keeps plain zeros even in the masked format.
    for (int s = 1; s < numSampleRecords; ++s)
    {
        const auto& data = samples[static_cast<size_t> (s - 1)];
        uint8_t* r = block.data() + sampleTableOffset + static_cast<size_t> (s) * fmt::sampleRecordSize;
        const uint32_t offset = place (data);
        fmt::writeU32 (r + fmt::sampleDataOffset, offset ^ offsetMask);
        fmt::writeU32 (r + fmt::sampleDataSize, static_cast<uint32_t> (data.size()) ^ sizeMask);
    }

    Bytes out (fmt::headerSize + block.size() + payload.size(), 0);
    out[fmt::headerMagic0] = static_cast<uint8_t> (magic[0]);
    out[fmt::headerMagic1] = static_cast<uint8_t> (magic[1]);
    out[fmt::headerMagic2] = static_cast<uint8_t> (magic[2]);
    out[fmt::headerMagic41] = 'W';
    out[fmt::headerItemType] = static_cast<uint8_t> (static_cast<int8_t> (itemType));
    out[fmt::headerFormat] = static_cast<uint8_t> (static_cast<int8_t> (format));
    fmt::writeU32 (out.data() + fmt::headerSharedOffset, static_cast<uint32_t> (sharedOffset));
    fmt::writeU32 (out.data() + fmt::headerDataSize, static_cast<uint32_t> (dataSize));
    // Header, data block and payload must follow each other without a gap, since the stored
    // offsets were worked out that way.
    const auto blockEnd = std::copy (block.begin(), block.end(), out.begin() + fmt::headerSize);
    std::copy (payload.begin(), payload.end(), blockEnd);
    return out;
}

//==============================================================================
uint32_t crc32 (const uint8_t* data, size_t size)
{
    // CRC-32 as ZIP uses it, in its bit-reversed form. The table of the remainders of all byte
    // values is built once, on the first call.
    static const auto table = []
    {
        std::vector<uint32_t> t (256);
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    // The final inversion undoes the starting value for empty input, so the checksum of no bytes
    // is 0.
    return crc ^ 0xFFFFFFFFu;
}

Bytes buildContainer (const std::vector<Entry>& entries)
{
    namespace zip = fmt::Zip;
    Bytes out, directory;

    for (const auto& e : entries)
    {
        // Taken before the local header is appended, because the central directory must point at
        // the start of that header, not at the data.
        const auto localOffset = static_cast<uint32_t> (out.size());
        const uint32_t crc = crc32 (e.data.data(), e.data.size());
        const auto size = static_cast<uint32_t> (e.data.size());

        // Local header: stored (method 0), no flags, a fixed time stamp.
        appendU32 (out, zip::localHeaderSignature);
        appendU16 (out, 10);   // version needed
        appendU16 (out, 0);    // flags
        appendU16 (out, 0);    // stored
        appendU16 (out, 0);    // time
        appendU16 (out, 0x21); // date: 1980-01-01
        appendU32 (out, crc);
        // The size is written twice, as compressed and uncompressed size, which are equal for
        // stored data.
        appendU32 (out, size);
        appendU32 (out, size);
        appendU16 (out, static_cast<uint16_t> (e.name.size()));
        appendU16 (out, static_cast<uint16_t> (e.extra.size()));
        out.insert (out.end(), e.name.begin(), e.name.end());
        out.insert (out.end(), e.extra.begin(), e.extra.end());
        out.insert (out.end(), e.data.begin(), e.data.end());

        // The directory is gathered in its own buffer during the same pass, as it may only follow
        // the last entry. Its checksum, sizes and lengths must match the local header.
        appendU32 (directory, zip::centralHeaderSignature);
        appendU16 (directory, 20); // made by
        appendU16 (directory, 10); // needed
        appendU16 (directory, 0);
        appendU16 (directory, 0);
        appendU16 (directory, 0);
        appendU16 (directory, 0x21);
        appendU32 (directory, crc);
        appendU32 (directory, size);
        appendU32 (directory, size);
        appendU16 (directory, static_cast<uint16_t> (e.name.size()));
        appendU16 (directory, static_cast<uint16_t> (e.extra.size()));
        appendU16 (directory, 0); // comment
        appendU16 (directory, 0); // disk
        appendU16 (directory, 0); // internal attributes
        appendU32 (directory, 0); // external attributes
        appendU32 (directory, localOffset);
        directory.insert (directory.end(), e.name.begin(), e.name.end());
        directory.insert (directory.end(), e.extra.begin(), e.extra.end());
    }

    // Must be read before the directory is appended; the end record gives this position to find
    // the directory.
    const auto directoryOffset = static_cast<uint32_t> (out.size());
    out.insert (out.end(), directory.begin(), directory.end());

    appendU32 (out, zip::endRecordSignature);
    // Disk numbers are 0 because the archive is a single piece, and so the entry count for this
    // disk equals the total count.
    appendU16 (out, 0);
    appendU16 (out, 0);
    appendU16 (out, static_cast<uint16_t> (entries.size()));
    appendU16 (out, static_cast<uint16_t> (entries.size()));
    appendU32 (out, static_cast<uint32_t> (directory.size()));
    appendU32 (out, directoryOffset);
    appendU16 (out, 0); // no comment
    return out;
}

std::string bankEntryName (const std::string& folder, int bankNumber, const std::string& name)
{
    char number[8];
    // Unlike externalFileName, no space follows the digits.
    std::snprintf (number, sizeof (number), "%.3d", bankNumber);
    return folder + "/" + number + name;
}

bool writeFile (const std::string& path, const Bytes& bytes, std::string& error)
{
    auto written = platform::writeWholeFile (path, bytes.data(), bytes.size());
    // Replaced on success as well, so a message left from an earlier call does not survive.
    error = std::move (written.error);
    return written.ok;
}

bool writeFile (const std::string& path, const Bytes& bytes)
{
    std::string error;
    return writeFile (path, bytes, error);
}

bool writeFile (const std::string& path, const std::string& text) { return platform::writeWholeFile (path, text).ok; }
} // namespace bankwriter
