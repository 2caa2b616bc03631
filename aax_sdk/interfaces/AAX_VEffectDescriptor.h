/*
 * Declares the wrapper through which a plug-in describes one effect to the host. It is built over
 * the host's identity and holds the effect descriptor as two raw interface pointers, one for each
 * version. Component descriptors and property maps are handed out as abstract interfaces, while
 * the sets keep pointers to the concrete wrapper types behind them.
 */
#pragma once

#include "aax_sdk/interfaces/AAX_IACFDescription.h"
#include "aax_sdk/interfaces/AAX_IDescription.h"

#include <set>

class AAX_VComponentDescriptor;
class AAX_VPropertyMap;

// One effect, as the host's effect descriptor in each version.
class AAX_VEffectDescriptor : public AAX_IEffectDescriptor
{
public:
    // May throw ACF::nullPointer when the host's factory query succeeds without a factory.
    explicit AAX_VEffectDescriptor (IACFUnknown* host);
    ~AAX_VEffectDescriptor() override;

    // A copy would share the raw host pointers without references of its own, so copying is ruled
    // out.
    AAX_VEffectDescriptor (const AAX_VEffectDescriptor&) = delete;
    AAX_VEffectDescriptor& operator= (const AAX_VEffectDescriptor&) = delete;

    AAX_IComponentDescriptor* createComponentDescriptor() override;
    AAX_Result registerComponent (const AAX_IComponentDescriptor* component) override;
    AAX_Result appendName (const char* name) override;
    AAX_Result appendCategory (uint32_t categoryBits) override;
    AAX_Result unusedOperation5 (uint32_t value, const char* text) override;
    AAX_Result registerProcPointer (void* procedure, uint32_t selector) override;
    AAX_IPropertyMap* createPropertyMap() override;
    AAX_Result storeProperties (const AAX_IPropertyMap* properties) override;
    AAX_Result unusedOperation9 (int32_t kind, const char* text) override;
    AAX_Result registerMeter (uint32_t meterId, const char* name, const AAX_IPropertyMap* properties) override;
    AAX_Result unusedOperation11 (uint32_t value, const char* text) override;

    // Null when version 1 was not obtained, so test it before use.
    AAX_IACFEffectDescriptor* hostInterfaceV1() const noexcept { return descriptorV1; }

private:
    IACFUnknown* host = nullptr;
    AAX_IACFEffectDescriptor* descriptorV1 = nullptr;
    AAX_IACFEffectDescriptor_V2* descriptorV2 = nullptr;
    std::set<AAX_VComponentDescriptor*> componentDescriptors;
    std::set<AAX_VPropertyMap*> propertyMaps;
};
