#pragma once

#include "datamodel/Menu.h"
#include "touch/HWFocus.h"
#include "touchwidgets/TlxComponentAnimator.h"
#include "touchwidgets/TouchOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>

// The scrolling list of the menu overlay: one 80-pixel row per entry of one menu level, a
// tick on the current value's row and an arrow on rows that open a sub-menu. Rows take the
// keyboard focus (and with it the hardware focus) as the focused row moves.
class TouchList : public TouchHWFocusablesContainer, public TypedSignalListener<void>
{
public:
    static constexpr int idWithoutNumber = 2147483647;

    class ListItem : public juce::Component, public HWFocusable, public TypedSignalListener<void>
    {
    public:
        enum Kind
        {
            plain = 0,
            subMenuRow = 1
        };

        ListItem (TouchList* list, const juce::String& text, const juce::Image* tickImage, int itemId, int index, bool enabled,
                  int numbered, int separator, int kind, std::shared_ptr<MenuItem> subMenu);

        void activate();

        // The number column: its width in the number font and its text.
        int getNumberColumnWidth() const;
        juce::String getNumberText() const;

        void paint (juce::Graphics&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;

        bool handleHWCommand (int command) override;
        void handleHWKey (int key) override;
        void hwEncoder (signed char steps, bool fine) override;

        TouchList* const list;
        const juce::Image* const tickImage;
        const juce::String text;
        bool ticked = false;
        const bool enabled;
        const int itemId;
        const int index;
        const int numbered;
        const int separator;
        const std::shared_ptr<MenuItem> subMenu;
        const int kind;
        juce::Image arrowImage;
    };

    static constexpr int rowHeightPixels = TouchOverlay::pageHeight / 10; // ten rows fill the page

    explicit TouchList (bool withNumbers);
    ~TouchList() override;

    // Replaces the rows by the children of `menu` and focuses `focusRow`.
    void setMenu (std::shared_ptr<MenuItem> menu, int focusRow);
    // Moves the tick and the focus; -1 removes the tick.
    void setTickedRow (int row);
    juce::Rectangle<int> getRowBounds (int row) const;
    // Moves the focus by `step` rows, past disabled ones; always true.
    bool moveFocus (int step);
    void openSubMenu (std::shared_ptr<MenuItem> entry);

    int getNumRows() const noexcept { return rows.size(); }
    ListItem* getRow (int row) const noexcept { return rows[row]; }
    int getTickedRow() const noexcept { return tickedRow; }
    int getRowHeight() const noexcept { return rowHeight; }
    bool isValidRow (int row) const noexcept { return juce::isPositiveAndBelow (row, rows.size()); }
    // Kept for the owner; rows are built without a number column either way.
    bool isWithNumbers() const noexcept { return withNumbers; }

    HWFocusable* getDefaultHWFocusable() override;
    bool containerQueryA() override { return false; }
    void paintBelowHWFocus (juce::Graphics&) override;

    void focusGained (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;

    Property<int, LockingPolicies::RecursiveMutexLocking> focusedRow { 0 };
    Signal<int> itemChosen;
    Signal<MenuData> subMenuRequested;
    Signal<void> backRequested;

    const juce::Image tickImage;

private:
    void focusRowChanged (int row);

    juce::OwnedArray<ListItem> rows;
    std::set<int> itemIds;
    const int rowHeight = rowHeightPixels;
    const bool withNumbers;
    bool itemWasChosen = false;
    TouchParentVisibilityWatcher visibilityWatcher { *this };
    int tickedRow = -1;
};
