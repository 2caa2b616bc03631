#pragma once

// Real X windows seen from outside the process, as a user or a test robot sees them: window
// lookup, screenshots of a window's pixels from the X server ("import" of ImageMagick) and
// pointer and key gestures that go through the server ("xdotool"). Used inside
// tools/with-display.sh.

#include "tests/support/MessagePump.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <vector>

namespace xwindow
{
struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs a program (no shell) and waits for it; output is stdout and stderr together.
inline CommandResult run (const juce::StringArray& args, int timeoutMs = testsupport::hangLimitMs)
{
    juce::ChildProcess process;
    CommandResult result;
    if (! process.start (args))
    {
        result.output = "could not start " + args[0];
        return result;
    }
    result.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        result.output << "\n(timed out)";
        return result;
    }
    result.exitCode = (int) process.getExitCode();
    return result;
}

inline bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr; }

inline juce::String hexId (unsigned long id) { return "0x" + juce::String::toHexString ((juce::int64) id); }

// The X window of a top-level component, as the X server knows it (the peer's native handle).
inline unsigned long windowIdOf (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

// The ids of the windows whose title is exactly `title`, found by the X server's window tree.
inline juce::Array<unsigned long> findWindowsNamed (const juce::String& title)
{
    juce::Array<unsigned long> ids;
    const auto result = run ({ "xdotool", "search", "--name", "^" + title + "$" });
    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.trim().containsOnly ("0123456789") && line.trim().isNotEmpty())
            ids.add ((unsigned long) line.trim().getLargeIntValue());
    return ids;
}

// Waits, running the message loop, until the window is mapped and viewable on the X server.
inline bool waitUntilViewable (unsigned long id, int timeoutMs = testsupport::hangLimitMs)
{
    return testsupport::pumpUntil ([id] { return run ({ "xwininfo", "-id", hexId (id) }).output.contains ("IsViewable"); }, timeoutMs);
}

// The window's size as the X server has it.
inline juce::Rectangle<int> serverGeometry (unsigned long id)
{
    const auto info = run ({ "xwininfo", "-id", hexId (id) }).output;
    auto field = [&info] (const char* key) { return info.fromFirstOccurrenceOf (key, false, false).trim().getIntValue(); };
    return { field ("Absolute upper-left X:"), field ("Absolute upper-left Y:"), field ("Width:"), field ("Height:") };
}

// Grabs the window's pixels from the X server into a PNG file and reads it back. An invalid
// image when the grab fails (error text set).
inline juce::Image capture (unsigned long id, const juce::File& png, juce::String& error)
{
    png.deleteFile();
    const auto result = run ({ "import", "-window", hexId (id), "png:" + png.getFullPathName() });
    if (result.exitCode != 0 || ! png.existsAsFile())
    {
        error = "import failed: " + result.output;
        return {};
    }
    auto image = juce::ImageFileFormat::loadFrom (png);
    if (! image.isValid())
        error = "unreadable screenshot " + png.getFullPathName();
    return image.convertedToFormat (juce::Image::ARGB);
}

// Lets the message loop (and so every JUCE event handler of the process) run for a while.
inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

using testsupport::pumpUntil;

// Puts a top-level window made off the desktop onto it and shows it: call once its content, size
// and position are final. A window made on the desktop asks the window manager for its bounds at
// construction (a DocumentWindow's least size, 128 x 128, at the screen's corner) before the real
// ones. Answering the first request, JUCE reads the bounds the X server has then; a busy window
// manager that has not served the later ones yet leaves the first there, JUCE takes them for its
// own and asks for them again at its first paint, and the window stays small in the corner.
inline void showOnDesktop (juce::TopLevelWindow& window)
{
    jassert (! window.isOnDesktop());
    window.addToDesktop();
    window.setVisible (true);
}

//==============================================================================
// Gestures through the X server: pointer and key events at positions relative to a window.
//
// Each gesture is one xdotool run, its steps in order from one process: a loaded machine takes
// hundreds of milliseconds to start a program, and a gesture made of several runs held its button
// down, or rested its pointer, for that long between steps (long enough for JUCE to take a click
// for a press held over the menu it opened, or to show a tooltip before the press). The message
// loop does not run during the gesture: a window of this process reads all of its events in one
// pass afterwards, every step a separate event, with no timer in between.
inline bool gesture (const juce::StringArray& steps)
{
    juce::StringArray args { "xdotool" };
    args.addArray (steps);
    return run (args).exitCode == 0;
}

inline juce::StringArray moveStep (unsigned long id, juce::Point<int> p)
{
    return { "mousemove", "--window", juce::String (id), juce::String (p.x), juce::String (p.y) };
}

// How much later than JUCE's double-click time a press comes after the last one: the X server
// and JUCE count in whole milliseconds.
constexpr int pastDoubleClickMs = 20;

// When the last press of a gesture here had surely reached the X server (message-loop clock).
inline double lastPressMs = 0.0;

