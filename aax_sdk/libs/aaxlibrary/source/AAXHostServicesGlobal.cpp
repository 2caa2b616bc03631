#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"
#include "aax_sdk/interfaces/AAX_VHostServices.h"

#include <cstdarg>
#include <cstdio>

namespace
{
AAX_VHostServices* hostServices = nullptr;
}

void AAXHostServicesGlobal::set (IACFUnknown* host)
{
    if (hostServices != nullptr && host == nullptr)
    {
        delete hostServices;
        hostServices = nullptr;
    }
    else if (hostServices == nullptr && host != nullptr)
    {
        hostServices = new AAX_VHostServices (host);
    }
}

AAX_VHostServices* AAXHostServicesGlobal::get() noexcept
{
    return hostServices;
}

AAX_Result AAXHostServicesGlobal::reportAssertion (const char* sourceFile, int32_t line, const char* expression, int32_t kind)
{
    if (hostServices == nullptr)
        return AAX_SUCCESS;

    return hostServices->reportAssertionFailure (sourceFile, line, expression, kind);
}

AAX_Result AAXHostServicesGlobal::trace (uint32_t priority, const char* format, ...)
{
    if (hostServices == nullptr)
        return AAX_SUCCESS;

    char message[traceBufferSize];
    va_list args;
    va_start (args, format);
    const int written = std::vsnprintf (message, sizeof (message), format, args);
    va_end (args);

    if (written < 0)
        message[0] = 0;

    return hostServices->trace (static_cast<int32_t> (priority), message);
}
