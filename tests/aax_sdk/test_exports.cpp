/*
 * Exercises the exported functions a host calls to start the library, obtain its plug-in
 * definition, ask whether it can be unloaded and shut it down, plus the reference-counting base
 * that the unload answer depends on. Registration runs the installed description against the
 * host's collection and turns whatever goes wrong, exceptions included, into a result and a trace.
 * The services wrapper and the installed description are global to the process, so the tests have
 * to put both back, or later tests would see them.
 */
#include "aax_sdk/interfaces/AAX_Exception.h"
#include "aax_sdk/interfaces/AAX_IDescription.h"
#include "aax_sdk/interfaces/ACFExports.h"
#include "aax_sdk/interfaces/ACFIds.h"
#include "aax_sdk/interfaces/CACFUnknown.h"
#include "HostServicesFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace fakeacf;

namespace
{
// A library object as the host sees it: its interface first, the counting base after it.
class CountedObject : public IACFUnknown, public CACFUnknown
{
public:
    explicit CountedObject (int& eventsIn) : events (eventsIn) {}
    // Adds 10 where the hook adds 1, so a total of 11 means that each ran exactly once.
    ~CountedObject() override { events += 10; }

    // Routes the identity methods of the host-visible interface to the counting base, so both
    // views of the object share one count.
    ACF_FORWARD_IDENTITY_TO_CONTROLLER

    void onLastRelease() override { events += 1; }

private:
    // A reference to the test's own counter, so it can still be read after the object has deleted
    // itself.
    int& events;
};

// Converting to the interface before the pointer loses its type yields the address the host would
// hold, whatever the order of the bases.
void* asHostSees (CountedObject* o) { return static_cast<IACFUnknown*> (o); }
} // namespace

// These exports answer the same whatever they are given, and the empty call list at the end shows
// that they leave the host alone.
TEST (AcfExports, FixedAnswers)
{
    uint64_t version = 0;
    EXPECT_EQ (ACFGetSDKVersion (&version), 0);
    EXPECT_EQ (version, 0x0000020300D5E5B4ull);
    EXPECT_EQ (ACFGetSDKVersion (nullptr), ACF::nullPointer);

    FakeHost host;
    // Starts non-null, so the null below proves the refusal clears the output. The next call
    // passes no output at all and gets the same code.
    void* factory = &host;
    EXPECT_EQ (ACFGetClassFactory (host.identity(), AAX::Ids::collectionClass, AAX::Ids::objectFactory, &factory), -20009);
    EXPECT_EQ (factory, nullptr);
    EXPECT_EQ (ACFGetClassFactory (nullptr, AAX::Ids::baseUnknown, AAX::Ids::baseUnknown, nullptr), -20009);

    IACFUnknown* component = host.identity();
    EXPECT_EQ (ACFRegisterComponent (host.identity(), AAX::Ids::collectionClass, &component), 0);
    EXPECT_EQ (component, nullptr);
    EXPECT_EQ (ACFRegisterComponent (nullptr, AAX::Ids::collectionClass, nullptr), 0);

    EXPECT_EQ (ACFShutdown (nullptr), 0);
    EXPECT_EQ (AAXHostServicesGlobal::get(), nullptr);
    EXPECT_TRUE (host.calls().empty());
}

// The answer is 0 when the library may go and 1 while one of its objects lives. An object left
// behind by an earlier test in the same process would spoil the first check.
TEST (AcfExports, UnloadFollowsTheLiveObjects)
{
    int events = 0;
    EXPECT_EQ (ACFCanUnloadNow (nullptr), 0);

    auto* object = new CountedObject (events);
    // Existence is what counts: the object has no reference yet, as the first addRef returning 1
    // shows, and it already keeps the library loaded.
    EXPECT_EQ (ACFCanUnloadNow (nullptr), 1);
    EXPECT_EQ (addRefOf (asHostSees (object)), 1u);
    EXPECT_EQ (addRefOf (asHostSees (object)), 2u);
    EXPECT_EQ (releaseOf (asHostSees (object)), 1u);
    EXPECT_EQ (events, 0);

    // The last release runs the hook, then deletes.
    EXPECT_EQ (releaseOf (asHostSees (object)), 0u);
    EXPECT_EQ (events, 11);
    EXPECT_EQ (ACFCanUnloadNow (nullptr), 0);
}

