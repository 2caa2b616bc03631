// The bank writer's sample encodings, checked against decoders written here from the sample
// format (not the writer's own encoder state).
#include "content/ContentBankFormat.h"
#include "test_content_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using bankwriter::Bytes;
using bankwriter::SampleEncoding;

namespace
{
// Copies the bytes because offsets such as 39 in the container are not aligned for an int32_t.
// There is no bounds check, so at + 4 must not exceed the size.
int32_t i32 (const Bytes& b, size_t at)
{
    int32_t v;
    std::memcpy (&v, b.data() + at, 4);
    return v;
}

struct DecodedState
{
    double value;
    int exponent;
};

// Delta codes: b >= 128 raises the exponent first and adds (b - 192) * 2^(e - 21); b < 128
// adds (b - 64) * 2^(e - 21) and lowers the exponent afterwards when (b + 32) has bit 6 set.
std::vector<DecodedState> decodeDelta (const Bytes& item, int channel, std::vector<double>& samples)
{
    const int channels = item[12];
    // The frame count is stored as a sum of two words, either of which may be negative on its own.
    const int frames = i32 (item, 4) + i32 (item, 8);
    // The codes follow the 16-byte header and 256 bytes per channel, which are 64 start states of
    // 4 bytes each.
    const size_t codes = 16 + 256 * static_cast<size_t> (channels);
    std::vector<DecodedState> before;
    DecodedState s { 0.0, item[static_cast<size_t> (14 + channel)] };
    for (int f = 0; f < frames; ++f)
    {
        // The state is kept before its code is applied, so before[f] is what a decoder needs to
        // start at frame f.
        before.push_back (s);
        const int b = item[codes + static_cast<size_t> (f * channels + channel)];
        if (b >= 128)
        {
            ++s.exponent;
            // With exponent 10, code 200 first raises it to 11 and then adds 8 * 2^-10 =
            // 0.0078125.
            s.value += std::ldexp (b - 192, s.exponent - 21);
        }
        else
        {
            s.value += std::ldexp (b - 64, s.exponent - 21);
            // The bit test holds for codes 32 to 95, which are the small steps from -32 to 31. The
            // exponent stops at 0.
            if (((b + 32) & 64) != 0 && s.exponent > 0)
                --s.exponent;
        }
        samples.push_back (s.value);
    }
    // One extra state after the last code makes before[frames] valid, the highest index that the
    // start point formula can give.
    before.push_back (s);
    return before;
}
} // namespace

TEST (ContentWriter, DeltaCodesFollowTheSignalAndStartStatesMatchTheDecoder)
{
    constexpr int rate = 44100, frames = 3000, loop = 1000;
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto wave = bankwriter::sineWave (frames, channels, 440.0, rate, 0.8f);
        if (channels == 2)
            for (int f = 0; f < frames; ++f)
                wave[static_cast<size_t> (2 * f + 1)] *= -0.5f; // a different right channel

        const auto item = bankwriter::encodeSample (wave, channels, rate, SampleEncoding::delta, loop);
        EXPECT_EQ (item[12], channels);
        // 2 and 4 mark the pcm16 and float32 encodings, so a delta sample must carry neither.
        EXPECT_NE (item[13], 2);
        EXPECT_NE (item[13], 4);
        EXPECT_EQ (i32 (item, 4) + i32 (item, 8), frames);   // usable frames A + B
        // For 3000 frames at 44100 the two equations give A = 41100 and B = -38100.
        EXPECT_EQ (i32 (item, 8) + 2 * i32 (item, 4), rate); // sample rate B + 2A
        // That is 16 + 256 + 3000 = 3272 bytes for mono and 16 + 512 + 6000 = 6528 for stereo.
        EXPECT_EQ (item.size(), 16 + 256 * static_cast<size_t> (channels) + static_cast<size_t> (frames * channels));
        EXPECT_EQ (std::memcmp (item.data(), "\x40\x40\x40\x40", 4), 0);
        EXPECT_TRUE (ContentBankFormat::Sample::isWellFormed (item.data(), static_cast<int64_t> (item.size())));

        for (int c = 0; c < channels; ++c)
        {
            std::vector<double> decoded;
            const auto before = decodeDelta (item, c, decoded);
            double worst = 0.0;
            for (int f = 0; f < frames; ++f)
                worst = std::max (worst, std::fabs (decoded[static_cast<size_t> (f)] - wave[static_cast<size_t> (f * channels + c)]));
            EXPECT_LT (worst, 3.0e-3); // 8-bit codes: within a few steps of the finest useful exponent

            // Entry 0: the state at the loop start; entries 1-63: at the start points.
            for (int point = 0; point < 64; ++point)
            {
                // Start points are spaced by the square of their number, closer together near the
                // beginning: point 32 falls on frame 32 * 32 * 3000 / 4096 = 750. Point 0 is the
                // loop start, frame 2000.
                const int frame = point == 0 ? frames - loop : std::min ((point * point * frames) >> 12, frames);
                const auto word = static_cast<uint32_t> (i32 (item, 16 + 4 * static_cast<size_t> (point * channels + c)));
                const auto& s = before[static_cast<size_t> (frame)];
                // The top byte holds the exponent and the low 24 bits the value in steps of 2^-21,
                // shifted by 0x200000: 0x200000 stands for 0.0 and 0x300000 for 0.5. The values
                // can be compared exactly because each decoded step is a whole multiple of 2^-21.
                EXPECT_EQ (static_cast<int8_t> (word >> 24), s.exponent) << "point " << point;
                EXPECT_EQ (static_cast<double> (static_cast<int32_t> (word & 0xFFFFFF) - 0x200000) * std::ldexp (1.0, -21), s.value)
                    << "point " << point;
            }
        }
    }
}

