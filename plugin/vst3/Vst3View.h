#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <memory>

namespace juce
{
class AudioProcessor;
}

namespace core
{
class HostCallGate;
}

namespace OrrinvaleVST3
{
// What an editor view needs of the controller that made it. The view holds it until the host's last
// release of the view: a host may terminate and release the controller while it still holds a view.
// A processor it gave lives while it does: an editor made from it is shown until the host takes the
// view out, whatever the controller did meanwhile.
class ViewOwner
{
public:
    virtual ~ViewOwner() = default;

    // The processor whose editor the view shows; null once the instance has let go of it (the view
    // then shows nothing and answers kResultFalse).
    virtual juce::AudioProcessor* processorForView() noexcept = 0;

    // The gate the view's entries count themselves on.
    virtual core::HostCallGate& viewGate() noexcept = 0;

    // The content scale a host last gave one of this owner's views: a view made later starts at
    // it, as hosts tell a scale once rather than to every view they make.
    std::atomic<float> lastContentScale { 1.0f };
};

// The view a controller's createView ("editor") hands out, its reference count at 1; nullptr where
// the processor has no editor.
Steinberg::IPlugView* createEditorView (std::shared_ptr<ViewOwner> owner);
} // namespace OrrinvaleVST3
