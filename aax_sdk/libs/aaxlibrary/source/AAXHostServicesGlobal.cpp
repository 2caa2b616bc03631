/*
 * Keeps one process-wide wrapper over the host's diagnostics services and sends assertion reports
 * and formatted trace messages through it. set() creates the wrapper for a host and removes it for
 * null; a second host is ignored while one is in place. Without a wrapper, reports and traces
 * succeed and do nothing.
 */
#include "aax_sdk/interfaces/AAXHostServicesGlobal.h"
#include "aax_sdk/interfaces/AAX_VHostServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace
{
// Published whole: readers on other threads see either no wrapper or a finished one.
std::atomic<AAX_VHostServices*> hostServicesGlobal { nullptr };
} // namespace

void AAXHostServicesGlobal::set (IACFUnknown* host)
{
    auto* current = hostServicesGlobal.load (std::memory_order_acquire);

    if (current != nullptr && host == nullptr)
    {
        // Null goes out before the delete, so a later get() finds no wrapper.
        hostServicesGlobal.store (nullptr, std::memory_order_release);
        delete current;
    }
    else if (current == nullptr && host != nullptr)
    {
        // If the constructor throws, nothing is stored and the global stays null.
        hostServicesGlobal.store (new AAX_VHostServices (host), std::memory_order_release);
    }
}

AAX_VHostServices* AAXHostServicesGlobal::get() noexcept { return hostServicesGlobal.load (std::memory_order_acquire); }

AAX_Result AAXHostServicesGlobal::reportAssertion (const char* sourceFile, int32_t line, const char* expression, int32_t kind)
{
    auto* hostServices = get();

    if (hostServices == nullptr)
        return AAX_SUCCESS;

    return hostServices->reportAssertionFailure (sourceFile, line, expression, kind);
}

AAX_Result AAXHostServicesGlobal::trace (uint32_t priority, const char* format, ...)
{
    auto* hostServices = get();

    if (hostServices == nullptr)
        return AAX_SUCCESS;

    char message[traceBufferSize];
    va_list args;
    va_start (args, format);
    const int written = std::vsnprintf (message, sizeof (message), format, args);
    va_end (args);

    // After a formatting error the buffer's content is not reliable, so an empty message goes out;
    // overlong messages are merely cut.
    if (written < 0)
        message[0] = 0;

    return hostServices->trace (static_cast<int32_t> (priority), message);
}
