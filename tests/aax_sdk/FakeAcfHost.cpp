#include "FakeAcfHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace fakeacf
{
bool Uid::operator== (const Uid& other) const { return std::memcmp (bytes, other.bytes, sizeof (bytes)) == 0; }

bool Uid::operator<(const Uid& other) const { return std::memcmp (bytes, other.bytes, sizeof (bytes)) < 0; }

std::string Uid::text() const
{
    const auto* b = bytes;
    char s[40];
    std::snprintf (s, sizeof (s), "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2], b[1], b[0], b[5],
                   b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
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
const Uid pluginDefinition = uid ("{00EEF015-7FD0-11D6-8485-00306542A024}");
const Uid collectionClass = uid ("{89882C2D-77BC-42EF-707B-7981B7BD0CCA}");
const Uid collectionV1 = uid ("{96D42C2D-EBBC-41DF-B1AB-9991A2EE0CCA}");
const Uid descriptionHostV1 = uid ("{E5BC71DF-4C1F-4CC4-814A-5A7DD0E70EF5}");
const Uid hostDefinition = uid ("{E51741F1-7FCF-11D6-AAC3-00306542A024}");
const Uid featureInfoV1 = uid ("{24545609-A7C4-44D4-ABB8-CF13EA9D0BDF}");
const Uid effectDescriptorClass = uid ("{89872C2D-75BC-423F-401B-F9A1BAAD0CCA}");
const Uid effectDescriptorV1 = uid ("{96D42C2D-EBBC-41EF-D1CB-499442E40FDA}");
const Uid effectDescriptorV2 = uid ("{41ECCC52-416B-4072-84BD-40B05210A74C}");
const Uid componentDescriptorClass = uid ("{94872C3D-95BC-413D-D0DB-D9B12AAD0CCA}");
const Uid componentDescriptorV1 = uid ("{96E42C2D-E2BC-51EF-61C7-48994AEB0CDA}");
const Uid componentDescriptorV2 = uid ("{1895259E-AAA9-4F0F-A985-149837B76F89}");
const Uid componentDescriptorV3 = uid ("{979CFCD4-2BCB-43AE-9CD0-2D0ECD2ADCD5}");
const Uid propertyMapClass = uid ("{A587AD3D-D53C-4ADC-D0DD-D9D12DDDDCDA}");
const Uid propertyMapV1 = uid ("{96EE2C2D-EECC-5EFF-E2D7-E849E3E2EEEE}");
const Uid propertyMapV2 = uid ("{7177DF80-7C9C-11E2-B92A-0800200C9A66}");
const Uid propertyMapV3 = uid ("{6D4AB208-D34B-4368-B4F1-58BC243F45C9}");
const Uid controllerV1 = uid ("{9D5E3E3D-52DC-5EFB-2018-DE1DE2E63F4E}");
const Uid controllerV2 = uid ("{4C59AA0E-D7C0-4205-8B6C-32468D42D202}");
const Uid controllerV3 = uid ("{DD6F168C-DA86-44F8-B864-D6CD221926E7}");
const Uid pageTableControllerV1 = uid ("{2E9D35FB-BACC-4B2C-B5D7-C6E851F569BD}");
const Uid pageTableControllerV2 = uid ("{06C6B83E-9D87-4938-8A38-F8E45B10A24A}");
const Uid pageTableClass = uid ("{DBC22879-A24E-4AC6-9721-938B72D8E81B}");
const Uid pageTableV1 = uid ("{33C9E5BE-1CE3-4085-91A7-09D6F8EE4B64}");
const Uid pageTableV2 = uid ("{D0F25D1B-9C5B-4D2E-8F1F-45BC934732F7}");
const Uid transportV1 = uid ("{5CEE4EF4-6337-4359-B63B-FE58DC36543A}");
const Uid transportV2 = uid ("{203CBD9F-982C-4FE6-A827-07480257AEC3}");
const Uid automationDelegateV1 = uid ("{9D5E3D3D-42DC-5EFA-2217-EEE2E8E53E2E}");
const Uid viewContainerV1 = uid ("{22DA0BBC-D550-4D5E-8CC6-734483B8837F}");
const Uid viewContainerV2 = uid ("{9143A0BE-7A79-4D02-AE25-AADBA76A50B2}");
} // namespace ids

Result queryInterfaceOf (void* object, const Uid& iid, void** out)
{
    return callAt<Result, const void*, void**> (object, position::queryInterface, iid.bytes, out);
}

uint32_t addRefOf (void* object) { return callAt<uint32_t> (object, position::addRef); }

uint32_t releaseOf (void* object) { return callAt<uint32_t> (object, position::release); }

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

std::string textOrNull (const char* t) { return t != nullptr ? std::string (t) : std::string ("<null>"); }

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
    self->record (position::servicesAssertion,
                  { textOrNull (file), std::to_string (line), textOrNull (expression), std::to_string (flags) });
    return self->result (position::servicesAssertion);
}

// Arguments as the call record shows them.
std::string describe (const char* t) { return textOrNull (t); }
std::string describe (int32_t v) { return std::to_string (v); }
std::string describe (uint32_t v) { return hex (static_cast<int32_t> (v)); }
std::string describe (double v) { return std::to_string (v); }
std::string describe (IACFUnknown* object) { return FakeHost::labelOf (object); }

template <typename T>
std::string describe (T* p)
{
    if (p == nullptr)
        return "<null>";

    char s[32];
    std::snprintf (s, sizeof (s), "%p", static_cast<const void*> (p));
    return s;
}

// A method that only records its arguments and answers the result the test set.
template <int Pos, typename... Args>
Result recorded (Facet* self, Args... args)
{
    self->record (Pos, { describe (args)... });
    return self->result (Pos);
}

template <int Pos, typename... Args>
void* recordedAt()
{
    return handler (&recorded<Pos, Args...>);
}

// The numbers a property map holds, "13,36", for call records.
std::string numbersOf (IACFUnknown* map)
{
    if (map == nullptr)
        return "<null>";

    auto* o = reinterpret_cast<Facet*> (map)->owner;
    std::set<int32_t> numbers;

    for (auto& [n, v] : o->values)
        numbers.insert (n);

    for (auto& [n, v] : o->pointers)
        numbers.insert (n);

    std::string text;

    for (auto n : numbers)
        text += (text.empty() ? "" : ",") + std::to_string (n);

    return text;
}

// Property maps
int32_t onMapGetProperty (Facet* self, int32_t number, int32_t* value)
{
    self->record (position::mapGetProperty, { describe (number) });
    const auto found = self->owner->values.find (number);

    if (found == self->owner->values.end())
        return 0;

    if (value != nullptr)
        *value = found->second;

    return 1;
}

Result onMapAddProperty (Facet* self, int32_t number, int32_t value)
{
    self->record (position::mapAddProperty, { describe (number), describe (value) });

    if (const auto r = self->result (position::mapAddProperty); r != ok)
        return r;

    self->owner->values[number] = value;
    return ok;
}

Result onMapRemoveProperty (Facet* self, int32_t number)
{
    self->record (position::mapRemoveProperty, { describe (number) });

    if (const auto r = self->result (position::mapRemoveProperty); r != ok)
        return r;

    self->owner->values.erase (number);
    return ok;
}

int32_t onMapGetPointerProperty (Facet* self, int32_t number, const void** value)
{
    self->record (position::mapGetPointerProperty, { describe (number) });
    const auto found = self->owner->pointers.find (number);

    if (found == self->owner->pointers.end() || value == nullptr)
        return 0;

    *value = found->second;
    return 1;
}

Result onMapAddPointerProperty (Facet* self, int32_t number, const void* value)
{
    self->record (position::mapAddPointerProperty, { describe (number), describe (value) });

    if (const auto r = self->result (position::mapAddPointerProperty); r != ok)
        return r;

    self->owner->pointers[number] = value;
    return ok;
}

// A new host object handed out with one reference, answered by its first enabled interface.
Result handOut (FakeHost& host, const std::string& name, const std::vector<const InterfaceTable*>& tables, IACFUnknown** out)
{
    auto& object = host.makeObject (name, tables);
    Facet* facet = nullptr;

    for (auto* t : tables)
        if (facet == nullptr)
            facet = object.facetFor (t->iid);

    if (facet == nullptr)
    {
        object.released = true;
        return noInterface;
    }

    object.references = 1;
    *out = reinterpret_cast<IACFUnknown*> (facet);
    return ok;
}

// Description host and feature information
Result acquireFeature (Facet* self, const void* featureBytes, IACFUnknown** out)
{
    const auto feature = uidAt (featureBytes);
    self->record (position::descriptionHostAcquireFeature, { feature.text() });

    if (out == nullptr)
        return noInterface;

    *out = nullptr;

    if (const auto r = self->result (position::descriptionHostAcquireFeature); r != ok)
        return r;

    // A feature the test made answer with null: success without an object.
    if (self->host().answersWithNull (feature))
        return ok;

    return handOut (self->host(), "feature", { &FakeHost::featureInfoTable() }, out);
}

Result onFeatureSupportLevel (Facet* self, int32_t* level)
{
    self->record (position::featureSupportLevel, {});

    if (level != nullptr)
        *level = self->host().featureSupportLevel;

    return self->result (position::featureSupportLevel);
}

Result onFeatureAcquireProperties (Facet* self, IACFUnknown** out)
{
    self->record (position::featureAcquireProperties, {});

    if (out == nullptr)
        return noInterface;

    *out = nullptr;

    if (const auto r = self->result (position::featureAcquireProperties); r != ok)
        return r;

    return handOut (self->host(), "feature properties",
                    { &FakeHost::propertyMapTable (1), &FakeHost::propertyMapTable (2), &FakeHost::propertyMapTable (3) }, out);
}

// Component descriptors
Result componentAddNative (Facet* self, void* proc, IACFUnknown* map, void* init, void* background, uint32_t* id)
{
    self->record (position::componentAddProcessProcNative,
                  { describe (proc), describe (map), numbersOf (map), describe (init), describe (background) });

    if (const auto r = self->result (position::componentAddProcessProcNative); r != ok)
        return r;

    if (id != nullptr)
        *id = self->host().nextProcId++;

    return ok;
}

Result componentAddTi (Facet* self, const char* dll, const char* proc, IACFUnknown* map, const char* init, const char* background,
                       uint32_t* id)
{
    self->record (position::componentAddProcessProcTi,
                  { describe (dll), describe (proc), describe (map), numbersOf (map), describe (init), describe (background) });

    if (const auto r = self->result (position::componentAddProcessProcTi); r != ok)
        return r;

    if (id != nullptr)
        *id = self->host().nextProcId++;

    return ok;
}

// Run-time objects: each query writes its fixed answer and records the call.
template <int Pos, typename T, T Value>
Result answerOne (Facet* self, T* out)
{
    self->record (Pos, {});

    if (out != nullptr)
        *out = Value;

    return self->result (Pos);
}

Result onSampleRate (Facet* self, float* out)
{
    self->record (4, {});

    if (out != nullptr)
        *out = answers::sampleRate;

    return self->result (4);
}

Result onMethod22 (Facet* self, int32_t* out, void* argument)
{
    self->record (22, { describe (argument) });

    if (out != nullptr)
        *out = answers::controllerMethod22;

    return self->result (22);
}

Result onHostFlag (Facet* self, bool* out)
{
    self->record (position::controllerQueryHostFlag, {});

    if (out != nullptr)
        *out = true;

    return self->result (position::controllerQueryHostFlag);
}

Result onTempo (Facet* self, double* out)
{
    self->record (position::transportTempo, {});

    if (out != nullptr)
        *out = answers::tempo;

    return self->result (position::transportTempo);
}

Result onMeter (Facet* self, int32_t* numerator, int32_t* denominator)
{
    self->record (4, {});
    *numerator = answers::meterNumerator;
    *denominator = answers::meterDenominator;
    return self->result (4);
}

Result onPlaying (Facet* self, bool* out)
{
    self->record (5, {});
    *out = true;
    return self->result (5);
}

Result onLoop (Facet* self, bool* looping, int64_t* start, int64_t* end)
{
    self->record (7, {});
    *looping = true;
    *start = answers::loopStart;
    *end = answers::loopEnd;
    return self->result (7);
}

Result onFrameRate (Facet* self, int32_t* rate, int64_t* offset)
{
    self->record (position::transportFrameRate, {});
    *rate = answers::frameRate;
    *offset = answers::frameOffset;
    return self->result (position::transportFrameRate);
}

// A container made with a type and a native view answers those; others answer the fixed type
// and themselves.
int32_t onContainerType (Facet* self)
{
    self->record (3, {});
    const auto found = self->owner->values.find (3);
    return found != self->owner->values.end() ? found->second : answers::containerType;
}

void* onNativeView (Facet* self)
{
    self->record (4, {});
    const auto found = self->owner->pointers.find (4);
    return found != self->owner->pointers.end() ? const_cast<void*> (found->second) : self->owner;
}

Result onSetViewSize (Facet* self, const float* size)
{
    // Two floats, the height first.
    self->record (position::viewContainerSetViewSize,
                  { size != nullptr ? std::to_string (size[0]) + " x " + std::to_string (size[1]) : "<null>" });
    return self->result (position::viewContainerSetViewSize);
}

// Page-table copies: the table the library passes comes last.
template <int Pos, typename... Args>
Result onCopyPageTable (Facet* self, Args... args)
{
    self->record (Pos, { describe (args)... });
    return self->result (Pos);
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
FakeHost& Facet::host() const { return owner->host; }

void Facet::record (int pos, std::vector<std::string> args) const
{
    if (owner->released)
        ADD_FAILURE() << "method " << pos << " of " << interfaceTable->name << " called on " << owner->name << " after its last release";

    owner->host.record ({ owner->name, interfaceTable->name, pos, std::move (args) });
}

Result Facet::result (int pos) const { return owner->host.resultFor (interfaceTable->iid, pos); }

struct FakeObject::Storage
{
    // Offset-to-top and type-information words precede the methods, as a compiler lays out a
    // table; both are empty, as in an object built by a foreign compiler.
    std::array<void*, 2 + position::tableSize> words {};
};

FakeObject::FakeObject (FakeHost& h, std::string n, std::vector<const InterfaceTable*> tables, int held)
    : host (h), name (std::move (n)), references (held), heldByHost (held), serial (++h.objectCount)
{
    for (const auto* table : tables)
        addInterface (table);
}

void FakeObject::addInterface (const InterfaceTable* table)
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
    static const InterfaceTable t { "object factory",
                                    ids::objectFactory,
                                    { { position::factoryCreateInstance, handler (&FactoryMethods::createInstance) } } };
    return t;
}

const InterfaceTable& FakeHost::hostServicesTable (int version)
{
    // Position 3 of version 1 stays empty: nothing in the library may call it.
    static const InterfaceTable v1 { "host services v1", ids::hostServicesV1, { { position::servicesTrace, handler (&servicesTrace) } } };
    static const InterfaceTable v2 = v1.extended ("host services v2", ids::hostServicesV2,
                                                  { { position::servicesTraceWithDetail, handler (&servicesTraceWithDetail) } });
    static const InterfaceTable v3 =
        v2.extended ("host services v3", ids::hostServicesV3, { { position::servicesAssertion, handler (&servicesAssertion) } });
    return version == 1 ? v1 : version == 2 ? v2 : v3;
}

const InterfaceTable& FakeHost::collectionTable()
{
    using namespace position;
    static const InterfaceTable t { "collection v1",
                                    ids::collectionV1,
                                    { { collectionAddEffect, recordedAt<collectionAddEffect, const char*, IACFUnknown*>() },
                                      { collectionSetManufacturerName, recordedAt<collectionSetManufacturerName, const char*>() },
                                      { collectionAddPackageName, recordedAt<collectionAddPackageName, const char*>() },
                                      { collectionSetPackageVersion, recordedAt<collectionSetPackageVersion, uint32_t>() },
                                      { collectionSetProperties, recordedAt<collectionSetProperties, IACFUnknown*>() } } };
    return t;
}

const InterfaceTable& FakeHost::pluginDefinitionTable()
{
    static const InterfaceTable t { "plug-in definition", ids::pluginDefinition, {} };
    return t;
}

const InterfaceTable& FakeHost::descriptionHostTable()
{
    static const InterfaceTable t { "description host v1",
                                    ids::descriptionHostV1,
                                    { { position::descriptionHostAcquireFeature, handler (&acquireFeature) } } };
    return t;
}

const InterfaceTable& FakeHost::hostDefinitionTable()
{
    static const InterfaceTable t { "host definition", ids::hostDefinition, {} };
    return t;
}

const InterfaceTable& FakeHost::featureInfoTable()
{
    static const InterfaceTable t { "feature info v1",
                                    ids::featureInfoV1,
                                    { { position::featureSupportLevel, handler (&onFeatureSupportLevel) },
                                      { position::featureAcquireProperties, handler (&onFeatureAcquireProperties) } } };
    return t;
}

const InterfaceTable& FakeHost::effectDescriptorTable (int version)
{
    static const InterfaceTable v1 { "effect descriptor v1",
                                     ids::effectDescriptorV1,
                                     { { 3, recordedAt<3, IACFUnknown*>() },
                                       { 4, recordedAt<4, const char*>() },
                                       { 5, recordedAt<5, uint32_t>() },
                                       { 6, recordedAt<6, uint32_t, const char*>() },
                                       { 7, recordedAt<7, void*, uint32_t>() },
                                       { 8, recordedAt<8, IACFUnknown*>() },
                                       { 9, recordedAt<9, int32_t, const char*>() },
                                       { 10, recordedAt<10, uint32_t, const char*, IACFUnknown*>() } } };
    static const InterfaceTable v2 =
        v1.extended ("effect descriptor v2", ids::effectDescriptorV2, { { 11, recordedAt<11, uint32_t, const char*>() } });
    return version == 1 ? v1 : v2;
}

const InterfaceTable& FakeHost::componentDescriptorTable (int version)
{
    static const InterfaceTable v1 { "component descriptor v1",
                                     ids::componentDescriptorV1,
                                     { { 3, recordedAt<3>() },
                                       { 4, recordedAt<4>() },
                                       { 5, recordedAt<5, uint32_t>() },
                                       { 6, recordedAt<6, uint32_t>() },
                                       { 7, recordedAt<7, uint32_t>() },
                                       { 8, recordedAt<8, uint32_t>() },
                                       { 9, recordedAt<9, uint32_t>() },
                                       { 10, recordedAt<10, uint32_t>() },
                                       { 11, recordedAt<11, uint32_t, uint32_t, int32_t>() },
                                       { 12, recordedAt<12, uint32_t, int32_t, const char*>() },
                                       { 13, recordedAt<13, uint32_t, int32_t, int32_t>() },
                                       { 14, recordedAt<14, uint32_t, uint32_t>() },
                                       { 15, recordedAt<15, uint32_t, int32_t, const char*, uint32_t>() },
                                       { position::componentAddProcessProcNative, handler (&componentAddNative) },
                                       { position::componentAddProcessProcTi, handler (&componentAddTi) },
                                       { 18, recordedAt<18, uint32_t, const uint32_t*, uint32_t>() } } };
    static const InterfaceTable v2 =
        v1.extended ("component descriptor v2", ids::componentDescriptorV2, { { 19, recordedAt<19, uint32_t, uint32_t>() } });
    static const InterfaceTable v3 = v2.extended (
        "component descriptor v3", ids::componentDescriptorV3,
        { { position::componentAddProcessProcs, recordedAt<position::componentAddProcessProcs, IACFUnknown*, uint32_t*, int32_t>() } });
    return version == 1 ? v1 : version == 2 ? v2 : v3;
}

const InterfaceTable& FakeHost::propertyMapTable (int version)
{
    using namespace position;
    static const InterfaceTable v1 { "property map v1",
                                     ids::propertyMapV1,
                                     { { mapGetProperty, handler (&onMapGetProperty) },
                                       { mapAddProperty, handler (&onMapAddProperty) },
                                       { mapRemoveProperty, handler (&onMapRemoveProperty) } } };
    static const InterfaceTable v2 =
        v1.extended ("property map v2", ids::propertyMapV2, { { 6, recordedAt<6, int32_t, int32_t>() }, { 7, recordedAt<7, int32_t>() } });
    static const InterfaceTable v3 = v2.extended (
        "property map v3", ids::propertyMapV3,
        { { mapGetPointerProperty, handler (&onMapGetPointerProperty) }, { mapAddPointerProperty, handler (&onMapAddPointerProperty) } });
    return version == 1 ? v1 : version == 2 ? v2 : v3;
}

void FakeHost::registerDescriptionClasses()
{
    registerClass (ids::collectionClass, { "collection", { &collectionTable(), &pluginDefinitionTable() } });
    registerClass (ids::effectDescriptorClass, { "effect descriptor", { &effectDescriptorTable (1), &effectDescriptorTable (2) } });
    registerClass (
        ids::componentDescriptorClass,
        { "component descriptor", { &componentDescriptorTable (1), &componentDescriptorTable (2), &componentDescriptorTable (3) } });
    registerClass (ids::propertyMapClass, { "property map", { &propertyMapTable (1), &propertyMapTable (2), &propertyMapTable (3) } });
}

void FakeHost::offerDescriptionHost()
{
    identityObj->addInterface (&descriptionHostTable());
    identityObj->addInterface (&hostDefinitionTable());
}

std::string FakeHost::labelOf (const void* hostInterface)
{
    if (hostInterface == nullptr)
        return "<null>";

    return static_cast<const Facet*> (hostInterface)->owner->label();
}

const InterfaceTable& FakeHost::controllerTable (int version)
{
    static const InterfaceTable v1 {
        "controller v1",
        ids::controllerV1,
        { { 3, recordedAt<3, void*>() },
          { 4, handler (&onSampleRate) },
          { 5, handler (&answerOne<5, int32_t, answers::inputStemFormat>) },
          { 6, handler (&answerOne<6, int32_t, answers::outputStemFormat>) },
          { 7, recordedAt<7, void*>() },
          { 8, recordedAt<8, void*>() },
          { 9, recordedAt<9, void*>() },
          { position::controllerSetSignalLatency, recordedAt<position::controllerSetSignalLatency, int32_t>() },
          { 11, recordedAt<11, void*>() },
          { position::controllerPostPacket, recordedAt<position::controllerPostPacket, uint32_t, const void*, uint32_t>() },
          { 13, recordedAt<13, void*>() },
          { 14, recordedAt<14, void*>() },
          { 15, recordedAt<15, void*>() },
          { 16, recordedAt<16, void*>() },
          { 17, recordedAt<17, void*>() },
          { 18, recordedAt<18, void*>() },
          { 19, recordedAt<19, void*>() } }
    };
    static const InterfaceTable v2 = v1.extended ("controller v2", ids::controllerV2,
                                                  { { 20, recordedAt<20, void*, uint32_t, uint32_t>() },
                                                    { 21, recordedAt<21, void*>() },
                                                    { 22, handler (&onMethod22) },
                                                    { 23, recordedAt<23, void*>() } });
    static const InterfaceTable v3 =
        v2.extended ("controller v3", ids::controllerV3,
                     { { 24, recordedAt<24, void*>() }, { position::controllerQueryHostFlag, handler (&onHostFlag) } });
    return version == 1 ? v1 : version == 2 ? v2 : v3;
}

const InterfaceTable& FakeHost::pageTableControllerTable (int version)
{
    static const InterfaceTable v1 { "page-table controller v1",
                                     ids::pageTableControllerV1,
                                     { { 3, handler (&onCopyPageTable<3, uint32_t, int32_t, IACFUnknown*>) },
                                       { 4, handler (&onCopyPageTable<4, const char*, uint32_t, int32_t, IACFUnknown*>) } } };
    static const InterfaceTable v2 =
        v1.extended ("page-table controller v2", ids::pageTableControllerV2,
                     { { 5, handler (&onCopyPageTable<5, uint32_t, int32_t, const char*, IACFUnknown*>) },
                       { 6, handler (&onCopyPageTable<6, const char*, uint32_t, int32_t, const char*, IACFUnknown*>) } });
    return version == 1 ? v1 : v2;
}

namespace
{
template <int First, int... P>
std::map<int, void*> voidMethods (std::integer_sequence<int, P...>)
{
    return { { First + P, recordedAt<First + P, void*>() }... };
}
} // namespace

const InterfaceTable& FakeHost::pageTableTable (int version)
{
    static const InterfaceTable v1 { "page table v1", ids::pageTableV1, voidMethods<3> (std::make_integer_sequence<int, 9>()) };
    static const InterfaceTable v2 =
        v1.extended ("page table v2", ids::pageTableV2, voidMethods<12> (std::make_integer_sequence<int, 8>()));
    return version == 1 ? v1 : v2;
}

const InterfaceTable& FakeHost::transportTable (int version)
{
    static const InterfaceTable v1 { "transport v1",
                                     ids::transportV1,
                                     { { position::transportTempo, handler (&onTempo) },
                                       { 4, handler (&onMeter) },
                                       { 5, handler (&onPlaying) },
                                       { 6, handler (&answerOne<6, int64_t, answers::tickPosition>) },
                                       { 7, handler (&onLoop) },
                                       { 8, handler (&answerOne<8, int64_t, answers::samplePosition>) },
                                       { 9, recordedAt<9, void*>() },
                                       { 10, recordedAt<10, void*>() },
                                       { 11, recordedAt<11, void*>() },
                                       { 12, recordedAt<12, void*>() } } };
    static const InterfaceTable v2 = v1.extended ("transport v2", ids::transportV2,
                                                  { { 13, handler (&answerOne<13, int64_t, answers::playingSamplePosition>) },
                                                    { position::transportFrameRate, handler (&onFrameRate) },
                                                    { 15, recordedAt<15, void*>() },
                                                    { 16, recordedAt<16, void*>() } });
    return version == 1 ? v1 : v2;
}

const InterfaceTable& FakeHost::automationDelegateTable()
{
    using namespace position;
    static const InterfaceTable t { "automation delegate v1",
                                    ids::automationDelegateV1,
                                    { { automationRegister, recordedAt<automationRegister, const char*>() },
                                      { automationUnregister, recordedAt<automationUnregister, const char*>() },
                                      { automationRequestValue, recordedAt<automationRequestValue, const char*, double>() },
                                      { automationReportValue, recordedAt<automationReportValue, const char*, double>() },
                                      { automationTouch, recordedAt<automationTouch, const char*>() },
                                      { automationRelease, recordedAt<automationRelease, const char*>() },
                                      { 9, recordedAt<9, void*>() } } };
    return t;
}

const InterfaceTable& FakeHost::viewContainerTable (int version)
{
    static const InterfaceTable v1 { "view container v1",
                                     ids::viewContainerV1,
                                     { { 3, handler (&onContainerType) },
                                       { 4, handler (&onNativeView) },
                                       { 5, handler (&answerOne<5, uint32_t, answers::modifiers>) },
                                       { position::viewContainerSetViewSize, handler (&onSetViewSize) },
                                       { 7, recordedAt<7, const char*, uint32_t>() },
                                       { 8, recordedAt<8, const char*, uint32_t>() },
                                       { 9, recordedAt<9, const char*, uint32_t>() } } };
    static const InterfaceTable v2 =
        v1.extended ("view container v2", ids::viewContainerV2, voidMethods<10> (std::make_integer_sequence<int, 3>()));
    return version == 1 ? v1 : v2;
}

FakeObject& FakeHost::makeContext()
{
    registerClass (ids::pageTableClass, { "page table", { &pageTableTable (1), &pageTableTable (2) } });
    return makeObject ("context",
                       { &controllerTable (1), &controllerTable (2), &controllerTable (3), &pageTableControllerTable (1),
                         &pageTableControllerTable (2), &transportTable (1), &transportTable (2), &automationDelegateTable(),
                         &factoryTable() },
                       1);
}

FakeObject& FakeHost::makeViewContainer() { return makeObject ("view container", { &viewContainerTable (1), &viewContainerTable (2) }, 1); }

FakeObject& FakeHost::makeViewContainer (int32_t type, const void* nativeView)
{
    auto& container = makeViewContainer();
    container.values[3] = type;
    container.pointers[4] = nativeView;
    return container;
}

FakeHost::FakeHost() { identityObj = &makeObject ("host", { &factoryTable() }, 1); }

FakeHost::~FakeHost() { audit(); }

IACFUnknown* FakeHost::identity() { return identityObj->asUnknown(); }

void FakeHost::registerClass (const Uid& classId, Class c) { classes[classId] = std::move (c); }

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
