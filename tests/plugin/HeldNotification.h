#pragma once

// A host that holds a notification the instrument delivers on its own message thread, as a host does
// whose handler waits there for another of its threads: the first one that comes off the test's
// thread is held until the test lets it go, or until the hang limit, which the test reads as its
// own calls having waited for it. A VST3 host is told of a program it picks, a VST2 host of one it
// sets; on whichever thread is the instrument's message thread then (its own, or the thread that
// serves a VST2 editor's idle calls).
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <atomic>
#include <functional>
#include <thread>

namespace rawhost
{
class HeldNotification
{
public:
    // Has the host pick program 1, which the instrument tells it of on its message thread, and
    // waits for that notification to be held.
    explicit HeldNotification (Vst3Host& h) : HeldNotification (h.answers, [&h] { h.selectProgram (1); }) {}
    explicit HeldNotification (Vst2Host& h) : HeldNotification (h.answers, [&h] { h.dispatch ("effSetProgram", opSetProgram, 0, 1); }) {}

    // `provoke` makes the instrument tell the host whose answers these are.
    HeldNotification (NotificationAnswers& a, const std::function<void()>& provoke) : answers (a)
    {
        const auto testThread = std::this_thread::get_id();
        answers.answerWith (
            [this, testThread] (const char*)
            {
                if (std::this_thread::get_id() == testThread || inside.exchange (true))
                    return;
                gaveUp = ! testsupport::waitUntil ([this] { return letGoOf.load(); });
            });
        provoke();
        held = testsupport::waitUntil ([this] { return inside.load(); });
    }

    ~HeldNotification() { letGo(); }

    HeldNotification (const HeldNotification&) = delete;
    HeldNotification& operator= (const HeldNotification&) = delete;

    bool isHeld() const noexcept { return held; }

    // Whether the notification is held still: a call that returns while it is has not waited for it.
    bool isStillHeld() const noexcept { return held && ! letGoOf.load() && ! gaveUp.load(); }

    // Lets the notification return, once it has; false where it had given up waiting first.
    bool letGo()
    {
        letGoOf = true;
        answers.stop();
        return ! gaveUp.load();
    }

private:
    NotificationAnswers& answers;
    std::atomic<bool> inside { false }, letGoOf { false }, gaveUp { false };
    bool held = false;
};
} // namespace rawhost
