#pragma once

// Ardour's GUI worked from outside, as a musician works it: its windows found, shot, clicked and
// typed at through the X server (tests/plugin/XWindowTools.h), and what the host's own controls
// hold read and set through a Lua hook that runs inside the GUI (gui-hook.lua), the two talking
// through files. Also what a user's first start leaves in a HOME, so that the GUI starts straight
// into a session on the test's JACK server. Every wait is for something to be seen, up to the
// step's limit, and ends early once Ardour is gone.

#include "tests/plugin/XWindowTools.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace ardourgui
{
// Ardour 7.3's signal of its GUI's 0.1 s timer, by its place in the GUI's list of Lua signals
// (LuaSignal::LuaTimerDS in its gtk2_ardour/luasignal_syms.h): a hook names the signals it hears by
// a bit set.
constexpr int luaTimerSignalBit = 47;

// The title of the window Ardour opens for the instrument's editor ("Synth: Orrinvale (by ...) [VST3]"),
// as xdotool matches it.
inline const juce::String pluginWindowTitle ("Orrinvale \\(by ");

// One input parameter of a plug-in as the host's control holds it.
struct HostParameter
{
    int index = -1; // among the plug-in's input parameters, as Ardour's Lua counts them
    juce::String label;
    double value = 0.0;
};

// The plug-in's own editor inside a host's window: its window's id (0 when none) and its area in
// the host window's pixels.
struct EmbeddedEditor
{
    unsigned long id = 0;
    juce::Rectangle<int> area;
};

// A plug-in window as the X server shows it: its place and size, the editor inside it, the
// window's pixels and the editor's part of them (invalid when none shows).
struct PluginWindowShot
{
    juce::Rectangle<int> geometry;
    EmbeddedEditor editor;
    juce::Image window, editorPixels;
    juce::String tree, error; // the windows in it as xwininfo lists them; what failed
};

//==============================================================================
// The ids of the viewable windows whose title matches the regular expression (xdotool's).
inline juce::Array<unsigned long> viewableWindowsNamed (const juce::String& pattern)
{
    juce::Array<unsigned long> ids;
    const auto result = xwindow::run ({ "xdotool", "search", "--onlyvisible", "--name", pattern });
    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.trim().isNotEmpty() && line.trim().containsOnly ("0123456789"))
            ids.add ((unsigned long) line.trim().getLargeIntValue());
    return ids;
}

// Where to double-click to open the instrument's editor in a screenshot of Ardour's mixer: the
// plug-in's entry in the track's processor box. Ardour's theme draws the entry of a plug-in
// before the fader in dark red (its "processor prefader" colour, green and blue equal) and the
// fader's own entry right below it in blue; a track's colour bar may be any colour, but no blue
// entry follows it. None when no such entry is shown.
inline std::optional<juce::Point<int>> findPluginEntryAboveFader (const juce::Image& shot)
{
    // Dark red as the theme's gradient draws it: green and blue equal, about half the red (a
    // selected strip's outline is pure red, a track's colour bar may be pink).
    auto isRed = [] (juce::Colour c)
    {
        const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
        return r >= 60 && std::abs (g - b) <= 6 && g * 10 >= r * 3 && g * 10 <= r * 6;
    };
    auto isBlue = [] (juce::Colour c) { return c.getBlue() >= 100 && c.getBlue() - c.getRed() >= 30; };
    constexpr int leastEntryWidth = 40, entryRowsAtMost = 40, intoEntry = 4;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0, run = 0; x < shot.getWidth(); ++x)
        {
            run = isRed (shot.getPixelAt (x, y)) ? run + 1 : 0;
            if (run != leastEntryWidth)
                continue;
            const int middle = x - leastEntryWidth / 2;
            for (int below = y + 1; below < std::min (shot.getHeight(), y + entryRowsAtMost); ++below)
                if (isBlue (shot.getPixelAt (middle, below)))
                    return juce::Point<int> (middle, y + intoEntry);
        }
    return {};
}

// The plug-in's own editor inside a host's window: the outermost window of the X client (the
// plug-in's own connection) whose windows lie innermost. A host may put a window of another
// connection of its own around it (Ardour does for VST2), which counts as foreign as well but
// holds another client's windows.
inline EmbeddedEditor embeddedEditorIn (unsigned long hostWindow)
{
    // A client's window ids share the bits above its 21-bit resource range.
    auto client = [] (unsigned long id) { return id & ~(unsigned long) 0x1fffff; };
    EmbeddedEditor editor;
    const auto host = xwindow::serverGeometry (hostWindow);
    const auto foreign = xwindow::foreignWindowsIn (hostWindow);
    for (const auto id : foreign)
    {
        const auto inside = xwindow::descendantsOf (id);
        if (std::any_of (inside.begin(), inside.end(), [&] (auto w) { return foreign.contains (w) && client (w) != client (id); }))
            continue;
        const auto geometry = xwindow::serverGeometry (id);
        if (editor.id == 0 || geometry.getWidth() * geometry.getHeight() > editor.area.getWidth() * editor.area.getHeight())
            editor = { id, geometry - host.getPosition() };
    }
    return editor;
}

