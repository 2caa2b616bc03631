#pragma once

// JUCE's runtime of one plug-in module (compiled into each: plugin/vst2 and plugin/vst3), with one
// owner and one life. The runtime is JUCE itself (a ScopedJuceInitialiser_GUI: the MessageManager
// and what JUCE deletes at its shut-down, its timer thread among them), the plug-in's own message
// thread, and the thread of closes handed over (core::HostCallGate); it also ends the threads its
// instances' processors keep for the whole library (core::LibraryThreads: the timer waker). It is
// made at the module's first use (the first object that needs JUCE: a VST3 component, controller
// or view, a VST2 instance), on the thread that makes that object, and ends once: at the module's
// exit call (the VST3 ModuleExit that balances the last ModuleEntry, once no object uses it), or
// else as the library unloads, or else as the process exits. No object's end shuts it down or
// restarts it: the objects only count themselves on it (Use).
//
// Its end, on the thread that calls it: the closes handed over run as their calls leave, for
// core::HostCallGate::closeWaitBoundMs at most, and those still waiting then are let go unrun (at
// an exit call the runtime stays instead, for the unload or the process's exit to end); the
// closes thread is joined, then the library's threads, then the message thread (made the calling
// thread's first, where that thread is the message thread itself: it ends once its dispatch
// returns, and the unload waits for it), then JUCE shuts down on the calling thread, which joins
// JUCE's timer thread. Nothing of the library's static objects goes before that: the unload runs
// it from a destructor function, ahead of the library's static objects, and the process's exit
// from a handler registered as the runtime and each instance are made (objectMade) and again as
// each close is handed over, ahead of every static object made before it (JUCE's, those the
// instance's making made, and those made since that the close uses). A module made again after an
// end (a host entering it again) starts a new life.

namespace OrrinvaleClient
{
class ModuleRuntime
{
public:
    // An object of the module that uses JUCE, counted while it lives. The first made makes the
    // runtime where it is not made yet; none ends it.
    class Use
    {
    public:
        Use();
        ~Use();
        Use (const Use&) = delete;
        Use& operator= (const Use&) = delete;
    };

    // The module's exit call: ends the runtime, unless an object still uses it or a close handed
    // over still waits for a call in flight past the bound (the unload or the process's exit then
    // ends it). Call it once no host thread may make an object of the module.
    static void endAtExitCall();

    // At the end of making an object (an instance, its processor made): the process's exit ends
    // the runtime before any static object made so far goes, those the object's making made among
    // them, which its end uses where the exit runs it.
    static void objectMade() noexcept;

    // Whether the calling thread is the module's own message thread (rather than a host's thread
    // serving an editor). Only while an object uses the runtime.
    static bool isOwnMessageThread() noexcept;
};
} // namespace OrrinvaleClient
