// The fake host is what every AAX library test stands on, so its own checks are tested here.
#include "aax_sdk/interfaces/ACFIds.h"
#include "FakeAcfHost.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace fakeacf;

// The first three groups are stored with their low byte first and the last eight bytes as written:
// 382B6A96 becomes 96 6A 2B 38, 7FD0 becomes D0 7F and 11D6 becomes D6 11, while BC FE 00 30 and
// the rest keep their order.
TEST (FakeHostIds, RegistryFormIsStoredInTheHostsLayout)
{
    const unsigned char expected[16] = { 0x96, 0x6A, 0x2B, 0x38, 0xD0, 0x7F, 0xD6, 0x11, 0xBC, 0xFE, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24 };
    const auto factory = uid ("{382B6A96-7FD0-11D6-BCFE-00306542A024}");
    EXPECT_EQ (std::memcmp (factory.bytes, expected, 16), 0);
    EXPECT_EQ (factory.text(), "{382B6A96-7FD0-11D6-BCFE-00306542A024}");

    // The library's identifiers have the same bytes as the kit's own parse of the same text.
    EXPECT_EQ (std::memcmp (&AAX::Ids::objectFactory, expected, 16), 0);
    // Both sides come from separate definitions, so a typing error in either shows up here.
    EXPECT_EQ (uidAt (&AAX::Ids::hostServicesClass), ids::hostServicesClass);
    EXPECT_EQ (uidAt (&AAX::Ids::hostServicesV1), ids::hostServicesV1);
    EXPECT_EQ (uidAt (&AAX::Ids::hostServicesV2), ids::hostServicesV2);
    EXPECT_EQ (uidAt (&AAX::Ids::hostServicesV3), ids::hostServicesV3);
    EXPECT_EQ (uidAt (&AAX::Ids::baseUnknown), ids::baseUnknown);
    EXPECT_EQ (uidAt (&AAX::Ids::viewContainerV2), uid ("{9143A0BE-7A79-4D02-AE25-AADBA76A50B2}"));
}

// Flips one bit in the last byte and then one in the first field, so a comparison that stops early
// or starts late would be caught.
TEST (FakeHostIds, LibraryIdentifiersCompareAllSixteenBytes)
{
    acfUID a = AAX::Ids::objectFactory;
    EXPECT_TRUE (a == AAX::Ids::objectFactory);
    a.data4[7] ^= 1;
    EXPECT_TRUE (a != AAX::Ids::objectFactory);
    a = AAX::Ids::objectFactory;
    a.data1 ^= 0x80000000u;
    EXPECT_FALSE (a == AAX::Ids::objectFactory);
}

namespace
{
// A library-side object: the kit must reach its methods by position alone.
class Probe : public IACFUnknown
{
public:
    ACFRESULT QueryInterface (const acfIID& iid, void** out) override
    {
        // Each method leaves its name, since a call that landed one position off could still
        // return a believable number.
        last = "query";
        *out = iid == AAX::Ids::baseUnknown ? this : nullptr;
        return *out != nullptr ? 0 : ACF::noInterface;
    }
    uint32_t AddRef() override
    {
        last = "addRef";
        // Fixed answers in place of a real count: 10 and 20 cannot be confused, and the object
        // lives on the stack and must not delete itself.
        return 10;
    }
    uint32_t Release() override
    {
        last = "release";
        return 20;
    }

    std::string last;
};
} // namespace

TEST (FakeHostCalls, KitCallsLibraryObjectsByPosition)
{
    Probe probe;
    void* out = nullptr;
    EXPECT_EQ (queryInterfaceOf (&probe, ids::baseUnknown, &out), 0);
    EXPECT_EQ (probe.last, "query");
    EXPECT_EQ (out, &probe);
    EXPECT_EQ (addRefOf (&probe), 10u);
    EXPECT_EQ (probe.last, "addRef");
    EXPECT_EQ (releaseOf (&probe), 20u);
    EXPECT_EQ (probe.last, "release");
}

