#pragma once

#include "aax_sdk/interfaces/AAX_IACFDescription.h"
#include "aax_sdk/interfaces/AAX_IDescription.h"

// One feature the host was asked about.
class AAX_VFeatureInfo : public AAX_IFeatureInfo
{
public:
    // Queries the feature-information interface of what the host returned for the feature.
    AAX_VFeatureInfo (const acfUID& feature, IACFUnknown* featureIdentity);
    ~AAX_VFeatureInfo() override;

    AAX_VFeatureInfo (const AAX_VFeatureInfo&) = delete;
    AAX_VFeatureInfo& operator= (const AAX_VFeatureInfo&) = delete;

    AAX_Result querySupportLevel (int32_t* level) const override;
    AAX_IPropertyMap* acquireProperties() override;
    const acfUID* featureIdentifier() const override { return &feature; }

private:
    acfUID feature;
    AAX_IACFFeatureInfo* featureInfoV1 = nullptr;
};

// The host's answers about its features during description.
class AAX_VDescriptionHost : public AAX_IDescriptionHost
{
public:
    explicit AAX_VDescriptionHost (IACFUnknown* host);
    ~AAX_VDescriptionHost() override;

    AAX_VDescriptionHost (const AAX_VDescriptionHost&) = delete;
    AAX_VDescriptionHost& operator= (const AAX_VDescriptionHost&) = delete;

    AAX_IFeatureInfo* acquireFeatureInfo (const acfUID& feature) const override;

    // Gives both host interfaces back early, for an owner that must release them in its own order.
    void releaseInterfaces();

    bool isSupported() const noexcept { return descriptionHostV1 != nullptr; }
    IACFUnknown* definitionInterface() const noexcept { return definition; }

private:
    AAX_IACFDescriptionHost* descriptionHostV1 = nullptr;
    IACFUnknown* definition = nullptr;
};
