// The installed plug-ins in a real DAW: Debian's Ardour, headless (its Lua session tool), on a
// private JACK server with the dummy backend. A session holding one MIDI region is opened and
// exported at once, many times over, for the instrument and for the plain fixture synth in the
// same host and script: every note must sound at its pitch, the host must show the values the
// saved state holds, and the instrument may not crash the host more often than the plain synth.
// Sessions saved as soon as the instrument is added must hold the values of its state too. Ardour's
// GUI, on a private X display, must show the instrument's editor whole when a musician opens it
// from the mixer (ArdourGui below).
//
// Everything happens in a private temporary HOME; JACK and every Ardour process are started by
// this test and stopped by their own process ids. ctest runs the sessions through own-namespace.sh,
// which gives them a /dev/shm of their own for JACK. What the host is to show once it has loaded a
// program is read from the instrument itself, its VST2 library loaded in this process.
#include "shell/AudioPluginInstanceWithPresets.h"
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/PageExpectations.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/ardour/ArdourGuiDriver.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// The instruments loaded in this process read their home setting from a private HOME.
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

constexpr double sampleRate = 48000.0;
constexpr double bpm = 120.0; // a new session's tempo
constexpr double exportSeconds = 3.0;
constexpr int instrumentParameters = 49;
// "Tape" (control 0) at 0.4 picks the third tape, "Flute".
constexpr const char* tapeToFlute = "0=0.4";
// Every other run loads programs through the host's preset list after its export instead, each
// once the host shows the values of the one before, and saves right after:
// "Winds-Tape-Flute", "Choir-Clean-Boys Choir", "Strings-Tape-Violins 1".
constexpr int threePrograms[] = { 2, 1, 3 };
constexpr int programsLoaded = (int) std::size (threePrograms);
// How near what the host shows must be to what the instrument holds.
constexpr double shownTolerance = 1.0e-6;
// The demo content's factory presets, in program order, as every list names them (each within
// the 24 bytes a VST2 host shows).
const juce::StringArray programNames { "Choir-Tape-8 Voice Choir", "Choir-Clean-Boys Choir", "Winds-Tape-Flute", "Strings-Tape-Violins 1",
                                       "Strings-Clean-Violin" };

struct Note
{
    double startBeats, lengthBeats;
    int pitch;
};
// The first note starts a quarter of a second in: well before a patch load would finish in an
// export that runs many times faster than real time.
const std::vector<Note> phrase { { 0.5, 1.0, 64 }, { 2.0, 1.0, 69 }, { 3.5, 1.0, 72 } };

double seconds (double beats) { return beats * 60.0 / bpm; }

// How many exports each plug-in gets per format; ORRINVALE_ARDOUR_RUNS overrides.
int runsPerPlugin()
{
    if (const char* v = std::getenv ("ORRINVALE_ARDOUR_RUNS"); v != nullptr && std::atoi (v) > 0)
        return std::atoi (v);
    return 16;
}

// A time limit for a machine that may be busy: these tests run while the rest of the project
// builds, and a host that waits for its share of the processors is not a host that hangs. The
// limit stretches with the processes waiting per core over the last minute, at most fourfold.
double underLoad (double seconds)
{
    double load = 0.0;
    const double cores = std::max (1u, std::thread::hardware_concurrency());
    if (::getloadavg (&load, 1) != 1)
        return seconds;
    return seconds * std::clamp (load / cores, 1.0, 4.0);
}

//==============================================================================
// A child process with its own environment additions, output to files; waited for by its id.
struct RunResult
{
    bool started = false, timedOut = false, signalled = false;
    int exitCode = -1, signal = 0;
    juce::String output; // stdout and stderr together
};

class Child
{
public:
    Child (const juce::StringArray& argv, const std::map<std::string, std::string>& env, const juce::File& log) : logFile (log)
    {
        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto key = entry.substr (0, entry.find ('='));
            // Nothing of the real user's folders may leak in through XDG settings.
            if (env.count (key) == 0 && key.rfind ("XDG_", 0) != 0)
                envStrings.push_back (entry);
        }
        for (const auto& [k, v] : env)
            envStrings.push_back (k + "=" + v);

        std::vector<char*> envp, args;
        for (auto& s : envStrings)
            envp.push_back (s.data());
        envp.push_back (nullptr);
        std::vector<std::string> argStrings;
        for (const auto& a : argv)
            argStrings.push_back (a.toStdString());
        for (auto& s : argStrings)
            args.push_back (s.data());
        args.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        started = posix_spawnp (&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Child()
    {
        if (started && ! reaped)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    bool isRunning()
    {
        if (! started || reaped)
            return false;
        return ::waitpid (pid, &status, WNOHANG) == 0 ? true : (reaped = true, false);
    }

    // Waits up to the limit; then stops the process (by its id) and says so.
    RunResult wait (double limitSeconds)
    {
        RunResult r;
        r.started = started;
        if (! started)
            return r;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (limitSeconds);
        while (isRunning())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                r.timedOut = true;
                stop (SIGKILL);
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        if (WIFSIGNALED (status))
        {
            r.signalled = ! r.timedOut;
            r.signal = WTERMSIG (status);
        }
        else if (WIFEXITED (status))
        {
            r.exitCode = WEXITSTATUS (status);
        }
        r.output = logFile.loadFileAsString();
        return r;
    }

    // Sends the signal; a process still there after five seconds is killed.
    void stop (int signal)
    {
        if (! started || reaped)
            return;
        ::kill (pid, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (isRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        if (! reaped)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            reaped = true;
        }
    }

    pid_t getPid() const noexcept { return pid; }

private:
    juce::File logFile;
    pid_t pid = -1;
    int status = 0;
    bool started = false, reaped = false;
};

//==============================================================================
// A RIFF/WAVE file as the exporter writes it: PCM 16/24/32-bit or 32-bit float.
bool readWav (const juce::File& file, juce::AudioBuffer<float>& out, double& rate)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 12)
        return false;
    const auto* b = static_cast<const uint8_t*> (data.getData());
    const size_t size = data.getSize();
    if (std::memcmp (b, "RIFF", 4) != 0 || std::memcmp (b + 8, "WAVE", 4) != 0)
        return false;
    auto u16 = [b] (size_t at) { return (uint32_t) b[at] | ((uint32_t) b[at + 1] << 8); };
    auto u32 = [b] (size_t at)
    { return (uint32_t) b[at] | ((uint32_t) b[at + 1] << 8) | ((uint32_t) b[at + 2] << 16) | ((uint32_t) b[at + 3] << 24); };

    int format = 0, channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= size;)
    {
        const auto chunkSize = (size_t) u32 (at + 4);
        const size_t body = at + 8;
        if (body + chunkSize > size)
            return false;
        if (std::memcmp (b + at, "fmt ", 4) == 0 && chunkSize >= 16)
        {
            format = (int) u16 (body);
            channels = (int) u16 (body + 2);
            rate = (double) u32 (body + 4);
            bits = (int) u16 (body + 14);
            if (format == 0xfffe && chunkSize >= 26)
                format = (int) u16 (body + 24);
        }
        else if (std::memcmp (b + at, "data", 4) == 0 && channels > 0 && bits % 8 == 0 && bits > 0)
        {
            const int bytes = bits / 8;
            const int frames = (int) (chunkSize / (size_t) (bytes * channels));
            out.setSize (channels, frames);
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                {
                    const uint8_t* p = b + body + ((size_t) i * (size_t) channels + (size_t) c) * (size_t) bytes;
                    float v = 0.0f;
                    if (format == 3 && bytes == 4)
                        std::memcpy (&v, p, 4);
                    else if (format == 1 && bytes == 2)
                        v = (float) (int16_t) (p[0] | (p[1] << 8)) / 32768.0f;
                    else if (format == 1 && bytes == 3)
                        v = (float) (((int32_t) ((uint32_t) p[0] << 8 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 24)) >> 8) / 8388608.0f;
                    else if (format == 1 && bytes == 4)
                        v = (float) ((double) (int32_t) u32 ((size_t) (p - b)) / 2147483648.0);
                    else
                        return false;
                    out.setSample (c, i, v);
                }
            return true;
        }
        at = body + chunkSize + (chunkSize & 1);
    }
    return false;
}

