#pragma once

#include "platform/CRand.h"

#include <cstdint>

// Values the engine shares by pointer with every element and that voices read.
struct EngineSharedState
{
    float knobAmounts[15] {}; // engine knob mixing; no engine operation writes them
    float knobOffsets[15] {};
    float monoModeSwitch = 0.0f; // global 57: elements receiving the knob mix play mono when set
    float reservedValue = 0.5f;  // read by the elements' "ECO Mode"
    float expressionGain = 1.0f;
    float secondsPerTwoBeats = 1.0f;
    float bpm = 120.0f;
    float beatsPerSample = 120.0f / 60.0f / 44100.0f;
    float lfoSyncFlag = 0.0f;
    float pitchSourceSwitch = 0.0f; // an effect follows highestKeyPitch only while below 0.5
    float highestKeyPitch = -10.0f;
    float rotorPosition = 0.0f;      // written by a rotary speaker in an effect slot, for its owner to read
    float velocityMapShift = 0.375f; // global 71 - 0.375: shifts the velocity remap rows
    float rangeValue = 0.0f;
    float legatoArm = 0.0f;
    float pseudoController130 = 0.0f;
    // Counts changes of an element's type, mute, effect output or effect, which the engine's
    // element walk depends on: the engine rebuilds the walk when it moves.
    uint32_t elementWalkVersion = 0;
    // Counts modulation slots set up anew in any element: voices only need to look for one when
    // it moved.
    uint32_t modulationSetups = 0;
    // The engine's random numbers: its voices', modulators', arpeggiator's, phrases' and effects'
    // draws, one sequence in the order the engine makes them, started afresh with each prepare.
    // Whoever holds the engine draws, so what a block plays depends on the engine's input alone,
    // never on which of a host's threads played the earlier blocks or made a load.
    platform::CRand random;
};
