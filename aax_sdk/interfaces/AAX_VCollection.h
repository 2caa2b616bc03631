#pragma once

#include "aax_sdk/interfaces/AAX_IACFDescription.h"
#include "aax_sdk/interfaces/AAX_IDescription.h"
#include "aax_sdk/interfaces/AAX_VDescriptionHost.h"

#include <set>

class AAX_VEffectDescriptor;
class AAX_VPropertyMap;

// The top of a description: the effects the plug-in registers with the host. Everything created
// below it is deleted with it; the host keeps its own objects.
class AAX_VCollection : public AAX_ICollection
{
public:
    // May throw ACF::nullPointer when the host's factory query succeeds without a factory.
    explicit AAX_VCollection (IACFUnknown* host);
    ~AAX_VCollection() override;

    AAX_VCollection (const AAX_VCollection&) = delete;
    AAX_VCollection& operator= (const AAX_VCollection&) = delete;

    AAX_IEffectDescriptor* createEffectDescriptor() override;
    AAX_Result registerEffect (const char* effectId, const AAX_IEffectDescriptor* effect) override;
    AAX_Result storeManufacturerName (const char* name) override;
    AAX_Result appendPackageName (const char* name) override;
    AAX_Result storePackageVersion (uint32_t version) override;
    AAX_IPropertyMap* createPropertyMap() override;
    AAX_Result storeProperties (const AAX_IPropertyMap* properties) override;
    AAX_IDescriptionHost* descriptionHost() override;
    const AAX_IDescriptionHost* descriptionHost() const override;
    IACFUnknown* hostDefinitionInterface() const override;

    // The host-side collection, null when the host offered no object factory.
    AAX_IACFCollection* hostInterface() const noexcept { return collectionV1; }

private:
    IACFUnknown* host = nullptr;
    AAX_IACFCollection* collectionV1 = nullptr;
    AAX_VDescriptionHost description;
    std::set<AAX_VEffectDescriptor*> effectDescriptors;
    std::set<AAX_VPropertyMap*> propertyMaps;
};
