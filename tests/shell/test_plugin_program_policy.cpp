// The program decision as a table of facts, and the host profile each instance chooses.
#include "WatchedWord.h"

#include "shell/ProgramPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
using Asker = ProgramAsker;
using Outcome = ProgramAskOutcome;

// What came before an ask.
struct Before
{
    bool withinGuard = false;
    bool outsideList = false;
    bool restore = false;        // a host's restore, no program loaded since
    bool ofProgram = false;      // the ask is for the program it left current
    bool hostAsked = false;      // the host asked since it
    bool block = false;          // a block began since it
    bool afterAsk = false;       // it came right after the host's ask for the program it restored
    bool controllerEcho = false; // the ask is a VST3 controller's own set of its program parameter
    bool programShown = false;   // the ask is for the current program
};

// The record's blockBegan, with `between` run after the block's read of the word and before its
// write.
template <typename Record>
void blockBeganWith (Record& record, const std::function<void()>& between)
{
    WatchedWord::Hook hook = [&] (std::uint64_t)
    {
        WatchedWord::afterLoad = nullptr;
        between();
    };
    WatchedWord::afterLoad = &hook;
    record.blockBegan();
    WatchedWord::afterLoad = nullptr;
}

ProgramAskFacts factsOf (Asker asker, const Before& b)
{
    ProgramAskFacts f;
    f.asker = asker;
    f.inList = ! b.outsideList;
    f.withinGuard = b.withinGuard;
    f.afterHostRestore = b.restore;
    f.asksProgramRestoreLeft = b.ofProgram;
    f.hostAskedSinceRestore = b.hostAsked;
    f.blockSinceRestore = b.block;
    f.restoreFollowedHostsAsk = b.afterAsk;
    f.controllerEcho = b.controllerEcho;
    f.asksProgramShown = b.programShown;
    return f;
}

