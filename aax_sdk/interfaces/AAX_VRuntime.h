/*
 * Declares the wrappers that let plug-in code reach the host's controller, transport, automation,
 * page-table and view-container objects through the library's own abstract interfaces. Each
 * wrapper holds raw interface pointers, one per host version, that start as null and so also
 * record what the host offers. The controller is the source of page tables too: its
 * createPageTable overloads answer an AAX_IPageTable, and it keeps page-table interfaces and an
 * object factory besides its own versions. No wrapper can be copied, since a copy would hold the
 * same host pointers without references of its own.
 */
#pragma once

#include "aax_sdk/interfaces/AAX_IACFRuntime.h"
#include "aax_sdk/interfaces/AAX_IAutomationDelegate.h"
#include "aax_sdk/interfaces/AAX_IController.h"
#include "aax_sdk/interfaces/AAX_IPageTable.h"
#include "aax_sdk/interfaces/AAX_ITransport.h"
#include "aax_sdk/interfaces/AAX_IViewContainer.h"

// The host's run-time interfaces in each version it offers. Each wrapper queries the identity it
// is given for every version it knows; a call whose version is missing answers a fixed result.

class AAX_VController : public AAX_IController
{
public:
    explicit AAX_VController (IACFUnknown* identity);
    ~AAX_VController() override;

    AAX_VController (const AAX_VController&) = delete;
    AAX_VController& operator= (const AAX_VController&) = delete;

    AAX_Result unusedOperation1 (void* argument) override;
    // The value comes back through the pointer and the return is only a status. Check the status
    // before using the value, because a host without the needed version yields nothing but the
    // fixed result.
    AAX_Result querySampleRate (float* sampleRate) const override;
    AAX_Result queryInputStemFormat (int32_t* stemFormat) const override;
    AAX_Result queryOutputStemFormat (int32_t* stemFormat) const override;
    AAX_Result unusedOperation5 (void* argument) override;
    AAX_Result unusedOperation6 (void* argument) override;
    AAX_Result unusedOperation7 (void* argument) override;
    AAX_Result setSignalLatency (int32_t samples) override;
    AAX_Result unusedOperation9 (void* argument) override;
    AAX_Result postPacket (uint32_t fieldIndex, const void* data, uint32_t size) override;
    AAX_Result unusedOperation11 (void* argument) override;
    AAX_Result unusedOperation12 (void* argument, uint32_t first, uint32_t second) override;
    AAX_Result unusedOperation13 (void* argument) override;
    AAX_Result unusedOperation14 (void* argument) override;
    AAX_Result unusedOperation15 (void* argument) override;
    AAX_Result unusedOperation16 (void* argument) override;
    AAX_Result unusedOperation17 (void* argument) override;
    AAX_Result unusedOperation18 (void* argument) override;
    AAX_Result unusedOperation19 (void* argument) override;
    AAX_Result unusedOperation20 (void* argument) override;
    AAX_Result unusedOperation21 (int32_t* result, void* argument) override;
    AAX_Result unusedOperation22 (void* argument) override;
    AAX_Result unusedOperation23 (void* argument) override;
    AAX_Result queryHostFlag (bool* value) const override;
    // The two three-argument forms differ in where the string stands: createPageTable ("id", 1, 2)
    // picks the one that starts with the effect identifier, createPageTable (1, 2, "layout") the
    // one that ends with the layout. A literal 0 converts to a number and to a null pointer alike,
    // so three zeros would be ambiguous.
    AAX_IPageTable* createPageTable (uint32_t tableType, int32_t tableSize) const override;
    AAX_IPageTable* createPageTable (const char* effectId, uint32_t tableType, int32_t tableSize) const override;
    AAX_IPageTable* createPageTable (uint32_t tableType, int32_t tableSize, const char* layout) const override;
    AAX_IPageTable* createPageTable (const char* effectId, uint32_t tableType, int32_t tableSize, const char* layout) const override;

private:
    // A template, so that a caller can pass a lambda of its own type without wrapping it; the
    // forwarding reference binds to temporaries and named callables alike. The body must be
    // visible wherever a new callable type is used, or the link fails.
    template <typename Fill>
    AAX_IPageTable* copyPageTable (bool formPresent, Fill&& fill) const;

    // The initializers set every pointer to null before the constructor body runs, so a version
    // whose query is never made or leaves its pointer alone still reads as missing.
    AAX_IACFController* controllerV1 = nullptr;
    AAX_IACFController_V2* controllerV2 = nullptr;
    AAX_IACFController_V3* controllerV3 = nullptr;
    // Page tables have interface identifiers separate from the controller's, so a controller
    // version that is present says nothing about these two; test the pointer that a call really
    // uses.
    AAX_IACFPageTableController* pageTableControllerV1 = nullptr;
    AAX_IACFPageTableController_V2* pageTableControllerV2 = nullptr;
    // Creates host objects by class identifier, where the pointers above are interfaces for calls
    // on the host.
    IACFObjectFactory* factory = nullptr;
};

class AAX_VTransport : public AAX_ITransport
{
public:
    explicit AAX_VTransport (IACFUnknown* identity);
    ~AAX_VTransport() override;

    AAX_VTransport (const AAX_VTransport&) = delete;
    AAX_VTransport& operator= (const AAX_VTransport&) = delete;

