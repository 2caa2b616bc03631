#pragma once

// A VST3 host that holds a notification the instrument delivers on its own message thread, as a
// host does whose handler waits there for another of its threads: the first one that comes off the
// test's thread is held until the test lets it go, or until the hang limit, which the test reads
// as its own calls having waited for it.
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <atomic>
#include <thread>

namespace rawhost
{
class HeldNotification
{
public:
    // Has the host pick program 1, which the instrument tells it of on its message thread, and
    // waits for that notification to be held.
    explicit HeldNotification (Vst3Host& h) : host (h)
    {
        const auto testThread = std::this_thread::get_id();
        host.answers.answerWith (
            [this, testThread] (const char*)
            {
                if (std::this_thread::get_id() == testThread || inside.exchange (true))
                    return;
                gaveUp = ! testsupport::waitUntil ([this] { return letGoOf.load(); });
            });
        host.selectProgram (1);
        held = testsupport::waitUntil ([this] { return inside.load(); });
    }

    ~HeldNotification() { letGo(); }

    HeldNotification (const HeldNotification&) = delete;
    HeldNotification& operator= (const HeldNotification&) = delete;

    bool isHeld() const noexcept { return held; }

    // Lets the notification return, once it has; false where it had given up waiting first.
    bool letGo()
    {
        letGoOf = true;
        host.answers.stop();
        return ! gaveUp.load();
    }

private:
    Vst3Host& host;
    std::atomic<bool> inside { false }, letGoOf { false }, gaveUp { false };
    bool held = false;
};
} // namespace rawhost