TEST (ProgramPolicy, DecidesFromWhoAsksWhatCameBeforeAndTheHostsProfile)
{
    struct Row
    {
        const char* what;
        Asker asker;
        Before before;
        Outcome plainHost;   // HostProfile::none
        Outcome resendsPort; // HostProfile::resendsPortProgram
    };
    const Before echo { false, false, true, true };
    const auto with = [] (Before b, bool Before::*fact)
    {
        b.*fact = true;
        return b;
    };
    const Before shownEcho = with (with ({}, &Before::controllerEcho), &Before::programShown);

    const Row rows[] = {
        { "construction", Asker::construction, {}, Outcome::loadsUnguarded, Outcome::loadsUnguarded },
        { "construction within the guard", Asker::construction, with ({}, &Before::withinGuard), Outcome::loadsUnguarded,
          Outcome::loadsUnguarded },
        { "a host, nothing before", Asker::host, {}, Outcome::loads, Outcome::loads },
        { "the editor, nothing before", Asker::editor, {}, Outcome::loads, Outcome::loads },
        { "a host within the guard", Asker::host, with ({}, &Before::withinGuard), Outcome::dropped, Outcome::dropped },
        { "the editor within the guard", Asker::editor, with ({}, &Before::withinGuard), Outcome::dropped, Outcome::dropped },
        { "a host's echo within the guard", Asker::host, with (echo, &Before::withinGuard), Outcome::dropped, Outcome::dropped },
        { "a host, outside the list", Asker::host, with ({}, &Before::outsideList), Outcome::startsGuard, Outcome::startsGuard },
        { "the editor, outside the list", Asker::editor, with ({}, &Before::outsideList), Outcome::startsGuard, Outcome::startsGuard },
        { "a host, outside the list, after a restore", Asker::host, with ({ false, false, true }, &Before::outsideList),
          Outcome::startsGuard, Outcome::startsGuard },
        { "a host's echo of its restore", Asker::host, echo, Outcome::keepsRestored, Outcome::keepsRestored },
        { "a host, another program after its restore", Asker::host, { false, false, true }, Outcome::loads, Outcome::loads },
        { "the editor, the restored program", Asker::editor, echo, Outcome::loads, Outcome::loads },
        { "a host, the restored program, having asked since", Asker::host, with (echo, &Before::hostAsked), Outcome::loads,
          Outcome::keepsRestored },
        { "a host, the restored program, a block since", Asker::host, with (echo, &Before::block), Outcome::loads, Outcome::keepsRestored },
        { "a host, the restored program, restored right after its ask for it", Asker::host, with (echo, &Before::afterAsk), Outcome::loads,
          Outcome::keepsRestored },
        // No restore since a program loaded: nothing else counts.
        { "a host, no restore", Asker::host, { false, false, false, true, false, false, false }, Outcome::loads, Outcome::loads },
        { "a host, the program shown", Asker::host, with ({}, &Before::programShown), Outcome::loads, Outcome::loads },
        { "a host's echo of its restore, the program shown", Asker::host, with (echo, &Before::programShown), Outcome::keepsRestored,
          Outcome::keepsRestored },
        // A VST3 controller's own echo, which its wrapper passes on as the host's set: of the
        // program shown it asks nothing, whatever came before; of another program it is the
        // host's ask.
        { "the VST3 controller's echo of the program shown", Asker::host, shownEcho, Outcome::ignored, Outcome::ignored },
        { "the VST3 controller's echo of the program shown, within the guard", Asker::host, with (shownEcho, &Before::withinGuard),
          Outcome::ignored, Outcome::ignored },
        { "the VST3 controller's echo of the restored program", Asker::host,
          with (with (echo, &Before::controllerEcho), &Before::programShown), Outcome::ignored, Outcome::ignored },
        { "the VST3 controller's echo of the restored program, a block since", Asker::host,
          with (with (with (echo, &Before::block), &Before::controllerEcho), &Before::programShown), Outcome::ignored, Outcome::ignored },
        { "the VST3 controller's echo of another program", Asker::host, with ({}, &Before::controllerEcho), Outcome::loads,
          Outcome::loads },
        { "the VST3 controller's echo of another program, within the guard", Asker::host,
          with (with ({}, &Before::controllerEcho), &Before::withinGuard), Outcome::dropped, Outcome::dropped },
        { "the VST3 controller's echo of another program after a restore", Asker::host,
          with ({ false, false, true }, &Before::controllerEcho), Outcome::loads, Outcome::loads },
    };

    for (const auto& row : rows)
    {
        const auto facts = factsOf (row.asker, row.before);
        EXPECT_EQ (decideProgramAsk (facts, HostProfile::none), row.plainHost) << row.what;
        EXPECT_EQ (decideProgramAsk (facts, HostProfile::resendsPortProgram), row.resendsPort) << row.what;
    }
}

// What the record of the host's last restore tells an ask: a restore, the host's asks, the
// blocks after it, until a program loads.
TEST (ProgramPolicy, TheRestoreRecordTellsWhatCameSinceTheRestore)
{
    HostRestoreRecord record;
    ProgramAskFacts facts;
    // An ask the policy takes for one (any outcome but ignored), which the record notes.
    const auto anAsk = [] (const ProgramAskFacts&) { return Outcome::loads; };
    record.hostAsks (facts, 3, anAsk);
    EXPECT_FALSE (facts.afterHostRestore) << "no restore yet";
    EXPECT_FALSE (facts.hostAskedSinceRestore);

    record.restored (3, true);
    record.otherAsks (facts, 3);
    EXPECT_TRUE (facts.afterHostRestore);
    EXPECT_TRUE (facts.asksProgramRestoreLeft);
    EXPECT_TRUE (facts.restoreFollowedHostsAsk);
    EXPECT_FALSE (facts.hostAskedSinceRestore);
    record.otherAsks (facts, 2);
    EXPECT_FALSE (facts.asksProgramRestoreLeft);
    EXPECT_FALSE (facts.hostAskedSinceRestore) << "the editor's ask is no host's";

    record.hostAsks (facts, 3, anAsk);
    EXPECT_FALSE (facts.hostAskedSinceRestore) << "this ask is not counted";
    record.hostAsks (facts, 3, anAsk);
    EXPECT_TRUE (facts.hostAskedSinceRestore);
    EXPECT_FALSE (facts.blockSinceRestore);
    record.blockBegan();
    record.blockBegan();
    record.otherAsks (facts, 3);
    EXPECT_TRUE (facts.blockSinceRestore);

    record.restored (0, false);
    record.otherAsks (facts, 0);
    EXPECT_TRUE (facts.asksProgramRestoreLeft);
    EXPECT_FALSE (facts.hostAskedSinceRestore) << "a restore starts again";
    EXPECT_FALSE (facts.blockSinceRestore);
    EXPECT_FALSE (facts.restoreFollowedHostsAsk);

    record.programLoaded();
    record.blockBegan();
    record.hostAsks (facts, 0, anAsk);
    EXPECT_FALSE (facts.afterHostRestore);
    EXPECT_FALSE (facts.asksProgramRestoreLeft);
    EXPECT_FALSE (facts.blockSinceRestore);
}

