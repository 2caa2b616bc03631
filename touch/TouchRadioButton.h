/*
 * Provides a base that slides a press between child buttons, and a template that builds a
 * one-of-many selector on top of it. The selector stores each toggle with its value and grid cell,
 * and a released toggle reports to buttonReleased, which sets the value; valueChanged brings the
 * on and down states of the toggles in line with it. The selector is its own buttonsParent and
 * listens to the mouse events of its buttons, so the base handlers see presses that land on them.
 * The cells recorded by addButton drive the layout in resized.
 */
#pragma once

#include "touch/Fonts.h"
#include "touch/TouchButtons.h"
#include "touch/TouchImageComponents.h"
#include "touch/TouchLookAndFeel.h"
#include "touch/TouchPalette.h"

#include <cmath>
#include <memory>
#include <vector>

// Lets a press slide across the touch buttons that are children of `buttonsParent`: the button
// under the finger shows the press, and the one under it when it lifts acts.
class TouchButtonContainerComponent : public juce::Component
{
public:
    // The button that shows the press now; becomes null by itself when that button dies.
    class CurrentButton : public Property<TouchDrawableButtonBase*>, private Tracker
    {
    public:
        // Setting the same button again returns false before tracking is touched. Otherwise the
        // new button is tracked before the property takes its value.
        bool set (TouchDrawableButtonBase* b)
        {
            if (b == get())
                return false;
            // The step through HWFocusable picks which Trackable base of the button is watched.
            track (b != nullptr ? static_cast<Trackable*> (static_cast<HWFocusable*> (b)) : nullptr);
            return Property<TouchDrawableButtonBase*>::set (b);
        }

        CurrentButton& operator= (TouchDrawableButtonBase* b)
        {
            set (b);
            return *this;
        }

    private:
        // Calls the base class setter directly, so track is not called again from within the
        // destruction callback.
        void trackableDestroyed() override { Property<TouchDrawableButtonBase*>::set (nullptr); }
    };

    TouchButtonContainerComponent (juce::Component* buttonsParent, int mode);
    ~TouchButtonContainerComponent() override;

    // Hooks for a finger outside the buttons. The first can run many times during a press; the
    // second runs on release, in place of triggering a button.
    virtual void draggedOutside() {}
    virtual void releasedOutside() {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Moves the press look to `b` when it is a selectable child of the buttons parent.
    void selectButton (TouchDrawableButtonBase* b);

    TouchDrawableButtonBase* buttonForTouchTarget (TouchTarget*) const;
    // False only for push and toggle buttons that trigger otherwise than on release.
    static bool isSelectable (juce::Component*);
    bool isOutsideButtons (const juce::MouseEvent&) const;

    CurrentButton currentButton;

protected:
    bool isButtonChild (juce::Component*) const;

    // Not owned. The radio passes itself here.
    juce::Component* buttonsParent;
    // Nonzero makes mouseDown switch a current toggle to showing only its down state until the
    // release; the radio passes 1.
    int mode;
    bool dragging = false;
    // The toggle that mouseDown switched, remembered separately because currentButton may have
    // moved to another button by the time mouseUp switches it back.
    TouchDrawableToggleButton* heldToggle = nullptr;
};

// Gives the leftmost and the topmost of several touch targets.
class TouchMultiTargettable
{
public:
    virtual ~TouchMultiTargettable() = default;
    virtual TouchTarget* getLeftmostTouchTarget() = 0;
    virtual TouchTarget* getTopmostTouchTarget() = 0;
};

// A row or grid of radio-mode toggles, one per value, with exactly the current value's button
// on; optionally a header and a bracket-like frame.
template <typename T>
class TouchRadioButton : public TouchButtonContainerComponent, public TouchMultiTargettable, public UIControl<T>
{
public:
    enum HeaderStyle
    {
        linesNoHeader = 0,
        headerAndLines = 1,
        headerNoLines = 2
    };

    // Height kept free above the first row, as a fraction of one row. paint uses the same figure
    // to lower the top line.
    static constexpr float headerRatio = 0.309f;

