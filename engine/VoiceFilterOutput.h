#pragma once

#include "engine/KalixVoice.h"

// The run-based renderers keep the voice filter in locals (a float per channel, or channels in
// vector lanes); which of its values a channel outputs is read from the output pointer once per run.
enum class FilterOutput
{
    zero,
    low,
    band,
    high,
    low2,
    band2
};

inline FilterOutput filterOutputOf (const float* p, const KalixVoice::FilterState& s) noexcept
{
    if (p == &s.low)
        return FilterOutput::low;
    if (p == &s.band)
        return FilterOutput::band;
    if (p == &s.high)
        return FilterOutput::high;
    if (p == &s.low2)
        return FilterOutput::low2;
    if (p == &s.band2)
        return FilterOutput::band2;
    return FilterOutput::zero;
}

// The output a voice's filter mode chose, as setupFilterMode noted it.
inline FilterOutput filterOutputOf (const KalixVoice& v) noexcept { return (FilterOutput) v.outputKind; }

template <typename V>
inline V filterOutput (FilterOutput o, const KalixVoice::FilterLanes<V>& s) noexcept
{
    switch (o)
    {
        case FilterOutput::low: return s.low;
        case FilterOutput::band: return s.band;
        case FilterOutput::high: return s.high;
        case FilterOutput::low2: return s.low2;
        case FilterOutput::band2: return s.band2;
        case FilterOutput::zero: break;
    }
    return V {};
}
