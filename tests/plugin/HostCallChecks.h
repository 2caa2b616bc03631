#pragma once

// What a host that shows parameters from what the plug-in tells it must see of the built VST3
// instrument (and the pace of program changes every host keeps): after program changes from its preset list, a restore and a value kept on its grid,
// the values the state holds, every program listed once, and nothing told inside its own calls.
// `waitFor` waits for a condition the host's way: with the editor open by running the host's loop,
// without it while the plug-in's own message thread tells.

#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "shell/AudioPluginInstanceWithPresets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace hostcalls
{
inline std::vector<float> stateValues (rawhost::Vst3Host& host)
{
    const auto state = host.getState();
    return statechunk::payloadValues (juce::MemoryBlock (state.data(), state.size()));
}

inline bool showsTheState (rawhost::Vst3Host& host)
{
    const auto state = stateValues (host);
    if ((int) state.size() != statechunk::numParameters || (int) host.parameterIds.size() < statechunk::numParameters)
        return false;
    for (int i = 0; i < statechunk::numParameters; ++i)
        if ((float) host.shownValue ((size_t) i) != state[(size_t) i])
            return false;
    return true;
}

inline void expectProgramsListedOnce (rawhost::Vst3Host& host, const char* when)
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

// Program changes closer than the instrument's guard to the last one are dropped: a host's pace.
// `last` is taken once a change has returned, after the instrument took its own time of it.
inline void paceProgramChange (const std::chrono::steady_clock::time_point& last)
{
    std::this_thread::sleep_until (last + std::chrono::milliseconds (AudioPluginInstanceWithPresets::programChangeGuardMs + 10));
}

template <typename WaitFor>
void expectTheHostToldAfterItsCalls (rawhost::Vst3Host& host, WaitFor&& waitFor)
{
    ASSERT_GE (host.programCount(), 4);
    ASSERT_TRUE (waitFor ([&] { return showsTheState (host); }));
    expectProgramsListedOnce (host, "at first");

    // The demo content's presets: "Winds - Tape - Flute", "Choir - Clean - Boys Choir",
    // "Strings - Tape - Violins 1", as a host's preset list picks them.
    auto last = std::chrono::steady_clock::now();
    for (const int program : { 2, 1, 3 })
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        paceProgramChange (last);
        host.selectProgram (program);
        last = std::chrono::steady_clock::now();
        const auto state = host.getState();
        EXPECT_EQ (statechunk::programIndex (juce::MemoryBlock (state.data(), state.size())), program);
        EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));
        expectProgramsListedOnce (host, "after a program change");
    }

    // A restore of an earlier state, then a value kept on its grid ("Sample Poly" 0.99 plays 40
    // voices, kept at 34 / 34).
    const auto violins = host.getState();
    paceProgramChange (last);
    host.selectProgram (2);
    last = std::chrono::steady_clock::now();
    ASSERT_TRUE (waitFor ([&] { return showsTheState (host); }));
    host.setState (violins);
    EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));
    EXPECT_EQ (stateValues (host), statechunk::payloadValues (juce::MemoryBlock (violins.data(), violins.size())));
    constexpr auto samplePoly = (size_t) OrrinvaleParameter::samplePoly;
    host.setParamNormalized (host.parameterIds[samplePoly], 0.99);
    EXPECT_TRUE (waitFor ([&] { return host.shownValue (samplePoly) == 1.0; }));
    EXPECT_TRUE (waitFor ([&] { return showsTheState (host); }));

    for (const auto& call : host.watch.notificationsInsideCalls())
        ADD_FAILURE() << call;
}
} // namespace hostcalls