// An ask decided to be none (a VST3 controller's echo of the program shown) is not noted as the
// host's: the host's echo of its restore after it is still that echo. Any other outcome is noted,
// and decided from the facts before it.
TEST (ProgramPolicy, TheRestoreRecordNotesNoAskThatWasNone)
{
    HostRestoreRecord record;
    record.restored (3, false);
    ProgramAskFacts facts;
    bool hostAskedWhenDecided = true;
    const auto decideAs = [&] (Outcome outcome)
    {
        return [&hostAskedWhenDecided, outcome] (const ProgramAskFacts& f)
        {
            hostAskedWhenDecided = f.hostAskedSinceRestore;
            return outcome;
        };
    };

    EXPECT_EQ (record.hostAsks (facts, 3, decideAs (Outcome::ignored)), Outcome::ignored);
    EXPECT_FALSE (hostAskedWhenDecided);
    EXPECT_EQ (record.hostAsks (facts, 3, decideAs (Outcome::keepsRestored)), Outcome::keepsRestored);
    EXPECT_FALSE (hostAskedWhenDecided) << "the ask before was none";
    EXPECT_EQ (record.hostAsks (facts, 3, decideAs (Outcome::loads)), Outcome::loads);
    EXPECT_TRUE (hostAskedWhenDecided);
}

// A block marks the restore it read at its start, never one that lands while it marks: the host's
// echo of that restore is still to come and keeps it. Each case acts between the block's read of
// the record and its write, after a restore of program 3 that nothing has marked yet.
TEST (ProgramPolicy, ABlockMarksOnlyTheRestoreItRead)
{
    struct Case
    {
        const char* between;
        std::function<void (WatchedRestoreRecord&)> act;
        bool blockSinceRestore;
        int restoredProgram; // the program the record's restore left current; -1: no restore
    };
    const auto restore = [] (int program) { return [program] (WatchedRestoreRecord& r) { r.restored (program, false); }; };
    const Case cases[] = {
        { "nothing", [] (WatchedRestoreRecord&) {}, true, 3 },
        { "a restore of another program", restore (5), false, 5 },
        { "the same restore again", restore (3), false, 3 },
        { "the host's ask for another program",
          [] (WatchedRestoreRecord& r)
          {
              ProgramAskFacts f;
              r.hostAsks (f, 4, [] (const ProgramAskFacts&) { return Outcome::dropped; });
          },
          true, 3 },
        { "a program loaded", [] (WatchedRestoreRecord& r) { r.programLoaded(); }, false, -1 },
        { "a program loaded, then the same restore",
          [] (WatchedRestoreRecord& r)
          {
              r.programLoaded();
              r.restored (3, false);
          },
          false, 3 },
    };

    for (const auto& c : cases)
    {
        WatchedRestoreRecord record;
        record.restored (3, false);
        blockBeganWith (record, [&] { c.act (record); });

        ProgramAskFacts facts;
        const auto program = c.restoredProgram < 0 ? 3 : c.restoredProgram;
        record.otherAsks (facts, program);
        EXPECT_EQ (facts.afterHostRestore, c.restoredProgram >= 0) << c.between;
        EXPECT_EQ (facts.asksProgramRestoreLeft, c.restoredProgram >= 0) << c.between;
        EXPECT_EQ (facts.blockSinceRestore, c.blockSinceRestore) << c.between;

        // The host's ask for the program restored: its echo while no block has marked the
        // restore, else a pick.
        const bool echo = c.restoredProgram >= 0 && ! c.blockSinceRestore;
        EXPECT_EQ (record.hostAsks (facts, program, [] (const ProgramAskFacts& f) { return decideProgramAsk (f, HostProfile::none); }),
                   echo ? Outcome::keepsRestored : Outcome::loads)
            << c.between;

        // The next block marks the restore, whatever came before.
        record.blockBegan();
        record.otherAsks (facts, program);
        EXPECT_EQ (facts.blockSinceRestore, c.restoredProgram >= 0) << c.between;
    }
}

