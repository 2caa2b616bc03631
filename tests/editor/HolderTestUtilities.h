#pragma once

#include "editor/ComponentHolder.h"
#include "touch/HWFocus.h"
#include "touch/TouchConnectableOverlay.h"

#include <memory>

// Bare page widgets for holder tests: no handles, a chosen hardware-focus acceptance.
namespace HolderTest
{
using AcceptsFocus = BoundsData::AcceptsFocus;

inline BoundsData boundsAccepting (AcceptsFocus accepts, juce::Rectangle<float> area = { 0, 0, 20, 20 })
{
    BoundsData b;
    b.acceptsHWFocus = accepts;
    b.bounds = area;
    return b;
}

inline std::unique_ptr<ConnectableComponent> widget (AcceptsFocus accepts, const juce::String& name = "W")
{
    ComponentHandles handles;
    return std::make_unique<ConnectableComponent> (name, handles, boundsAccepting (accepts));
}

inline ComponentHolder holder (AcceptsFocus accepts, const juce::String& name = "W") { return ComponentHolder (widget (accepts, name)); }
} // namespace HolderTest
