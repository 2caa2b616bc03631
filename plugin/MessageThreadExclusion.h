#pragma once

#include "core/HostCallGate.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>

// The plug-in's patched JUCE (juce_LinuxMessageThread.h declares them too).
namespace juce
{
bool enterMessageDispatchTurnWithin (int milliseconds);
void exitMessageDispatchTurn();
} // namespace juce

namespace OrrinvaleClient
{
// A turn of the plug-in's message thread (no message of ours is delivered beside it), had within the
// gate's bound or not at all: a delivery may be held in a host's call (the host waiting for the
// thread that asks here), and a host's call or an end waits no longer than that. Taken again on a
// thread that has it. The plug-in's messages are delivered in turns from its message thread's start.
// Both format clients take it (plugin/vst2, plugin/vst3).
//
// An end that gets no turn goes on on the gate's thread, and the library then stays loaded until
// the process ends (core::HostCallGate). So an end is patient with our own work: past the bound it
// waits on while the turn's holder runs the plug-in's own code (a program loaded in a dispatch,
// seconds on a loaded machine), and gives up as soon as that holder has been inside one call into
// the host for `heldInHostMs` (a delivery held there). Our calls into the host count themselves
// (CallIntoHost) where they hold the turn; what holds the turn in the host's code otherwise, or in
// a wait for a host's thread, is not seen, and an end then waits as long as it does.
class MessageThreadExclusion
{
public:
    enum class Patience
    {
        bounded, // a host's call, refused past the bound
        forAnEnd // past the bound, only while the turn is held in the host
    };

    // A call into the host in flight as long as the turn is held through it, this long, is held
    // there as far as an end is concerned.
    static constexpr int heldInHostMs = 100;

    explicit MessageThreadExclusion (Patience patience = Patience::bounded) : held (enter (patience)) {}
    ~MessageThreadExclusion()
    {
        if (held)
            juce::exitMessageDispatchTurn();
    }

    explicit operator bool() const noexcept { return held; }

    MessageThreadExclusion (const MessageThreadExclusion&) = delete;
    MessageThreadExclusion& operator= (const MessageThreadExclusion&) = delete;

    // One of our calls into the host, noted while it runs on the message thread, which holds the
    // turn through it (a delivery; a host's editor or view call, which makes its thread the message
    // thread in its turn). One thread is that at a time: the outermost of its calls says since when
    // it is in the host. Asked without a lock, so that a call on any thread may make it.
    class CallIntoHost
    {
    public:
        CallIntoHost() : holdsTurn (isMessageThread())
        {
            if (holdsTurn && depth()++ == 0)
                inHostSince().store (nowMs(), std::memory_order_release);
        }

        ~CallIntoHost()
        {
            if (holdsTurn && --depth() == 0)
                inHostSince().store (0, std::memory_order_release);
        }

        CallIntoHost (const CallIntoHost&) = delete;
        CallIntoHost& operator= (const CallIntoHost&) = delete;

        // How long the turn has been held in the host, 0 where it is not.
        static std::int64_t heldInHostForMs() noexcept
        {
            const auto since = inHostSince().load (std::memory_order_acquire);
            return since != 0 ? nowMs() - since : 0;
        }

    private:
        static bool isMessageThread() noexcept
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            return mm != nullptr && mm->isThisTheMessageThread();
        }

        static std::int64_t nowMs() noexcept
        {
            return 1 + std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }

        static std::atomic<std::int64_t>& inHostSince() noexcept
        {
            static std::atomic<std::int64_t> since { 0 };
            return since;
        }

        static int& depth() noexcept
        {
            static thread_local int d = 0;
            return d;
        }

        const bool holdsTurn;
    };

private:
    static bool enter (Patience patience)
    {
        if (juce::enterMessageDispatchTurnWithin (core::HostCallGate::closeWaitBoundMs))
            return true;

        if (patience == Patience::bounded)
            return false;

        while (CallIntoHost::heldInHostForMs() < heldInHostMs)
            if (juce::enterMessageDispatchTurnWithin (heldInHostMs))
                return true;

        return false;
    }

    const bool held;
};
} // namespace OrrinvaleClient
