#pragma once

#include "aax_sdk/interfaces/AAX.h"

#include <cstdint>

// The host's tempo, meter and position.
class AAX_ITransport
{
public:
    virtual ~AAX_ITransport() = default;

    virtual AAX_Result queryTempo (double* bpm) const = 0;
    virtual AAX_Result queryMeter (int32_t* numerator, int32_t* denominator) const = 0;
    virtual AAX_Result queryIsPlaying (bool* playing) const = 0;
    // 960000 ticks per quarter note.
    virtual AAX_Result queryTickPosition (int64_t* ticks) const = 0;
    virtual AAX_Result queryLoop (bool* looping, int64_t* startTick, int64_t* endTick) const = 0;
    virtual AAX_Result querySamplePosition (int64_t* samples) const = 0;
    virtual AAX_Result unusedOperation7 (void* argument) const = 0;
    virtual AAX_Result unusedOperation8 (void* argument) const = 0;
    virtual AAX_Result unusedOperation9 (void* argument) const = 0;
    virtual AAX_Result unusedOperation10 (void* argument) const = 0;
    // Preferred while playing; callers fall back to querySamplePosition when it fails.
    virtual AAX_Result queryPlayingSamplePosition (int64_t* samples) const = 0;
    // Codes 1 to 7: 24, 25, 29.97, 29.97 drop-frame, 30, 30 drop-frame, 23.976 frames per second.
    virtual AAX_Result queryFrameRate (int32_t* frameRate, int64_t* offset) const = 0;
    virtual AAX_Result unusedOperation13 (void* argument) const = 0;
    virtual AAX_Result unusedOperation14 (void* argument) const = 0;
};
