#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

// Work that must happen on another thread is posted there as a task: a callable stored inline
// in a fixed slot of a ring, so that posting never allocates and draining never frees.

// One slot of a ring, and the form in which callers hand over a task.
class QueueTask
{
public:
    static constexpr size_t storageSize = 168;
    static constexpr uint64_t queuedBit = 1;
    static constexpr uint64_t runningBit = 2;
    static constexpr uint64_t flagMask = 3;

    enum Operation : int
    {
        moveTo = 0,
        destroy = 1,
        isCallable = 2
    };

    using InvokeFn = void (*) (void* storage);
    using ManagerFn = bool (*) (int operation, void* source, void* destination);

    QueueTask() noexcept = default;

    template <typename F, typename = std::enable_if_t<! std::is_same_v<std::decay_t<F>, QueueTask>>>
    QueueTask (F&& f) noexcept (std::is_nothrow_constructible_v<std::decay_t<F>, F&&>) // NOLINT: implicit by design
    {
        using C = std::decay_t<F>;
        static_assert (sizeof (C) <= storageSize, "the task's captures do not fit into a queue slot");
        static_assert (alignof (C) <= alignof (std::max_align_t), "over-aligned task captures");
        ::new (static_cast<void*> (storage)) C (std::forward<F> (f));
        invoke = [] (void* s) { (*static_cast<C*> (s))(); };
        manager = managerFor<C>();
    }

    QueueTask (QueueTask&& other) noexcept { takeFrom (other); }
    QueueTask& operator= (QueueTask&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            takeFrom (other);
        }
        return *this;
    }
    QueueTask (const QueueTask&) = delete;
    QueueTask& operator= (const QueueTask&) = delete;
    ~QueueTask() { reset(); }

    bool isEmpty() const noexcept { return ! manager (isCallable, const_cast<unsigned char*> (storage), nullptr); }
    explicit operator bool() const noexcept { return ! isEmpty(); }

    void operator()() { invoke (storage); }

    // Destroys the callable; the task becomes empty.
    void reset() noexcept
    {
        manager (destroy, storage, nullptr);
        invoke = emptyInvoke;
        manager = emptyManager;
    }

    // Moves the callable of `other` in; `other` is left empty.
    void takeFrom (QueueTask& other) noexcept
    {
        other.manager (moveTo, other.storage, storage);
        invoke = other.invoke;
        manager = other.manager;
        other.invoke = emptyInvoke;
        other.manager = emptyManager;
    }

private:
    friend class NonLockingQueue;

    [[noreturn]] static void emptyInvoke (void*) { throw std::bad_function_call(); }
    static bool emptyManager (int, void*, void*) noexcept { return false; }

    // Trivially copyable captures of 8, 16 or 24 bytes share one manager per size.
    template <size_t N>
    static bool trivialManager (int op, void* source, void* destination) noexcept
    {
        if (op == moveTo)
            std::memcpy (destination, source, N);
        return op == moveTo || op == isCallable;
    }

    template <typename C>
    static bool typedManager (int op, void* source, void* destination) noexcept
    {
        auto* c = static_cast<C*> (source);
        switch (op)
        {
            case moveTo:
                ::new (destination) C (std::move (*c));
                c->~C();
                return true;
            case destroy: c->~C(); return true;
            default: return true;
        }
    }

    template <typename C>
    static ManagerFn managerFor() noexcept
    {
        if constexpr (std::is_trivially_copyable_v<C> && (sizeof (C) == 8 || sizeof (C) == 16 || sizeof (C) == 24))
            return &trivialManager<sizeof (C)>;
        else
            return &typedManager<C>;
    }

    InvokeFn invoke = emptyInvoke;
    ManagerFn manager = emptyManager;
    alignas (std::max_align_t) unsigned char storage[storageSize];
    std::atomic<uint64_t> state { 0 };
};

//==============================================================================
// A single-consumer ring of task slots. Producers are serialised by the caller (a critical
// section kept beside the queue); the consumer drains without a lock, so the audio thread can
// be the consumer. Callables are destroyed lazily by the next producer, never by the consumer.
class NonLockingQueue
{
public:
    explicit NonLockingQueue (size_t capacity, const char* name = nullptr);
    ~NonLockingQueue();

    NonLockingQueue (const NonLockingQueue&) = delete;
    NonLockingQueue& operator= (const NonLockingQueue&) = delete;

