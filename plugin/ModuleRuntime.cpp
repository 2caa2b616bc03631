// JUCE's runtime of the module: made with its first use, ended once (ModuleRuntime.h).

#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "plugin/ModuleRuntime.h"

#include "core/HostCallGate.h"
#include "core/LibraryThreads.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "utility/juce_LinuxMessageThread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// The C++ runtime's registration of what runs at the exit or the unload, and this library's handle.
extern "C" int __cxa_atexit (void (*function) (void*), void* argument, void* library) noexcept;
extern void* __dso_handle;

namespace OrrinvaleClient
{
namespace
{
// What the runtime is, in the order it is made: JUCE, the message thread that serves it, the
// thread of closes handed over, which uses both. It ends the other way round (endNow), with the
// library's threads its instances' processors started (core::LibraryThreads) after the closes
// thread, whose closes end those instances, and before JUCE, whose timers they start.
struct Parts
{
    Parts() { core::HostCallGate::startClosesThread(); }

    juce::ScopedJuceInitialiser_GUI initialiser;
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
    // JUCE makes its timer thread at a timer's first start, and with it static objects of its own
    // (its leak counter) that the process's exit destroys before an end registered earlier runs:
    // made here, they are older than the end's first registration and go after it.
    const bool timerThreadMade = makeTimerThread();

    static bool makeTimerThread()
    {
        struct Unused final : juce::Timer
        {
            void timerCallback() override {}
        } timer;

        // Long enough never to come due before the stop; JUCE's countdowns add to it.
        constexpr int neverDueMs = 60 * 60 * 1000;
        timer.startTimer (neverDueMs);
        timer.stopTimer();
        return true;
    }
};

enum class Occasion
{
    exitCall,
    unload,
    processExit
};

// Making and ending take the lock; a use of a runtime that is up takes none (see Use): the count
// is raised before `live` is read, and an end at an exit call lowers `live` before it reads the
// count, so either the use finds the runtime ending and waits for the lock, or the end finds the
// use and leaves the runtime up.
std::mutex lifeLock;
std::unique_ptr<Parts> parts; // under lifeLock
std::atomic<bool> live { false };
std::atomic<int> uses { 0 };
std::atomic<juce::MessageThread*> ownThread { nullptr };

void endNow (Occasion occasion);

void endAtProcessExit (void*) { endNow (Occasion::processExit); }

// The process's exit destroys the library's static objects (where it is still loaded) in the
// reverse order they were made, with what is registered to run at the exit in among them, then
// runs the library's destructor functions: an end registered now runs before every static object
// made so far goes. Registered as the library's own, as its static objects are (an unload runs it,
// a no-op then, and forgets it): a sanitizer's atexit would keep it for the exit, into the
// unmapped library. A registration fails only without memory; an earlier one then ends it.
void endBeforeStaticsMadeSoFar() noexcept { __cxa_atexit (endAtProcessExit, nullptr, &__dso_handle); }

void make()
{
    parts = std::make_unique<Parts>();
    ownThread.store (&parts->messageThread.get(), std::memory_order_release);
    endBeforeStaticsMadeSoFar();
    core::HostCallGate::setHandOverHook (endBeforeStaticsMadeSoFar);
}

void endNow (Occasion occasion)
{
    const std::lock_guard<std::mutex> sl (lifeLock);

    if (parts == nullptr)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (core::HostCallGate::closeWaitBoundMs);
    const auto closesRan = core::HostCallGate::finishClosesHandedOver (deadline);
    live.store (false, std::memory_order_seq_cst);

    // An exit call beside an object still alive (a close that is still waiting among them) leaves
    // the runtime to the unload, or to the process's exit once the library stays loaded.
    if (occasion == Occasion::exitCall && (! closesRan || uses.load (std::memory_order_seq_cst) > 0))
    {
        live.store (true, std::memory_order_seq_cst);
        return;
    }

    core::HostCallGate::endClosesThread();
    core::LibraryThreads::endAll();
    ownThread.store (nullptr, std::memory_order_release);

    // Ended from its own thread (an exit call inside one of its dispatches), the message thread
    // ends once that dispatch returns and JUCE shuts down on it just before (the dispatch defers
    // it); the unload waits for that thread. Anywhere else it stops here, whoever else holds it
    // (an editor's loop a host never let go), and this thread serves JUCE's shut-down.
    if (! parts->messageThread->isCurrentThread())
    {
        if (parts->messageThread->isRunning())
            parts->messageThread->stop();

        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    parts = nullptr;
}

// The loader runs this as the library unloads, before the library's static objects go.
__attribute__ ((destructor)) void endAtUnload() { endNow (Occasion::unload); }
} // namespace

ModuleRuntime::Use::Use()
{
    uses.fetch_add (1, std::memory_order_seq_cst);

    if (live.load (std::memory_order_seq_cst))
        return;

    try
    {
        const std::lock_guard<std::mutex> sl (lifeLock);

        if (parts == nullptr)
            make();

        live.store (true, std::memory_order_seq_cst);
    }
    catch (...)
    {
        uses.fetch_sub (1, std::memory_order_seq_cst);
        throw;
    }
}

ModuleRuntime::Use::~Use() { uses.fetch_sub (1, std::memory_order_seq_cst); }

void ModuleRuntime::endAtExitCall() { endNow (Occasion::exitCall); }

void ModuleRuntime::objectMade() noexcept { endBeforeStaticsMadeSoFar(); }

bool ModuleRuntime::isOwnMessageThread() noexcept
{
    const auto* thread = ownThread.load (std::memory_order_acquire);
    return thread != nullptr && thread->isCurrentThread();
}
} // namespace OrrinvaleClient
