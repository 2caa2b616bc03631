#pragma once

#include "touch/PreloadedAssets.h"
#include "touchwidgets/TouchConnectableEnvelopeBase.h"
#include "touchwidgets/TouchEnvelope.h"

#include <memory>

// The page widget of the "Envelope" component type: an envelope editor filling the widget,
// bound to the elements its record names. Drags tell the elements that a gesture is under way
// and write the values the user changes; changes made elsewhere move the handles.
class TouchConnectableEnvelope : public TouchConnectableEnvelopeBase, public ConnectableComponent, public TypedSignalListener<void>
{
public:
    using Data = TouchConnectableEnvelopeData;

    TouchConnectableEnvelope (const BoundsData& bounds, const Data& data, PreloadedAssets& assets, ComponentHandles& handles);
    ~TouchConnectableEnvelope() override;

    void resized() override;

    TouchEnvelope& getEnvelope() const noexcept { return *envelope; }

private:
    Trackable* receiver() noexcept { return static_cast<TypedSignalListener<void>*> (this); }

    std::unique_ptr<TouchEnvelope> envelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TouchConnectableEnvelope)
};
