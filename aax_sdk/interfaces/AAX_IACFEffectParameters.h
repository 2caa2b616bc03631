/*
 * Declares the two objects that a plug-in implements and the host calls: one for parameters and
 * saved state, one for the editor. A parameter is addressed by its text identifier, results leave
 * through pointers and the return value carries only success or failure. State is saved as chunks,
 * which the host enumerates, measures, fetches, restores and compares. In both objects the
 * library's own hooks are declared in a further interface after the last host method, so host
 * calls arrive at the lower positions and the library then calls its hooks on the same object.
 */
#pragma once

#include "aax_sdk/interfaces/AAX.h"
#include "aax_sdk/interfaces/AAX_IACFRuntime.h"
#include "aax_sdk/interfaces/AAX_IString.h"
#include "aax_sdk/interfaces/AAX_SPlugInChunk.h"
#include "aax_sdk/interfaces/ACFBase.h"

#include <cstdint>

// Only pointers to these two types occur below, so declarations are enough and their headers stay
// out of every file that includes this one.
class AAX_IParameter;
class AAX_IPageTable;

using AAX_CParamID = const char*;

// The plug-in's parameter and state object as the host calls it, method by method in table
// order; the trailing comment is each method's position. Later versions only append.
class AAX_IACFEffectParameters : public IACFUnknown
{
public:
    // The host object arrives as a bare identity, so each service wanted from it, such as a
    // controller, has to be asked for by interface.
    virtual AAX_Result ACF_CALL initialize (IACFUnknown* hostObject) = 0;                                                        // 3
    virtual AAX_Result ACF_CALL uninitialize() = 0;                                                                              // 4
    // The data pointer is untyped and its meaning depends on type, so an implementation must test
    // type before it reads anything.
    virtual AAX_Result ACF_CALL notificationReceived (uint32_t type, const void* data, uint32_t size) = 0;                       // 5
    virtual AAX_Result ACF_CALL getNumberOfParameters (int32_t* count) const = 0;                                                // 6
    // Text results go through the AAX_IString interface instead of a std::string, so the two sides
    // need not share a string class or its memory layout.
    virtual AAX_Result ACF_CALL getMasterBypassParameter (AAX_IString* identifier) const = 0;                                    // 7
    virtual AAX_Result ACF_CALL getParameterIsAutomatable (AAX_CParamID id, bool* automatable) const = 0;                        // 8
    virtual AAX_Result ACF_CALL getParameterNumberOfSteps (AAX_CParamID id, int32_t* steps) const = 0;                           // 9
    virtual AAX_Result ACF_CALL getParameterName (AAX_CParamID id, AAX_IString* name) const = 0;                                 // 10
    virtual AAX_Result ACF_CALL getParameterNameOfLength (AAX_CParamID id, AAX_IString* name, int32_t limit) const = 0;          // 11
    // Normalized values in AAX run from 0 to 1, whatever the range or unit the parameter shows to
    // the user.
    virtual AAX_Result ACF_CALL getParameterDefaultNormalizedValue (AAX_CParamID id, double* value) const = 0;                   // 12
    virtual AAX_Result ACF_CALL setParameterDefaultNormalizedValue (AAX_CParamID id, double value) = 0;                          // 13
    virtual AAX_Result ACF_CALL getParameterType (AAX_CParamID id, int32_t* type) const = 0;                                     // 14
    virtual AAX_Result ACF_CALL getParameterOrientation (AAX_CParamID id, int32_t* orientation) const = 0;                       // 15
    virtual AAX_Result ACF_CALL getParameter (AAX_CParamID id, AAX_IParameter** parameter) = 0;                                  // 16
    virtual AAX_Result ACF_CALL getParameterIndex (AAX_CParamID id, int32_t* index) const = 0;                                   // 17
    // Turns a position in the parameter list into the identifier that the other calls expect;
    // getParameterIndex goes the opposite way.
    virtual AAX_Result ACF_CALL getParameterIDFromIndex (int32_t index, AAX_IString* id) const = 0;                              // 18
    virtual AAX_Result ACF_CALL getParameterValueInfo (AAX_CParamID id, int32_t selector, int32_t* value) const = 0;             // 19
    // This and getParameterStringFromValue convert between text and a normalized value supplied by
    // the caller, and both are const: neither is a way to change the parameter.
    // getParameterValueString differs in taking no value, since it is about the parameter's
    // present one.
    virtual AAX_Result ACF_CALL getParameterValueFromString (AAX_CParamID id, double* value, const AAX_IString& text) const = 0; // 20
    virtual AAX_Result ACF_CALL getParameterStringFromValue (AAX_CParamID id, double value, AAX_IString* text,
                                                             int32_t limit) const = 0;                                    // 21
    virtual AAX_Result ACF_CALL getParameterValueString (AAX_CParamID id, AAX_IString* text, int32_t limit) const = 0;    // 22
    virtual AAX_Result ACF_CALL getParameterNormalizedValue (AAX_CParamID id, double* value) const = 0;                   // 23
    // Changing a value takes two steps in AAX: this call asks for the change, and the host later
    // delivers the value to adopt through updateParameterNormalizedValue. Keeping them apart lets
    // automation and control surfaces take part in the decision.
    virtual AAX_Result ACF_CALL setParameterNormalizedValue (AAX_CParamID id, double value) = 0;                          // 24
    // The number is a signed difference, not a position, so a negative delta is meaningful here.
    virtual AAX_Result ACF_CALL setParameterNormalizedRelative (AAX_CParamID id, double delta) = 0;                       // 25
    // Touch and release bracket a gesture: touch comes before the first change and release after
    // the last, so that the host knows when the user holds the control.
    virtual AAX_Result ACF_CALL touchParameter (AAX_CParamID id) = 0;                                                     // 26
    virtual AAX_Result ACF_CALL releaseParameter (AAX_CParamID id) = 0;                                                   // 27
    // A position with a neutral name and an untyped argument. It is pure virtual like the rest, so
    // the implementing class must still define it, and removing it would shift all later methods.
    virtual AAX_Result ACF_CALL hostEntry28 (void* argument) = 0;                                                         // 28
    virtual AAX_Result ACF_CALL updateParameterNormalizedValue (AAX_CParamID id, double value) = 0;                       // 29
    virtual AAX_Result ACF_CALL updateParameterNormalizedRelative (AAX_CParamID id, double delta) = 0;                    // 30
    virtual AAX_Result ACF_CALL sendPendingPackets() = 0;                                                                 // 31
    // The caller owns the memory behind data and states its extent in size; an implementation must
    // not write beyond it.
    virtual AAX_Result ACF_CALL fillFieldData (uint32_t fieldIndex, void* data, uint32_t size) const = 0;                 // 32
    virtual AAX_Result ACF_CALL getNumberOfChunks (int32_t* count) const = 0;                                             // 33
    virtual AAX_Result ACF_CALL getChunkIDFromIndex (int32_t index, uint32_t* chunkId) const = 0;                         // 34
    // Asked before getChunk, because the caller supplies the chunk memory and must know how much
    // to provide. It is not const, so an implementation may build the chunk in order to measure
    // it.
    virtual AAX_Result ACF_CALL getChunkSize (uint32_t chunkId, uint32_t* size) = 0;                                      // 35
    virtual AAX_Result ACF_CALL getChunk (uint32_t chunkId, AAX_SPlugInChunk* chunk) = 0;                                 // 36
    virtual AAX_Result ACF_CALL setChunk (uint32_t chunkId, const AAX_SPlugInChunk* chunk) = 0;                           // 37
    // Equality is reported separately from the result code: a chunk that differs is a successful
    // comparison with equal set to false.
    virtual AAX_Result ACF_CALL compareChunk (const AAX_SPlugInChunk* chunk, bool* equal) = 0;                            // 38
    // A running count of changes: the host compares it with an earlier reading to see whether the
    // state has moved on.
    virtual AAX_Result ACF_CALL getNumberOfChanges (int32_t* changes) const = 0;                                          // 39
    virtual AAX_Result ACF_CALL hostEntry40 (void* argument) = 0;                                                         // 40
    // Both arrays belong to the caller and hold count elements: with count 512, in[0] to in[511]
    // are read and out[0] to out[511] written.
    virtual AAX_Result ACF_CALL getCurveData (uint32_t curveType, const float* in, uint32_t count, float* out) const = 0; // 41
    virtual AAX_Result ACF_CALL hostEntry42 (uint32_t a, uint32_t b, uint32_t c, uint32_t* out) = 0;                      // 42
    virtual AAX_Result ACF_CALL hostEntry43 (void* argument) = 0;                                                         // 43
    virtual AAX_Result ACF_CALL hostEntry44 (void* argument) = 0;                                                         // 44
    virtual AAX_Result ACF_CALL hostEntry45 (void* argument) = 0;                                                         // 45
    virtual AAX_Result ACF_CALL hostEntry46 (void* argument) = 0;                                                         // 46
    virtual AAX_Result ACF_CALL hostEntry47 (void* argument) = 0;                                                         // 47

protected:
    ~AAX_IACFEffectParameters() = default;
};

