#pragma once

#include "aax_sdk/interfaces/ACFBase.h"
#include "aax_sdk/interfaces/ACFIds.h"

// How every host wrapper reaches the host's versioned interfaces.
namespace AAX::Acf
{
// The interface iid of an object, or null when the object is null or does not answer it.
template <typename Interface>
Interface* query (IACFUnknown* from, const acfIID& iid)
{
    Interface* found = nullptr;

    if (from == nullptr || from->QueryInterface (iid, reinterpret_cast<void**> (&found)) != ACF::ok)
        return nullptr;

    return found;
}

// Gives back one reference and forgets the pointer.
template <typename Interface>
void release (Interface*& object)
{
    if (object != nullptr)
        object->Release();

    object = nullptr;
}

// Has the host's object factory create an object of classId and answers its interface iid. Null
// when the host has no factory interface or the creation fails; a factory query that succeeds
// without a factory throws ACF::nullPointer.
template <typename Interface>
Interface* create (IACFUnknown* host, const acfCLSID& classId, const acfIID& iid)
{
    IACFObjectFactory* factory = nullptr;

    if (host == nullptr || host->QueryInterface (AAX::Ids::objectFactory, reinterpret_cast<void**> (&factory)) != ACF::ok)
        return nullptr;

    if (factory == nullptr)
        throw ACF::nullPointer;

    Interface* created = nullptr;

    if (factory->createInstance (classId, nullptr, iid, reinterpret_cast<void**> (&created)) != ACF::ok)
        created = nullptr;

    factory->Release();
    return created;
}
} // namespace AAX::Acf
