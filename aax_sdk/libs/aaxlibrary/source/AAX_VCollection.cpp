/*
 * Wraps the host's collection object, through which a plug-in hands over its effects, names,
 * version and properties. Effect descriptors and property maps are created here, filled by the
 * caller and passed back to be registered; on the way to the host each wrapper is swapped for the
 * host interface inside it. The collection owns the wrappers it creates, and calls answer
 * AAX_ERROR_NULL_OBJECT when the host gave no collection interface.
 */
#include "aax_sdk/interfaces/AAX_VCollection.h"
#include "aax_sdk/interfaces/AAX_VEffectDescriptor.h"
#include "aax_sdk/interfaces/AAX_VPropertyMap.h"
#include "ACFQuery.h"

using AAX::Acf::release;

namespace
{
AAX_IACFEffectDescriptor* hostInterfaceOf (const AAX_IEffectDescriptor* effect)
{
    // A null effect, or one that is not an AAX_VEffectDescriptor, gives a null host interface.
    const auto* wrapper = dynamic_cast<const AAX_VEffectDescriptor*> (effect);
    return wrapper != nullptr ? wrapper->hostInterfaceV1() : nullptr;
}
} // namespace

AAX_VCollection::AAX_VCollection (IACFUnknown* hostIn) : host (hostIn), description (hostIn)
{
    if (host == nullptr)
        return;

    host->AddRef();

    try
    {
        collectionV1 = AAX::Acf::create<AAX_IACFCollection> (host, AAX::Ids::collectionClass, AAX::Ids::collectionV1);
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the reference taken above must
        // be given back here.
        release (host);
        throw;
    }
}

AAX_VCollection::~AAX_VCollection()
{
    for (auto* e : effectDescriptors)
        delete e;

    for (auto* m : propertyMaps)
        delete m;

    effectDescriptors.clear();
    propertyMaps.clear();
    // As a member, description would otherwise be destroyed only after this body, when the host
    // reference is already gone.
    description.releaseInterfaces();
    release (collectionV1);
    release (host);
}

AAX_IEffectDescriptor* AAX_VCollection::createEffectDescriptor()
{
    auto* effect = new AAX_VEffectDescriptor (host);
    // Kept for deletion in the destructor, so the caller must not delete the returned descriptor.
    effectDescriptors.insert (effect);
    return effect;
}

AAX_Result AAX_VCollection::registerEffect (const char* effectId, const AAX_IEffectDescriptor* effect)
{
    if (collectionV1 == nullptr || effect == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return collectionV1->addEffect (effectId, hostInterfaceOf (effect));
}

AAX_Result AAX_VCollection::storeManufacturerName (const char* name)
{
    if (collectionV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return collectionV1->setManufacturerName (name);
}

AAX_Result AAX_VCollection::appendPackageName (const char* name)
{
    if (collectionV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return collectionV1->addPackageName (name);
}

AAX_Result AAX_VCollection::storePackageVersion (uint32_t version)
{
    if (collectionV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return collectionV1->setPackageVersion (version);
}

AAX_IPropertyMap* AAX_VCollection::createPropertyMap()
{
    auto* map = AAX_VPropertyMap::create (host);

    if (map != nullptr)
        propertyMaps.insert (map);

    return map;
}

AAX_Result AAX_VCollection::storeProperties (const AAX_IPropertyMap* properties)
{
    if (collectionV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return collectionV1->setProperties (AAX_VPropertyMap::hostInterfaceOf (properties));
}

// Callers get null, not an object that cannot answer, when the host does not support description
// queries.
AAX_IDescriptionHost* AAX_VCollection::descriptionHost() { return description.isSupported() ? &description : nullptr; }

const AAX_IDescriptionHost* AAX_VCollection::descriptionHost() const { return description.isSupported() ? &description : nullptr; }

IACFUnknown* AAX_VCollection::hostDefinitionInterface() const { return description.definitionInterface(); }
