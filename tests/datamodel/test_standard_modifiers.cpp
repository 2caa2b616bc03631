/*
 * Checks how StandardModifiersDataModel reads prefixes such as "Hold/" or "Max[a, b]" and stacks
 * modifier elements over those of an inner model. The inner model here holds four named elements
 * and logs each name it is asked for, which shows whether a path was taken apart or passed on
 * whole. Looked-up elements come inside a replacement wrapper, so the tests unwrap one before
 * checking a type. Calling initialise with a page supplies the local storage and replacement
 * texts, also to elements handed out earlier.
 */
#include "ElementTestSupport.h"

#include "datamodel/StandardModifiersDataModel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Inner model: a few named test elements; records every name it is asked for.
class NamedModel : public NumericDataModel<juce::String>
{
public:
    NamedModel()
    {
        for (auto name : { "a", "b", "x", "Parameter 3" })
        {
            auto e = std::make_shared<TestElement>();
            e->name = name;
            e->range = { 0.0, 1.0 };
            elements[name] = e;
        }
    }

    // Logs the name before looking it up, so names that are not found are recorded too. Unknown
    // names give null.
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& name) override
    {
        asked.push_back (name);
        auto found = elements.find (name);
        return found != elements.end() ? found->second : nullptr;
    }

    bool wasAsked (const juce::String& name) const { return std::find (asked.begin(), asked.end(), name) != asked.end(); }

    std::map<juce::String, std::shared_ptr<TestElement>> elements;
    std::vector<juce::String> asked;
};

// Both pointers start null, which stands for a page that has neither replacement texts nor
// storage.
class Page : public StandardModifiersDataModelInitialisationInterface
{
public:
    std::shared_ptr<std::map<juce::String, std::vector<juce::String>>> getReplacementStrings() override { return replacements; }
    std::shared_ptr<LocalStorageInterface> getLocalStorage() override { return storage; }

    std::shared_ptr<std::map<juce::String, std::vector<juce::String>>> replacements;
    std::shared_ptr<LocalStorageInterface> storage;
};

// The element inside the outer replacement wrapper.
template <typename T>
T* innerAs (const std::shared_ptr<NumericDataModelElement>& e)
{
    // Gives null when the element is null, is not a wrapper, or wraps another type. The result
    // does not own anything, so the caller must keep the element alive while using it.
    auto* wrapper = dynamic_cast<AlternativeStringReplacingElement*> (e.get());
    return wrapper != nullptr ? dynamic_cast<T*> (wrapper->getInner().get()) : nullptr;
}

struct StandardModifiers : public ::testing::Test
{
    // Declared before the model, which takes its address, so that it is destroyed after it.
    NamedModel inner;
    StandardModifiersDataModel model { &inner };
};
} // namespace

TEST_F (StandardModifiers, PrefixesBuildModifiersOverWrappedInnerElements)
{
    // Prefixes are read from the left, the first being the outermost: a holding element over an
    // inverting one over "x".
    auto hold = model.getElement ("Hold/Invert/x");
    ASSERT_NE (innerAs<HoldingElement> (hold), nullptr);
    auto* holding = innerAs<HoldingElement> (hold);
    // Each nested level has its own wrapper.
    auto* invertWrapper = dynamic_cast<AlternativeStringReplacingElement*> (holding->getInner().get());
    ASSERT_NE (invertWrapper, nullptr);
    EXPECT_NE (dynamic_cast<InvertingElement*> (invertWrapper->getInner().get()), nullptr);
    EXPECT_EQ (model.getElement ("Invert/x"), holding->getInner()) << "the inner level is the live cached wrapper";

    EXPECT_NE (innerAs<AsDBElement> (model.getElement ("AsDB/x")), nullptr);
    EXPECT_NE (innerAs<NonZeroElement> (model.getElement ("NonZero/x")), nullptr);
    EXPECT_NE (innerAs<FineIncrementElement> (model.getElement ("DisableCoarseIncrement/x")), nullptr);
    // What follows "Fixed/" is a description of the element, not a name to look up in the inner
    // model.
    EXPECT_NE (innerAs<FixedElement> (model.getElement ("Fixed/displayRange 0 1 valueRange 0 1 fineIncrement 0.1 coarseIncrement 0.1 "
                                                        "defaultValue 0 displayString 'x' name 'n' value 0")),
               nullptr);
    EXPECT_NE (innerAs<MaxMinElement> (model.getElement ("Max[a, b]")), nullptr);
    EXPECT_NE (innerAs<MaxMinElement> (model.getElement ("Min[a, b]")), nullptr);
    EXPECT_NE (innerAs<IndexedEnablingElement> (model.getElement ("IndexedEnabling/1/3/x")), nullptr);
    // The rest after index and count may carry further prefixes.
    EXPECT_NE (innerAs<IndexedEnablingElement> (model.getElement ("IndexedEnabling/1/3/Invert/x")), nullptr);
}

