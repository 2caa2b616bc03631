/*
 * Wraps the host's component descriptor, which collects a component's context fields and its
 * processing procedures. Field calls are passed straight to the first interface version, while
 * newer versions are looked up once in the constructor and may be absent. Registering procedures
 * has two routes: a host with the third version takes the whole property map at once, otherwise
 * the procedures are read from the map and registered one by one. Property maps made here belong
 * to the descriptor and live until it is destroyed.
 */
#include "aax_sdk/interfaces/AAX_VComponentDescriptor.h"
#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"
#include "aax_sdk/interfaces/AAX_VPropertyMap.h"
#include "ACFQuery.h"

#include <vector>

using AAX::Acf::query;
using AAX::Acf::release;

AAX_VComponentDescriptor::AAX_VComponentDescriptor (IACFUnknown* hostIn) : host (hostIn)
{
    if (host == nullptr)
        return;

    host->AddRef();

    try
    {
        descriptorV1 =
            AAX::Acf::create<AAX_IACFComponentDescriptor> (host, AAX::Ids::componentDescriptorClass, AAX::Ids::componentDescriptorV1);
    }
    catch (...)
    {
        // A throwing constructor gets no destructor call, so the host reference taken above is
        // returned here before the exception goes on.
        release (host);
        throw;
    }

    // The newer versions are asked of the same host object, not created separately, so all three
    // pointers describe one component. Either may stay null on a host that lacks it, and the
    // methods that use them check for that.
    descriptorV2 = query<AAX_IACFComponentDescriptor_V2> (descriptorV1, AAX::Ids::componentDescriptorV2);
    descriptorV3 = query<AAX_IACFComponentDescriptor_V3> (descriptorV1, AAX::Ids::componentDescriptorV3);
}

AAX_VComponentDescriptor::~AAX_VComponentDescriptor()
{
    // The maps go while the host interfaces are still held; after them the interfaces are released
    // in the reverse order of their acquisition, with the host itself last.
    for (auto* m : propertyMaps)
        delete m;

    release (descriptorV3);
    release (descriptorV2);
    release (descriptorV1);
    release (host);
}

