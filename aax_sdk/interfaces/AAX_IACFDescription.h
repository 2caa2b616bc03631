/*
 * Declares the abstract interfaces through which a plug-in describes itself to the host before any
 * processing runs. Control goes down three levels: a collection receives effect descriptors, an
 * effect descriptor receives component descriptors, and a component descriptor receives its fields
 * and the procedures that work on them. Property maps accompany each level and are handed over as
 * plain IACFUnknown pointers, while the description host answers feature questions in the same
 * way. There is no state or code here: the order of the virtual declarations is the whole
 * contract, so a method may only be appended in a new version, not inserted, moved or removed.
 */
#pragma once

#include "aax_sdk/interfaces/ACFBase.h"

#include <type_traits>

// The host's description objects, as the host lays out their method tables: positions 0 to 2 are
// the identity, each later version repeats the one before and continues the numbering. Positions
// nothing here calls keep a placeholder so that the ones after them stay where the host has them.

// A property map: numbered 32-bit values and pointers.
class AAX_IACFPropertyMap : public IACFUnknown
{
public:
    // The return is a found flag, not an ACFRESULT, so it reads the other way round from a result
    // code where 0 means success. The value itself comes back through the pointer.
    virtual int32_t ACF_CALL getProperty (int32_t number, int32_t* value) const = 0; // 3: non-zero when found
    virtual ACFRESULT ACF_CALL addProperty (int32_t number, int32_t value) = 0;      // 4
    virtual ACFRESULT ACF_CALL removeProperty (int32_t number) = 0;                  // 5

protected:
    // Protected, so deleting an object through an interface pointer does not compile, and
    // non-virtual, so it takes no position in the method table. Every interface below repeats this
    // pattern for the same two reasons.
    ~AAX_IACFPropertyMap() = default;
};

// Exists only to occupy positions 6 and 7. Without it the pointer methods of the next version
// would land at 6 and 7 instead of 8 and 9, and calls would reach the wrong host functions.
class AAX_IACFPropertyMap_V2 : public AAX_IACFPropertyMap
{
public:
    virtual ACFRESULT ACF_CALL method6 (int32_t number, int32_t value) = 0; // 6
    virtual int32_t ACF_CALL method7 (int32_t number) const = 0;            // 7

protected:
    ~AAX_IACFPropertyMap_V2() = default;
};

class AAX_IACFPropertyMap_V3 : public AAX_IACFPropertyMap_V2
{
public:
    // Pointers need methods of their own because a 64-bit address does not fit in the int32_t that
    // getProperty and addProperty carry. As with getProperty, the return is an int32_t and not an
    // ACFRESULT.
    virtual int32_t ACF_CALL getPointerProperty (int32_t number, const void** value) const = 0; // 8
    virtual ACFRESULT ACF_CALL addPointerProperty (int32_t number, const void* value) = 0;      // 9

protected:
    ~AAX_IACFPropertyMap_V3() = default;
};

// What the plug-in registers its effects in.
class AAX_IACFEffectDescriptor;

// Positions 3 to 6 are declared without parameters purely to hold their places, so the first
// usable method is addEffect at 7.
class AAX_IACFCollection : public IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL method3() = 0;                                                          // 3
    virtual ACFRESULT ACF_CALL method4() = 0;                                                          // 4
    virtual ACFRESULT ACF_CALL method5() = 0;                                                          // 5
    virtual ACFRESULT ACF_CALL method6() = 0;                                                          // 6
    // The identifier names the effect from outside the descriptor; the descriptor object carries
    // everything else about it.
    virtual ACFRESULT ACF_CALL addEffect (const char* effectId, AAX_IACFEffectDescriptor* effect) = 0; // 7
    virtual ACFRESULT ACF_CALL setManufacturerName (const char* name) = 0;                             // 8
    virtual ACFRESULT ACF_CALL addPackageName (const char* name) = 0;                                  // 9
    virtual ACFRESULT ACF_CALL setPackageVersion (uint32_t version) = 0;                               // 10
    // The parameter is the bare identity, so the receiver has to ask the object for the property
    // map version it understands. The same holds for the other properties parameters in these
    // interfaces.
    virtual ACFRESULT ACF_CALL setProperties (IACFUnknown* properties) = 0;                            // 11

protected:
    ~AAX_IACFCollection() = default;
};

// Answers questions about the host's features.
class AAX_IACFDescriptionHost : public IACFUnknown
{
public:
    // 3: an identity that answers the feature-information interface.
    virtual ACFRESULT ACF_CALL acquireFeatureProperties (const acfUID& feature, IACFUnknown** featureOut) = 0;

protected:
    ~AAX_IACFDescriptionHost() = default;
};

// Reached in two steps: acquireFeatureProperties returns an identity, which must then be queried
// for this interface.
class AAX_IACFFeatureInfo : public IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL supportLevel (int32_t* level) const = 0;          // 3
    // Writes an identity as well, so one more query for a property map is needed before a property
    // can be read.
    virtual ACFRESULT ACF_CALL acquireProperties (IACFUnknown** properties) = 0; // 4

protected:
    ~AAX_IACFFeatureInfo() = default;
};

// addComponent needs the name before the class is defined further down; a pointer parameter is
// content with the declaration.
class AAX_IACFComponentDescriptor;

