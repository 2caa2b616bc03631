#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// The component-framework layer the host and the plug-in share: the 16-byte identifier type, the
// result type, the calling-convention and export macros, and the identity interface every
// host-facing object starts with.

// Host-facing methods use the platform's default calling convention; on 64-bit targets there is
// only one.
#define ACF_CALL

// Entry points the host looks up by their plain, undecorated names.
#define ACF_EXPORT extern "C" __attribute__ ((visibility ("default")))

using ACFRESULT = int32_t;

// A 16-byte interface or class identifier, laid out as the host lays it out: a 32-bit, two 16-bit
// fields in the machine's byte order, then eight bytes. Equality compares all sixteen bytes.
struct acfUID
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

static_assert (sizeof (acfUID) == 16, "identifiers are exactly sixteen bytes");

using acfIID = acfUID;
using acfCLSID = acfUID;

inline bool operator== (const acfUID& a, const acfUID& b) noexcept { return std::memcmp (&a, &b, sizeof (acfUID)) == 0; }

inline bool operator!= (const acfUID& a, const acfUID& b) noexcept { return ! (a == b); }

// Result words of the component layer itself (not of the plug-in library's own code table).
namespace ACF
{
constexpr ACFRESULT ok = 0;
constexpr ACFRESULT unexpected = static_cast<ACFRESULT> (0x8000FFFFu);  // an entry point caught an exception
constexpr ACFRESULT noInterface = static_cast<ACFRESULT> (0x80000004u); // identifier not answered
constexpr ACFRESULT nullPointer = static_cast<ACFRESULT> (0x80000005u); // thrown when a host object that must exist is null
} // namespace ACF

// The identity every host-facing object starts with. Host-facing interfaces have no virtual
// destructor: the host calls methods strictly by table position, and a destructor would take
// positions of its own.
class IACFUnknown
{
public:
    virtual ACFRESULT ACF_CALL QueryInterface (const acfIID& iid, void** interfaceOut) = 0; // 0
    virtual uint32_t ACF_CALL AddRef() = 0;                                                 // 1
    virtual uint32_t ACF_CALL Release() = 0;                                                // 2

protected:
    ~IACFUnknown() = default;
};

// The host's object factory: creates host-side objects by class identifier.
class IACFObjectFactory : public IACFUnknown
{
public:
    // 3: creates an object of the class, aggregated into outer when given, and answers the
    // interface iid of it through objectOut.
    virtual ACFRESULT ACF_CALL createInstance (const acfCLSID& classId, IACFUnknown* outer, const acfIID& iid, void** objectOut) = 0;

protected:
    ~IACFObjectFactory() = default;
};

static_assert (! std::has_virtual_destructor_v<IACFUnknown>, "a destructor would move every host method");
static_assert (! std::has_virtual_destructor_v<IACFObjectFactory>, "a destructor would move every host method");
