#pragma once

#include <cstdint>

// Phrase records (content item type 6): a looping list of timed MIDI events with the knob values,
// arpeggiator settings and step values that selecting the phrase applies. Little-endian.
namespace PhraseFormat
{
constexpr int flagsOffset = 40;       // int32: bit 0 knob values, bit 1 arpeggiator settings and steps
constexpr int knobsOffset = 44;       // float32[6]: globals 14, 15, 103, 105, 107, 109
constexpr int settingsOffset = 92;    // float32[17]: globals 17-33
constexpr int stepsOffset = 172;      // float32[80]: globals 172-251
constexpr int loopLengthOffset = 496; // float32, phrase units
constexpr int eventCountOffset = 500; // int32, 0-1000
constexpr int eventsOffset = 504;
constexpr int eventBytes = 24; // float64 time, float64 length, status, data1, data2, passThrough, 4 unused
constexpr int maxEvents = 1000;
constexpr int headerBytes = eventsOffset;

// Loops shorter than this (in phrase units) would make the player spin through its events
// without time passing; such a record plays as an empty phrase.
constexpr float minLoopLength = 1.0f / 1024.0f;

struct Event
{
    double time = 0.0, length = 0.0;
    uint8_t status = 0, data1 = 0, data2 = 0, passThrough = 0;
};

Event readEvent (const uint8_t* record, int index) noexcept;
} // namespace PhraseFormat

// A phrase record checked against its size: the events that lie inside the record, none when
// the count, the loop length or any event time or length is unusable.
struct PhraseView
{
    const uint8_t* record = nullptr;
    int32_t count = 0;
    double loopLength = 0.0;

    static PhraseView fromRecord (const void* record, int32_t bytes) noexcept;
    PhraseFormat::Event event (int index) const noexcept { return PhraseFormat::readEvent (record, index); }
    double time (int index) const noexcept;
    double length (int index) const noexcept;
};

// Per chord size 1-10: four patterns, each a four-step cycle of indices into the sorted chord.
extern const int8_t chordPatternTable[10][4][4];