//==============================================================================
// One run of Ardour's GUI on a session: the HOME it starts in, the hook's folder, and what the
// musician's hands do.
class ArdourGuiDriver
{
public:
    ArdourGuiDriver (const juce::File& homeFolder, const juce::File& talkFolder, int stepLimitMs)
        : home (homeFolder), talk (talkFolder), limitMs (stepLimitMs)
    {
        const auto size = juce::StringArray::fromTokens (xwindow::run ({ "xdotool", "getdisplaygeometry" }).output, true);
        screen = { size[0].getIntValue(), size[1].getIntValue() };
    }

    // Writes what a user's first start leaves: the mark that the first-start wizard has run, the
    // engine's setting (JACK, active, so no engine dialog asks) and the hook among the GUI's
    // scripts; and a slow double-click. Empty when done, else what failed.
    juce::String prepareHome (const juce::File& hookScript) const
    {
        const auto config = home.getChildFile (".config/ardour7");
        if (! config.createDirectory().wasOk() || ! config.getChildFile (".a7").create().wasOk())
            return "cannot write in " + config.getFullPathName();

        juce::XmlElement ardour ("Ardour");
        auto* state = ardour.createNewChildElement ("Extra")
                          ->createNewChildElement ("AudioMIDISetup")
                          ->createNewChildElement ("EngineStates")
                          ->createNewChildElement ("State");
        for (const auto* empty : { "driver", "device", "input-device", "output-device", "midi-option" })
            state->setAttribute (empty, "");
        state->setAttribute ("backend", "JACK");
        state->setAttribute ("sample-rate", "48000");
        state->setAttribute ("buffer-size", "512");
        state->setAttribute ("input-latency", "0");
        state->setAttribute ("output-latency", "0");
        state->setAttribute ("use-buffered-io", "0");
        state->setAttribute ("active", "1");
        // Last used now: Ardour forgets engine settings unused for two weeks.
        state->setAttribute ("lru", juce::String ((juce::int64) std::time (nullptr)));
        if (! ardour.writeTo (config.getChildFile ("config")))
            return "cannot write Ardour's config";

        // GTK takes two clicks for a double-click by the X server's times of them, which a loaded
        // machine may set apart by more than GTK's quarter of a second: a slow hand's setting
        // (openPluginWindow() paces its double-clicks by it).
        if (! home.getChildFile (".gtkrc-2.0").replaceWithText ("gtk-double-click-time = " + juce::String (doubleClickMs) + "\n"))
            return "cannot write the GTK settings";

        // The GUI keeps a hook's state as a Lua chunk that sets the table s: its name, its text and
        // its factory (a chunk that returns the callback: source text loads as well as bytecode).
        const auto script = hookScript.loadFileAsString();
        if (script.isEmpty() || script.contains ("]==]"))
            return "cannot embed " + hookScript.getFullPathName();
        const auto quoted = "[==[" + script + "]==]";
        const auto chunk = "s = {} s['n'] = 'orrinvale-test' s['s'] = " + quoted + " s['f'] = " + quoted + " s['a'] = {}";
        juce::XmlElement scripts ("UIScripts");
        auto* hook = scripts.createNewChildElement ("ActionHooks")->createNewChildElement ("LuaCallback");
        hook->setAttribute ("lua", "Lua 5.3");
        hook->setAttribute ("id", "4711");
        hook->setAttribute ("name", "orrinvale-test");
        hook->setAttribute ("signals", "1" + juce::String::repeatedString ("0", luaTimerSignalBit));
        hook->addTextElement (juce::Base64::toBase64 (chunk.toRawUTF8(), chunk.getNumBytesAsUTF8()));
        if (! scripts.writeTo (config.getChildFile ("ui_scripts")))
            return "cannot write Ardour's ui_scripts";
        return {};
    }

    // How to tell that Ardour still runs: every wait ends once it does not.
    void watch (std::function<bool()> isRunning) { hostRunning = std::move (isRunning); }

    bool isHostRunning() const { return hostRunning(); }

