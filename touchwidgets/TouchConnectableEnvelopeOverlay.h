#pragma once

#include "touch/TouchConnectableOverlay.h"
#include "touchwidgets/TouchConnectableEnvelopeBase.h"
#include "touchwidgets/TouchEnvelopeOverlay.h"

class PreloadedAssets;

// The "EnvelopeOverlay" page widget: the full-page envelope editor bound to the record's
// elements. A handle drag is one gesture from press to release; every other edit (a field step,
// a keypad entry, a shape handle move) reaches its element as a gesture of its own. The
// decay-from-end switch is shown and edited but never written back.
class TouchConnectableEnvelopeOverlay : public TouchConnectableEnvelopeBase, public ConnectableComponent, public TouchConnectableOverlay
{
public:
    using Data = TouchConnectableEnvelopeOverlayData;
    static constexpr int designWidth = TouchOverlay::pageWidth, designHeight = TouchOverlay::pageHeight;

    TouchConnectableEnvelopeOverlay (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&,
                                     const std::vector<TouchConnectableOverlay::Action>& actions, OverlaySupport* pageOverlaySupport);
    ~TouchConnectableEnvelopeOverlay() override;

    TouchEnvelopeOverlay& getOverlay() noexcept { return *envelopeOverlay; }

private:
    void writeEntry (int entry);

    std::array<bool, numEntries> gestureFlags {};
    std::unique_ptr<TouchEnvelopeOverlay> envelopeOverlay;
};
