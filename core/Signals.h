#pragma once

#include "core/Tracking.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

// Signals emit values to connected callables; properties hold a value and emit it when it
// changes; notifiers call one member function of every registered listener-interface object.
// All keep ListenerBase links, so a receiver that dies is never called again, and all allow
// listeners to be added and removed while an emission is running.

namespace LockingPolicies
{
// No lock: the object is used on the message thread only.
struct UIThreadOnly
{
    static constexpr bool locksDuringEmission = false;
    void lock() noexcept {}
    void unlock() noexcept {}
};

// A 32-bit spin lock (0 = free): twenty immediate attempts, then attempts with a thread yield
// between them, as juce::SpinLock does; kept here so this header needs no JUCE.
struct SpinLockLocking
{
    static constexpr bool locksDuringEmission = false;

    bool tryLock() noexcept
    {
        int32_t expected = 0;
        return state.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void lock() noexcept
    {
        for (int i = 20; --i >= 0;)
            if (tryLock())
                return;
        while (! tryLock())
            std::this_thread::yield();
    }

    void unlock() noexcept { state.store (0, std::memory_order_release); }

    std::atomic<int32_t> state { 0 };
};

// A recursive mutex held during the whole emission, so listeners may emit or connect again.
struct RecursiveMutexLocking
{
    static constexpr bool locksDuringEmission = true;
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    std::recursive_mutex mutex;
};
} // namespace LockingPolicies

namespace Detail
{
template <typename Policy>
struct ScopedPolicyLock
{
    explicit ScopedPolicyLock (Policy& p) : policy (p) { policy.lock(); }
    ~ScopedPolicyLock() { policy.unlock(); }
    Policy& policy;
};

// Equality used by Property::set: floating-point values by bit pattern, so +0.0 and -0.0
// differ and a NaN equals an identical NaN; everything else by operator==.
template <typename T>
bool propertyValuesEqual (const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return std::memcmp (&a, &b, sizeof (T)) == 0;
    else
        return a == b;
}

template <typename T>
struct ArgumentOf
{
    using type = const T&;
};
template <>
struct ArgumentOf<void>
{
    using type = void;
};
} // namespace Detail

// A listener that an emission calls with the signal's value (or with nothing for void).
template <typename T>
class Listener : public ListenerBase
{
public:
    using ListenerBase::ListenerBase;
    virtual void call (const T& value) = 0;
};

template <>
class Listener<void> : public ListenerBase
{
public:
    using ListenerBase::ListenerBase;
    virtual void call() = 0;
};

// Stores a callable after the link; invokes it with the value when it accepts one, else with
// nothing (so a member function taking no argument can follow a valued signal).
template <typename T, typename Callable>
class ListenerImpl final : public Listener<T>
{
public:
    ListenerImpl (Trackable* receiver, Callable&& c) : Listener<T> (receiver, this), callable (std::move (c)) {}

    void call (const T& value) override
    {
        if constexpr (std::is_invocable_v<Callable&, const T&>)
            callable (value);
        else
            callable();
    }

private:
    Callable callable;
};

template <typename Callable>
class ListenerImpl<void, Callable> final : public Listener<void>
{
public:
    ListenerImpl (Trackable* receiver, Callable&& c) : Listener<void> (receiver, this), callable (std::move (c)) {}

    void call() override { callable(); }

private:
    Callable callable;
};

//==============================================================================
// The listener list, the emission depth and the clean-up flag shared by every signal and
// property. T is the emitted value type, void for none.
template <typename T = void, typename Policy = LockingPolicies::UIThreadOnly>
class ConstSignalBase : public Trackable
{
public:
    using ValueType = T;
    using ListenerType = Listener<T>;

    ConstSignalBase() = default;
    ConstSignalBase (const ConstSignalBase&) = delete;
    ConstSignalBase& operator= (const ConstSignalBase&) = delete;

    ~ConstSignalBase()
    {
        Detail::DeleteList deleteList;
        listeners.moveAllTo (deleteList);
    }