    // Waits for the session's window (named after the session, whatever its snapshot).
    bool waitForSessionWindow()
    {
        waitFor (
            [&]
            {
                const auto found = viewableWindowsNamed (" - Ardour$");
                sessionWindow = found.isEmpty() ? 0 : found.getFirst();
                return sessionWindow != 0;
            });
        return sessionWindow != 0;
    }

    // Asks the hook inside the GUI (gui-hook.lua says what) and waits for its answer. The
    // parameters it answered with; none with the error set.
    std::optional<std::vector<HostParameter>> ask (const juce::String& request, juce::String& error)
    {
        const auto number = juce::String (++requests);
        const auto answer = talk.getChildFile ("answer"), pending = talk.getChildFile ("request.tmp");
        answer.deleteFile();
        // Renamed into place whole: the hook never reads half a request.
        if (! pending.replaceWithText (number + "\t" + request + "\n", false, false, "\n")
            || ! pending.moveFileTo (talk.getChildFile ("request")))
        {
            error = "cannot write to " + talk.getFullPathName();
            return {};
        }
        juce::StringArray lines;
        const bool answered = waitFor (
            [&]
            {
                lines = juce::StringArray::fromLines (answer.loadFileAsString().trim());
                return lines[0] == "ANSWER\t" + number;
            });
        if (! answered)
        {
            error = "the hook inside Ardour's GUI did not answer \"" + request + "\"" + (hostRunning() ? "" : " (Ardour is gone)");
            return {};
        }
        std::vector<HostParameter> parameters;
        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (fields[0] == "ERROR")
            {
                error = "the hook inside Ardour's GUI: " + line.fromFirstOccurrenceOf ("\t", false, false);
                return {};
            }
            if (fields[0] == "PARAM" && fields.size() == 4)
                parameters.push_back ({ fields[1].getIntValue(), fields[2], fields[3].getDoubleValue() });
        }
        return parameters;
    }

    // Shows the mixer from the keyboard (Alt+M in the editor's window, where a session opens) and
    // waits for the plug-in's entry in the track's strip. The mixer's last screenshot.
    juce::Image showMixer()
    {
        juce::Image shot;
        if (! focus (sessionWindow) || ! xwindow::keys ({ "alt+m" }))
            return shot;
        waitFor (
            [&]
            {
                const juce::TemporaryFile file (".png");
                juce::String error;
                shot = xwindow::capture (sessionWindow, file.getFile(), error);
                pluginEntry = shot.isValid() ? findPluginEntryAboveFader (shot) : std::nullopt;
                return pluginEntry.has_value();
            });
        return shot;
    }

    bool foundPluginEntry() const { return pluginEntry.has_value(); }

    // The session's window as it is now: what a step that failed left on it.
    juce::Image shootSession() const
    {
        const juce::TemporaryFile file (".png");
        juce::String error;
        return xwindow::capture (sessionWindow, file.getFile(), error);
    }

    // A double-click on the plug-in's entry, the pointer then resting where no tooltip shows over
    // what is shot; waits for the plug-in's window. Its id, 0 when none showed. Each double-click
    // comes past GTK's triple-click time after the last: GTK takes a press within twice its
    // double-click time of the last double-click's first press for that one's third click, and
    // the press after it for the first of a new double-click, so the entry would see no
    // double-click at all.
    unsigned long openPluginWindow()
    {
        if (! pluginEntry)
            return 0;
        const auto due = lastDoubleClickMs + tripleClickMs + pastDoubleClickMs;
        xwindow::pumpUntil ([due] { return juce::Time::getMillisecondCounterHiRes() >= due; });
        auto steps = moveInto (sessionWindow, *pluginEntry);
        steps.addArray ({ "click", "--repeat", "2", "--delay", "80", "1" });
        steps.addArray (restingStep());
        const bool clicked = xwindow::gesture (steps);
        lastDoubleClickMs = juce::Time::getMillisecondCounterHiRes();
        if (! clicked)
            return 0;
        unsigned long window = 0;
        waitFor (
            [&]
            {
                const auto found = viewableWindowsNamed (pluginWindowTitle);
                window = found.isEmpty() ? 0 : found.getFirst();
                return window != 0;
            });
        return window;
    }

    // Waits until the window has at least the size; then puts it in the screen's corner, where
    // it lies whole on the screen, as a hand would drag it (one that grew where the window
    // manager put it may reach past the screen's edge). Its geometry when the wait ended.
    juce::Rectangle<int> waitForSizeAndPlace (unsigned long window, int leastWidth, int leastHeight)
    {
        constexpr int corner = 20, slack = 4;
        juce::Rectangle<int> geometry;
        bool moved = false;
        waitFor (
            [&]
            {
                geometry = xwindow::serverGeometry (window);
                if (geometry.getWidth() < leastWidth || geometry.getHeight() < leastHeight)
                    return false;
                if (! moved)
                    moved = xwindow::gesture ({ "windowmove", juce::String (window), juce::String (corner), juce::String (corner) });
                return juce::Rectangle<int> (screen.x, screen.y).contains (geometry)
                       && geometry.getPosition().getDistanceFrom ({ corner, corner }) <= slack;
            });
        if (geometry.getWidth() >= leastWidth && geometry.getHeight() >= leastHeight)
            xwindow::raise (window, limitMs);
        return geometry;
    }

    // The plug-in window as the X server shows it now.
    static PluginWindowShot shoot (unsigned long window)
    {
        PluginWindowShot shot;
        const juce::TemporaryFile file (".png");
        shot.geometry = xwindow::serverGeometry (window);
        shot.tree = xwindow::run ({ "xwininfo", "-tree", "-id", xwindow::hexId (window) }).output;
        shot.editor = embeddedEditorIn (window);
        shot.window = xwindow::capture (window, file.getFile(), shot.error);
        const auto area = shot.editor.area.getIntersection (shot.window.getBounds());
        if (shot.window.isValid() && ! area.isEmpty())
            shot.editorPixels = shot.window.getClippedImage (area).createCopy();
        return shot;
    }

    // A drag in the editor's window as a hand makes it, the pointer then resting away.
    bool drag (const EmbeddedEditor& editor, juce::Point<int> from, juce::Point<int> to)
    {
        const bool dragged = xwindow::drag (editor.id, from, to);
        return xwindow::gesture (restingStep()) && dragged;
    }

    // Closes the window as a user of this window manager does (Ctrl+Alt+Escape on the window
    // with the focus) and waits until it is gone.
    bool close (unsigned long window)
    {
        if (! focus (window) || ! xwindow::keys ({ "ctrl+alt+Escape" }))
            return false;
        return waitFor ([&] { return ! viewableWindowsNamed (pluginWindowTitle).contains (window); });
    }

    // Quits from the keyboard (Ctrl+Q in the session's window); asked about unsaved changes, takes
    // the dialog's default answer (Return: save and quit). Whether it was asked.
    bool quit()
    {
        if (! focus (sessionWindow) || ! xwindow::keys ({ "ctrl+q" }))
            return false;
        unsigned long dialog = 0;
        waitFor (
            [&]
            {
                const auto asked = viewableWindowsNamed ("^Unsaved Session$");
                dialog = asked.isEmpty() ? 0 : asked.getFirst();
                return dialog != 0;
            });
        if (dialog != 0 && focus (dialog))
            xwindow::keys ({ "Return" });
        return dialog != 0;
    }

