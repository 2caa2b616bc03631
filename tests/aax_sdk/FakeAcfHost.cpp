#include "FakeAcfHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace fakeacf
{
bool Uid::operator== (const Uid& other) const
{
    return std::memcmp (bytes, other.bytes, sizeof (bytes)) == 0;
}

bool Uid::operator< (const Uid& other) const
{
    return std::memcmp (bytes, other.bytes, sizeof (bytes)) < 0;
}

std::string Uid::text() const
{
    const auto* b = bytes;
    char s[40];
    std::snprintf (s, sizeof (s), "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                   b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return s;
}

Uid uid (const char* t)
{
    if (std::strlen (t) != 38 || t[0] != '{' || t[37] != '}')
        throw std::invalid_argument (std::string ("not an identifier: ") + t);

    // Byte i of the result comes from the hex pair at offset[i] of the text.
    static constexpr int offset[16] = { 7, 5, 3, 1, 12, 10, 17, 15, 20, 22, 25, 27, 29, 31, 33, 35 };
    Uid u;

    for (int i = 0; i < 16; ++i)
    {
        unsigned v = 0;
        if (std::sscanf (t + offset[i], "%2x", &v) != 1)
            throw std::invalid_argument (std::string ("not an identifier: ") + t);
        u.bytes[i] = static_cast<unsigned char> (v);
    }

    return u;
}

Uid uidAt (const void* identifier)
{
    Uid u;
    std::memcpy (u.bytes, identifier, sizeof (u.bytes));
    return u;
}

namespace ids
{
const Uid baseUnknown = uid ("{00000000-0000-0000-C000-000000000046}");
const Uid objectFactory = uid ("{382B6A96-7FD0-11D6-BCFE-00306542A024}");
const Uid hostServicesClass = uid ("{88882C2D-EBBC-42EF-C0AB-8981B0BD0CCA}");
const Uid hostServicesV1 = uid ("{96D42C2D-EBBC-41EF-B0AB-9991A0ED0CCA}");
const Uid hostServicesV2 = uid ("{A207EE9E-B442-11E4-A71E-12E3F512A338}");
const Uid hostServicesV3 = uid ("{12BEA399-9A4F-4353-8098-3916FA71898D}");
} // namespace ids

Result queryInterfaceOf (void* object, const Uid& iid, void** out)
{
    return callAt<Result, const void*, void**> (object, position::queryInterface, iid.bytes, out);
}

uint32_t addRefOf (void* object)
{
    return callAt<uint32_t> (object, position::addRef);
}

uint32_t releaseOf (void* object)
{
    return callAt<uint32_t> (object, position::release);
}

InterfaceTable InterfaceTable::extended (std::string newName, Uid newIid, std::map<int, void*> added) const
{
    InterfaceTable t { std::move (newName), newIid, methods };

    for (auto& [pos, fn] : added)
        t.methods[pos] = fn;

    return t;
}

//==============================================================================
namespace
{
std::string hex (int32_t v)
{
    char s[16];
    std::snprintf (s, sizeof (s), "0x%08X", static_cast<unsigned> (v));
    return s;
}

std::string textOrNull (const char* t)
{
    return t != nullptr ? std::string (t) : std::string ("<null>");
}

// Positions a table leaves empty: reaching one means the library called the wrong method.
template <int N>
intptr_t trap (Facet* self)
{
    ADD_FAILURE() << "unexpected call of method " << N << " of " << self->interfaceTable->name << " on " << self->owner->name;
    return unexpectedCall;
}

template <int... N>
constexpr std::array<void*, sizeof...(N)> makeTraps (std::integer_sequence<int, N...>)
{
    return { { reinterpret_cast<void*> (&trap<N>)... } };
}

const std::array<void*, position::tableSize>& traps()
{
    static const auto t = makeTraps (std::make_integer_sequence<int, position::tableSize>());
    return t;
}

Result identityQueryInterface (Facet* self, const void* iidBytes, void** out)
{
    const auto iid = uidAt (iidBytes);
    self->record (position::queryInterface, { iid.text() });

    if (out == nullptr)
        return noInterface;

    *out = nullptr;
    auto& host = self->host();

    if (! host.isEnabled (iid))
        return noInterface;

    if (host.answersWithNull (iid))
        return ok;

    auto* facet = iid == ids::baseUnknown ? self->owner->firstFacet() : self->owner->facetFor (iid);

    if (facet == nullptr)
        return noInterface;

    ++self->owner->references;
    *out = facet;
    return ok;
}

uint32_t identityAddRef (Facet* self)
{
    if (self->owner->released)
        ADD_FAILURE() << "reference added to " << self->owner->name << " after its last release";

    return static_cast<uint32_t> (++self->owner->references);
}

uint32_t identityRelease (Facet* self)
{
    auto* o = self->owner;

    if (o->references <= 0)
    {
        ADD_FAILURE() << o->name << " (" << self->interfaceTable->name << ") released more often than referenced";
        return 0;
    }

    if (--o->references == 0)
        o->released = true;

    return static_cast<uint32_t> (o->references);
}

// Host services
Result servicesTrace (Facet* self, int32_t priority, const char* text)
{
    self->record (position::servicesTrace, { hex (priority), textOrNull (text) });
    return self->result (position::servicesTrace);
}

Result servicesTraceWithDetail (Facet* self, int32_t priority, int32_t detail, const char* text)
{
    self->record (position::servicesTraceWithDetail, { hex (priority), hex (detail), textOrNull (text) });
    return self->result (position::servicesTraceWithDetail);
}

Result servicesAssertion (Facet* self, const char* file, int32_t line, const char* expression, int32_t flags)
{
    self->record (position::servicesAssertion, { textOrNull (file), std::to_string (line), textOrNull (expression), std::to_string (flags) });
    return self->result (position::servicesAssertion);
}
} // namespace

struct FactoryMethods
{
    static Result createInstance (Facet* self, const void* classBytes, IACFUnknown* outer, const void* iidBytes, void** out)
    {
        const auto classId = uidAt (classBytes);
        const auto iid = uidAt (iidBytes);
        self->record (position::factoryCreateInstance, { classId.text(), iid.text(), outer != nullptr ? "outer" : "no outer" });

        if (out == nullptr)
            return noInterface;

        *out = nullptr;

        if (const auto r = self->result (position::factoryCreateInstance); r != ok)
            return r;

        auto& host = self->host();
        const auto found = host.classes.find (classId);

        if (found == host.classes.end())
            return classNotAvailable;

        if (! host.isEnabled (iid))
            return noInterface;

        auto& object = host.makeObject (found->second.name, found->second.tables);
        auto* facet = object.facetFor (iid);

        if (facet == nullptr)
        {
            object.released = true;
            return noInterface;
        }

        object.references = 1;
        *out = facet;
        return ok;
    }
};

//==============================================================================
FakeHost& Facet::host() const
{
    return owner->host;
}

void Facet::record (int pos, std::vector<std::string> args) const
{
    if (owner->released)
        ADD_FAILURE() << "method " << pos << " of " << interfaceTable->name << " called on " << owner->name << " after its last release";

    owner->host.record ({ owner->name, interfaceTable->name, pos, std::move (args) });
}

Result Facet::result (int pos) const
{
    return owner->host.resultFor (interfaceTable->iid, pos);
}

struct FakeObject::Storage
{
    // Offset-to-top and type-information words precede the methods, as a compiler lays out a
    // table; both are empty, as in an object built by a foreign compiler.
    std::array<void*, 2 + position::tableSize> words {};
};

FakeObject::FakeObject (FakeHost& h, std::string n, std::vector<const InterfaceTable*> tables, int held)
    : host (h), name (std::move (n)), references (held), heldByHost (held)
{
    for (const auto* table : tables)
    {
        auto s = std::make_unique<Storage>();
        auto* methods = s->words.data() + 2;

        for (int pos = 0; pos < position::tableSize; ++pos)
        {
            const auto found = table->methods.find (pos);
            methods[pos] = found != table->methods.end() ? found->second : traps()[size_t (pos)];
        }

        methods[position::queryInterface] = handler (&identityQueryInterface);
        methods[position::addRef] = handler (&identityAddRef);
        methods[position::release] = handler (&identityRelease);

        auto f = std::make_unique<Facet>();
        f->table = methods;
        f->owner = this;
        f->interfaceTable = table;
        storage.push_back (std::move (s));
        facets.push_back (std::move (f));
    }
}

Facet* FakeObject::facetFor (const Uid& iid)
{
    if (! host.isEnabled (iid))
        return nullptr;

    for (auto& f : facets)
        if (f->interfaceTable->iid == iid)
            return f.get();

    return nullptr;
}

//==============================================================================
const InterfaceTable& FakeHost::factoryTable()
{
    static const InterfaceTable t { "object factory", ids::objectFactory,
                                    { { position::factoryCreateInstance, handler (&FactoryMethods::createInstance) } } };
    return t;
}

const InterfaceTable& FakeHost::hostServicesTable (int version)
{
    // Position 3 of version 1 stays empty: nothing in the library may call it.
    static const InterfaceTable v1 { "host services v1", ids::hostServicesV1,
                                     { { position::servicesTrace, handler (&servicesTrace) } } };
    static const InterfaceTable v2 = v1.extended ("host services v2", ids::hostServicesV2,
                                                  { { position::servicesTraceWithDetail, handler (&servicesTraceWithDetail) } });
    static const InterfaceTable v3 = v2.extended ("host services v3", ids::hostServicesV3,
                                                  { { position::servicesAssertion, handler (&servicesAssertion) } });
    return version == 1 ? v1 : version == 2 ? v2 : v3;
}

FakeHost::FakeHost()
{
    identityObj = &makeObject ("host", { &factoryTable() }, 1);
}

FakeHost::~FakeHost()
{
    audit();
}

IACFUnknown* FakeHost::identity()
{
    return identityObj->asUnknown();
}

void FakeHost::registerClass (const Uid& classId, Class c)
{
    classes[classId] = std::move (c);
}

void FakeHost::registerHostServices()
{
    registerClass (ids::hostServicesClass, { "host services", { &hostServicesTable (1), &hostServicesTable (2), &hostServicesTable (3) } });
}

Result FakeHost::resultFor (const Uid& iid, int pos) const
{
    const auto found = results.find ({ iid, pos });
    return found != results.end() ? found->second : ok;
}

FakeObject& FakeHost::makeObject (std::string name, std::vector<const InterfaceTable*> tables, int heldByHost)
{
    allObjects.push_back (std::make_unique<FakeObject> (*this, std::move (name), std::move (tables), heldByHost));
    return *allObjects.back();
}

std::vector<FakeObject*> FakeHost::objectsNamed (const std::string& name) const
{
    std::vector<FakeObject*> found;

    for (auto& o : allObjects)
        if (o->name == name)
            found.push_back (o.get());

    return found;
}

std::vector<Call> FakeHost::callsOf (const std::string& interfaceName, int method) const
{
    std::vector<Call> found;

    for (auto& c : recorded)
        if (c.interfaceName == interfaceName && c.method == method)
            found.push_back (c);

    return found;
}

void FakeHost::audit() const
{
    for (auto& o : allObjects)
    {
        const int expected = o->heldByHost + o->expectedLeftover;

        if (o->references != expected)
            ADD_FAILURE() << o->name << " holds " << (o->references - expected)
                          << " reference(s) more than expected at the end of the test";
    }
}
} // namespace fakeacf
