/*
 * Gives the host one object for a plug-in instance's parameters, saved state and pending packets,
 * with one virtual entry for each request. The entries share the protected members below: a
 * registry that owns the parameters, a dispatcher for packets to the processing side, a chunk
 * parser for state records, and pointers to host wrappers that start out null. A subclass changes
 * behaviour by overriding entries. Those answered in this header return a fixed result and neither
 * read their arguments nor write an output.
 */
#pragma once

#include "aax_sdk/interfaces/AAX_CChunkDataParser.h"
#include "aax_sdk/interfaces/AAX_CPacketDispatcher.h"
#include "aax_sdk/interfaces/AAX_IACFEffectParameters.h"
#include "aax_sdk/interfaces/AAX_VRuntime.h"
#include "aax_sdk/interfaces/CACFUnknown.h"

#include <set>
#include <string>

// The host-facing parameter and state object of one plug-in instance. A plug-in derives from it,
// registers its parameters in initializeEffect and replaces the entries it answers itself.
class AAX_CEffectParameters : public AAX_IEffectParameters, public CACFUnknown
{
public:
    AAX_CEffectParameters();
    ~AAX_CEffectParameters() override;

    ACF_FORWARD_IDENTITY_TO_CONTROLLER

    ACFRESULT innerQueryInterface (const acfIID& iid, void** interfaceOut) override;