//==============================================================================
// The instrument's parameter values inside a state chunk: after the 64-byte name "Orrinvale" come
// the version, the count (49) and the values, little-endian.
// Where those values begin in the chunk; none where it holds no instrument state.
std::optional<size_t> instrumentValuesOffset (const juce::MemoryBlock& chunk)
{
    const auto* b = static_cast<const uint8_t*> (chunk.getData());
    const size_t size = chunk.getSize();
    const size_t need = 64 + 8 + 4 * (size_t) instrumentParameters;
    for (size_t at = 0; at + need <= size; ++at)
    {
        if (std::memcmp (b + at, "Orrinvale\0", 10) != 0)
            continue;
        int32_t count = 0;
        std::memcpy (&count, b + at + 68, 4);
        if (count == instrumentParameters)
            return at + 72;
    }
    return {};
}

std::vector<float> instrumentStateValues (const juce::MemoryBlock& chunk)
{
    const auto at = instrumentValuesOffset (chunk);
    if (! at)
        return {};
    std::vector<float> values ((size_t) instrumentParameters);
    std::memcpy (values.data(), static_cast<const char*> (chunk.getData()) + *at, 4 * (size_t) instrumentParameters);
    return values;
}

// A track of a saved session, by name (null when it has none).
const juce::XmlElement* savedRoute (const juce::XmlElement& session, const juce::String& trackName)
{
    if (auto* routes = session.getChildByName ("Routes"))
        for (auto* route : routes->getChildIterator())
            if (route->getStringAttribute ("name") == trackName)
                return route;
    return nullptr;
}

// The plug-in state Ardour saved for a track (base64 in the processor's <chunk>).
juce::MemoryBlock savedPluginState (const juce::File& sessionFile, const juce::String& trackName = "Synth")
{
    const auto xml = juce::XmlDocument::parse (sessionFile);
    if (xml == nullptr)
        return {};
    juce::MemoryBlock chunk;
    std::function<bool (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e)
    {
        if (e.hasTagName ("chunk"))
        {
            juce::MemoryOutputStream out (chunk, false);
            return juce::Base64::convertFromBase64 (out, e.getAllSubText().trim());
        }
        for (auto* child : e.getChildIterator())
            if (find (*child))
                return true;
        return false;
    };
    if (const auto* route = savedRoute (*xml, trackName))
        find (*route);
    return chunk;
}

// The values the host holds for a track's plug-in, as it saved them: its controls (the value of
// each <Controllable> of the plug-in's processor, by the plug-in's parameter index) and, where the
// format's node lists them, the values it holds for the plug-in itself (VST3: each <Port>, in
// parameter order).
struct SavedValues
{
    std::map<int, double> controls;
    std::vector<double> ports;
};

SavedValues savedValues (const juce::File& sessionFile, const juce::String& trackName)
{
    SavedValues saved;
    const auto xml = juce::XmlDocument::parse (sessionFile);
    const auto* route = xml != nullptr ? savedRoute (*xml, trackName) : nullptr;
    if (route == nullptr)
        return saved;
    for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
    {
        const auto type = processor->getStringAttribute ("type");
        if (type != "vst3" && type != "lxvst")
            continue;
        for (auto* child : processor->getChildIterator())
        {
            if (child->hasTagName ("Controllable") && child->hasAttribute ("parameter") && child->hasAttribute ("value"))
                saved.controls[child->getIntAttribute ("parameter")] = child->getDoubleAttribute ("value");
            for (auto* port : child->getChildWithTagNameIterator ("Port"))
                saved.ports.push_back (port->getDoubleAttribute ("value"));
        }
    }
    return saved;
}

// What the instrument holds once it has loaded each program in turn, read from its state: asked
// off the audio thread (effSetProgram), it loads at once. It drops a program change within its
// guard time of the last one it took (construction takes program 0): each comes past that time.
// Every format holds the same values; the host in Ardour is to come to show them.
std::map<int, std::vector<float>> valuesOfPrograms()
{
    std::map<int, std::vector<float>> values;
    rawhost::Library library (ORRINVALE_VST2);
    const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    EXPECT_NE (entry, nullptr) << library.getError();
    rawhost::Vst2Host host (entry);
    if (host.effect == nullptr)
        return values;
    for (const int program : threePrograms)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (AudioPluginInstanceWithPresets::programChangeGuardMs + 1));
        host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, program);
        EXPECT_EQ (host.dispatch ("effGetProgram", rawhost::opGetProgram), program);
        const auto chunk = host.getChunk();
        values[program] = instrumentStateValues (juce::MemoryBlock (chunk.data(), chunk.size()));
    }
    return values;
}

// Numbers as the script reads them: shortest round trip, never in the locale's form.
std::string numberText (double value)
{
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    return std::string (text, end);
}

// What the script needs to load the programs: their numbers, and for each the values the host
// is to show once it has loaded it.
std::map<std::string, std::string> programsToLoad()
{
    static const auto held = valuesOfPrograms();
    std::map<std::string, std::string> env;
    juce::StringArray numbers;
    for (const int program : threePrograms)
    {
        numbers.add (juce::String (program));
        const auto found = held.find (program);
        const auto values = found != held.end() ? found->second : std::vector<float>();
        EXPECT_EQ ((int) values.size(), instrumentParameters) << "the instrument holds no values after loading program " << program;
        std::string list;
        for (const float v : values)
            list += (list.empty() ? "" : ",") + numberText (v);
        env["ORV_VALUES_" + std::to_string (program)] = list;
    }
    env["ORV_PROGRAMS"] = numbers.joinIntoString (",").toStdString();
    env["ORV_SHOWN_TOLERANCE"] = numberText (shownTolerance);
    env["ORV_PROGRAM_GUARD_MS"] = std::to_string (AudioPluginInstanceWithPresets::programChangeGuardMs);
    return env;
}

//==============================================================================
struct PluginUnderTest
{
    const char* name;  // as Ardour lists it
    bool isInstrument; // Orrinvale (true) or the plain fixture synth
};

struct FormatUnderTest
{
    const char* label; // VST3 or VST2
    const char* ardourType;
};

// A run the host did not get through: it ended by a signal or out of time, said its heap was
// corrupted, or lost its JACK server mid-run (the host's client has been seen to garble its own
// request channel under load: the server read a port's metadata as requests and closed).
bool hostDidNotGetThrough (const RunResult& process)
{
    const auto& o = process.output;
    return process.signalled || process.timedOut || process.exitCode > 128 || o.contains ("corrupted") || o.contains ("double free")
           || o.contains ("free(): invalid") || o.contains ("munmap_chunk") || o.contains ("JACK HALTED");
}

struct ExportRun
{
    RunResult process;
    bool exported = false, saved = false, closed = false, harnessError = false;
    int programsLoaded = 0;
    std::map<int, juce::String> programLabels; // by program number, as the host lists them
    juce::String where;                        // the last stage reached
    // Counted against the plug-in only where the plain synth's runs fare better.
    bool crashed() const { return hostDidNotGetThrough (process); }
};

// Each test's files live in a folder of its own in the temporary directory, named uniquely: inside
// own-namespace.sh every test process has the same small process id. The folder's lock file is
// locked while its test runs; a folder whose lock is free belongs to a run killed before it could
// tidy up (a stopped ctest, a failed build ending test.sh), and the next run removes it.
constexpr const char* runFolderPrefix = "orrinvale-ardour-";
constexpr const char* runningFileName = "running.lock";

