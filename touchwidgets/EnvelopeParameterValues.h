#pragma once

#include "core/Signals.h"

#include <array>

// One value per envelope handle name, between the envelope editor's handles and the elements
// they edit. Each entry is a property, so only real changes travel on.
class EnvelopeParameterValues
{
public:
    // The entries, in the order of the record's handle names.
    enum Entry
    {
        delay = 0,
        attack,
        hold,
        decay1,
        level1,
        decay,
        sustain,
        fade,
        release,
        decayFromEnd, // the only switch; every other entry is a level or time in 0..1
        pitchLevel1,
        pitchDelay,
        pitchLevel2,
        pitchAttack,
        pitchLevel3,
        pitchDecay,
        pitchSustain,
        pitchRelease,
        pitchLevel5,
        attackShape,
        decay1Shape,
        decayShape,
        releaseShape,
        numEntries
    };

    EnvelopeParameterValues();
    EnvelopeParameterValues (const EnvelopeParameterValues&) = delete;
    EnvelopeParameterValues& operator= (const EnvelopeParameterValues&) = delete;

    static bool isFloatEntry (int entry) noexcept { return entry >= 0 && entry < numEntries && entry != decayFromEnd; }
    // The default of a float entry.
    static float defaultValue (int entry) noexcept;

    // A float entry; the switch or a number out of range gives an unused placeholder.
    Property<float>& operator[] (int entry) noexcept;
    const Property<float>& operator[] (int entry) const noexcept;

    Property<bool> decayFromEndEntry { true };

private:
    std::array<Property<float>, numEntries> floats;
};
