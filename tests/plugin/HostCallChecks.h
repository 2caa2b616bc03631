#pragma once

// What a host that shows parameters from what the plug-in tells it must see of the built
// instrument in either format (and the pace of program changes every host keeps): after program
// changes from its preset list, a restore and a value kept on its grid, the values the state
// holds, every program listed once (a VST2 host's under names that fit its 24 bytes), and nothing
// told inside its own calls. `waitFor` waits for a condition the host's way: with the editor open
// by serving it (the VST3 host's run loop, the VST2 host's idle calls), without it while the
// plug-in's own message thread tells. And what a host that answers notifications asks then.
// Built once, in the plugin_rawhost library.

#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hostcalls
{
// Waits while the plug-in's own message thread tells (no editor open, nothing playing), as
// testsupport::waitUntil does. A wait that ends is a step of the test, which a hang watch
// (tests/plugin/HangWatch.h) counts; a hang takes none.
template <typename Condition>
bool waitCounting (std::atomic<long>& steps, Condition&& done)
{
    const bool ok = testsupport::waitUntil (done);
    steps += ok ? 1 : 0;
    return ok;
}

// Waits, the host's way, until the condition holds; whether it does.
using WaitFor = std::function<bool (const std::function<bool()>& done)>;

// The host heard nothing from inside its own calls (HostCallWatch).
void expectNothingToldInsideItsCalls (const rawhost::HostCallWatch& watch);

// Program changes closer than the instrument's guard to the last one are dropped: a host's pace.
// `last` is taken once a change has returned, after the instrument took its own time of it.
void paceProgramChange (const std::chrono::steady_clock::time_point& last);

std::vector<float> stateValues (rawhost::Vst3Host& host);
bool showsTheState (rawhost::Vst3Host& host);
void expectProgramsListedOnce (rawhost::Vst3Host& host, const char* when);
void expectTheHostToldAfterItsCalls (rawhost::Vst3Host& host, const WaitFor& waitFor);

std::vector<float> stateValues (rawhost::Vst2Host& host);
bool showsTheState (rawhost::Vst2Host& host);
void expectProgramsApart (rawhost::Vst2Host& host, const char* when);
void expectTheHostToldAfterItsCalls (rawhost::Vst2Host& host, const WaitFor& waitFor);

// A VST2 host answering a notification at once, from inside it: it reads a value, its text, the
// program and its name, and the editor's size, and lets the editor idle.
void answerAsAVst2Host (rawhost::Vst2Host& host);

// A VST3 host answering a notification at once: it reads every value, the component's state and
// the size of the editor's view, where it has one.
void answerAsAVst3Host (rawhost::Vst3Host& host);

// Runs each call with every allocation of the calling thread failing, as in a host whose memory
// is used up: each must answer, success or failure, and throw nothing into the host (which ends
// unless it catches it). What the calls use is made before, so that only the plug-in's own
// allocations fail.
using NamedCall = std::pair<const char*, std::function<void()>>;
void expectAnswersOutOfMemory (const std::vector<NamedCall>& calls);

// Once a host has closed the library's last handle, glibc has let it go (not checked where
// rawhost::Library keeps libraries mapped).
void expectUnloaded (const std::string& library);
} // namespace hostcalls
