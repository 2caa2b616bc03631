/*
 * Declares the host objects that a running plug-in calls: a controller for stream facts and
 * packets, page table copies, the transport, parameter automation and the window that holds the
 * editor. Nearly all answers are written through pointers while the return value reports success,
 * so a result must be checked before the output is used. Newer features sit in later versions of
 * an interface, and a caller queries for the version it needs and must cope when the host lacks
 * it. The declarations hold no state of their own, and their order has to match the host's tables
 * exactly.
 */
#pragma once

#include "aax_sdk/interfaces/ACFBase.h"

#include <type_traits>

// The host's run-time objects, as the host lays out their method tables (see
// AAX_IACFDescription.h for the conventions). Parameter identifiers are zero-terminated texts.

// A view size as the host reads it: the height first.
struct AAX_Point
{
    // The member order is part of the binary layout: AAX_Point { 300, 400 } is 300 high and 400
    // wide. Swapping the members would still compile and would exchange the two sides of every
    // editor.
    float vert = 0.0f;
    float horz = 0.0f;
};

// The typed methods are the ones meant for use. Those called method plus a number only hold a
// position, and their void pointer says nothing about the host's real parameters.
class AAX_IACFController : public IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL method3 (void* argument) = 0;                                          // 3
    // A float holds the common rates exactly, for example 44100 and 192000, since whole numbers up
    // to 16777216 fit without rounding.
    virtual ACFRESULT ACF_CALL getSampleRate (float* sampleRate) const = 0;                           // 4
    virtual ACFRESULT ACF_CALL getInputStemFormat (int32_t* stemFormat) const = 0;                    // 5
    virtual ACFRESULT ACF_CALL getOutputStemFormat (int32_t* stemFormat) const = 0;                   // 6
    virtual ACFRESULT ACF_CALL method7 (void* argument) = 0;                                          // 7
    virtual ACFRESULT ACF_CALL method8 (void* argument) = 0;                                          // 8
    virtual ACFRESULT ACF_CALL method9 (void* argument) = 0;                                          // 9
    // Counted in samples, so a delay known in seconds has to be multiplied by the sample rate
    // first: 0.01 s at 48000 gives 480. The same delay needs a new figure when the rate differs.
    virtual ACFRESULT ACF_CALL setSignalLatency (int32_t samples) = 0;                                // 10
    virtual ACFRESULT ACF_CALL method11 (void* argument) = 0;                                         // 11
    // The field index is the one registered with addDataInPort, and size should agree with the
    // packetSize given there. The data is untyped, so the compiler cannot detect a packet of the
    // wrong structure.
    virtual ACFRESULT ACF_CALL postPacket (uint32_t fieldIndex, const void* data, uint32_t size) = 0; // 12
    virtual ACFRESULT ACF_CALL method13 (void* argument) = 0;                                         // 13
    virtual ACFRESULT ACF_CALL method14 (void* argument) = 0;                                         // 14
    virtual ACFRESULT ACF_CALL method15 (void* argument) = 0;                                         // 15
    virtual ACFRESULT ACF_CALL method16 (void* argument) = 0;                                         // 16
    virtual ACFRESULT ACF_CALL method17 (void* argument) = 0;                                         // 17
    virtual ACFRESULT ACF_CALL method18 (void* argument) = 0;                                         // 18
    virtual ACFRESULT ACF_CALL method19 (void* argument) = 0;                                         // 19

protected:
    ~AAX_IACFController() = default;
};

// Contributes only placeholders, yet has to stay in the chain: without its four positions
// queryHostFlag would move from 25 to 21.
class AAX_IACFController_V2 : public AAX_IACFController
{
public:
    virtual ACFRESULT ACF_CALL method20 (void* argument, uint32_t first, uint32_t second) = 0; // 20
    virtual ACFRESULT ACF_CALL method21 (void* argument) = 0;                                  // 21
    virtual ACFRESULT ACF_CALL method22 (int32_t* result, void* argument) = 0;                 // 22
    virtual ACFRESULT ACF_CALL method23 (void* argument) = 0;                                  // 23

protected:
    ~AAX_IACFController_V2() = default;
};

class AAX_IACFController_V3 : public AAX_IACFController_V2
{
public:
    virtual ACFRESULT ACF_CALL method24 (void* argument) = 0;         // 24
    // Available only from this version on, so a caller needs a fallback for a host whose
    // controller does not answer the query for it.
    virtual ACFRESULT ACF_CALL queryHostFlag (bool* value) const = 0; // 25

protected:
    ~AAX_IACFController_V3() = default;
};

