/*
 * Carries the plug-in's description of a component over to the host's own descriptor object, which
 * is held through one pointer for each of three interface versions. Fields, procedures and
 * property maps come in through the AAX_IComponentDescriptor operations, and hostInterfaceV1 gives
 * access to the host object behind them. Procedures can be handed over as a whole map or, on hosts
 * without that ability, one by one.
 */
#pragma once

#include "aax_sdk/interfaces/AAX_IACFDescription.h"
#include "aax_sdk/interfaces/AAX_IDescription.h"

#include <set>

// The set below stores only pointers, so a forward declaration is enough here; code that deletes
// the maps needs the full type.
class AAX_VPropertyMap;

// One processing component of an effect, as the host's component descriptor in each version.
class AAX_VComponentDescriptor : public AAX_IComponentDescriptor
{
public:
    // May throw ACF::nullPointer when the host's factory query succeeds without a factory.
    explicit AAX_VComponentDescriptor (IACFUnknown* host);
    // Maps from createPropertyMap and duplicatePropertyMap are deleted with the descriptor, so
    // pointers to them must not be used afterwards.
    ~AAX_VComponentDescriptor() override;

    // A copy would hold the same raw host pointers and the same owned maps, and both destructors
    // would then clean up the same objects.
    AAX_VComponentDescriptor (const AAX_VComponentDescriptor&) = delete;
    AAX_VComponentDescriptor& operator= (const AAX_VComponentDescriptor&) = delete;

    AAX_Result unusedOperation1() override;
    AAX_Result addAudioInputField (uint32_t fieldIndex) override;
    AAX_Result addAudioOutputField (uint32_t fieldIndex) override;
    AAX_Result addBufferLengthField (uint32_t fieldIndex) override;
    AAX_Result unusedOperation5 (uint32_t fieldIndex) override;
    AAX_Result unusedOperation6 (uint32_t fieldIndex) override;
    AAX_Result addSideChainInputField (uint32_t fieldIndex) override;
    AAX_Result addDataPortField (uint32_t fieldIndex, uint32_t packetSize, int32_t portKind) override;
    AAX_Result addAuxOutputStem (uint32_t fieldIndex, int32_t stemFormat, const char* name) override;
    AAX_Result addPrivateDataField (uint32_t fieldIndex, int32_t dataSize, int32_t options) override;
    AAX_Result unusedOperation11 (uint32_t fieldIndex, uint32_t value) override;
    AAX_Result unusedOperation12 (uint32_t fieldIndex, uint32_t value) override;
    AAX_Result addMeterField (uint32_t fieldIndex, const uint32_t* meterIds, uint32_t meterCount) override;
    AAX_Result addMidiNode (uint32_t fieldIndex, int32_t nodeKind, const char* name, uint16_t channelMask) override;
    AAX_Result unusedOperation15() override;
    AAX_IPropertyMap* createPropertyMap() override;
    AAX_IPropertyMap* duplicatePropertyMap (const AAX_IPropertyMap* source) override;
    AAX_Result addNativeProcessProc (void* processProc, const AAX_IPropertyMap* properties, void* instanceInitProc, void* backgroundProc,
                                     uint32_t* procId) override;
    AAX_Result addTiProcessProc (const char* dllFileName, const char* processProcName, const AAX_IPropertyMap* properties,
                                 const char* instanceInitProcName, const char* backgroundProcName, uint32_t* procId) override;
    AAX_Result addProcessProcs (const AAX_IPropertyMap* properties, uint32_t* procIds, int32_t capacity) override;

    // Registers the procedures a property map names, one host call each, for hosts that cannot
    // take the whole map at once.
    AAX_Result ManuallyAddProcessProcs (const AAX_IPropertyMap& properties, uint32_t* procIds, int32_t capacity);

    // Hands out the stored pointer without adding a reference. It is null if construction obtained
    // no host descriptor.
    AAX_IACFComponentDescriptor* hostInterfaceV1() const noexcept { return descriptorV1; }

private:
    IACFUnknown* host = nullptr;
    AAX_IACFComponentDescriptor* descriptorV1 = nullptr;
    // Stays null when the host lacks this version, and the same goes for descriptorV3, so each
    // needs its own test before a call.
    AAX_IACFComponentDescriptor_V2* descriptorV2 = nullptr;
    AAX_IACFComponentDescriptor_V3* descriptorV3 = nullptr;
    // The maps this descriptor owns; a set holds each address once, so no map is deleted twice.
    std::set<AAX_VPropertyMap*> propertyMaps;
};
