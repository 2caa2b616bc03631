#pragma once

// A raw host serving the instrument's editor in its own X window the way hosts do (idle calls, a
// run loop), with a watch on its waits, and a hand dragging the Cutoff knob there. Includes
// RawHostWindow.h, whose Xlib macros clash with JUCE's names: include this after everything else.
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/PageExpectations.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/XWindowTools.h"
#include "tests/support/Waiting.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/plugin/RawHostWindow.h"

namespace editorwindow
{
// Serves the editor the host's way (its run loop, its idle calls) until the condition holds.
template <typename Serve, typename Condition>
bool serveUntil (Serve&& serve, Condition&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        serve();
    }
    return true;
}

// A VST2 host's GUI thread: idle calls from a timer.
inline void idleVst2Editor (Vst2::AEffect* effect)
{
    rawhost::serveVst2Editor (effect);
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

inline std::string hostHung() { return "the host hung in a call answering the instrument's notification, or in one after it"; }

// Around a host that answers notifications: its window, and a watch that ends the process once the
// waits of the test have taken no step for the hang limit.
struct Answering
{
    const rawhost::HostWindow window { "Orrinvale host answers under test", 1280, 800 };
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch { [this] { return steps.load(); }, hostHung };

    // Serves the editor the host's way until the condition holds: a step when it does.
    template <typename Serve, typename Condition>
    bool served (Serve&& serve, Condition&& done)
    {
        const bool ok = serveUntil (serve, done);
        steps += ok ? 1 : 0;
        return ok;
    }
};

// The middle of the Cutoff knob in the editor's window, as the skin's page file places it.
inline juce::Point<int> cutoffKnob()
{
    const auto layout = pageexpect::computeLayout (juce::File (ORRINVALE_SKIN_FOLDER).getChildFile ("GUI-Popout.json"), 1.0f);
    const auto* cell = pageexpect::widgetBinding (layout, { "Parameter/Named/Cutoff", "Parameter 9" });
    if (cell == nullptr)
        return {};
    const auto* knob = pageexpect::findInside (layout, *cell, { "GuiKnob", "Knob", "Slider", "EditNumberSlider" });
    return (knob != nullptr ? knob : cell)->region.getCentre();
}

// A drag on the Cutoff knob with real X pointer events, all of them sent before the host next
// serves the editor, as a quick hand on a busy host makes it: the editor then takes them in one
// pass, beginning and ending a gesture on the parameter, with the events after the press still
// waiting while the host answers the gesture's beginning.
inline bool dragCutoff (const rawhost::HostWindow& window)
{
    const auto from = cutoffKnob();
    const auto to = from + juce::Point<int> (0, -40);
    return ! from.isOrigin() && xwindow::drag (window.getId(), from, to, 8);
}
} // namespace editorwindow
