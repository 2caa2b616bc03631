/*
 * Exercises the wrapper around the host's service interfaces and the global through which the
 * library traces messages and reports failed assertions. Setting the global with a host builds one
 * wrapper, which creates the three service versions through the host's factory; setting it with
 * null deletes the wrapper and gives them back. A wrapper already in place is kept. A call is
 * passed to the version that introduced it, and an absent version gives a fixed error instead.
 */
#include "aax_sdk/interfaces/AAX_VHostServices.h"
#include "aax_sdk/interfaces/ACFIds.h"
#include "HostServicesFixture.h"

#include <gtest/gtest.h>

using fakeacf::position::servicesAssertion;
using fakeacf::position::servicesTraceWithDetail;

TEST_F (HostServicesTest, TraceBeforeStartUpSucceedsWithoutFormatting)
{
    host.registerHostServices();
    int formatted = -1;
    // Formatting this text would store 3 through %n, the number of characters before it, so the
    // untouched -1 shows that no formatting took place.
    EXPECT_EQ (AAXHostServicesGlobal::trace (0x08000000, "abc%n", &formatted), AAX_SUCCESS);
    EXPECT_EQ (formatted, -1);
    // Without a wrapper a report counts as success, so library code can report before the host has
    // started it.
    EXPECT_EQ (AAXHostServicesGlobal::reportAssertion ("f.cpp", 1, "x", 1), AAX_SUCCESS);
    EXPECT_TRUE (host.calls().empty());
}

TEST_F (HostServicesTest, StartUpCreatesEachVersionThroughTheFactory)
{
    startServices();
    ASSERT_NE (AAXHostServicesGlobal::get(), nullptr);

    const auto creations = host.callsOf ("object factory", fakeacf::position::factoryCreateInstance);
    ASSERT_EQ (creations.size(), 3u);
    // The order matters: the loop compares the creations one by one, from the first version to the
    // third.
    const fakeacf::Uid versions[] = { fakeacf::ids::hostServicesV1, fakeacf::ids::hostServicesV2, fakeacf::ids::hostServicesV3 };

    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (creations[i].args,
                   (std::vector<std::string> { fakeacf::ids::hostServicesClass.text(), versions[i].text(), "no outer" }));

    // The factory reference was given back at once; each created object is held once.
    EXPECT_EQ (host.identityObject().references, 1);
    const auto services = host.objectsNamed ("host services");
    ASSERT_EQ (services.size(), 3u);
    for (auto* s : services)
        EXPECT_EQ (s->references, 1);
}

TEST_F (HostServicesTest, TracesAreFormattedAndCarryTheHostsResult)
{
    startServices();
    EXPECT_EQ (AAXHostServicesGlobal::trace (0x08000000, "value %d of %s", 7, "gain"), AAX_SUCCESS);

    host.setResult (fakeacf::ids::hostServicesV1, fakeacf::position::servicesTrace, -5);
    // The text holding a percent sign is passed as an argument. It must arrive as it is, which
    // shows that the finished message is not used as a format a second time.
    EXPECT_EQ (AAXHostServicesGlobal::trace (0x04000000, "%s", "100%d"), -5);

    ASSERT_EQ (traces().size(), 2u);
    EXPECT_EQ (traces()[0], (std::vector<std::string> { "0x08000000", "value 7 of gain" }));
    EXPECT_EQ (traces()[1], (std::vector<std::string> { "0x04000000", "100%d" }));
}

TEST_F (HostServicesTest, OverlongTraceIsCutToTheBuffer)
{
    startServices();
    // Far longer than the buffer: 511 characters and the closing zero make 512.
    const std::string longText (2000, 'x');
    AAXHostServicesGlobal::trace (1, "%s", longText.c_str());

    ASSERT_EQ (traces().size(), 1u);
    EXPECT_EQ (traces()[0][1], std::string (511, 'x'));
}

TEST_F (HostServicesTest, AssertionReportsGoToVersionThree)
{
    startServices();
    host.setResult (fakeacf::ids::hostServicesV3, servicesAssertion, -7);
    EXPECT_EQ (AAXHostServicesGlobal::reportAssertion ("src.cpp", 42, "0 < numSteps", 1), -7);

    const auto reports = host.callsOf ("host services v3", servicesAssertion);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].args, (std::vector<std::string> { "src.cpp", "42", "0 < numSteps", "1" }));

    // The library's own reporting form: this file, the expression text, kind 1.
    const int numSteps = 0;
    // Reports when its condition is false: 0 < 0 is, so this line reports, while the next one
    // holds and stays silent. With the direct call above that makes two reports.
    AAX_REPORT_UNLESS (0 < numSteps);
    AAX_REPORT_UNLESS (numSteps == 0);
    const auto all = host.callsOf ("host services v3", servicesAssertion);
    ASSERT_EQ (all.size(), 2u);
    // Searches for the file name alone, as the path in front of it depends on how the build names
    // its sources.
    EXPECT_NE (all[1].args[0].find ("test_host_services.cpp"), std::string::npos);
    EXPECT_EQ (all[1].args[2], "0 < numSteps");
    EXPECT_EQ (all[1].args[3], "1");
}

