/*
 * Checks the links, trackers, signals, properties and notifiers of core/Signals.h on a single
 * thread. Listeners record what they receive, and because delivery happens inside emit, set or
 * notify, a test can compare the record right after the call. Much of it concerns lifetime: a
 * connection must end when either the signal or the Trackable behind the listener dies, and
 * neither may touch the other afterwards. The rest pins down what happens when the listener list
 * or the value changes while a pass is still running, including nested passes.
 */
#include "core/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
// One object serves both signal shapes: onValue records an emitted int, while onNothing only
// counts, so a test can tell which of the two was reached.
struct Receiver : TypedSignalListener<Receiver>
{
    std::vector<int> values;
    int calls = 0;
    void onValue (int v) { values.push_back (v); }
    void onNothing() { ++calls; }
};

// Keeps the floats themselves, so that a test can still read the sign of a zero. Deriving from
// plain Trackable is enough to be connected.
struct FloatRecorder : Trackable
{
    std::vector<float> values;
    void onValue (float v) { values.push_back (v); }
};
} // namespace

TEST (Links, UnlinkingAFreeLinkChangesNothingAndRelinkingMoves)
{
    Detail::Link<ListenerBase> a;
    a.unlink();
    a.unlink();
    EXPECT_TRUE (a.isFree());

    Detail::ListenerList one, two;
    struct Plain : ListenerBase
    {
        Plain() : ListenerBase (nullptr, this) {}
    };
    // Allocated with new and not deleted in this test, because the node ends up in the delete list
    // below.
    auto* l = new Plain;
    l->linkInto (one.tailPosition());
    // There is no unlink in between: linking into a second list must by itself take the node out
    // of the first, or both lists would hold the same links.
    l->linkInto (two.headPosition());
    EXPECT_TRUE (one.isEmpty());
    EXPECT_EQ (two.first(), static_cast<Detail::Link<ListenerBase>*> (l));

    Detail::DeleteList del;
    l->moveToDeleteList (del);
    EXPECT_TRUE (two.isEmpty());
    EXPECT_FALSE (del.isEmpty());
}

TEST (Links, TrackableTellsTrackersMostRecentFirstAndOnce)
{
    // Writes its id into a vector shared by all recorders, so the vector shows both the order of
    // the calls and any repeated call.
    struct Recording : Tracker
    {
        Recording (std::vector<int>& o, int i) : order (o), id (i) {}
        void trackableDestroyed() override { order.push_back (id); }
        std::vector<int>& order;
        int id;
    };

    std::vector<int> order;
    Recording a (order, 1), b (order, 2), c (order, 3);
    {
        // The trackable lives in an inner scope so that it dies before its trackers, which are
        // then told in the reverse of the order they registered: 1, 2, 3 gives 3, 2, 1.
        Trackable t;
        a.track (&t);
        b.track (&t);
        c.track (&t);
        EXPECT_TRUE (a.isTracking());
    }
    EXPECT_EQ (order, (std::vector<int> { 3, 2, 1 }));
    EXPECT_FALSE (a.isTracking());
}

TEST (Links, BlockingLeavesRemovedAndCalleeUntouched)
{
    Signal<int> s;
    Receiver r;
    auto* l = s.connect (&r, &Receiver::onValue);
    void* callee = l->getCallee();
    l->setBlocked (true);
    l->setBlocked (false);
    EXPECT_TRUE (l->isLive());
    EXPECT_EQ (l->getCallee(), callee);

    // Removal is final: blocking and then unblocking a removed listener must not make it live
    // again.
    l->markRemoved();
    l->setBlocked (true);
    l->setBlocked (false);
    EXPECT_FALSE (l->isLive());
}

TEST (Properties, FloatComparesBitPatterns)
{
    Property<float> p (0.0f);
    FloatRecorder r;
    p.connect (&r, &FloatRecorder::onValue);

    p.set (0.0f);
    EXPECT_TRUE (r.values.empty());

    // With == the two zeros are equal and this set would go unnoticed; their sign bits differ, so
    // it counts as a change.
    p.set (-0.0f);
    ASSERT_EQ (r.values.size(), 1u);
    EXPECT_TRUE (std::signbit (r.values[0]));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN never equals itself under ==, so comparing that way would report both sets. By bits
    // only the first is a change, taking the count from 1 to 2.
    p.set (nan);
    p.set (nan);
    EXPECT_EQ (r.values.size(), 2u);

    // A NaN with other bits is another value.
    uint32_t bits;
    std::memcpy (&bits, &nan, 4);
    // Setting the lowest mantissa bit keeps the value a NaN; the common pattern 0x7fc00000 becomes
    // 0x7fc00001.
    bits |= 1;
    float otherNan;
    std::memcpy (&otherNan, &bits, 4);
    p.set (otherNan);
    EXPECT_EQ (r.values.size(), 3u);
}