TEST_F (StandardModifiers, UnresolvedRestIsEmptyAndBrokenSyntaxFallsThrough)
{
    // Once a prefix matches, a rest that cannot be resolved makes the whole lookup null. The full
    // name is not tried on the inner model as a second chance.
    EXPECT_EQ (model.getElement ("Hold/nothing"), nullptr);
    EXPECT_FALSE (inner.wasAsked ("Hold/nothing")) << "a matching prefix decides";
    EXPECT_TRUE (inner.wasAsked ("nothing"));

    // Near misses of the syntax: no blank after the comma, three operands, an index not below its
    // count, a count of 1, a missing name, or a number too large. None counts as a prefix, so the
    // inner model gets the full text and knows none of them.
    for (auto name : { "Max[a,b]", "Max[a, b, c]", "Max[Max[a, b], c]", "Maximum", "IndexedEnabling/3/3/x", "IndexedEnabling/-1/3/x",
                       "IndexedEnabling/0/1/x", "IndexedEnabling/1/3/", "Local/0/Mode", "Local/4/", "Local/4",
                       "IndexedEnabling/99999999999999999999999/3/x" })
    {
        EXPECT_EQ (model.getElement (name), nullptr) << name;
        EXPECT_TRUE (inner.wasAsked (name)) << name << " reaches the inner model as it stands";
    }
}

TEST_F (StandardModifiers, ReadsTrailingNumbersSaturating)
{
    EXPECT_EQ (StandardModifiersDataModel::readTrailingNumber ("12"), 12);
    EXPECT_EQ (StandardModifiersDataModel::readTrailingNumber ("-3"), -3);
    EXPECT_EQ (StandardModifiersDataModel::readTrailingNumber ("ab7"), 7);
    // Digits count only at the very end of the text, so "7a" reads as 0, just like an empty text.
    EXPECT_EQ (StandardModifiersDataModel::readTrailingNumber ("7a"), 0);
    EXPECT_EQ (StandardModifiersDataModel::readTrailingNumber (""), 0);
    EXPECT_EQ (StandardModifiersDataModel::readTrailingNumber ("99999999999999999999999"), std::numeric_limits<int64_t>::max());
    // Saturation is symmetric: the lower bound is minus the maximum, one above the smallest
    // int64_t.
    EXPECT_EQ (StandardModifiersDataModel::readTrailingNumber ("-99999999999999999999999"), -std::numeric_limits<int64_t>::max());
}

TEST_F (StandardModifiers, LiveNamesReturnTheSameObjectAndDeepNestingIsRefused)
{
    auto first = model.getElement ("Invert/x");
    EXPECT_EQ (model.getElement ("Invert/x"), first);
    auto* raw = first.get();
    first.reset();
    // The last owner has let go, so the name has to build a new element instead of returning its
    // dead cache entry.
    auto again = model.getElement ("Invert/x");
    ASSERT_NE (again, nullptr);
    (void) raw;
    again.reset();

    // After the loop the name holds 63 prefixes, the deepest nesting that still resolves.
    juce::String nested = "x";
    for (int i = 0; i < 63; ++i)
        nested = "Invert/" + nested;
    EXPECT_NE (model.getElement (nested), nullptr) << "63 prefixes resolve";
    EXPECT_EQ (model.getElement ("Invert/" + nested), nullptr) << "64 prefixes are one level too deep";

    // At 100000 levels the depth limit has to end the lookup early; one nested call per prefix
    // could exhaust the stack.
    const auto crafted = juce::String::repeatedString ("Hold/", 100000) + "x";
    EXPECT_EQ (model.getElement (crafted), nullptr);
}

