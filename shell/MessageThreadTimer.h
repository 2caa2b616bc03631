#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

// A message-thread timer that an owner living on another thread can stop safely.
//
// juce::Timer::stopTimer only prevents later callbacks: a callback the message thread has already
// picked goes on running, and JUCE calls it after releasing its own lock, so a timer destroyed on
// a host's thread meanwhile would be called after its death. Here the juce::Timer is a separate
// object: stop() waits for a tick that is running and disables later ones, and the object itself
// is deleted on the message thread, after any callback JUCE may still be about to make. A tick
// may stop or destroy its own timer (a host closing the instance from inside a notification the
// tick sent): the core then goes once the tick has returned.
class MessageThreadTimer
{
public:
    explicit MessageThreadTimer (std::function<void()> tick) : core (new Core (std::move (tick))) {}

    ~MessageThreadTimer()
    {
        stop();
        Core::dispose (std::exchange (core, nullptr));
    }

    MessageThreadTimer (const MessageThreadTimer&) = delete;
    MessageThreadTimer& operator= (const MessageThreadTimer&) = delete;

    // Never waits for a tick: a thread that starts the timer may hold what a tick takes.
    void start (int intervalMs)
    {
        const std::lock_guard<std::mutex> sl (core->lock);
        core->enabled = true;
        core->startTimer (intervalMs);
    }

    // Returns once no tick runs and none will; a tick that calls stop() returns at once.
    void stop()
    {
        const std::lock_guard<std::recursive_mutex> ticking (core->tickLock);
        const std::lock_guard<std::mutex> sl (core->lock);
        core->enabled = false;
        core->stopTimer();
    }

    // 0 while stopped.
    int getIntervalMs() const
    {
        const std::lock_guard<std::mutex> sl (core->lock);
        return core->enabled ? core->getTimerInterval() : 0;
    }

    bool isRunning() const
    {
        const std::lock_guard<std::mutex> sl (core->lock);
        return core->enabled;
    }

private:
    struct Core final : juce::Timer
    {
        explicit Core (std::function<void()> t) : tick (std::move (t)) {}

        void timerCallback() override
        {
            std::unique_lock<std::recursive_mutex> ticking (tickLock);
            {
                const std::lock_guard<std::mutex> sl (lock);
                if (! enabled)
                    return;
            }
            ++tickDepth;
            tick();
            const bool disposed = --tickDepth == 0 && disposeAfterTick;
            ticking.unlock();
            if (disposed)
                delete this;
        }

        // On the message thread, or without one, the core can go at once (once its own tick has
        // returned, when that disposes of it); otherwise it goes with a message behind whatever
        // callback the message thread is in.
        static void dispose (Core* c)
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            if (mm == nullptr || mm->isThisTheMessageThread())
            {
                {
                    const std::lock_guard<std::recursive_mutex> ticking (c->tickLock);
                    if (c->tickDepth > 0)
                    {
                        c->disposeAfterTick = true;
                        return;
                    }
                }
                delete c;
                return;
            }
            std::unique_ptr<Core> owned (c);
            auto holder = std::make_shared<std::unique_ptr<Core>> (std::move (owned));
            // If the message is never delivered, destroying it deletes the core all the same.
            if (! juce::MessageManager::callAsync ([holder] { holder->reset(); }))
                holder->reset();
        }

        // Held for a tick, and by stop() to wait for one; never taken with `lock` held.
        std::recursive_mutex tickLock;
        int tickDepth = 0;             // under tickLock
        bool disposeAfterTick = false; // under tickLock
        mutable std::mutex lock;       // enabled, and the juce::Timer's state
        bool enabled = false;
        std::function<void()> tick;
    };

    Core* core;
};