// The interfaces of one host object share its count. The host itself holds 1, a successful query
// makes it 2, and releasing the factory pointer brings it back to 1.
TEST (FakeHostCalls, QueriesFollowTheSwitchesAndCountReferences)
{
    FakeHost host;
    void* factory = nullptr;
    ASSERT_EQ (queryInterfaceOf (host.identity(), ids::objectFactory, &factory), ok);
    EXPECT_NE (factory, nullptr);
    EXPECT_EQ (host.identityObject().references, 2);
    EXPECT_EQ (releaseOf (factory), 1u);

    host.disable (ids::objectFactory);
    EXPECT_EQ (queryInterfaceOf (host.identity(), ids::objectFactory, &factory), noInterface);
    EXPECT_EQ (factory, nullptr);
    // The services are not an interface of the host's identity; they have to be created through
    // the factory.
    EXPECT_EQ (queryInterfaceOf (host.identity(), ids::hostServicesV1, &factory), noInterface);
    // Refused queries must not add a reference.
    EXPECT_EQ (host.identityObject().references, 1);
}

TEST (FakeHostCalls, FactoryCreatesRegisteredClassesOnly)
{
    FakeHost host;
    host.registerHostServices();
    void* factory = nullptr;
    ASSERT_EQ (queryInterfaceOf (host.identity(), ids::objectFactory, &factory), ok);

    // Calls the factory through its position in the table; the null stands for no outer object.
    auto create = [&] (const Uid& cls, const Uid& iid, void** out)
    {
        return callAt<Result, const void*, void*, const void*, void**> (factory, position::factoryCreateInstance, cls.bytes, nullptr,
                                                                        iid.bytes, out);
    };

    void* services = nullptr;
    EXPECT_EQ (create (ids::hostServicesClass, ids::hostServicesV2, &services), ok);
    ASSERT_NE (services, nullptr);
    const auto traced = callAt<Result, int32_t, int32_t, const char*> (services, position::servicesTraceWithDetail, 1, 2, "t");
    EXPECT_EQ (traced, ok);
    EXPECT_EQ (host.callsOf ("host services v2", position::servicesTraceWithDetail).size(), 1u);
    // A created object starts with the single reference handed to the caller, so one release
    // brings it to 0.
    EXPECT_EQ (releaseOf (services), 0u);

    void* none = &host;
    // The factory's own identifier is not a registered class, so creation is refused and the
    // output cleared.
    EXPECT_EQ (create (ids::objectFactory, ids::hostServicesV1, &none), classNotAvailable);
    EXPECT_EQ (none, nullptr);
    EXPECT_EQ (releaseOf (factory), 1u);
}

TEST (FakeHostAudit, UnreleasedReferenceFailsTheTest)
{
    // The check for leftovers runs when the host is destroyed, so the host has to live and die
    // inside the statement for its failure to be caught.
    EXPECT_NONFATAL_FAILURE (
        {
            FakeHost host;
            addRefOf (host.identity());
        },
        "holds 1 reference(s) more than expected");
}

// The host starts with 1 reference and the query makes it 2, so two releases use them up and the
// third is the one reported. The expected leftover of -1 accounts for the host's own lost
// reference, because the macro accepts exactly one failure and the final check would add another.
TEST (FakeHostAudit, SecondReleaseFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE (
        {
            FakeHost host;
            host.registerHostServices();
            void* factory = nullptr;
            queryInterfaceOf (host.identity(), ids::objectFactory, &factory);
            releaseOf (factory);
            releaseOf (factory);
            releaseOf (factory); // the third release has nothing left to give back
            host.identityObject().expectedLeftover = -1;
        },
        "released more often than referenced");
}

TEST (FakeHostAudit, CallAtAnEmptyPositionFailsTheTest)
{
    FakeHost host;
    host.registerHostServices();
    void* factory = nullptr;
    queryInterfaceOf (host.identity(), ids::objectFactory, &factory);
    // The factory has no method at position 7, and the failure names both the number and the
    // object, which helps to trace a wrong position in a library call.
    EXPECT_NONFATAL_FAILURE (callAt<intptr_t> (factory, 7), "unexpected call of method 7 of object factory");
    // Still needed after the failed call, or the host's final check would report the query's
    // reference.
    releaseOf (factory);
}
