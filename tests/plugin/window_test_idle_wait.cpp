// The built instrument loaded with a display open and its editor closed, as a host keeps it while
// nothing plays: its own message thread serves the message queue and the display connection, and
// must sleep until one of them has something, not wake on a clock.
#include "tests/plugin/XWindowTools.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <sys/syscall.h>
#include <vector>

namespace
{
// Far longer than loading and settling take on a loaded machine.
constexpr int hangMs = 60000;

// A thread of this process asleep in poll() or ppoll(), read from the kernel's view of it.
struct SleepingPoll
{
    juce::String thread;
    unsigned long long descriptors = 0;
    bool timed = true;
    juce::String call;
};

std::vector<SleepingPoll> threadsAsleepInPoll()
{
    std::vector<SleepingPoll> found;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        // "<number> <arguments...> <sp> <pc>" for a thread asleep in a system call.
        const auto fields = juce::StringArray::fromTokens (task.getChildFile ("syscall").loadFileAsString().trim(), " ", "");
        if (fields.size() < 4 || ! fields[0].containsOnly ("0123456789"))
            continue;
        const auto number = fields[0].getLargeIntValue();
        const auto argument = [&] (int i) { return (unsigned long long) fields[i].substring (2).getHexValue64(); };
        SleepingPoll poll { task.getFileName(), argument (2), true, fields.joinIntoString (" ") };
#ifdef SYS_poll
        if (number == SYS_poll)
        {
            poll.timed = (int) (argument (3) & 0xffffffffu) >= 0;
            found.push_back (poll);
        }
#endif
        if (number == SYS_ppoll)
        {
            poll.timed = argument (3) != 0; // a null timeout never ends
            found.push_back (poll);
        }
    }
    return found;
}

struct Format
{
    const char* name;
    const char* file;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

class IdleMessageThread : public ::testing::TestWithParam<Format>
{
};

// JUCE's plug-in message thread slept 1 ms at a time, and then its wait was bounded at 20 ms
// whenever a display connection was open: fifty wake-ups a second for nothing.
TEST_P (IdleMessageThread, SleepsWithoutATimeLimitWhileADisplayIsOpen)
{
    ASSERT_TRUE (xwindow::haveDisplay());
    orrinvale::host::PluginLoader loader;
    juce::String error;
    auto plugin = loader.load (juce::File (GetParam().file), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);

    // Asleep, it watches three descriptors: the message queue, the display connection and its
    // own wake-up. Nothing else in this process polls that many (this thread is awake here).
    std::optional<SleepingPoll> messageThread;
    ASSERT_TRUE (xwindow::pumpUntil (
        [&]
        {
            for (const auto& poll : threadsAsleepInPoll())
                if (poll.descriptors >= 3)
                    messageThread = poll;
            return messageThread.has_value();
        },
        hangMs))
        << "no thread of the plug-in waits on a display connection";

    EXPECT_FALSE (messageThread->timed) << "thread " << messageThread->thread << ": " << messageThread->call;
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, IdleMessageThread,
                          ::testing::Values (Format { "VST3", ORRINVALE_VST3 }, Format { "VST2", ORRINVALE_VST2 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
