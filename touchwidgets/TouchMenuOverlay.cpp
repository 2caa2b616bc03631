/*
 * Shows a menu tree one level at a time, with levels holding the path from the root to the level
 * on screen. A menu's selectedId and changed signals rebuild that path through showSelection,
 * while openLevel and goBack lengthen or shorten it as the user navigates. Rows in the list are
 * addressed by position, so each search here has to count entries exactly as the list does.
 * Filling the list does not size it: contentResized must run after the number of rows changes.
 */
#include "touchwidgets/TouchMenuOverlay.h"

#include "touch/ImagePlacement.h"
#include "touch/TouchPalette.h"
#include "touchwidgets/TouchWidgetImages.h"

namespace
{
// The list's own rule: plain entries and sub-menus with children get rows.
bool getsRow (const MenuItem& entry)
{
    return entry.kind == MenuItem::item || (entry.kind == MenuItem::subMenu && ! entry.children.empty());
}
} // namespace

//==============================================================================
TouchMenuOverlayTitlebar::TouchMenuOverlayTitlebar()
    : TouchOverlayTitlebar ({}), backButton ("back", TouchWidgetImages::getBackArrow(), 0, centredNoResize, [this] { backPressed.emit(); })
{
    backButton.highlightFacesOnHWFocus = false;
    addAndMakeVisible (backButton);
    setIcon (juce::Image());
}

void TouchMenuOverlayTitlebar::resized()
{
    TouchOverlayTitlebar::resized();
    backButton.setBounds (0, 0, getHeight(), getHeight());
}

void TouchMenuOverlayTitlebar::paintBelowHWFocus (juce::Graphics& g)
{
    if (! backButton.isVisible())
    {
        // The base painting below is shifted by 54 minus the button's width, for example -16 for a
        // 70-pixel button. The fill covers the strip this can leave bare at the right edge.
        g.fillAll (backgroundColour);
        g.addTransform (juce::AffineTransform::translation ((float) (topLevelTitleX - backButton.getWidth()), 0.0f));
    }
    TouchOverlayTitlebar::paintBelowHWFocus (g);
}

//==============================================================================
TouchMenuOverlay::ListOverlayViewport::ListOverlayViewport (TouchList& l) : list (l)
{
    // The false keeps ownership outside: the list is a member of the overlay, and the viewport
    // must not delete it.
    setViewedComponent (&list, false);
    setWantsKeyboardFocus (false);
    if (auto* bar = getTouchScrollBar())
    {
        bar->touchScrollBar.trackColour = TouchPalette::menuBackground;
        bar->touchScrollBar.repaint();
        bar->touchScrollBar.thumbColour = TouchPalette::menuFocusedItem;
        bar->touchScrollBar.repaint();
    }
    list.focusedRow.connect (static_cast<TypedSignalListener<void>*> (this), [this] (const int& row) { showRow (row); });
    dragScroller = std::make_unique<ViewportDragScroller> (this, ViewportDragScroller::vertical);
}

// The scroller was given this viewport, so it goes while the viewport is still complete.
TouchMenuOverlay::ListOverlayViewport::~ListOverlayViewport() { dragScroller.reset(); }

void TouchMenuOverlay::ListOverlayViewport::resized()
{
    TouchViewport::resized();
    showRow (list.focusedRow.get());
}

// Scrolls by the least amount that shows the row and leaves a visible row alone. With 80-pixel
// rows and a 640-pixel view at 0, row 9 ends at 800, so the view moves to 160.
void TouchMenuOverlay::ListOverlayViewport::showRow (int row)
{
    const auto b = list.getRowBounds (row);
    const auto v = getViewArea();
    if (b.getY() < v.getY())
        setViewPosition (0, b.getY());
    else if (b.getBottom() > v.getBottom())
        setViewPosition (0, b.getBottom() - v.getHeight());
}

//==============================================================================
TouchMenuOverlay::TouchMenuOverlay (bool withNumbers)
    : TouchOverlay ({}), list (withNumbers), viewport (list), animator (juce::Desktop::getInstance().getAnimator())
{
    addContent (&viewport);

    auto* r = static_cast<TypedSignalListener<void>*> (this);
    list.itemChosen.connect (r, [this] (const int& id) { choose (id); });
    list.subMenuRequested.connect (r, [this] (const MenuData& d) { openLevel (d); });
    list.backRequested.connect (r, [this] { goBack(); });
    titlebar.backPressed.connect (r, [this] { goBack(); });
}

TouchMenuOverlay::~TouchMenuOverlay()
{
    stopFollowingMenu();
    levels.clear();
}

void TouchMenuOverlay::stopFollowingMenu()
{
    // The receiver goes first, because dropping the menu reference may destroy the menu together
    // with its signals.
    menuConnections.reset();
    menu.reset();
}

void TouchMenuOverlay::setMenu (std::shared_ptr<Menu> newMenu)
{
    // A null menu changes nothing: the previous one stays shown and followed.
    if (newMenu == nullptr)
        return;

    levels.clear();
    stopFollowingMenu();
    menu = std::move (newMenu);
    menuConnections = std::make_unique<Trackable>();
    menu->selectedId.connect (menuConnections.get(), [this] (const int& id) { showSelection (id); });
    showSelection (menu->selectedId.get());
    menu->changed.connect (menuConnections.get(),
                           [this]
                           {
                               // choose drops the menu, so a late notification may find none.
                               if (menu == nullptr)
                                   return;
                               showSelection (menu->selectedId.get());
                               // Entries may have come or gone: size the list again, or new rows
                               // would lie outside it.
                               const auto content = getContentBounds();
                               contentResized (content.getWidth(), content.getHeight());
                           });
}

