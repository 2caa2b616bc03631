#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

// Whether an ask for a program loads it: each ask is put as facts (who asks, which program, what
// came just before) in one place (AudioPluginInstanceWithPresets::decideAsk), and
// decideProgramAsk decides from those facts and the host's profile alone.

enum class ProgramAsker
{
    construction, // once the whole processor exists: program 0
    host,         // setCurrentProgram, programParameterSet: a host's call, on any thread
    editor        // pickProgram: a musician's pick in the editor
};

// How a host treats the instrument's programs around a restore. Chosen once per instance
// (chooseHostProfile).
enum class HostProfile
{
    // Echoes its own record of the program once, as part of restoring: its first ask after the
    // restore, before it plays. A host that asks for its program and then restores the state sends
    // no echo.
    none,
    // Keeps a program of its own for the instrument's port and sends it again after it restored a
    // song's state and whenever it sets the port up, blocks or not: every ask for the restored
    // program until a program loads is the echo.
    resendsPortProgram
};

struct ProgramAskFacts
{
    ProgramAsker asker = ProgramAsker::host;
    bool inList = true;       // the index names a program of the list
    bool withinGuard = false; // an accepted change was programChangeGuardMs ago or less

    // The host's last restore, while no program has loaded since it; all false otherwise.
    bool afterHostRestore = false;
    bool asksProgramRestoreLeft = false; // the program asked is the one that restore left current
    bool hostAskedSinceRestore = false;  // the host asked for a program since (this ask not counted)
    bool blockSinceRestore = false;      // a block began since
    // The restore came right after the host's ask for the program it restored, an ask that was
    // no echo, with no block, restore or editor pick between: the host restores its program, then
    // the state.
    bool restoreFollowedHostsAsk = false;

    // A VST3 controller's own set of its program parameter, which its wrapper passes on as the
    // host's (asker: host): the values the controller hands its parameters when given a state,
    // and what a host sets from inside the controller's own calls into it (the value just told).
    bool controllerEcho = false;
    bool asksProgramShown = false; // the program asked is the current one
};

enum class ProgramAskOutcome
{
    loads,          // the preset is loaded and becomes the current program
    loadsUnguarded, // loads, and starts no guard: nobody asked, so no ask repeats it
    keepsRestored,  // the host's echo: the state it restored stays as it is
    dropped,        // nothing happens, the guard stays where it was
    startsGuard,    // nothing is loaded (no such program), the guard starts
    ignored         // no ask at all: nothing happens, and nothing notes it (no host's ask, no call)
};

// The host's last restore and what has come since, until a program loads: one word, so that an
// ask reads it whole whichever threads restore, ask and play meanwhile, and each operation reads,
// decides and writes it in one step. Lock-free on any thread. Word: std::atomic<std::uint64_t>, or
// what behaves as one (a test's, which can act between a read and the write after it).
template <typename Word>
class BasicHostRestoreRecord
{
public:
    // A host restored a state that left programLeftCurrent current; followedHostsAsk: see
    // ProgramAskFacts::restoreFollowedHostsAsk.
    void restored (int programLeftCurrent, bool followedHostsAsk) noexcept
    {
        const auto facts = present | (followedHostsAsk ? followedAsk : 0) | (std::uint32_t) programLeftCurrent;
        auto w = word.load();
        while (! word.compare_exchange_weak (w, ((w + firstRestore) & restoreCount) | facts))
        {
        }
    }
    // The host asks for a program: the facts as they were before this ask, decided (`decide`) in
    // the same step as the ask is noted, and not noted where it is decided to be no ask
    // (ProgramAskOutcome::ignored).
    template <typename Decide>
    ProgramAskOutcome hostAsks (ProgramAskFacts& facts, int index, Decide&& decide) noexcept
    {
        auto w = word.load();
        for (;;)
        {
            fill (facts, index, w);
            const auto outcome = decide (std::as_const (facts));
            if (outcome == ProgramAskOutcome::ignored || word.compare_exchange_weak (w, w | hostAsked))
                return outcome;
        }
    }
    // Anyone else asks.
    void otherAsks (ProgramAskFacts& facts, int index) const noexcept { fill (facts, index, word.load()); }
    // The audio thread, at each block's start. It marks the restore it read there and no later
    // one: a restore landing while it marks came after the block began, and the host's echo of
    // it is still to come. Never waits: it tries again only while that restore's word changes.
    void blockBegan() noexcept
    {
        auto w = word.load (std::memory_order_relaxed);
        const auto restoreRead = w & restoreCount;
        while ((w & present) != 0 && (w & blockPlayed) == 0 && (w & restoreCount) == restoreRead)
            if (word.compare_exchange_weak (w, w | blockPlayed, std::memory_order_relaxed))
                return;
    }
    // Keeps the count of restores, so that a block that read the restore before cannot mark a
    // restore after it that left the same facts.
    void programLoaded() noexcept { word.fetch_and (restoreCount); }

private:
    static constexpr std::uint64_t present = std::uint64_t (1) << 32;
    static constexpr std::uint64_t hostAsked = std::uint64_t (1) << 33;
    static constexpr std::uint64_t blockPlayed = std::uint64_t (1) << 34;
    static constexpr std::uint64_t followedAsk = std::uint64_t (1) << 35;
    // The restores so far, wrapping: the word's top bits.
    static constexpr std::uint64_t firstRestore = std::uint64_t (1) << 36;
    static constexpr std::uint64_t restoreCount = ~(firstRestore - 1);