    TouchRadioButton (int numColumns, int style, const juce::String& headerText, juce::Colour colour)
        : TouchButtonContainerComponent (this, 1), UIControl<T> (T()), headerLabel ("headerLabel", headerText), columns (numColumns),
          headerStyle (style), lineColour (colour)
    {
        setWantsKeyboardFocus (true);
        // The radio takes no clicks itself but lets its buttons take them; it hears of presses
        // through the listener that addButton installs.
        setInterceptsMouseClicks (false, true);
        if (hasHeader())
        {
            headerLabel.setColour (juce::Label::textColourId, TouchPalette::captionLabelText);
            headerLabel.setFont (Fonts::getTitilliumFont (Fonts::medium, 10.0f));
            headerLabel.setJustificationType (juce::Justification::centred);
            headerLabel.setInterceptsMouseClicks (false, false);
            addAndMakeVisible (headerLabel);
        }
    }

    ~TouchRadioButton() override
    {
        // currentButton belongs to the base and outlives entries, so it is cleared, and the
        // listener removed, while the buttons still exist.
        currentButton = nullptr;
        for (auto& e : entries)
            e.button->removeMouseListener (this);
    }

    // The radio takes ownership of the button, also when it ignores it (a value already present).
    void addButton (TouchDrawableToggleButton* button, T entryValue, int cell)
    {
        // Ownership is taken before any check, so a rejected button is deleted on return and the
        // caller must not use its pointer afterwards.
        std::unique_ptr<TouchDrawableToggleButton> owned (button);
        if (owned == nullptr || findEntry (entryValue) != nullptr)
            return;

        owned->setRadioMode (true);
        // The captured raw pointer stays valid when entries grows, because only the owning
        // pointers move, not the buttons.
        owned->releasedSignal.connect (receiver(), [this, button] { buttonReleased (button); });
        owned->addMouseListener (this, false);

        bool cellUsed = false;
        // This has to run before the push_back, or the new entry would find its own cell in use.
        for (auto& e : entries)
            cellUsed = cellUsed || e.cell == cell;

        entries.push_back ({ entryValue, std::move (owned), cell });
        // A further entry for a used cell is added hidden and not counted: cells 0, 1 and 1 give
        // three entries but a cellCount of 2.
        if (cellUsed)
        {
            addChildComponent (*button);
        }
        else
        {
            addAndMakeVisible (*button);
            ++cellCount;
        }

        // The value may already be set before its button arrives, so the matching button is turned
        // on here.
        if (entryValue == this->value.get())
            button->setValue (true);
    }

    TouchDrawableToggleButton* addTextButton (const juce::String& text, T entryValue, int cell, std::function<void (bool)> onToggle)
    {
        auto* button = new TouchDrawableToggleButton (
            text,
            std::make_unique<TouchTextImageComponent> (text, 9, juce::Colours::transparentBlack, TouchPalette::toggleOff2, Fonts::medium,
                                                       20.0f, juce::Justification::centred),
            std::make_unique<TouchTextImageComponent> (text, 9, TouchPalette::toggleOn1, TouchPalette::toggleOn2, Fonts::medium, 20.0f,
                                                       juce::Justification::centred),
            std::move (onToggle), true);
        // Checked before addButton, since afterwards the value would be found in either case. A
        // duplicate gives null because its button has been deleted by then.
        auto added = findEntry (entryValue) == nullptr;
        addButton (button, entryValue, cell);
        return added ? button : nullptr;
    }

    // A button was released with a trigger: its value becomes the radio's, as the user's edit.
    void buttonReleased (TouchDrawableToggleButton* b)
    {
        // Releasing the button of the current value changes nothing, so the selection cannot be
        // cleared by pressing it again.
        auto* current = findEntry (this->value.get());
        if (current != nullptr && current->button.get() == b)
            return;
        if (current != nullptr)
            current->button->setValue (false);

        for (auto& e : entries)
        {
            if (e.button.get() == b)
            {
                this->setValueAsEdited (e.value);
                return;
            }
        }
    }

