/*
 * Plays a host's part against the built instrument and compares two views of its parameters: the
 * values decoded from a saved state, and the values the host was shown. The VST3 and VST2
 * overloads take the same path: pick programs, restore a state, set a value off its grid, and poll
 * through the caller's waitFor until both views agree. What was told from inside the host's calls
 * gathers in its watch meanwhile and is judged at the end of the run. The remaining functions
 * stand apart from that path: the questions a host asks while answering a notification, calls made
 * with allocation failing, and unloading.
 */
#include "tests/plugin/HostCallChecks.h"

#include "shell/AudioPluginInstanceExtended.h"
#include "shell/AudioPluginInstanceWithPresets.h"
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/StateChunk.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace hostcalls
{
void expectNothingToldInsideItsCalls (const rawhost::HostCallWatch& watch)
{
    for (const auto& call : watch.notificationsInsideCalls())
        ADD_FAILURE() << call;
}

// Asks for a new state at each call, so a condition polled with it compares against what the
// instrument holds at that moment.
std::vector<float> stateValues (rawhost::Vst3Host& host)
{
    const auto state = host.getState();
    return statechunk::payloadValues (juce::MemoryBlock (state.data(), state.size()));
}

bool showsTheState (rawhost::Vst3Host& host)
{
    const auto state = stateValues (host);
    // Checked before the loop indexes either list: a state of another length, or too few parameter
    // ids, counts as not shown yet, and a polling caller simply tries again.
    if ((int) state.size() != statechunk::numParameters || (int) host.parameterIds.size() < statechunk::numParameters)
        return false;
    // Parameter i of the host is matched with value i of the state, exactly and without a
    // tolerance; the host's value is narrowed to float first, because the state's values are
    // floats.
    for (int i = 0; i < statechunk::numParameters; ++i)
        if ((float) host.shownValue ((size_t) i) != state[(size_t) i])
            return false;
    return true;
}

void expectProgramsListedOnce (rawhost::Vst3Host& host, const char* when)
{
    SCOPED_TRACE (when);
    std::set<std::string> names;
    for (int i = 0; i < host.programCount(); ++i)
    {
        const auto name = host.programName (i);
        EXPECT_FALSE (name.empty()) << i;
        EXPECT_TRUE (names.insert (name).second) << name << " is listed twice";
    }
}

void paceProgramChange (const std::chrono::steady_clock::time_point& last)
{
    // A deadline counted from the last change, not a fixed pause: time already spent waiting for
    // values counts towards it, and once it has passed this returns at once.
    std::this_thread::sleep_until (last + std::chrono::milliseconds (AudioPluginInstanceWithPresets::programChangeGuardMs + 10));
}

void expectTheHostToldAfterItsCalls (rawhost::Vst3Host& host, const WaitFor& waitFor)
{
    // The run picks programs up to index 3, so it needs at least four.
    ASSERT_GE (host.programCount(), 4);
    ASSERT_TRUE (waitFor ([&] { return showsTheState (host); }));
    expectProgramsListedOnce (host, "at first");

    // The demo content's presets: "Winds-Tape-Flute", "Choir-Clean-Boys Choir",
    // "Strings-Tape-Violins 1", as a host's preset list picks them.
    auto last = std::chrono::steady_clock::now();
    for (const int program : { 2, 1, 3 })
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        paceProgramChange (last);
        host.selectProgram (program);
        last = std::chrono::steady_clock::now();
        // Read straight after the change, without waiting: the state must name the new program as
        // soon as the call returns, while the shown values may follow later.
        const auto state = host.getState();
        EXPECT_EQ (statechunk::programIndex (juce::MemoryBlock (state.data(), state.size())), program);
        EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));
        expectProgramsListedOnce (host, "after a program change");
    }

    // A restore of an earlier state, then a value kept on its grid ("Sample Poly" 0.99 plays 40
    // voices, kept at 34 / 34).
    const auto violins = host.getState();
    // The state just saved is program 3's; moving to program 2 first gives the restore something
    // to change.
    paceProgramChange (last);
    host.selectProgram (2);
    last = std::chrono::steady_clock::now();
    ASSERT_TRUE (waitFor ([&] { return showsTheState (host); }));
    host.setState (violins);
    EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));
    // Agreement between shown and saved values would also hold if the restore had done nothing, so
    // the values are compared with those of the saved state too.
    EXPECT_EQ (stateValues (host), statechunk::payloadValues (juce::MemoryBlock (violins.data(), violins.size())));
    constexpr auto samplePoly = (size_t) OrrinvaleParameter::samplePoly;
    host.setParamNormalized (host.parameterIds[samplePoly], 0.99);
    // The host itself sent 0.99, so seeing 1.0 here means that it was told of the kept value.
    EXPECT_TRUE (waitFor ([&] { return host.shownValue (samplePoly) == 1.0; }));
    EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));

    // Comes last so that it covers the whole run; a failed ASSERT above returns before it.
    expectNothingToldInsideItsCalls (host.watch);
}