// Copies of the host's control-surface page tables; each form fills the table given last.
class AAX_IACFPageTableController : public IACFUnknown
{
public:
    // Const because the controller is only read; the copy goes into the table object that the
    // caller passes as an identity.
    virtual ACFRESULT ACF_CALL copyPageTable (uint32_t tableType, int32_t tableSize, IACFUnknown* table) const = 0; // 3
    // Names an effect explicitly, where copyPageTable has no such parameter.
    virtual ACFRESULT ACF_CALL copyPageTableOfEffect (const char* effectId, uint32_t tableType, int32_t tableSize,
                                                      IACFUnknown* table) const = 0; // 4

protected:
    ~AAX_IACFPageTableController() = default;
};

// Repeats both copy forms with a layout added, which makes four in all: with or without an effect
// identifier, and with or without a layout.
class AAX_IACFPageTableController_V2 : public AAX_IACFPageTableController
{
public:
    virtual ACFRESULT ACF_CALL copyPageTableOfLayout (uint32_t tableType, int32_t tableSize, const char* layout,
                                                      IACFUnknown* table) const = 0; // 5
    // Both effectId and layout are const char pointers, so exchanging them compiles without a
    // warning; the effect comes first and the layout after the size.
    virtual ACFRESULT ACF_CALL copyPageTableOfEffectLayout (const char* effectId, uint32_t tableType, int32_t tableSize, const char* layout,
                                                            IACFUnknown* table) const = 0; // 6

protected:
    ~AAX_IACFPageTableController_V2() = default;
};

// Consists of placeholders throughout. The type serves to identify and pass on a host page table,
// not to edit one through these declarations.
class AAX_IACFPageTable : public IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL method3 (void* argument) = 0;  // 3
    virtual ACFRESULT ACF_CALL method4 (void* argument) = 0;  // 4
    virtual ACFRESULT ACF_CALL method5 (void* argument) = 0;  // 5
    virtual ACFRESULT ACF_CALL method6 (void* argument) = 0;  // 6
    virtual ACFRESULT ACF_CALL method7 (void* argument) = 0;  // 7
    virtual ACFRESULT ACF_CALL method8 (void* argument) = 0;  // 8
    virtual ACFRESULT ACF_CALL method9 (void* argument) = 0;  // 9
    virtual ACFRESULT ACF_CALL method10 (void* argument) = 0; // 10
    virtual ACFRESULT ACF_CALL method11 (void* argument) = 0; // 11

protected:
    ~AAX_IACFPageTable() = default;
};

// Continues the placeholders up to position 19, so that the length of the table still agrees with
// the host's version.
class AAX_IACFPageTable_V2 : public AAX_IACFPageTable
{
public:
    virtual ACFRESULT ACF_CALL method12 (void* argument) = 0; // 12
    virtual ACFRESULT ACF_CALL method13 (void* argument) = 0; // 13
    virtual ACFRESULT ACF_CALL method14 (void* argument) = 0; // 14
    virtual ACFRESULT ACF_CALL method15 (void* argument) = 0; // 15
    virtual ACFRESULT ACF_CALL method16 (void* argument) = 0; // 16
    virtual ACFRESULT ACF_CALL method17 (void* argument) = 0; // 17
    virtual ACFRESULT ACF_CALL method18 (void* argument) = 0; // 18
    virtual ACFRESULT ACF_CALL method19 (void* argument) = 0; // 19

protected:
    ~AAX_IACFPageTable_V2() = default;
};

class AAX_IACFTransport : public IACFUnknown
{
public:
    // In beats per minute: 120 means 0.5 s for each beat, which is 24000 samples at a rate of
    // 48000.
    virtual ACFRESULT ACF_CALL getCurrentTempo (double* bpm) const = 0;                                                // 3
    virtual ACFRESULT ACF_CALL getCurrentMeter (int32_t* numerator, int32_t* denominator) const = 0;                   // 4
    virtual ACFRESULT ACF_CALL isTransportPlaying (bool* playing) const = 0;                                           // 5
    virtual ACFRESULT ACF_CALL getCurrentTickPosition (int64_t* ticks) const = 0;                                      // 6
    // The loop bounds are in ticks, like getCurrentTickPosition and unlike the sample positions,
    // so they can be compared with a sample count only after conversion.
    virtual ACFRESULT ACF_CALL getCurrentLoopPosition (bool* looping, int64_t* startTick, int64_t* endTick) const = 0; // 7
    virtual ACFRESULT ACF_CALL getCurrentSamplePosition (int64_t* samples) const = 0;                                  // 8
    // The placeholders here are const like their neighbours, so an implementing class must repeat
    // the const or its method will not override them.
    virtual ACFRESULT ACF_CALL method9 (void* argument) const = 0;                                                     // 9
    virtual ACFRESULT ACF_CALL method10 (void* argument) const = 0;                                                    // 10
    virtual ACFRESULT ACF_CALL method11 (void* argument) const = 0;                                                    // 11
    virtual ACFRESULT ACF_CALL method12 (void* argument) const = 0;                                                    // 12

protected:
    ~AAX_IACFTransport() = default;
};

