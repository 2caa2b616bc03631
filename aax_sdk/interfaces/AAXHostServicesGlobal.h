#pragma once

#include "aax_sdk/interfaces/AAX.h"

#include <cstdint>

class IACFUnknown;
class AAX_VHostServices;

// The module's one host-services wrapper, so that any library code can trace or report an
// assertion with or without an instance at hand. Without a wrapper both do nothing and succeed.
// Written only by the start-up and shut-down entry points (no instance exists then); read from
// any thread in between.
class AAXHostServicesGlobal
{
public:
    // Null host: deletes the wrapper. Otherwise creates one, unless one exists already (the first
    // stays until it is cleared). May throw what the wrapper's construction throws.
    static void set (IACFUnknown* host);

    static AAX_VHostServices* get() noexcept;

    static AAX_Result reportAssertion (const char* sourceFile, int32_t line, const char* expression, int32_t kind);

    // printf-style; variable text goes in as an argument to "%s", never as the format. Messages
    // longer than traceBufferSize - 1 characters are cut.
    static AAX_Result trace (uint32_t priority, const char* format, ...) __attribute__ ((format (printf, 2, 3)));

    static constexpr int traceBufferSize = 512;
};

// Reports a failed check to the host and carries on.
#define AAX_REPORT_UNLESS(condition) \
    ((condition) ? (void) 0 : (void) AAXHostServicesGlobal::reportAssertion (__FILE__, __LINE__, #condition, 1))