void removeFoldersOfKilledRuns (const juce::File& tmp)
{
    for (const auto& entry : juce::RangedDirectoryIterator (tmp, false, juce::String (runFolderPrefix) + "*", juce::File::findDirectories))
    {
        const int fd = ::open (entry.getFile().getChildFile (runningFileName).getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            entry.getFile().deleteRecursively();
        ::close (fd);
    }
}

// A new folder with its lock file held (open until the process ends, never inherited by the
// processes the test starts); an invalid file when none could be made.
juce::File claimRunFolder (const juce::File& tmp, const char* label, int& lock)
{
    auto pattern = tmp.getChildFile (juce::String (runFolderPrefix) + label + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    const juce::File folder (pattern);
    // Locked under another name first: no other run can see the lock file free.
    const auto claiming = folder.getChildFile ("claiming");
    lock = ::open (claiming.getFullPathName().toRawUTF8(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock (lock, LOCK_EX) != 0 || ! claiming.moveFileTo (folder.getChildFile (runningFileName)))
        return {};
    return folder;
}

class ArdourSession : public ::testing::TestWithParam<FormatUnderTest>
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "sanitizer builds of the plug-ins cannot be loaded into a real host";
#endif
        const auto tmp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        removeFoldersOfKilledRuns (tmp);
        root = claimRunFolder (tmp, GetParam().label, runningLock);
        ASSERT_TRUE (root.isDirectory()) << "no folder of its own in " << tmp.getFullPathName();
        home = root.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory().wasOk());
        installPlugins();
        serverBase = "orrinvale-" + std::to_string ((int) ::getpid()) + "-" + GetParam().label;
    }

    void TearDown() override
    {
        // The logs of failed or crashed runs stay for a look: without their lock file, no later
        // run takes them for a killed run's.
        if (root.isDirectory() && ! HasFailure() && ! keepLogs)
        {
            root.deleteRecursively();
        }
        else if (root.isDirectory())
        {
            root.getChildFile (runningFileName).deleteFile();
            std::cout << "Ardour runs kept in " << root.getFullPathName() << std::endl;
        }
        if (runningLock >= 0)
            ::close (runningLock);
    }

    // The layout setup.sh installs, in the private HOME: bundles in ~/.vst3, libraries in ~/.vst,
    // content under ~/.local/share with the home setting pointing there.
    void installPlugins()
    {
        const auto vst3 = home.getChildFile (".vst3"), vst2 = home.getChildFile (".vst");
        ASSERT_TRUE (vst3.createDirectory().wasOk() && vst2.createDirectory().wasOk());
        const auto aWhileAgo = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10);
        for (auto* bundle : { ORRINVALE_VST3, ORRINVALE_FIXTURE_VST3 })
        {
            const auto installed = vst3.getChildFile (juce::File (bundle).getFileName());
            ASSERT_TRUE (juce::File (bundle).copyDirectoryTo (installed));
            for (const auto& entry : juce::RangedDirectoryIterator (installed, true, "*", juce::File::findFilesAndDirectories))
                entry.getFile().setLastModificationTime (aWhileAgo);
            installed.setLastModificationTime (aWhileAgo);
        }
        for (auto* library : { ORRINVALE_VST2, ORRINVALE_FIXTURE_VST2 })
        {
            const auto installed = vst2.getChildFile (juce::File (library).getFileName());
            ASSERT_TRUE (juce::File (library).copyFileTo (installed));
            // Ardour trusts its scan cache only when the cache is newer than the plug-in, and the
            // cache keeps whole seconds: a plug-in copied within the same second would never be
            // listed (the bundles above likewise).
            installed.setLastModificationTime (aWhileAgo);
        }

        const auto library = home.getChildFile (".local/share/Orrinvale");
        ASSERT_TRUE (juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths").copyDirectoryTo (library.getChildFile ("Synths")));
        ASSERT_TRUE (audiochecks::writeHomeSetting (home.getChildFile (".config/Vorn/SYNTHS.settings"), library.getFullPathName()));
    }

    std::map<std::string, std::string> environment (std::map<std::string, std::string> extra = {}) const
    {
        extra["HOME"] = home.getFullPathName().toStdString();
        extra["JACK_DEFAULT_SERVER"] = serverName;
        extra["JACK_NO_START_SERVER"] = "1";
        // The host's client on it. JACK names every socket, a server's and a client's alike, after
        // the name and user alone: a client name must differ from every server's and from the
        // names clients of other servers on the machine use at the same time.
        extra["ORV_JACK_CLIENT"] = clientName ("host");
        extra["LXVST_PATH"] = home.getChildFile (".vst").getFullPathName().toStdString();
        extra["LD_LIBRARY_PATH"] = "/usr/lib/ardour7";
        // Headless, really: JUCE inside the plug-ins opens ":0.0" when no display is named, so an X
        // server that another program starts and stops there would take the host down with it.
        extra["DISPLAY"] = ":4711";
        // How long a script waits for the host to do what it must, at most.
        extra["ORV_WAIT_SECONDS"] = std::to_string (testsupport::hangLimitMs / 1000);
        return extra;
    }

    std::string clientName (const char* role) const { return serverName + "-" + role; }

    // What JACK servers and clients of this test that are gone left in /dev/shm. A killed server
    // or host leaves its sockets, semaphores, shared memory and a lock in the metadata database
    // that every later client of the user opens; any of them can stop the next server or host.
    // In the private /dev/shm that own-namespace.sh gives the test, everything JACK keeps there is
    // this test's and goes; in the machine's shared one, only what is named after this test's
    // servers and their clients.
    void removeWhatDeadJackProcessesLeft() const
    {
        const juce::File shm ("/dev/shm");
        const bool privateShm = std::getenv ("ORRINVALE_PRIVATE_SHM") != nullptr;
        for (const auto& entry : juce::RangedDirectoryIterator (shm, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto name = entry.getFile().getFileName();
            const bool jacks = name.startsWith ("jack") || name.startsWith ("sem.");
            if ((privateShm && jacks) || (jacks && name.contains (serverBase)))
                entry.getFile().isDirectory() ? (void) entry.getFile().deleteRecursively() : (void) entry.getFile().deleteFile();
        }
    }

    // A JACK server on the dummy backend for one Ardour process, under a name no server of this
    // test had before, with nothing left by earlier ones: a host that crashed can leave a server
    // stuck in freewheeling, and a server or host that was killed leaves its files behind. One
    // that does not come up gets a second try; null (and a failure) when that fails too.
    std::unique_ptr<Child> startJack (const juce::String& logName)
    {
        juce::String failures;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            removeWhatDeadJackProcessesLeft();
            serverName = serverBase + "-" + std::to_string (++serversStarted);
            const auto log = root.getChildFile (logName + "." + juce::String (attempt) + ".jackd.log");
            auto jack = std::make_unique<Child> (
                juce::StringArray { "jackd", "-n", serverName, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512" }, environment(),
                log);
            const auto limit = underLoad (60.0);
            Child waiter ({ "jack_wait", "-s", serverName, "-n", clientName ("wait"), "-w", "-t", juce::String ((int) limit) },
                          environment(), root.getChildFile (logName + "." + juce::String (attempt) + ".jack_wait.log"));
            const auto r = waiter.wait (limit + 10.0);
            if (r.exitCode == 0 && jack->isRunning())
                return jack;
            jack->stop (SIGKILL);
            failures << r.output << log.loadFileAsString();
        }
        ADD_FAILURE() << "JACK did not come up: " << failures;
        return nullptr;
    }

    // Runs an Ardour tool; with JACK, on a server of its own that is stopped afterwards. Without
    // a server the tool does not run (it would wait for one until its time is up).
    RunResult run (const juce::StringArray& argv, const std::map<std::string, std::string>& extra, const juce::String& logName,
                   double limit, bool withJack = true)
    {
        auto jack = withJack ? startJack (logName) : nullptr;
        if (withJack && jack == nullptr)
            return {};
        Child child (argv, environment (extra), root.getChildFile (logName));
        auto result = child.wait (underLoad (limit));
        if (jack != nullptr)
            jack->stop (SIGTERM);
        return result;
    }

    // Ardour finds plug-ins only through what its scanners cached in the same HOME. In the test's
    // format unless told otherwise.
    void scan (const PluginUnderTest& plugin, std::optional<bool> inVst3 = {})
    {
        const bool vst3 = inVst3.value_or (juce::String (GetParam().label) == "VST3");
        const auto file = vst3 ? home.getChildFile (".vst3").getChildFile (juce::String (plugin.name) + ".vst3")
                               : home.getChildFile (".vst").getChildFile (juce::String (plugin.name) + ".so");
        const auto r =
            run ({ vst3 ? "/usr/lib/ardour7/ardour-vst3-scanner" : "/usr/lib/ardour7/ardour-vst-scanner", "-f", file.getFullPathName() },
                 {}, juce::String ("scan-") + plugin.name + (vst3 ? "-vst3" : "-vst2") + ".log", 120.0, false);
        // The scanners exit 0 even when they report an error: their words count.
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("Found Plugin")) << r.output;
        EXPECT_FALSE (r.output.contains ("[ERROR]")) << r.output;
    }

    // A new session holding the tracks, each "name=plug-in@format" (Ardour's format name), made
    // in that order and saved as soon as all of them are connected; false (and a failure) when
    // the host never got that far.
    bool createTracks (const juce::File& dir, const juce::StringArray& tracks, const juce::String& logName)
    {
        // Setting up is not what is measured: a host that dies while starting up (it does, now
        // and then, with any plug-in) gets two more chances here, and only here.
        RunResult r;
        for (int attempt = 0; attempt < 3 && ! r.output.contains ("CREATED"); ++attempt)
        {
            dir.deleteRecursively();
            r = run ({ "ardour7-lua", ORRINVALE_ARDOUR_SCRIPTS "/create.lua" },
                     { { "ORV_SESSION_DIR", dir.getFullPathName().toStdString() },
                       { "ORV_SESSION_NAME", dir.getFileName().toStdString() },
                       { "ORV_TRACKS", tracks.joinIntoString (";").toStdString() } },
                     logName + "-" + juce::String (attempt) + ".log", 120.0 + testsupport::hangLimitMs / 1000.0);
        }
        EXPECT_TRUE (r.output.contains ("CREATED") && ! r.output.contains ("ERROR\t")) << r.output;
        return r.output.contains ("CREATED");
    }

    static juce::String trackSpec (const juce::String& trackName, const char* plugin, const char* ardourType)
    {
        return trackName + "=" + plugin + "@" + ardourType;
    }

    // A session with the plug-in on a MIDI track and the phrase as a MIDI region from the start.
    juce::File createSession (const PluginUnderTest& plugin)
    {
        const auto name = juce::String (plugin.isInstrument ? "instrument" : "plain");
        // Ardour names the session's media folder after its directory: both carry the name.
        const auto dir = root.getChildFile ("template").getChildFile (name);
        if (! createTracks (dir, { trackSpec ("Synth", plugin.name, GetParam().ardourType) }, "create-" + name))
            return {};

        // The region's notes in a standard MIDI file beside the session's other MIDI.
        constexpr int ticksPerBeat = 1920;
        juce::MidiMessageSequence track;
        for (const auto& n : phrase)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, n.pitch, (juce::uint8) 110), std::round (n.startBeats * ticksPerBeat));
            track.addEvent (juce::MidiMessage::noteOff (1, n.pitch), std::round ((n.startBeats + n.lengthBeats) * ticksPerBeat));
        }
        track.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerBeat);
        midi.addTrack (track);
        const auto midiFile = dir.getChildFile ("interchange").getChildFile (name).getChildFile ("midifiles").getChildFile ("phrase.mid");
        {
            juce::FileOutputStream out (midiFile);
            EXPECT_TRUE (out.openedOk() && midi.writeTo (out));
        }

        // Its source, and a region over it on the track's playlist.
        const auto sessionFile = dir.getChildFile (name + ".ardour");
        auto xml = juce::XmlDocument::parse (sessionFile);
        EXPECT_NE (xml, nullptr);
        if (xml == nullptr)
            return {};
        const auto firstId = xml->getIntAttribute ("id-counter") + 100;
        xml->setAttribute ("id-counter", firstId + 10);
        const auto length = juce::String ((int) (seconds (8.0) * sampleRate));
        auto region = [&] (const juce::String& regionName, int id, bool wholeFile)
        {
            auto* r = new juce::XmlElement ("Region");
            r->setAttribute ("name", regionName);
            r->setAttribute ("position", "0");
            r->setAttribute ("length", length);
            r->setAttribute ("start", "0");
            r->setAttribute ("id", id);
            r->setAttribute ("type", "midi");
            r->setAttribute ("whole-file", wholeFile ? "1" : "0");
            r->setAttribute ("source-0", firstId);
            r->setAttribute ("master-source-0", firstId);
            return r;
        };
        auto* sources = xml->getChildByName ("Sources");
        auto* regions = xml->getChildByName ("Regions");
        auto* playlists = xml->getChildByName ("Playlists");
        EXPECT_TRUE (sources != nullptr && regions != nullptr && playlists != nullptr);
        if (sources == nullptr || regions == nullptr || playlists == nullptr)
            return {};
        auto* source = sources->createNewChildElement ("Source");
        source->setAttribute ("name", midiFile.getFileName());
        source->setAttribute ("type", "midi");
        source->setAttribute ("flags", "");
        source->setAttribute ("id", firstId);
        source->setAttribute ("origin", "");
        regions->addChildElement (region ("phrase", firstId + 1, true));
        bool placed = false;
        for (auto* p : playlists->getChildIterator())
            if (p->getStringAttribute ("type") == "midi" && p->getStringAttribute ("name") == "Synth")
            {
                p->addChildElement (region ("phrase.1", firstId + 2, false));
                placed = true;
            }
        EXPECT_TRUE (placed);
        EXPECT_TRUE (xml->writeTo (sessionFile));
        return dir;
    }

    // Opens a copy of the session and exports at once; reports what the host showed.
    ExportRun exportOnce (const juce::File& templateDir, const PluginUnderTest& plugin, int index, juce::StringPairArray& hostValues,
                          juce::StringPairArray& controlValues, bool loadPrograms)
    {
        const auto name = templateDir.getFileName();
        const auto dir = root.getChildFile ("run-" + juce::String (index)).getChildFile (name);
        const auto exportDir = dir.getChildFile ("export");
        EXPECT_TRUE (templateDir.copyDirectoryTo (dir));
        ExportRun run;
        std::map<std::string, std::string> env { { "ORV_SESSION_DIR", dir.getFullPathName().toStdString() },
                                                 { "ORV_SESSION_NAME", name.toStdString() },
                                                 { "ORV_EXPORT_DIR", exportDir.getFullPathName().toStdString() },
                                                 { "ORV_EXPORT_SECONDS", juce::String (exportSeconds).toStdString() },
                                                 { "ORV_SET", plugin.isInstrument && ! loadPrograms ? tapeToFlute : "" } };
        // A program the host never shows fails the script at the hang limit: the host's time
        // limit leaves room for that, so that it is told, not taken for a hang.
        double limit = 60.0;
        if (plugin.isInstrument && loadPrograms)
        {
            env.merge (programsToLoad());
            limit += programsLoaded * testsupport::hangLimitMs / 1000.0;
        }
        run.process = this->run ({ "ardour7-lua", ORRINVALE_ARDOUR_SCRIPTS "/render.lua" }, env,
                                 "run-" + name + "-" + juce::String (index) + ".log", limit);
        juce::StringArray lines;
        lines.addLines (run.process.output);
        run.where = "start";
        for (const auto& line : lines)
        {
            const auto parts = juce::StringArray::fromTokens (line, "\t", "");
            if (parts[0] == "EXPORT")
                run.exported = parts[1] == "ok", run.where = "exported";
            else if (parts[0] == "PARAM" && parts.size() >= 4)
                hostValues.set (parts[1], parts[3]);
            else if (parts[0] == "CONTROL" && parts.size() >= 4)
                controlValues.set (parts[1], parts[3]);
            else if (parts[0] == "SAVED")
                run.saved = true, run.where = "saved";
            else if (parts[0] == "CLOSED")
                run.closed = true, run.where = "closed";
            else if (parts[0] == "ERROR")
                run.harnessError = true;
            else if (parts[0] == "PRESET" && parts.size() >= 3)
                run.programLabels[parts[1].getIntValue()] = parts[2];
            else if (parts[0] == "LOADED")
                ++run.programsLoaded;
        }
        return run;
    }

    juce::File root, home;
    int runningLock = -1;
    // Every server of the test is named after the base and its number.
    std::string serverBase, serverName;
    int serversStarted = 0;
    bool keepLogs = false;
};