TEST_F (HostServicesTest, WithoutTheAssertionInterfaceReportsFailButTracesArrive)
{
    // Has to come before the start, because the wrapper obtains its interfaces when it is built.
    host.disable (fakeacf::ids::hostServicesV3);
    startServices();

    EXPECT_EQ (AAXHostServicesGlobal::reportAssertion ("src.cpp", 1, "NULL != parameter", 1), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (AAXHostServicesGlobal::trace (0x08000000, "%s", "still here"), AAX_SUCCESS);
    ASSERT_EQ (traces().size(), 1u);
    EXPECT_EQ (traces()[0][1], "still here");
}

// The first host stays in charge until an explicit shut-down, however often a start is repeated,
// and one shut-down undoes them all because starts are not counted.
TEST_F (HostServicesTest, SecondStartUpKeepsTheFirstWrapperAndOneShutDownDeletesIt)
{
    startServices();
    auto* first = AAXHostServicesGlobal::get();

    {
        // The second host lives in its own block, so its final check for leftover references runs
        // while the first wrapper is still in place.
        fakeacf::FakeHost other;
        other.registerHostServices();
        AAXHostServicesGlobal::set (other.identity());
        EXPECT_EQ (AAXHostServicesGlobal::get(), first);
        EXPECT_TRUE (other.calls().empty());
    }

    AAXHostServicesGlobal::trace (1, "%s", "to the first host");
    EXPECT_EQ (traces().size(), 1u);

    AAXHostServicesGlobal::set (nullptr);
    EXPECT_EQ (AAXHostServicesGlobal::get(), nullptr);

    // Every version was given back: nothing holds a reference any more.
    for (auto* s : host.objectsNamed ("host services"))
        EXPECT_EQ (s->references, 0);

    // A second shut-down is harmless.
    AAXHostServicesGlobal::set (nullptr);
    EXPECT_EQ (AAXHostServicesGlobal::get(), nullptr);
}

// A refused factory is no reason to throw: the wrapper exists but holds no services, and its calls
// answer with an error, unlike before the start, when they succeed.
TEST_F (HostServicesTest, HostWithoutFactoryGivesAWrapperWithoutServices)
{
    host.disable (fakeacf::ids::objectFactory);
    startServices();

    ASSERT_NE (AAXHostServicesGlobal::get(), nullptr);
    EXPECT_EQ (AAXHostServicesGlobal::trace (1, "%s", "lost"), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (AAXHostServicesGlobal::reportAssertion ("f", 1, "x", 1), AAX_ERROR_NULL_OBJECT);
}

// A query that succeeds without giving an object breaks the contract, so the constructor throws a
// number. The global must stay null, or later traces would go to a wrapper that was never
// finished.
TEST_F (HostServicesTest, FactoryAnsweredWithoutAnObjectThrowsAndSetsNoGlobal)
{
    host.registerHostServices();
    host.answerWithNull (fakeacf::ids::objectFactory);

    try
    {
        AAXHostServicesGlobal::set (host.identity());
        FAIL() << "no exception";
    }
    catch (int32_t code)
    {
        // Compared as unsigned because the code has its top bit set and is negative as an int32_t.
        EXPECT_EQ (static_cast<uint32_t> (code), 0x80000005u);
    }

    EXPECT_EQ (AAXHostServicesGlobal::get(), nullptr);
}

// The defaults differ by method: a trace or an assertion report without its interface answers with
// a null object, a detailed trace with unimplemented.
TEST_F (HostServicesTest, MissingVersionsGiveTheirDefaults)
{
    {
        const AAX_VHostServices none (nullptr);
        EXPECT_EQ (none.trace (1, "x"), AAX_ERROR_NULL_OBJECT);
        EXPECT_EQ (none.traceWithDetail (1, 2, "x"), AAX_ERROR_UNIMPLEMENTED);
        EXPECT_EQ (none.reportAssertionFailure ("f", 1, "x", 1), AAX_ERROR_NULL_OBJECT);
    }

    // The two later versions are switched off before the wrapper is built, so only the first is
    // found.
    host.registerHostServices();
    host.disable (fakeacf::ids::hostServicesV2);
    host.disable (fakeacf::ids::hostServicesV3);
    const AAX_VHostServices onlyFirst (host.identity());
    EXPECT_EQ (onlyFirst.trace (3, "x"), AAX_SUCCESS);
    EXPECT_EQ (onlyFirst.traceWithDetail (1, 2, "x"), AAX_ERROR_UNIMPLEMENTED);
    // A later-version method reports the first version's default.
    EXPECT_EQ (onlyFirst.reportAssertionFailure ("f", 1, "x", 1), AAX_ERROR_NULL_OBJECT);
}

// The two different numbers show that the arguments arrive in order as well as at the right
// method.
TEST_F (HostServicesTest, SecondVersionMethodSitsAtPositionFive)
{
    host.registerHostServices();
    const AAX_VHostServices services (host.identity());
    EXPECT_EQ (services.traceWithDetail (0x10, 0x20, "detail"), AAX_SUCCESS);

    const auto calls = host.callsOf ("host services v2", servicesTraceWithDetail);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].args, (std::vector<std::string> { "0x00000010", "0x00000020", "detail" }));
}