AAX_Result AAX_VComponentDescriptor::unusedOperation1()
{
    return descriptorV1 != nullptr ? descriptorV1->method3() : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addAudioInputField (uint32_t fieldIndex)
{
    return descriptorV1 != nullptr ? descriptorV1->addAudioIn (fieldIndex) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addAudioOutputField (uint32_t fieldIndex)
{
    return descriptorV1 != nullptr ? descriptorV1->addAudioOut (fieldIndex) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addBufferLengthField (uint32_t fieldIndex)
{
    return descriptorV1 != nullptr ? descriptorV1->addAudioBufferLength (fieldIndex) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::unusedOperation5 (uint32_t fieldIndex)
{
    return descriptorV1 != nullptr ? descriptorV1->method8 (fieldIndex) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::unusedOperation6 (uint32_t fieldIndex)
{
    return descriptorV1 != nullptr ? descriptorV1->method9 (fieldIndex) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addSideChainInputField (uint32_t fieldIndex)
{
    return descriptorV1 != nullptr ? descriptorV1->addSideChainIn (fieldIndex) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addDataPortField (uint32_t fieldIndex, uint32_t packetSize, int32_t portKind)
{
    return descriptorV1 != nullptr ? descriptorV1->addDataInPort (fieldIndex, packetSize, portKind) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addAuxOutputStem (uint32_t fieldIndex, int32_t stemFormat, const char* name)
{
    return descriptorV1 != nullptr ? descriptorV1->addAuxOutputStem (fieldIndex, stemFormat, name) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addPrivateDataField (uint32_t fieldIndex, int32_t dataSize, int32_t options)
{
    return descriptorV1 != nullptr ? descriptorV1->addPrivateData (fieldIndex, dataSize, options) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::unusedOperation11 (uint32_t fieldIndex, uint32_t value)
{
    // This call exists only from the second version on, so a host without it answers
    // AAX_ERROR_UNIMPLEMENTED, unlike the AAX_ERROR_NULL_OBJECT given when the basic descriptor is
    // absent.
    return descriptorV2 != nullptr ? descriptorV2->method19 (fieldIndex, value) : AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result AAX_VComponentDescriptor::unusedOperation12 (uint32_t fieldIndex, uint32_t value)
{
    return descriptorV1 != nullptr ? descriptorV1->method14 (fieldIndex, value) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addMeterField (uint32_t fieldIndex, const uint32_t* meterIds, uint32_t meterCount)
{
    return descriptorV1 != nullptr ? descriptorV1->addMeters (fieldIndex, meterIds, meterCount) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::addMidiNode (uint32_t fieldIndex, int32_t nodeKind, const char* name, uint16_t channelMask)
{
    return descriptorV1 != nullptr ? descriptorV1->addMidiNode (fieldIndex, nodeKind, name, channelMask) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VComponentDescriptor::unusedOperation15()
{
    return descriptorV1 != nullptr ? descriptorV1->method4() : AAX_ERROR_NULL_OBJECT;
}

AAX_IPropertyMap* AAX_VComponentDescriptor::createPropertyMap()
{
    auto* map = AAX_VPropertyMap::create (host);

    // The descriptor keeps the map for deletion in its destructor, so the caller must not delete
    // it. A failed creation is passed on as null and not stored.
    if (map != nullptr)
        propertyMaps.insert (map);

    return map;
}

// The copy comes from createPropertyMap and so belongs to this descriptor. A null source gives an
// empty map, and null comes back only if the map itself could not be created.
AAX_IPropertyMap* AAX_VComponentDescriptor::duplicatePropertyMap (const AAX_IPropertyMap* source)
{
    auto* copy = createPropertyMap();

    if (copy == nullptr || source == nullptr)
        return copy;

    // Both ends of the range are included, and properties numbered outside it are not carried
    // over. Each number is first tried as an integer property and as a pointer property only if
    // that lookup fails, so a number takes one route or the other.
    for (int32_t number = AAX::Property::firstDuplicated; number <= AAX::Property::lastDuplicated; ++number)
    {
        int32_t value = 0;
        const void* pointer = nullptr;

        // A value the copy refuses is left out.
        if (source->getProperty (number, &value))
            copy->addProperty (number, value);
        else if (source->getPointerProperty (number, &pointer))
            copy->addPointerProperty (number, pointer);
    }

    return copy;
}

AAX_Result AAX_VComponentDescriptor::addNativeProcessProc (void* processProc, const AAX_IPropertyMap* properties, void* instanceInitProc,
                                                           void* backgroundProc, uint32_t* procId)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // The host knows nothing of the wrapper class, so it is given the interface held inside the
    // property map.
    return descriptorV1->addProcessProc_Native (processProc, AAX_VPropertyMap::hostInterfaceOf (properties), instanceInitProc,
                                                backgroundProc, procId);
}

AAX_Result AAX_VComponentDescriptor::addTiProcessProc (const char* dllFileName, const char* processProcName,
                                                       const AAX_IPropertyMap* properties, const char* instanceInitProcName,
                                                       const char* backgroundProcName, uint32_t* procId)
{
    if (descriptorV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return descriptorV1->addProcessProc_TI (dllFileName, processProcName, AAX_VPropertyMap::hostInterfaceOf (properties),
                                            instanceInitProcName, backgroundProcName, procId);
}

// Prefers the third version, where the host itself picks the procedures out of the map. Without
// it, ManuallyAddProcessProcs does that work here, which needs both the basic interface and a map
// it can read; if either is null the answer is AAX_ERROR_NULL_OBJECT.
AAX_Result AAX_VComponentDescriptor::addProcessProcs (const AAX_IPropertyMap* properties, uint32_t* procIds, int32_t capacity)
{
    if (descriptorV3 != nullptr)
        return descriptorV3->addProcessProcs (AAX_VPropertyMap::hostInterfaceOf (properties), procIds, capacity);

    if (descriptorV1 != nullptr && properties != nullptr)
        return ManuallyAddProcessProcs (*properties, procIds, capacity);

    return AAX_ERROR_NULL_OBJECT;
}

namespace
{
// Gives null for a property that is absent. A missingTrace text marks the property as expected and
// is traced when it is missing; passing nullptr marks it as optional, so its absence goes
// unreported.
const void* pointerProperty (const AAX_IPropertyMap& properties, int32_t number, const char* missingTrace)
{
    const void* value = nullptr;

    if (! properties.getPointerProperty (number, &value))
    {
        value = nullptr;

        // The text is passed as an argument and not as the format, so a percent sign in it would
        // not be interpreted.
        if (missingTrace != nullptr)
            AAXHostServicesGlobal::trace (AAX::tracePriorityFailure, "%s", missingTrace);
    }

    return value;
}
} // namespace

// Registers up to two procedures, the native one first and then the TI one, depending on which
// selectors the map holds. A map with neither registers nothing and still succeeds. The first
// failure ends the work and is returned, with procIds left unwritten.
AAX_Result AAX_VComponentDescriptor::ManuallyAddProcessProcs (const AAX_IPropertyMap& properties, uint32_t* procIds, int32_t capacity)
{
    int32_t unused = 0;
    // Only the presence of a selector counts, so the value read into unused is ignored. Either of
    // the two native selectors is enough, and both together still lead to a single native
    // registration.
    const bool hasNative = properties.getProperty (AAX::Property::nativeSelector1, &unused)
                           || properties.getProperty (AAX::Property::nativeSelector2, &unused);
    const bool hasTi = properties.getProperty (AAX::Property::tiSelector, &unused);
    std::vector<uint32_t> registered;

    if (hasNative)
    {
        auto* processProc =
            pointerProperty (properties, AAX::Property::nativeProcessProc,
                             "AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for AAX_eProperty_NativeProcessProc");
        auto* instanceInitProc = pointerProperty (properties, AAX::Property::nativeInstanceInitProc, nullptr);
        auto* backgroundProc = pointerProperty (properties, AAX::Property::nativeBackgroundProc, nullptr);

        // Hosts that take procedures one at a time do not know the buffer-length property: give
        // them a copy without it.
        const AAX_IPropertyMap* chosen = &properties;

        if (properties.getProperty (AAX::Property::nativeAudioBufferLength, &unused))
        {
            auto* copy = duplicatePropertyMap (&properties);

            // The copy must have a host interface because that is what addNativeProcessProc passes
            // on. When no usable copy can be made, chosen still points at the caller's map.
            if (copy != nullptr && copy->hostInterface() != nullptr)
            {
                const bool gotPropertySuccess = copy->getProperty (AAX::Property::nativeAudioBufferLength, &unused);
                AAX_REPORT_UNLESS (0 != gotPropertySuccess);

                if (gotPropertySuccess)
                {
                    // The property is removed from the copy only; the caller's map is const and
                    // keeps it.
                    const auto removeNativeAudioBufferLengthResult = copy->removeProperty (AAX::Property::nativeAudioBufferLength);
                    AAX_REPORT_UNLESS (AAX_SUCCESS == removeNativeAudioBufferLengthResult);
                    chosen = copy;
                }
            }
        }

        uint32_t id = 0;
        // The casts are needed because pointer properties are read as const void*, while the
        // procedure parameters are plain void*.
        const auto result = addNativeProcessProc (const_cast<void*> (processProc), chosen, const_cast<void*> (instanceInitProc),
                                                  const_cast<void*> (backgroundProc), &id);

        if (result != AAX_SUCCESS)
            return result;

        registered.push_back (id);
    }

    if (hasTi)
    {
        // TI procedures are given by name, not by address: the pointers stored in these properties
        // are read as C strings and handed on as such.
        auto* dllFileName =
            pointerProperty (properties, AAX::Property::tiDllFileName,
                             "AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for AAX_eProperty_TIDLLFileName");
        auto* processProc =
            pointerProperty (properties, AAX::Property::tiProcessProc,
                             "AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for AAX_eProperty_TIProcessProc");
        auto* instanceInitProc = pointerProperty (properties, AAX::Property::tiInstanceInitProc, nullptr);
        auto* backgroundProc = pointerProperty (properties, AAX::Property::tiBackgroundProc, nullptr);

        uint32_t id = 0;
        const auto result = addTiProcessProc (static_cast<const char*> (dllFileName), static_cast<const char*> (processProc), &properties,
                                              static_cast<const char*> (instanceInitProc), static_cast<const char*> (backgroundProc), &id);

        if (result != AAX_SUCCESS)
            return result;

        registered.push_back (id);
    }

    // A null procIds means the caller does not want the identifiers. Otherwise two registered
    // procedures need a capacity of 3, since 2 >= 2 is refused; with none registered, 1 is enough.
    // Negative capacities are tested first because the cast would turn them into huge sizes. The
    // check comes after registration, so an overflow result does not mean that nothing was
    // registered.
    if (procIds != nullptr)
    {
        // Room is needed for every identifier and the closing 0.
        if (capacity < 0 || registered.size() >= size_t (capacity))
            return AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW;

        for (size_t i = 0; i < registered.size(); ++i)
            procIds[i] = registered[i];

        // The 0 marks the end of the list, as the number of identifiers is not returned
        // separately.
        procIds[registered.size()] = 0;
    }

    return AAX_SUCCESS;
}
