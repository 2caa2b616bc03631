/*
 * Holds a processor's parameter values beside a static table that describes them, and tells an
 * optional listener about changes and about its end. Until setParameterInfo runs, the count is 0
 * and the index check rejects every index. The effect class adds timing values derived from the
 * context, worked out again whenever a non-null one is set.
 */
#include "enginemodule/DSP.h"

#include <algorithm>
#include <cstring>

namespace Zel::Y7M
{
kzDSP::~kzDSP()
{
    delete[] values;

    if (listener != nullptr)
        listener->releaseListener (1);
}

void kzDSP::release()
{
    // The event goes out before the delete, while the derived object is still whole and the
    // listener can query it.
    if (listener != nullptr)
        listener->parameterEvent (this, kzDSPListener::processorReleased, -1, 0.0f, nullptr, 0);

    delete this;
}

bool kzDSP::setContext (ProcessingContext* newContext)
{
    if (newContext != nullptr)
        context = newContext;

    return true;
}

void kzDSP::process (float**, float** outputs, int32_t numSamples, uint32_t* flags, int32_t offset)
{
    if (flags == nullptr || (*flags & clearOutputs) == 0)
        return;

    *flags &= ~(uint32_t) clearOutputs;

    // The flag is already cleared here, so a request counts as handled even when there is nothing
    // to write to.
    if (outputs == nullptr || context == nullptr || numSamples <= 0)
        return;

    const int32_t channels = std::min (context->numOutputs, 6);
    for (int32_t channel = 0; channel < channels; ++channel)
        if (outputs[channel] != nullptr)
            std::fill (outputs[channel] + offset, outputs[channel] + offset + numSamples, 0.0f);
}

int32_t kzDSP::queryListener() { return listener != nullptr ? listener->queryListener() : 0; }

int32_t kzDSP::findParameter (const char* key, int32_t start) const
{
    if (key == nullptr)
        return -1;

    if (start < 0 || start >= parameterCount)
        start = 0;

    // With 5 parameters and start 3 the order is 3, 4, 0, 1, 2. A count of 0 skips the loop, and
    // with it a modulo by zero.
    for (int32_t n = 0; n < parameterCount; ++n)
    {
        const int32_t index = (start + n) % parameterCount;
        const ParameterInfo* info = getParameterInfo (index);

        if (info != nullptr && info->key != nullptr && std::strcmp (info->key, key) == 0)
            return index;
    }

    return -1;
}

void kzDSP::setParameter (int32_t index, float value)
{
    // Out-of-range indexes would write outside the value array: ignore them.
    if (! isValidIndex (index))
        return;

    values[index] = value;

    // Sent after the store, so a listener that reads the parameter back gets the new value.
    if (listener != nullptr)
        listener->parameterEvent (this, kzDSPListener::parameterSet, index, value, nullptr, 0);
}

int32_t kzDSP::getParameterKind (int32_t index) const
{
    const ParameterInfo* info = getParameterInfo (index);
    return info != nullptr ? info->kind : 0;
}

float kzDSP::getParameter (int32_t index) const { return isValidIndex (index) ? values[index] : 0.0f; }

// Writes the values directly, so the listener gets no events.
void kzDSP::resetParameters()
{
    for (int32_t index = 0; index < parameterCount; ++index)
        if (const ParameterInfo* info = getParameterInfo (index))
            values[index] = info->defaultValue;
}

const ParameterInfo* kzDSP::getParameterInfo (int32_t index) const
{
    if (parameterInfo == nullptr || ! isValidIndex (index))
        return nullptr;

    return parameterInfo + index;
}

void kzDSP::setParameterInfo (const ParameterInfo* table, int32_t newReportedCount, int32_t newParameterCount)
{
    parameterInfo = table;
    reportedCount = newReportedCount;
    parameterCount = std::max (newParameterCount, 0);

    // The array is allocated once; a later, larger table gets a larger array rather than an overrun.
    if (values == nullptr || parameterCount > valueCapacity)
    {
        // Zeroed, so the new values read as 0 when the table is null and no defaults follow.
        float* grown = new float[(size_t) std::max (parameterCount, 1)]();
        if (values != nullptr)
            std::copy (values, values + valueCapacity, grown);

        delete[] values;
        values = grown;
        valueCapacity = std::max (parameterCount, 1);
    }

    for (int32_t index = 0; index < parameterCount; ++index)
        if (const ParameterInfo* info = getParameterInfo (index))
            values[index] = info->defaultValue;
}

//==============================================================================
Y7Effect::Y7Effect (uint64_t id, ProcessingContext* context) noexcept : kzDSP (id, context)
{
    if (context != nullptr)
        deriveFromContext (*context);

    tailCounter = 0;
    // The qualified call stores the context without deriving the timing a second time.
    kzDSP::setContext (context);
}

void Y7Effect::deriveFromContext (const ProcessingContext& source) noexcept
{
    sampleRate = source.sampleRate;
    inverseSampleRate = sampleRate != 0.0f ? 1.0f / sampleRate : 0.0f;

    // A parameter glides over at most one block.
    smoothingStep = 32.0f * inverseSampleRate;
    // Caps the step so that a full glide lasts at least one block: at 48000 Hz it is 1/1500,
    // lowered to 1/2048 for blocks of 2048.
    if (source.maxBlockSize > 0 && smoothingStep * (float) source.maxBlockSize > 1.0f)
        smoothingStep = 1.0f / (float) source.maxBlockSize;

    tailLength = ParameterText::truncateToInt (sampleRate * 0.2f);
}

// A null context keeps the old timing but still sets the tail counter back to 0.
bool Y7Effect::setContext (ProcessingContext* newContext)
{
    if (newContext != nullptr)
        deriveFromContext (*newContext);

    tailCounter = 0;
    return kzDSP::setContext (newContext);
}
} // namespace Zel::Y7M
