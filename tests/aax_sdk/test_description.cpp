/*
 * Tests the wrappers through which a plug-in describes itself to the host: collection, effect
 * descriptor, component descriptor and feature info. A wrapper is built from the host's identity
 * and obtains its host objects through the object factory, then passes calls on to them. The fake
 * host records calls by interface name and method position, so the tests can compare where a call
 * landed and with which arguments. Other tests switch interfaces off, let the host answer with
 * null or an error, and count references after the wrappers are gone.
 */
#include "aax_sdk/interfaces/AAX_VCollection.h"
#include "aax_sdk/interfaces/AAX_VComponentDescriptor.h"
#include "aax_sdk/interfaces/AAX_VEffectDescriptor.h"
#include "aax_sdk/interfaces/ACFIds.h"
#include "HostServicesFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fakeacf;

namespace
{
class DescriptionTest : public HostServicesTest
{
protected:
    // Registered while the fixture is built, so the classes are known before a test creates its
    // first wrapper.
    DescriptionTest() { host.registerDescriptionClasses(); }

    // Gives the arguments of the latest call at that position. The placeholder keeps a call that
    // was not made apart from a call without arguments, which gives an empty list, and avoids
    // calling back() on an empty vector.
    std::vector<std::string> lastCallOf (const std::string& interfaceName, int method) const
    {
        const auto calls = host.callsOf (interfaceName, method);
        return calls.empty() ? std::vector<std::string> { "<no call>" } : calls.back().args;
    }
};

// Serves just as an address to register; nothing here runs it.
void proc() {}
} // namespace