// Each version from here on adds one method, so a host that knows only an earlier version finds
// everything it uses at unchanged positions.
class AAX_IACFEffectParameters_V2 : public AAX_IACFEffectParameters
{
public:
    virtual AAX_Result ACF_CALL getCurveDataMeterIds (uint32_t curveType, uint32_t* xMeter, uint32_t* yMeter) const = 0; // 48

protected:
    ~AAX_IACFEffectParameters_V2() = default;
};

class AAX_IACFEffectParameters_V3 : public AAX_IACFEffectParameters_V2
{
public:
    virtual AAX_Result ACF_CALL getCurveDataDisplayRange (uint32_t curveType, float* xMin, float* xMax, float* yMin,
                                                          float* yMax) const = 0; // 49

protected:
    ~AAX_IACFEffectParameters_V3() = default;
};

class AAX_IACFEffectParameters_V4 : public AAX_IACFEffectParameters_V3
{
public:
    // Const although a table gets edited: the changes go into the host's table, not into this
    // object. The table comes as a bare identity, whereas the hook fillPageTable works on the
    // library's AAX_IPageTable.
    virtual AAX_Result ACF_CALL updatePageTable (uint32_t tableType, int32_t pageSize, void* unused,
                                                 IACFUnknown* hostPageTable) const = 0; // 50

protected:
    ~AAX_IACFEffectParameters_V4() = default;
};