// JUCE takes a press within its double-click time of the press before, at about the same place,
// for the second click of a double click (a number's text entry opens on one). Every press made
// here comes past that time after the last: each click and drag is a single one, however fast
// the machine. A slower machine only waits less.
inline void waitPastDoubleClick()
{
    const auto due = lastPressMs + juce::MouseEvent::getDoubleClickTimeout() + pastDoubleClickMs;
    pumpUntil ([due] { return juce::Time::getMillisecondCounterHiRes() >= due; });
}

// A gesture that presses a button: paced past a double click, and its time noted for the next.
inline bool pressingGesture (const juce::StringArray& steps)
{
    waitPastDoubleClick();
    const bool ok = gesture (steps);
    lastPressMs = juce::Time::getMillisecondCounterHiRes();
    return ok;
}

// The pointer to a point of the window (a hover: the test then waits for what the pointer's rest
// brings, a tooltip, a submenu).
inline bool pointerTo (unsigned long id, juce::Point<int> p) { return gesture (moveStep (id, p)); }

// The pointer through the points in turn, each a separate motion event (into a window at one
// place, then onto what is to notice it).
inline bool pointerAlong (unsigned long id, const std::vector<juce::Point<int>>& points)
{
    juce::StringArray steps;
    for (auto p : points)
        steps.addArray (moveStep (id, p));
    return gesture (steps);
}

// Press, move in steps, release: a drag as a hand makes it, each step a motion event of its own.
inline bool drag (unsigned long id, juce::Point<int> from, juce::Point<int> to, int steps = 12)
{
    auto all = moveStep (id, from);
    all.addArray ({ "mousedown", "1" });
    for (int i = 1; i <= steps; ++i)
        all.addArray (moveStep (id, from + (to - from) * i / steps));
    all.addArray ({ "mouseup", "1" });
    return pressingGesture (all);
}

// A click where the pointer is: press and release together. Button 1 is the left, 3 the right.
inline bool clickHere (int button = 1)
{
    return pressingGesture ({ "mousedown", juce::String (button), "mouseup", juce::String (button) });
}

// The pointer to the point and a click there, in one gesture: nothing can happen in between (a
// tooltip of what the pointer rests on).
inline bool click (unsigned long id, juce::Point<int> p, int button = 1)
{
    auto all = moveStep (id, p);
    all.addArray ({ "mousedown", juce::String (button), "mouseup", juce::String (button) });
    return pressingGesture (all);
}

// The wheel turned at the point by a number of notches, up (away from the hand) when positive.
// X makes each notch a click of button 4 (up) or 5 (down), which JUCE takes for the wheel alone.
inline bool wheel (unsigned long id, juce::Point<int> p, int notches)
{
    auto all = moveStep (id, p);
    const auto button = juce::String (notches > 0 ? 4 : 5);
    for (int i = 0; i < std::abs (notches); ++i)
        all.addArray ({ "mousedown", button, "mouseup", button });
    return gesture (all);
}

// Keys typed in order on the keyboard ("x", "space", "Escape"), sent to whichever window has the
// X input focus.
inline bool keys (const juce::StringArray& names)
{
    juce::StringArray all { "key" };
    all.addArray (names);
    return gesture (all);
}

inline bool key (const juce::String& name) { return keys ({ name }); }

// JUCE takes a click in a pop-up menu only a quarter of a second after the menu opened: a test
// lets this much pass once it has seen the menu, before it clicks there.
constexpr int menuClickDelayMs = 300;

// The window that has the X input focus (where the keys go), 0 when none can be told.
inline unsigned long focusedWindow()
{
    const auto result = run ({ "xdotool", "getwindowfocus", "-f" });
    return result.exitCode == 0 ? (unsigned long) result.output.trim().getLargeIntValue() : 0;
}

// Returns once the window manager has dealt with every event it was sent before the call: it is
// asked to move the window it manages (the top-level one) a little, and has done so once the
// server shows it moved (it serves its events in order). False if it never does.
inline bool windowManagerCaughtUp (unsigned long managedWindow)
{
    constexpr int step = 10;
    const auto before = serverGeometry (managedWindow);
    if (! gesture ({ "windowmove", juce::String (managedWindow), juce::String (before.getX() + step), "y" }))
        return false;
    return pumpUntil ([&] { return serverGeometry (managedWindow).getPosition() != before.getPosition(); });
}

// The windows inside a window, at any depth.
inline juce::Array<unsigned long> descendantsOf (unsigned long id)
{
    juce::Array<unsigned long> ids;
    const auto tree = run ({ "xwininfo", "-tree", "-id", hexId (id) }).output;
    for (const auto& line : juce::StringArray::fromLines (tree.fromFirstOccurrenceOf ("child", false, false)))
        if (const auto token = line.trim().upToFirstOccurrenceOf (" ", false, false); token.startsWith ("0x"))
            ids.add ((unsigned long) token.substring (2).getHexValue64());
    return ids;
}

// The windows inside a window that another X client made: an embedded plug-in editor's. (A
// client's window ids share the bits above its 21-bit resource range.)
inline juce::Array<unsigned long> foreignWindowsIn (unsigned long id)
{
    constexpr unsigned long resourceRange = 0x1fffff;
    juce::Array<unsigned long> foreign;
    for (auto d : descendantsOf (id))
        if ((d & ~resourceRange) != (id & ~resourceRange))
            foreign.add (d);
    return foreign;
}