// One-sided Fisher exact test: the chance of seeing at least `a` crashes of `n1` runs in the first
// group when both groups (n1, n2 runs, a + b crashes in all) crash equally often.
double fisherOneSided (int a, int n1, int b, int n2)
{
    auto logChoose = [] (int n, int k) { return std::lgamma (n + 1.0) - std::lgamma (k + 1.0) - std::lgamma (n - k + 1.0); };
    const int total = a + b;
    double p = 0.0;
    for (int x = a; x <= std::min (n1, total); ++x)
        if (total - x <= n2)
            p += std::exp (logChoose (n1, x) + logChoose (n2, total - x) - logChoose (n1 + n2, total));
    return std::min (1.0, p);
}
} // namespace

TEST (ArdourStatistics, FisherTestMatchesHandComputedValues)
{
    // 3 of 3 against 0 of 3 (6 runs, 3 crashes): only one table is this extreme, 1 / C(6,3) = 0.05.
    EXPECT_NEAR (fisherOneSided (3, 3, 0, 3), 0.05, 1e-12);
    // No crashes anywhere: nothing to explain.
    EXPECT_NEAR (fisherOneSided (0, 10, 0, 10), 1.0, 1e-12);
    // 1 of 2 against 0 of 2: tables with 1 or more of the single crash in the first group, 2 / 4.
    EXPECT_NEAR (fisherOneSided (1, 2, 0, 2), 0.5, 1e-12);
}