    // The queries are const because they leave the wrapper's own pointers unchanged; the const
    // says nothing about the host's state, which can differ from one call to the next.
    AAX_Result queryTempo (double* bpm) const override;
    AAX_Result queryMeter (int32_t* numerator, int32_t* denominator) const override;
    AAX_Result queryIsPlaying (bool* playing) const override;
    AAX_Result queryTickPosition (int64_t* ticks) const override;
    AAX_Result queryLoop (bool* looping, int64_t* startTick, int64_t* endTick) const override;
    AAX_Result querySamplePosition (int64_t* samples) const override;
    AAX_Result unusedOperation7 (void* argument) const override;
    AAX_Result unusedOperation8 (void* argument) const override;
    AAX_Result unusedOperation9 (void* argument) const override;
    AAX_Result unusedOperation10 (void* argument) const override;
    AAX_Result queryPlayingSamplePosition (int64_t* samples) const override;
    AAX_Result queryFrameRate (int32_t* frameRate, int64_t* offset) const override;
    AAX_Result unusedOperation13 (void* argument) const override;
    AAX_Result unusedOperation14 (void* argument) const override;

private:
    // Version 2 is a separate pointer with its own identifier, so a host that answers only version
    // 1 keeps the calls that need no more than that.
    AAX_IACFTransport* transportV1 = nullptr;
    AAX_IACFTransport_V2* transportV2 = nullptr;
};

class AAX_VAutomationDelegate : public AAX_IAutomationDelegate
{
public:
    explicit AAX_VAutomationDelegate (IACFUnknown* identity);
    ~AAX_VAutomationDelegate() override;

    AAX_VAutomationDelegate (const AAX_VAutomationDelegate&) = delete;
    AAX_VAutomationDelegate& operator= (const AAX_VAutomationDelegate&) = delete;

    AAX_Result registerParameter (const char* parameterId) override;
    AAX_Result unregisterParameter (const char* parameterId) override;
    // This call and the next are const, unlike the other operations here, so they can be made
    // through a const delegate.
    AAX_Result requestValueChange (const char* parameterId, double normalizedValue) const override;
    AAX_Result reportCurrentValue (const char* parameterId, double normalizedValue) const override;
    AAX_Result touchParameter (const char* parameterId) override;
    AAX_Result releaseParameter (const char* parameterId) override;
    AAX_Result unusedOperation7 (void* argument) override;

private:
    AAX_IACFAutomationDelegate* delegateV1 = nullptr;
};

class AAX_VPageTable : public AAX_IPageTable
{
public:
    explicit AAX_VPageTable (IACFUnknown* identity);
    ~AAX_VPageTable() override;

    AAX_VPageTable (const AAX_VPageTable&) = delete;
    AAX_VPageTable& operator= (const AAX_VPageTable&) = delete;

    // All seventeen operations share one shape and take an untyped pointer, so the compiler
    // catches neither a wrong argument type nor a call to the wrong number.
    AAX_Result operation1 (void* argument) override;
    AAX_Result operation2 (void* argument) override;
    AAX_Result operation3 (void* argument) override;
    AAX_Result operation4 (void* argument) override;
    AAX_Result operation5 (void* argument) override;
    AAX_Result operation6 (void* argument) override;
    AAX_Result operation7 (void* argument) override;
    AAX_Result operation8 (void* argument) override;
    AAX_Result operation9 (void* argument) override;
    AAX_Result operation10 (void* argument) override;
    AAX_Result operation11 (void* argument) override;
    AAX_Result operation12 (void* argument) override;
    AAX_Result operation13 (void* argument) override;
    AAX_Result operation14 (void* argument) override;
    AAX_Result operation15 (void* argument) override;
    AAX_Result operation16 (void* argument) override;
    AAX_Result operation17 (void* argument) override;

private:
    AAX_IACFPageTable* tableV1 = nullptr;
    AAX_IACFPageTable_V2* tableV2 = nullptr;
};

// Never gives back the references its queries took: the host hands the container over for the
// editor's lifetime and may count on them.
class AAX_VViewContainer : public AAX_IViewContainer
{
public:
    explicit AAX_VViewContainer (IACFUnknown* identity);
    ~AAX_VViewContainer() override;

    AAX_VViewContainer (const AAX_VViewContainer&) = delete;
    AAX_VViewContainer& operator= (const AAX_VViewContainer&) = delete;

    // This query and the next return their value directly, with no room for a status, so a missing
    // host interface can show only as a particular value.
    int32_t queryContainerType() override;
    void* queryNativeView() override;
    AAX_Result queryModifiers (uint32_t* modifiers) override;
    // The size is passed by non-const pointer and can be changed by the call, so read it again
    // afterwards.
    AAX_Result requestViewSize (AAX_Point* size) override;
    AAX_Result forwardParameterMouseDown (const char* parameterId, uint32_t modifiers) override;
    AAX_Result forwardParameterMouseDrag (const char* parameterId, uint32_t modifiers) override;
    AAX_Result forwardParameterMouseUp (const char* parameterId, uint32_t modifiers) override;
    AAX_Result unusedOperation8 (void* argument) override;
    AAX_Result unusedOperation9 (void* argument) override;
    AAX_Result unusedOperation10 (void* argument) override;

private:
    // The reference behind each pointer outlives the wrapper, so every further wrapper over the
    // same container adds references that stay.
    AAX_IACFViewContainer* containerV1 = nullptr;
    AAX_IACFViewContainer_V2* containerV2 = nullptr;
};