TEST_F (StandardModifiers, LocalElementsLiveInThePageStorage)
{
    // The number is the count of choices, so 4 gives the range 0 to 3 below, and it is also part
    // of the storage key "Mode - 4". The element is fetched before any storage exists and becomes
    // valid when initialise brings one.
    auto mode = model.getElement ("Local/4/Mode");
    ASSERT_NE (mode, nullptr);
    EXPECT_FALSE (mode->isValid()) << "no storage before initialise";

    auto storage = std::make_shared<SimpleLocalStorage>();
    Page page;
    page.storage = storage;
    model.initialise (&page);
    EXPECT_TRUE (mode->isValid());
    EXPECT_EQ (mode->getValueRange(), juce::Range<double> (0.0, 3.0));
    mode->setValue (2.0);
    // Letting the element go shows that the value lives in the storage: the next lookup reads 2
    // back from there.
    mode.reset();
    EXPECT_EQ (storage->get ("Mode - 4"), std::optional<int> (2));

    auto again = model.getElement ("Local/4/Mode");
    EXPECT_DOUBLE_EQ (again->getValue(), 2.0);
}

TEST_F (StandardModifiers, ReplacementStringsApplyToTheirOwnNameOnly)
{
    // Both elements are fetched before initialise, so the texts have to reach elements that are
    // already in use.
    auto param = model.getElement ("Parameter 3");
    auto inverted = model.getElement ("Invert/Parameter 3");
    RecordingListener l;
    param->addListener (&l);

    Page page;
    page.replacements = std::make_shared<std::map<juce::String, std::vector<juce::String>>>();
    (*page.replacements)["Parameter 3"] = { "Off", "On" };
    model.initialise (&page);
    EXPECT_EQ (l.kinds(), std::vector<std::string> ({ "element" }));
    EXPECT_EQ (param->getValueRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_EQ (param->getTextForValue (1.0), "On");
    EXPECT_EQ (param->getTextForValue (0.0), "Off");
    auto* invertedWrapper = dynamic_cast<AlternativeStringReplacingElement*> (inverted.get());
    EXPECT_TRUE (invertedWrapper->getAlternatives().empty()) << "its own name has no entry";
    // The full name "Invert/Parameter 3" has no entry, but the wrapper one level further in is
    // called "Parameter 3" and does, so the texts apply there.
    auto* innerWrapper =
        dynamic_cast<AlternativeStringReplacingElement*> (dynamic_cast<InvertingElement&> (*invertedWrapper->getInner()).getInner().get());
    ASSERT_NE (innerWrapper, nullptr);
    EXPECT_EQ (innerWrapper->getTextForValue (1.0), "On");

    // A later element picks the list up; an empty pointer only clears live lists.
    EXPECT_EQ (model.getElement ("Parameter 3"), param);
    l.clear();
    // Its null replacement pointer takes the list away again, and the texts come from the inner
    // element once more.
    Page empty;
    model.initialise (&empty);
    EXPECT_EQ (l.kinds(), std::vector<std::string> ({ "element" }));
    EXPECT_EQ (param->getTextForValue (1.0), inner.elements["Parameter 3"]->getTextForValue (1.0));
    // The listener is destroyed before the element, so it has to be detached first.
    param->removeListener (&l);
}

TEST_F (StandardModifiers, HoldTimerRunsOnlyWhileAHoldingElementIsObserved)
{
    // Creating a holding element does not start the timer; its first listener does, and removing
    // the last one stops it.
    auto hold = model.getElement ("Hold/x");
    EXPECT_FALSE (model.isHoldTimerRunning());
    RecordingListener l;
    hold->addListener (&l);
    EXPECT_TRUE (model.isHoldTimerRunning());
    hold->removeListener (&l);
    EXPECT_FALSE (model.isHoldTimerRunning());
}

TEST_F (StandardModifiers, LookupsStayRightWhileDeadEntriesArePruned)
{
    // Each name makes an element that dies at once; its weak cache entry is dropped later.
    for (int i = 0; i < 5000; ++i)
        EXPECT_NE (model.getElement ("Local/" + juce::String (i + 1) + "/Mode"), nullptr);
    // This name was already made and dropped in the loop, so its cache entry may be dead or
    // pruned. The new element must be registered again for the second lookup to find it.
    auto live = model.getElement ("Local/2/Mode");
    EXPECT_EQ (model.getElement ("Local/2/Mode"), live);
}