TEST_P (ArdourSession, ExportAtOnceSoundsEveryNoteShowsTheStateAndCrashesNoMoreThanAPlainSynth)
{
    const PluginUnderTest instrument { "Orrinvale", true }, plain { "OrrinvaleFixture", false };
    for (const auto* p : { &instrument, &plain })
        scan (*p);
    if (HasFailure())
        return;

    const auto instrumentSession = createSession (instrument);
    const auto plainSession = createSession (plain);
    ASSERT_TRUE (instrumentSession.isDirectory() && plainSession.isDirectory());

    const int runs = runsPerPlugin();
    int crashes[2] = { 0, 0 }, completed[2] = { 0, 0 };
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
    {
        // Alternating, so that the machine's load weighs on both alike.
        for (const auto* plugin : { &instrument, &plain })
        {
            SCOPED_TRACE (juce::String (plugin->name) + " run " + juce::String (i));
            const int k = plugin->isInstrument ? 0 : 1;
            juce::StringPairArray hostValues, controlValues;
            const bool loadPrograms = plugin->isInstrument && i % 2 == 1;
            const auto r =
                exportOnce (plugin->isInstrument ? instrumentSession : plainSession, *plugin, i, hostValues, controlValues, loadPrograms);
            // A run whose JACK did not come up has failed the test already; the next may still run.
            if (! r.process.started)
                continue;
            if (r.crashed())
            {
                ++crashes[k];
                keepLogs = true;
                std::cout << GetParam().label << " " << plugin->name << " run " << i << ": host crashed after stage \"" << r.where
                          << "\" (signal " << r.process.signal << ", exit " << r.process.exitCode
                          << (r.process.timedOut ? ", timed out" : "")
                          << (r.process.output.contains ("JACK HALTED") ? ", its JACK server lost" : "") << ")" << std::endl;
            }
            else
            {
                ++completed[k];
                EXPECT_FALSE (r.harnessError) << r.process.output;
                EXPECT_EQ (r.process.exitCode, 0) << r.process.output;
                EXPECT_TRUE (r.closed) << r.process.output;
            }
            if (loadPrograms && ! r.crashed())
            {
                // Every program listed once under its one name, in both formats.
                EXPECT_EQ (r.programsLoaded, programsLoaded) << r.process.output;
                ASSERT_EQ ((int) r.programLabels.size(), programNames.size()) << r.process.output;
                juce::StringArray labels;
                for (const auto& [number, label] : r.programLabels)
                {
                    EXPECT_EQ (label, programNames[number]) << "program " << number;
                    EXPECT_FALSE (labels.contains (label)) << label << " is listed twice";
                    labels.add (label);
                }
            }
            if (! r.exported)
                continue;

            // Every note at its pitch, exported without waiting for anything.
            const auto dir = root.getChildFile ("run-" + juce::String (i)).getChildFile (plugin->isInstrument ? "instrument" : "plain");
            juce::AudioBuffer<float> audio;
            double rate = 0.0;
            ASSERT_TRUE (readWav (dir.getChildFile ("export").getChildFile ("take.wav"), audio, rate));
            ASSERT_EQ (rate, sampleRate);
            for (const auto& n : phrase)
            {
                const double from = seconds (n.startBeats) + 0.1, to = seconds (n.startBeats + n.lengthBeats) - 0.05;
                const int a = (int) (from * rate), b = (int) (to * rate);
                ASSERT_LT (b, audio.getNumSamples());
                const float level = audio.getMagnitude (0, a, b - a);
                EXPECT_GT (level, 0.01f) << "note " << n.pitch << " at " << seconds (n.startBeats) << " s is silent";
                if (level > 0.01f)
                {
                    const double f = audiochecks::fundamental (audio, rate, from, to);
                    const double expected = audiochecks::noteFrequency (n.pitch);
                    EXPECT_NEAR (f, expected, expected * 0.02) << "note " << n.pitch;
                }
            }

            // What the host shows is what the instrument's saved state holds.
            if (plugin->isInstrument && r.saved)
            {
                const auto state = instrumentStateValues (savedPluginState (dir.getChildFile ("instrument.ardour")));
                ASSERT_EQ ((int) state.size(), instrumentParameters) << "no instrument state in the saved session";
                for (int p = 0; p < instrumentParameters; ++p)
                {
                    const auto shown = hostValues[juce::String (p)];
                    ASSERT_TRUE (shown.isNotEmpty()) << "the host lists no parameter " << p;
                    EXPECT_NEAR (shown.getDoubleValue(), state[(size_t) p], shownTolerance) << "parameter " << p;
                    const auto control = controlValues[juce::String (p)];
                    ASSERT_TRUE (control.isNotEmpty()) << "the host has no control of parameter " << p;
                    EXPECT_NEAR (control.getDoubleValue(), state[(size_t) p], shownTolerance) << "the host's control of parameter " << p;
                }
            }
        }
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();

    std::cout << GetParam().label << ": the instrument crashed the host in " << crashes[0] << " of " << runs
              << " exports, the plain synth in " << crashes[1] << " of " << runs << " (" << elapsed << " s)" << std::endl;
    EXPECT_GT (completed[1], 0) << "the plain synth never got through: the harness is at fault";
    // The host itself crashes in about a third of these headless runs, with either plug-in: at
    // p < 0.05 two formats would fail a fair run one time in ten. Only a clear excess fails.
    const double p = fisherOneSided (crashes[0], runs, crashes[1], runs);
    EXPECT_GE (p, 0.001) << "the instrument crashes the host more often than a plain synth: " << crashes[0] << "/" << runs << " against "
                         << crashes[1] << "/" << runs;
}

// A session saved as soon as the instrument is added: the host holds the values of the state it
// saves, for an instance alone, made after an instance of the other format, and made after
// another instance in the same library (whose own values count too).
TEST_P (ArdourSession, SavedRightAfterTheInstrumentIsAddedHoldsTheStateValues)
{
    const bool vst3 = juce::String (GetParam().label) == "VST3";
    const char* const format = GetParam().ardourType;
    const char* const otherFormat = vst3 ? "LXVST" : "VST3";
    const PluginUnderTest instrument { "Orrinvale", true };
    for (const bool inVst3 : { true, false })
        scan (instrument, inVst3);
    if (HasFailure())
        return;

    struct Case
    {
        const char* name;
        juce::StringArray tracks;
        juce::StringArray checked; // the tracks of this format's instrument
    };
    const Case cases[] = {
        { "alone", { trackSpec ("Synth", "Orrinvale", format) }, { "Synth" } },
        { "after-other-format", { trackSpec ("Other", "Orrinvale", otherFormat), trackSpec ("Synth", "Orrinvale", format) }, { "Synth" } },
        { "after-same-format",
          { trackSpec ("First", "Orrinvale", format), trackSpec ("Synth", "Orrinvale", format) },
          { "First", "Synth" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto dir = root.getChildFile ("created").getChildFile (c.name);
        if (! createTracks (dir, c.tracks, juce::String ("created-") + c.name))
            continue;
        const auto sessionFile = dir.getChildFile (juce::String (c.name) + ".ardour");
        for (const auto& trackName : c.checked)
        {
            SCOPED_TRACE (trackName);
            const auto state = instrumentStateValues (savedPluginState (sessionFile, trackName));
            ASSERT_EQ ((int) state.size(), instrumentParameters) << "no instrument state saved";
            const auto held = savedValues (sessionFile, trackName);
            if (vst3)
            {
                ASSERT_GE ((int) held.ports.size(), instrumentParameters) << "the host saved no values of the plug-in";
            }
            for (int p = 0; p < instrumentParameters; ++p)
            {
                const auto found = held.controls.find (p);
                ASSERT_NE (found, held.controls.end()) << "the host saved no control of parameter " << p;
                EXPECT_NEAR (found->second, state[(size_t) p], shownTolerance) << "the control of parameter " << p;
                if (vst3)
                {
                    EXPECT_NEAR (held.ports[(size_t) p], state[(size_t) p], shownTolerance) << "parameter " << p;
                }
            }
        }
    }
}

// A session a user saved with an earlier build (saved/README.md): program, edited values and an
// automation lane. Opened with this build, the host shows the values it saved, the plug-in saves
// the same state again and the lane stays as it was. The automated parameter follows its lane
// wherever the host puts the playhead: its value is only required to lie on the lane.
class ArdourEarlierSession : public ArdourSession
{
};

namespace
{
// The automation lanes of a track's plug-in as saved: each lane's attributes and events, by its id.
std::map<juce::String, juce::String> savedLanes (const juce::File& sessionFile, const juce::String& trackName)
{
    std::map<juce::String, juce::String> lanes;
    const auto xml = juce::XmlDocument::parse (sessionFile);
    const auto* route = xml != nullptr ? savedRoute (*xml, trackName) : nullptr;
    if (route == nullptr)
        return lanes;
    for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
        if (processor->getStringAttribute ("type") == "vst3")
            if (auto* automation = processor->getChildByName ("Automation"))
                for (auto* lane : automation->getChildWithTagNameIterator ("AutomationList"))
                    lanes[lane->getStringAttribute ("automation-id")] = lane->getStringAttribute ("interpolation-style") + " "
                                                                        + lane->getStringAttribute ("state") + " "
                                                                        + lane->getAllSubText().trim();
    return lanes;
}

// The values a lane's events take: each event is its time ("a" or "b" and a number) and its value.
std::pair<double, double> laneRange (const juce::String& lane)
{
    double low = 1.0, high = 0.0;
    const auto tokens = juce::StringArray::fromTokens (lane, " \n", "");
    for (int i = 0; i + 1 < tokens.size(); ++i)
        if ((tokens[i].startsWith ("a") || tokens[i].startsWith ("b")) && tokens[i].substring (1).containsOnly ("0123456789"))
        {
            const double v = tokens[i + 1].getDoubleValue();
            low = std::min (low, v), high = std::max (high, v);
        }
    return { low, high };
}
} // namespace

TEST_P (ArdourEarlierSession, ReopensUnchanged)
{
    const PluginUnderTest instrument { "Orrinvale", true };
    scan (instrument);
    if (HasFailure())
        return;

    const juce::File saved (ORRINVALE_ARDOUR_SCRIPTS "/saved/earlier-build.ardour");
    const auto dir = root.getChildFile ("earlier");
    ASSERT_TRUE (dir.createDirectory().wasOk());
    const auto original = dir.getChildFile ("earlier.ardour");
    ASSERT_TRUE (saved.copyFileTo (original));

    // The host itself crashes in some of its headless runs, with any plug-in (the export test
    // measures it against a plain synth): a run it did not get through is made again.
    constexpr int maxRuns = 4;
    RunResult r;
    for (int i = 0; i < maxRuns && (i == 0 || hostDidNotGetThrough (r)); ++i)
        r = run ({ "ardour7-lua", ORRINVALE_ARDOUR_SCRIPTS "/reopen.lua" },
                 { { "ORV_SESSION_DIR", dir.getFullPathName().toStdString() },
                   { "ORV_SESSION_NAME", "earlier" },
                   { "ORV_SNAPSHOT", "reopened" } },
                 "reopen.log." + juce::String (i), 60.0);
    ASSERT_FALSE (hostDidNotGetThrough (r)) << "the host did not get through " << maxRuns << " runs:\n" << r.output;
    ASSERT_TRUE (r.output.contains ("SAVED") && ! r.output.contains ("ERROR\t")) << r.output;
    const auto reopened = dir.getChildFile ("reopened.ardour");

    // The lanes first: which parameter the host automates decides what else may move.
    const auto lanesBefore = savedLanes (original, "Synth"), lanesAfter = savedLanes (reopened, "Synth");
    ASSERT_FALSE (lanesBefore.empty()) << "the saved session has no lanes for the plug-in";
    EXPECT_EQ (lanesAfter, lanesBefore);
    std::map<int, std::pair<double, double>> automated;
    for (const auto& [id, lane] : lanesBefore)
        if (lane.contains (" Play ") && id.startsWith ("parameter-"))
            automated[id.fromFirstOccurrenceOf ("-", false, false).getIntValue()] = laneRange (lane);
    ASSERT_EQ (automated.size(), 1u) << "the saved session automates one parameter";

    auto expectSame = [&] (int p, double before, double after, const char* what)
    {
        if (const auto lane = automated.find (p); lane != automated.end())
        {
            EXPECT_GE (after, lane->second.first - shownTolerance) << what << " " << p << " left its lane";
            EXPECT_LE (after, lane->second.second + shownTolerance) << what << " " << p << " left its lane";
        }
        else
        {
            EXPECT_NEAR (after, before, shownTolerance) << what << " " << p;
        }
    };

    // What the host holds of the plug-in, and what it showed on opening.
    const auto before = savedValues (original, "Synth"), after = savedValues (reopened, "Synth");
    ASSERT_EQ (after.ports.size(), before.ports.size());
    ASSERT_GE ((int) before.ports.size(), instrumentParameters);
    for (size_t p = 0; p < before.ports.size(); ++p)
        expectSame ((int) p, before.ports[p], after.ports[p], "the value the host holds of parameter");
    EXPECT_EQ (after.controls.size(), before.controls.size());
    for (const auto& [p, value] : before.controls)
        if (const auto found = after.controls.find (p); found != after.controls.end())
            expectSame (p, value, found->second, "the host's control of parameter");
    juce::StringArray lines;
    lines.addLines (r.output);
    int shown = 0;
    for (const auto& line : lines)
        if (const auto parts = juce::StringArray::fromTokens (line, "\t", ""); parts[0] == "PARAM" && parts.size() >= 3)
            if (const int p = parts[1].getIntValue(); p < (int) before.ports.size())
                expectSame (p, before.ports[(size_t) p], parts[2].getDoubleValue(), "the value the host shows of parameter"), ++shown;
    EXPECT_EQ (shown, (int) before.ports.size()) << r.output;

    // The plug-in's state: its values as saved (the automated one on its lane), every other byte
    // (program, bypass, the format's framing) the same.
    const auto chunkBefore = savedPluginState (original), chunkAfter = savedPluginState (reopened);
    ASSERT_GT (chunkBefore.getSize(), 0u);
    ASSERT_EQ (chunkAfter.getSize(), chunkBefore.getSize());
    const auto valuesBefore = instrumentStateValues (chunkBefore), valuesAfter = instrumentStateValues (chunkAfter);
    ASSERT_EQ ((int) valuesBefore.size(), instrumentParameters);
    ASSERT_EQ (valuesAfter.size(), valuesBefore.size());
    auto masked = [&] (juce::MemoryBlock chunk)
    {
        if (const auto at = instrumentValuesOffset (chunk))
            for (const auto& [p, lane] : automated)
                std::memset (static_cast<char*> (chunk.getData()) + *at + 4 * (size_t) p, 0, sizeof (float));
        return chunk;
    };
    for (int p = 0; p < instrumentParameters; ++p)
        expectSame (p, valuesBefore[(size_t) p], valuesAfter[(size_t) p], "the state's value of parameter");
    EXPECT_TRUE (masked (chunkAfter) == masked (chunkBefore)) << "the state's bytes beside its values changed";
}

//==============================================================================
// Ardour's GUI as a musician uses it, on a private X display with a window manager
// (tools/with-display.sh): a session with the instrument opened in the GUI, the editor opened by
// a double-click on the plug-in in the mixer strip, its window at least the editor's size and the
// editor drawn whole, a knob dragged there reaching the host's own control and the host's control
// set elsewhere and back reaching the knob, the window closed and opened again whole, and the host
// quitting cleanly. The host's controls are read and set from inside the GUI by a Lua hook
// (gui-hook.lua); everything else goes through the X server (xdotool, xwininfo, import).
class ArdourGui : public ArdourSession
{
protected:
    void SetUp() override
    {
        ArdourSession::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const juce::String display (std::getenv ("DISPLAY"));
        ASSERT_TRUE (display.isNotEmpty() && display != ":-1") << "the GUI tests run inside tools/with-display.sh";
        // The skin where setup.sh puts it, beside the content installPlugins() put in place.
        const auto skin = home.getChildFile (".local/share/Orrinvale/Synths/Orrinvale/Plugin Skins");
        ASSERT_TRUE (juce::File (ORRINVALE_SKIN_FOLDER).copyDirectoryTo (skin));
        layout = pageexpect::computeLayout (skin.getChildFile ("GUI-Popout.json"), 1.0f);
        ASSERT_GT (layout.windowWidth, 0);
    }

    void TearDown() override
    {
        if (HasFailure())
            for (const auto& shot : shots)
                std::cout << "screenshot: " << shot << std::endl;
        ArdourSession::TearDown();
    }

    // Saves a screenshot for review in the build tree, under the test's name.
    void keep (const juce::Image& image, const juce::String& name)
    {
        if (! image.isValid())
            return;
        const juce::File folder (ORRINVALE_ARDOUR_SCREENSHOTS);
        folder.createDirectory();
        const auto file = folder.getChildFile (shotPrefix + "-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        shots.add (file.getFullPathName());
    }

    // How long a step may take at most: the hang limit, stretched with the machine's load.
    static int stepLimitMs() { return (int) (underLoad (testsupport::hangLimitMs / 1000.0) * 1000.0); }

    // What the plug-in's window shows once opened from the mixer strip, awaited: a window of the
    // editor's size at least, then the editor drawn whole in it as `looksRight` says (two shots in
    // a row agreeing), or what it shows at the step's limit. Only a window of the editor's size
    // can show it whole: of another, one shot. Kept for review under the name.
    struct Opened
    {
        unsigned long window = 0;
        bool bigEnough = false;
        ardourgui::PluginWindowShot shot;
        juce::String difference; // from what the editor must look like; empty when whole
    };

    Opened openFromTheMixer (ardourgui::ArdourGuiDriver& driver, const std::function<juce::String (const juce::Image&)>& looksRight,
                             const juce::String& name)
    {
        Opened o;
        o.window = driver.openPluginWindow();
        if (o.window == 0)
        {
            keep (driver.shootSession(), name + "-session");
            return o;
        }
        const auto geometry = driver.waitForSizeAndPlace (o.window, layout.windowWidth, layout.windowHeight);
        o.bigEnough = geometry.getWidth() >= layout.windowWidth && geometry.getHeight() >= layout.windowHeight;
        juce::Image previous;
        xwindow::pumpUntil (
            [&]
            {
                o.shot = ardourgui::ArdourGuiDriver::shoot (o.window);
                o.difference =
                    o.shot.editorPixels.isValid() ? looksRight (o.shot.editorPixels) : "no editor shows in the window " + o.shot.error;
                const bool settled = previous.isValid() && o.shot.window.isValid() && previous.getBounds() == o.shot.window.getBounds()
                                     && xwindow::differingPixels (previous, o.shot.window, previous.getBounds(), 0) == 0;
                previous = o.shot.window;
                return ! o.bigEnough || (settled && o.difference.isEmpty()) || ! driver.isHostRunning();
            },
            stepLimitMs());
        keep (o.shot.window, name + "-window");
        keep (o.shot.editorPixels, name + "-editor");
        return o;
    }

    void expectWhole (const Opened& o)
    {
        const auto& g = o.shot.geometry;
        const auto& editor = o.shot.editor.area;
        EXPECT_TRUE (o.bigEnough) << "the plug-in window is " << g.getWidth() << "x" << g.getHeight() << ", less than the editor's "
                                  << layout.windowWidth << "x" << layout.windowHeight << "; the editor's own window in it is "
                                  << editor.toString();
        EXPECT_EQ (editor.getWidth(), layout.windowWidth) << "the editor's window is " << editor.toString();
        EXPECT_EQ (editor.getHeight(), layout.windowHeight) << "the editor's window is " << editor.toString();
        EXPECT_TRUE (g.withZeroOrigin().contains (editor))
            << "the editor's window " << editor.toString() << " reaches out of the plug-in window " << g.toString();
        EXPECT_EQ (o.difference, "") << "the editor as drawn in the plug-in window " << g.toString();
        if (o.window != 0 && ! (o.bigEnough && o.difference.isEmpty()))
            std::cout << "The plug-in window's tree:\n" << o.shot.tree << std::endl;
    }

    // Works the editor in Ardour's GUI on a copy of the session (workTheEditorInArdour). A run
    // whose host lost its JACK server (as the headless runs see it happen under load, the host's
    // client garbling its own requests) says nothing of the plug-in: what it found is set aside
    // and the run made again on a fresh copy, up to three runs.
    void workTheEditorInArdourUntilTheHostGetsThrough (const juce::File& sessionDir, bool likeReference)
    {
        constexpr int maxRuns = 3;
        for (int run = 0; run < maxRuns; ++run)
        {
            const auto folder = root.getChildFile ("gui-run-" + juce::String (run));
            const auto copy = folder.getChildFile (sessionDir.getFileName());
            ASSERT_TRUE (sessionDir.copyDirectoryTo (copy));
            ::testing::TestPartResultArray found;
            {
                const ::testing::ScopedFakeTestPartResultReporter setAside (
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &found);
                workTheEditorInArdour (copy.getChildFile (sessionDir.getFileName() + ".ardour"), likeReference, folder);
            }
            const bool lostServer = folder.getChildFile ("gui.log").loadFileAsString().contains ("JACK HALTED");
            if (lostServer && found.size() > 0 && run + 1 < maxRuns)
            {
                std::cout << shotPrefix << ": Ardour lost its JACK server in run " << run << ", run again" << std::endl;
                continue;
            }
            for (int i = 0; i < found.size(); ++i)
            {
                const auto& failure = found.GetTestPartResult (i);
                ADD_FAILURE_AT (failure.file_name() != nullptr ? failure.file_name() : __FILE__, failure.line_number())
                    << failure.message() << (lostServer ? "\n(Ardour lost its JACK server in every run)" : "");
            }
            return;
        }
    }

    // Opens the session in Ardour's GUI and works the instrument's editor as a musician does.
    // `likeReference`: a fresh instance, whose editor must look as the reviewed picture
    // (tests/plugin/references/popout.png); otherwise as its page files say. The run's files go
    // to the folder.
    void workTheEditorInArdour (const juce::File& sessionFile, bool likeReference, const juce::File& folder)
    {
        const auto began = std::chrono::steady_clock::now();
        const auto talk = folder.getChildFile ("talk");
        ASSERT_TRUE (talk.createDirectory().wasOk());
        ardourgui::ArdourGuiDriver driver (home, talk, stepLimitMs());
        const auto prepared = driver.prepareHome (juce::File (ORRINVALE_ARDOUR_SCRIPTS "/gui-hook.lua"));
        ASSERT_TRUE (prepared.isEmpty()) << prepared;
        const auto reference = juce::ImageFileFormat::loadFrom (juce::File (ORRINVALE_EDITOR_REFERENCES).getChildFile ("popout.png"))
                                   .convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (reference.isValid());
        const auto looksRight = [&] (const juce::Image& editor)
        { return likeReference ? xwindow::compareWithReference (editor, reference) : pageexpect::differencesFromThePage (editor, layout); };

        auto jack = startJack (folder.getFileName());
        ASSERT_NE (jack, nullptr);
        const auto log = folder.getChildFile ("gui.log");
        // On the test's display, where the headless runs name none.
        auto env = environment ({ { "ORV_GUI_DIR", talk.getFullPathName().toStdString() } });
        env["DISPLAY"] = std::getenv ("DISPLAY");
        Child ardour ({ "ardour", "--no-splash", "--name", clientName ("gui"), sessionFile.getFullPathName() }, env, log);
        // Ardour on its JACK server: a host that lost its server would only be waited for.
        const auto running = [&] { return ardour.isRunning() && ! log.loadFileAsString().contains ("JACK HALTED"); };
        driver.watch (running);
        const auto said = [&]
        { return "\nArdour's output (" + log.getFullPathName() + "):\n" + log.loadFileAsString().getLastCharacters (4000); };
        ASSERT_TRUE (running()) << said();

        // The session's window, the host's control of Cutoff as the GUI holds it, the mixer.
        ASSERT_TRUE (driver.waitForSessionWindow()) << "Ardour's window for the session never showed" << said();
        juce::String error;
        const auto before = driver.ask ("GET", error);
        ASSERT_TRUE (before.has_value()) << error << said();
        const auto cutoff = std::find_if (before->begin(), before->end(), [] (const auto& p) { return p.label == "Cutoff"; });
        ASSERT_NE (cutoff, before->end()) << "the host lists no control \"Cutoff\"";
        const auto cutoffBefore = *cutoff;
        keep (driver.showMixer(), "mixer");
        ASSERT_TRUE (driver.foundPluginEntry()) << "no plug-in entry over a fader in the mixer" << said();

        const auto first = openFromTheMixer (driver, looksRight, "first-open");
        ASSERT_NE (first.window, 0u) << "no plug-in window opened on a double-click on its entry" << said();
        {
            SCOPED_TRACE ("opened from the mixer strip");
            expectWhole (first);
        }
        const bool whole = first.bigEnough && first.difference.isEmpty();

        // A knob dragged in the editor moves the host's control of its parameter; the host's
        // control set elsewhere and back turns the knob there and back. Worked only on an editor
        // shown whole: the knob of one that is not lies nowhere a hand can reach.
        const auto* cell = pageexpect::widgetBinding (layout, { "Parameter/Named/Cutoff", "Parameter 9" });
        const auto* knob = cell != nullptr ? pageexpect::findInside (layout, *cell, { "GuiKnob" }) : nullptr;
        EXPECT_NE (knob, nullptr) << "no Cutoff knob on the page";
        if (whole && knob != nullptr)
        {
            const auto area = knob->region;
            const bool up = cutoffBefore.value <= 0.5;
            const int distance = std::max (30, area.getHeight()) * (up ? -1 : 1);
            EXPECT_TRUE (driver.drag (first.shot.editor, area.getCentre(), area.getCentre() + juce::Point<int> (0, distance)));
            const auto index = (size_t) cutoffBefore.index;
            std::optional<std::vector<ardourgui::HostParameter>> after;
            xwindow::pumpUntil (
                [&]
                {
                    after = driver.ask ("GET", error);
                    return ! after || (after->size() > index && (*after)[index].value != cutoffBefore.value);
                },
                stepLimitMs());
            ASSERT_TRUE (after.has_value()) << error << said();
            ASSERT_GT (after->size(), index);
            if (up)
                EXPECT_GT ((*after)[index].value, cutoffBefore.value) << "dragged up, the host's control of Cutoff did not rise";
            else
                EXPECT_LT ((*after)[index].value, cutoffBefore.value) << "dragged down, the host's control of Cutoff did not fall";

            keep (driver.shoot (first.window).editorPixels, "after-drag-editor");

            // The host's control set far away turns the knob; set back, the knob is as first
            // shown, give or take its anti-aliasing. (How far a drag turns it depends on how the
            // pointer's events come in: the host's value is what it is to follow.)
            auto knobAsFirst = [&] (const ardourgui::PluginWindowShot& shot)
            {
                const auto& look = first.shot.editorPixels;
                return shot.editorPixels.isValid() && shot.editorPixels.getBounds() == look.getBounds()
                       && xwindow::differingPixels (shot.editorPixels, look, area, 24) <= area.getWidth() * area.getHeight() / 50;
            };
            auto setCutoff = [&] (double value, bool asFirst, const juce::String& name)
            {
                const auto set = driver.ask ("SET\t" + juce::String (cutoffBefore.index) + "\t" + numberText (value), error);
                ASSERT_TRUE (set.has_value()) << error << said();
                ASSERT_GT (set->size(), index);
                EXPECT_NEAR ((*set)[index].value, value, shownTolerance);
                ardourgui::PluginWindowShot now;
                EXPECT_TRUE (xwindow::pumpUntil ([&] { return knobAsFirst (now = driver.shoot (first.window)) == asFirst || ! running(); },
                                                 stepLimitMs()))
                    << "the knob did not follow the host's control set to " << value;
                keep (now.editorPixels, name);
            };
            const double farAway = cutoffBefore.value > 0.5 ? cutoffBefore.value - 0.5 : cutoffBefore.value + 0.5;
            setCutoff (farAway, false, "set-far-editor");
            setCutoff (cutoffBefore.value, true, "set-back-editor");
        }

        // Closed from the window manager, as a user closes a window, and opened again.
        if (whole)
        {
            EXPECT_TRUE (driver.close (first.window)) << "the plug-in window did not close" << said();
            const auto again = openFromTheMixer (driver, looksRight, "second-open");
            ASSERT_NE (again.window, 0u) << "no plug-in window opened on a second double-click" << said();
            SCOPED_TRACE ("opened again");
            expectWhole (again);
        }
        const double editorSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();

        // Quit from the keyboard, the host's question about unsaved changes answered.
        ASSERT_TRUE (running()) << said();
        driver.quit();
        const auto quit = ardour.wait (stepLimitMs() / 1000.0);
        EXPECT_FALSE (quit.timedOut) << "Ardour did not quit" << said();
        EXPECT_FALSE (quit.signalled) << "Ardour ended by signal " << quit.signal << said();
        EXPECT_EQ (quit.exitCode, 0) << said();
        jack->stop (SIGTERM);
        std::cout << shotPrefix << " in Ardour's GUI: " << editorSeconds << " s to the editor's last check, "
                  << std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count() << " s with the quit" << std::endl;
    }

    pageexpect::PageLayout layout;
    juce::String shotPrefix;
    juce::StringArray shots;
};

TEST_P (ArdourGui, EditorOpensWholeFromTheMixerStrip)
{
    const PluginUnderTest instrument { "Orrinvale", true };
    scan (instrument);
    if (HasFailure())
        return;
    shotPrefix = GetParam().label;
    const auto dir = root.getChildFile ("template").getChildFile ("gui");
    ASSERT_TRUE (createTracks (dir, { trackSpec ("Synth", "Orrinvale", GetParam().ardourType) }, "create-gui"));
    workTheEditorInArdourUntilTheHostGetsThrough (dir, true);
}

// The session an earlier build saved (saved/README.md), opened in the GUI the same way: its
// editor shows the program and edits it holds, so it is judged by the page files alone.
class ArdourGuiEarlierSession : public ArdourGui
{
};

TEST_P (ArdourGuiEarlierSession, EditorOpensWholeFromTheMixerStrip)
{
    const PluginUnderTest instrument { "Orrinvale", true };
    scan (instrument);
    if (HasFailure())
        return;
    shotPrefix = juce::String ("earlier-") + GetParam().label;
    const auto dir = root.getChildFile ("template").getChildFile ("earlier");
    ASSERT_TRUE (dir.createDirectory().wasOk());
    ASSERT_TRUE (juce::File (ORRINVALE_ARDOUR_SCRIPTS "/saved/earlier-build.ardour").copyFileTo (dir.getChildFile ("earlier.ardour")));
    workTheEditorInArdourUntilTheHostGetsThrough (dir, false);
}

INSTANTIATE_TEST_SUITE_P (ArdourGui, ArdourGui, ::testing::Values (FormatUnderTest { "VST3", "VST3" }, FormatUnderTest { "VST2", "LXVST" }),
                          [] (const auto& info) { return std::string (info.param.label); });
INSTANTIATE_TEST_SUITE_P (ArdourGui3, ArdourGuiEarlierSession, ::testing::Values (FormatUnderTest { "VST3", "VST3" }),
                          [] (const auto& info) { return std::string (info.param.label); });

INSTANTIATE_TEST_SUITE_P (Ardour3, ArdourEarlierSession, ::testing::Values (FormatUnderTest { "VST3", "VST3" }),
                          [] (const auto& info) { return std::string (info.param.label); });

INSTANTIATE_TEST_SUITE_P (Ardour, ArdourSession,
                          ::testing::Values (FormatUnderTest { "VST3", "VST3" }, FormatUnderTest { "VST2", "LXVST" }),
                          [] (const auto& info) { return std::string (info.param.label); });
