#pragma once

#include "touch/OverlaySupport.h"
#include "touchwidgets/TouchNumericEditors.h"
#include "touchwidgets/TouchOverlay.h"

// A compact number field (a caption and a value) that opens a full page with the large editor
// and its keypad: on a double tap, a long press, the hardware enter key or a hardware digit. The
// field and the page's editor keep one value.
template <typename T, int Variant = 0>
class TouchNumericEditorWithOverlay : public TouchNumericEditorBase<T, Variant>, public NumericFieldCaptionStyle
{
public:
    using Base = TouchNumericEditorBase<T, Variant>;
    using DragInfo = typename Base::DragInfo;

    // Closes the page when its title bar is pressed.
    class TitlebarMouseListener : public juce::MouseListener
    {
    public:
        explicit TitlebarMouseListener (TouchNumericEditorWithOverlay& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override { owner.closeOverlay(); }

    private:
        TouchNumericEditorWithOverlay& owner;
    };

    // Takes the clicks on the page's empty lower left part.
    class DummyMouseEater : public juce::Component
    {
    };

    TouchNumericEditorWithOverlay (OverlaySupport* overlaySupport, T minimum, T maximum, juce::String caption);
    ~TouchNumericEditorWithOverlay() override;

    void rangeChanged (T minimum, T maximum) override;
    void setCoarseIncrement (T) override;
    void setFineIncrement (T) override;
    void handleTapped() override {}
    void handleDoubleTapped() override { openOverlay(); }
    void handleLongPressed (bool) override { handleDoubleTapped(); }
    void handleDragged (const DragInfo&) override {}
    void handleHWKey (int key) override;

    void touchTargetChanged() override;

    void setVisible (bool shouldBeVisible) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Places the page's parts and asks the overlay support to show it. The field counts as open
    // only when the support really shows the page.
    void openOverlay();
    // Drops an unfinished entry and hides the page.
    void closeOverlay();
    bool isOverlayOpen() const noexcept { return overlayOpen; }

    TouchNumericEditorAdvancedOverlay<T, Variant>& getOverlayEditor() noexcept { return overlayEditor; }
    TouchOverlayTitlebar& getOverlayTitlebar() noexcept { return overlayTitlebar; }
    juce::Component& getOverlayPage() noexcept { return overlayPage; }
    TouchTarget& getMinusTarget() noexcept { return minusTarget; }
    TouchTarget& getEditorTarget() noexcept { return editorTarget; }
    TouchTarget& getPlusTarget() noexcept { return plusTarget; }
    DummyMouseEater& getMouseEater() noexcept { return mouseEater; }

    static juce::Rectangle<int> getPageBounds() { return { 0, 0, TouchOverlay::pageWidth, TouchOverlay::pageHeight }; }

    juce::Label headerLabel { "headerLabel" };

private:
    OverlaySupport* overlaySupport;
    TitlebarMouseListener titlebarMouseListener { *this };
    DummyMouseEater mouseEater;
    TouchTarget minusTarget { TouchGesturesProcessor::allGestures };
    TouchTarget editorTarget { TouchGesturesProcessor::allGestures };
    TouchTarget plusTarget { TouchGesturesProcessor::allGestures };
    TouchNumericEditorAdvancedOverlay<T, Variant> overlayEditor;
    TouchOverlayTitlebar overlayTitlebar;
    juce::Component overlayPage;
    bool overlayOpen = false;
    // The receiver of the closing handlers, so that closing can cut exactly those.
    Trackable closingHandlers;
};