    // Connects a member function of `object` (taking nothing or the value). The connection
    // ends when `receiver` dies; by default the receiver is the object itself when it is a
    // Trackable. Returns the connection's listener, which the signal owns.
    template <typename Object, typename Fn, std::enable_if_t<std::is_member_function_pointer_v<Fn>, int> = 0>
    ListenerBase* connect (Object* object, Fn fn, Trackable* receiver)
    {
        return connectCallable (receiver,
                                [object, fn] (const auto&... v)
                                {
                                    if constexpr (std::is_invocable_v<Fn, Object*, decltype (v)...>)
                                        (object->*fn) (v...);
                                    else
                                        (object->*fn)();
                                });
    }

    template <typename Object, typename Fn, std::enable_if_t<std::is_member_function_pointer_v<Fn>, int> = 0>
    ListenerBase* connect (Object* object, Fn fn)
    {
        return connect (object, fn, defaultReceiver (object));
    }

    // Connects a plain callable (a lambda with any bound values); it is called until
    // `receiver` dies or the connection is removed.
    template <typename Callable, std::enable_if_t<! std::is_member_function_pointer_v<std::decay_t<Callable>>, int> = 0>
    ListenerBase* connect (Trackable* receiver, Callable&& callable)
    {
        return connectCallable (receiver, std::decay_t<Callable> (std::forward<Callable> (callable)));
    }

    // Connects a member function with arguments bound after the emitted value.
    template <typename Object, typename Fn, typename... Bound>
    ListenerBase* connectBound (Object* object, Fn fn, Trackable* receiver, Bound... bound)
    {
        if constexpr (std::is_void_v<T>)
            return connectCallable (receiver, [object, fn, bound...]() { (object->*fn) (bound...); });
        else
            return connectCallable (receiver, [object, fn, bound...] (const T& v) { (object->*fn) (v, bound...); });
    }

    // Ends every connection made on behalf of `receiver`.
    void disconnectAll (const Trackable* receiver) { disconnect (static_cast<const void*> (receiver)); }

    // Ends every connection whose receiver is `owner`.
    void disconnect (const void* owner)
    {
        Detail::DeleteList deleteList;
        {
            Detail::ScopedPolicyLock<Policy> sl (policy);
            for (;;)
            {
                ListenerBase* found = nullptr;
                for (auto* l = listeners.first(); l != listeners.end(); l = l->next)
                {
                    auto* lb = ListenerBase::fromLink (l);
                    if (lb->isLive() && lb->getReceiver() == owner)
                    {
                        found = lb;
                        break;
                    }
                }
                if (found == nullptr)
                    break;
                found->markRemoved();
                needsCleanup = true;
            }
            removeDeadListeners (deleteList);
        }
        deleteList.deleteAll();
    }

    // Ends one connection (the listener must belong to this signal).
    void disconnect (ListenerBase* listener)
    {
        if (listener == nullptr)
            return;
        Detail::DeleteList deleteList;
        {
            Detail::ScopedPolicyLock<Policy> sl (policy);
            listener->markRemoved();
            needsCleanup = true;
            removeDeadListeners (deleteList);
        }
        deleteList.deleteAll();
    }

    bool hasListeners() const noexcept
    {
        auto& self = const_cast<ConstSignalBase&> (*this);
        for (auto* l = self.listeners.first(); l != self.listeners.end(); l = l->next)
            if (ListenerBase::fromLink (l)->isLive())
                return true;
        return false;
    }

    int getNumListeners() const noexcept { return const_cast<ConstSignalBase&> (*this).listeners.countLive(); }

protected:
    template <typename Callable>
    ListenerBase* connectCallable (Trackable* receiver, Callable&& callable)
    {
        auto* l = new ListenerImpl<T, std::decay_t<Callable>> (receiver, std::forward<Callable> (callable));
        Detail::ScopedPolicyLock<Policy> sl (policy);
        l->linkInto (listeners.tailPosition());
        return l;
    }

    template <typename Object>
    static Trackable* defaultReceiver (Object* object) noexcept
    {
        if constexpr (std::is_base_of_v<Trackable, Object>)
            return static_cast<Trackable*> (object);
        else
            return nullptr;
    }

