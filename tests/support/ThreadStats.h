#pragma once

// What the kernel says of this process's threads (/proc/self): how many, which are called a name, and
// whether one is asleep and how often it went to sleep. A thread parked on an event that nobody
// notifies goes to sleep no more, whatever the clock does: tests count that instead of timing it.

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport
{
// The kernel's own count of this process's threads (-1 where it cannot be read).
inline int threadCount()
{
    static constexpr char field[] = "Threads:";
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::atoi (line.c_str() + sizeof (field) - 1);
    return -1;
}

// A listing of /proc/self/task ends early where a thread it passes exits meanwhile: it is taken
// again until it holds as many threads as the kernel counts before and after it, at most this many
// times (threads that never stop coming and going, or a folder that cannot be read: the last
// listing is given as it is).
constexpr int maxThreadListings = 1000;

inline std::vector<int> threadsNamed (const std::string& name)
{
    for (int attempt = 1;; ++attempt)
    {
        const int countBefore = threadCount();
        std::vector<int> found;
        int listed = 0;
        if (DIR* const tasks = ::opendir ("/proc/self/task"))
        {
            while (const dirent* const entry = ::readdir (tasks))
            {
                if (entry->d_name[0] == '.')
                    continue;
                ++listed;
                std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
                std::string line;
                if (std::getline (comm, line) && line == name)
                    found.push_back (std::atoi (entry->d_name));
            }
            ::closedir (tasks);
        }
        if ((listed == countBefore && threadCount() == countBefore) || attempt == maxThreadListings)
            return found;
    }
}

struct ThreadStats
{
    bool asleep = false;      // blocked in the kernel (state S)
    long timesPutToSleep = 0; // voluntary context switches
    long cpuTicks = 0;        // user and system time, in clock ticks
};

// Nothing once the thread has ended.
inline std::optional<ThreadStats> statsOfThread (int tid)
{
    const auto folder = "/proc/self/task/" + std::to_string (tid);
    std::ifstream statFile (folder + "/stat"), statusFile (folder + "/status");
    std::string stat;
    if (! std::getline (statFile, stat) || ! statusFile)
        return std::nullopt;

    ThreadStats stats;
    // The fields after the name, which is in parentheses and may hold spaces: state is the first,
    // utime and stime the 12th and 13th.
    std::istringstream fields (stat.substr (stat.rfind (')') + 2));
    std::string state, skip;
    fields >> state;
    for (int i = 2; i < 12; ++i)
        fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    stats.asleep = state == "S";
    stats.cpuTicks = user + system;

    for (std::string line; std::getline (statusFile, line);)
        if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
            stats.timesPutToSleep = std::atol (line.c_str() + line.find (':') + 1);
    return stats;
}
} // namespace testsupport
