#pragma once

#include "plugin/vst2/Vst2Client.h"

namespace OrrinvaleVST2
{
// The processor's editor in the host's window: the component JUCE puts on the desktop as a child
// of the host's X window, sized to the editor and telling the host its size. While it exists it
// holds the host-driven event loop: the host's GUI thread serves the plug-in's messages in its idle
// calls, and the plug-in's own message thread stays stopped.
class EditorHolder : public juce::Component
{
public:
    EditorHolder (Client& client, juce::AudioProcessorEditor& editor, float initialScale);
    ~EditorHolder() override;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The editor's size in host pixels, each side at least 1 and at most what the host's
    // rectangle holds.
    Vst2::ERect getHostBounds();

    void attachToHost (void* window);
    void detachHostWindow() { hostWindow = {}; }

    juce::AudioProcessorEditor* getEditor() const noexcept { return dynamic_cast<juce::AudioProcessorEditor*> (getChildComponent (0)); }

    void setContentScaleFactor (float scale);

    void resized() override;
    void parentSizeChanged() override;
    void childBoundsChanged (juce::Component*) override;

private:
    juce::Rectangle<int> getSizeToContainChild();
    void resizeHostWindow (juce::Rectangle<int> bounds);
    void updateWindowSize();

    static Vst2::ERect toHostBounds (juce::Rectangle<int> bounds);

    juce::SharedResourcePointer<juce::HostDrivenEventLoop> hostEventLoop;
    Client& client;
    bool resizingChild = false, resizingParent = false;
    juce::Rectangle<int> lastBounds;
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    ::Window hostWindow = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorHolder)
};
} // namespace OrrinvaleVST2
