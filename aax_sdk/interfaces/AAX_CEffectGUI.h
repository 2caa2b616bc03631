#pragma once

#include "aax_sdk/interfaces/AAX_IACFEffectParameters.h"
#include "aax_sdk/interfaces/AAX_VRuntime.h"
#include "aax_sdk/interfaces/CACFUnknown.h"

// The host-facing editor object of one plug-in instance. It keeps the host objects and the order
// of calls; the subclass builds its editor, attaches it to the container and removes it.
class AAX_CEffectGUI : public AAX_IEffectGUI, public CACFUnknown
{
public:
    AAX_CEffectGUI() = default;
    ~AAX_CEffectGUI() override;

    ACF_FORWARD_IDENTITY_TO_CONTROLLER

    ACFRESULT innerQueryInterface (const acfIID& iid, void** interfaceOut) override;

    AAX_Result ACF_CALL initialize (IACFUnknown* hostObject) override;
    AAX_Result ACF_CALL uninitialize() override;
    AAX_Result ACF_CALL notificationReceived (uint32_t, const void*, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result ACF_CALL setViewContainer (IACFUnknown* container) override;
    AAX_Result ACF_CALL getViewSize (AAX_Point*) const override { return AAX_SUCCESS; }
    AAX_Result ACF_CALL hostEntry8 (void*) override { return AAX_SUCCESS; }
    AAX_Result ACF_CALL hostEntry9 (void*) override { return AAX_SUCCESS; }
    AAX_Result ACF_CALL parameterUpdated (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result ACF_CALL hostEntry11 (void*) override { return AAX_ERROR_NULL_OBJECT; }
    AAX_Result ACF_CALL setControlHighlight (AAX_CParamID, bool, int32_t) override { return AAX_SUCCESS; }

    void updateAllParameters() override;

    // 0 or null without a container or without its host interface.
    int32_t getViewContainerType();
    void* getViewContainerPointer();
    AAX_IACFEffectParameters* getEffectParameters() const noexcept { return effectParameters; }
    AAX_IViewContainer* getViewContainer() const noexcept { return viewContainer; }
    AAX_IController* getController() const noexcept { return controller; }
    AAX_ITransport* getTransport() const noexcept { return transport; }

private:
    AAX_VController* controller = nullptr;
    AAX_IACFEffectParameters* effectParameters = nullptr;
    AAX_VViewContainer* viewContainer = nullptr;
    AAX_VTransport* transport = nullptr;
};
