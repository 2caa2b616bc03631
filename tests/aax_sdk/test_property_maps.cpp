/*
 * Checks which properties a map passes to the host, keeps for itself or refuses, and how a
 * component descriptor copies maps and registers process procedures from them. The tests steer the
 * host by turning interfaces off and by presetting the results of single calls. Interfaces are
 * turned off before the map or descriptor under test is built, while preset results also affect
 * objects that already exist. Outcomes are read from the returned code, from the host's call
 * record and from the host-side object that hostObjectOf() finds behind a map.
 */
#include "aax_sdk/interfaces/AAX_VComponentDescriptor.h"
#include "aax_sdk/interfaces/AAX_VPropertyMap.h"
#include "HostServicesFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fakeacf;

namespace
{
// The bodies are empty because the tests need just two distinct procedure addresses to store and
// compare.
void nativeProc() {}
void instanceInit() {}

class PropertyMapTest : public HostServicesTest
{
protected:
    // Done in the constructor so that it comes before the constructor of a derived fixture, which
    // already creates a descriptor and a map.
    PropertyMapTest() { host.registerDescriptionClasses(); }

    // The caller owns the new map. A failed create stays visible, since the null pointer passes
    // through the unique_ptr.
    std::unique_ptr<AAX_VPropertyMap> makeMap() { return std::unique_ptr<AAX_VPropertyMap> (AAX_VPropertyMap::create (host.identity())); }

    // Valid only for a map whose interface came from this host: the cast relies on it being a
    // Facet, and a map without a host interface would be a null dereference.
    FakeObject& hostObjectOf (const AAX_IPropertyMap& map) { return *reinterpret_cast<Facet*> (map.hostInterface())->owner; }
};
} // namespace

