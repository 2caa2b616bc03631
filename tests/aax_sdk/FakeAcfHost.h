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
//
// Besides the diagnostics services the kit has the description objects (collection, effect and
// component descriptors, property maps that keep their properties, the description host and
// feature information) and the run-time objects (an instance context with controller,
// page-table controller, transport and automation delegate; page tables; view containers).
// Queries answer fixed values (namespace answers); other methods record their arguments.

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

// Description objects
constexpr int collectionAddEffect = 7;
constexpr int collectionSetManufacturerName = 8;
constexpr int collectionAddPackageName = 9;
constexpr int collectionSetPackageVersion = 10;
constexpr int collectionSetProperties = 11;
constexpr int descriptionHostAcquireFeature = 3;
constexpr int featureSupportLevel = 3;
constexpr int featureAcquireProperties = 4;
constexpr int mapGetProperty = 3;
constexpr int mapAddProperty = 4;
constexpr int mapRemoveProperty = 5;
constexpr int mapGetPointerProperty = 8; // version 3
constexpr int mapAddPointerProperty = 9; // version 3
constexpr int effectAddComponent = 3;
constexpr int effectSetProperties = 8;
constexpr int effectAddMeterDescription = 10;
constexpr int componentAddProcessProcNative = 16;
constexpr int componentAddProcessProcTi = 17;
constexpr int componentAddProcessProcs = 20; // version 3

// Run-time objects
constexpr int controllerSetSignalLatency = 10;
constexpr int controllerPostPacket = 12;
constexpr int controllerQueryHostFlag = 25; // version 3
constexpr int transportTempo = 3;
constexpr int transportFrameRate = 14; // version 2
constexpr int automationRegister = 3;
constexpr int automationUnregister = 4;
constexpr int automationRequestValue = 5;
constexpr int automationReportValue = 6;
constexpr int automationTouch = 7;
constexpr int automationRelease = 8;
constexpr int viewContainerSetViewSize = 6;
constexpr int tableSize = 64; // positions a table has room for
} // namespace position

// A 16-byte identifier in the host's memory layout.
struct Uid
{
    unsigned char bytes[16] {};

    bool operator== (const Uid& other) const;
    bool operator!= (const Uid& other) const { return ! (*this == other); }
    bool operator<(const Uid& other) const;
    std::string text() const;
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (first three fields stored least significant
// byte first, as the host stores them).
Uid uid (const char* registryForm);
Uid uidAt (const void* identifier);

// What the run-time objects answer to queries, for tests to compare with.
namespace answers
{
constexpr float sampleRate = 48000.0f;
constexpr int32_t inputStemFormat = 0x00010001;
constexpr int32_t outputStemFormat = 0x00020002;
constexpr int32_t controllerMethod22 = 5;
constexpr double tempo = 123.5;
constexpr int32_t meterNumerator = 7;
constexpr int32_t meterDenominator = 8;
constexpr int64_t tickPosition = 1920000;
constexpr int64_t loopStart = 960000;
constexpr int64_t loopEnd = 3840000;
constexpr int64_t samplePosition = 44100;
constexpr int64_t playingSamplePosition = 44164;
constexpr int32_t frameRate = 3;
constexpr int64_t frameOffset = 12;
constexpr int32_t containerType = 2;
constexpr uint32_t modifiers = 0x14;
} // namespace answers

namespace ids
{
extern const Uid baseUnknown;
extern const Uid objectFactory;
extern const Uid hostServicesClass;
extern const Uid hostServicesV1;
extern const Uid hostServicesV2;
extern const Uid hostServicesV3;
extern const Uid pluginDefinition;
extern const Uid collectionClass;
extern const Uid collectionV1;
extern const Uid descriptionHostV1;
extern const Uid hostDefinition;
extern const Uid featureInfoV1;
extern const Uid effectDescriptorClass;
extern const Uid effectDescriptorV1;
extern const Uid effectDescriptorV2;
extern const Uid componentDescriptorClass;
extern const Uid componentDescriptorV1;
extern const Uid componentDescriptorV2;
extern const Uid componentDescriptorV3;
extern const Uid propertyMapClass;
extern const Uid propertyMapV1;
extern const Uid propertyMapV2;
extern const Uid propertyMapV3;
extern const Uid controllerV1;
extern const Uid controllerV2;
extern const Uid controllerV3;
extern const Uid pageTableControllerV1;
extern const Uid pageTableControllerV2;
extern const Uid pageTableClass;
extern const Uid pageTableV1;
extern const Uid pageTableV2;
extern const Uid transportV1;
extern const Uid transportV2;
extern const Uid automationDelegateV1;
extern const Uid viewContainerV1;
extern const Uid viewContainerV2;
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
    const int serial; // tells objects of one name apart: "property map#3"

    // What a host object keeps: numbered values and pointers (a property map's properties).
    std::map<int32_t, int32_t> values;
    std::map<int32_t, const void*> pointers;

    std::string label() const { return name + "#" + std::to_string (serial); }
    // Another interface the object answers from now on.
    void addInterface (const InterfaceTable* table);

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
    // Collection, effect and component descriptors and property maps, in every version; the
    // collection also answers the plug-in definition interface.
    void registerDescriptionClasses();
    // The identity answers the description host and the host's definition interface.
    void offerDescriptionHost();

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
    static const InterfaceTable& collectionTable();
    static const InterfaceTable& pluginDefinitionTable();
    static const InterfaceTable& descriptionHostTable();
    static const InterfaceTable& hostDefinitionTable();
    static const InterfaceTable& featureInfoTable();
    static const InterfaceTable& effectDescriptorTable (int version);
    static const InterfaceTable& componentDescriptorTable (int version);
    static const InterfaceTable& propertyMapTable (int version);
    static const InterfaceTable& controllerTable (int version);
    static const InterfaceTable& pageTableControllerTable (int version);
    static const InterfaceTable& pageTableTable (int version);
    static const InterfaceTable& transportTable (int version);
    static const InterfaceTable& automationDelegateTable();
    static const InterfaceTable& viewContainerTable (int version);

    // The instance context the host hands to a plug-in object: controller, page-table controller,
    // transport and automation delegate in every version, and the object factory; held by the
    // host. Page tables are registered as a class.
    FakeObject& makeContext();
    // A view container in both versions, held by the host.
    FakeObject& makeViewContainer();
    // One that answers this type and native view (a window handle of a real display).
    FakeObject& makeViewContainer (int32_t type, const void* nativeView);

    // The level a feature-information object reports, and the next procedure identifier the
    // component descriptors hand out.
    int32_t featureSupportLevel = 1;
    uint32_t nextProcId = 101;

    // Label of a host object the library passed back, or "<null>".
    static std::string labelOf (const void* hostInterface);

private:
    std::set<Uid> disabled, nullAnswers;
    std::map<std::pair<Uid, int>, Result> results;
    std::map<Uid, Class> classes;
    std::vector<std::unique_ptr<FakeObject>> allObjects;
    std::vector<Call> recorded;
    FakeObject* identityObj = nullptr;
    int objectCount = 0;

    friend struct FactoryMethods;
    friend class FakeObject;
};
} // namespace fakeacf
