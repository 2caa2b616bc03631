/*
 * Checks the small elements of the data model and the adapters around them, by driving each one
 * directly and reading back its state. A RecordingListener collects the kinds of notification in
 * order, and most tests compare that whole list, so an extra or missing notification fails as
 * surely as a wrong value. Some elements own their value, parsed from a text, kept in a store or
 * picked from a list of names. The caching copy and the index accessors stand in front of another
 * element, here a TestElement whose fields the tests change silently and then announce with
 * notify.
 */
#include "ElementTestSupport.h"

#include "datamodel/CachingElement.h"
#include "datamodel/FixedElement.h"
#include "datamodel/IndexAccessors.h"
#include "datamodel/SimplePropertyBasedElement.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Strings = std::vector<std::string>;

// Eighteen tokens, a quoted text counting as one. The malformed cases are cut from this text by
// replace, so its spelling and single spaces matter: a replace that finds nothing would leave a
// valid definition.
const juce::String exampleDefinition = "displayRange 0 10 valueRange 0 1 fineIncrement 0.01 coarseIncrement 0.1 "
                                       "defaultValue 0.5 displayString 'Half way' name 'Fixed half' value 0.5";

// Keeps whatever it is given, in range or not, so a test can plant a bad number through the public
// map and see how the element reacts. A missing name gives nullopt, not 0.
class MapStorage : public LocalStorageInterface
{
public:
    void set (juce::String name, int value) override { values[name] = value; }
    std::optional<int> get (juce::String name) override
    {
        auto it = values.find (name);
        return it == values.end() ? std::nullopt : std::optional<int> (it->second);
    }
    std::map<juce::String, int> values;
};
} // namespace

//==============================================================================
TEST (FixedElement, ExampleDefinitionGivesEveryProperty)
{
    FixedDataModel model;
    auto e = model.getElement (exampleDefinition);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getDisplayRange(), juce::Range<double> (0.0, 10.0));
    EXPECT_EQ (e->getValueRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_EQ (e->getIncrement (false), 0.01);
    EXPECT_EQ (e->getIncrement (true), 0.1);
    EXPECT_EQ (e->getDefaultValue(), 0.5);
    EXPECT_EQ (e->getText(), "Half way");
    EXPECT_EQ (e->getName(), "Fixed half");
    EXPECT_EQ (e->getValue(), 0.5);
    EXPECT_TRUE (e->isValid());
    EXPECT_FALSE (e->isSettable());
    EXPECT_FALSE (e->hasTextForValue());
    EXPECT_TRUE (e->getTextForValue (0.5).isEmpty());

    // A fixed element ignores writes entirely: the value stays and listeners are not told.
    RecordingListener l;
    e->addListener (&l);
    e->setValue (0.9);
    EXPECT_EQ (e->getValue(), 0.5);
    EXPECT_TRUE (l.calls.empty());

    EXPECT_EQ (model.getElement (exampleDefinition), e) << "one text, one shared element while held";
}

TEST (FixedElement, MalformedDefinitionsGiveNoElement)
{
    FixedDataModel model;
    // Apart from the empty text, each entry breaks the example in one place, so a failure points
    // to one rule. Losing the quotes changes the count too: Half and way become two tokens, which
    // makes nineteen.
    const juce::String malformed[] = {
        "",
        exampleDefinition.replace ("valueRange 0 1", "valueRange  0 1"), // double space: an empty token
        exampleDefinition.replace (" value 0.5", " value"),              // 17 tokens
        exampleDefinition + " 1",                                        // 19 tokens
        exampleDefinition.replace ("displayRange", "DisplayRange"),      // keyword case
        exampleDefinition.replace ("coarseIncrement", "coarseIncrements"),
        exampleDefinition.replace ("'Half way'", "Half way"), // unquoted space splits
    };
    for (auto& text : malformed)
        EXPECT_EQ (model.getElement (text), nullptr) << text;
}