// The child of the root window that holds the window: the window itself, or the frame a window
// manager put around it. 0 when the server does not know the window.
inline unsigned long topLevelOf (unsigned long id)
{
    auto idAfter = [] (const juce::String& info, const char* key)
    {
        return (unsigned long) info.fromFirstOccurrenceOf (key, false, false)
            .trim()
            .upToFirstOccurrenceOf (" ", false, false)
            .substring (2)
            .getHexValue64();
    };
    for (int depth = 0; depth < 16 && id != 0; ++depth)
    {
        const auto info = run ({ "xwininfo", "-children", "-id", hexId (id) }).output;
        const auto root = idAfter (info, "Root window id:");
        const auto parent = idAfter (info, "Parent window id:");
        if (parent == 0 || root == 0)
            return 0;
        if (parent == root)
            return id;
        id = parent;
    }
    return 0;
}

// The windows directly under the root that are viewable, top first: top-level windows (or the
// frames a window manager put around them) and pop-ups, which have no frame.
inline juce::Array<unsigned long> viewableTopLevels()
{
    juce::Array<unsigned long> ids;
    const auto list = run ({ "xwininfo", "-root", "-children" }).output;
    for (const auto& line : juce::StringArray::fromLines (list.fromFirstOccurrenceOf ("children:", false, false)))
    {
        const auto token = line.trim().upToFirstOccurrenceOf (" ", false, false);
        if (! token.startsWith ("0x"))
            continue;
        const auto child = (unsigned long) token.substring (2).getHexValue64();
        if (run ({ "xwininfo", "-id", hexId (child) }).output.contains ("IsViewable"))
            ids.add (child);
    }
    return ids;
}

// Whether no viewable window stands above the window's top-level one.
inline bool isOnTop (unsigned long id)
{
    const auto top = topLevelOf (id);
    const auto viewable = viewableTopLevels();
    return top != 0 && ! viewable.isEmpty() && viewable.getFirst() == top;
}

// Puts the window above the others without moving the focus, and waits until it is: the window
// manager serves the request in its own time, and a busy machine gives it less.
inline bool raise (unsigned long id, int timeoutMs = testsupport::hangLimitMs)
{
    if (run ({ "xdotool", "windowraise", juce::String (id) }).exitCode != 0)
        return false;
    return pumpUntil ([id] { return isOnTop (id); }, timeoutMs);
}

//==============================================================================
// Pixel checks.

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

// How many pixels of the area differ from the colour by more than the tolerance.
inline int pixelsDifferingFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
{
    area = area.getIntersection (image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) > tolerance)
                ++n;
    return n;
}

// The share of pixels of the area with exactly this colour (0 for an empty area).
inline double shareOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0;
    const int differing = pixelsDifferingFrom (image, area, colour, tolerance);
    return 1.0 - (double) differing / (double) (area.getWidth() * area.getHeight());
}

// How many pixels of the same area of two images differ by more than the tolerance.
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                ++n;
    return n;
}

// A screenshot against a reviewed reference: same size, and at most `maxShare` of the pixels
// off by more than `tolerance` per channel (font smoothing and knob anti-aliasing may move a
// little between machines). Empty when they match, else what differs.
inline juce::String compareWithReference (const juce::Image& shot, const juce::Image& reference, int tolerance = 24,
                                          double maxShare = 0.001)
{
    if (! reference.isValid())
        return "no reference image";
    if (shot.getBounds() != reference.getBounds())
        return "size " + juce::String (shot.getWidth()) + "x" + juce::String (shot.getHeight()) + ", reference "
               + juce::String (reference.getWidth()) + "x" + juce::String (reference.getHeight());
    const int n = differingPixels (shot, reference, shot.getBounds(), tolerance);
    const double share = (double) n / (double) (shot.getWidth() * shot.getHeight());
    if (share > maxShare)
        return juce::String (n) + " pixels (" + juce::String (share * 100.0, 2) + " %) differ from the reference";
    return {};
}

//==============================================================================
// Pop-up windows (menus).

// Waits, running the message loop, for a viewable top-level window that is not among `known`
// (a pop-up menu a click opened); 0 when none came.
inline unsigned long waitForNewTopLevel (const juce::Array<unsigned long>& known, int timeoutMs = testsupport::hangLimitMs)
{
    unsigned long found = 0;
    pumpUntil (
        [&]
        {
            for (auto id : viewableTopLevels())
                if (! known.contains (id))
                    found = id;
            return found != 0;
        },
        timeoutMs);
    return found;
}

// Waits, running the message loop, until the window is no longer viewable (closed or unmapped).
inline bool waitUntilGone (unsigned long id, int timeoutMs = testsupport::hangLimitMs)
{
    return pumpUntil ([id] { return ! run ({ "xwininfo", "-id", hexId (id) }).output.contains ("IsViewable"); }, timeoutMs);
}

} // namespace xwindow