    AAX_Result ACF_CALL initialize (IACFUnknown* hostObject) override;
    AAX_Result ACF_CALL uninitialize() override;
    AAX_Result ACF_CALL notificationReceived (uint32_t type, const void* data, uint32_t size) override;
    AAX_Result ACF_CALL getNumberOfParameters (int32_t* count) const override;
    AAX_Result ACF_CALL getMasterBypassParameter (AAX_IString* identifier) const override;
    AAX_Result ACF_CALL getParameterIsAutomatable (AAX_CParamID id, bool* automatable) const override;
    AAX_Result ACF_CALL getParameterNumberOfSteps (AAX_CParamID id, int32_t* steps) const override;
    AAX_Result ACF_CALL getParameterName (AAX_CParamID id, AAX_IString* name) const override;
    AAX_Result ACF_CALL getParameterNameOfLength (AAX_CParamID id, AAX_IString* name, int32_t limit) const override;
    AAX_Result ACF_CALL getParameterDefaultNormalizedValue (AAX_CParamID id, double* value) const override;
    AAX_Result ACF_CALL setParameterDefaultNormalizedValue (AAX_CParamID id, double value) override;
    AAX_Result ACF_CALL getParameterType (AAX_CParamID id, int32_t* type) const override;
    AAX_Result ACF_CALL getParameterOrientation (AAX_CParamID id, int32_t* orientation) const override;
    AAX_Result ACF_CALL getParameter (AAX_CParamID id, AAX_IParameter** parameter) override;
    AAX_Result ACF_CALL getParameterIndex (AAX_CParamID id, int32_t* index) const override;
    AAX_Result ACF_CALL getParameterIDFromIndex (int32_t index, AAX_IString* id) const override;
    AAX_Result ACF_CALL getParameterValueInfo (AAX_CParamID id, int32_t selector, int32_t* value) const override;
    // The output comes before the input text here, while getParameterStringFromValue takes its
    // input first.
    AAX_Result ACF_CALL getParameterValueFromString (AAX_CParamID id, double* value, const AAX_IString& text) const override;
    AAX_Result ACF_CALL getParameterStringFromValue (AAX_CParamID id, double value, AAX_IString* text, int32_t limit) const override;
    AAX_Result ACF_CALL getParameterValueString (AAX_CParamID id, AAX_IString* text, int32_t limit) const override;
    AAX_Result ACF_CALL getParameterNormalizedValue (AAX_CParamID id, double* value) const override;
    AAX_Result ACF_CALL setParameterNormalizedValue (AAX_CParamID id, double value) override;
    AAX_Result ACF_CALL setParameterNormalizedRelative (AAX_CParamID id, double delta) override;
    AAX_Result ACF_CALL touchParameter (AAX_CParamID id) override;
    AAX_Result ACF_CALL releaseParameter (AAX_CParamID id) override;
    // Accepts any argument, null included, without looking at it.
    AAX_Result ACF_CALL hostEntry28 (void*) override { return AAX_SUCCESS; }
    // With an automation delegate, AAX_CParameter::setValue merely asks for a change; the value
    // moves when updateNormalizedValue runs on the parameter. An override of this entry must still
    // bring that about, or the parameter keeps its old value.
    AAX_Result ACF_CALL updateParameterNormalizedValue (AAX_CParamID id, double value) override;
    AAX_Result ACF_CALL updateParameterNormalizedRelative (AAX_CParamID id, double delta) override;
    AAX_Result ACF_CALL sendPendingPackets() override;
    AAX_Result ACF_CALL fillFieldData (uint32_t fieldIndex, void* data, uint32_t size) const override;
    AAX_Result ACF_CALL getNumberOfChunks (int32_t* count) const override;
    AAX_Result ACF_CALL getChunkIDFromIndex (int32_t index, uint32_t* chunkId) const override;
    // The size reported here has to cover what getChunk then writes, because
    // AAX_CChunkDataParser::GetChunkData needs a record with room for computeChunkSize() bytes.
    AAX_Result ACF_CALL getChunkSize (uint32_t chunkId, uint32_t* size) override;
    AAX_Result ACF_CALL getChunk (uint32_t chunkId, AAX_SPlugInChunk* chunk) override;
    AAX_Result ACF_CALL setChunk (uint32_t chunkId, const AAX_SPlugInChunk* chunk) override;
    AAX_Result ACF_CALL compareChunk (const AAX_SPlugInChunk* chunk, bool* equal) override;
    AAX_Result ACF_CALL getNumberOfChanges (int32_t* changes) const override;
    AAX_Result ACF_CALL hostEntry40 (void*) override { return AAX_SUCCESS; }
    // A plug-in that draws a curve overrides this; until then the result is an error and the
    // output array stays as the caller left it.
    AAX_Result ACF_CALL getCurveData (uint32_t, const float*, uint32_t, float*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result ACF_CALL hostEntry42 (uint32_t, uint32_t, uint32_t, uint32_t* out) override;
    AAX_Result ACF_CALL hostEntry43 (void*) override { return AAX_SUCCESS; }
    AAX_Result ACF_CALL hostEntry44 (void*) override { return AAX_SUCCESS; }
    // Fails, unlike the neighbouring entries that ignore their argument and succeed.
    AAX_Result ACF_CALL hostEntry45 (void*) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result ACF_CALL hostEntry46 (void*) override { return AAX_SUCCESS; }
    AAX_Result ACF_CALL hostEntry47 (void*) override { return AAX_SUCCESS; }
    AAX_Result ACF_CALL getCurveDataMeterIds (uint32_t, uint32_t*, uint32_t*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result ACF_CALL getCurveDataDisplayRange (uint32_t, float*, float*, float*, float*) const override
    {
        // None of the four outputs has been written, so the caller must test the result before
        // reading them.
        return AAX_ERROR_UNIMPLEMENTED;
    }
    AAX_Result ACF_CALL updatePageTable (uint32_t tableType, int32_t pageSize, void* unused, IACFUnknown* hostPageTable) const override;

    // Hooks for the plug-in (positions 51 and 52).
    AAX_Result fillPageTable (uint32_t tableType, int32_t pageSize, AAX_IPageTable* table) const override;
    AAX_Result initializeEffect() override;

    // Null while the wrapper pointer is null, so callers must check it.
    AAX_IController* getController() const noexcept { return controller; }
    AAX_ITransport* getTransport() const noexcept { return transport; }
    int32_t getNumChunkedParameters() const noexcept { return mNumChunkedParameters; }

protected:
    void buildControlsChunk();

    int32_t changeCounter = 0;
    int32_t lastReportedChunkSize = 0;
    // Holds state between calls: readChunk replaces its values and a successful lookup moves the
    // position where the next search starts. It has no lock, so two chunk operations must not use
    // it at the same time.
    AAX_CChunkDataParser chunkParser;
    int32_t mNumChunkedParameters = 0;
    AAX_CPacketDispatcher mPacketDispatcher;
    // Destroyed after this class's destructor body has run, and before mPacketDispatcher, as
    // members go in reverse order. A parameter with an automation delegate calls it from its own
    // destructor, so the delegate must outlive the parameters or be detached from them first.
    AAXParameterRegistry mParameterManager;
    std::set<std::string> mFilteredParameters;
    // These three are plain pointers: destroying the members does not delete what they point to.
    AAX_VController* controller = nullptr;
    AAX_VTransport* transport = nullptr;
    AAX_VAutomationDelegate* automationDelegate = nullptr;
};
