#pragma once

#include <atomic>
#include <cstdint>

// The lifetime core that every observable and observing object builds on. A Trackable is
// something that can be watched; a Tracker watches one Trackable and is told when it dies;
// a ListenerBase is the link of one connection in a signal's or notifier's listener list.
// Either side of every link may die first without leaving a dangling pointer.

class Tracker;
class ListenerBase;

namespace Detail
{
// Intrusive two-word link. `pprev` points at the pointer that points at this link (the
// previous link's `next` field, or a list's head word). A free link points to itself, so
// unlinking twice is harmless. Used both for null-terminated lists (tracker lists, whose
// head is one word) and circular lists closed by a sentinel link (listener lists).
template <typename T>
struct Link
{
    Link() noexcept = default;
    Link (const Link&) = delete;
    Link& operator= (const Link&) = delete;

    bool isFree() const noexcept { return pprev == &next; }

    // Puts this link at `position` (the address of a `next` field or of a head word).
    void insertAt (Link** position) noexcept
    {
        pprev = position;
        next = *position;
        if (next != nullptr)
            next->pprev = &next;
        *position = this;
    }

    void unlink() noexcept
    {
        *pprev = next;
        if (next != nullptr)
            next->pprev = pprev;
        makeFree();
    }

    void makeFree() noexcept
    {
        pprev = &next;
        next = this;
    }

    Link** pprev = &next;
    Link* next = this;
};

// A circular list of listeners closed by an embedded sentinel; empty when the sentinel is free.
struct ListenerList
{
    using LinkType = Link<ListenerBase>;

    bool isEmpty() const noexcept { return sentinel.isFree(); }
    LinkType* first() noexcept { return sentinel.next; }
    LinkType* end() noexcept { return &sentinel; }
    LinkType** tailPosition() noexcept { return sentinel.pprev; }
    LinkType** headPosition() noexcept { return &sentinel.next; }

    // Moves every dead listener (or every listener) into a delete list; the caller deletes
    // the list once its locks are released.
    void moveDeadTo (struct DeleteList& deleteList) noexcept;
    void moveAllTo (struct DeleteList& deleteList) noexcept;
    int countLive() noexcept;

    LinkType sentinel;
};

// The listeners collected by a purge, deleted once every lock has been released.
struct DeleteList : ListenerList
{
    DeleteList() = default;
    ~DeleteList() { deleteAll(); }
    void deleteAll() noexcept;
};

class Blockable
{
public:
    virtual ~Blockable() = default;
    virtual bool isBlocked() const noexcept = 0;
    virtual void setBlocked (bool shouldBeBlocked) noexcept = 0;
};
} // namespace Detail

// Something that can be watched. One word: the head of the list of trackers watching it.
// Its destructor tells every tracker, most recently attached first, each one already
// detached when it is told (so it may delete itself or attach elsewhere from inside the call).
class Trackable
{
public:
    Trackable() noexcept = default;
    // A copy is a new object that nobody watches yet.
    Trackable (const Trackable&) noexcept {}
    Trackable& operator= (const Trackable&) noexcept { return *this; }
    ~Trackable();

    bool hasTrackers() const noexcept { return head != nullptr; }

private:
    friend class Tracker;
    Detail::Link<Tracker>* head = nullptr;
};

// Watches at most one Trackable. Detaches itself when destroyed.
//
// Tracker lists are changed under one short process-wide spin lock: a listener link may be
// deleted by a notifier's purge on another thread while its receiver gains or loses links on
// the message thread, and both touch the receiver's list.
class Tracker : private Detail::Link<Tracker>
{
public:
    Tracker() noexcept = default;
    Tracker (const Tracker&) = delete;
    Tracker& operator= (const Tracker&) = delete;
    virtual ~Tracker() { stopTracking(); }

    // Called (once) when the watched Trackable dies; the tracker is already detached.
    virtual void trackableDestroyed() {}

    void track (Trackable* trackable) noexcept;
    void stopTracking() noexcept;
    bool isTracking() const noexcept;

protected:
    // Trackers whose trackableDestroyed only flips atomic flags are told while the list lock
    // is still held, so that a purge on another thread cannot delete them in between.
    virtual bool isToldUnderLock() const noexcept { return false; }

private:
    friend class Trackable;
    static Tracker* fromLink (Detail::Link<Tracker>* l) noexcept { return static_cast<Tracker*> (l); }
};

// The link object of one connection: sits in one signal's or notifier's listener list,
// watches its receiver (the object on whose behalf the connection was made), and can itself
// be watched by connection handles through its own Trackable part.
class ListenerBase : public Tracker, public Trackable, public Detail::Link<ListenerBase>, public Detail::Blockable
{
public:
    static constexpr uint64_t linkedBit = 1;  // state: in some list
    static constexpr uint64_t ownedBit = 2;   // state: the holding list deletes it
    static constexpr uint64_t removedBit = 1; // target: dead, never called again
    static constexpr uint64_t blockedBit = 2; // target: skipped by signal emissions
    static constexpr uint64_t flagMask = 3;

    ListenerBase (Trackable* receiver, const void* callee) noexcept;
    ~ListenerBase() override;

    // Puts the listener into a list at `position`, moving it out of any list it is in.
    void linkInto (Detail::Link<ListenerBase>** position) noexcept;