// The count is followed by hand: 1 from the addRef here, 2 after the query, 3 and back to 2
// through the inner identity, then 1 and 0 at the end. The refused queries between them add
// nothing, or the last release would not reach 0.
TEST (AcfObjectBase, AnswersOnlyTheBaseIdentifier)
{
    int events = 0;
    auto* object = new CountedObject (events);
    addRefOf (asHostSees (object));

    void* inner = nullptr;
    EXPECT_EQ (queryInterfaceOf (asHostSees (object), ids::baseUnknown, &inner), 0);
    ASSERT_NE (inner, nullptr);
    // The inner identity is its own object, not the host-visible interface, and it counts too.
    EXPECT_NE (inner, asHostSees (object));
    EXPECT_EQ (addRefOf (inner), 3u);
    EXPECT_EQ (releaseOf (inner), 2u);

    // Starts non-null to show that a refused query writes null.
    void* none = &events;
    EXPECT_EQ (queryInterfaceOf (asHostSees (object), ids::collectionV1, &none), static_cast<Result> (0x80000004u));
    EXPECT_EQ (none, nullptr);
    EXPECT_EQ (queryInterfaceOf (inner, ids::objectFactory, &none), static_cast<Result> (0x80000004u));
    EXPECT_EQ (none, nullptr);

    EXPECT_EQ (releaseOf (inner), 1u);
    // The last release deletes the object, whichever of the two pointers it goes through, so
    // neither may be used afterwards.
    EXPECT_EQ (releaseOf (asHostSees (object)), 0u);
    EXPECT_EQ (events, 11);
}

//==============================================================================
using StartupTest = HostServicesTest;

TEST_F (StartupTest, SecondStartupKeepsTheFirstWrapperAndNullDeletesIt)
{
    host.registerHostServices();
    EXPECT_EQ (ACFStartup (host.identity()), 0);
    auto* first = AAXHostServicesGlobal::get();
    ASSERT_NE (first, nullptr);

    EXPECT_EQ (ACFStartup (host.identity()), 0);
    EXPECT_EQ (AAXHostServicesGlobal::get(), first);
    // Three objects, one for each version of the services, come from the first start; a second
    // wrapper would have made it six.
    EXPECT_EQ (host.objectsNamed ("host services").size(), 3u);

    EXPECT_EQ (ACFStartup (nullptr), 0);
    EXPECT_EQ (AAXHostServicesGlobal::get(), nullptr);

    EXPECT_EQ (ACFStartup (host.identity()), 0);
    EXPECT_NE (AAXHostServicesGlobal::get(), nullptr);
    EXPECT_EQ (ACFShutdown (host.identity()), 0);
    EXPECT_EQ (AAXHostServicesGlobal::get(), nullptr);
    // Shutting down twice is allowed and answers success again.
    EXPECT_EQ (ACFShutdown (host.identity()), 0);
}

// The host says yes to the factory query but hands over no object, which makes the wrapper's
// constructor throw. The export has to catch that, as an exception must not cross into the host.
TEST_F (StartupTest, NoExceptionLeavesAnExport)
{
    host.answerWithNull (ids::objectFactory);
    EXPECT_EQ (ACFStartup (host.identity()), static_cast<ACFRESULT> (0x8000FFFFu));
    EXPECT_EQ (AAXHostServicesGlobal::get(), nullptr);
}

//==============================================================================
namespace
{
AAX_Result failingDescription (AAX_ICollection&) { return AAX_ERROR_NULL_OBJECT; }

AAX_Result fullDescription (AAX_ICollection& collection)
{
    // The feature information is owned by the caller, so it is held here until the description
    // returns.
    std::unique_ptr<AAX_IFeatureInfo> feature;

    if (auto* description = collection.descriptionHost())
        feature.reset (description->acquireFeatureInfo (AAX::Ids::describedFeature));

    auto* effect = collection.createEffectDescriptor();

    if (effect == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    effect->appendName ("Orrinvale");
    // The collection takes the descriptor over, so there is no delete here.
    collection.registerEffect ("com.Zelm.Orrinvale", effect);
    collection.storeManufacturerName ("Zelphonic");
    collection.appendPackageName ("Orrinvale");
    // The same name is added twice on purpose; the test expects two calls at the host, so repeats
    // are passed on.
    collection.appendPackageName ("Orrinvale");
    collection.storePackageVersion (0x10000);
    return AAX_SUCCESS;
}

AAX_Result throwingStandard (AAX_ICollection&) { throw std::runtime_error ("out of patience"); }

AAX_Result throwingLibrary (AAX_ICollection&) { throw AAX::Exception::Any ("broken", "describe", "7"); }

// Base for the registration tests: services are running so that traces arrive, and the host's
// record starts empty.
class RegistrationTest : public HostServicesTest
{
protected:
    RegistrationTest()
    {
        host.registerDescriptionClasses();
        startServices();
        // Starting the services makes calls of its own, which must not count as part of the
        // registration.
        host.clearCalls();
    }

    void TearDown() override
    {
        // The entry is global, so it is removed before the next test can run with this one's
        // description.
        AAX::setDescriptionEntry (nullptr);
        HostServicesTest::TearDown();
    }
};
} // namespace

TEST_F (RegistrationTest, SuccessHandsBackTheHostsDefinition)
{
    AAX::setDescriptionEntry (&fullDescription);
    IACFUnknown* definition = nullptr;
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), &definition), 0);

    const auto collection = host.objectsNamed ("collection");
    ASSERT_EQ (collection.size(), 1u);
    // Both sides become plain addresses, as their types differ. The pointer handed out must be the
    // host's own object and not a wrapper of the library.
    EXPECT_EQ (static_cast<void*> (definition), static_cast<void*> (collection[0]->facetFor (ids::pluginDefinition)));
    EXPECT_EQ (host.callsOf ("collection v1", position::collectionAddPackageName).size(), 2u);
    EXPECT_TRUE (traces().empty());

    // The description is gone; only the host's definition reference is still out.
    EXPECT_EQ (collection[0]->references, 1);
    // The caller owns the returned reference; keeping it would fail the fake host's check for
    // leftovers.
    releaseOf (definition);
}

