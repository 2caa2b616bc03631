/*
 * Lists an index element's positions in a menu overlay and writes the chosen one back. The rows
 * are built once, in the constructor; after that only the selected row follows the element. A
 * choice comes in through itemSelected, is applied, and then leaves through focusLeft, which runs
 * the focus-lost actions.
 */
#include "touchwidgets/TouchConnectableMenuOverlay.h"

TouchConnectableMenuOverlay::TouchConnectableMenuOverlay (const BoundsData& bounds, const Data& data, PreloadedAssets&,
                                                          ComponentHandles& handles,
                                                          const std::vector<TouchConnectableOverlay::Action>& actions,
                                                          OverlaySupport* pageOverlaySupport)
    : TouchConnectableOverlay (actions, pageOverlaySupport), ConnectableComponent (data.name, handles, bounds),
      accessor (handles.getElement (data.handleName), static_cast<ElementListener*> (this))
{
    menu = buildMenu();
    overlay = std::make_unique<TouchMenuOverlay> (data.withNumbers);
    overlay->setMenu (menu);

    auto* self = static_cast<TouchConnectableOverlay*> (this);
    overlay->itemSelected.connect (self, [this] (const int& id) { applyChoice (id); });
    overlay->focusLeft.connect (self, [this] { triggerFocusLostActions(); });

    overlay->setBounds (0, 0, overlayWidth, overlayHeight);
    addAndMakeVisible (*overlay);
    // Clicks pass through this component itself but still reach the overlay inside it.
    setInterceptsMouseClicks (false, true);
}

TouchConnectableMenuOverlay::~TouchConnectableMenuOverlay()
{
    // Explicit because the members' own order would release the menu before the overlay that was
    // given it.
    overlay.reset();
    menu.reset();
}

std::shared_ptr<Menu> TouchConnectableMenuOverlay::buildMenu()
{
    auto m = std::make_shared<Menu> (accessor.getName().toUpperCase());
    // An element with more positions than a list can hold gets no entries at all.
    const int maxIndex = accessor.getMaxIndex();
    if (maxIndex >= 0 && maxIndex < maxListPositions)
    {
        for (int i = 0; i <= maxIndex; ++i)
        {
            const auto text = accessor.getTextForIndex ((unsigned int) i);
            // A position without text loses its row but keeps its number: the texts A, empty, C
            // give ids 1 and 3, so id - 1 is still the index.
            if (text.isNotEmpty())
                m->root->addItem (i + 1, text);
        }
    }
    // Index -1 gives 0, which no row uses.
    m->selectedId = accessor.getIndex() + 1;
    return m;
}

void TouchConnectableMenuOverlay::applyChoice (int id)
{
    // Ids start at 1; anything below is "no choice".
    if (id >= 1)
    {
        accessor.setGestureInProgress (true);
        accessor.setIndex ((unsigned int) (id - 1));
        accessor.setGestureInProgress (false);
    }
    // Sent without a choice as well, so the overlay is left either way.
    overlay->focusLeft.emit();
}

void TouchConnectableMenuOverlay::valueChanged (Element)
{
    // The accessor has its listener before the overlay is created, so a notification may find
    // none.
    if (overlay != nullptr)
        overlay->setCurrentId (accessor.getIndex() + 1);
}
