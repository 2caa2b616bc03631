/*
 * Saves, restores and compares the plug-in's settings as a single controls chunk.
 * buildControlsChunk gathers the values into chunkParser, which getChunkSize measures and getChunk
 * writes out, while setChunk and compareChunk read a host chunk into the same parser and look
 * values up by identifier. The host must call getChunkSize before getChunk, because
 * lastReportedChunkSize links the two. Saving, restoring and comparing must test the value types
 * in the same order, or a value would be looked up in a different form from the one it was stored
 * in.
 */
#include "aax_sdk/interfaces/AAX_CEffectParameters.h"
#include "aax_sdk/interfaces/AAX_Exception.h"
#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"

#include <cmath>
#include <cstring>

// The controls chunk: one value per chunked parameter, its real value under its identifier.

namespace
{
// Compares at float precision, since float parameters are stored widened to double. A stored
// 0.500000001 and a current 0.5 both narrow to 0.5f and match. NaN matches nothing, not even
// another NaN.
bool isSameFloat (double stored, double current)
{
    const auto a = static_cast<float> (stored);
    const auto b = static_cast<float> (current);
    return ! std::isnan (a) && ! std::isnan (b) && a == b;
}
} // namespace

void AAX_CEffectParameters::buildControlsChunk()
{
    // The parser is shared with setChunk and compareChunk, so values left from an earlier call
    // must go before new ones are stored.
    chunkParser.clearValues();

    int32_t count = 0;
    getNumberOfParameters (&count);

    for (int32_t i = 0; i < count; ++i)
    {
        const auto* parameter = mParameterManager.getParameterAtIndex (i);
        AAX_REPORT_UNLESS (nullptr != parameter);

        // Filtered ids, among them the master bypass, stay out of the chunk.
        if (parameter == nullptr || mFilteredParameters.count (parameter->identifier()) != 0)
            continue;

        const char* id = parameter->identifier();
        float f = 0.0f;
        int32_t n = 0;
        bool b = false;
        double d = 0.0;
        AAX_CString s;

        // The first getter that succeeds decides the stored form: floats are widened to double and
        // booleans become the int32 values 1 or 0. A parameter that answers none of the five
        // getters is left out.
        if (parameter->getValueAsFloat (&f))
            chunkParser.storeDouble (id, double (f));
        else if (parameter->getValueAsInt32 (&n))
            chunkParser.storeInt32 (id, n);
        else if (parameter->getValueAsBool (&b))
            chunkParser.storeInt32 (id, b ? 1 : 0);
        else if (parameter->getValueAsDouble (&d))
            chunkParser.storeDouble (id, d);
        else if (parameter->getValueAsString (&s))
            chunkParser.storeString (id, s.get());
    }
}

