#pragma once

#include "aax_sdk/interfaces/AAX_IACFHostServices.h"
#include "aax_sdk/interfaces/AAX_IHostServices.h"

// The host's diagnostics services in each version the host offers; a call whose version is
// missing answers with a fixed result instead.
class AAX_VHostServices : public AAX_IHostServices
{
public:
    // Creates the three versions through the host's object factory. A null host leaves all three
    // missing; a factory query that succeeds without a factory throws ACF::nullPointer.
    explicit AAX_VHostServices (IACFUnknown* host);
    ~AAX_VHostServices() override;

    AAX_VHostServices (const AAX_VHostServices&) = delete;
    AAX_VHostServices& operator= (const AAX_VHostServices&) = delete;

    AAX_Result reportAssertionFailure (const char* sourceFile, int32_t line, const char* expression, int32_t flags) const override;
    AAX_Result trace (int32_t priority, const char* message) const override;
    AAX_Result traceWithDetail (int32_t priority, int32_t detailPriority, const char* message) const override;

    bool hasTrace() const noexcept { return servicesV1 != nullptr; }
    bool hasAssertionReport() const noexcept { return servicesV3 != nullptr; }

private:
    AAX_IACFHostServices* servicesV1 = nullptr;
    AAX_IACFHostServices_V2* servicesV2 = nullptr;
    AAX_IACFHostServices_V3* servicesV3 = nullptr;
};