TEST (ContentWriter, Pcm16AndFloatAreInterleavedFramesAfterTheHeader)
{
    const std::vector<float> frames { 0.5f, -0.25f, 1.0f, -1.0f, 0.0f, 0.125f };
    const auto pcm = bankwriter::encodeSample (frames, 2, 22050, SampleEncoding::pcm16);
    ASSERT_EQ (pcm.size(), 16u + 12u);
    EXPECT_EQ (i32 (pcm, 4), 3);
    EXPECT_EQ (i32 (pcm, 8), 22050);
    EXPECT_EQ (pcm[12], 2);
    EXPECT_EQ (pcm[13], 2);
    // Values are scaled by 32768 and limited to the 16-bit range, so 0.5 gives 16384 and 1.0 gives
    // 32767 instead of overflowing.
    const int16_t expected[] = { 16384, -8192, 32767, -32768, 0, 4096 };
    EXPECT_EQ (std::memcmp (pcm.data() + 16, expected, sizeof (expected)), 0);

    // The same six values count as six frames here, because they are now encoded as one channel.
    const auto flt = bankwriter::encodeSample (frames, 1, 48000, SampleEncoding::float32);
    ASSERT_EQ (flt.size(), 16u + 24u);
    EXPECT_EQ (i32 (flt, 4), 6);
    EXPECT_EQ (flt[12], 1);
    EXPECT_EQ (flt[13], 4);
    EXPECT_EQ (std::memcmp (flt.data() + 16, frames.data(), 24), 0);
}

TEST (ContentWriter, ZoneTablesEndAboveNote127Velocity127)
{
    const auto table = bankwriter::encodeZoneTable ({ { 59, 127, 0x200 | 57, 3, 1000, 200, 0.5f, -0.25f, 0.1f, 0.8f } });
    // One zone takes 64 bytes, and the table adds a closing row of the same size.
    ASSERT_EQ (table.size(), 128u);
    // The key puts the note, 59 or 0x3B, in the top byte and the velocity, 127 or 0x7F, in the
    // next.
    EXPECT_EQ (i32 (table, 0), 0x3B7F0000);
    EXPECT_EQ (i32 (table, 4), 0x239);
    EXPECT_EQ (i32 (table, 8), 3);
    EXPECT_EQ (i32 (table, 12), 1000);
    EXPECT_EQ (i32 (table, 16), 200);
    float tune;
    std::memcpy (&tune, table.data() + 20, 4);
    EXPECT_EQ (tune, 0.5f);
    // The key for note 127 and velocity 127 is 0x7F7F0000, so the closing row must lie at or above
    // it and a search by key cannot run past the table.
    EXPECT_GT (i32 (table, 64), 0x7F7EFFFF);
    EXPECT_EQ (ContentBankFormat::Zone::tableBytes (table.data(), 128), 128);
    // One byte less cuts into the closing row, and a table without a complete end is refused with
    // -1.
    EXPECT_EQ (ContentBankFormat::Zone::tableBytes (table.data(), 127), -1);
}

TEST (ContentWriter, ContainerIsAStoredZipWithCrcs)
{
    const Bytes payload { 'a', 'b', 'c' };
    const auto zip = bankwriter::buildContainer ({ { "F/001x", payload, {} } });
    // The sum is a 30-byte local header, the name, the data, a 46-byte directory entry, the name
    // again and a 22-byte end record, 113 bytes in all.
    ASSERT_EQ (zip.size(), 30u + 6 + 3 + 46 + 6 + 22);
    EXPECT_EQ (i32 (zip, 0), 0x04034b50);
    EXPECT_EQ (static_cast<uint32_t> (i32 (zip, 14)), 0x352441C2u); // CRC-32 of "abc"
    EXPECT_EQ (std::memcmp (zip.data() + 36, "abc", 3), 0);
    EXPECT_EQ (i32 (zip, 39), 0x02014b50);
    EXPECT_EQ (i32 (zip, static_cast<size_t> (zip.size() - 22)), 0x06054b50);
    // The end record keeps the directory offset 16 bytes in, 6 before the end. The directory
    // follows the data at 30 + 6 + 3 = 39.
    EXPECT_EQ (i32 (zip, zip.size() - 6), 39); // directory offset
}