    // Moves the task into a slot (the caller's task is left empty) and returns true; returns
    // false at once, leaving the task with the caller, when the queue is stopped or full. A
    // producer never waits for room: the consumer may have stopped for good (a host that no
    // longer calls the audio thread), and a waiting host thread would stall its host.
    bool push (QueueTask& task, uint64_t ownerKey);
    bool push (QueueTask&& task, uint64_t ownerKey) { return push (task, ownerKey); }

    // Runs every queued task on the calling thread (one consumer only).
    void drain();

    // Cancels the queued tasks of an owner and returns how many; waits for a running one.
    int cancelTasksOf (uint64_t ownerKey);

    // Refuses further tasks and runs what is queued once, on the calling thread.
    void stop();

    // Refuses further tasks and queues a last task that marks the queue dead when the
    // consumer reaches it. The returned flag stays true until then.
    std::shared_ptr<std::atomic<bool>> requestStop();

    // Destroys the callables of finished slots.
    void reclaim();

    size_t getCapacity() const noexcept { return capacity; }
    bool isStopped() const noexcept { return stopped.load (std::memory_order_acquire); }
    bool isAlive() const noexcept { return alive->load (std::memory_order_acquire); }
    bool hasDrainedOnce() const noexcept { return drainedOnce.load (std::memory_order_acquire); }

    // How many pushes found the ring full (each was refused at once).
    uint64_t getFullRingRefusals() const noexcept { return fullRingRefusals.load (std::memory_order_relaxed); }

private:
    size_t advance (size_t i) const noexcept { return i + 1 == capacity ? 0 : i + 1; }
    void runQueued();
    bool pushLocked (QueueTask& task, uint64_t ownerKey, bool ignoreStopped);

    const size_t capacity;
    std::atomic<size_t> readIndex { 0 };
    std::atomic<size_t> reclaimIndex { 0 };
    std::atomic<size_t> consumedIndex { 0 };
    std::atomic<size_t> writeIndex { 0 };
    int reclaimGuard = 0;
    std::atomic<bool> stopped { false };
    bool stopWasRequested = false;
    std::shared_ptr<std::atomic<bool>> alive;
    std::atomic<bool> drainedOnce { false };
    std::atomic<uint64_t> fullRingRefusals { 0 };
    std::unique_ptr<QueueTask[]> slots;
};

//==============================================================================
class Enqueuer
{
public:
    virtual ~Enqueuer() = default;
    virtual bool enqueue (QueueTask& task, uint64_t ownerKey) = 0;
    virtual int cancelTasksOf (uint64_t ownerKey) = 0;
    virtual void runSynchronously (bool limitWait) = 0;
    virtual void drain() = 0;
    virtual void stop() = 0;

    bool enqueue (QueueTask&& task, uint64_t ownerKey) { return enqueue (task, ownerKey); }
};

// Runs every task at once on the calling thread; the message thread's own queue.
class NoOpEnqueuer final : public Enqueuer
{
public:
    bool enqueue (QueueTask& task, uint64_t) override
    {
        task();
        return true;
    }
    using Enqueuer::enqueue;
    int cancelTasksOf (uint64_t) override { return 0; }
    void runSynchronously (bool) override {}
    void drain() override {}
    void stop() override {}
};

// A NonLockingQueue whose producers serialise on a critical section. The section is recursive
// so that a task's destructor, run while a producer reclaims, may post again.
class LockingQueueEnqueuer final : public Enqueuer
{
public:
    explicit LockingQueueEnqueuer (size_t capacity, const char* name = nullptr) : queue (capacity, name) {}

    bool enqueue (QueueTask& task, uint64_t ownerKey) override
    {
        std::lock_guard<std::recursive_mutex> sl (producerLock);
        return queue.push (task, ownerKey);
    }
    using Enqueuer::enqueue;

    int cancelTasksOf (uint64_t ownerKey) override
    {
        std::lock_guard<std::recursive_mutex> sl (producerLock);
        return queue.cancelTasksOf (ownerKey);
    }

    void runSynchronously (bool limitWait) override;
    void drain() override { queue.drain(); }

    void stop() override
    {
        std::lock_guard<std::recursive_mutex> sl (producerLock);
        queue.stop();
    }

    void reclaim()
    {
        std::lock_guard<std::recursive_mutex> sl (producerLock);
        queue.reclaim();
    }

    NonLockingQueue& getQueue() noexcept { return queue; }

private:
    std::recursive_mutex producerLock;
    NonLockingQueue queue;
};