TEST (Signals, SelfDisconnectDuringEmissionIsSkippedAndFreedOnceAtOutermostEnd)
{
    Signal<int> s;
    SignalConnection handle;
    int calls = 0;
    bool handleAliveInsideNested = false;
    Trackable owner;

    // The callback reads handle by reference, since the listener it must disconnect exists only
    // once connect has returned. The handle is therefore filled before the first emit.
    auto* l = s.connect (&owner,
                         [&] (int v)
                         {
                             ++calls;
                             // Inside a pass this can only mark the listener, as the pass still
                             // stands on it. emit (1) calls it once, the nested emit (2) skips it,
                             // and the handle turns null only when the outer emit has finished.
                             s.disconnect (handle.get());
                             if (v == 1)
                             {
                                 s.emit (2); // nested: must not call us again
                                 handleAliveInsideNested = handle.get() != nullptr;
                             }
                         });
    handle.reset (l);

    s.emit (1);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (handleAliveInsideNested) << "deleted before the outermost emission ended";
    EXPECT_EQ (handle.get(), nullptr) << "not deleted when the outermost emission ended";
    s.emit (3);
    EXPECT_EQ (calls, 1);
}

TEST (Signals, ListenerConnectedDuringEmissionIsCalledInThatPass)
{
    Signal<int> s;
    Receiver late;
    Trackable owner;
    bool connected = false;
    s.connect (&owner,
               [&] (int)
               {
                   if (! connected)
                   {
                       // The flag limits this to one connection; without it each further emission
                       // would connect the late receiver again.
                       connected = true;
                       s.connect (&late, &Receiver::onValue);
                   }
               });

    s.emit (7);
    EXPECT_EQ (late.values, std::vector<int> { 7 });
}

TEST (Signals, EitherSideMayDieFirst)
{
    {
        Signal<int> s;
        {
            Receiver r;
            s.connect (&r, &Receiver::onValue);
        }
        EXPECT_FALSE (s.hasListeners());
        s.emit (1); // the dead listener is skipped and purged
    }
    {
        auto r = std::make_unique<Receiver>();
        {
            Signal<int> s;
            s.connect (r.get(), &Receiver::onValue);
            // Connecting also registers a tracker with the receiver, which is how the signal
            // learns of the receiver's death.
            EXPECT_TRUE (r->hasTrackers());
            s.emit (5);
        }
        EXPECT_EQ (r->values, std::vector<int> { 5 });
        // Its tracker link went with the signal; one left behind would be told of the receiver's
        // death after the signal freed it.
        EXPECT_FALSE (r->hasTrackers());
        r.reset();
    }
}

TEST (Signals, ReceiverDeathMarksEveryConnectionOnEverySignal)
{
    Signal<int> a;
    Signal<> b;
    auto r = std::make_unique<Receiver>();
    a.connect (r.get(), &Receiver::onValue);
    b.connect (r.get(), &Receiver::onNothing);
    EXPECT_EQ (a.getNumListeners(), 1);
    EXPECT_EQ (b.getNumListeners(), 1);
    r.reset();
    // The counts drop as soon as the receiver dies, before any emission. The emits below then must
    // not reach the freed object.
    EXPECT_EQ (a.getNumListeners(), 0);
    EXPECT_EQ (b.getNumListeners(), 0);
    a.emit (1);
    b.emit();
}

TEST (Signals, BlockedListenerIsSkipped)
{
    Signal<int> s;
    Receiver r;
    SignalConnection c (s.connect (&r, &Receiver::onValue));
    // A value emitted while blocked is lost, not kept for later: 1 never arrives, and only 2 is
    // recorded.
    c.setBlocked (true);
    s.emit (1);
    c.setBlocked (false);
    s.emit (2);
    EXPECT_EQ (r.values, std::vector<int> { 2 });
}