TEST (FixedElement, LenientNumbersAndQuotes)
{
    // Keywords and token count are strict, but numbers are read as far as they go: 3x gives 3 and
    // abc gives 0. Double quotes are stripped like single ones, and a single word needs none.
    auto def = FixedElement::parse ("displayRange abc 3x valueRange -2 2 fineIncrement 1e-2 coarseIncrement .5 "
                                    "defaultValue 0 displayString \"dq\" name plain value 1");
    ASSERT_TRUE (def.has_value());
    EXPECT_EQ (def->displayRange.getStart(), 0.0) << "a token without a number reads as 0";
    EXPECT_EQ (def->displayRange.getEnd(), 3.0);
    EXPECT_EQ (def->valueRange.getStart(), -2.0);
    EXPECT_EQ (def->fineIncrement, 0.01);
    EXPECT_EQ (def->coarseIncrement, 0.5);
    EXPECT_EQ (def->displayString, "dq");
    EXPECT_EQ (def->name, "plain");
}

//==============================================================================
TEST (LocalElement, SetValueClampsRoundsAndAlwaysNotifies)
{
    // Four positions give the range 0 to 3; the last argument is the default position. Without a
    // store the element is invalid, yet it still takes values.
    auto e = std::make_shared<LocalElement> ("Mode - 4", 4u, 0u);
    RecordingListener l;
    e->addListener (&l);
    EXPECT_FALSE (e->isValid());
    EXPECT_EQ (e->getValueRange(), juce::Range<double> (0.0, 3.0));

    // 2.5 rounds up to 3, 1.49 rounds down to 1, and -1 and 7 are clamped to the ends. The fourth
    // case writes 3 over 3, so notifying only on change would give four calls instead of five.
    const std::pair<double, double> cases[] = { { 2.5, 3.0 }, { -1.0, 0.0 }, { 7.0, 3.0 }, { 3.0, 3.0 }, { 1.49, 1.0 } };
    for (auto [in, out] : cases)
    {
        e->setValue (in);
        EXPECT_EQ (e->getValue(), out) << in;
    }
    EXPECT_EQ (l.count ("value"), 5) << "sent also when the value did not change";
    EXPECT_EQ (e->getTextPathForValue (1.0), juce::StringArray (juce::String()));
}

TEST (LocalElement, StorageAttachReplaceRemoveAndDestroy)
{
    auto first = std::make_shared<MapStorage>();
    auto second = std::make_shared<MapStorage>();
    first->values["Mode - 4"] = 2;
    second->values["Mode - 4"] = 9; // out of range: default

    auto e = std::make_shared<LocalElement> ("Mode - 4", 4u, 1u);
    RecordingListener l;
    e->addListener (&l);

    // Attaching also moves the value from the default 1 to the stored 2, but listeners get the
    // validity change alone and have to read the value themselves.
    e->storage.set (first);
    EXPECT_TRUE (e->isValid());
    EXPECT_EQ (e->getValue(), 2.0);
    EXPECT_EQ (l.kinds(), Strings ({ "validity" }));

    e->setValue (3.0);
    // The element first saves its 3 to the old store, then loads from the new one. There 9 is not
    // below 4, so the default 1 applies. It was attached before and after, so this is a value
    // change and not a validity change.
    e->storage.set (second);
    EXPECT_EQ (first->values["Mode - 4"], 3) << "the store being left gets the current value";
    EXPECT_EQ (e->getValue(), 1.0);
    EXPECT_EQ (l.kinds(), Strings ({ "validity", "value", "value" }));

    second->values["Mode - 4"] = -1; // negative fails the unsigned test too
    e->storage.set (first);
    e->storage.set (second);
    EXPECT_EQ (e->getValue(), 1.0);

    e->setValue (2.0);
    // Detaching saves the 2 first and only then falls back to the default 1; the other order would
    // store the default.
    e->storage.set (nullptr);
    EXPECT_EQ (second->values["Mode - 4"], 2);
    EXPECT_EQ (e->getValue(), 1.0);
    EXPECT_FALSE (e->isValid());
    EXPECT_EQ (l.kinds().back(), "validity");

    e->storage.set (first);
    e->setValue (0.0);
    // The store is still attached and last received 3 when it was left, so the 0 found below is
    // the element's final value.
    e.reset();
    EXPECT_EQ (first->values["Mode - 4"], 0) << "destroying an attached element stores its value";
}