class AAX_IACFEffectDescriptor : public IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL addComponent (AAX_IACFComponentDescriptor* component) = 0;                             // 3
    virtual ACFRESULT ACF_CALL addName (const char* name) = 0;                                                        // 4
    virtual ACFRESULT ACF_CALL addCategory (uint32_t categoryBits) = 0;                                               // 5
    virtual ACFRESULT ACF_CALL method6 (uint32_t value, const char* text) = 0;                                        // 6
    // The void pointer removes type checking: the compiler accepts a function of the wrong
    // signature, so procedure and selector must be matched by hand.
    virtual ACFRESULT ACF_CALL addProcPointer (void* procedure, uint32_t selector) = 0;                               // 7
    virtual ACFRESULT ACF_CALL setProperties (IACFUnknown* properties) = 0;                                           // 8
    virtual ACFRESULT ACF_CALL method9 (int32_t kind, const char* text) = 0;                                          // 9
    virtual ACFRESULT ACF_CALL addMeterDescription (uint32_t meterId, const char* name, IACFUnknown* properties) = 0; // 10

protected:
    ~AAX_IACFEffectDescriptor() = default;
};

// An object that offers only the first version has a table ending at position 10, so position 11
// may be used only after a query for this version has succeeded.
class AAX_IACFEffectDescriptor_V2 : public AAX_IACFEffectDescriptor
{
public:
    virtual ACFRESULT ACF_CALL method11 (uint32_t value, const char* text) = 0; // 11

protected:
    ~AAX_IACFEffectDescriptor_V2() = default;
};

class AAX_IACFComponentDescriptor : public IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL method3() = 0;                                                                                   // 3
    virtual ACFRESULT ACF_CALL method4() = 0;                                                                                   // 4
    virtual ACFRESULT ACF_CALL addAudioIn (uint32_t fieldIndex) = 0;                                                            // 5
    virtual ACFRESULT ACF_CALL addAudioOut (uint32_t fieldIndex) = 0;                                                           // 6
    virtual ACFRESULT ACF_CALL addAudioBufferLength (uint32_t fieldIndex) = 0;                                                  // 7
    virtual ACFRESULT ACF_CALL method8 (uint32_t fieldIndex) = 0;                                                               // 8
    virtual ACFRESULT ACF_CALL method9 (uint32_t fieldIndex) = 0;                                                               // 9
    virtual ACFRESULT ACF_CALL addSideChainIn (uint32_t fieldIndex) = 0;                                                        // 10
    // The run-time counterpart is AAX_IACFController::postPacket, which addresses data by field
    // index and passes a size with it.
    virtual ACFRESULT ACF_CALL addDataInPort (uint32_t fieldIndex, uint32_t packetSize, int32_t portKind) = 0;                  // 11
    virtual ACFRESULT ACF_CALL addAuxOutputStem (uint32_t fieldIndex, int32_t stemFormat, const char* name) = 0;                // 12
    virtual ACFRESULT ACF_CALL addPrivateData (uint32_t fieldIndex, int32_t dataSize, int32_t options) = 0;                     // 13
    virtual ACFRESULT ACF_CALL method14 (uint32_t fieldIndex, uint32_t value) = 0;                                              // 14
    virtual ACFRESULT ACF_CALL addMidiNode (uint32_t fieldIndex, int32_t nodeKind, const char* name, uint32_t channelMask) = 0; // 15
    // 16: registers the native process procedure; writes its identifier.
    virtual ACFRESULT ACF_CALL addProcessProc_Native (void* processProc, IACFUnknown* properties, void* instanceInitProc,
                                                      void* backgroundProc, uint32_t* procId) = 0;
    // 17: registers the procedure of a separate processor by library file name and entry name.
    virtual ACFRESULT ACF_CALL addProcessProc_TI (const char* dllFileName, const char* processProcName, IACFUnknown* properties,
                                                  const char* instanceInitProcName, const char* backgroundProcName, uint32_t* procId) = 0;
    // Pointer and count belong together: with meterCount 2 the array must hold meterIds[0] and
    // meterIds[1].
    virtual ACFRESULT ACF_CALL addMeters (uint32_t fieldIndex, const uint32_t* meterIds, uint32_t meterCount) = 0; // 18

protected:
    ~AAX_IACFComponentDescriptor() = default;
};

class AAX_IACFComponentDescriptor_V2 : public AAX_IACFComponentDescriptor
{
public:
    virtual ACFRESULT ACF_CALL method19 (uint32_t fieldIndex, uint32_t value) = 0; // 19

protected:
    ~AAX_IACFComponentDescriptor_V2() = default;
};

// The terminator of the identifier list written by addProcessProcs needs room too: two procedures
// take three entries, the two identifiers and the closing 0.
class AAX_IACFComponentDescriptor_V3 : public AAX_IACFComponentDescriptor_V2
{
public:
    // 20: registers every procedure the properties name; identifiers are written 0-terminated.
    virtual ACFRESULT ACF_CALL addProcessProcs (IACFUnknown* properties, uint32_t* procIds, int32_t capacity) = 0;

protected:
    ~AAX_IACFComponentDescriptor_V3() = default;
};

// Testing the last version covers the earlier ones, since a virtual destructor in a base makes the
// destructor of each derived class virtual. The checks do not notice reordered methods; only the
// position comments guard against that.
static_assert (! std::has_virtual_destructor_v<AAX_IACFPropertyMap_V3>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<AAX_IACFCollection>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<AAX_IACFEffectDescriptor_V2>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<AAX_IACFComponentDescriptor_V3>, "a destructor would move every host method");
