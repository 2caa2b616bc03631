/*
 * Lets a plug-in ask which features the host supports. The description host looks up a feature by
 * its identifier and wraps the answer in a feature info object, which reports the support level
 * and can hand out the feature's properties. Where the host offers no matching interface, lookups
 * give null and the support query gives an error code.
 */
#include "aax_sdk/interfaces/AAX_VDescriptionHost.h"
#include "aax_sdk/interfaces/AAX_VPropertyMap.h"
#include "ACFQuery.h"

using AAX::Acf::query;
using AAX::Acf::release;

AAX_VFeatureInfo::AAX_VFeatureInfo (const acfUID& featureIn, IACFUnknown* featureIdentity)
    : feature (featureIn), featureInfoV1 (query<AAX_IACFFeatureInfo> (featureIdentity, AAX::Ids::featureInfoV1))
{
}

AAX_VFeatureInfo::~AAX_VFeatureInfo() { release (featureInfoV1); }

AAX_Result AAX_VFeatureInfo::querySupportLevel (int32_t* level) const
{
    if (featureInfoV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return featureInfoV1->supportLevel (level);
}

AAX_IPropertyMap* AAX_VFeatureInfo::acquireProperties()
{
    if (featureInfoV1 == nullptr)
        return nullptr;

    IACFUnknown* properties = nullptr;

    // Both tests are needed: a host may report success and still leave the pointer null.
    if (featureInfoV1->acquireProperties (&properties) != ACF::ok || properties == nullptr)
        return nullptr;

    // The reference the host handed out with the properties stays with it.
    return AAX_VPropertyMap::acquire (properties);
}

//==============================================================================
AAX_VDescriptionHost::AAX_VDescriptionHost (IACFUnknown* host)
    : descriptionHostV1 (query<AAX_IACFDescriptionHost> (host, AAX::Ids::descriptionHostV1)),
      definition (query<IACFUnknown> (host, AAX::Ids::hostDefinition))
{
}

AAX_VDescriptionHost::~AAX_VDescriptionHost() { releaseInterfaces(); }

// Separate from the destructor so that an owner can drop these interfaces before it releases its
// own host reference.
void AAX_VDescriptionHost::releaseInterfaces()
{
    release (definition);
    release (descriptionHostV1);
}

AAX_IFeatureInfo* AAX_VDescriptionHost::acquireFeatureInfo (const acfUID& feature) const
{
    if (descriptionHostV1 == nullptr)
        return nullptr;

    IACFUnknown* featureIdentity = nullptr;

    if (descriptionHostV1->acquireFeatureProperties (feature, &featureIdentity) != ACF::ok || featureIdentity == nullptr)
        return nullptr;

    // Only queried: the reference the host handed out with the identity stays with it.
    return new AAX_VFeatureInfo (feature, featureIdentity);
}
