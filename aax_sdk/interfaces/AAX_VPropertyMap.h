#pragma once

#include "aax_sdk/interfaces/AAX_IACFDescription.h"
#include "aax_sdk/interfaces/AAX_IPropertyMap.h"

#include <map>

// A host property map in each version the host offers. Without version 3 the pointer properties
// a description needs are kept here instead; without the description-host interface some values
// that older hosts do not know are refused.
class AAX_VPropertyMap : public AAX_IPropertyMap
{
public:
    // A map the host's object factory creates. Null for a null host or one without a factory
    // interface; a map without host interfaces when the factory query yields nothing.
    static AAX_VPropertyMap* create (IACFUnknown* host);

    // A map over properties the host handed out: every interface is queried from that identity.
    static AAX_VPropertyMap* acquire (IACFUnknown* properties);

    ~AAX_VPropertyMap() override;

    AAX_VPropertyMap (const AAX_VPropertyMap&) = delete;
    AAX_VPropertyMap& operator= (const AAX_VPropertyMap&) = delete;

    bool getProperty (int32_t number, int32_t* value) const override;
    bool getPointerProperty (int32_t number, const void** value) const override;
    AAX_Result addProperty (int32_t number, int32_t value) override;
    AAX_Result addPointerProperty (int32_t number, const void* value) override;
    AAX_Result addPointerPropertyAlternative (int32_t number, const void* value) override;
    AAX_Result removeProperty (int32_t number) override;
    AAX_Result unusedOperation7 (int32_t number, int32_t value) override;
    bool unusedOperation8 (int32_t number) const override;
    IACFUnknown* hostInterface() const override;

    // The host interface of a map, or null for a null map.
    static IACFUnknown* hostInterfaceOf (const AAX_IPropertyMap* map) { return map != nullptr ? map->hostInterface() : nullptr; }

    // Whether a value of number 51 or 52 is one hosts without the description host understand.
    static bool acceptedWithoutDescriptionHost (int32_t value) noexcept;

private:
    AAX_VPropertyMap() = default;

    AAX_IACFPropertyMap* mapV1 = nullptr;
    AAX_IACFPropertyMap_V2* mapV2 = nullptr;
    AAX_IACFPropertyMap_V3* mapV3 = nullptr;
    IACFUnknown* descriptionHost = nullptr;
    std::map<int32_t, const void*> localPointerProperties;
};