    // A value without an entry turns all buttons off and leaves currentButton as it was.
    void valueChanged() override
    {
        for (auto& e : entries)
        {
            if (e.value == this->value.get())
            {
                e.button->setValue (true);
                selectButton (e.button.get());
            }
            else
            {
                e.button->setValue (false);
                e.button->setDown (false);
            }
        }
    }

    TouchTarget* getLeftmostTouchTarget() override
    {
        return extremeTarget ([] (TouchTarget* t) { return t->getX(); });
    }

    TouchTarget* getTopmostTouchTarget() override
    {
        return extremeTarget ([] (TouchTarget* t) { return t->getY(); });
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The last release may have cleared currentButton, so the value's button is made current
        // first. The base handler then has a toggle to hold, and lifts it if the press lands
        // elsewhere.
        if (auto* b = currentValueButton())
        {
            selectButton (b);
            // Needed besides selectButton, which returns without effect for a button that does not
            // trigger on release.
            b->setDown (true);
        }
        TouchButtonContainerComponent::mouseDown (e);
        grabKeyboardFocus();
    }

    void visibilityChanged() override { selectButton (currentValueButton()); }

    void setVisible (bool shouldBeVisible) override
    {
        for (auto& e : entries)
            e.button->setVisible (shouldBeVisible);
        juce::Component::setVisible (shouldBeVisible);
    }

    void enablementChanged() override
    {
        for (auto& e : entries)
            if (auto* target = e.button->getTouchTarget())
                target->setVisible (isVisible() && isEnabled());
        // Disabling needs no such loop, as a JUCE component counts as disabled while its parent
        // is. Enabling also turns on children that were disabled individually.
        if (isEnabled())
            for (auto* child : getChildren())
                child->setEnabled (true);
        setAlpha (isEnabled() ? 1.0f : TouchPalette::disabledAlpha);
    }

    void focusGained (FocusChangeType) override
    {
        repaint();
        focusGainedSignal.emit();
    }

    void focusLost (FocusChangeType) override
    {
        repaint();
        focusLostSignal.emit();
    }

    // A finger that leaves the grid shows the selection again.
    void draggedOutside() override
    {
        if (auto* b = currentValueButton())
        {
            selectButton (b);
            b->setDown (true);
        }
    }

    void paint (juce::Graphics& g) override
    {
        if (entries.empty() || (headerStyle != linesNoHeader && headerStyle != headerAndLines))
            return;

        // The first button's height stands for the row height, so the top line is placed correctly
        // only after resized has run.
        auto b = (float) entries.front().button->getHeight();
        // A button height of 40 gives 12.36, truncated to 12, and the line is drawn at 12.5, the
        // middle of a pixel row.
        auto y = headerStyle == headerAndLines ? (float) (int) (b * headerRatio) + 0.5f : 0.5f;
        auto w = (float) getWidth();
        auto h = (float) getHeight();
        TouchLookAndFeel::drawBentLine (g, lineColour, 1.0f, 0.5f, y, w - 1.0f, y, 1, 3, 5.0f, 5.0f);
        TouchLookAndFeel::drawBentLine (g, lineColour, 1.0f, 0.5f, h - 0.5f, w - 1.0f, h - 0.5f, 0, 3, 5.0f, 5.0f);
    }

