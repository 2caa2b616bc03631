#pragma once

// A stand-in for the closed host, for tests of the AAX interface library.
//
// Host objects are built from position tables: each interface version is a table of handlers by
// method position, and an object answers each version it has with its own table. The library
// calls them through its own interface declarations; when it calls a position the table does not
// fill, the test fails. In the other direction the kit calls the library's objects purely by
// position (callAt), using only the positions declared here, never the library's headers.
//
// Every version can be switched off per test; the host identity answers the object-factory
// interface and creates objects by class; calls are recorded; and the reference audit fails the
// test when a reference is not given back or is given back twice.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IACFUnknown; // only ever a pointer here

namespace fakeacf
{
using Result = int32_t;

constexpr Result ok = 0;
constexpr Result noInterface = static_cast<Result> (0x80000004u);
constexpr Result classNotAvailable = static_cast<Result> (0x80040111u);
constexpr Result unexpectedCall = -1;

// Positions, as the host lays its tables out.
namespace position
{
constexpr int queryInterface = 0;
constexpr int addRef = 1;
constexpr int release = 2;
constexpr int factoryCreateInstance = 3;
constexpr int servicesTrace = 4;           // host services version 1
constexpr int servicesTraceWithDetail = 5; // version 2
constexpr int servicesAssertion = 6;       // version 3
constexpr int tableSize = 64;              // positions a table has room for
} // namespace position

// A 16-byte identifier in the host's memory layout.
struct Uid
{
    unsigned char bytes[16] {};

    bool operator== (const Uid& other) const;
    bool operator!= (const Uid& other) const { return ! (*this == other); }
    bool operator< (const Uid& other) const;
    std::string text() const;
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (first three fields stored least significant
// byte first, as the host stores them).
Uid uid (const char* registryForm);
Uid uidAt (const void* identifier);

namespace ids
{
extern const Uid baseUnknown;
extern const Uid objectFactory;
extern const Uid hostServicesClass;
extern const Uid hostServicesV1;
extern const Uid hostServicesV2;
extern const Uid hostServicesV3;
} // namespace ids

// Calls method `pos` of a library object through the first word of the object, its table.
template <typename Ret, typename... Args>
Ret callAt (void* object, int pos, Args... args)
{
    auto* const* table = *static_cast<void* const* const*> (object);
    auto* method = reinterpret_cast<Ret (*) (void*, Args...)> (table[pos]);
    return method (object, args...);
}

Result queryInterfaceOf (void* object, const Uid& iid, void** out);
uint32_t addRefOf (void* object);
uint32_t releaseOf (void* object);

class FakeHost;
class FakeObject;

// One interface version: its identifier, a name for messages and the handlers from position 3 on.
// A handler is a plain function `R handler (Facet*, arguments...)`.
struct InterfaceTable
{
    std::string name;
    Uid iid;
    std::map<int, void*> methods;

    // The next version: repeats this table and adds methods.
    InterfaceTable extended (std::string newName, Uid newIid, std::map<int, void*> added) const;
};

template <typename Fn>
void* handler (Fn* fn)
{
    return reinterpret_cast<void*> (fn);
}

// What the library holds a pointer to: the table word first, as the library expects.
struct Facet
{
    void* const* table = nullptr;
    FakeObject* owner = nullptr;
    const InterfaceTable* interfaceTable = nullptr;

    FakeHost& host() const;
    // Records a call of a method at `pos` and fails the test when the object is gone.
    void record (int pos, std::vector<std::string> args) const;
    // The result this method is set to answer (0 unless a test changed it).
    Result result (int pos) const;
};

struct Call
{
    std::string object;
    std::string interfaceName;
    int method = 0;
    std::vector<std::string> args;
};

class FakeObject
{
public:
    FakeObject (FakeHost& host, std::string name, std::vector<const InterfaceTable*> tables, int heldByHost);

    FakeHost& host;
    const std::string name;
    int references;
    const int heldByHost; // references the host itself keeps; the audit expects them back
    int expectedLeftover = 0;
    bool released = false;

    Facet* facetFor (const Uid& iid);
    Facet* firstFacet() { return facets.front().get(); }
    // The object as the library sees it, for objects the host hands to the plug-in.
    IACFUnknown* asUnknown() { return reinterpret_cast<IACFUnknown*> (firstFacet()); }

private:
    struct Storage;
    std::vector<std::unique_ptr<Storage>> storage;
    std::vector<std::unique_ptr<Facet>> facets;
};

struct Class
{
    std::string name;
    std::vector<const InterfaceTable*> tables;
};

class FakeHost
{
public:
    FakeHost();
    // Runs the reference audit.
    ~FakeHost();

    FakeHost (const FakeHost&) = delete;
    FakeHost& operator= (const FakeHost&) = delete;

    // The host identity to hand to the library. It answers the object factory.
    IACFUnknown* identity();
    FakeObject& identityObject() { return *identityObj; }

    // Classes the factory creates.
    void registerClass (const Uid& classId, Class c);
    void registerHostServices(); // the diagnostics services, versions 1 to 3

    // Switches: a disabled interface is answered by no object and created by no factory call.
    void disable (const Uid& iid) { disabled.insert (iid); }
    void enable (const Uid& iid) { disabled.erase (iid); }
    bool isEnabled (const Uid& iid) const { return disabled.count (iid) == 0; }
    // The query for iid reports success but hands back no object.
    void answerWithNull (const Uid& iid) { nullAnswers.insert (iid); }
    bool answersWithNull (const Uid& iid) const { return nullAnswers.count (iid) != 0; }

    void setResult (const Uid& iid, int pos, Result r) { results[{ iid, pos }] = r; }
    Result resultFor (const Uid& iid, int pos) const;

    FakeObject& makeObject (std::string name, std::vector<const InterfaceTable*> tables, int heldByHost = 0);
    const std::vector<std::unique_ptr<FakeObject>>& objects() const { return allObjects; }
    std::vector<FakeObject*> objectsNamed (const std::string& name) const;

    void record (Call c) { recorded.push_back (std::move (c)); }
    const std::vector<Call>& calls() const { return recorded; }
    std::vector<Call> callsOf (const std::string& interfaceName, int method) const;
    void clearCalls() { recorded.clear(); }

    // Fails the test for every object whose references are not back to what the host holds.
    void audit() const;

    static const InterfaceTable& factoryTable();
    static const InterfaceTable& hostServicesTable (int version);

private:
    std::set<Uid> disabled, nullAnswers;
    std::map<std::pair<Uid, int>, Result> results;
    std::map<Uid, Class> classes;
    std::vector<std::unique_ptr<FakeObject>> allObjects;
    std::vector<Call> recorded;
    FakeObject* identityObj = nullptr;

    friend struct FactoryMethods;
};
} // namespace fakeacf
