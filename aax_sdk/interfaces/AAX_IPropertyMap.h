#pragma once

#include "aax_sdk/interfaces/AAX.h"

#include <cstdint>

class IACFUnknown;

// Numbered properties (32-bit values and pointers) the plug-in fills and hands to the host with a
// description call.
class AAX_IPropertyMap
{
public:
    virtual ~AAX_IPropertyMap() = default;

    virtual bool getProperty (int32_t number, int32_t* value) const = 0;
    virtual bool getPointerProperty (int32_t number, const void** value) const = 0;
    virtual AAX_Result addProperty (int32_t number, int32_t value) = 0;
    virtual AAX_Result addPointerProperty (int32_t number, const void* value) = 0;
    virtual AAX_Result addPointerPropertyAlternative (int32_t number, const void* value) = 0;
    virtual AAX_Result removeProperty (int32_t number) = 0;
    virtual AAX_Result unusedOperation7 (int32_t number, int32_t value) = 0;
    virtual bool unusedOperation8 (int32_t number) const = 0;
    // The most capable host interface of the map, null when it has none.
    virtual IACFUnknown* hostInterface() const = 0;
};

namespace AAX::Property
{
// Property numbers the library itself reads or writes.
constexpr int32_t firstDuplicated = 10;
constexpr int32_t lastDuplicated = 401;
constexpr int32_t nativeSelector1 = 13;
constexpr int32_t nativeSelector2 = 14;
constexpr int32_t tiSelector = 15;
constexpr int32_t nativeProcessProc = 36;
constexpr int32_t nativeInstanceInitProc = 37;
constexpr int32_t nativeBackgroundProc = 38;
constexpr int32_t tiDllFileName = 39;
constexpr int32_t tiProcessProc = 40;
constexpr int32_t tiInstanceInitProc = 41;
constexpr int32_t tiBackgroundProc = 42;
constexpr int32_t firstLocalPointer = 36;
constexpr int32_t lastLocalPointer = 42;
constexpr int32_t checkedValue1 = 51;
constexpr int32_t checkedValue2 = 52;
constexpr int32_t nativeAudioBufferLength = 54;
} // namespace AAX::Property