    // Cells row by row; every entry of a cell gets that cell's rectangle. Only the grid's own
    // cells are visited: an entry whose cell lies outside it keeps its bounds.
    void resized() override
    {
        if (entries.empty())
            return;

        const double ratio = hasHeader() ? headerRatio : 0.0;
        int numColumns, rows;
        // Five cells make one row of five for columns 0, one column of five for columns 1, and for
        // columns 2 a grid of (5 + 1) / 2 = 3 rows with one place empty.
        if (columns == 0)
        {
            numColumns = cellCount;
            rows = 1;
        }
        else if (columns == 1)
        {
            numColumns = 1;
            rows = cellCount;
        }
        else
        {
            numColumns = columns;
            rows = (cellCount + columns - 1) / columns;
        }
        if (numColumns <= 0 || rows <= 0)
            return;

        const double columnWidth = (getWidth() - 6) / (double) numColumns;
        // Three pixels stay free at each edge, and the header counts as a part of a row. A height
        // of 206 with two rows and a header gives 200 / 2.309 = 86.6 per row, and the first row
        // starts at 3 + 26.8 = 29.8.
        const double rowHeight = (getHeight() - 6) / (rows + ratio);
        headerLabel.setBounds (0, 0, getWidth(), (int) (rowHeight / 5.0));
        headerLabel.setFont (headerLabel.getFont().withHeight (Fonts::captionSize / Fonts::titilliumSizeRatio));

        auto nearest = [] (double v) { return (int) std::nearbyint (v); };
        // Counts placed entries so that both loops can stop as soon as none is left.
        size_t placed = 0;
        for (int row = 0; row < rows && placed < entries.size(); ++row)
        {
            for (int column = 0; column < numColumns && placed < entries.size(); ++column)
            {
                const int cell = numColumns * row + column;
                const double x = 3.0 + column * columnWidth;
                const double y = 3.0 + rowHeight * ratio + row * rowHeight;
                const int left = nearest (x), top = nearest (y);
                // The size is measured from the rounded corner to the exact far edge, so
                // neighbours meet without gaps. A width of 106 with three columns gives lefts 3,
                // 36 and 70 and widths 33, 34 and 33. The tiny addition tips an exact half
                // upwards, where nearbyint would normally choose the even number.
                const juce::Rectangle<int> area (left, top, nearest (x + columnWidth - left + 1.5e-8),
                                                 nearest (y + rowHeight - top + 1.5e-8));
                for (auto& e : entries)
                {
                    if (e.cell == cell)
                    {
                        e.button->setBounds (area);
                        ++placed;
                    }
                }
            }
        }
    }

    TouchDrawableToggleButton* getButton (const T& entryValue) const
    {
        auto* e = findEntry (entryValue);
        return e != nullptr ? e->button.get() : nullptr;
    }

    int getNumEntries() const noexcept { return (int) entries.size(); }
    int getCellCount() const noexcept { return cellCount; }
    juce::Label& getHeaderLabel() noexcept { return headerLabel; }

    Signal<void, LockingPolicies::RecursiveMutexLocking> focusGainedSignal;
    Signal<void, LockingPolicies::RecursiveMutexLocking> focusLostSignal;

protected:
    struct Entry
    {
        T value;
        std::unique_ptr<TouchDrawableToggleButton> button;
        // Index in the grid, counted row by row from 0; several entries may share one.
        int cell;
    };

    bool hasHeader() const noexcept { return headerStyle == headerAndLines || headerStyle == headerNoLines; }

    Trackable* receiver() { return static_cast<Trackable*> (static_cast<TypedSignalListener<void>*> (this)); }

    // The result points into the vector, so a later addButton can invalidate it.
    const Entry* findEntry (const T& v) const
    {
        for (auto& e : entries)
            if (e.value == v)
                return &e;
        return nullptr;
    }

    TouchDrawableToggleButton* currentValueButton() const { return getButton (this->value.get()); }

    // Entries without a touch target are passed over, and null is returned if none has one. The <=
    // gives ties to the entry added last: for x positions 10, 4 and 4 the third wins.
    template <typename Coordinate>
    TouchTarget* extremeTarget (Coordinate coordinate) const
    {
        TouchTarget* best = nullptr;
        for (auto& e : entries)
            if (auto* t = e.button->getTouchTarget())
                if (best == nullptr || coordinate (t) <= coordinate (best))
                    best = t;
        return best;
    }

    juce::Label headerLabel;
    int columns;
    int headerStyle;
    juce::Colour lineColour;
    std::vector<Entry> entries;
    // Number of distinct cells, not of entries; resized derives the rows and columns from it.
    int cellCount = 0;
};