//==============================================================================
std::vector<float> stateValues (rawhost::Vst2Host& host)
{
    const auto chunk = host.getChunk();
    return statechunk::payloadValues (juce::MemoryBlock (chunk.data(), chunk.size()));
}

bool showsTheState (rawhost::Vst2Host& host)
{
    const auto state = stateValues (host);
    if ((int) state.size() != statechunk::numParameters)
        return false;
    // Both sides are floats here, so they are compared as they are.
    for (int i = 0; i < statechunk::numParameters; ++i)
        if (host.shownValue (i) != state[(size_t) i])
            return false;
    return true;
}

void expectProgramsApart (rawhost::Vst2Host& host, const char* when)
{
    SCOPED_TRACE (when);
    std::set<std::string> names;
    for (int i = 0; i < host.effect->numPrograms; ++i)
    {
        const auto name = host.programName (i);
        EXPECT_FALSE (name.empty()) << i;
        // Names have to fit the limit and still differ from one another, so shortening two long
        // names to the same text fails the next check.
        EXPECT_LE ((int) name.size(), AudioPluginInstanceExtendedShortProgramNames::maxBytes) << name;
        EXPECT_TRUE (names.insert (name).second) << name << " is listed twice";
    }
    const auto current = (int) host.dispatch ("effGetProgram", rawhost::opGetProgram);
    // The name of the current program and the name listed at its index come from separate calls
    // and must agree.
    EXPECT_EQ (host.currentProgramName(), host.programName (current));
}

void expectTheHostToldAfterItsCalls (rawhost::Vst2Host& host, const WaitFor& waitFor)
{
    ASSERT_GE (host.effect->numPrograms, 4);
    expectProgramsApart (host, "at first");

    // The demo content's presets, as a host's preset list picks them (see above).
    auto last = std::chrono::steady_clock::now();
    for (const int program : { 2, 1, 3 })
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        paceProgramChange (last);
        host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, program);
        last = std::chrono::steady_clock::now();
        EXPECT_EQ (host.dispatch ("effGetProgram", rawhost::opGetProgram), program);
        EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));
        expectProgramsApart (host, "after a program change");
    }

    // A restore of another state, then a value kept on its grid ("Sample Poly" 0.99 plays 40
    // voices, kept at 34 / 34).
    const auto violins = host.getChunk();
    paceProgramChange (last);
    // The time of this change is not taken, as no further program change follows that would need
    // pacing.
    host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, 2);
    ASSERT_TRUE (waitFor ([&] { return showsTheState (host); }));
    host.setChunk (violins);
    EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));
    EXPECT_EQ (stateValues (host), statechunk::payloadValues (juce::MemoryBlock (violins.data(), violins.size())));
    constexpr int samplePoly = OrrinvaleParameter::samplePoly;
    host.setParameter (samplePoly, 0.99f);
    // The instrument's own value must be on the grid as soon as the call returns; what the host is
    // shown is waited for below.
    EXPECT_EQ (host.getParameter (samplePoly), 1.0f);
    EXPECT_TRUE (waitFor ([&] { return host.shownValue (samplePoly) == 1.0f; }));
    EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));
    EXPECT_TRUE (waitFor ([&] { return host.displayUpdates() > 0; })) << "the program changes were not shown";

    expectNothingToldInsideItsCalls (host.watch);
}

//==============================================================================
void answerAsAVst2Host (rawhost::Vst2Host& host)
{
    // The answers are dropped throughout: what counts is that these calls return while the
    // notification is still being delivered.
    constexpr int samplePoly = OrrinvaleParameter::samplePoly;
    host.getParameter (samplePoly);
    char text[rawhost::Vst2Host::programNameBuffer] {};
    host.dispatch ("effGetParamDisplay", rawhost::opGetParamDisplay, samplePoly, 0, text);
    host.dispatch ("effGetProgram", rawhost::opGetProgram);
    host.currentProgramName();
    void* rect = nullptr;
    host.dispatch ("effEditGetRect", rawhost::opEditGetRect, 0, 0, &rect);
    host.dispatch ("effEditIdle", rawhost::opEditIdle);
}

void answerAsAVst3Host (rawhost::Vst3Host& host)
{
    for (const auto id : host.parameterIds)
        host.readValue (id);
    host.getState();
    Steinberg::ViewRect size {};
    host.editorSize (size);
}

void expectUnloaded (const std::string& library)
{
    if (! rawhost::librariesStayMapped)
    {
        EXPECT_FALSE (rawhost::libraryStillLoaded (library)) << library << " stayed loaded after its last handle closed";
    }
}
void expectAnswersOutOfMemory (const std::vector<NamedCall>& calls)
{
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE (name);
        bool threw = false;
        {
            // The limit lives in an inner scope so that it ends before the expectation below,
            // whose failure message may need memory; the trace above is set up before it for the
            // same reason.
            const testsupport::ScopedAllocationLimit noMemory (1);
            try
            {
                call();
            }
            catch (...)
            {
                // Only noted here, since the limit is lifted when the inner scope ends and the
                // failure can be reported after that.
                threw = true;
            }
        }
        EXPECT_FALSE (threw);
    }
}
} // namespace hostcalls