TEST (Signals, MemberWithoutArgumentFollowsValuedSignalAndBoundArgumentsArrive)
{
    Signal<int> s;
    Receiver r;
    s.connect (&r, &Receiver::onNothing);
    struct Bound : Trackable
    {
        std::vector<std::pair<int, int>> got;
        void take (int v, int extra) { got.emplace_back (v, extra); }
    } bound;
    // The emitted value comes first and the bound argument after it, so emitting 9 calls take (9,
    // 42).
    s.connectBound (&bound, &Bound::take, &bound, 42);
    s.emit (9);
    EXPECT_EQ (r.calls, 1);
    ASSERT_EQ (bound.got.size(), 1u);
    EXPECT_EQ (bound.got[0], std::make_pair (9, 42));
}

TEST (Signals, DisconnectByOwnerRemovesOnlyThatOwnersListeners)
{
    Signal<int> s;
    Receiver a, b;
    s.connect (&a, &Receiver::onValue);
    s.connect (&b, &Receiver::onValue);
    s.connect (&a, &Receiver::onNothing);
    // The owner is matched by address, so the pointer goes to Trackable before it becomes void: a
    // base subobject may lie at another address than the whole object. Both of a's connections go,
    // whatever method they call.
    s.disconnect (static_cast<const void*> (static_cast<Trackable*> (&a)));
    s.emit (4);
    EXPECT_TRUE (a.values.empty());
    EXPECT_EQ (a.calls, 0);
    EXPECT_EQ (b.values, std::vector<int> { 4 });
}

TEST (Signals, NestedEmissionDeliversNewValueAndExceptionKeepsDepthBalanced)
{
    Property<int> p (0);
    std::vector<int> seen;
    Trackable owner;
    p.connect (&owner,
               [&] (int v)
               {
                   seen.push_back (v);
                   if (v == 1)
                       p.set (2);
               });
    Receiver r;
    p.connect (&r, &Receiver::onValue);

    p.set (1);
    // The nested set reaches both listeners with 2 before the outer pass reaches r with 2.
    EXPECT_EQ (seen, (std::vector<int> { 1, 2 }));
    // The outer pass hands r the property's current value, not the one it started with. A listener
    // placed after one that sets the property again never sees the 1.
    EXPECT_EQ (r.values, (std::vector<int> { 2, 2 }));

    Signal<int> s;
    SignalConnection thrower (s.connect (&owner,
                                         [] (int v)
                                         {
                                             if (v == 1)
                                                 throw std::runtime_error ("x");
                                         }));
    EXPECT_THROW (s.emit (1), std::runtime_error);
    // Depth is back at zero: a disconnect now purges at once.
    s.disconnect (thrower.get());
    // Had the exception left the depth above zero, the listener would only be marked and the
    // handle would still point to it.
    EXPECT_EQ (thrower.get(), nullptr);
}

TEST (Properties, RecursiveMutexPropertyAllowsListenersToSetAgain)
{
    Property<int, LockingPolicies::RecursiveMutexLocking> p (0);
    Trackable owner;
    std::vector<int> seen;
    p.connect (&owner,
               [&] (int v)
               {
                   seen.push_back (v);
                   // Each nested set runs on the same thread while the outer one is unfinished, so
                   // a lock held across the callbacks has to be recursive. The chain 1, 2, 3 stops
                   // here.
                   if (v < 3)
                       p.set (v + 1);
               });
    p.set (1);
    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (p.get(), 3);
}

TEST (Properties, OldNewListenerAndFollowerProperties)
{
    Property<int> leader (1), follower (0);
    struct OldNew : Trackable
    {
        std::vector<std::pair<int, int>> got;
        void changed (int o, int n) { got.emplace_back (o, n); }
    } on;
    leader.connectOldNew (&on, &OldNew::changed);

    // Two properties connected both ways settle.
    leader.connect (&follower, &Property<int>::set);
    follower.connect (&leader, &Property<int>::set);

    // The leader goes from 1 to 5 and sets the follower to 5, which sets the leader to 5 again;
    // that is no change, so the loop ends. This needs the new value to be stored before the
    // listeners are called.
    leader.set (5);
    EXPECT_EQ (follower.get(), 5);
    follower.set (6);
    EXPECT_EQ (leader.get(), 6);
    EXPECT_EQ (on.got, (std::vector<std::pair<int, int>> { { 1, 5 }, { 5, 6 } }));
}

TEST (Properties, TrackingPropertyBecomesNullWhenPointeeDies)
{
    struct Thing : Trackable
    {
    };
    TrackingProperty<Thing> p;
    std::vector<Thing*> seen;
    Trackable owner;
    p.connect (&owner, [&] (Thing* t) { seen.push_back (t); });

    auto t = std::make_unique<Thing>();
    p.set (t.get());
    // The pointee's death counts as a change: the property becomes null and its listeners are
    // called with null.
    t.reset();
    EXPECT_EQ (p.get(), nullptr);
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[1], nullptr);
}

