/*
 * Gives access to the host's tracing and assertion reporting. The constructor asks the host for
 * its object factory and creates the three versions of the services from it; each later call uses
 * the one version that offers it and returns an error code if that is absent. The host pointer is
 * used only during construction.
 */
#include "aax_sdk/interfaces/AAX_VHostServices.h"
#include "aax_sdk/interfaces/ACFIds.h"

AAX_VHostServices::AAX_VHostServices (IACFUnknown* host)
{
    if (host == nullptr)
        return;

    IACFObjectFactory* factory = nullptr;

    if (host->QueryInterface (AAX::Ids::objectFactory, reinterpret_cast<void**> (&factory)) != ACF::ok)
        return;

    // Success with a null factory breaks the interface's contract and throws, whereas a host
    // without a factory just leaves the services unavailable.
    if (factory == nullptr)
        throw ACF::nullPointer;

    // Each version is its own creation of the services class.
    factory->createInstance (AAX::Ids::hostServicesClass, nullptr, AAX::Ids::hostServicesV1, reinterpret_cast<void**> (&servicesV1));
    factory->createInstance (AAX::Ids::hostServicesClass, nullptr, AAX::Ids::hostServicesV2, reinterpret_cast<void**> (&servicesV2));
    factory->createInstance (AAX::Ids::hostServicesClass, nullptr, AAX::Ids::hostServicesV3, reinterpret_cast<void**> (&servicesV3));
    // The factory is needed only for the three creations. Their results are not looked at, as the
    // methods test the service pointers instead.
    factory->Release();
}

AAX_VHostServices::~AAX_VHostServices()
{
    if (servicesV3 != nullptr)
        servicesV3->Release();

    if (servicesV2 != nullptr)
        servicesV2->Release();

    if (servicesV1 != nullptr)
        servicesV1->Release();
}

AAX_Result AAX_VHostServices::reportAssertionFailure (const char* sourceFile, int32_t line, const char* expression, int32_t flags) const
{
    if (servicesV3 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return servicesV3->reportAssertionFailure (sourceFile, line, expression, flags);
}

AAX_Result AAX_VHostServices::trace (int32_t priority, const char* message) const
{
    if (servicesV1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return servicesV1->trace (priority, message);
}

AAX_Result AAX_VHostServices::traceWithDetail (int32_t priority, int32_t detailPriority, const char* message) const
{
    if (servicesV2 == nullptr)
        return AAX_ERROR_UNIMPLEMENTED;

    return servicesV2->traceWithDetail (priority, detailPriority, message);
}
