#include "touchwidgets/TouchConnectableEnvelopeOverlay.h"

using Values = EnvelopeParameterValues;
using namespace EnvelopeGeometry;

namespace
{
// The elements whose gesture a handle's drag holds: a point handle's time first, then its level.
struct GestureRoute
{
    HandleId handle;
    int first, second;
};

constexpr GestureRoute gestureRoutes[] = {
    { delay, Values::delay, -1 },
    { attack, Values::attack, -1 },
    { hold, Values::hold, -1 },
    { decay1Level1, Values::decay1, Values::level1 },
    { decay, Values::decay, -1 },
    { sustain, Values::sustain, -1 },
    { fade, Values::fade, -1 },
    { release, Values::release, -1 },
    { pitchLevel1, Values::pitchLevel1, -1 },
    { pitchDelayLevel2, Values::pitchDelay, Values::pitchLevel2 },
    { pitchAttackLevel3, Values::pitchAttack, Values::pitchLevel3 },
    { pitchDecaySustain, Values::pitchDecay, Values::pitchSustain },
    { pitchReleaseLevel5, Values::pitchRelease, Values::pitchLevel5 },
};
} // namespace

TouchConnectableEnvelopeOverlay::TouchConnectableEnvelopeOverlay (const BoundsData& bounds, const Data& data, PreloadedAssets&,
                                                                  ComponentHandles& handles,
                                                                  const std::vector<TouchConnectableOverlay::Action>& actions,
                                                                  OverlaySupport* pageOverlaySupport)
    : TouchConnectableEnvelopeBase (data, handles), ConnectableComponent (data.name, handles, bounds),
      TouchConnectableOverlay (actions, pageOverlaySupport),
      envelopeOverlay (std::make_unique<TouchEnvelopeOverlay> (pageOverlaySupport, data.name, data.envelopeType, 0.0f))
{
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
                                                                 for (int entry : { route.first, route.second })
                                                                 {
                                                                     if (entry < 0 || ! elementHandles[(size_t) entry].isValid())
                                                                         continue;
                                                                     gestureFlags[(size_t) entry] = inProgress;
                                                                     elementHandles[(size_t) entry].setGestureInProgress (inProgress);
                                                                 }
                                                             });
    }

    for (int k = 0; k < numEntries; ++k)
        if (Values::isFloatEntry (k))
            values[k].connect (self, [this, k] { writeEntry (k); });

    addAndMakeVisible (*envelopeOverlay);
    updateValuesFromElements();

    envelopeOverlay->focusLeft.connect (self, [this] { triggerFocusLostActions(); });
    // Every background click closes; the focus-lost guard keeps one close from running twice.
    envelopeOverlay->requestClose.connect (self, [this] { envelopeOverlay->focusLeft.emit(); });
}

TouchConnectableEnvelopeOverlay::~TouchConnectableEnvelopeOverlay() { envelopeOverlay.reset(); }

void TouchConnectableEnvelopeOverlay::writeEntry (int k)
{
    if (updating)
        return;

    auto& handle = elementHandles[(size_t) k];
    if (gestureFlags[(size_t) k])
    {
        setElementValue (values[k], handle);
        return;
    }
    handle.setGestureInProgress (true);
    setElementValue (values[k], handle);
    handle.setGestureInProgress (false);
}