AAX_Result AAX_CEffectParameters::getNumberOfChunks (int32_t* count) const
try
{
    // There is just the controls chunk, so index 0 is the sole valid one in getChunkIDFromIndex.
    if (count != nullptr)
        *count = 1;

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getChunkIDFromIndex (int32_t index, uint32_t* chunkId) const
try
{
    // A wrong index yields the id 0 together with the error.
    if (chunkId != nullptr)
        *chunkId = index == 0 ? AAX::controlsChunkId : 0;

    return index == 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_CHUNK_INDEX;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getChunkSize (uint32_t chunkId, uint32_t* size)
try
{
    if (chunkId != AAX::controlsChunkId)
    {
        if (size != nullptr)
            *size = 0;

        return AAX_ERROR_INVALID_CHUNK_ID;
    }

    buildControlsChunk();
    // Remembered so that getChunk can tell whether the settings still need the size the host was
    // told.
    lastReportedChunkSize = chunkParser.computeChunkSize();

    // A negative size signals failure and must not reach the unsigned cast below, where it would
    // look like a huge chunk.
    if (lastReportedChunkSize < 0)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;

    if (size != nullptr)
        *size = uint32_t (lastReportedChunkSize);

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getChunk (uint32_t chunkId, AAX_SPlugInChunk* chunk)
try
{
    if (chunkId != AAX::controlsChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;

    // Built afresh, because parameters may have changed since getChunkSize and other calls may
    // have refilled the parser.
    buildControlsChunk();
    const auto size = chunkParser.computeChunkSize();

    // The host provides memory for the size it was told. If that was 120 bytes and a longer string
    // parameter now makes it 128, writing would run past the end, so the call fails and the host
    // has to ask for the size again. A remembered size of 0 is refused too.
    if (lastReportedChunkSize == 0 || size != lastReportedChunkSize)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;

    if (chunk == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;

    chunk->version = chunkParser.getChunkVersion();
    // Clearing the field and copying at most one byte less than its size guarantees a terminating
    // zero, which strncpy does not add when the name fills the space.
    std::memset (chunk->name, 0, sizeof (chunk->name));
    std::strncpy (chunk->name, AAX::controlsChunkName, sizeof (chunk->name) - 1);
    return chunkParser.GetChunkData (chunk);
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::setChunk (uint32_t chunkId, const AAX_SPlugInChunk* chunk)
try
{
    if (chunkId != AAX::controlsChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;

    // A damaged chunk restores nothing rather than whatever part of it happened to parse.
    if (! chunkParser.readChunk (chunk))
    {
        // Removes whatever was parsed before the failure from the shared parser.
        chunkParser.clearValues();
        return AAX_ERROR_MALFORMED_CHUNK;
    }

    int32_t count = 0;
    getNumberOfParameters (&count);

    for (int32_t i = 0; i < count; ++i)
    {
        auto* parameter = mParameterManager.getParameterAtIndex (i);

        if (parameter == nullptr || mFilteredParameters.count (parameter->identifier()) != 0)
            continue;

        const char* id = parameter->identifier();
        float f = 0.0f;
        int32_t n = 0;
        bool b = false;
        double d = 0.0;
        AAX_CString s;

        // The getters serve here to find the parameter's type; the current value they deliver is
        // not used. A parameter missing from the chunk keeps its present value, because each
        // setter runs only after a successful lookup.
        if (parameter->getValueAsFloat (&f))
        {
            if (chunkParser.lookUpDouble (id, &d))
                parameter->setValueWithFloat (static_cast<float> (d));
        }
        else if (parameter->getValueAsInt32 (&n))
        {
            if (chunkParser.lookUpInt32 (id, &n))
                parameter->setValueWithInt32 (n);
        }
        else if (parameter->getValueAsBool (&b))
        {
            // Booleans were stored as int32, and any nonzero number restores true.
            if (chunkParser.lookUpInt32 (id, &n))
                parameter->setValueWithBool (n != 0);
        }
        else if (parameter->getValueAsDouble (&d))
        {
            if (chunkParser.lookUpDouble (id, &d))
                parameter->setValueWithDouble (d);
        }
        else if (parameter->getValueAsString (&s))
        {
            if (chunkParser.lookUpString (id, &s))
                parameter->setValueWithString (s);
        }
    }

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::compareChunk (const AAX_SPlugInChunk* chunk, bool* equal)
try
{
    if (equal == nullptr || chunk == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;

    // A chunk with another id holds none of these settings, so it cannot differ from them and
    // counts as equal.
    if (chunk->chunkId != AAX::controlsChunkId)
    {
        *equal = true;
        return AAX_SUCCESS;
    }

    *equal = false;
    chunkParser.readChunk (chunk);

    int32_t count = 0;
    getNumberOfParameters (&count);

    // Without parameters there is nothing that could differ.
    if (count < 1)
    {
        *equal = true;
        return AAX_SUCCESS;
    }

    for (int32_t i = 0; i < count; ++i)
    {
        const auto* parameter = mParameterManager.getParameterAtIndex (i);
        AAX_REPORT_UNLESS (nullptr != parameter);

        if (parameter == nullptr || mFilteredParameters.count (parameter->identifier()) != 0)
            continue;

        const char* id = parameter->identifier();
        float f = 0.0f;
        int32_t n = 0, stored = 0;
        bool b = false;
        double d = 0.0, storedDouble = 0.0;
        AAX_CString s, storedText;
        // Stays true for a parameter that answers none of the getters, since buildControlsChunk
        // stores nothing for it either.
        bool same = true;

        // A value missing from the chunk counts as a difference, as the failed lookup makes the
        // whole condition false.
        if (parameter->getValueAsFloat (&f))
            same = chunkParser.lookUpDouble (id, &storedDouble) && isSameFloat (storedDouble, double (f));
        else if (parameter->getValueAsInt32 (&n))
            same = chunkParser.lookUpInt32 (id, &stored) && stored == n;
        else if (parameter->getValueAsBool (&b))
            same = chunkParser.lookUpInt32 (id, &stored) && (stored != 0) == b;
        else if (parameter->getValueAsDouble (&d))
            same = chunkParser.lookUpDouble (id, &storedDouble) && isSameFloat (storedDouble, d);
        else if (parameter->getValueAsString (&s))
            same = chunkParser.lookUpString (id, &storedText) && storedText.stdString() == s.stdString();

        // One mismatch settles the result; equal is still false from above.
        if (! same)
            return AAX_SUCCESS;
    }

    *equal = true;
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectParameters::getNumberOfChanges (int32_t* changes) const
try
{
    // A negative counter is not passed on; the caller's variable then keeps its old content
    // although the call succeeds.
    if (changes != nullptr && changeCounter >= 0)
        *changes = changeCounter;

    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)
