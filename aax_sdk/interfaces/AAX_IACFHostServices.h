#pragma once

#include "aax_sdk/interfaces/ACFBase.h"

#include <type_traits>

// The host's diagnostics services, as the host lays out their method tables. Each version repeats
// the one before and adds its methods at the next positions.
class AAX_IACFHostServices : public IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL unusedMethod3() = 0;                               // 3, nothing here calls it
    virtual ACFRESULT ACF_CALL trace (int32_t priority, const char* message) = 0; // 4

protected:
    ~AAX_IACFHostServices() = default;
};

class AAX_IACFHostServices_V2 : public AAX_IACFHostServices
{
public:
    // 5: a trace that carries a second priority for detail the host may add to the message.
    virtual ACFRESULT ACF_CALL traceWithDetail (int32_t priority, int32_t detailPriority, const char* message) = 0;

protected:
    ~AAX_IACFHostServices_V2() = default;
};

class AAX_IACFHostServices_V3 : public AAX_IACFHostServices_V2
{
public:
    // 6
    virtual ACFRESULT ACF_CALL reportAssertionFailure (const char* sourceFile, int32_t line, const char* expression, int32_t flags) = 0;

protected:
    ~AAX_IACFHostServices_V3() = default;
};

static_assert (! std::has_virtual_destructor_v<AAX_IACFHostServices_V3>, "a destructor would move every host method");