    // Unlinks the listener from its list and, when the list owned it, puts it into `deleteList`.
    void moveToDeleteList (Detail::DeleteList& deleteList) noexcept;

    void trackableDestroyed() override;

    bool isBlocked() const noexcept override { return (target.load (std::memory_order_acquire) & blockedBit) != 0; }
    void setBlocked (bool shouldBeBlocked) noexcept override;

    // Marks the listener dead; the list that holds it deletes it at its next purge.
    void markRemoved() noexcept { target.fetch_or (removedBit, std::memory_order_acq_rel); }

    bool isLive() const noexcept
    {
        const auto t = target.load (std::memory_order_acquire);
        return (t & removedBit) == 0 && (t & ~flagMask) != 0;
    }

    bool isLinked() const noexcept { return (state.load (std::memory_order_acquire) & linkedBit) != 0; }
    const void* getReceiver() const noexcept { return reinterpret_cast<const void*> (state.load (std::memory_order_acquire) & ~flagMask); }
    void* getCallee() const noexcept { return reinterpret_cast<void*> (target.load (std::memory_order_acquire) & ~flagMask); }

    // Listener lists are circular and hold no null link. A pointer cast must keep null null, which
    // leaves the optimiser a path reading near address 0; the reference cast has no such path.
    static ListenerBase* fromLink (Detail::Link<ListenerBase>* l) noexcept { return &static_cast<ListenerBase&> (*l); }

protected:
    bool isToldUnderLock() const noexcept override { return true; }

private:
    // Receiver address | linked | owned; every change is an atomic read-modify-write.
    std::atomic<uint64_t> state;
    // Callee address | removed | blocked. Atomic because a receiver may die on another
    // thread than the one walking the list.
    std::atomic<uint64_t> target;
};

// Keeps a pointer to a Trackable-derived object and clears it when the object dies.
template <typename T>
class TrackingPointer : public Tracker
{
public:
    TrackingPointer() noexcept = default;
    explicit TrackingPointer (T* object) noexcept { reset (object); }
    TrackingPointer (const TrackingPointer& other) noexcept : Tracker() { reset (other.pointer); }
    TrackingPointer& operator= (const TrackingPointer& other) noexcept
    {
        reset (other.pointer);
        return *this;
    }
    TrackingPointer& operator= (T* object) noexcept
    {
        reset (object);
        return *this;
    }

    void reset (T* object = nullptr) noexcept
    {
        pointer = object;
        track (object != nullptr ? static_cast<Trackable*> (object) : nullptr);
    }

    T* get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    T& operator*() const noexcept { return *pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }

    void trackableDestroyed() override { pointer = nullptr; }

private:
    T* pointer = nullptr;
};

// A handle on one connection (a listener): follows the listener's own Trackable, so it is
// cleared when the listener is deleted, and can block, unblock or end the connection.
class SignalConnection : public Tracker
{
public:
    SignalConnection() noexcept = default;
    explicit SignalConnection (ListenerBase* l) noexcept { reset (l); }
    SignalConnection (const SignalConnection& other) noexcept : Tracker() { reset (other.listener); }
    SignalConnection& operator= (const SignalConnection& other) noexcept
    {
        reset (other.listener);
        return *this;
    }

    void reset (ListenerBase* l = nullptr) noexcept
    {
        listener = l;
        track (l);
    }

    bool isConnected() const noexcept { return listener != nullptr && listener->isLive(); }
    void setBlocked (bool shouldBeBlocked) noexcept
    {
        if (listener != nullptr)
            listener->setBlocked (shouldBeBlocked);
    }
    bool isBlocked() const noexcept { return listener != nullptr && listener->isBlocked(); }

    // Marks the listener dead; the signal deletes it at its next purge.
    void disconnect() noexcept
    {
        if (listener != nullptr)
            listener->markRemoved();
        reset();
    }

    ListenerBase* get() const noexcept { return listener; }
    void trackableDestroyed() override { listener = nullptr; }

private:
    ListenerBase* listener = nullptr;
};

// Watches any number of Trackables at once: one Connection per watched object, each of which
// reports the death of its object to the MultiTracker and then deletes itself.
class MultiTracker
{
public:
    class Connection : public Tracker, private Detail::Link<Connection>
    {
    public:
        Connection (MultiTracker& owner, Trackable& watched) noexcept;
        ~Connection() override { Detail::Link<Connection>::unlink(); }

        void trackableDestroyed() override;
        Trackable* getTrackable() const noexcept { return trackable; }

    private:
        friend class MultiTracker;
        Trackable* trackable;
        MultiTracker* owner;
    };

    MultiTracker() noexcept = default;
    MultiTracker (const MultiTracker&) = delete;
    MultiTracker& operator= (const MultiTracker&) = delete;
    virtual ~MultiTracker() { stopTrackingAll(); }

    // Called when one of the watched objects dies (its connection is then deleted).
    virtual void trackableDestroyed (Trackable*) {}

    void startTracking (Trackable& t);
    // Stops watching `t` (every connection to it); returns whether any existed.
    bool stopTracking (const Trackable& t) noexcept;
    void stopTrackingAll() noexcept;
    bool isTracking (const Trackable& t) const noexcept;

private:
    Detail::Link<Connection>* connections = nullptr;
    static Connection* fromLink (Detail::Link<Connection>* l) noexcept { return static_cast<Connection*> (l); }
};
