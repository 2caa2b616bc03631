#pragma once

// The processor's editor embedded in a host's X window, as both format clients show it (compiled
// into each: plugin/vst2 and plugin/vst3). The editor's window is an X window: JUCE's X
// declarations come with its GUI module.

#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <memory>
#include <string>

namespace OrrinvaleClient
{
// The component JUCE puts on the desktop as a child of the host's X window, holding the editor,
// sized to it and telling the host its size. A format says how its host is asked to size its
// window; everything else is the same in both.
class EmbeddedEditor : public juce::Component
{
public:
    // The content scales taken (0.25 to 8, as hosts offer them): NaN hung a host's GUI thread in
    // the editor's idle, 0 sized the editor and the host's window to nothing.
    static constexpr float minimumContentScale = 0.25f, maximumContentScale = 8.0f;
    static bool isContentScaleServed (float scale) noexcept { return scale >= minimumContentScale && scale <= maximumContentScale; }

    // A side of a window as a host is told it: at least 1 (an X window of no pixels is an error that
    // ends a host keeping Xlib's default handler) and at most what X and the formats' rectangles
    // hold.
    static constexpr int maximumHostSide = std::numeric_limits<short>::max();

    EmbeddedEditor (juce::AudioProcessorEditor& editor, float initialScale);
    ~EmbeddedEditor() override;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::AudioProcessorEditor* getEditor() const noexcept { return dynamic_cast<juce::AudioProcessorEditor*> (getChildComponent (0)); }

    // The editor's size in host pixels (the desktop's scale applied), each side within 1 and
    // maximumHostSide.
    juce::Rectangle<int> getHostSize();

    // A length in host pixels as the editor's own, and back.
    static int fromHostPixels (int length);
    static int toHostPixels (int length);

    // Puts the editor's window in the host's (a window the caller has checked).
    void attachToHost (void* window);
    void detachHostWindow() noexcept { hostWindow = {}; }
    bool isAttachedToHost() const noexcept { return hostWindow != ::Window {}; }

    // The editor's window as attachToHost put it in a host's window, for taking it out again on
    // any thread, without the editor's object or the message thread: a host may destroy its window,
    // and ours inside it, as soon as a call that takes the editor out has returned, while a
    // delivery of ours holds the message thread and the editor can go only later.
    class WindowInHost
    {
    public:
        WindowInHost (std::string display, ::Window w) : displayName (std::move (display)), window (w) {}

        // Unmapped, then made a child of the screen's root, on an X connection of its own under
        // JUCE's error trap (a window already gone fails it), the server done with both before
        // this returns. False where it could not be done.
        bool takeOut() const noexcept;

    private:
        const std::string displayName;
        const ::Window window;
    };

    // Made by attachToHost: null before.
    std::shared_ptr<const WindowInHost> getWindowInHost() const noexcept { return windowInHost; }

    void setContentScaleFactor (float scale);

    // Asks the host to size its window to the editor, once attached.
    void updateWindowSize();

    // A size the host gave the window (host pixels): the editor takes it, and the host, which
    // made the call, is not asked to size its window again from inside it.
    void takeHostSize (int width, int height);

    void resized() override;
    void parentSizeChanged() override;
    void childBoundsChanged (juce::Component*) override;

protected:
    // Asks the host to size its window to the editor (host pixels); true where it did.
    virtual bool askHostToResize (int width, int height) = 0;

private:
    juce::Rectangle<int> getSizeToContainChild();
    void resizeHostWindow (juce::Rectangle<int> bounds);

    bool resizingChild = false, resizingParent = false, sizedByHost = false;
    juce::Rectangle<int> lastBounds;
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    ::Window hostWindow = {};
    std::shared_ptr<const WindowInHost> windowInHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedEditor)
};
} // namespace OrrinvaleClient
