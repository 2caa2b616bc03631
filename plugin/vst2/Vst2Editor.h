#pragma once

#include "plugin/EmbeddedEditor.h"
#include "plugin/vst2/Vst2Client.h"

namespace OrrinvaleVST2
{
// The host-driven event loop, held from before the editor is made until after it is gone.
struct HostDrivenEventLoopHold
{
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> hostEventLoop;
};

// The processor's editor in the host's window (OrrinvaleClient::EmbeddedEditor), telling the host
// its size. While it exists it holds the host-driven event loop: the host's GUI thread serves the
// plug-in's messages in its idle calls, and the plug-in's own message thread stays stopped.
class EditorHolder : private HostDrivenEventLoopHold, public OrrinvaleClient::EmbeddedEditor
{
public:
    EditorHolder (Client& c, juce::AudioProcessorEditor& editor, float initialScale) : EmbeddedEditor (editor, initialScale), client (c) {}

    // The editor's size in host pixels, each side at least 1 and at most what the host's
    // rectangle holds.
    Vst2::ERect getHostBounds();

private:
    bool askHostToResize (int width, int height) override;

    Client& client;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorHolder)
};
} // namespace OrrinvaleVST2
