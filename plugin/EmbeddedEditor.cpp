// The editor's component in a host's window: its size as the host is told it, the host's window
// sized after the editor, and the editor sized after the host's window.

#include "plugin/EmbeddedEditor.h"

#include <functional>

// The plug-in's patched JUCE (juce_gui_basics-x11-gone-windows.patch).
namespace juce
{
bool isAnsweredWithoutXError (::Display*, const std::function<bool()>&);
} // namespace juce

namespace OrrinvaleClient
{
namespace
{
float desktopScale() { return juce::Desktop::getInstance().getGlobalScaleFactor(); }

int hostSide (int pixels) noexcept { return juce::jlimit (1, EmbeddedEditor::maximumHostSide, pixels); }
} // namespace

EmbeddedEditor::EmbeddedEditor (juce::AudioProcessorEditor& editor, float initialScale)
{
    editor.setOpaque (true);
    editor.setScaleFactor (initialScale);
    addAndMakeVisible (editor);

    const auto bounds = getSizeToContainChild();
    setSize (bounds.getWidth(), bounds.getHeight());
    lastBounds = bounds;
    setOpaque (true);
}

// The editor may have gone to another parent, which then owns it.
EmbeddedEditor::~EmbeddedEditor() { deleteAllChildren(); }

int EmbeddedEditor::toHostPixels (int length)
{
    const auto scale = desktopScale();
    return juce::approximatelyEqual (scale, 1.0f) ? length : juce::roundToInt ((float) length * scale);
}

int EmbeddedEditor::fromHostPixels (int length)
{
    const auto scale = desktopScale();
    return juce::approximatelyEqual (scale, 1.0f) ? length : juce::roundToInt ((float) length / scale);
}

juce::Rectangle<int> EmbeddedEditor::getHostSize()
{
    const auto bounds = getSizeToContainChild();
    return { hostSide (toHostPixels (bounds.getWidth())), hostSide (toHostPixels (bounds.getHeight())) };
}

// The host is likely to move or size its window right after the call: the X server knows the
// editor's window is its child before it returns.
void EmbeddedEditor::attachToHost (void* window)
{
    setVisible (false);
    addToDesktop (0, window);
    hostWindow = (::Window) (juce::pointer_sized_uint) window;

    auto* x11 = juce::X11Symbols::getInstance();
    x11->xReparentWindow (display, (::Window) getWindowHandle(), hostWindow, 0, 0);
    x11->xFlush (display);
    windowInHost = std::make_shared<const WindowInHost> (DisplayString (display), (::Window) getWindowHandle());

    setVisible (true);
}

// Unmapped first: a window made a child of the root while mapped would show on the desktop, and a
// window manager would take it.
bool EmbeddedEditor::WindowInHost::takeOut() const noexcept
{
    try
    {
        auto* x11 = juce::X11Symbols::getInstance();
        auto* own = x11->xOpenDisplay (displayName.c_str());

        if (own == nullptr)
            return false;

        const auto done = juce::isAnsweredWithoutXError (own,
                                                         [&]
                                                         {
                                                             x11->xUnmapWindow (own, window);
                                                             x11->xReparentWindow (own, window, x11->xDefaultRootWindow (own), 0, 0);
                                                             return true;
                                                         });
        x11->xCloseDisplay (own);
        return done;
    }
    catch (...)
    {
        return false;
    }
}

void EmbeddedEditor::takeHostSize (int width, int height)
{
    const juce::ScopedValueSetter<bool> sizing (sizedByHost, true);
    setSize (fromHostPixels (width), fromHostPixels (height));

    if (auto* peer = getPeer())
        peer->updateBounds();
}

// The editor takes the holder's size where the host gave it (a size it asked for and we took), and
// for a resizable editor whatever its window was sized to. An editor that cannot resize keeps its
// own size when the host's window system sizes our window behind the format's back (a host's
// socket sizes it to its allocation, 1x1 before its window is laid out): that is no size the host
// asked for, the host sizes its window after what it reads next, and asking it for ours again
// from here would fight a host that keeps its own.
void EmbeddedEditor::resized()
{
    if (auto* editor = getEditor())
    {
        if (! resizingParent && ! sizedByHost && ! editor->isResizable())
            return;

        if (! resizingParent)
        {
            const auto bounds = getLocalBounds();

            {
                const juce::ScopedValueSetter<bool> resizing (resizingChild, true);
                editor->setBounds (editor->getLocalArea (this, bounds).withPosition (0, 0));
            }

            lastBounds = bounds;
        }

        if (! sizedByHost)
            updateWindowSize();
    }
}

void EmbeddedEditor::parentSizeChanged()
{
    updateWindowSize();
    repaint();
}

void EmbeddedEditor::childBoundsChanged (juce::Component*)
{
    if (resizingChild)
        return;

    const auto bounds = getSizeToContainChild();

    if (bounds != lastBounds)
    {
        updateWindowSize();
        lastBounds = bounds;
    }
}

juce::Rectangle<int> EmbeddedEditor::getSizeToContainChild()
{
    if (auto* editor = getEditor())
        return getLocalArea (editor, editor->getLocalBounds());

    return {};
}

void EmbeddedEditor::setContentScaleFactor (float scale)
{
    if (auto* editor = getEditor())
    {
        const auto previous = editor->getLocalArea (this, lastBounds);

        {
            const juce::ScopedValueSetter<bool> resizing (resizingChild, true);
            editor->setScaleFactor (scale);
            editor->setBounds (previous.withPosition (0, 0));
        }

        lastBounds = getSizeToContainChild();
        updateWindowSize();
        repaint();
    }
}

// The host sizes its window when it can (Linux hosts do); the editor's own window follows.
void EmbeddedEditor::resizeHostWindow (juce::Rectangle<int> bounds)
{
    const auto width = hostSide (toHostPixels (bounds.getWidth())), height = hostSide (toHostPixels (bounds.getHeight()));
    const juce::ScopedValueSetter<bool> resizing (resizingParent, true);

    // The holder's own size is in logical pixels, the host's in its own.
    if (! askHostToResize (width, height))
        setSize (bounds.getWidth(), bounds.getHeight());

    juce::X11Symbols::getInstance()->xResizeWindow (display, (::Window) getWindowHandle(), (unsigned int) width, (unsigned int) height);
}

void EmbeddedEditor::updateWindowSize()
{
    if (resizingParent || getEditor() == nullptr || hostWindow == ::Window {})
        return;

    resizeHostWindow (getSizeToContainChild());

    const juce::ScopedValueSetter<bool> resizing (resizingParent, true);

    // The holder's own size is not set here: some hosts fail on it. The window was sized above.
    if (auto* peer = getPeer())
        peer->updateBounds();
}
} // namespace OrrinvaleClient