    // The walk of one emission. Listeners connected during the walk (appended) are reached
    // by it; listeners marked dead during it are skipped from then on and purged when the
    // outermost emission ends.
    template <typename... V>
    void emitUnlocked (Detail::DeleteList& deleteList, const V&... value)
    {
        struct DepthGuard
        {
            explicit DepthGuard (ConstSignalBase& s) : signal (s) { ++signal.depth; }
            ~DepthGuard() { --signal.depth; }
            ConstSignalBase& signal;
        };

        {
            DepthGuard guard (*this);
            for (auto* l = listeners.first(); l != listeners.end(); l = l->next)
            {
                auto* lb = ListenerBase::fromLink (l);
                if (lb->isBlocked())
                    continue;
                if (! lb->isLive())
                {
                    // Purge it at the end, whoever marked it (a dying receiver or a handle).
                    needsCleanup = true;
                    continue;
                }
                static_cast<ListenerType*> (lb)->call (value...);
            }
        }

        if (needsCleanup)
            removeDeadListeners (deleteList);
    }

    template <typename... V>
    void emitValues (const V&... value)
    {
        // Declared first so that purged listeners are deleted after the lock is released,
        // also when a listener throws.
        Detail::DeleteList deleteList;
        Detail::ScopedPolicyLock<Policy> sl (policy);
        emitUnlocked (deleteList, value...);
    }

    // The purge: nothing while an emission runs (the outermost one purges when it ends).
    void removeDeadListeners (Detail::DeleteList& deleteList) noexcept
    {
        if (depth != 0)
            return;

        needsCleanup = false;
        listeners.moveDeadTo (deleteList);
    }

    Policy policy;
    Detail::ListenerList listeners;
    uint16_t depth = 0;
    bool needsCleanup = false;

    static_assert (! std::is_same_v<Policy, LockingPolicies::SpinLockLocking>,
                   "signals hold their lock while calling listeners: use a recursive mutex");
};

// A signal that only its owner class may emit.
template <typename T = void, typename Owner = void, typename Policy = LockingPolicies::UIThreadOnly>
class ConstSignal : public ConstSignalBase<T, Policy>
{
    friend Owner;

protected:
    template <typename... V>
    void emit (const V&... value)
    {
        this->emitValues (value...);
    }
};

// A signal that anyone may emit.
template <typename T = void, typename Policy = LockingPolicies::UIThreadOnly>
class Signal : public ConstSignalBase<T, Policy>
{
public:
    template <typename... V>
    void emit (const V&... value)
    {
        this->emitValues (value...);
    }
};

//==============================================================================
// A signal followed by a stored value; set() stores and emits only when the value changes.
template <typename T, typename Owner = void, typename Policy = LockingPolicies::UIThreadOnly>
class ConstProperty : public ConstSignalBase<T, Policy>
{
public:
    ConstProperty() : value() {}
    explicit ConstProperty (const T& initial) : value (initial) {}

    const T& get() const noexcept { return value; }
    operator const T&() const noexcept { return value; }

    // Connects a member function taking (old value, new value); the listener remembers the
    // last value it was given, starting from the current one.
    template <typename Object, typename Fn>
    ListenerBase* connectOldNew (Object* object, Fn fn, Trackable* receiver)
    {
        return this->connectCallable (receiver,
                                      [object, fn, last = value] (const T& v) mutable
                                      {
                                          auto old = std::exchange (last, v);
                                          (object->*fn) (old, v);
                                      });
    }

    template <typename Object, typename Fn>
    ListenerBase* connectOldNew (Object* object, Fn fn)
    {
        return connectOldNew (object, fn, ConstSignalBase<T, Policy>::defaultReceiver (object));
    }

protected:
    friend Owner;

    // Stores and emits; returns whether the value changed.
    bool set (const T& newValue)
    {
        Detail::DeleteList deleteList;
        Detail::ScopedPolicyLock<Policy> sl (this->policy);
        if (Detail::propertyValuesEqual (value, newValue))
            return false;
        value = newValue;
        this->emitUnlocked (deleteList, value);
        return true;
    }

    T value;
};

template <typename T, typename Policy = LockingPolicies::UIThreadOnly>
class Property : public ConstProperty<T, void, Policy>
{
public:
    using ConstProperty<T, void, Policy>::ConstProperty;

    bool set (const T& newValue) { return ConstProperty<T, void, Policy>::set (newValue); }
    Property& operator= (const T& newValue)
    {
        set (newValue);
        return *this;
    }
};

// A pointer property that tracks its pointee: when the pointee dies the value becomes null
// and null is emitted.
template <typename T, typename Policy = LockingPolicies::UIThreadOnly>
class TrackingProperty : public Property<T*, Policy>, private Tracker
{
public:
    TrackingProperty() = default;
    explicit TrackingProperty (T* initial) { set (initial); }