// The library's side of the parameter object: the plug-in's hooks follow the host's methods. They
// sit in an interface of their own so that nothing the implementing class adds (its destructor,
// the object base's overrides) can come before them in the table.
class AAX_IEffectParameters : public AAX_IACFEffectParameters_V4
{
public:
    // The hooks lack ACF_CALL because library code calls them, not the host, so they need no fixed
    // binary calling convention.
    virtual AAX_Result fillPageTable (uint32_t tableType, int32_t pageSize, AAX_IPageTable* table) const = 0; // 51
    virtual AAX_Result initializeEffect() = 0;                                                                // 52

protected:
    ~AAX_IEffectParameters() = default;
};

// The plug-in's editor object as the host calls it.
class AAX_IACFEffectGUI : public IACFUnknown
{
public:
    virtual AAX_Result ACF_CALL initialize (IACFUnknown* hostObject) = 0;                                  // 3
    virtual AAX_Result ACF_CALL uninitialize() = 0;                                                        // 4
    virtual AAX_Result ACF_CALL notificationReceived (uint32_t type, const void* data, uint32_t size) = 0; // 5
    virtual AAX_Result ACF_CALL setViewContainer (IACFUnknown* container) = 0;                             // 6
    // AAX_Point stores the height first, so fill the members by name and not in the usual width,
    // height order.
    virtual AAX_Result ACF_CALL getViewSize (AAX_Point* size) const = 0;                                   // 7
    virtual AAX_Result ACF_CALL hostEntry8 (void* argument) = 0;                                           // 8
    virtual AAX_Result ACF_CALL hostEntry9 (void* argument) = 0;                                           // 9
    // Concerns one parameter, while the hook updateAllParameters refreshes the editor as a whole.
    virtual AAX_Result ACF_CALL parameterUpdated (AAX_CParamID id) = 0;                                    // 10
    virtual AAX_Result ACF_CALL hostEntry11 (void* argument) = 0;                                          // 11
    virtual AAX_Result ACF_CALL setControlHighlight (AAX_CParamID id, bool highlighted, int32_t kind) = 0; // 12

protected:
    ~AAX_IACFEffectGUI() = default;
};

// The library's side of the editor object: the steps the subclass supplies, after the host's.
class AAX_IEffectGUI : public AAX_IACFEffectGUI
{
public:
    // The four hooks return void, so a step that fails has no result code to give back. An
    // exception thrown in one must be caught in the host-called method above it before it reaches
    // the host.
    virtual void createViewContents() = 0;  // 13
    virtual void createViewContainer() = 0; // 14
    virtual void deleteViewContainer() = 0; // 15
    virtual void updateAllParameters() = 0; // 16

protected:
    ~AAX_IEffectGUI() = default;
};

namespace AAX
{
// The controls chunk: every chunked parameter's value.
constexpr uint32_t controlsChunkId = 0x656C636B; // 'elck'
constexpr const char* controlsChunkName = "Complete Controls State";
// Compare identifiers by their characters, not by address: a caller may pass an equal text stored
// elsewhere. At 14 characters this one fits within maxIdentifierLength.
constexpr const char* masterBypassId = "MasterBypassID";
constexpr const char* previewId = "PreviewID";
// Has the width of the type argument of notificationReceived, against which such a code is tested.
constexpr uint32_t notificationPreviewState = 0x41535076; // 'ASPv'
constexpr int32_t masterBypassPort = 3;
// Identifiers the host keeps, in characters; longer ones are cut to this.
constexpr size_t maxIdentifierLength = 31;
} // namespace AAX
