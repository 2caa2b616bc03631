/*
 * Pins down the rules that elements, models and wrappers share for observation and lifetime. The
 * first group covers the listener list itself: adding, removing and destroying listeners, also in
 * the middle of a pass. The next covers SimpleDataModel, which hands out shared elements without
 * keeping them alive and sums up whether they are observed. The last covers delegating elements,
 * which register with their inner element only while they have listeners of their own. The
 * hasListeners property ties the three together, and several tests record its changes as well as
 * its value.
 */
#include "ElementTestSupport.h"

#include "datamodel/DelegatingElement.h"
#include "datamodel/NumericDataModel.h"

#include <gtest/gtest.h>

namespace
{
using Strings = std::vector<std::string>;

// Records every value a bool property emits.
struct BoolRecorder : TypedSignalListener<void>
{
    explicit BoolRecorder (ConstSignalBase<bool>& p)
    {
        // Connecting does not replay the current value; only later changes are recorded. A
        // recorder connected while the property is true therefore starts out empty.
        p.connect (static_cast<Trackable*> (this), [this] (bool v) { seen.push_back (v); });
    }
    std::vector<bool> seen;
};
} // namespace

//==============================================================================
TEST (ElementListeners, DoubleAddGivesOneCallAndOneRemoveEndsIt)
{
    auto e = std::make_shared<TestElement>();
    BoolRecorder observed (e->hasListeners);
    RecordingListener l;

    e->addListener (&l);
    e->addListener (&l);
    e->setValue (0.5);
    // Two adds and one change give a single call, so the second add must not create a second
    // entry.
    EXPECT_EQ (l.kinds(), Strings ({ "value" }));
    EXPECT_EQ (l.calls[0].element, e.get());

    e->removeListener (&l);
    e->setValue (0.6);
    EXPECT_EQ (l.calls.size(), 1u);
    // The property speaks only when the list goes from empty to non-empty or back, so the repeated
    // add shows up nowhere here.
    EXPECT_EQ (observed.seen, std::vector<bool> ({ true, false }));

    // Removing an unregistered listener changes nothing.
    e->removeListener (&l);
    EXPECT_EQ (observed.seen.size(), 2u);
}

TEST (ElementListeners, SelfRemovalInsideACallbackSkipsOnlyThatListener)
{
    auto e = std::make_shared<TestElement>();
    std::vector<std::string> order;
    RecordingListener a, b, c;
    // Removes its own entry while the pass is still walking the list. If that shifted the walk, b
    // would be skipped in the first pass.
    a.hook = [&] (const std::string&)
    {
        order.push_back ("a");
        e->removeListener (&a);
    };
    b.hook = [&] (const std::string&) { order.push_back ("b"); };
    c.hook = [&] (const std::string&) { order.push_back ("c"); };
    e->addListener (&a);
    e->addListener (&b);
    e->addListener (&c);

    e->setValue (1.0);
    e->setValue (2.0);
    // The first value reaches a, b and c; the second reaches only b and c, as a has left.
    EXPECT_EQ (order, Strings ({ "a", "b", "c", "b", "c" }));
    EXPECT_EQ (e->getNumListeners(), 2);
}

TEST (ElementListeners, ListenerRemovedByAnEarlierOneIsNotCalledInThatPass)
{
    auto e = std::make_shared<TestElement>();
    RecordingListener a, b;
    // The removal happens before b has had its turn, so the pass must look at the current list and
    // not at a copy taken when it began.
    a.hook = [&] (const std::string&) { e->removeListener (&b); };
    e->addListener (&a);
    e->addListener (&b);
    e->setValue (1.0);
    EXPECT_EQ (a.calls.size(), 1u);
    EXPECT_TRUE (b.calls.empty());
}

TEST (ElementListeners, ListenerAddedDuringAPassIsReachedInThatPass)
{
    auto e = std::make_shared<TestElement>();
    RecordingListener first, late;
    // The hook would add the listener again on every call, which is harmless because a double add
    // has no effect.
    first.hook = [&] (const std::string&) { e->addListener (&late); };
    e->addListener (&first);
    e->setValue (1.0);
    EXPECT_EQ (late.kinds(), Strings ({ "value" }));
}

