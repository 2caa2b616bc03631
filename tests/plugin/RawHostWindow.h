#pragma once

// A host's own top-level window on the X display named by DISPLAY (tests that use it run inside
// tools/with-display.sh), for a plug-in's editor to be embedded in. Xlib's macros clash with
// JUCE's names: include this after everything else.

#include <X11/Xlib.h>

#include <vector>

namespace rawhost
{
class HostWindow
{
public:
    explicit HostWindow (const char* title = "Orrinvale test host", int width = 1000, int height = 800)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XStoreName (display, window, title);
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
    Display* getDisplay() const noexcept { return display; }

    // The windows embedded in it, as the server has them now.
    std::vector<Window> children() const
    {
        std::vector<Window> found;
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
        {
            found.assign (list, list + count);
            if (list != nullptr)
                XFree (list);
        }
        return found;
    }

    // Hides the window and shows it again, the editor in it kept: what some hosts do when their
    // plug-in window is closed by the window manager.
    void setShown (bool shown) const
    {
        if (shown)
            XMapWindow (display, window);
        else
            XUnmapWindow (display, window);
        XSync (display, False);
    }

    bool isViewable() const { return attributesOf (window).map_state == IsViewable; }

    XWindowAttributes attributesOf (Window w) const
    {
        XWindowAttributes a {};
        XGetWindowAttributes (display, w, &a);
        return a;
    }

private:
    Display* display = nullptr;
    Window window = 0;
};
} // namespace rawhost
