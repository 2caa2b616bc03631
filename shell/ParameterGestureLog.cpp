/*
 * Keeps gesture counts per parameter in atomics that the listener callbacks write and read()
 * copies out, in an array sized once at construction.
 */
#include "shell/ParameterGestureLog.h"

ParameterGestureLog::ParameterGestureLog (juce::AudioProcessor& p)
    : processor (p), numParameters (p.getParameters().size()), entries (std::make_unique<Entry[]> ((size_t) numParameters))
{
    processor.addListener (this);
}

ParameterGestureLog::~ParameterGestureLog() { processor.removeListener (this); }

ParameterGestureLog::Reading ParameterGestureLog::read (int index) const noexcept
{
    Reading r;
    if (index < 0 || index >= numParameters)
        return r;
    const auto& e = entries[(size_t) index];
    // Loaded first: acquiring this count makes the value stored before it visible, and begins,
    // loaded last, then includes every begin reported ahead of that end.
    r.ends = e.ends.load (std::memory_order_acquire);
    r.valueAtLastEnd = e.valueAtLastEnd.load (std::memory_order_relaxed);
    r.begins = e.begins.load (std::memory_order_acquire);
    return r;
}

void ParameterGestureLog::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index >= 0 && index < numParameters)
        entries[(size_t) index].begins.fetch_add (1, std::memory_order_release);
}

void ParameterGestureLog::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index < 0 || index >= numParameters)
        return;
    auto& e = entries[(size_t) index];
    e.valueAtLastEnd.store (processor.getParameters()[index]->getValue(), std::memory_order_relaxed);
    // Publishes the value stored above; a reader may pair an older count with this newer value,
    // never the reverse.
    e.ends.fetch_add (1, std::memory_order_release);
}