TEST (ElementListeners, DestroyedListenerIsSkippedAndUnobservesTheElement)
{
    auto e = std::make_shared<TestElement>();
    RecordingListener kept;
    auto gone = std::make_unique<RecordingListener>();
    e->addListener (gone.get());
    e->addListener (&kept);
    // Destroyed without removeListener. The pass that follows must step over it and still reach
    // the listener registered after it.
    gone.reset();
    e->setValue (1.0);
    EXPECT_EQ (kept.calls.size(), 1u);
    EXPECT_TRUE (e->hasListeners.get());

    e->removeListener (&kept);
    EXPECT_FALSE (e->hasListeners.get());

    auto last = std::make_unique<RecordingListener>();
    e->addListener (last.get());
    EXPECT_TRUE (e->hasListeners.get());
    // The death of the last listener must turn the property off by itself, with no notification in
    // between to clean up the list.
    last.reset();
    EXPECT_FALSE (e->hasListeners.get());
}

TEST (ElementListeners, DestroyingAnElementCallsNobodyAndLeavesListenersSafe)
{
    auto e = std::make_shared<TestElement>();
    auto l = std::make_unique<RecordingListener>();
    e->addListener (l.get());
    BoolRecorder observed (e->hasListeners);

    e.reset();
    EXPECT_TRUE (l->calls.empty());
    // The property reports false as the element dies, although the listener was never removed.
    // Whoever counts observed elements relies on this.
    EXPECT_EQ (observed.seen, std::vector<bool> ({ false }));
    l.reset(); // must touch nothing of the dead element (ASan watches)
}

TEST (ElementListeners, DefaultElementChangedMakesTheFiveCallsInOrder)
{
    auto e = std::make_shared<TestElement>();
    RecordingListener l;
    l.passElementChangedToDefault = true;
    e->addListener (&l);
    // The flag sends the call to the base class's default, so the log shows the calls it fans out
    // to.
    e->notify (&ElementListener::elementChanged);
    EXPECT_EQ (l.kinds(), Strings ({ "range", "value", "text", "name", "validity" }));
}

TEST (ElementListeners, NotifyingWithoutAnOwnerThrowsAndCallsNobody)
{
    // Lives on the stack, so no shared_ptr owns it. Listeners are passed a shared pointer to the
    // element, and making one without an owner throws before the first of them is called.
    TestElement e;
    RecordingListener l;
    e.addListener (&l);
    EXPECT_THROW (e.setValue (1.0), std::bad_weak_ptr);
    EXPECT_TRUE (l.calls.empty());
}

TEST (ElementBase, SimpleBaseDefaults)
{
    auto e = std::make_shared<TestElement>();
    e->range = { 2.0, 5.0 };
    EXPECT_EQ (e->getDisplayRange(), e->getValueRange());
    // The qualified call bypasses TestElement's own override and reaches the base class's default.
    EXPECT_EQ (e->SimpleBaseNumericDataModelElement::getIncrement (true), 1.0);
    EXPECT_EQ (e->SimpleBaseNumericDataModelElement::getIncrement (false), 1.0);
    EXPECT_FALSE (e->hasValueForText());
    EXPECT_EQ (e->getValueForText ("3"), 0.0);
    EXPECT_FALSE (e->isNameSettable());
    EXPECT_EQ (e->getNumericInputDisplayData(), nullptr);
    EXPECT_EQ (e->getNameSetterData(), nullptr);
    e->valid = false;
    EXPECT_FALSE (e->isSettable());

    e->value = 3.0;
    EXPECT_EQ (e->getText(), "v3");
    // A plain element has a path of one entry, its own text for the value.
    EXPECT_EQ (e->getTextPathForValue (4.0), juce::StringArray ("v4"));
    EXPECT_TRUE (e->isSameElement (e.get(), 2));
    // Asking for one level down still gives the element itself, as there is nothing beneath it to
    // unwrap.
    EXPECT_EQ (e->getUnderlyingElement (1), e.get());
}

//==============================================================================
namespace
{
// Counts the attempts to create an element, including refused ones, so a test can tell a cached
// answer from a new creation.
class CountingModel : public SimpleDataModel<int>
{
public:
    int created = 0;
    bool refuse = false;

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const int& key) override
    {
        ++created;
        if (refuse)
            return {};
        auto e = std::make_shared<TestElement>();
        e->value = key;
        return e;
    }
};
} // namespace

