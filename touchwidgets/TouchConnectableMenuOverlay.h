#pragma once

#include "datamodel/IndexAccessors.h"
#include "datamodel/Menu.h"
#include "touch/ConnectableComponent.h"
#include "touch/DefinitionRecords.h"
#include "touch/OverlaySupport.h"
#include "touch/TouchConnectableOverlay.h"
#include "touchwidgets/TouchMenuOverlay.h"

#include <memory>

class PreloadedAssets;

// The "MenuOverlay" page widget: picks a position of an index element from a menu overlay with
// one row per position that has a text, writes the choice inside one gesture, then runs the
// page's "Focus Lost" actions.
class TouchConnectableMenuOverlay : public TouchConnectableOverlay, public ConnectableComponent, public ElementListener
{
public:
    using Data = TouchConnectableMenuOverlayData;

    static constexpr int overlayWidth = 426;
    static constexpr int overlayHeight = TouchOverlay::pageHeight;

    TouchConnectableMenuOverlay (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&,
                                 const std::vector<TouchConnectableOverlay::Action>& actions, OverlaySupport* pageOverlaySupport);
    ~TouchConnectableMenuOverlay() override;

    TouchMenuOverlay& getOverlay() noexcept { return *overlay; }
    const std::shared_ptr<Menu>& getMenu() const noexcept { return menu; }

    // The entry for position i has id i + 1; id -1 (no choice) leaves the element alone.
    void applyChoice (int id);

private:
    std::shared_ptr<Menu> buildMenu();

    void valueChanged (Element) override;
    void rangeChanged (Element) override {}
    void textChanged (Element) override {}
    void nameChanged (Element) override {}
    void validityChanged (Element) override {}

    DataModelElementIndexAccessor accessor;
    std::unique_ptr<TouchMenuOverlay> overlay;
    std::shared_ptr<Menu> menu;
};
