#pragma once

// A host's own top-level window on the X display named by DISPLAY (tests that use it run inside
// tools/with-display.sh), for a plug-in's editor to be embedded in. Xlib's macros clash with
// JUCE's names: include this after everything else.

#include <X11/Xlib.h>

namespace rawhost
{
class HostWindow
{
public:
    HostWindow (int width = 1000, int height = 800)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapWindow (display, window);
        // The plug-in's own X connection finds the window only once the server has made it.
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;
        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    bool isOpen() const noexcept { return window != 0; }
    unsigned long getId() const noexcept { return (unsigned long) window; }

private:
    Display* display = nullptr;
    Window window = 0;
};
} // namespace rawhost
