#pragma once

#include "engine/ElementParameters.h"

#include <cstdint>

namespace platform
{
class CRand;
}

// Control-rate building blocks: the ten-shape LFO, the modulation-slot operators a voice runs
// once per control tick, and the 128-entry zone gain table of key and velocity ranges.

// One low-frequency oscillator. A cycle is two halves of one phase unit each. The random shapes
// draw from the generator each call is given (the engine's).
struct LfoState
{
    float phase = 0.0f; // position within the current half, 0 up to 1
    float value = 0.0f; // current output (not kept for the sine)
    float slope = 0.0f; // change of value per phase unit
    int32_t shape = 0;  // selector 0..15
    int32_t half = 0;   // 0 first half, 1 second half

    // Restarts at cycleFraction (0 up to 1) of a cycle with the shape; returns the start value.
    float setShape (float cycleFraction, int selector, platform::CRand& random) noexcept;
    // Advances by one control tick (phase units per tick) and returns the output.
    float tick (float increment, platform::CRand& random) noexcept;
};

// What a modulation slot computes (ModOperator::kind): the kind of a shaping modifier, or one of
// the variants the slot set-up picks.
namespace ModOperatorKind
{
// Kinds 1-29 are the shaping modifiers in their order.
constexpr int kindOf (int modifier) { return modifier - (ModulationModifier::firstShaping - 1); }

enum : int
{
    plain = 0,                                        // the voice evaluates plain slots itself
    quantRound = kindOf (ModulationModifier::quant1), // the two quantisers by their step count: steps on
    quantMid = kindOf (ModulationModifier::quant2),   // whole multiples (even) or halfway between (odd)
    clipPlusBelow = 97,                               // Clip + with a negative parameter: min(0, x - P)
    clipMinusAbove = 98,                              // Clip - with a positive parameter: max(0, x - P)
    // Slots on the amplitude multiply it: in general, from a controller without a modifier, and
    // from the expression controller.
    scaleAmplitude = 99,
    scaleAmplitudeByController = 100,
    scaleAmplitudeByExpression = 101,
    // A ramp or envelope with a negative parameter runs the other way: its kind + inverted.
    inverted = 100
};
} // namespace ModOperatorKind

// One modulation slot of a voice with a non-plain operator kind.
struct ModOperator
{
    const float* scaleSource = nullptr;
    float offset = 0.0f;
    float depth = 0.0f;
    const float* source = nullptr;
    float lastOutput = 0.0f;
    float* destination = nullptr;
    float state = 0.0f;
    int32_t kind = 0;

    // Evaluates the slot and adds (or multiplies) its effect into the destination; a drift draws
    // from the generator given (the engine's).
    void process (platform::CRand& random) noexcept;
    // Points all three pointers at a spare zero word and clears offset, output and state.
    void init (float* spare) noexcept;
};

// What a zone gain table is made of: its low and high ends (keys or velocities 0-127) and the
// step its fade falls by.
struct ZoneGainShape
{
    long long low = -1, high = -1, fadeStep = -1; // none yet
    bool operator== (const ZoneGainShape& o) const noexcept { return low == o.low && high == o.high && fadeStep == o.fadeStep; }
};
// settings: low, high, fade (each 0..1).
ZoneGainShape zoneGainShape (const float settings[3]) noexcept;

// 10000 is full gain, 0 silent.
void buildZoneGainTable (int16_t table[128], const float settings[3]) noexcept;
// Builds the table again only where the settings give it another shape (built): a setting that
// changes nothing of it (most of a re-application of every parameter) costs no pass over it.
void updateZoneGainTable (int16_t table[128], const float settings[3], ZoneGainShape& built) noexcept;
