/*
 * Hosts an envelope editor and wires it to the value block and element handles of its base class.
 * A drag signal opens or closes gestures on the elements its route names, while edited float
 * entries pass through setElementValue to their elements. In the other direction the base refills
 * the block and the editor follows it through connectValues.
 */
#include "touchwidgets/TouchConnectableEnvelope.h"
#include "touchwidgets/EnvelopeGestureRoutes.h"

using Values = EnvelopeParameterValues;
using namespace EnvelopeGeometry;

namespace
{
constexpr const auto& gestureRoutes = EnvelopeGestureRoutes::envelopeGestureRoutes;
} // namespace

TouchConnectableEnvelope::TouchConnectableEnvelope (const BoundsData& bounds, const Data& data, PreloadedAssets&, ComponentHandles& handles)
    : TouchConnectableEnvelopeBase (data, handles), ConnectableComponent (data.name, handles, bounds)
{
    envelope = std::make_unique<TouchEnvelope> (data.envelopeType, data.envelopeStyle, data.envelopeName, 0.0f, 20.0f);
    // The block takes the elements' values before the handles take the block's.
    updateValuesFromElements();
    envelope->connectValues (values);
    applyEnvelopeAppearance (*envelope, data);

    // Dragging state i uses route i, so both must keep the same order; the assertion checks only
    // their number.
    static_assert (std::size (gestureRoutes) == TouchEnvelope::numDraggingStates);
    for (size_t i = 0; i < std::size (gestureRoutes); ++i)
    {
        const auto route = gestureRoutes[i];
        envelope->handleDragging[i].connect (receiver(),
                                             [this, route] (bool inProgress)
                                             {
                                                 // A route names one or two entries, a negative
                                                 // second meaning one. When the first has no valid
                                                 // element, the second is not told either.
                                                 auto& first = elementHandles[(size_t) route.first];
                                                 if (! first.isValid())
                                                     return;
                                                 first.setGestureInProgress (inProgress);
                                                 if (route.second >= 0 && elementHandles[(size_t) route.second].isValid())
                                                     elementHandles[(size_t) route.second].setGestureInProgress (inProgress);
                                             });
    }

    // Edited entries go back to their elements; the decay-from-end switch is only read.
    for (int k = 0; k < numEntries; ++k)
        if (Values::isFloatEntry (k))
            values[k].connect (receiver(), [this, k] { setElementValue (values[k], elementHandles[(size_t) k]); });

    addAndMakeVisible (envelope.get());
}

// The editor is connected to the value block in the base, so it is destroyed while that block
// still exists.
TouchConnectableEnvelope::~TouchConnectableEnvelope() { envelope.reset(); }

void TouchConnectableEnvelope::resized() { envelope->setBounds (getLocalBounds()); }