// The failed result is traced twice, once where it is turned into an exception and once where the
// export catches it. The output keeps the value it had because the definition was not yet asked
// for.
TEST_F (RegistrationTest, FailingDescriptionLeavesTheOutPointerAndTracesTwice)
{
    AAX::setDescriptionEntry (&failingDescription);
    IACFUnknown* definition = host.identity();
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), &definition), -20004);
    EXPECT_EQ (definition, host.identity());

    ASSERT_EQ (traces().size(), 2u);
    EXPECT_EQ (traces()[0], (std::vector<std::string> { "0x04000000", "AAX_CheckedResult - throwing AAX_ERROR_NULL_OBJECT (-20004)" }));
    EXPECT_EQ (traces()[1],
               (std::vector<std::string> { "0x08000000", "AAXRegisterPlugin exception caught: AAX_ERROR_NULL_OBJECT (-20004)" }));

    // Without an installed description the outcome is the same.
    AAX::setDescriptionEntry (nullptr);
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), &definition), -20004);
    EXPECT_EQ (definition, host.identity());
}

TEST_F (RegistrationTest, CollectionWithoutADefinitionGivesNullObject)
{
    AAX::setDescriptionEntry (&fullDescription);
    host.disable (ids::pluginDefinition);
    IACFUnknown* definition = host.identity();
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), &definition), -20004);
    // Here the description succeeded and the query for the definition came next, so the output was
    // overwritten with null, unlike after a failing description.
    EXPECT_EQ (definition, nullptr);
    ASSERT_EQ (traces().size(), 2u);
    EXPECT_EQ (traces()[1][1], "AAXRegisterPlugin exception caught: AAX_ERROR_NULL_OBJECT (-20004)");
}

// The constructor's exception is a bare number and not a known exception type, so no text can be
// taken from it and the trace says "unknown".
TEST_F (RegistrationTest, FactoryWithoutAnObjectIsAnUnknownFailure)
{
    AAX::setDescriptionEntry (&fullDescription);
    host.answerWithNull (ids::objectFactory);
    IACFUnknown* definition = host.identity();
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), &definition), -20042);
    EXPECT_EQ (definition, host.identity());
    ASSERT_EQ (traces().size(), 1u);
    EXPECT_EQ (traces()[0], (std::vector<std::string> { "0x08000000", "AAXRegisterPlugin exception caught: unknown" }));
}

TEST_F (RegistrationTest, ExceptionsFromTheDescriptionBecomeResults)
{
    IACFUnknown* definition = nullptr;

    AAX::setDescriptionEntry (&throwingStandard);
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), &definition), -20042);
    AAX::setDescriptionEntry (&throwingLibrary);
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), &definition), -20042);

    ASSERT_EQ (traces().size(), 2u);
    EXPECT_EQ (traces()[0][1], "AAXRegisterPlugin exception caught: out of patience");
    // The library's own exception type adds the function and the line to its message; a standard
    // exception gives its text alone.
    EXPECT_EQ (traces()[1][1], "AAXRegisterPlugin exception caught: broken func:describe line:7");

    // A null out pointer is refused before anything is described.
    AAX::setDescriptionEntry (&fullDescription);
    // Counting before and after shows that the refused call did not even create a collection.
    const auto collections = host.objectsNamed ("collection").size();
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), nullptr), AAX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ (host.objectsNamed ("collection").size(), collections);
}

// Here the factory query is refused outright, unlike the test where it succeeds without an object.
// Nothing throws for that, so the flow gets as far as asking for the definition and leaves null in
// the output.
TEST_F (RegistrationTest, WithoutAFactoryTheCollectionCannotAnswer)
{
    AAX::setDescriptionEntry (&fullDescription);
    host.disable (ids::objectFactory);
    IACFUnknown* definition = host.identity();
    EXPECT_EQ (ACFRegisterPlugin (host.identity(), &definition), -20004);
    EXPECT_EQ (definition, nullptr);
}
