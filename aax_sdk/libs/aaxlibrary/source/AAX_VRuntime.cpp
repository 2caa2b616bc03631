/*
 * Wraps the controller, transport, automation, page table and view container objects of a host in
 * classes that can be called whatever interface versions it offers. The constructors query the
 * versions they know and keep null for those not answered; after that nearly every method is one
 * AAX_FORWARD, which holds the return statement and tests the pointer at each call. For the
 * controller and the transport a missing first version gives AAX_ERROR_NULL_OBJECT and a missing
 * later one AAX_ERROR_UNIMPLEMENTED. The controller also makes page table wrappers, through
 * copyPageTable.
 */
#include "aax_sdk/interfaces/AAX_VRuntime.h"
#include "ACFQuery.h"

using AAX::Acf::query;
using AAX::Acf::release;

// Forwards to a host interface version, or answers `missing` when the host lacks it.
#define AAX_FORWARD(version, call, missing) return (version) != nullptr ? (version)->call : (missing)

//==============================================================================
AAX_VController::AAX_VController (IACFUnknown* identity)
{
    // The members must already be null when this returns early, since the methods and the
    // destructor test them.
    if (identity == nullptr)
        return;

    controllerV1 = query<AAX_IACFController> (identity, AAX::Ids::controllerV1);
    controllerV2 = query<AAX_IACFController_V2> (identity, AAX::Ids::controllerV2);
    controllerV3 = query<AAX_IACFController_V3> (identity, AAX::Ids::controllerV3);
    pageTableControllerV1 = query<AAX_IACFPageTableController> (identity, AAX::Ids::pageTableControllerV1);
    pageTableControllerV2 = query<AAX_IACFPageTableController_V2> (identity, AAX::Ids::pageTableControllerV2);
    // Without a factory only page tables are missing.
    factory = query<IACFObjectFactory> (identity, AAX::Ids::objectFactory);
}

AAX_VController::~AAX_VController()
{
    // Gives back the one reference that each successful query took. Null members are skipped by
    // release, so a host with only some versions needs no special case.
    release (factory);
    release (pageTableControllerV2);
    release (pageTableControllerV1);
    release (controllerV3);
    release (controllerV2);
    release (controllerV1);
}