//==============================================================================
namespace
{
struct CachingFixture : ::testing::Test
{
    std::shared_ptr<TestElement> inner = std::make_shared<TestElement>();
    std::shared_ptr<CachingElement> caching;
    RecordingListener l;

    void SetUp() override
    {
        inner->range = { 0.0, 4.0 };
        caching = std::make_shared<CachingElement> (inner);
    }
};
} // namespace

TEST_F (CachingFixture, SetValueReachesTheInnerElementOnlyOnRealChangesObservedOrNot)
{
    // The copy already holds 0, so this write is no change and stops here.
    caching->setValue (0.0);
    EXPECT_EQ (inner->setValueCalls, 0);
    caching->setValue (2.0);
    EXPECT_EQ (inner->setValueCalls, 1);
    EXPECT_EQ (caching->getValue(), 2.0) << "follows at once while unobserved";

    caching->addListener (&l);
    // With a listener attached, the change could be announced by the write itself and again by the
    // inner element's callback; listeners must hear of it once.
    caching->setValue (3.0);
    EXPECT_EQ (inner->setValueCalls, 2);
    EXPECT_EQ (l.kinds(), Strings ({ "value" })) << "one notification, not one per path";
    // NaN is unequal to every number, itself included, so it cannot be dismissed as the value
    // already held.
    caching->setValue (std::nan (""));
    EXPECT_EQ (inner->setValueCalls, 3) << "NaN always passes";
}

TEST_F (CachingFixture, InvalidOrUnsettableCopiesIgnoreWrites)
{
    // The fixture's copy was made while the inner element was valid and is not kept current
    // without a listener, so a new copy is made after the flag is cleared.
    inner->valid = false;
    auto c = std::make_shared<CachingElement> (inner);
    c->setValue (3.0);
    c->setGestureInProgress (true);
    EXPECT_EQ (inner->setValueCalls, 0);
    EXPECT_FALSE (inner->gesture);
}

TEST_F (CachingFixture, RangeChangeIsPassedOnOnlyAfterARead)
{
    caching->addListener (&l);
    // Nobody has read the range through the copy yet, so nobody can hold an outdated one and the
    // notification stops here.
    inner->notify (&ElementListener::rangeChanged);
    EXPECT_TRUE (l.calls.empty());

    EXPECT_EQ (caching->getValueRange().getEnd(), 4.0);
    inner->range = { 0.0, 8.0 };
    EXPECT_EQ (caching->getValueRange().getEnd(), 4.0) << "answered from the copy";
    // The first call drops the copied range and is passed on. The second finds no read in between,
    // so two calls give one entry.
    inner->notify (&ElementListener::rangeChanged);
    inner->notify (&ElementListener::rangeChanged);
    EXPECT_EQ (l.kinds(), Strings ({ "range" }));
    EXPECT_EQ (caching->getValueRange().getEnd(), 8.0);
}

TEST_F (CachingFixture, NameAndValidityPassOnOnlyRealChanges)
{
    caching->addListener (&l);
    // Name and validity are compared with the copy, unlike the range, so a notification without a
    // real change goes no further.
    inner->notify (&ElementListener::nameChanged);
    inner->notify (&ElementListener::validityChanged);
    EXPECT_TRUE (l.calls.empty());

    inner->name = "other";
    inner->notify (&ElementListener::nameChanged);
    inner->valid = false;
    inner->notify (&ElementListener::validityChanged);
    EXPECT_EQ (l.kinds(), Strings ({ "name", "validity" }));
    EXPECT_EQ (caching->getName(), "other");
    EXPECT_FALSE (caching->isValid());
}

TEST_F (CachingFixture, FirstListenerRefreshesSilentlyAndElementChangedRefreshes)
{
    inner->value = 1.0;
    inner->name = "renamed";
    EXPECT_EQ (caching->getValue(), 0.0) << "unobserved copies are not kept current";
    // The first listener brings the copy up to date inside addListener. No call reports the step
    // from 0 to 1, so whoever attaches must read the state afterwards.
    caching->addListener (&l);
    EXPECT_EQ (caching->getValue(), 1.0);
    EXPECT_EQ (caching->getName(), "renamed");
    EXPECT_TRUE (l.calls.empty());

    // This read fills the copied text, so v2 further down shows that elementChanged discards it
    // too.
    EXPECT_EQ (caching->getText(), "v1");
    inner->value = 2.0;
    inner->notify (&ElementListener::elementChanged);
    EXPECT_EQ (l.kinds(), Strings ({ "element" }));
    EXPECT_EQ (caching->getText(), "v2");
}