TEST_F (PropertyMapTest, WithoutVersionThreeDescriptionPointersStayLocal)
{
    host.disable (ids::propertyMapV3);
    auto map = makeMap();
    ASSERT_NE (map, nullptr);

    const void* proc = reinterpret_cast<const void*> (&nativeProc);
    // 36 and 42 are accepted, while their outer neighbours 35 and 43 are refused because the host
    // interface in use takes no pointers.
    EXPECT_EQ (map->addPointerProperty (36, proc), AAX_SUCCESS);
    EXPECT_EQ (map->addPointerPropertyAlternative (42, &host), AAX_SUCCESS);
    EXPECT_EQ (map->addPointerProperty (43, proc), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (map->addPointerProperty (35, proc), AAX_ERROR_UNIMPLEMENTED);

    const void* read = nullptr;
    EXPECT_TRUE (map->getPointerProperty (36, &read));
    EXPECT_EQ (read, proc);
    EXPECT_TRUE (map->getPointerProperty (42, &read));
    EXPECT_EQ (read, &host);
    // Preset to a known address so that the failed read can be seen to leave the output alone.
    read = &host;
    EXPECT_FALSE (map->getPointerProperty (43, &read));
    EXPECT_EQ (read, &host);
    EXPECT_FALSE (map->getPointerProperty (36, nullptr));

    // A later store of the same number replaces the pointer; nothing reached the host's map.
    EXPECT_EQ (map->addPointerProperty (36, &host), AAX_SUCCESS);
    EXPECT_TRUE (map->getPointerProperty (36, &read));
    EXPECT_EQ (read, &host);
    EXPECT_TRUE (hostObjectOf (*map).pointers.empty());
    EXPECT_EQ (static_cast<void*> (map->hostInterface()), static_cast<void*> (hostObjectOf (*map).facetFor (ids::propertyMapV2)));
}

TEST_F (PropertyMapTest, WithVersionThreePointersGoToTheHost)
{
    auto map = makeMap();
    // 43 is the number refused above without version 3; here it is accepted and stored in the
    // host's own map.
    EXPECT_EQ (map->addPointerProperty (43, &host), AAX_SUCCESS);
    const void* read = nullptr;
    EXPECT_TRUE (map->getPointerProperty (43, &read));
    EXPECT_EQ (read, &host);
    EXPECT_EQ (hostObjectOf (*map).pointers.at (43), &host);
    EXPECT_EQ (static_cast<void*> (map->hostInterface()), static_cast<void*> (hostObjectOf (*map).facetFor (ids::propertyMapV3)));
}

TEST_F (PropertyMapTest, ValuesOlderHostsDoNotKnowAreRefusedWithoutADescriptionHost)
{
    struct Case
    {
        int32_t number;
        // Unsigned so that 0xFFFF0000 may stand in the braces; for an int32_t member that would be
        // a narrowing conversion, which list initialization forbids.
        uint32_t value;
        AAX_Result expected;
    };

    // The upper 16 bits decide, read as a signed number: 0x000C is 12 and passes, 0x000D is 13 and
    // does not; 0xFF9C is -100 and passes, 0xFF9B is -101 and does not. The neighbours 50 and 53
    // show that the check covers properties 51 and 52 without spilling over.
    const Case cases[] = {
        { 51, 0x00020002u, AAX_SUCCESS },
        { 51, 0x000C0000u, AAX_SUCCESS },
        { 51, 0x000D0000u, AAX_ERROR_PROPERTY_UNDEFINED },
        { 52, 0x000D0000u, AAX_ERROR_PROPERTY_UNDEFINED },
        { 51, 0xFFFF0000u, AAX_SUCCESS },
        { 51, 0xFF9C0000u, AAX_SUCCESS },
        { 51, 0xFF9B0000u, AAX_ERROR_PROPERTY_UNDEFINED },
        { 50, 0x000D0000u, AAX_SUCCESS },
        { 53, 0x000D0000u, AAX_SUCCESS },
    };

    for (const auto& c : cases)
    {
        auto map = makeMap();
        // A send left from an earlier case would otherwise make a refused value look sent.
        host.clearCalls();
        EXPECT_EQ (map->addProperty (c.number, int32_t (c.value)), c.expected) << c.number << " " << std::hex << c.value;
        // A refused value never reaches the host's map.
        const bool sent = ! host.callsOf ("property map v1", position::mapAddProperty).empty();
        EXPECT_EQ (sent, c.expected == AAX_SUCCESS) << c.number << " " << std::hex << c.value;
    }
}

TEST_F (PropertyMapTest, ADescriptionHostLetsEveryValueThrough)
{
    host.offerDescriptionHost();
    auto map = makeMap();
    // The same value is refused for 51 when no description host is offered.
    EXPECT_EQ (map->addProperty (51, 0x000D0000), AAX_SUCCESS);
    EXPECT_EQ (hostObjectOf (*map).values.at (51), 0x000D0000);
    map.reset();

    // Any object of the host may answer the description host; the host's answer is kept.
    host.setResult (ids::propertyMapV1, position::mapAddProperty, -3);
    map = makeMap();
    // The host's own -3 comes back unchanged, which shows that the call got past the local check.
    EXPECT_EQ (map->addProperty (52, 0x000D0000), -3);
}

TEST_F (PropertyMapTest, WithoutAFactoryNoMapOrAnEmptyOne)
{
    host.disable (ids::objectFactory);
    // With the factory unavailable, create() returns no map at all, as it does for a null host.
    EXPECT_EQ (makeMap(), nullptr);
    EXPECT_EQ (AAX_VPropertyMap::create (nullptr), nullptr);

    host.enable (ids::objectFactory);
    // Here the query for the factory is answered with null instead. That yields a map object
    // without a host interface: reads fail and leave the output alone, while adding and removing
    // report the missing object.
    host.answerWithNull (ids::objectFactory);
    auto map = makeMap();
    ASSERT_NE (map, nullptr);
    int32_t value = 7;
    EXPECT_FALSE (map->getProperty (12, &value));
    EXPECT_EQ (value, 7);
    EXPECT_EQ (map->addProperty (12, 5), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (map->removeProperty (12), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (map->unusedOperation7 (12, 5), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_FALSE (map->unusedOperation8 (12));
    EXPECT_EQ (map->hostInterface(), nullptr);
    // Values the check refuses are refused before the missing interface shows.
    EXPECT_EQ (map->addProperty (51, 0x000D0000), AAX_ERROR_PROPERTY_UNDEFINED);
}

TEST_F (PropertyMapTest, DuplicationCopiesTheDescriptionRangeOnly)
{
    host.disable (ids::propertyMapV3);
    AAX_VComponentDescriptor component (host.identity());
    auto* source = component.createPropertyMap();
    ASSERT_NE (source, nullptr);

    // 9 and 402 lie just outside the copied range of 10 to 401 and must be missing from the copy.
    // 12 gets a value of its own to show that values travel with their numbers.
    for (int32_t n : { 9, 10, 12, 401, 402 })
        source->addProperty (n, n == 12 ? 5 : 1);

    const void* proc = reinterpret_cast<const void*> (&nativeProc);
    source->addPointerProperty (36, proc);

    auto* copy = component.duplicatePropertyMap (source);
    ASSERT_NE (copy, nullptr);
    ASSERT_NE (copy, source);

    auto& copied = hostObjectOf (*copy);
    EXPECT_EQ (copied.values, (std::map<int32_t, int32_t> { { 10, 1 }, { 12, 5 }, { 401, 1 } }));
    const void* read = nullptr;
    // With version 3 disabled this pointer is held in the source map itself rather than at the
    // host, and duplication has to carry it over too.
    EXPECT_TRUE (copy->getPointerProperty (36, &read));
    EXPECT_EQ (read, proc);

    // Refused values are skipped, not copied.
    auto* refusing = component.createPropertyMap();
    // Written straight into the host's object, because addProperty() would refuse this value.
    hostObjectOf (*refusing).values[51] = 0x000D0000;
    hostObjectOf (*refusing).values[20] = 2;
    auto* copy2 = component.duplicatePropertyMap (refusing);
    EXPECT_EQ (hostObjectOf (*copy2).values, (std::map<int32_t, int32_t> { { 20, 2 } }));
}

//==============================================================================
namespace
{
class ProcessProcTest : public PropertyMapTest
{
protected:
    ProcessProcTest()
    {
        // Services are started so that the traces and assertion reports can be checked.
        startServices();
        // Must come before the descriptor is built. Without version 3 it registers the native and
        // TI procedures one by one, which is the path these tests follow.
        host.disable (ids::componentDescriptorV3);
        component = std::make_unique<AAX_VComponentDescriptor> (host.identity());
        map = component->createPropertyMap();
    }

    void TearDown() override
    {
        // The descriptor goes before the base class tears down, so whatever its destruction does
        // cannot come after that. The raw map pointer came from the descriptor and must not be
        // used from here on.
        component.reset();
        PropertyMapTest::TearDown();
    }

    std::vector<Call> nativeCalls() const { return host.callsOf ("component descriptor v1", position::componentAddProcessProcNative); }
    std::vector<Call> tiCalls() const { return host.callsOf ("component descriptor v1", position::componentAddProcessProcTi); }

    std::unique_ptr<AAX_VComponentDescriptor> component;
    AAX_IPropertyMap* map = nullptr;
};
} // namespace

TEST_F (ProcessProcTest, NativeProcedureIdentifierIsWrittenWithAClosingZero)
{
    // Property 13 asks for a native procedure; 36 then supplies the procedure and 37 the instance
    // init, which the host receives as arguments 0 and 3.
    map->addProperty (13, 1);
    map->addPointerProperty (36, reinterpret_cast<const void*> (&nativeProc));
    map->addPointerProperty (37, reinterpret_cast<const void*> (&instanceInit));

    // The 7s mark slots that are not written. One procedure fills two slots, its identifier and
    // the closing zero, and the third stays 7 because the size passed is 2.
    uint32_t ids[3] = { 7, 7, 7 };
    EXPECT_EQ (component->addProcessProcs (map, ids, 2), AAX_SUCCESS);
    EXPECT_EQ (ids[0], 101u);
    EXPECT_EQ (ids[1], 0u);
    EXPECT_EQ (ids[2], 7u);

    const auto calls = nativeCalls();
    ASSERT_EQ (calls.size(), 1u);
    // Without property 54 there is nothing to leave out, so the given map itself goes to the host.
    EXPECT_EQ (calls[0].args[1], FakeHost::labelOf (map->hostInterface()));
    EXPECT_EQ (calls[0].args[2], "13,36,37");
    EXPECT_NE (calls[0].args[0], "<null>");
    EXPECT_NE (calls[0].args[3], "<null>");
    EXPECT_EQ (calls[0].args[4], "<null>");
    EXPECT_TRUE (tiCalls().empty());
    EXPECT_TRUE (traces().empty());
}

TEST_F (ProcessProcTest, TooSmallAnArrayFailsAfterRegistering)
{
    map->addProperty (14, 1);
    map->addPointerProperty (36, reinterpret_cast<const void*> (&nativeProc));

    uint32_t ids[1] = { 7 };
    // One identifier plus the closing zero needs two slots. The size is judged after the host
    // call, so the error does not mean that nothing was registered, and the array stays unwritten.
    EXPECT_EQ (component->addProcessProcs (map, ids, 1), AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW);
    EXPECT_EQ (ids[0], 7u);
    EXPECT_EQ (nativeCalls().size(), 1u);

    // Without an array the procedures are only registered.
    EXPECT_EQ (component->addProcessProcs (map, nullptr, 0), AAX_SUCCESS);
    EXPECT_EQ (nativeCalls().size(), 2u);
}

TEST_F (ProcessProcTest, BufferLengthIsLeftOutOfTheNativeProperties)
{
    map->addProperty (13, 1);
    // Property 54 is the one held back from the host. A copy without it is made and passed, hence
    // the different label below.
    map->addProperty (54, 32);

    uint32_t ids[2] = {};
    EXPECT_EQ (component->addProcessProcs (map, ids, 2), AAX_SUCCESS);

    const auto calls = nativeCalls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_NE (calls[0].args[1], FakeHost::labelOf (map->hostInterface()));
    EXPECT_EQ (calls[0].args[2], "13");
    // Only the copy loses 54; the caller's map keeps it.
    EXPECT_EQ (hostObjectOf (*map).values.count (54), 1u);

    // The missing procedure is traced, and registration goes on with a null pointer.
    EXPECT_EQ (calls[0].args[0], "<null>");
    ASSERT_EQ (traces().size(), 1u);
    EXPECT_EQ (
        traces()[0],
        (std::vector<std::string> {
            "0x08000000", "AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for AAX_eProperty_NativeProcessProc" }));
}

TEST_F (ProcessProcTest, CopyFailuresAreReportedAndTheBestMapIsPassed)
{
    map->addProperty (13, 1);
    map->addProperty (54, 32);
    map->addPointerProperty (36, reinterpret_cast<const void*> (&nativeProc));

    // The copy cannot take values: it lacks 54, so the given map goes to the host.
    host.setResult (ids::propertyMapV1, position::mapAddProperty, -3);
    EXPECT_EQ (component->addProcessProcs (map, nullptr, 0), AAX_SUCCESS);
    auto reports = host.callsOf ("host services v3", position::servicesAssertion);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].args[2], "0 != gotPropertySuccess");
    EXPECT_EQ (nativeCalls().back().args[1], FakeHost::labelOf (map->hostInterface()));

    // The copy cannot give 54 up: reported, and the copy still goes to the host.
    host.setResult (ids::propertyMapV1, position::mapAddProperty, 0);
    host.setResult (ids::propertyMapV1, position::mapRemoveProperty, -3);
    EXPECT_EQ (component->addProcessProcs (map, nullptr, 0), AAX_SUCCESS);
    // The record was not cleared, so the first run's report is still at index 0 and the new one is
    // at 1.
    reports = host.callsOf ("host services v3", position::servicesAssertion);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[1].args[2], "AAX_SUCCESS == removeNativeAudioBufferLengthResult");
    EXPECT_EQ (reports[1].args[3], "1");
    EXPECT_NE (reports[1].args[0].find ("AAX_VComponentDescriptor"), std::string::npos);
    // A different label shows that the copy was passed, and its list still contains 54.
    EXPECT_NE (nativeCalls().back().args[1], FakeHost::labelOf (map->hostInterface()));
    EXPECT_EQ (nativeCalls().back().args[2], "13,36,54");
}

TEST_F (ProcessProcTest, TiProcedureGetsTheGivenMap)
{
    map->addProperty (15, 1);
    map->addProperty (54, 32);
    // A pointer property holds an address, so the text has to stay alive until the procedures are
    // registered.
    static const char dll[] = "proc.dll";
    map->addPointerProperty (39, dll);

    uint32_t ids[2] = { 7, 7 };
    EXPECT_EQ (component->addProcessProcs (map, ids, 2), AAX_SUCCESS);
    EXPECT_EQ (ids[0], 101u);
    EXPECT_EQ (ids[1], 0u);
    EXPECT_TRUE (nativeCalls().empty());

    const auto calls = tiCalls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].args[0], "proc.dll");
    // Property 39 supplies the first text. The second was not set, so it arrives as null and is
    // traced, yet the registration succeeds.
    EXPECT_EQ (calls[0].args[1], "<null>");
    // Unlike the native path, this one passes the given map itself, with 54 still in it.
    EXPECT_EQ (calls[0].args[2], FakeHost::labelOf (map->hostInterface()));
    EXPECT_EQ (calls[0].args[3], "15,39,54");
    ASSERT_EQ (traces().size(), 1u);
    EXPECT_EQ (traces()[0][1], "AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for AAX_eProperty_TIProcessProc");
}

