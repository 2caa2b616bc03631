#pragma once

#include "aax_sdk/interfaces/ACFBase.h"

#include <atomic>

// The reference-counted base of every object the library gives to the host. A derived class puts
// its host-visible interface first and this base after it, forwards that interface's identity
// methods to controllingUnknown (ACF_FORWARD_IDENTITY_TO_CONTROLLER does so) and extends
// innerQueryInterface with its own identifiers. Objects delete themselves on their last release.
class CACFUnknown
{
public:
    CACFUnknown();
    virtual ~CACFUnknown();

    CACFUnknown (const CACFUnknown&) = delete;
    CACFUnknown& operator= (const CACFUnknown&) = delete;

    virtual ACFRESULT postConstruct();
    virtual void onLastRelease();
    virtual void destroySelf();
    virtual ACFRESULT innerQueryInterface (const acfIID& iid, void** interfaceOut);
    virtual uint32_t innerAddRef();
    virtual uint32_t innerRelease();

    // Objects of this kind alive in the process; 0 lets the host unload the library.
    static int32_t liveObjectCount() noexcept;

    // The non-delegating identity: the one identity an object answers for the base identifier.
    class PrivateUnknown : public IACFUnknown
    {
    public:
        explicit PrivateUnknown (CACFUnknown& ownerIn) : owner (ownerIn) {}

        ACFRESULT ACF_CALL QueryInterface (const acfIID& iid, void** interfaceOut) override
        {
            return owner.innerQueryInterface (iid, interfaceOut);
        }
        uint32_t ACF_CALL AddRef() override { return owner.innerAddRef(); }
        uint32_t ACF_CALL Release() override { return owner.innerRelease(); }

    private:
        CACFUnknown& owner;
    };

protected:
    std::atomic<int32_t> referenceCount { 0 };
    IACFUnknown* controllingUnknown = nullptr;
    PrivateUnknown innerUnknown { *this };
};

// The identity methods of a class's host-visible interface, all sent to its controlling identity.
#define ACF_FORWARD_IDENTITY_TO_CONTROLLER                                              \
    ACFRESULT ACF_CALL QueryInterface (const acfIID& iid, void** interfaceOut) override \
    {                                                                                   \
        return controllingUnknown->QueryInterface (iid, interfaceOut);                  \
    }                                                                                   \
    uint32_t ACF_CALL AddRef() override { return controllingUnknown->AddRef(); }        \
    uint32_t ACF_CALL Release() override { return controllingUnknown->Release(); }