    bool set (T* newValue)
    {
        if (newValue == this->get())
            return false;
        track (newValue != nullptr ? static_cast<Trackable*> (newValue) : nullptr);
        return Property<T*, Policy>::set (newValue);
    }

    TrackingProperty& operator= (T* newValue)
    {
        set (newValue);
        return *this;
    }

private:
    void trackableDestroyed() override { Property<T*, Policy>::set (nullptr); }
};

// A float value holder with a recursive mutex, for values shared between threads.
using Value = Property<float, LockingPolicies::RecursiveMutexLocking>;

namespace Detail
{
class TypedSignalListenerBase : public Trackable
{
};
} // namespace Detail

// Mix-in of objects that connect their own member functions: destroying the object ends
// every connection made on its behalf.
template <typename Owner = void>
class TypedSignalListener : public Detail::TypedSignalListenerBase
{
public:
    template <typename Signal, typename Fn>
    ListenerBase* connectTo (Signal& signal, Fn fn)
    {
        if constexpr (std::is_void_v<Owner>)
            return signal.connect (this, fn, this);
        else
            return signal.connect (static_cast<Owner*> (this), fn, static_cast<Trackable*> (this));
    }
};

//==============================================================================
namespace Detail
{
// The entry a notifier keeps for one listener-interface object; the receiver is the
// object's Trackable, so an object that dies is skipped from then on.
template <typename L>
class NotifierListener final : public ListenerBase
{
public:
    explicit NotifierListener (L* listener) : ListenerBase (static_cast<Trackable*> (listener), listener) {}

    L* getListener() const noexcept { return static_cast<L*> (getCallee()); }

    // Calls under way into the listener, on any thread (raised before the liveness check).
    std::atomic<int> activeCalls { 0 };
};

// The entries the calling thread is inside of, innermost first (a listener that removes itself
// from inside its own call must not wait for that call).
struct NotifierCallFrame
{
    const ListenerBase* entry;
    NotifierCallFrame* previous;
};

inline NotifierCallFrame*& currentNotifierCall() noexcept
{
    static thread_local NotifierCallFrame* head = nullptr;
    return head;
}
} // namespace Detail

// A list of listener-interface objects (L derives from Trackable). Notifying calls one member
// function of each live entry in list order. With a spin lock, the lock is held only for list
// changes and each step to the next entry, never while a listener runs.
template <typename L, typename Policy = LockingPolicies::UIThreadOnly>
class Notifier
{
public:
    static_assert (std::is_base_of_v<Trackable, L>, "listener interfaces carry a Trackable");

    Notifier() = default;
    Notifier (const Notifier&) = delete;
    Notifier& operator= (const Notifier&) = delete;

    ~Notifier()
    {
        if (listeners.isEmpty())
            return;
        Detail::DeleteList deleteList;
        Detail::ScopedPolicyLock<Policy> sl (policy);
        listeners.moveAllTo (deleteList);
    }

    // Adds a listener at the end (append) or first; an object already present is kept once.
    void addListener (L* listener, bool append = true)
    {
        if (listener == nullptr)
            return;
        auto* entry = new Detail::NotifierListener<L> (listener);
        {
            Detail::ScopedPolicyLock<Policy> sl (policy);
            if (findLive (listener) == nullptr)
            {
                entry->linkInto (append ? listeners.tailPosition() : listeners.headPosition());
                entry = nullptr;
            }
        }
        delete entry;
    }

    // With a locking policy, a listener removed while another thread is calling it is waited
    // for, so that it may be destroyed as soon as this returns.
    void removeListener (L* listener)
    {
        constexpr bool waitsForCalls = ! std::is_same_v<Policy, LockingPolicies::UIThreadOnly>;
        Detail::DeleteList deleteList;
        Detail::NotifierListener<L>* waitFor = nullptr;
        {
            Detail::ScopedPolicyLock<Policy> sl (policy);
            if (auto* entry = static_cast<Detail::NotifierListener<L>*> (findLive (listener)))
            {
                entry->markRemoved();
                if (waitsForCalls && depth != 0)
                {
                    // Counted as a pass, so nobody purges the entry while we wait on it.
                    ++depth;
                    waitFor = entry;
                }
            }
            removeDeadListeners (deleteList);
        }

        if (waitFor != nullptr)
        {
            int ownCalls = 0;
            for (auto* f = Detail::currentNotifierCall(); f != nullptr; f = f->previous)
                ownCalls += f->entry == waitFor ? 1 : 0;
            while (waitFor->activeCalls.load (std::memory_order_seq_cst) > ownCalls)
                std::this_thread::yield();

            Detail::ScopedPolicyLock<Policy> sl (policy);
            --depth;
            removeDeadListeners (deleteList);
        }
    }