int TouchMenuOverlay::rowOf (const MenuItem& level, int id)
{
    int p = 0;
    for (auto& entry : level.children)
    {
        // Skipped entries must not advance p. For item 5, an empty sub-menu and item 7, id 7 is
        // row 1, not 2.
        if (entry == nullptr || ! getsRow (*entry))
            continue;
        if (entry->id == id)
            return p;
        ++p;
    }
    return -1;
}

// Searches depth first from the last level, so the caller must have pushed one. On success levels
// ends with the level that holds the entry; on failure it is as before. With item 1 and a sub-menu
// of items 2 and 3 under the root, id 3 leaves two levels and returns row 1. A sub-menu's own id
// is compared before descending, so it is found on its parent's level.
int TouchMenuOverlay::findPath (int id)
{
    // Counted as the list counts rows, so the found position is the row that shows the entry.
    const auto level = levels.back().menu;
    int p = 0;
    for (auto& entry : level->children)
    {
        if (entry == nullptr || ! getsRow (*entry))
            continue;
        if (entry->id == id)
            return p;
        if (entry->kind == MenuItem::subMenu)
        {
            // This may reallocate levels, which is why level above is a copy and not a reference
            // into the vector.
            levels.push_back ({ entry, entry->text });
            if (const int found = findPath (id); found != -1)
                return found;
            levels.pop_back();
        }
        ++p;
    }
    return -1;
}

void TouchMenuOverlay::showSelection (int id)
{
    if (menu == nullptr || menu->root == nullptr)
        return;

    currentId = id;
    levels.clear();
    levels.push_back ({ menu->root, menu->root->text });
    const int row = findPath (id);
    // For an unknown id findPath has left only the root level, and row is -1. The tick is set
    // afterwards, since setMenu replaces the rows.
    list.setMenu (levels.back().menu, row);
    currentId = id;
    list.setTickedRow (rowOf (*levels.back().menu, currentId));
    title = levels.back().title.toUpperCase();
    titlebar.backButton.setVisible (levels.size() >= 2);
}

// Stays on the level being shown, unlike showSelection. An id that has no row there removes the
// tick.
void TouchMenuOverlay::setCurrentId (int id)
{
    currentId = id;
    list.setTickedRow (levels.empty() ? -1 : rowOf (*levels.back().menu, id));
}

void TouchMenuOverlay::openLevel (const MenuData& data)
{
    levels.push_back (data);
    list.setMenu (data.menu, 0);
    const auto content = getContentBounds();
    contentResized (content.getWidth(), content.getHeight());
    title = data.title.toUpperCase();
}

void TouchMenuOverlay::goBack()
{
    if (levels.size() < 2)
        return;

    // A copy, since pop_back destroys the element whose text is needed below to find the row to
    // focus.
    const auto left = levels.back();
    levels.pop_back();
    title = levels.back().title.toUpperCase();

    // When no entry matches, row ends as the number of rows: nothing is focused.
    int row = 0;
    for (auto& entry : levels.back().menu->children)
    {
        if (entry == nullptr || ! getsRow (*entry))
            continue;
        if (entry->text == left.menu->text)
            break;
        ++row;
    }
    list.setMenu (levels.back().menu, row);
    const auto content = getContentBounds();
    contentResized (content.getWidth(), content.getHeight());
}

// Only the position is animated. The viewport has its final size from the start, so scroll
// positions worked out during the slide stay right.
void TouchMenuOverlay::slideIn (juce::Rectangle<int> area)
{
    viewport.setBounds (area.translated (-area.getWidth(), 0));
    animator.animateComponent (&viewport, area, 1.0f, slideMilliseconds, false, 0.0, 0.0);
}

void TouchMenuOverlay::contentResized (int w, int h)
{
    slideIn ({ 0, 0, w, h });

    // The list is never shorter than the content area. With 720 pixels of content under an
    // 80-pixel title bar, nine 80-pixel rows keep the full width; a tenth makes 880 against 800
    // and costs 12 pixels.
    const int rowsHeight = list.getRowHeight() * list.getNumRows();
    const int listHeight = juce::jmax (h, rowsHeight);
    // Rows that do not fit leave room for the scroll bar.
    const int listWidth = titlebarHeight + listHeight > getHeight() ? w - scrollBarRoom : w;
    const juce::Rectangle<int> listBounds (0, 0, listWidth, listHeight);
    // setBounds does not call resized for unchanged bounds, yet the rows may have been replaced
    // and need placing.
    if (list.getBounds() == listBounds)
        list.resized();
    else
        list.setBounds (listBounds);

    // Needs the list's new size, because the viewport limits the position to its content.
    viewport.setViewPosition (0, list.getRowBounds (list.focusedRow.get()).getY());
    titlebar.backButton.setVisible (levels.size() >= 2);
}

void TouchMenuOverlay::choose (int id)
{
    // Following ends before the signal, so a receiver that changes the menu's selection does not
    // rebuild the list. setMenu must be called to follow a menu again.
    if (menu != nullptr)
        stopFollowingMenu();
    itemSelected.emit (id);
}
