// Threads started on a loaded machine, where either side of a thread's start can be kept off the
// processor for a long time: the starter between creating the thread and letting it go, or the
// new thread before it runs. The thread must still run, stopping it must return, and the plug-in's
// message thread must have taken over once its start returns. This program's own pthread_create
// holds one side back (it stands in for the system's, so the program is not built with the
// sanitizers, which wrap it).
#include "tests/support/Waiting.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>

// What the plug-in clients compile their message thread from: its header needs JUCE's X11
// declarations and symbols (it checks a host's parent window), which JUCE's GUI module leaves out
// unless asked.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#undef KeyPress
#undef SIZEOF
#include <juce_gui_basics/native/x11/juce_linux_X11_Symbols.h>
#include <juce_gui_basics/native/x11/juce_linux_XWindowSystem.h>
#include "utility/juce_LinuxMessageThread.h"

namespace
{
std::atomic<int> holdNextStarterMs { 0 }, holdNextThreadMs { 0 };

struct HeldStart
{
    void* (*start) (void*);
    void* arg;
    int holdMs;
};

void* startHeldBack (void* p)
{
    const HeldStart held = *static_cast<HeldStart*> (p);
    delete static_cast<HeldStart*> (p);
    std::this_thread::sleep_for (std::chrono::milliseconds (held.holdMs));
    return held.start (held.arg);
}
} // namespace

extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attr, void* (*start) (void*), void* arg)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto systemCreate = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));
    if (const int ms = holdNextThreadMs.exchange (0); ms > 0)
    {
        auto* held = new HeldStart { start, arg, ms };
        const int result = systemCreate (thread, attr, startHeldBack, held);
        if (result != 0)
            delete held;
        return result;
    }
    const int result = systemCreate (thread, attr, start, arg);
    if (const int ms = holdNextStarterMs.exchange (0); ms > 0 && result == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    return result;
}

namespace
{
struct RunningThread : juce::Thread
{
    RunningThread() : juce::Thread ("held back") {}

    void run() override
    {
        ran = true;
        while (! threadShouldExit())
            wait (-1);
    }

    std::atomic<bool> ran { false };
};
} // namespace

TEST (ThreadStart, AThreadWhoseStarterIsHeldBackStillRunsAndStops)
{
    auto* thread = new RunningThread();
    // Longer than the new thread ever gave its starter before giving up on it.
    holdNextStarterMs = 12000;
    ASSERT_TRUE (thread->startThread());
    // A thread that ended without running still has a handle that says it runs: stopping or
    // deleting it would wait for ever, so on failure it is left as it is.
    ASSERT_TRUE (testsupport::waitUntil ([&] { return thread->ran.load(); })) << "the thread ended without running";
    EXPECT_TRUE (thread->stopThread (testsupport::hangLimitMs));
    delete thread;
}

// The plug-in clients' own message thread (the header they compile, with this build's patches),
// started while the new thread is held back before it runs: once the start returns, that thread
// is the message thread, as every caller of start() assumes (the thread that stopped the message
// thread for an editor goes on as another thread once it restarts it).
TEST (ThreadStart, ThePluginsMessageThreadHasTakenOverWhenItsStartReturns)
{
    auto* manager = juce::MessageManager::getInstance();
    ASSERT_TRUE (manager->isThisTheMessageThread());
    // Longer than the start ever waited for the new thread before going on without it.
    holdNextThreadMs = 12000;
    {
        juce::MessageThread thread;
        EXPECT_EQ (manager->getCurrentMessageThread(), thread.getThreadId()) << "start() returned before the thread took over";
    }
    EXPECT_TRUE (manager->isThisTheMessageThread()) << "the thread that stops it takes over again";
}
