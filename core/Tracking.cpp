/*
 * Carries out the linking, death notices and purging behind connections. A dying Trackable pops
 * its trackers one by one and tells each; a ListenerBase responds by flipping atomic flags that
 * mark it dead, and stays in its listener list. A later purge moves dead listeners into a
 * DeleteList, which detaches them from their receivers and frees them. Tracker lists share one
 * lock; listener lists and MultiTracker connections take none here, so access to those must be
 * serialised by the caller.
 */
#include "core/Tracking.h"

#include <cassert>
#include <thread>

using ListLink = Detail::Link<ListenerBase>;

void Detail::DeleteList::deleteAll() noexcept
{
    while (! isEmpty())
    {
        auto* l = ListenerBase::fromLink (first());
        l->ListLink::unlink();
        // Leave the receiver's tracker list before the destructors start: a receiver dying on
        // another thread may be telling this very link, and must be done before it changes.
        l->stopTracking();
        delete l;
    }
}

namespace
{
// Guards every tracker list; held only for a few pointer writes (and for a listener link's
// atomic flag updates when its receiver dies), never while other code runs.
std::atomic<bool> trackerListLock { false };

struct TrackerListLock
{
    TrackerListLock() noexcept
    {
        // Not recursive: a thread that already holds the lock would spin here forever. The inner
        // loop only reads, so waiters do not keep writing to the flag.
        while (trackerListLock.exchange (true, std::memory_order_acquire))
            while (trackerListLock.load (std::memory_order_relaxed))
                std::this_thread::yield();
    }
    ~TrackerListLock() { trackerListLock.store (false, std::memory_order_release); }
};
} // namespace

void Tracker::track (Trackable* trackable) noexcept
{
    TrackerListLock sl;
    unlink();
    if (trackable != nullptr)
        insertAt (&trackable->head);
}

void Tracker::stopTracking() noexcept
{
    TrackerListLock sl;
    unlink();
}

bool Tracker::isTracking() const noexcept
{
    TrackerListLock sl;
    return ! isFree();
}

void Detail::ListenerList::moveDeadTo (DeleteList& deleteList) noexcept
{
    for (auto* l = first(); l != end();)
    {
        auto* lb = ListenerBase::fromLink (l);
        // Step on first, because moving the listener rewrites its next pointer to lead into the
        // delete list.
        l = l->next;
        if (! lb->isLive())
            lb->moveToDeleteList (deleteList);
    }
}

void Detail::ListenerList::moveAllTo (DeleteList& deleteList) noexcept
{
    for (auto* l = first(); l != end(); l = first())
        ListenerBase::fromLink (l)->moveToDeleteList (deleteList);
}

int Detail::ListenerList::countLive() noexcept
{
    int n = 0;
    for (auto* l = first(); l != end(); l = l->next)
        n += ListenerBase::fromLink (l)->isLive() ? 1 : 0;
    return n;
}

Trackable::~Trackable()
{
    for (;;)
    {
        Tracker* tracker = nullptr;
        {
            TrackerListLock sl;
            if (head == nullptr)
                return;
            auto* link = head;
            link->unlink();
            tracker = Tracker::fromLink (link);
            if (tracker->isToldUnderLock())
            {
                tracker->trackableDestroyed();
                continue;
            }
        }
        // Told after the lock is released, since the callback may call track() or stopTracking(),
        // which take it. The list may change meanwhile, so each round starts again from head.
        tracker->trackableDestroyed();
    }
}

//==============================================================================
ListenerBase::ListenerBase (Trackable* receiver, const void* callee) noexcept
    : state (reinterpret_cast<uint64_t> (receiver) | ownedBit), target (reinterpret_cast<uint64_t> (callee))
{
    // Flags share the word with the address, so its low two bits must be zero: receiver 0x1000,
    // linked and owned, is stored as 0x1003.
    assert ((reinterpret_cast<uint64_t> (receiver) & flagMask) == 0);
    assert ((reinterpret_cast<uint64_t> (callee) & flagMask) == 0);

    if (receiver != nullptr)
        track (receiver);
}

ListenerBase::~ListenerBase()
{
    // Lists unlink a listener before they delete it.
    assert (ListLink::isFree());
    // Detach while this class's overrides still apply; in ~Tracker a dying receiver would reach
    // the base versions.
    stopTracking();
    // The Trackable base then tells every handle watching this listener.
}

void ListenerBase::linkInto (ListLink** position) noexcept
{
    const auto old = state.fetch_or (linkedBit, std::memory_order_acq_rel);
    if ((old & linkedBit) != 0)
        ListLink::unlink();

    // Linking revives a listener marked removed; its blocked flag is kept.
    target.fetch_and (~removedBit, std::memory_order_acq_rel);
    ListLink::insertAt (position);
}

void ListenerBase::moveToDeleteList (Detail::DeleteList& deleteList) noexcept
{
    ListLink::unlink();
    const auto old = state.fetch_and (~linkedBit, std::memory_order_acq_rel);
    // A listener its list does not own is only unlinked, not deleted.
    if (old != 0 && (old & ownedBit) != 0)
        linkInto (deleteList.tailPosition());
}

void ListenerBase::trackableDestroyed()
{
    // Forgets the receiver but keeps the flags: 0x1003 becomes 3. This runs under the tracker list
    // lock, so it must not take it.
    state.fetch_and (flagMask, std::memory_order_acq_rel);
    target.fetch_or (removedBit, std::memory_order_acq_rel);
    state.fetch_or (ownedBit, std::memory_order_acq_rel);
}

void ListenerBase::setBlocked (bool shouldBeBlocked) noexcept
{
    if (shouldBeBlocked)
        target.fetch_or (blockedBit, std::memory_order_acq_rel);
    else
        target.fetch_and (~blockedBit, std::memory_order_acq_rel);
}

//==============================================================================
MultiTracker::Connection::Connection (MultiTracker& o, Trackable& watched) noexcept : trackable (&watched), owner (&o)
{
    track (&watched);
    Detail::Link<Connection>::insertAt (&o.connections);
}

void MultiTracker::Connection::trackableDestroyed()
{
    auto* o = owner;
    auto* t = trackable;
    // Unlinked before the callback, so that stopTracking() or the owner's destruction inside it
    // cannot delete this connection a second time.
    Detail::Link<Connection>::unlink();
    o->trackableDestroyed (t);
    delete this;
}

// Tracking the same object twice makes two connections, and so two callbacks.
void MultiTracker::startTracking (Trackable& t) { new Connection (*this, t); }

bool MultiTracker::stopTracking (const Trackable& t) noexcept
{
    bool found = false;
    for (auto* l = connections; l != nullptr;)
    {
        auto* c = fromLink (l);
        l = l->next;
        if (c->trackable == &t)
        {
            delete c;
            found = true;
        }
    }
    return found;
}

void MultiTracker::stopTrackingAll() noexcept
{
    // The Connection destructor unlinks itself, which moves the head on to the next one.
    while (connections != nullptr)
        delete fromLink (connections);
}

bool MultiTracker::isTracking (const Trackable& t) const noexcept
{
    for (auto* l = connections; l != nullptr; l = l->next)
        if (fromLink (l)->trackable == &t)
            return true;
    return false;
}
