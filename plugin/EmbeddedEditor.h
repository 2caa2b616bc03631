#pragma once

// The processor's editor embedded in a host's X window, as both format clients show it (compiled
// into each: plugin/vst2 and plugin/vst3). The editor's window is an X window: JUCE's X
// declarations come with its GUI module.

#ifndef JUCE_GUI_BASICS_INCLUDE_XHEADERS
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedEditor)
};
} // namespace OrrinvaleClient