AAX_Result AAX_VController::unusedOperation1 (void* a) { AAX_FORWARD (controllerV1, method3 (a), AAX_ERROR_NULL_OBJECT); }
// The host writes the rate straight into sampleRate. Without controllerV1 the variable is left as
// it was, so the caller must look at the result before using it.
AAX_Result AAX_VController::querySampleRate (float* sampleRate) const
{
    AAX_FORWARD (controllerV1, getSampleRate (sampleRate), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VController::queryInputStemFormat (int32_t* stemFormat) const
{
    AAX_FORWARD (controllerV1, getInputStemFormat (stemFormat), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VController::queryOutputStemFormat (int32_t* stemFormat) const
{
    AAX_FORWARD (controllerV1, getOutputStemFormat (stemFormat), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VController::unusedOperation5 (void* a) { AAX_FORWARD (controllerV1, method7 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VController::unusedOperation6 (void* a) { AAX_FORWARD (controllerV1, method8 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VController::unusedOperation7 (void* a) { AAX_FORWARD (controllerV1, method9 (a), AAX_ERROR_NULL_OBJECT); }
// The count goes to the host as given, zero and negative values included, and is not remembered
// here; whether it was accepted shows only in the result.
AAX_Result AAX_VController::setSignalLatency (int32_t samples)
{
    AAX_FORWARD (controllerV1, setSignalLatency (samples), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VController::unusedOperation9 (void* a) { AAX_FORWARD (controllerV1, method11 (a), AAX_ERROR_NULL_OBJECT); }

// No copy of the packet is made here: data and size go through unchanged, so data must stay valid
// at least until the call returns.
AAX_Result AAX_VController::postPacket (uint32_t fieldIndex, const void* data, uint32_t size)
{
    AAX_FORWARD (controllerV1, postPacket (fieldIndex, data, size), AAX_ERROR_NULL_OBJECT);
}

// The short form of unusedOperation12: both reach method20, here with zero for the two numbers.
AAX_Result AAX_VController::unusedOperation11 (void* a) { AAX_FORWARD (controllerV2, method20 (a, 0, 0), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VController::unusedOperation12 (void* a, uint32_t first, uint32_t second)
{
    AAX_FORWARD (controllerV2, method20 (a, first, second), AAX_ERROR_UNIMPLEMENTED);
}
AAX_Result AAX_VController::unusedOperation13 (void* a) { AAX_FORWARD (controllerV1, method13 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VController::unusedOperation14 (void* a) { AAX_FORWARD (controllerV1, method14 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VController::unusedOperation15 (void* a) { AAX_FORWARD (controllerV1, method15 (a), AAX_ERROR_NULL_OBJECT); }
// The host's method numbers do not follow the order of these operations: 16, 17 and 18 go to
// methods 18, 16 and 17. Renumbering them to match would call different host methods.
AAX_Result AAX_VController::unusedOperation16 (void* a) { AAX_FORWARD (controllerV1, method18 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VController::unusedOperation17 (void* a) { AAX_FORWARD (controllerV1, method16 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VController::unusedOperation18 (void* a) { AAX_FORWARD (controllerV1, method17 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VController::unusedOperation19 (void* a) { AAX_FORWARD (controllerV1, method19 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VController::unusedOperation20 (void* a) { AAX_FORWARD (controllerV2, method21 (a), AAX_ERROR_UNIMPLEMENTED); }

AAX_Result AAX_VController::unusedOperation21 (int32_t* result, void* a)
{
    if (controllerV2 != nullptr)
        return controllerV2->method22 (result, a);

    // AAX_FORWARD would leave the output untouched. Here the caller finds 0 in result when
    // controllerV2 is missing, and a null result is tolerated on this path.
    if (result != nullptr)
        *result = 0;

    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result AAX_VController::unusedOperation22 (void* a) { AAX_FORWARD (controllerV2, method23 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VController::unusedOperation23 (void* a) { AAX_FORWARD (controllerV3, method24 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VController::queryHostFlag (bool* value) const
{
    AAX_FORWARD (controllerV3, queryHostFlag (value), AAX_ERROR_UNIMPLEMENTED);
}

// Shared by the four createPageTable overloads: makes a host table, lets fill copy into it and
// wraps it. formPresent says whether the controller interface that fill dereferences exists, so it
// must be tested before fill runs. Null comes back when that interface is missing, no table could
// be made or fill fails; otherwise the caller owns the new wrapper.
template <typename Fill>
AAX_IPageTable* AAX_VController::copyPageTable (bool formPresent, Fill&& fill) const
{
    if (! formPresent)
        return nullptr;

    IACFUnknown* table = nullptr;

    // The table is requested by its V2 identity, so a factory that cannot provide that version
    // gives no copy at all. Resetting table after a failure keeps a pointer left by the failed
    // call from being used or released.
    if (factory == nullptr
        || factory->createInstance (AAX::Ids::pageTableClass, nullptr, AAX::Ids::pageTableV2, reinterpret_cast<void**> (&table)) != ACF::ok)
        table = nullptr;

    AAX_IPageTable* copy = nullptr;

    // The order matters to the host: fill is called first, with null when no table was made, and
    // its answer then has no effect on the outcome.
    if (fill (table) == ACF::ok && table != nullptr)
        copy = new AAX_VPageTable (table);

    // AAX_VPageTable took its own references in its constructor, so the reference from the
    // creation is given back whether or not a copy was made.
    release (table);
    return copy;
}

// The lambda can capture by reference because copyPageTable calls it before returning and does not
// keep it.
AAX_IPageTable* AAX_VController::createPageTable (uint32_t tableType, int32_t tableSize) const
{
    return copyPageTable (pageTableControllerV1 != nullptr,
                          [&] (IACFUnknown* table) { return pageTableControllerV1->copyPageTable (tableType, tableSize, table); });
}

AAX_IPageTable* AAX_VController::createPageTable (const char* effectId, uint32_t tableType, int32_t tableSize) const
{
    return copyPageTable (pageTableControllerV1 != nullptr, [&] (IACFUnknown* table)
                          { return pageTableControllerV1->copyPageTableOfEffect (effectId, tableType, tableSize, table); });
}

// A layout needs pageTableControllerV2. A host with only the first version gives null here, even
// where the overloads without a layout succeed.
AAX_IPageTable* AAX_VController::createPageTable (uint32_t tableType, int32_t tableSize, const char* layout) const
{
    return copyPageTable (pageTableControllerV2 != nullptr, [&] (IACFUnknown* table)
                          { return pageTableControllerV2->copyPageTableOfLayout (tableType, tableSize, layout, table); });
}

AAX_IPageTable* AAX_VController::createPageTable (const char* effectId, uint32_t tableType, int32_t tableSize, const char* layout) const
{
    return copyPageTable (pageTableControllerV2 != nullptr, [&] (IACFUnknown* table)
                          { return pageTableControllerV2->copyPageTableOfEffectLayout (effectId, tableType, tableSize, layout, table); });
}

//==============================================================================
AAX_VTransport::AAX_VTransport (IACFUnknown* identity)
    : transportV1 (query<AAX_IACFTransport> (identity, AAX::Ids::transportV1)),
      transportV2 (query<AAX_IACFTransport_V2> (identity, AAX::Ids::transportV2))
{
}

// Each pointer holds a reference of its own, even when both versions are the same host object, so
// both are released.
AAX_VTransport::~AAX_VTransport()
{
    release (transportV2);
    release (transportV1);
}

// The tempo reaches bpm only through the host call, and the result tells whether that worked. The
// same holds for the other transport queries: no output argument is preset here.
AAX_Result AAX_VTransport::queryTempo (double* bpm) const { AAX_FORWARD (transportV1, getCurrentTempo (bpm), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VTransport::queryMeter (int32_t* n, int32_t* d) const
{
    AAX_FORWARD (transportV1, getCurrentMeter (n, d), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VTransport::queryIsPlaying (bool* playing) const
{
    AAX_FORWARD (transportV1, isTransportPlaying (playing), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VTransport::queryTickPosition (int64_t* ticks) const
{
    AAX_FORWARD (transportV1, getCurrentTickPosition (ticks), AAX_ERROR_NULL_OBJECT);
}

AAX_Result AAX_VTransport::queryLoop (bool* looping, int64_t* startTick, int64_t* endTick) const
{
    AAX_FORWARD (transportV1, getCurrentLoopPosition (looping, startTick, endTick), AAX_ERROR_NULL_OBJECT);
}

AAX_Result AAX_VTransport::querySamplePosition (int64_t* samples) const
{
    AAX_FORWARD (transportV1, getCurrentSamplePosition (samples), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VTransport::unusedOperation7 (void* a) const { AAX_FORWARD (transportV1, method9 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VTransport::unusedOperation8 (void* a) const { AAX_FORWARD (transportV1, method10 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VTransport::unusedOperation9 (void* a) const { AAX_FORWARD (transportV1, method11 (a), AAX_ERROR_NULL_OBJECT); }
AAX_Result AAX_VTransport::unusedOperation10 (void* a) const { AAX_FORWARD (transportV1, method12 (a), AAX_ERROR_NULL_OBJECT); }
// Comes from transportV2 and does not fall back to querySamplePosition. A caller that can use that
// position instead must ask for it on AAX_ERROR_UNIMPLEMENTED.
AAX_Result AAX_VTransport::queryPlayingSamplePosition (int64_t* samples) const
{
    AAX_FORWARD (transportV2, getPlayingSamplePosition (samples), AAX_ERROR_UNIMPLEMENTED);
}
AAX_Result AAX_VTransport::queryFrameRate (int32_t* frameRate, int64_t* offset) const
{
    AAX_FORWARD (transportV2, getFrameRate (frameRate, offset), AAX_ERROR_UNIMPLEMENTED);
}
AAX_Result AAX_VTransport::unusedOperation13 (void* a) const { AAX_FORWARD (transportV2, method15 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VTransport::unusedOperation14 (void* a) const { AAX_FORWARD (transportV2, method16 (a), AAX_ERROR_UNIMPLEMENTED); }

//==============================================================================
AAX_VAutomationDelegate::AAX_VAutomationDelegate (IACFUnknown* identity)
    : delegateV1 (query<AAX_IACFAutomationDelegate> (identity, AAX::Ids::automationDelegateV1))
{
}

AAX_VAutomationDelegate::~AAX_VAutomationDelegate() { release (delegateV1); }

AAX_Result AAX_VAutomationDelegate::registerParameter (const char* id)
{
    AAX_FORWARD (delegateV1, registerParameter (id), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VAutomationDelegate::unregisterParameter (const char* id)
{
    AAX_FORWARD (delegateV1, unregisterParameter (id), AAX_ERROR_NULL_OBJECT);
}
// Passes n on as it is: no clamping or scaling takes place, so the caller must already have it in
// the range the host expects.
AAX_Result AAX_VAutomationDelegate::requestValueChange (const char* id, double n) const
{
    AAX_FORWARD (delegateV1, postSetValueRequest (id, n), AAX_ERROR_NULL_OBJECT);
}
// The arguments match those of requestValueChange but the host call differs, so swapping the two
// still compiles and silently changes what the host is told.
AAX_Result AAX_VAutomationDelegate::reportCurrentValue (const char* id, double n) const
{
    AAX_FORWARD (delegateV1, postCurrentValue (id, n), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VAutomationDelegate::touchParameter (const char* id)
{
    AAX_FORWARD (delegateV1, postTouchRequest (id), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VAutomationDelegate::releaseParameter (const char* id)
{
    AAX_FORWARD (delegateV1, postReleaseRequest (id), AAX_ERROR_NULL_OBJECT);
}
AAX_Result AAX_VAutomationDelegate::unusedOperation7 (void* a) { AAX_FORWARD (delegateV1, method9 (a), AAX_ERROR_NULL_OBJECT); }

//==============================================================================
AAX_VPageTable::AAX_VPageTable (IACFUnknown* identity)
    : tableV1 (query<AAX_IACFPageTable> (identity, AAX::Ids::pageTableV1)),
      tableV2 (query<AAX_IACFPageTable_V2> (identity, AAX::Ids::pageTableV2))
{
}

AAX_VPageTable::~AAX_VPageTable()
{
    release (tableV2);
    release (tableV1);
}

// The host method number is the operation number plus 2, so operation1 calls method3 and
// operation9 calls method11. A missing tableV1 answers AAX_ERROR_UNIMPLEMENTED, not
// AAX_ERROR_NULL_OBJECT as in the controller.
AAX_Result AAX_VPageTable::operation1 (void* a) { AAX_FORWARD (tableV1, method3 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation2 (void* a) { AAX_FORWARD (tableV1, method4 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation3 (void* a) { AAX_FORWARD (tableV1, method5 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation4 (void* a) { AAX_FORWARD (tableV1, method6 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation5 (void* a) { AAX_FORWARD (tableV1, method7 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation6 (void* a) { AAX_FORWARD (tableV1, method8 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation7 (void* a) { AAX_FORWARD (tableV1, method9 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation8 (void* a) { AAX_FORWARD (tableV1, method10 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation9 (void* a) { AAX_FORWARD (tableV1, method11 (a), AAX_ERROR_UNIMPLEMENTED); }
// The numbering runs on without a gap while the interface changes to tableV2, so a table of the
// first version alone refuses operation10 to operation17.
AAX_Result AAX_VPageTable::operation10 (void* a) { AAX_FORWARD (tableV2, method12 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation11 (void* a) { AAX_FORWARD (tableV2, method13 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation12 (void* a) { AAX_FORWARD (tableV2, method14 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation13 (void* a) { AAX_FORWARD (tableV2, method15 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation14 (void* a) { AAX_FORWARD (tableV2, method16 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation15 (void* a) { AAX_FORWARD (tableV2, method17 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation16 (void* a) { AAX_FORWARD (tableV2, method18 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VPageTable::operation17 (void* a) { AAX_FORWARD (tableV2, method19 (a), AAX_ERROR_UNIMPLEMENTED); }

//==============================================================================
AAX_VViewContainer::AAX_VViewContainer (IACFUnknown* identity)
    : containerV1 (query<AAX_IACFViewContainer> (identity, AAX::Ids::viewContainerV1)),
      containerV2 (query<AAX_IACFViewContainer_V2> (identity, AAX::Ids::viewContainerV2))
{
}

AAX_VViewContainer::~AAX_VViewContainer()
{
    // Dropped, not released (see the class comment).
    containerV2 = nullptr;
    containerV1 = nullptr;
}

// Returns the type itself and no result code, so a missing containerV1 shows only as 0.
int32_t AAX_VViewContainer::queryContainerType() { AAX_FORWARD (containerV1, getType(), 0); }
// Null means either no container or a host that returned null. The caller cannot tell which, and
// must test the pointer before using it as a view.
void* AAX_VViewContainer::queryNativeView() { AAX_FORWARD (containerV1, getPtr(), nullptr); }
AAX_Result AAX_VViewContainer::queryModifiers (uint32_t* modifiers)
{
    AAX_FORWARD (containerV1, getModifiers (modifiers), AAX_ERROR_UNIMPLEMENTED);
}
// Nothing was asked of a host without the container: not a success.
AAX_Result AAX_VViewContainer::requestViewSize (AAX_Point* size) { AAX_FORWARD (containerV1, setViewSize (size), AAX_ERROR_UNIMPLEMENTED); }
// The host's result is passed back unchanged. Without a container the answer is
// AAX_ERROR_UNIMPLEMENTED, so a caller must not take the event as handled merely because it was
// forwarded.
AAX_Result AAX_VViewContainer::forwardParameterMouseDown (const char* id, uint32_t m)
{
    AAX_FORWARD (containerV1, handleParameterMouseDown (id, m), AAX_ERROR_UNIMPLEMENTED);
}
AAX_Result AAX_VViewContainer::forwardParameterMouseDrag (const char* id, uint32_t m)
{
    AAX_FORWARD (containerV1, handleParameterMouseDrag (id, m), AAX_ERROR_UNIMPLEMENTED);
}
AAX_Result AAX_VViewContainer::forwardParameterMouseUp (const char* id, uint32_t m)
{
    AAX_FORWARD (containerV1, handleParameterMouseUp (id, m), AAX_ERROR_UNIMPLEMENTED);
}
// From here on containerV2 is needed, with no fallback to containerV1.
AAX_Result AAX_VViewContainer::unusedOperation8 (void* a) { AAX_FORWARD (containerV2, method10 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VViewContainer::unusedOperation9 (void* a) { AAX_FORWARD (containerV2, method11 (a), AAX_ERROR_UNIMPLEMENTED); }
AAX_Result AAX_VViewContainer::unusedOperation10 (void* a) { AAX_FORWARD (containerV2, method12 (a), AAX_ERROR_UNIMPLEMENTED); }
