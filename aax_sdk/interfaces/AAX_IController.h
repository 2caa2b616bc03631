#pragma once

#include "aax_sdk/interfaces/AAX.h"

#include <cstdint>

class AAX_IPageTable;

// Facts about the running instance, latency, data packets and page tables.
class AAX_IController
{
public:
    virtual ~AAX_IController() = default;

    virtual AAX_Result unusedOperation1 (void* argument) = 0;
    virtual AAX_Result querySampleRate (float* sampleRate) const = 0;
    // Callers preset the outputs to 0xFF9C0000 and keep that when the host does not answer.
    virtual AAX_Result queryInputStemFormat (int32_t* stemFormat) const = 0;
    virtual AAX_Result queryOutputStemFormat (int32_t* stemFormat) const = 0;
    virtual AAX_Result unusedOperation5 (void* argument) = 0;
    virtual AAX_Result unusedOperation6 (void* argument) = 0;
    virtual AAX_Result unusedOperation7 (void* argument) = 0;
    virtual AAX_Result setSignalLatency (int32_t samples) = 0;
    virtual AAX_Result unusedOperation9 (void* argument) = 0;
    virtual AAX_Result postPacket (uint32_t fieldIndex, const void* data, uint32_t size) = 0;
    virtual AAX_Result unusedOperation11 (void* argument) = 0;
    virtual AAX_Result unusedOperation12 (void* argument, uint32_t first, uint32_t second) = 0;
    virtual AAX_Result unusedOperation13 (void* argument) = 0;
    virtual AAX_Result unusedOperation14 (void* argument) = 0;
    virtual AAX_Result unusedOperation15 (void* argument) = 0;
    virtual AAX_Result unusedOperation16 (void* argument) = 0;
    virtual AAX_Result unusedOperation17 (void* argument) = 0;
    virtual AAX_Result unusedOperation18 (void* argument) = 0;
    virtual AAX_Result unusedOperation19 (void* argument) = 0;
    virtual AAX_Result unusedOperation20 (void* argument) = 0;
    // Writes 0 through result when the host cannot answer.
    virtual AAX_Result unusedOperation21 (int32_t* result, void* argument) = 0;
    virtual AAX_Result unusedOperation22 (void* argument) = 0;
    virtual AAX_Result unusedOperation23 (void* argument) = 0;
    virtual AAX_Result queryHostFlag (bool* value) const = 0;
    // A copy of one of the host's page tables, or null; the caller deletes it.
    virtual AAX_IPageTable* createPageTable (uint32_t tableType, int32_t tableSize) const = 0;
    virtual AAX_IPageTable* createPageTable (const char* effectId, uint32_t tableType, int32_t tableSize) const = 0;
    virtual AAX_IPageTable* createPageTable (uint32_t tableType, int32_t tableSize, const char* layout) const = 0;
    virtual AAX_IPageTable* createPageTable (const char* effectId, uint32_t tableType, int32_t tableSize, const char* layout) const = 0;
};