TEST_F (DescriptionTest, WithoutAHostFactoryEverythingAnswersNullObject)
{
    // Must come before the collection is built, because the constructors ask for the factory.
    host.disable (ids::objectFactory);
    AAX_VCollection collection (host.identity());

    auto* effect = collection.createEffectDescriptor();
    // Descriptors are still created without a host object behind them, so callers get a usable
    // pointer and learn of the problem from the result codes. Property maps differ:
    // createPropertyMap() below gives null.
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (collection.registerEffect ("com.Zelm.Orrinvale", effect), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (collection.storeManufacturerName ("Zelphonic"), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (collection.appendPackageName ("Orrinvale"), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (collection.storePackageVersion (0x10000), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (collection.storeProperties (nullptr), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (collection.createPropertyMap(), nullptr);
    EXPECT_EQ (collection.descriptionHost(), nullptr);
    EXPECT_EQ (collection.hostDefinitionInterface(), nullptr);

    auto* component = effect->createComponentDescriptor();
    ASSERT_NE (component, nullptr);
    EXPECT_EQ (effect->registerComponent (component), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (effect->appendName ("Orrinvale"), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (effect->appendCategory (0x800), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (effect->unusedOperation5 (1, "x"), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (effect->registerProcPointer (reinterpret_cast<void*> (&proc), 3), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (effect->storeProperties (nullptr), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (effect->unusedOperation9 (1, "x"), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (effect->registerMeter (1, "meter", nullptr), AAX_ERROR_NULL_OBJECT);
    // This operation belongs to the second version of the interface. Where that version is absent
    // the answer is unimplemented, not null object, and the same holds for the component's
    // unusedOperation11 below.
    EXPECT_EQ (effect->unusedOperation11 (1, "x"), AAX_ERROR_UNIMPLEMENTED);

    EXPECT_EQ (component->addAudioInputField (0), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (component->addMidiNode (4, 1, "MIDI", 0xFFFF), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (component->unusedOperation11 (1, 2), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (component->addProcessProcs (nullptr, nullptr, 0), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (component->duplicatePropertyMap (nullptr), nullptr);

    // Only the factory was asked for; nothing was created.
    EXPECT_TRUE (host.callsOf ("object factory", position::factoryCreateInstance).empty());
}

TEST_F (DescriptionTest, EffectDescriptorForwardsByPositionAndLacksOnlyVersionTwo)
{
    // Leaves the first version in place, so that just unusedOperation11 loses its target.
    host.disable (ids::effectDescriptorV2);
    AAX_VCollection collection (host.identity());
    auto* effect = collection.createEffectDescriptor();
    auto* component = effect->createComponentDescriptor();
    auto* map = effect->createPropertyMap();
    ASSERT_NE (map, nullptr);
    // The label names the host's own object. Finding it among the recorded arguments proves that
    // the wrapper handed over the host object behind the map and not itself.
    const std::string mapLabel = FakeHost::labelOf (map->hostInterface());
    const std::string v1 = "effect descriptor v1";

    // Position 4 is appendName. Its -7 must come back unchanged, while the neighbouring calls
    // still succeed.
    host.setResult (ids::effectDescriptorV1, 4, -7);
    EXPECT_EQ (effect->registerComponent (component), AAX_SUCCESS);
    EXPECT_EQ (effect->appendName ("Orrinvale"), -7);
    EXPECT_EQ (effect->appendCategory (0x800), AAX_SUCCESS);
    EXPECT_EQ (effect->unusedOperation5 (2, "bypass"), AAX_SUCCESS);
    EXPECT_EQ (effect->registerProcPointer (nullptr, 9), AAX_SUCCESS);
    EXPECT_EQ (effect->storeProperties (map), AAX_SUCCESS);
    EXPECT_EQ (effect->unusedOperation9 (3, "page.xml"), AAX_SUCCESS);
    EXPECT_EQ (effect->registerMeter (0x1234, "Out", map), AAX_SUCCESS);
    EXPECT_EQ (effect->unusedOperation11 (1, "x"), AAX_ERROR_UNIMPLEMENTED);

    const auto componentObject = host.objectsNamed ("component descriptor");
    // Stops the test here if there is no component object, since the next lines index the list.
    ASSERT_EQ (componentObject.size(), 1u);
    // Positions 0 to 2 belong to QueryInterface, AddRef and Release, so an interface's own methods
    // start at 3. The host calls by position, so a method declared in another order would land on
    // the wrong one.
    EXPECT_EQ (lastCallOf (v1, 3), (std::vector<std::string> { componentObject[0]->label() }));
    EXPECT_EQ (lastCallOf (v1, 4), (std::vector<std::string> { "Orrinvale" }));
    EXPECT_EQ (lastCallOf (v1, 5), (std::vector<std::string> { "0x00000800" }));
    EXPECT_EQ (lastCallOf (v1, 6), (std::vector<std::string> { "0x00000002", "bypass" }));
    // A null procedure is forwarded as it is; the wrapper does not refuse it.
    EXPECT_EQ (lastCallOf (v1, 7), (std::vector<std::string> { "<null>", "0x00000009" }));
    EXPECT_EQ (lastCallOf (v1, 8), (std::vector<std::string> { mapLabel }));
    EXPECT_EQ (lastCallOf (v1, 9), (std::vector<std::string> { "3", "page.xml" }));
    EXPECT_EQ (lastCallOf (v1, 10), (std::vector<std::string> { "0x00001234", "Out", mapLabel }));

    // A null component or map is passed on as null.
    EXPECT_EQ (effect->registerComponent (nullptr), AAX_SUCCESS);
    // The collection is stricter: its registerEffect() turns a null effect away itself.
    EXPECT_EQ (lastCallOf (v1, 3), (std::vector<std::string> { "<null>" }));
}

TEST_F (DescriptionTest, ComponentDescriptorForwardsByPosition)
{
    // Built straight from the host identity, with no effect descriptor around it.
    AAX_VComponentDescriptor component (host.identity());
    const uint32_t meters[] = { 1, 2 };
    const std::string v1 = "component descriptor v1";

    EXPECT_EQ (component.unusedOperation1(), AAX_SUCCESS);
    EXPECT_EQ (component.addAudioInputField (0), AAX_SUCCESS);
    EXPECT_EQ (component.addAudioOutputField (1), AAX_SUCCESS);
    EXPECT_EQ (component.addBufferLengthField (2), AAX_SUCCESS);
    EXPECT_EQ (component.addSideChainInputField (3), AAX_SUCCESS);
    EXPECT_EQ (component.addDataPortField (4, 8, 2), AAX_SUCCESS);
    EXPECT_EQ (component.addAuxOutputStem (5, -3, "Aux"), AAX_SUCCESS);
    EXPECT_EQ (component.addPrivateDataField (6, 16, 1), AAX_SUCCESS);
    EXPECT_EQ (component.unusedOperation12 (7, 1), AAX_SUCCESS);
    EXPECT_EQ (component.addMeterField (8, meters, 2), AAX_SUCCESS);
    EXPECT_EQ (component.addMidiNode (9, 1, "MIDI", 0xFFFF), AAX_SUCCESS);
    EXPECT_EQ (component.unusedOperation15(), AAX_SUCCESS);
    EXPECT_EQ (component.unusedOperation11 (1, 2), AAX_SUCCESS);

    // An empty list means the call arrived without arguments. Had it not arrived, the helper's
    // placeholder would make this fail.
    EXPECT_EQ (lastCallOf (v1, 3), std::vector<std::string> {});
    EXPECT_EQ (lastCallOf (v1, 5), (std::vector<std::string> { "0x00000000" }));
    EXPECT_EQ (lastCallOf (v1, 6), (std::vector<std::string> { "0x00000001" }));
    EXPECT_EQ (lastCallOf (v1, 7), (std::vector<std::string> { "0x00000002" }));
    // Positions do not follow the order of the calls above: after the buffer length at 7, the side
    // chain sits at 10, the meter field at 18 and the MIDI node at 15.
    EXPECT_EQ (lastCallOf (v1, 10), (std::vector<std::string> { "0x00000003" }));
    EXPECT_EQ (lastCallOf (v1, 11), (std::vector<std::string> { "0x00000004", "0x00000008", "2" }));
    EXPECT_EQ (lastCallOf (v1, 12), (std::vector<std::string> { "0x00000005", "-3", "Aux" }));
    EXPECT_EQ (lastCallOf (v1, 13), (std::vector<std::string> { "0x00000006", "16", "1" }));
    EXPECT_EQ (lastCallOf (v1, 14), (std::vector<std::string> { "0x00000007", "0x00000001" }));
    // Entry 2 is the number of meters. The array's address is not compared, as it differs from run
    // to run.
    EXPECT_EQ (lastCallOf (v1, 18)[2], "0x00000002");
    EXPECT_EQ (lastCallOf (v1, 15), (std::vector<std::string> { "0x00000009", "1", "MIDI", "0x0000FFFF" }));
    EXPECT_EQ (lastCallOf (v1, 4), std::vector<std::string> {});
    // This call goes to the second version, at position 19, right behind the highest first-version
    // position used here, 18.
    EXPECT_EQ (lastCallOf ("component descriptor v2", 19), (std::vector<std::string> { "0x00000001", "0x00000002" }));
}

TEST_F (DescriptionTest, CollectionForwardsToItsHostObject)
{
    AAX_VCollection collection (host.identity());
    auto* effect = collection.createEffectDescriptor();
    auto* map = collection.createPropertyMap();
    const std::string v1 = "collection v1";

    // Set for one position so that the -9 below can come from nowhere but the host's answer to the
    // package version.
    host.setResult (ids::collectionV1, position::collectionSetPackageVersion, -9);
    EXPECT_EQ (collection.registerEffect ("com.Zelm.Orrinvale", effect), AAX_SUCCESS);
    EXPECT_EQ (collection.storeManufacturerName ("Zelphonic"), AAX_SUCCESS);
    EXPECT_EQ (collection.appendPackageName ("Orrinvale"), AAX_SUCCESS);
    EXPECT_EQ (collection.storePackageVersion (0x10000), -9);
    EXPECT_EQ (collection.storeProperties (map), AAX_SUCCESS);
    // Refused before the host hears of it, which the count of one recorded call further down
    // confirms.
    EXPECT_EQ (collection.registerEffect ("other", nullptr), AAX_ERROR_NULL_OBJECT);

    // The effect goes over as its first-version host interface.
    const auto effectObject = host.objectsNamed ("effect descriptor");
    ASSERT_EQ (effectObject.size(), 1u);
    EXPECT_EQ (lastCallOf (v1, position::collectionAddEffect),
               (std::vector<std::string> { "com.Zelm.Orrinvale", effectObject[0]->label() }));
    EXPECT_EQ (host.callsOf (v1, position::collectionAddEffect).size(), 1u);
    EXPECT_EQ (lastCallOf (v1, position::collectionSetManufacturerName), (std::vector<std::string> { "Zelphonic" }));
    EXPECT_EQ (lastCallOf (v1, position::collectionAddPackageName), (std::vector<std::string> { "Orrinvale" }));
    EXPECT_EQ (lastCallOf (v1, position::collectionSetPackageVersion), (std::vector<std::string> { "0x00010000" }));
    // As with the effect, the map goes over as its host object, recognised by its label.
    EXPECT_EQ (lastCallOf (v1, position::collectionSetProperties), (std::vector<std::string> { FakeHost::labelOf (map->hostInterface()) }));
}

TEST_F (DescriptionTest, DescriptionHostNeedsItsInterface)
{
    {
        // This collection belongs to a host that offers no description interface. It ends with the
        // block, and the one further down is built after the offer.
        AAX_VCollection collection (host.identity());
        EXPECT_EQ (collection.descriptionHost(), nullptr);
        EXPECT_EQ (collection.hostDefinitionInterface(), nullptr);
    }

    host.offerDescriptionHost();
    AAX_VCollection collection (host.identity());
    ASSERT_NE (collection.descriptionHost(), nullptr);
    // The pointer is the host's own interface, not a wrapper around it, so the two addresses are
    // equal.
    EXPECT_EQ (static_cast<void*> (collection.hostDefinitionInterface()),
               static_cast<void*> (host.identityObject().facetFor (ids::hostDefinition)));
}

TEST_F (DescriptionTest, FeatureInfoAnswersForTheFeatureAsked)
{
    host.offerDescriptionHost();
    AAX_VCollection collection (host.identity());
    auto* description = collection.descriptionHost();
    ASSERT_NE (description, nullptr);

    // The caller owns the returned feature info, and the same goes for the properties taken from
    // it below.
    std::unique_ptr<AAX_IFeatureInfo> feature (description->acquireFeatureInfo (AAX::Ids::describedFeature));
    ASSERT_NE (feature, nullptr);
    EXPECT_EQ (lastCallOf ("description host v1", position::descriptionHostAcquireFeature),
               (std::vector<std::string> { "{729DD3E6-D3DC-484C-9169-F064A012601D}" }));
    EXPECT_EQ (*feature->featureIdentifier(), AAX::Ids::describedFeature);

    // Set after the feature was acquired: the level is read from the host when asked for, not
    // remembered from the start.
    host.featureSupportLevel = 2;
    int32_t level = 0;
    EXPECT_EQ (feature->querySupportLevel (&level), AAX_SUCCESS);
    EXPECT_EQ (level, 2);

    std::unique_ptr<AAX_IPropertyMap> properties (feature->acquireProperties());
    ASSERT_NE (properties, nullptr);
    auto* propertiesObject = host.objectsNamed ("feature properties").at (0);
    // Written directly into the host's object, so reading 9 through the wrapper shows that it
    // looks there.
    propertiesObject->values[5] = 9;
    int32_t value = 0;
    EXPECT_TRUE (properties->getProperty (5, &value));
    EXPECT_EQ (value, 9);

    // The identities the host handed out with the feature and its properties are only queried:
    // their first references stay with the host.
    host.objectsNamed ("feature").at (0)->expectedLeftover = 1;
    propertiesObject->expectedLeftover = 1;
}

TEST_F (DescriptionTest, FeatureInfoIsNullWhenTheHostGivesNoFeature)
{
    host.offerDescriptionHost();
    AAX_VCollection collection (host.identity());
    auto* description = collection.descriptionHost();

    // First way to fail: the host reports an error.
    host.setResult (ids::descriptionHostV1, position::descriptionHostAcquireFeature, -1);
    EXPECT_EQ (description->acquireFeatureInfo (AAX::Ids::describedFeature), nullptr);

    // Second way: the call reports success but hands out null. Setting the result back to 0 keeps
    // the earlier error from hiding this case.
    host.setResult (ids::descriptionHostV1, position::descriptionHostAcquireFeature, 0);
    host.answerWithNull (uid ("{729DD3E6-D3DC-484C-9169-F064A012601D}"));
    EXPECT_EQ (description->acquireFeatureInfo (AAX::Ids::describedFeature), nullptr);
    EXPECT_TRUE (host.objectsNamed ("feature").empty());
}

TEST_F (DescriptionTest, FeatureWithoutItsInterfaceAnswersDefaults)
{
    host.offerDescriptionHost();
    host.disable (ids::featureInfoV1);
    AAX_VFeatureInfo feature (AAX::Ids::describedFeature, host.identity());
    // The -1 must survive, because a failed query leaves the caller's value alone.
    int32_t level = -1;
    EXPECT_EQ (feature.querySupportLevel (&level), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (level, -1);
    EXPECT_EQ (feature.acquireProperties(), nullptr);
}

TEST_F (DescriptionTest, CollectionDeletesWhatItCreatedAndReleasesEveryInterface)
{
    host.offerDescriptionHost();
    {
        // The inner block ends the collection's life before the final loop counts references.
        AAX_VCollection collection (host.identity());

        for (int i = 0; i < 2; ++i)
        {
            // The raw pointers are not deleted here: the collection owns its effects, and what an
            // effect created goes with it.
            auto* effect = collection.createEffectDescriptor();
            ASSERT_NE (effect->createComponentDescriptor(), nullptr);
            ASSERT_NE (effect->createPropertyMap(), nullptr);
        }

        ASSERT_NE (collection.createPropertyMap(), nullptr);
        // Two rounds give two effects, two components and two maps; the collection's own map makes
        // three.
        EXPECT_EQ (host.objectsNamed ("effect descriptor").size(), 2u);
        EXPECT_EQ (host.objectsNamed ("component descriptor").size(), 2u);
        EXPECT_EQ (host.objectsNamed ("property map").size(), 3u);

        // Held while the description lives: the identity by each wrapper, every created object by
        // each version its wrapper holds.
        for (auto* e : host.objectsNamed ("effect descriptor"))
            EXPECT_EQ (e->references, 2);

        for (auto* c : host.objectsNamed ("component descriptor"))
            EXPECT_EQ (c->references, 3);
    }

    // With the wrappers gone, what remains must be exactly the references the host holds itself.
    // One more would be a leak, one fewer a release too many.
    for (auto& o : host.objects())
        EXPECT_EQ (o->references, o->heldByHost) << o->label();
}

TEST_F (DescriptionTest, FactoryThatAnswersWithoutAFactoryThrows)
{
    // Unlike a disabled interface, which gives empty wrappers, this query claims success and
    // delivers a null pointer. The constructors treat that as an error and throw.
    host.answerWithNull (ids::objectFactory);
    EXPECT_THROW (AAX_VCollection collection (host.identity()), ACFRESULT);
    EXPECT_THROW (AAX_VEffectDescriptor effect (host.identity()), ACFRESULT);
    EXPECT_THROW (AAX_VComponentDescriptor component (host.identity()), ACFRESULT);

    // EXPECT_THROW checks the type alone, so the collection is built once more to look at the
    // value thrown.
    try
    {
        AAX_VCollection collection (host.identity());
    }
    catch (ACFRESULT r)
    {
        EXPECT_EQ (r, ACF::nullPointer);
    }

    // Null hosts make empty wrappers.
    AAX_VCollection empty (nullptr);
    EXPECT_EQ (empty.storeManufacturerName ("x"), AAX_ERROR_NULL_OBJECT);
}
