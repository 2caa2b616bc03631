/*
 * Wraps the host's effect descriptor, which gathers an effect's names, categories, components,
 * procedures, meters and properties. Components and property maps are created here, filled in by
 * the caller and then passed back to be registered, at which point the host interface inside each
 * wrapper goes to the host. The effect owns the wrappers it creates. Calls need the first
 * interface version, apart from one that needs the second.
 */
#include "aax_sdk/interfaces/AAX_VEffectDescriptor.h"
#include "aax_sdk/interfaces/AAX_VComponentDescriptor.h"
#include "aax_sdk/interfaces/AAX_VPropertyMap.h"
#include "ACFQuery.h"

using AAX::Acf::query;
using AAX::Acf::release;

AAX_VEffectDescriptor::AAX_VEffectDescriptor (IACFUnknown* hostIn) : host (hostIn)
{
    if (host == nullptr)
        return;

    host->AddRef();

    try
    {
        descriptorV1 = AAX::Acf::create<AAX_IACFEffectDescriptor> (host, AAX::Ids::effectDescriptorClass, AAX::Ids::effectDescriptorV1);
    }
    catch (...)
    {
        // No destructor runs after a throwing constructor, so the reference added above is
        // returned here.
        release (host);
        throw;
    }

    // May stay null on a host that knows only the first version; unusedOperation11 checks for
    // this.
    descriptorV2 = query<AAX_IACFEffectDescriptor_V2> (descriptorV1, AAX::Ids::effectDescriptorV2);
}

AAX_VEffectDescriptor::~AAX_VEffectDescriptor()
{
    // Components and maps are deleted while this object still holds its host interfaces, which are
    // then released in the reverse order of their acquisition.
    for (auto* c : componentDescriptors)
        delete c;

    for (auto* m : propertyMaps)
        delete m;

    release (descriptorV2);
    release (descriptorV1);
    release (host);
}

AAX_IComponentDescriptor* AAX_VEffectDescriptor::createComponentDescriptor()
{
    auto* component = new AAX_VComponentDescriptor (host);
    // Stored so that the destructor can delete it; the caller uses the component but does not own
    // it. Creating it does not register it, which takes a separate call to registerComponent.
    componentDescriptors.insert (component);
    return component;
}

AAX_Result AAX_VEffectDescriptor::registerComponent (const AAX_IComponentDescriptor* component)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    const auto* wrapper = dynamic_cast<const AAX_VComponentDescriptor*> (component);
    // A null component, or one of another class, fails the cast and reaches the host as a null
    // interface, leaving the host's result to tell the caller.
    return descriptorV1->addComponent (wrapper != nullptr ? wrapper->hostInterfaceV1() : nullptr);
}

AAX_Result AAX_VEffectDescriptor::appendName (const char* name)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return descriptorV1->addName (name);
}

AAX_Result AAX_VEffectDescriptor::appendCategory (uint32_t categoryBits)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return descriptorV1->addCategory (categoryBits);
}

AAX_Result AAX_VEffectDescriptor::unusedOperation5 (uint32_t value, const char* text)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return descriptorV1->method6 (value, text);
}

AAX_Result AAX_VEffectDescriptor::registerProcPointer (void* procedure, uint32_t selector)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return descriptorV1->addProcPointer (procedure, selector);
}

AAX_IPropertyMap* AAX_VEffectDescriptor::createPropertyMap()
{
    auto* map = AAX_VPropertyMap::create (host);

    if (map != nullptr)
        propertyMaps.insert (map);

    return map;
}

AAX_Result AAX_VEffectDescriptor::storeProperties (const AAX_IPropertyMap* properties)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return descriptorV1->setProperties (AAX_VPropertyMap::hostInterfaceOf (properties));
}

AAX_Result AAX_VEffectDescriptor::unusedOperation9 (int32_t kind, const char* text)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return descriptorV1->method9 (kind, text);
}

AAX_Result AAX_VEffectDescriptor::registerMeter (uint32_t meterId, const char* name, const AAX_IPropertyMap* properties)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return descriptorV1->addMeterDescription (meterId, name, AAX_VPropertyMap::hostInterfaceOf (properties));
}

AAX_Result AAX_VEffectDescriptor::unusedOperation11 (uint32_t value, const char* text)
{
    // A missing second version is reported as unimplemented, so a caller can tell an older host
    // from a missing descriptor.
    if (descriptorV2 == nullptr)
        return AAX_ERROR_UNIMPLEMENTED;

    return descriptorV2->method11 (value, text);
}
