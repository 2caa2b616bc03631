#pragma once

#include "editor/GuiScriptableContainerComponent.h"

#include "touch/ConnectableTestUtilities.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Page widgets for container tests: each bound to a test element, hidden while it is invalid, so
// that its effective hardware-focus acceptance follows the element.
namespace ContainerTest
{
using AcceptsFocus = BoundsData::AcceptsFocus;

inline ComponentHolder widget (AcceptsFocus accepts, std::shared_ptr<TestElement> element, juce::Rectangle<float> area = { 0, 0, 20, 20 },
                               const juce::String& name = "W")
{
    BoundsData b;
    b.acceptsHWFocus = accepts;
    b.bounds = area;
    b.showWhenDataModelInvalid = BoundsData::WhenDataModelInvalid::hide;
    ComponentHandles handles;
    if (element != nullptr)
        handles.handleElements.push_back (element);
    return ComponentHolder (std::make_unique<ConnectableComponent> (name, handles, b));
}

inline bool isFocussed (ComponentHolder& h) { return h.getComponent()->focussed.get(); }
} // namespace ContainerTest