TEST_F (ProcessProcTest, BothProceduresInOrderAndAFailureEndsAtOnce)
{
    map->addProperty (13, 1);
    map->addProperty (15, 1);

    uint32_t ids[3] = { 7, 7, 7 };
    EXPECT_EQ (component->addProcessProcs (map, ids, 3), AAX_SUCCESS);
    EXPECT_EQ (ids[0], 101u);
    EXPECT_EQ (ids[1], 102u);
    EXPECT_EQ (ids[2], 0u);
    // One trace for the missing native procedure and two for TI, where both texts are missing.
    EXPECT_EQ (traces().size(), 3u);

    host.setResult (ids::componentDescriptorV1, position::componentAddProcessProcNative, -5);
    uint32_t more[3] = { 7, 7, 7 };
    EXPECT_EQ (component->addProcessProcs (map, more, 3), -5);
    EXPECT_EQ (more[0], 7u);
    // Still the one TI call from the first run: the native failure returned before TI was tried,
    // and the identifiers were left unwritten.
    EXPECT_EQ (tiCalls().size(), 1u);
}

TEST_F (PropertyMapTest, NewestComponentVersionTakesTheWholeMap)
{
    AAX_VComponentDescriptor component (host.identity());
    auto* map = component.createPropertyMap();
    map->addProperty (13, 1);
    uint32_t ids[2] = {};
    // This fixture leaves version 3 enabled, so one call takes the whole map and the array size,
    // and the host's own result comes back unchanged.
    host.setResult (ids::componentDescriptorV3, position::componentAddProcessProcs, -4);
    EXPECT_EQ (component.addProcessProcs (map, ids, 2), -4);

    const auto calls = host.callsOf ("component descriptor v3", position::componentAddProcessProcs);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].args[0], FakeHost::labelOf (map->hostInterface()));
    EXPECT_EQ (calls[0].args[2], "2");

    // Without version 3 and without a map nothing can be registered.
    host.disable (ids::componentDescriptorV3);
    AAX_VComponentDescriptor older (host.identity());
    EXPECT_EQ (older.addProcessProcs (nullptr, ids, 2), AAX_ERROR_NULL_OBJECT);
}