// A block forgets the host's ask it read at its start, never one that lands while it forgets: a
// restore right after that ask still follows it. Each case acts between the block's read of the
// record and its write, after the host's ask for program 3.
TEST (ProgramPolicy, ABlockForgetsOnlyTheHostsAskItRead)
{
    struct Case
    {
        const char* between;
        std::function<void (WatchedAskRecord&)> act;
        std::optional<int> askTheRestoreFollows;
    };
    const auto ask = [] (int program) { return [program] (WatchedAskRecord& r) { r.hostAsked (program); }; };
    const Case cases[] = {
        { "nothing", [] (WatchedAskRecord&) {}, std::nullopt },
        { "the host's ask for the same program again", ask (3), 3 },
        { "the host's ask for another program", ask (5), 5 },
        { "the editor's pick", [] (WatchedAskRecord& r) { r.forget(); }, std::nullopt },
        { "a restore, then the host's ask for the same program",
          [] (WatchedAskRecord& r)
          {
              EXPECT_EQ (r.takeForRestore(), 3);
              r.hostAsked (3);
          },
          3 },
        { "the host's echo, then its ask for the same program",
          [] (WatchedAskRecord& r)
          {
              r.forget();
              r.hostAsked (3);
          },
          3 },
    };

    for (const auto& c : cases)
    {
        WatchedAskRecord record;
        record.hostAsked (3);
        blockBeganWith (record, [&] { c.act (record); });

        EXPECT_EQ (record.takeForRestore(), c.askTheRestoreFollows) << c.between;
    }
}

TEST (ProgramPolicy, TheProfileIsTheOneNamedElseTheExecutables)
{
    struct Case
    {
        const char* named;
        const char* hostPath;
        HostProfile expected;
    };
    const Case cases[] = {
        { "", "", HostProfile::none },
        { "", "/usr/bin/muse", HostProfile::resendsPortProgram },
        { "", "/opt/MusE/bin/MusE", HostProfile::resendsPortProgram },
        { "", "/usr/local/bin/muse.bin", HostProfile::resendsPortProgram },
        { "", "/usr/bin/musescore", HostProfile::none },
        { "", "/home/muse/bin/ardour", HostProfile::none },
        { "", "muse", HostProfile::resendsPortProgram },
        { "none", "/usr/bin/muse", HostProfile::none },
        { " NONE\n", "/usr/bin/muse", HostProfile::none },
        { "resends-port-program", "/usr/bin/ardour", HostProfile::resendsPortProgram },
        { "Resends-Port-Program ", "", HostProfile::resendsPortProgram },
        { "muse", "/usr/bin/ardour", HostProfile::none },
        { "resends port program", "/usr/bin/muse", HostProfile::resendsPortProgram },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseHostProfile (c.named, c.hostPath), c.expected) << "'" << c.named << "', " << c.hostPath;

    for (const auto profile : { HostProfile::none, HostProfile::resendsPortProgram })
        EXPECT_EQ (hostProfileNamed (getHostProfileName (profile)), profile);
}

} // namespace
