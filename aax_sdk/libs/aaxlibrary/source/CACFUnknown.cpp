/*
 * Implements a reference-counted base for interface objects and keeps one count of the live
 * instances. The inner unknown answers just the base interface, and controllingUnknown starts out
 * pointing at it.
 */
#include "aax_sdk/interfaces/CACFUnknown.h"
#include "aax_sdk/interfaces/ACFIds.h"

namespace
{
std::atomic<int32_t> ACFLiveObjectCount { 0 };
}

CACFUnknown::CACFUnknown() : controllingUnknown (&innerUnknown) { ++ACFLiveObjectCount; }

CACFUnknown::~CACFUnknown() { --ACFLiveObjectCount; }

int32_t CACFUnknown::liveObjectCount() noexcept { return ACFLiveObjectCount.load(); }

ACFRESULT CACFUnknown::postConstruct() { return ACF::ok; }

void CACFUnknown::onLastRelease() {}

void CACFUnknown::destroySelf() { delete this; }

ACFRESULT CACFUnknown::innerQueryInterface (const acfIID& iid, void** interfaceOut)
{
    if (interfaceOut == nullptr)
        return ACF::noInterface;

    *interfaceOut = nullptr;

    if (iid != AAX::Ids::baseUnknown)
        return ACF::noInterface;

    *interfaceOut = static_cast<IACFUnknown*> (&innerUnknown);
    innerUnknown.AddRef();
    return ACF::ok;
}

uint32_t CACFUnknown::innerAddRef() { return static_cast<uint32_t> (++referenceCount); }

uint32_t CACFUnknown::innerRelease()
{
    const auto count = --referenceCount;

    if (count != 0)
        return static_cast<uint32_t> (count);

    // The hook must run first: destroySelf deletes the object unless overridden, and after it no
    // member may be touched, hence the literal 0 below.
    onLastRelease();
    destroySelf();
    return 0;
}
