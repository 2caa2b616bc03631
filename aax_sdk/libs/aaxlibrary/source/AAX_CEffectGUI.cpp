/*
 * Ties a plug-in's view to its host. initialize collects the controller, transport and parameter
 * interfaces from the host object, and setViewContainer then wraps the host's container and pushes
 * the parameters into the new view. Passing null to setViewContainer tears the view down, which
 * uninitialize does before it lets go of the host interfaces.
 */
#include "aax_sdk/interfaces/AAX_CEffectGUI.h"
#include "aax_sdk/interfaces/AAX_Exception.h"
#include "aax_sdk/interfaces/AAX_CString.h"
#include "aax_sdk/interfaces/ACFIds.h"

#include "ACFQuery.h"

AAX_CEffectGUI::~AAX_CEffectGUI()
{
    AAX::Acf::release (effectParameters);
    delete controller;
    delete transport;
    delete viewContainer;
}

ACFRESULT AAX_CEffectGUI::innerQueryInterface (const acfIID& iid, void** interfaceOut)
{
    if (interfaceOut != nullptr && iid == AAX::Ids::effectGui)
    {
        *interfaceOut = static_cast<AAX_IACFEffectGUI*> (this);
        // The caller receives its own reference and must release it.
        AddRef();
        return ACF::ok;
    }

    return CACFUnknown::innerQueryInterface (iid, interfaceOut);
}

AAX_Result AAX_CEffectGUI::initialize (IACFUnknown* hostObject)
try
{
    delete controller;
    controller = new AAX_VController (hostObject);

    if (hostObject == nullptr)
        return AAX_ERROR_NOT_INITIALIZED;

    // Drops the reference from an earlier initialize, so that repeated calls do not pile up
    // references.
    AAX::Acf::release (effectParameters);
    effectParameters = AAX::Acf::query<AAX_IACFEffectParameters> (hostObject, AAX::Ids::effectParameters1);

    delete transport;
    transport = new AAX_VTransport (hostObject);

    // Runs last so that the hook finds controller, effectParameters and transport already set.
    createViewContents();
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectGUI::uninitialize()
try
{
    // The view goes first, while deleteViewContainer can still reach the controller and
    // parameters.
    if (viewContainer != nullptr)
        setViewContainer (nullptr);

    AAX::Acf::release (effectParameters);
    delete controller;
    controller = nullptr;
    delete transport;
    transport = nullptr;
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

AAX_Result AAX_CEffectGUI::setViewContainer (IACFUnknown* container)
try
{
    if (container == nullptr)
    {
        deleteViewContainer();
        delete viewContainer;
        viewContainer = nullptr;
        return AAX_SUCCESS;
    }

    // Built before the old wrapper is deleted, so a throwing constructor leaves viewContainer
    // valid.
    auto* replacement = new AAX_VViewContainer (container);
    delete viewContainer;
    viewContainer = replacement;

    createViewContainer();
    updateAllParameters();
    return AAX_SUCCESS;
}
AAX_HOST_CALL_FAILURE (AAX_ERROR_UNKNOWN_EXCEPTION)

void AAX_CEffectGUI::updateAllParameters()
{
    if (effectParameters == nullptr)
        return;

    int32_t count = 0;

    if (effectParameters->getNumberOfParameters (&count) != AAX_SUCCESS)
        return;

    for (int32_t i = 0; i < count; ++i)
    {
        AAX_CString id;

        // An index without an id is skipped and the rest are still reported.
        if (effectParameters->getParameterIDFromIndex (i, &id) == AAX_SUCCESS)
            parameterUpdated (id.get());
    }
}

int32_t AAX_CEffectGUI::getViewContainerType() { return viewContainer != nullptr ? viewContainer->queryContainerType() : 0; }

void* AAX_CEffectGUI::getViewContainerPointer() { return viewContainer != nullptr ? viewContainer->queryNativeView() : nullptr; }
