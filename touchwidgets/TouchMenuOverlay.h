#pragma once

#include "touch/TouchButtons.h"
#include "touchwidgets/TlxComponentAnimator.h"
#include "touchwidgets/TouchList.h"
#include "touchwidgets/TouchOverlay.h"
#include "touchwidgets/TouchViewport.h"

#include <memory>
#include <vector>

// The title bar of a menu overlay: the level's title, and a back button in the icon square on
// sub-menu levels. On the top level the title moves left into the free square.
class TouchMenuOverlayTitlebar : public TouchOverlayTitlebar
{
public:
    static constexpr int topLevelTitleX = 54;

    TouchMenuOverlayTitlebar();

    void resized() override;
    void paintBelowHWFocus (juce::Graphics&) override;

    Signal<void, LockingPolicies::RecursiveMutexLocking> backPressed;
    TouchDrawableButton backButton;
};

// A full-area overlay showing a menu as a touch list, one level at a time, with sub-menu
// navigation. It reports the chosen entry's id and leaves closing to its owner.
class TouchMenuOverlay : public TouchOverlay
{
public:
    static constexpr int slideMilliseconds = 220;
    static constexpr int scrollBarRoom = 12;

    // The list's viewport: keeps the focused row in view and scrolls by drags.
    class ListOverlayViewport : public TouchViewport, public HWFocusablesContainer, public TypedSignalListener<void>
    {
    public:
        explicit ListOverlayViewport (TouchList& list);
        ~ListOverlayViewport() override;

        void resized() override;
        void showRow (int row);

        TouchList& list;
        std::unique_ptr<ViewportDragScroller> dragScroller;
    };

    explicit TouchMenuOverlay (bool withNumbers);
    ~TouchMenuOverlay() override;

    void setMenu (std::shared_ptr<Menu> newMenu);
    void showSelection (int id);
    void setCurrentId (int id);
    void goBack();

    void contentResized (int width, int height) override;
    TouchOverlayTitlebar* getTitlebar() override { return &titlebar; }
    void closeRequested() override { itemSelected.emit (currentId); }
    HWFocusable* getDefaultHWFocusable() override { return list.getDefaultHWFocusable(); }

    int getCurrentId() const noexcept { return currentId; }
    const std::vector<MenuData>& getLevels() const noexcept { return levels; }
    TouchList& getList() noexcept { return list; }
    ListOverlayViewport& getViewport() noexcept { return viewport; }
    TouchMenuOverlayTitlebar& getMenuTitlebar() noexcept { return titlebar; }
    bool isFollowingMenu() const noexcept { return menu != nullptr; }

    Signal<int, LockingPolicies::RecursiveMutexLocking> itemSelected;

private:
    // Position of the first row of `level` whose entry has `id`, counting only entries that get
    // a row in the list; -1 when there is none.
    static int rowOf (const MenuItem& level, int id);
    int findPath (int id);
    void openLevel (const MenuData& data);
    void slideIn (juce::Rectangle<int> area);
    void choose (int id);
    void stopFollowingMenu();

    std::shared_ptr<Menu> menu;
    std::unique_ptr<Trackable> menuConnections;
    TouchList list;
    ListOverlayViewport viewport;
    TlxComponentAnimator animator;
    TouchMenuOverlayTitlebar titlebar;
    std::vector<MenuData> levels;
    int currentId = 0;
};