private:
    static constexpr int doubleClickMs = 2000, tripleClickMs = 2 * doubleClickMs, pastDoubleClickMs = 100;

    // Waits while Ardour runs, up to the step's limit; whether the condition came true.
    template <typename Condition>
    bool waitFor (Condition&& done)
    {
        bool holds = false;
        xwindow::pumpUntil ([&] { return (holds = done()) || ! hostRunning(); }, limitMs);
        return holds;
    }

    // Gives the window the input focus through the window manager, as a click on it would, and
    // waits until the keyboard's events go there (to it or to a window inside it).
    bool focus (unsigned long id)
    {
        if (id == 0 || xwindow::run ({ "xdotool", "windowactivate", juce::String (id) }).exitCode != 0)
            return false;
        return waitFor (
            [id]
            {
                const auto focused = xwindow::focusedWindow();
                return focused == id || xwindow::descendantsOf (id).contains (focused);
            });
    }

    static juce::StringArray moveInto (unsigned long window, juce::Point<int> p)
    {
        return { "mousemove", "--window", juce::String (window), juce::String (p.x), juce::String (p.y) };
    }

    // The pointer to the screen's corner, outside the plug-in window put beside it and Ardour's
    // window (which the window manager puts where the pointer was when it showed: the middle).
    static juce::StringArray restingStep() { return { "mousemove", "0", "0" }; }

    juce::File home, talk;
    int limitMs;
    juce::Point<int> screen; // its width and height
    std::function<bool()> hostRunning = [] { return true; };
    unsigned long sessionWindow = 0;
    std::optional<juce::Point<int>> pluginEntry;
    double lastDoubleClickMs = -1.0e9; // message-loop clock
    int requests = 0;
};
} // namespace ardourgui