    static void fill (ProgramAskFacts& facts, int index, std::uint64_t w) noexcept
    {
        facts.afterHostRestore = (w & present) != 0;
        facts.asksProgramRestoreLeft = facts.afterHostRestore && (std::uint32_t) w == (std::uint32_t) index;
        facts.hostAskedSinceRestore = facts.afterHostRestore && (w & hostAsked) != 0;
        facts.blockSinceRestore = facts.afterHostRestore && (w & blockPlayed) != 0;
        facts.restoreFollowedHostsAsk = facts.afterHostRestore && (w & followedAsk) != 0;
    }

    Word word { 0 };
};

using HostRestoreRecord = BasicHostRestoreRecord<std::atomic<std::uint64_t>>;

// The program of the host's last ask that was no echo, until its next restore, the editor's pick or
// a block: a restore of that program right after it is the host restoring its program, then the
// state. One word, the program and a count of the asks, so that a block forgets only the ask it
// read: one the host makes while the block begins, even for the same program, comes after that
// block. Lock-free on any thread. Word: as BasicHostRestoreRecord's.
template <typename Word>
class BasicHostAskRecord
{
public:
    void hostAsked (int program) noexcept
    {
        auto w = word.load();
        while (! word.compare_exchange_weak (w, nextAsk (w) | present | (std::uint32_t) program))
        {
        }
    }
    // The editor's pick, the host's echo: a restore after them follows no ask.
    void forget() noexcept { word.fetch_and (askCount); }
    // A host's restore: the program of the ask it follows, if any; forgotten from now on.
    std::optional<int> takeForRestore() noexcept
    {
        const auto w = word.fetch_and (askCount);
        return (w & present) != 0 ? std::optional<int> ((int) (std::uint32_t) w) : std::nullopt;
    }
    // The audio thread, at each block's start. Never waits: one try, which fails only where the
    // word changed since it read it, when what it read is no longer the host's last ask.
    void blockBegan() noexcept
    {
        auto w = word.load (std::memory_order_relaxed);
        if ((w & present) != 0)
            word.compare_exchange_strong (w, w & askCount, std::memory_order_relaxed);
    }

private:
    static constexpr std::uint64_t present = std::uint64_t (1) << 32;
    // The asks so far, wrapping: the word's top bits.
    static constexpr std::uint64_t firstAsk = std::uint64_t (1) << 33;
    static constexpr std::uint64_t askCount = ~(firstAsk - 1);

    static std::uint64_t nextAsk (std::uint64_t w) noexcept { return (w + firstAsk) & askCount; }

    Word word { 0 };
};

using HostAskRecord = BasicHostAskRecord<std::atomic<std::uint64_t>>;

ProgramAskOutcome decideProgramAsk (const ProgramAskFacts& facts, HostProfile profile) noexcept;

// The environment variable that chooses a profile by its name, over the choice by the host's
// executable.
inline constexpr const char* hostProfileVariable = "ORRINVALE_HOST_PROFILE";

// "none" or "resends-port-program", in any case, blanks around it ignored; nothing otherwise.
std::optional<HostProfile> hostProfileNamed (const juce::String& name);
const char* getHostProfileName (HostProfile profile) noexcept;

// The profile a user named (the variable's value), else the one the host's executable is known
// to need: the executable "muse" (any extension, any case) resends its port's program.
HostProfile chooseHostProfile (const juce::String& named, const juce::String& hostPath);