TEST (SimpleDataModel, SameObjectWhileHeldNewOneAfterRelease)
{
    CountingModel model;
    auto a = model.getElement (3);
    auto b = model.getElement (3);
    EXPECT_EQ (a, b);
    EXPECT_EQ (model.created, 1);
    EXPECT_EQ (a->getValue(), 3.0);

    std::weak_ptr<NumericDataModelElement> old = a;
    // Both handles must go, since either one would keep the element alive.
    a.reset();
    b.reset();
    EXPECT_TRUE (old.expired()) << "the model must hold no strong reference";

    auto c = model.getElement (3);
    // The count proves the new creation. Comparing addresses would not, because the allocator may
    // reuse the freed memory.
    EXPECT_EQ (model.created, 2);
    EXPECT_NE (c, nullptr);
}

TEST (SimpleDataModel, EmptyCreationIsRetriedOnTheNextLookUp)
{
    CountingModel model;
    model.refuse = true;
    EXPECT_EQ (model.getElement (1), nullptr);
    EXPECT_EQ (model.getElement (1), nullptr);
    // An empty result is not remembered: two look-ups mean two attempts.
    EXPECT_EQ (model.created, 2);
    model.refuse = false;
    EXPECT_NE (model.getElement (1), nullptr);
}

TEST (SimpleDataModel, HasListenersFollowsItsObservedElements)
{
    CountingModel model;
    BoolRecorder observed (model.hasListeners);
    auto a = model.getElement (1);
    auto b = model.getElement (2);
    RecordingListener la, lb;

    a->addListener (&la);
    b->addListener (&lb);
    EXPECT_TRUE (model.hasListeners.get());
    a->removeListener (&la);
    EXPECT_TRUE (model.hasListeners.get()) << "b is still observed";
    // This was the last owner, and lb is still registered at that moment. The model has to count
    // the element out on its death, or it would stay observed for good.
    b.reset(); // an observed element dies: counted out
    EXPECT_FALSE (model.hasListeners.get());
    // Two observed elements still give one true and one false, because the model reports only the
    // first to come and the last to go.
    EXPECT_EQ (observed.seen, std::vector<bool> ({ true, false }));
}

TEST (SimpleDataModel, ElementsMayOutliveTheirModel)
{
    auto model = std::make_unique<CountingModel>();
    auto a = model->getElement (1);
    // From here on, a's change to being observed must no longer reach the model that was counting
    // it.
    model.reset();
    RecordingListener l;
    a->addListener (&l); // the counting connection is gone with the model
    a->setValue (2.0);
    EXPECT_EQ (l.calls.size(), 1u);
}

//==============================================================================
TEST (DelegatingElement, ListensToTheInnerElementOnlyWhileObserved)
{
    auto inner = std::make_shared<TestElement>();
    auto wrapper = std::make_shared<FixedDelegatingElement> (inner);
    EXPECT_FALSE (inner->hasListeners.get());

    RecordingListener l1, l2;
    wrapper->addListener (&l1);
    wrapper->addListener (&l2);
    // Two listeners on the wrapper share one registration with the inner element, so each inner
    // change arrives once.
    EXPECT_EQ (inner->getNumListeners(), 1);

    inner->setValue (0.75);
    ASSERT_EQ (l1.kinds(), Strings ({ "value" }));
    EXPECT_EQ (l1.calls[0].element, wrapper.get()) << "a wrapper passes itself";
    EXPECT_EQ (wrapper->getValue(), 0.75);

    inner->notify (&ElementListener::rangeChanged);
    inner->notify (&ElementListener::elementChanged);
    // The inner elementChanged is passed on as a single call, not split into the separate ones.
    EXPECT_EQ (l1.kinds(), Strings ({ "value", "range", "element" }));

    wrapper->removeListener (&l1);
    EXPECT_TRUE (inner->hasListeners.get());
    wrapper->removeListener (&l2);
    EXPECT_FALSE (inner->hasListeners.get());
}

