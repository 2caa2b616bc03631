#pragma once

#include "engine/KalixPhrasePlayer.h"
#include "content/ContentBankFormat.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

// Phrase records (content type 6) written byte by byte in their stored layout, for the bank
// writer and for the arpeggiator directly.
namespace phrasetest
{
struct Event
{
    double time = 0.0, length = 0.1;
    uint8_t status = 0x90, data1 = 60, data2 = 64, passThrough = 0;
};

struct Record
{
    int32_t flags = 0;
    float knobs[6] {};
    float settings[17] {}; // globals 17-33
    float steps[80] {};    // globals 172-251
    float loopLength = 1.0f;
    std::vector<Event> events;
    static constexpr int32_t noOverride = INT32_MIN;
    int32_t countOverride = noOverride; // stored instead of the number of events
    int eventsWritten = -1;             // fewer events than the count claims (a truncated record)
};

inline void putF64 (std::vector<uint8_t>& b, size_t at, double v)
{
    uint64_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    ContentBankFormat::writeU32 (b.data() + at, (uint32_t) bits);
    ContentBankFormat::writeU32 (b.data() + at + 4, (uint32_t) (bits >> 32));
}

inline std::vector<uint8_t> encode (const Record& r)
{
    namespace pf = PhraseFormat;
    const int written = r.eventsWritten >= 0 ? r.eventsWritten : (int) r.events.size();
    std::vector<uint8_t> b ((size_t) (pf::eventsOffset + pf::eventBytes * written), 0);
    ContentBankFormat::writeI32 (b.data() + pf::flagsOffset, r.flags);
    for (int i = 0; i < 6; ++i)
        ContentBankFormat::writeF32 (b.data() + pf::knobsOffset + 4 * i, r.knobs[i]);
    for (int i = 0; i < 17; ++i)
        ContentBankFormat::writeF32 (b.data() + pf::settingsOffset + 4 * i, r.settings[i]);
    for (int i = 0; i < 80; ++i)
        ContentBankFormat::writeF32 (b.data() + pf::stepsOffset + 4 * i, r.steps[i]);
    ContentBankFormat::writeF32 (b.data() + pf::loopLengthOffset, r.loopLength);
    ContentBankFormat::writeI32 (b.data() + pf::eventCountOffset,
                                 r.countOverride != Record::noOverride ? r.countOverride : (int32_t) r.events.size());
    for (int i = 0; i < written && i < (int) r.events.size(); ++i)
    {
        const size_t at = (size_t) (pf::eventsOffset + pf::eventBytes * i);
        const Event& e = r.events[(size_t) i];
        putF64 (b, at, e.time);
        putF64 (b, at + 8, e.length);
        b[at + 16] = e.status;
        b[at + 17] = e.data1;
        b[at + 18] = e.data2;
        b[at + 19] = e.passThrough;
    }
    return b;
}

// Chord commands on channel 15 (0x9E) or 16 (0x9F), one every hundredth of a unit.
inline std::vector<Event> commands (const char* text, bool channel16 = false, uint8_t data2 = 64)
{
    std::vector<Event> events;
    for (int i = 0; text[i] != 0; ++i)
        events.push_back ({ 0.01 * i, 0.005, (uint8_t) (channel16 ? 0x9F : 0x9E), (uint8_t) text[i], data2, 0 });
    return events;
}
} // namespace phrasetest