// The further sample position and the frame rate need this version; code that holds only the first
// version must manage with getCurrentSamplePosition.
class AAX_IACFTransport_V2 : public AAX_IACFTransport
{
public:
    virtual ACFRESULT ACF_CALL getPlayingSamplePosition (int64_t* samples) const = 0;        // 13
    // The rate is an int32_t, so a fractional one such as 29.97 cannot appear as frames per
    // second; the number is a code to be looked up.
    virtual ACFRESULT ACF_CALL getFrameRate (int32_t* frameRate, int64_t* offset) const = 0; // 14
    virtual ACFRESULT ACF_CALL method15 (void* argument) const = 0;                          // 15
    virtual ACFRESULT ACF_CALL method16 (void* argument) const = 0;                          // 16

protected:
    ~AAX_IACFTransport_V2() = default;
};

// A parameter is registered before its other calls and unregistered when it goes away. In between,
// a gesture runs as touch request, set value requests, then release request, all under the same
// identifier.
class AAX_IACFAutomationDelegate : public IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL registerParameter (const char* parameterId) = 0;                      // 3
    virtual ACFRESULT ACF_CALL unregisterParameter (const char* parameterId) = 0;                    // 4
    // Only a request: the value takes effect when the host calls updateParameterNormalizedValue on
    // the parameter object. postCurrentValue, by contrast, reports a value that already applies.
    virtual ACFRESULT ACF_CALL postSetValueRequest (const char* parameterId, double normalized) = 0; // 5
    virtual ACFRESULT ACF_CALL postCurrentValue (const char* parameterId, double normalized) = 0;    // 6
    virtual ACFRESULT ACF_CALL postTouchRequest (const char* parameterId) = 0;                       // 7
    virtual ACFRESULT ACF_CALL postReleaseRequest (const char* parameterId) = 0;                     // 8
    virtual ACFRESULT ACF_CALL method9 (void* argument) = 0;                                         // 9

protected:
    ~AAX_IACFAutomationDelegate() = default;
};

class AAX_IACFViewContainer : public IACFUnknown
{
public:
    // Returned directly and not as a result code. It says what kind of native view getPtr
    // delivers, so it must be consulted before that void pointer is cast.
    virtual int32_t ACF_CALL getType() = 0;                                                                // 3
    virtual void* ACF_CALL getPtr() = 0;                                                                   // 4
    virtual ACFRESULT ACF_CALL getModifiers (uint32_t* modifiers) = 0;                                     // 5
    // The pointer is not const, so the size has to be a variable and not a temporary. The host may
    // refuse, so the editor should adopt the new size only after a successful result.
    virtual ACFRESULT ACF_CALL setViewSize (AAX_Point* size) = 0;                                          // 6
    // Offers the mouse event to the host before the editor acts on it, since the host has its own
    // gestures on parameters. The result tells whether the host took the event; the drag and
    // release calls follow the same pattern.
    virtual ACFRESULT ACF_CALL handleParameterMouseDown (const char* parameterId, uint32_t modifiers) = 0; // 7
    virtual ACFRESULT ACF_CALL handleParameterMouseDrag (const char* parameterId, uint32_t modifiers) = 0; // 8
    virtual ACFRESULT ACF_CALL handleParameterMouseUp (const char* parameterId, uint32_t modifiers) = 0;   // 9

protected:
    ~AAX_IACFViewContainer() = default;
};

class AAX_IACFViewContainer_V2 : public AAX_IACFViewContainer
{
public:
    virtual ACFRESULT ACF_CALL method10 (void* argument) = 0; // 10
    virtual ACFRESULT ACF_CALL method11 (void* argument) = 0; // 11
    virtual ACFRESULT ACF_CALL method12 (void* argument) = 0; // 12

protected:
    ~AAX_IACFViewContainer_V2() = default;
};

// Each line tests the last version of its chain, and a destructor added in a yet later version
// would go unnoticed. Whoever appends a version should therefore name the new class here.
static_assert (! std::has_virtual_destructor_v<AAX_IACFController_V3>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<AAX_IACFPageTableController_V2>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<AAX_IACFPageTable_V2>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<AAX_IACFTransport_V2>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<AAX_IACFAutomationDelegate>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<AAX_IACFViewContainer_V2>, "a destructor would move every host method");