TEST (DelegatingElement, ForwardsOperationsAndAnswersDefaultsWhenEmpty)
{
    auto inner = std::make_shared<TestElement>();
    inner->range = { -1.0, 3.0 };
    inner->fineIncrement = 0.5;
    // The wrapper may live on the stack here because nobody listens to it; the inner element still
    // needs its owner, as setValue makes it notify.
    FixedDelegatingElement w (inner);
    EXPECT_EQ (w.getValueRange(), juce::Range<double> (-1.0, 3.0));
    EXPECT_EQ (w.getIncrement (false), 0.5);
    w.setValue (2.0);
    EXPECT_EQ (inner->value, 2.0);
    w.setGestureInProgress (true);
    EXPECT_TRUE (inner->gesture);
    // The argument is the number of wrappers to take off: 0 gives the wrapper, 1 the element
    // inside.
    EXPECT_EQ (w.getUnderlyingElement (0), &w);
    EXPECT_EQ (w.getUnderlyingElement (1), inner.get());
    EXPECT_FALSE (w.isSameElement (inner.get(), 1)) << "identity is not forwarded";

    // With no target, each getter needs a harmless answer of its own. The increment is 1 rather
    // than 0, so stepping by it still moves.
    FixedDelegatingElement empty (nullptr);
    EXPECT_FALSE (empty.isValid());
    EXPECT_EQ (empty.getIncrement (true), 1.0);
    EXPECT_EQ (empty.getValueRange(), juce::Range<double>());
    EXPECT_TRUE (empty.getTextPathForValue (1.0).isEmpty());
    empty.setValue (1.0); // ignored
}

TEST (DelegatingElement, RetargetingObservedMovesTheRegistrationAndSendsOneElementChanged)
{
    auto a = std::make_shared<TestElement>();
    auto b = std::make_shared<TestElement>();
    auto d = std::make_shared<DelegatingElement> (a);
    RecordingListener l;
    d->addListener (&l);
    EXPECT_TRUE (a->hasListeners.get());

    // The registration moves first from a to b, and listeners then hear one elementChanged, since
    // any property may differ on the new target.
    d->element.set (b);
    EXPECT_FALSE (a->hasListeners.get());
    EXPECT_TRUE (b->hasListeners.get());
    EXPECT_EQ (l.kinds(), Strings ({ "element" }));

    d->element.set (b); // same target: nothing
    EXPECT_EQ (l.calls.size(), 1u);

    // Clearing the target is a change like any other: b is released and a second elementChanged is
    // sent, after which the defaults apply.
    d->element.set (nullptr);
    EXPECT_FALSE (b->hasListeners.get());
    EXPECT_EQ (l.count ("element"), 2);
    EXPECT_FALSE (d->isValid());
    EXPECT_EQ (d->getIncrement (false), 1.0);
}

TEST (DelegatingElement, RetargetingUnobservedSendsNothingAndTheFirstListenerRegistersWithTheNewTarget)
{
    auto a = std::make_shared<TestElement>();
    auto b = std::make_shared<TestElement>();
    auto d = std::make_shared<DelegatingElement> (a);
    // With no listener on the wrapper, neither target is registered with, and only the pointer
    // changes.
    d->element.set (b);
    EXPECT_FALSE (a->hasListeners.get());
    EXPECT_FALSE (b->hasListeners.get());

    RecordingListener l;
    d->addListener (&l);
    EXPECT_TRUE (b->hasListeners.get());
    EXPECT_FALSE (a->hasListeners.get());
    // Registering late reports nothing about the earlier switch, so a new listener has to read the
    // current state itself.
    EXPECT_TRUE (l.calls.empty());
}

TEST (DelegatingElement, DestroyingAnObservedWrapperLeavesTheInnerUnregistered)
{
    auto inner = std::make_shared<TestElement>();
    auto outer = std::make_shared<FixedDelegatingElement> (inner);
    RecordingListener l;
    outer->addListener (&l);
    EXPECT_TRUE (inner->hasListeners.get());
    // The wrapper dies with a listener still attached and must take its own registration off the
    // inner element. Otherwise the setValue below would call into a destroyed object.
    outer.reset();
    EXPECT_FALSE (inner->hasListeners.get());
    inner->setValue (1.0);
    EXPECT_TRUE (l.calls.empty());
}
