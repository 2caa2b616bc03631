#pragma once

#include "core/HostCallGate.h"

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
// Both format clients' ends take it (plugin/vst2, plugin/vst3).
class MessageThreadExclusion
{
public:
    MessageThreadExclusion() : held (juce::enterMessageDispatchTurnWithin (core::HostCallGate::closeWaitBoundMs)) {}
    ~MessageThreadExclusion()
    {
        if (held)
            juce::exitMessageDispatchTurn();
    }

    explicit operator bool() const noexcept { return held; }

    MessageThreadExclusion (const MessageThreadExclusion&) = delete;
    MessageThreadExclusion& operator= (const MessageThreadExclusion&) = delete;

private:
    const bool held;
};
} // namespace OrrinvaleClient