TEST (Tracking, TrackingPointerAndMultiTracker)
{
    struct Thing : Trackable
    {
    };
    auto t = std::make_unique<Thing>();
    TrackingPointer<Thing> p (t.get());
    TrackingPointer<Thing> copy (p);
    EXPECT_EQ (copy.get(), t.get());

    struct Watcher : MultiTracker
    {
        std::vector<uintptr_t> died;
        // The address is kept as an integer because the object is being destroyed and must not be
        // used through the pointer later.
        void trackableDestroyed (Trackable* x) override { died.push_back (reinterpret_cast<uintptr_t> (x)); }
    } w;
    auto u = std::make_unique<Thing>();
    w.startTracking (*t);
    w.startTracking (*u);
    EXPECT_TRUE (w.stopTracking (*u));
    EXPECT_FALSE (w.isTracking (*u));

    // Taken before the reset, while the pointer is still there to read, and as a Trackable, the
    // type the callback receives.
    const auto dead = reinterpret_cast<uintptr_t> (static_cast<Trackable*> (t.get()));
    t.reset();
    EXPECT_EQ (p.get(), nullptr);
    EXPECT_EQ (copy.get(), nullptr);
    EXPECT_EQ (w.died, std::vector<uintptr_t> { dead });
    EXPECT_FALSE (w.isTracking (*u));
}

//==============================================================================
namespace
{
struct Listener1 : Trackable
{
    virtual ~Listener1() = default;
    virtual void ping (int v) { got.push_back (v); }
    std::vector<int> got;
};
} // namespace

TEST (Notifiers, DoubleAddKeepsOneAndOrderFollowsAppendFlag)
{
    Notifier<Listener1> n;
    Listener1 a, b;
    n.addListener (&a);
    n.addListener (&a);
    // Passing false puts the entry at the front, so b is called before a although it was added
    // last.
    n.addListener (&b, false);
    EXPECT_EQ (n.getNumListeners(), 2);

    std::vector<Listener1*> order;
    n.call ([&] (Listener1& l) { order.push_back (&l); });
    EXPECT_EQ (order, (std::vector<Listener1*> { &b, &a }));
}

TEST (Notifiers, MutationDuringPass)
{
    Notifier<Listener1, LockingPolicies::SpinLockLocking> n;

    // On its first call it removes itself and adds one listener at each end, all while the
    // notifier is still walking its list.
    struct SelfRemover : Listener1
    {
        Notifier<Listener1, LockingPolicies::SpinLockLocking>* n = nullptr;
        Listener1 *front = nullptr, *back = nullptr;
        void ping (int v) override
        {
            Listener1::ping (v);
            n->removeListener (this);
            if (front != nullptr)
                n->addListener (front, false);
            if (back != nullptr)
                n->addListener (back, true);
            // Cleared so that the additions happen once, even if it were called again.
            front = back = nullptr;
        }
    } remover;
    Listener1 front, back;
    remover.n = &n;
    remover.front = &front;
    remover.back = &back;

    n.addListener (&remover);
    n.notify (&Listener1::ping, 1);
    EXPECT_EQ (remover.got, std::vector<int> { 1 });
    EXPECT_TRUE (front.got.empty()) << "an entry put first during a pass is not called by it";
    EXPECT_EQ (back.got, std::vector<int> { 1 }) << "an entry appended during a pass is reached";

    n.notify (&Listener1::ping, 2);
    EXPECT_EQ (remover.got, std::vector<int> { 1 });
    EXPECT_EQ (front.got, std::vector<int> { 2 });
}

TEST (Notifiers, DestroyedListenerSkippedAndDestroyedNotifierCallsNobody)
{
    auto n = std::make_unique<Notifier<Listener1>>();
    auto a = std::make_unique<Listener1>();
    Listener1 b;
    n->addListener (a.get());
    n->addListener (&b);
    // It dies without removeListener, so the notifier must drop the entry by itself: the pass
    // reaches only b, and the count is 1.
    a.reset();
    n->notify (&Listener1::ping, 3);
    EXPECT_EQ (b.got, std::vector<int> { 3 });
    EXPECT_EQ (n->getNumListeners(), 1);
    n.reset();
    // b's Trackable no longer refers to a link: its destruction at scope end is clean.
}