    bool isListening (const L* listener) const noexcept
    {
        auto& self = const_cast<Notifier&> (*this);
        Detail::ScopedPolicyLock<Policy> sl (self.policy);
        return self.findLive (listener) != nullptr;
    }

    int getNumListeners() const noexcept
    {
        auto& self = const_cast<Notifier&> (*this);
        Detail::ScopedPolicyLock<Policy> sl (self.policy);
        return self.listeners.countLive();
    }

    bool isEmpty() const noexcept { return getNumListeners() == 0; }

    template <typename Fn, typename... Args>
    void notify (Fn fn, Args&&... args)
    {
        call ([&] (L& l) { (l.*fn) (args...); });
    }

    // Calls `f` with every live listener, in list order.
    template <typename F>
    void call (F&& f)
    {
        struct DepthGuard
        {
            explicit DepthGuard (Notifier& n) : notifier (n)
            {
                Detail::ScopedPolicyLock<Policy> sl (notifier.policy);
                ++notifier.depth;
            }
            ~DepthGuard()
            {
                Detail::ScopedPolicyLock<Policy> sl (notifier.policy);
                --notifier.depth;
            }
            Notifier& notifier;
        };

        bool sawDead = false;
        {
            DepthGuard guard (*this);
            Detail::Link<ListenerBase>* l;
            {
                Detail::ScopedPolicyLock<Policy> sl (policy);
                l = listeners.first();
            }
            while (l != listeners.end())
            {
                auto* entry = static_cast<Detail::NotifierListener<L>*> (ListenerBase::fromLink (l));
                // Raised before the liveness check, so a remover on another thread either sees
                // this call coming or this call sees the removal.
                struct ActiveCall
                {
                    explicit ActiveCall (Detail::NotifierListener<L>* e) : entry (e), frame { e, Detail::currentNotifierCall() }
                    {
                        entry->activeCalls.fetch_add (1, std::memory_order_seq_cst);
                        Detail::currentNotifierCall() = &frame;
                    }
                    ~ActiveCall()
                    {
                        Detail::currentNotifierCall() = frame.previous;
                        entry->activeCalls.fetch_sub (1, std::memory_order_seq_cst);
                    }
                    Detail::NotifierListener<L>* entry;
                    Detail::NotifierCallFrame frame;
                };

                {
                    ActiveCall active (entry);
                    if (entry->isLive())
                        f (*entry->getListener());
                    else
                        sawDead = true;
                }

                Detail::ScopedPolicyLock<Policy> sl (policy);
                l = l->next;
            }
        }

        if (sawDead)
        {
            Detail::DeleteList deleteList;
            {
                Detail::ScopedPolicyLock<Policy> sl (policy);
                removeDeadListeners (deleteList);
            }
            deleteList.deleteAll();
        }
    }

private:
    ListenerBase* findLive (const L* listener) noexcept
    {
        for (auto* l = listeners.first(); l != listeners.end(); l = l->next)
        {
            auto* lb = ListenerBase::fromLink (l);
            if (lb->isLive() && lb->getCallee() == static_cast<const void*> (listener))
                return lb;
        }
        return nullptr;
    }

    void removeDeadListeners (Detail::DeleteList& deleteList) noexcept
    {
        if (depth == 0)
            listeners.moveDeadTo (deleteList);
    }

    Policy policy;
    Detail::ListenerList listeners;
    int32_t depth = 0;
};

// Holds at most one listener-interface object and calls it directly.
template <typename L>
class UnicastNotifier
{
public:
    void setListener (L* l) noexcept { listener = l; }
    L* getListener() const noexcept { return listener; }

    template <typename Fn, typename... Args>
    void notify (Fn fn, Args&&... args)
    {
        if (listener != nullptr)
            (listener->*fn) (std::forward<Args> (args)...);
    }

private:
    L* listener = nullptr;
};
