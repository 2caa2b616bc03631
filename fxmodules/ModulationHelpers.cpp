/*
 * Turns phases, rates and host sync data into control values for effect modules. The synced LFO
 * and the delay gate share one scheme: a value playing, a value coming in and the latest request,
 * with a fade that weights the playing one. Their step functions start, run and finish a change;
 * their settle functions make all three values equal, which leaves the steps nothing to do.
 * syncLfoValue gets its phase through syncBlockPhase, so a bad host value is replaced before it
 * can index a wave table.
 */
#include "fxmodules/ModulationHelpers.h"

#include <cmath>

namespace fxlib
{
namespace
{
constexpr std::array<float, lfoTableSize> makeSineTable()
{
    std::array<float, lfoTableSize> t {};
    for (int i = 0; i < lfoTableSize; ++i)
    {
        // Zero crossings and peaks exactly, not a rounding residue of sin (pi).
        float v = static_cast<float> (__builtin_sin (6.283185307179586 * i / lfoTableSize));
        if (i % 512 == 0)
            v = 0.0f;
        else if (i == 256)
            v = 1.0f;
        else if (i == 768)
            v = -1.0f;
        t[static_cast<size_t> (i)] = v;
    }
    return t;
}

constexpr std::array<float, lfoTableSize> makeTriangleTable()
{
    std::array<float, lfoTableSize> t {};
    for (int i = 0; i < lfoTableSize; ++i)
    {
        // Each peak lasts two entries: i = 256 gives 4 * 256 = 1024 and i = 257 gives 2052 - 1028
        // = 1024.
        const int steps = i <= 256 ? 4 * i : (i <= 769 ? 2052 - 4 * i : 4 * i - 4104);
        t[static_cast<size_t> (i)] = static_cast<float> (steps / 1025.0);
    }
    return t;
}

inline size_t lfoIndex (float phase) { return static_cast<size_t> (saturatingInt32 (phase * 1024.0f) & (lfoTableSize - 1)); }
} // namespace

constexpr std::array<float, lfoTableSize> lfoSineTable = makeSineTable();
constexpr std::array<float, lfoTableSize> lfoTriangleTable = makeTriangleTable();

float lfoSine (float phase) { return lfoSineTable[lfoIndex (phase)]; }

float lfoTriangle (float phase) { return lfoTriangleTable[lfoIndex (phase)]; }

//==============================================================================
void syncLfoStep (SyncLfo* lfo)
{
    if (lfo->fadeTarget == 0.0f)
        lfo->fade = lfo->fade - 0.01f;
    // Repeated subtraction of 0.01f need not land on exactly 0, hence the tolerance. At this point
    // next carries practically the full weight, so making it current does not jump.
    if (lfo->fade < 1e-5f && lfo->fadeTarget < 1e-5f)
    {
        lfo->current = lfo->next;
        lfo->fadeTarget = 1.0f;
        lfo->fade = 1.0f;
    }
    // A request made during a fade waits here until next equals current; only the latest one
    // survives.
    if (lfo->requested != lfo->next && lfo->next == lfo->current)
    {
        lfo->next = lfo->requested;
        lfo->fadeTarget = 0.0f;
    }
}

float syncLfoValue (const SyncBlock* sync, const SyncLfo* lfo, float offset)
{
    const float r = lfo->wave (syncBlockPhase (sync, lfo->current) + offset);
    if (lfo->next == lfo->current)
        return r;
    const float n = lfo->wave (syncBlockPhase (sync, lfo->next) + offset);
    return ((1.0f - lfo->fade) * n) + (lfo->fade * r);
}

void syncLfoRequest (SyncLfo* lfo, int32_t code)
{
    lfo->requested = code;
    // Code 0 in next means silence or a fade towards it. In the second case current stays, and the
    // running fade simply heads for the new code.
    if (lfo->next == 0)
    {
        lfo->next = code;
        if (lfo->current == 0)
            lfo->current = code;
    }
}

void syncLfoSettle (SyncLfo* lfo, LfoWave wave, int32_t code)
{
    lfo->wave = wave;
    lfo->current = code;
    lfo->next = code;
    lfo->requested = code;
    lfo->fade = 1.0f;
    lfo->fadeTarget = 1.0f;
}

//==============================================================================
void delayTimeGateStep (DelayTimeGate* gate)
{
    const float k = effectModuleSmoothing;
    gate->fade = ((1.0f - k) * gate->fadeTarget) + (k * gate->fade);
    // The fade shrinks by a factor and only approaches 0, so the change is completed at a
    // threshold.
    if (gate->fade < 1e-6f && gate->fadeTarget < 1e-6f)
    {
        gate->current = gate->incoming;
        gate->fadeTarget = 1.0f;
        gate->fade = 1.0f;
    }
    if (gate->requested != gate->incoming && gate->fade == 1.0f && gate->fadeTarget == 1.0f && gate->current == gate->incoming)
    {
        gate->incoming = gate->requested;
        gate->fadeTarget = 0.0f;
    }
}

void delayTimeGateSettle (DelayTimeGate* gate, float time)
{
    gate->requested = time;
    gate->incoming = time;
    gate->current = time;
    gate->fade = 1.0f;
    gate->fadeTarget = 1.0f;
}

//==============================================================================
float lfoRateRead (float x, float scale)
{
    float p = x * scale * 1024.0f;
    if (! (p > 0.0f))
        p = 0.0f; // also NaN
    // Stopping at entries - 2 keeps the read of i + 1 inside the table. For p = 10.25 the result
    // is 0.75 of entry 10 plus 0.25 of entry 11.
    if (p > static_cast<float> (effectModuleCurveEntries - 2))
        p = static_cast<float> (effectModuleCurveEntries - 2);
    const int32_t i = static_cast<int32_t> (p);
    const float phi = p - static_cast<float> (i);
    return ((1.0f - phi) * lfoRateTable[i]) + (phi * lfoRateTable[i + 1]);
}

//==============================================================================
float syncBlockPhase (const SyncBlock* sync, int32_t code)
{
    if (code <= 0 || code >= syncBlockPhaseCount)
        return 0.0f;
    const float v = sync->syncPhase[code];
    if (! std::isfinite (v))
        return 0.0f;
    const float wrapped = v - std::floor (v);
    // A tiny negative v, such as -1e-9, rounds to exactly 1 after the floor is subtracted; it must
    // read 0 to stay below 1.
    return wrapped < 1.0f ? wrapped : 0.0f;
}

float syncBlockDelay (const SyncBlock* sync, int32_t code, int32_t capacity)
{
    if (code < 0 || code >= syncBlockDelayCount)
        return 0.0f;
    const float v = sync->syncDelay[code];
    if (! std::isfinite (v) || v < 0.0f)
        return 0.0f;
    // capacity must be at least 2, or the upper limit itself turns negative.
    const float top = static_cast<float> (capacity - 2);
    return v > top ? top : v;
}

} // namespace fxlib
