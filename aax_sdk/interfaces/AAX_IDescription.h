/*
 * Forms a chain of factories for describing a plug-in: a collection makes effect descriptors, an
 * effect descriptor makes component descriptors, and all three make property maps. The work is
 * then handed back upwards: a component is filled with fields and procedures and passed to
 * registerComponent, and the finished effect goes to registerEffect under its identifier. The
 * collection also leads to the description host, where features are looked up, so that a
 * description can depend on what the host supports. The interfaces hold no data themselves.
 */
#pragma once

#include "aax_sdk/interfaces/AAX_IPropertyMap.h"
#include "aax_sdk/interfaces/ACFBase.h"

#include <cstdint>

// What the plug-in's description entry sees of the host while it describes its effects. Objects a
// create operation returns belong to the object that made them, unless said otherwise.

class AAX_IPropertyMap;

class AAX_IFeatureInfo
{
public:
    // The caller of acquireFeatureInfo deletes the object through this interface, so the
    // destructor has to be virtual for the delete to reach the implementation.
    virtual ~AAX_IFeatureInfo() = default;

    // The return value speaks about the call, not about the feature; the level itself comes back
    // through the pointer.
    virtual AAX_Result querySupportLevel (int32_t* level) const = 0;
    // A map of the feature's properties; the caller deletes it.
    virtual AAX_IPropertyMap* acquireProperties() = 0;
    virtual const acfUID* featureIdentifier() const = 0;
};

class AAX_IDescriptionHost
{
public:
    virtual ~AAX_IDescriptionHost() = default;

    // Null when the host does not know the feature; the caller deletes the object.
    virtual AAX_IFeatureInfo* acquireFeatureInfo (const acfUID& feature) const = 0;
};

class AAX_IComponentDescriptor
{
public:
    virtual ~AAX_IComponentDescriptor() = default;

    virtual AAX_Result unusedOperation1() = 0;
    virtual AAX_Result addAudioInputField (uint32_t fieldIndex) = 0;
    virtual AAX_Result addAudioOutputField (uint32_t fieldIndex) = 0;
    virtual AAX_Result addBufferLengthField (uint32_t fieldIndex) = 0;
    virtual AAX_Result unusedOperation5 (uint32_t fieldIndex) = 0;
    virtual AAX_Result unusedOperation6 (uint32_t fieldIndex) = 0;
    virtual AAX_Result addSideChainInputField (uint32_t fieldIndex) = 0;
    // fieldIndex and packetSize are the counterparts of the index and size given to
    // AAX_IController::postPacket when data is sent to this field, so both sides have to agree on
    // them.
    virtual AAX_Result addDataPortField (uint32_t fieldIndex, uint32_t packetSize, int32_t portKind) = 0;
    virtual AAX_Result addAuxOutputStem (uint32_t fieldIndex, int32_t stemFormat, const char* name) = 0;
    virtual AAX_Result addPrivateDataField (uint32_t fieldIndex, int32_t dataSize, int32_t options) = 0;
    virtual AAX_Result unusedOperation11 (uint32_t fieldIndex, uint32_t value) = 0;
    virtual AAX_Result unusedOperation12 (uint32_t fieldIndex, uint32_t value) = 0;
    // meterIds is an array of meterCount identifiers, so a stereo pair of meters passes two
    // identifiers and a count of 2.
    virtual AAX_Result addMeterField (uint32_t fieldIndex, const uint32_t* meterIds, uint32_t meterCount) = 0;
    // The mask has one bit for each of the sixteen MIDI channels, so 0xFFFF selects them all.
    virtual AAX_Result addMidiNode (uint32_t fieldIndex, int32_t nodeKind, const char* name, uint16_t channelMask) = 0;
    virtual AAX_Result unusedOperation15() = 0;
    virtual AAX_IPropertyMap* createPropertyMap() = 0;
    // The source is left unchanged, and the copy belongs to this descriptor, so the caller does
    // not delete it.
    virtual AAX_IPropertyMap* duplicatePropertyMap (const AAX_IPropertyMap* source) = 0;
    virtual AAX_Result addNativeProcessProc (void* processProc, const AAX_IPropertyMap* properties, void* instanceInitProc,
                                             void* backgroundProc, uint32_t* procId) = 0;
    // Code for the TI chips has no address in this process, so its procedures are given by file
    // and symbol name where addNativeProcessProc takes pointers.
    virtual AAX_Result addTiProcessProc (const char* dllFileName, const char* processProcName, const AAX_IPropertyMap* properties,
                                         const char* instanceInitProcName, const char* backgroundProcName, uint32_t* procId) = 0;
    // The procedures come from the map itself, under numbers such as nativeProcessProc (36) and
    // tiProcessProc (40). procIds must have room for capacity identifiers.
    virtual AAX_Result addProcessProcs (const AAX_IPropertyMap* properties, uint32_t* procIds, int32_t capacity) = 0;
};

class AAX_IEffectDescriptor
{
public:
    virtual ~AAX_IEffectDescriptor() = default;

    virtual AAX_IComponentDescriptor* createComponentDescriptor() = 0;
    virtual AAX_Result registerComponent (const AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result appendName (const char* name) = 0;
    // As this is a bit mask, one call can carry several categories joined with a bitwise OR.
    virtual AAX_Result appendCategory (uint32_t categoryBits) = 0;
    virtual AAX_Result unusedOperation5 (uint32_t value, const char* text) = 0;
    // The void pointer drops the procedure's type, so selector alone tells which signature it has;
    // a mismatched pair still compiles.
    virtual AAX_Result registerProcPointer (void* procedure, uint32_t selector) = 0;
    virtual AAX_IPropertyMap* createPropertyMap() = 0;
    virtual AAX_Result storeProperties (const AAX_IPropertyMap* properties) = 0;
    virtual AAX_Result unusedOperation9 (int32_t kind, const char* text) = 0;
    virtual AAX_Result registerMeter (uint32_t meterId, const char* name, const AAX_IPropertyMap* properties) = 0;
    virtual AAX_Result unusedOperation11 (uint32_t value, const char* text) = 0;
};

class AAX_ICollection
{
public:
    virtual ~AAX_ICollection() = default;

    virtual AAX_IEffectDescriptor* createEffectDescriptor() = 0;
    virtual AAX_Result registerEffect (const char* effectId, const AAX_IEffectDescriptor* effect) = 0;
    virtual AAX_Result storeManufacturerName (const char* name) = 0;
    virtual AAX_Result appendPackageName (const char* name) = 0;
    virtual AAX_Result storePackageVersion (uint32_t version) = 0;
    virtual AAX_IPropertyMap* createPropertyMap() = 0;
    virtual AAX_Result storeProperties (const AAX_IPropertyMap* properties) = 0;
    // The overload pair passes constness on: a const collection yields a const host, which is
    // still enough for acquireFeatureInfo.
    virtual AAX_IDescriptionHost* descriptionHost() = 0;
    virtual const AAX_IDescriptionHost* descriptionHost() const = 0;
    virtual IACFUnknown* hostDefinitionInterface() const = 0;
};