TEST_F (CachingFixture, CachingDataModelWrapsInnerElementsOrGivesNothing)
{
    struct Inner : SimpleDataModel<int>
    {
        std::shared_ptr<NumericDataModelElement> createElement (const int& k) override
        {
            return k < 0 ? nullptr : std::make_shared<TestElement>();
        }
    } innerModel;
    // A missing inner element must come out as null, not as a copy wrapped around nothing.
    CachingDataModel<int> model (innerModel);
    EXPECT_EQ (model.getElement (-1), nullptr);
    auto e = model.getElement (1);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getUnderlyingElement (1), innerModel.getElement (1).get());
}

//==============================================================================
TEST (IndexAccessor, StepMapping)
{
    auto e = std::make_shared<TestElement>();
    e->range = { 0.0, 7.0 };
    RecordingListener owner;
    DataModelElementIndexAccessor a (e, &owner);
    EXPECT_TRUE (a.isValid());
    EXPECT_EQ (a.getMaxIndex(), 7);
    // The index is the nearest whole step, halves going up, and values outside the range are
    // clamped to 0 or 7.
    EXPECT_EQ (a.indexForValue (3.4), 3);
    EXPECT_EQ (a.indexForValue (3.5), 4);
    EXPECT_EQ (a.indexForValue (-2.0), 0);
    EXPECT_EQ (a.indexForValue (9.0), 7);
    a.setIndex (5);
    EXPECT_EQ (e->value, 5.0);
    EXPECT_EQ (a.getIndex(), 5);
    EXPECT_EQ (a.getTextForIndex (2), "v2");

    // A zero increment cannot be divided by, so both directions answer 0. The accessor sees the
    // new increment without a notification because it asks the element each time.
    e->fineIncrement = 0.0;
    EXPECT_EQ (a.indexForValue (5.0), 0);
    EXPECT_EQ (a.valueForIndex (3), 0.0);

    e->withTexts = false;
    EXPECT_TRUE (a.getTextForIndex (1).isEmpty());
    EXPECT_TRUE (a.getTextPathForIndex (1).isEmpty());
}

TEST (IndexAccessor, SpreadMapping)
{
    auto e = std::make_shared<TestElement>();
    e->range = { 0.0, 10.0 };
    // Three positions spread over 0 to 10 lie 5 apart. 7.4 is 1.48 steps and gives 1, while 7.5 is
    // 1.5 steps and gives 2.
    DataModelElementAlternativeIndexAccessor a (3, e, nullptr);
    EXPECT_EQ (a.valueForIndex (0), 0.0);
    EXPECT_EQ (a.valueForIndex (1), 5.0);
    EXPECT_EQ (a.valueForIndex (2), 10.0);
    EXPECT_EQ (a.indexForValue (7.4), 1);
    EXPECT_EQ (a.indexForValue (7.5), 2);
    EXPECT_EQ (a.indexForValue (-3.0), 0);
    EXPECT_EQ (a.indexForValue (12.0), 2);

    e->range = { 0.0, 1.0 };
    DataModelElementAlternativeIndexAccessor two (2, e, nullptr);
    EXPECT_EQ (two.indexForValue (0.5), 1);
    DataModelElementAlternativeIndexAccessor four (4, e, nullptr);
    EXPECT_DOUBLE_EQ (four.valueForIndex (1), 1.0 / 3.0);
}

