#pragma once

#include "aax_sdk/interfaces/AAX.h"

#include <cstdint>

// The plug-in side of the host's diagnostics: traces and assertion reports.
class AAX_IHostServices
{
public:
    virtual ~AAX_IHostServices() = default;

    virtual AAX_Result reportAssertionFailure (const char* sourceFile, int32_t line, const char* expression, int32_t flags) const = 0;
    virtual AAX_Result trace (int32_t priority, const char* message) const = 0;
    virtual AAX_Result traceWithDetail (int32_t priority, int32_t detailPriority, const char* message) const = 0;
};
