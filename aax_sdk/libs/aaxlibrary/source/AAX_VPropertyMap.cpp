/*
 * Wraps a host's property map, held as up to three versioned interfaces, so that callers use one
 * object whatever the host supports. create builds a new map through the host's object factory,
 * while acquire wraps one that already exists. Integer properties go to mapV1, and pointer
 * properties go to mapV3 or, without it, to a table kept in this object. descriptionHost is not
 * called here; its presence alone decides which values addProperty lets through.
 */
#include "aax_sdk/interfaces/AAX_VPropertyMap.h"
#include "ACFQuery.h"

using AAX::Acf::query;
using AAX::Acf::release;

AAX_VPropertyMap* AAX_VPropertyMap::create (IACFUnknown* host)
{
    if (host == nullptr)
        return nullptr;

    IACFObjectFactory* factory = nullptr;

    if (host->QueryInterface (AAX::Ids::objectFactory, reinterpret_cast<void**> (&factory)) != ACF::ok)
        return nullptr;

    // The caller gets a map from here on, even one without a host object behind it, so a non-null
    // result does not prove that properties can be stored.
    auto* map = new AAX_VPropertyMap();

    if (factory == nullptr)
        return map;

    if (factory->createInstance (AAX::Ids::propertyMapClass, nullptr, AAX::Ids::propertyMapV1, reinterpret_cast<void**> (&map->mapV1))
        != ACF::ok)
        map->mapV1 = nullptr;

    if (map->mapV1 != nullptr)
    {
        map->mapV2 = query<AAX_IACFPropertyMap_V2> (map->mapV1, AAX::Ids::propertyMapV2);
        map->mapV3 = query<AAX_IACFPropertyMap_V3> (map->mapV1, AAX::Ids::propertyMapV3);
    }

    // Whichever object answers first tells that the host knows the newer descriptions.
    for (IACFUnknown* candidate : { host, static_cast<IACFUnknown*> (factory), static_cast<IACFUnknown*> (map->mapV2),
                                    static_cast<IACFUnknown*> (map->mapV3), static_cast<IACFUnknown*> (map->mapV1) })
    {
        map->descriptionHost = query<IACFUnknown> (candidate, AAX::Ids::descriptionHostV1);

        // Stopping at the first answer keeps the single reference that the destructor gives back.
        // Null candidates are skipped by query.
        if (map->descriptionHost != nullptr)
            break;
    }

    // The factory is one of the candidates above, so its reference must last until the loop ends.
    factory->Release();
    return map;
}

AAX_VPropertyMap* AAX_VPropertyMap::acquire (IACFUnknown* properties)
{
    // Null properties still give a map, with all four pointers null, because query accepts a null
    // object.
    auto* map = new AAX_VPropertyMap();
    map->mapV1 = query<AAX_IACFPropertyMap> (properties, AAX::Ids::propertyMapV1);
    map->mapV2 = query<AAX_IACFPropertyMap_V2> (properties, AAX::Ids::propertyMapV2);
    map->mapV3 = query<AAX_IACFPropertyMap_V3> (properties, AAX::Ids::propertyMapV3);
    map->descriptionHost = query<IACFUnknown> (properties, AAX::Ids::descriptionHostV1);
    return map;
}

AAX_VPropertyMap::~AAX_VPropertyMap()
{
    localPointerProperties.clear();
    release (descriptionHost);
    release (mapV3);
    release (mapV2);
    release (mapV1);
}

bool AAX_VPropertyMap::getProperty (int32_t number, int32_t* value) const
{
    if (mapV1 == nullptr)
        return false;

    return mapV1->getProperty (number, value) != 0;
}

bool AAX_VPropertyMap::getPointerProperty (int32_t number, const void** value) const
{
    if (mapV3 != nullptr)
        return mapV3->getPointerProperty (number, value) != 0;

    if (value == nullptr)
        return false;

    const auto found = localPointerProperties.find (number);

    if (found == localPointerProperties.end())
        return false;

    *value = found->second;
    return true;
}

bool AAX_VPropertyMap::acceptedWithoutDescriptionHost (int32_t value) noexcept
{
    // The upper half may be 0 to 12: 0x000C0000 passes and 0x000D0000 does not. Negative values
    // have a large upper half, so -1 (0xFFFFFFFF) fails and just the two listed patterns pass.
    const auto bits = static_cast<uint32_t> (value);
    return (bits >> 16) <= 12 || bits == 0xFFFF0000u || bits == 0xFF9C0000u;
}

AAX_Result AAX_VPropertyMap::addProperty (int32_t number, int32_t value)
{
    if ((number == AAX::Property::checkedValue1 || number == AAX::Property::checkedValue2) && descriptionHost == nullptr
        && ! acceptedWithoutDescriptionHost (value))
        return AAX_ERROR_PROPERTY_UNDEFINED;

    if (mapV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return mapV1->addProperty (number, value);
}

AAX_Result AAX_VPropertyMap::addPointerProperty (int32_t number, const void* value)
{
    if (mapV3 != nullptr)
        return mapV3->addPointerProperty (number, value);

    // Local storage covers just this range, bounds included, and adding a number again replaces
    // its pointer. Only the pointer is kept, so its target must outlive its use.
    if (number < AAX::Property::firstLocalPointer || number > AAX::Property::lastLocalPointer)
        return AAX_ERROR_UNIMPLEMENTED;

    localPointerProperties[number] = value;
    return AAX_SUCCESS;
}

AAX_Result AAX_VPropertyMap::addPointerPropertyAlternative (int32_t number, const void* value)
{
    return addPointerProperty (number, value);
}

AAX_Result AAX_VPropertyMap::removeProperty (int32_t number)
{
    if (mapV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return mapV1->removeProperty (number);
}

AAX_Result AAX_VPropertyMap::unusedOperation7 (int32_t number, int32_t value)
{
    if (mapV2 == nullptr)
        return AAX_ERROR_UNIMPLEMENTED;

    return mapV2->method6 (number, value);
}

bool AAX_VPropertyMap::unusedOperation8 (int32_t number) const
{
    if (mapV2 == nullptr)
        return false;

    return mapV2->method7 (number) != 0;
}

// Answers the newest interface held, without adding a reference, so the pointer may be used only
// as long as this map holds it.
IACFUnknown* AAX_VPropertyMap::hostInterface() const
{
    if (mapV3 != nullptr)
        return mapV3;

    if (mapV2 != nullptr)
        return mapV2;

    return mapV1;
}
