/*
 * Runs the full-page envelope editor on the value block of its base class and reports edits to the
 * elements as gestures. Drag signals open and close gestures and record them per entry in
 * gestureFlags; writeEntry reads those flags to decide whether an edit needs a gesture of its own.
 * Leaving the editor and clicking its background both end in the focus-lost actions.
 */
#include "touchwidgets/TouchConnectableEnvelopeOverlay.h"
#include "touchwidgets/EnvelopeGestureRoutes.h"

using Values = EnvelopeParameterValues;
using namespace EnvelopeGeometry;

namespace
{
constexpr const auto& gestureRoutes = EnvelopeGestureRoutes::envelopeGestureRoutes;
} // namespace

TouchConnectableEnvelopeOverlay::TouchConnectableEnvelopeOverlay (const BoundsData& bounds, const Data& data, PreloadedAssets&,
                                                                  ComponentHandles& handles,
                                                                  const std::vector<TouchConnectableOverlay::Action>& actions,
                                                                  OverlaySupport* pageOverlaySupport)
    : TouchConnectableEnvelopeBase (data, handles), ConnectableComponent (data.name, handles, bounds),
      TouchConnectableOverlay (actions, pageOverlaySupport),
      envelopeOverlay (std::make_unique<TouchEnvelopeOverlay> (pageOverlaySupport, data.name, data.envelopeType, 0.0f))
{
    // The editor takes the fixed page size here, not this widget's bounds.
    envelopeOverlay->setBounds (0, 0, designWidth, designHeight);
    envelopeOverlay->connectValues (values);
    envelopeOverlay->setTypeSelectorVisible (false);
    applyEnvelopeAppearance (envelopeOverlay->envelope, data);

    auto* self = static_cast<TouchConnectableOverlay*> (this);
    static_assert (std::size (gestureRoutes) == TouchEnvelope::numDraggingStates);
    for (size_t i = 0; i < std::size (gestureRoutes); ++i)
    {
        const auto route = gestureRoutes[i];
        envelopeOverlay->envelope.handleDragging[i].connect (self,
                                                             [this, route] (bool inProgress)
                                                             {
                                                                 // Each entry of the route is checked by itself, so a
                                                                 // missing element does not keep the other from
                                                                 // getting its gesture. A negative entry means the
                                                                 // route has no second one.
                                                                 for (int entry : { route.first, route.second })
                                                                 {
                                                                     if (entry < 0 || ! elementHandles[(size_t) entry].isValid())
                                                                         continue;
                                                                     // Stays set from press to release, which tells
                                                                     // writeEntry that the element's gesture is already
                                                                     // open.
                                                                     gestureFlags[(size_t) entry] = inProgress;
                                                                     elementHandles[(size_t) entry].setGestureInProgress (inProgress);
                                                                 }
                                                             });
    }

    for (int k = 0; k < numEntries; ++k)
        if (Values::isFloatEntry (k))
            values[k].connect (self, [this, k] { writeEntry (k); });

    addAndMakeVisible (*envelopeOverlay);
    // The block is filled after the editor and the write handlers are connected, so the editor
    // receives the values through its connections. The handlers run too but return, because
    // updating is set.
    updateValuesFromElements();

    envelopeOverlay->focusLeft.connect (self, [this] { triggerFocusLostActions(); });
    // Every background click closes; the focus-lost guard keeps one close from running twice.
    envelopeOverlay->requestClose.connect (self, [this] { envelopeOverlay->focusLeft.emit(); });
}

// The editor goes first, while the value block and the flags its handlers use still exist.
TouchConnectableEnvelopeOverlay::~TouchConnectableEnvelopeOverlay() { envelopeOverlay.reset(); }

void TouchConnectableEnvelopeOverlay::writeEntry (int k)
{
    // setElementValue has the same guard, but without this one a value arriving from an element
    // would still send that element an empty gesture.
    if (updating)
        return;

    auto& handle = elementHandles[(size_t) k];
    // Closing a gesture here would end the drag's gesture early. A drag with ten values thus sends
    // one begin, ten values and one end, while a field step sends begin, value, end.
    if (gestureFlags[(size_t) k])
    {
        setElementValue (values[k], handle);
        return;
    }
    handle.setGestureInProgress (true);
    setElementValue (values[k], handle);
    handle.setGestureInProgress (false);
}