TEST (IndexAccessor, CollapsingRangeIsAValidityChangeForTheSpreadAccessor)
{
    auto e = std::make_shared<TestElement>();
    RecordingListener owner;
    DataModelElementAlternativeIndexAccessor a (2, e, &owner);
    EXPECT_TRUE (e->hasListeners.get());

    // Position and text both depend on the range, so one range change reaches the owner as three
    // notifications.
    e->notify (&ElementListener::rangeChanged);
    EXPECT_EQ (owner.kinds(), Strings ({ "range", "value", "text" }));
    owner.clear();

    // An empty range leaves nothing to spread positions over. The accessor turns invalid, and that
    // single notification replaces the usual three.
    e->range = { 0.5, 0.5 };
    e->notify (&ElementListener::rangeChanged);
    EXPECT_FALSE (a.isValid());
    EXPECT_EQ (owner.kinds(), Strings ({ "validity" }));
    e->notify (&ElementListener::validityChanged); // unchanged: nothing
    EXPECT_EQ (owner.kinds(), Strings ({ "validity" }));

    e->range = { 0.0, 1.0 };
    e->notify (&ElementListener::rangeChanged);
    EXPECT_EQ (owner.kinds(), Strings ({ "validity", "validity" }));
    EXPECT_EQ (owner.calls.back().element, e.get()) << "the element's own pointer is passed on";
}

TEST (IndexAccessor, EmptyElementAnswersNeutrally)
{
    DataModelElementIndexAccessor a (nullptr, nullptr);
    EXPECT_FALSE (a.isValid());
    EXPECT_EQ (a.getIndex(), 0);
    EXPECT_EQ (a.getMaxIndex(), 0);
    EXPECT_EQ (a.valueForIndex (3), 0.0);
    EXPECT_TRUE (a.getName().isEmpty());
    // Passes by returning: without an element there is nothing to write to.
    a.setIndex (2);
}

TEST (IndexAccessor, DestroyingTheAccessorUnregistersIt)
{
    auto e = std::make_shared<TestElement>();
    {
        // The accessor registers with the element even without an owner. Its destructor must undo
        // that, or the element would go on calling a dead object.
        DataModelElementIndexAccessor a (e, nullptr);
        EXPECT_TRUE (e->hasListeners.get());
    }
    EXPECT_FALSE (e->hasListeners.get());
}

//==============================================================================
TEST (PropertyListElement, SelectionWritesAndNotifications)
{
    auto e = std::make_shared<SimplePropertyBasedElement>();
    RecordingListener l;
    e->addListener (&l);
    EXPECT_FALSE (e->isValid());
    EXPECT_FALSE (e->hasTextForValue());
    e->setValue (1.0); // empty list: nothing
    EXPECT_EQ (e->selectedIndex.get(), 0u);

    e->names.set ({ "A", "B", "C" });
    EXPECT_EQ (l.kinds(), Strings ({ "element" }));
    e->selectedIndex.set (1);
    EXPECT_EQ (e->getText(), "B");
    EXPECT_EQ (e->getValueRange(), juce::Range<double> (0.0, 2.0));

    l.clear();
    // 2.6 rounds to 3 and is clamped to the last position, 2. The later 2.2 also lands on 2, so
    // only this write and the one to 0 are announced.
    e->setValue (2.6);
    EXPECT_EQ (e->selectedIndex.get(), 2u);
    e->setValue (2.2); // same position: no notification
    e->setValue (-4.0);
    EXPECT_EQ (e->selectedIndex.get(), 0u);
    EXPECT_EQ (l.kinds(), Strings ({ "value", "value" }));

    // Reading a text rounds but does not clamp: -0.4 becomes 0, while -0.6 becomes -1, which has
    // no name.
    EXPECT_EQ (e->getTextForValue (-0.4), "A");
    EXPECT_TRUE (e->getTextForValue (-0.6).isEmpty());

    l.clear();
    // 5 lies outside the three names and makes the element invalid. Going on to 7 changes nothing
    // in that respect, and 1 makes it valid again, hence two notifications.
    e->selectedIndex.set (5);
    EXPECT_EQ (e->getValueRange(), juce::Range<double>());
    e->selectedIndex.set (7);
    e->selectedIndex.set (1);
    EXPECT_EQ (l.kinds(), Strings ({ "validity", "validity" }));

    l.clear();
    e->names.set ({ "X", "Y", "Z" });
    EXPECT_EQ (l.kinds(), Strings ({ "element" }));

    e->setGestureInProgress (true);
    EXPECT_TRUE (e->gestureInProgress.get());
}
