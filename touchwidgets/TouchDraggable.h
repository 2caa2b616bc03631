#pragma once

#include "touch/TouchGestures.h"
#include "touch/TouchImageComponents.h"
#include "touch/UIControl.h"
#include "touchwidgets/HandleGeometry.h"

#include <type_traits>

class HandleValueMapper;

// A component that the user moves with a finger or the mouse inside its drag area.
class TouchDraggable : public juce::Component
{
public:
    TouchDraggable();
    ~TouchDraggable() override;

    virtual void setDragArea (int x, int y, int w, int h) { setDragArea ({ x, y, w, h }); }
    virtual void setDragArea (const juce::Rectangle<int>& area) { dragArea = area; }
    virtual void setDragLimits (int minX, int maxX, int minY, int maxY) { dragLimits = { minX, maxX, minY, maxY }; }
    virtual void pressed (const juce::MouseEvent&) {}
    virtual void released (const juce::MouseEvent&) { dragStartBounds = {}; }
    virtual void tapped() {}
    virtual void doubleTapped() {}
    virtual void longPressed (bool /*inside*/) {}
    // Follows the finger from where the component stood at the press, inside the limits.
    virtual void dragged (const TouchGesturesListener::DragInfo&);

    const juce::Rectangle<int>& getDragArea() const noexcept { return dragArea; }
    const HandleGeometry::DragLimits& getDragLimits() const noexcept { return dragLimits; }
    TouchGesturesProcessor& getGestureProcessor() noexcept { return gestureProcessor; }

protected:
    // Forwards the one-touch gestures of the processor to the draggable.
    class InternalGesturesListener : public TouchGesturesListener
    {
    public:
        explicit InternalGesturesListener (TouchDraggable& d) : owner (d) {}
        void pressed (const juce::MouseEvent& e) override { owner.pressed (e); }
        void released (const juce::MouseEvent& e) override { owner.released (e); }
        void tapped() override { owner.tapped(); }
        void doubleTapped() override { owner.doubleTapped(); }
        void longPressed (bool inside) override { owner.longPressed (inside); }
        void dragged (const DragInfo& info) override { owner.dragged (info); }

        TouchDraggable& owner;
    };

    HandleGeometry::DragLimits dragLimits;
    juce::Rectangle<int> dragArea;
    juce::Rectangle<int> dragStartBounds;
    TouchGesturesProcessor gestureProcessor { this, TouchGesturesProcessor::allGestures };
    InternalGesturesListener internalListener { *this };
};

// A draggable with one value in 0..1 tied to its position along one axis.
class TouchDraggableHandle : public TouchDraggable, public RangedUIControl<float>
{
public:
    // orientation 0 horizontal, 1 vertical; direction 0 measures from the left or bottom end,
    // 1 from the other end. Other numbers leave the value and the position untied.
    TouchDraggableHandle (int orientation, int direction, HandleValueMapper* mapper);

    void pressed (const juce::MouseEvent&) override;
    void released (const juce::MouseEvent&) override;
    void dragged (const TouchGesturesListener::DragInfo&) override;
    // Puts the handle where the value belongs.
    void valueChanged() override;

    HandleGeometry::Axis getAxis() const noexcept { return { orientation, direction }; }

    Signal<void, LockingPolicies::RecursiveMutexLocking> wasDragged;
    Signal<void, LockingPolicies::RecursiveMutexLocking> wasPressed;
    int orientation;
    int direction;
    HandleValueMapper* mapper;
};

// A draggable with a point value, x and y each in 0..1, tied to its position in both axes.
class TouchDraggableXYHandle : public TouchDraggable, public RangedUIControl<juce::Point<float>>
{
public:
    // Direction 1 measures x from the right end, y from the top end.
    TouchDraggableXYHandle (int xDirection, int yDirection);

    void released (const juce::MouseEvent&) override;
    void dragged (const TouchGesturesListener::DragInfo&) override;
    void valueChanged() override;

    Signal<void> wasDragged;
    Property<bool> invertX;
    Property<bool> invertY;
};

// A handle with its face: a labelled circle or square, with arrows toward the directions it
// can still move while it is held.
template <typename Base>
class TouchEnvelopeHandle : public Base
{
public:
    static constexpr bool isPointHandle = std::is_same_v<Base, TouchDraggableXYHandle>;

    template <typename B = Base, std::enable_if_t<std::is_same_v<B, TouchDraggableHandle>, int> = 0>
    TouchEnvelopeHandle (const juce::String& labelText, int orientation, int direction, float labelSize, float interval,
                         HandleValueMapper* mapper)
        : Base (orientation, direction, mapper), label (labelText), image (makeImage (labelText, labelSize))
    {
        initialise (interval);
    }

    template <typename B = Base, std::enable_if_t<std::is_same_v<B, TouchDraggableXYHandle>, int> = 0>
    TouchEnvelopeHandle (const juce::String& labelText, int xDirection, int yDirection, float labelSize, float interval)
        : Base (xDirection, yDirection), label (labelText), image (makeImage (labelText, labelSize))
    {
        initialise (interval);
    }

    ~TouchEnvelopeHandle() override { this->removeMouseListener (image.get()); }

    void setDragArea (const juce::Rectangle<int>& area) override
    {
        this->dragArea = area;
        this->dragLimits = HandleGeometry::limitsFor (area, this->getWidth(), this->getHeight());
        valueChanged();
    }

    void resized() override { image->setBounds (this->getLocalBounds()); }

    void pressed (const juce::MouseEvent& e) override
    {
        isPressed = true;
        Base::pressed (e);
    }

    void released (const juce::MouseEvent& e) override
    {
        isPressed = false;
        Base::released (e);
    }

    void dragged (const TouchGesturesListener::DragInfo& info) override
    {
        Base::dragged (info);
        updateArrows();
    }

    // An empty area leaves the handle where it is.
    void valueChanged() override
    {
        if (this->dragArea == juce::Rectangle<int>())
            return;
        Base::valueChanged();
        updateArrows();
    }

    TouchEnvelopeHandleImageComponent& getNormalImage()
    {
        return *static_cast<TouchEnvelopeHandleImageComponent*> (image->getNormalComponent());
    }
    TouchEnvelopeHandleHighlightImageComponent& getPressedImage()
    {
        return *static_cast<TouchEnvelopeHandleHighlightImageComponent*> (image->getAlternateComponent());
    }
    HandleImage& getImage() { return *image; }

    Property<bool> isPressed { false };
    juce::String label;

private:
    static std::unique_ptr<HandleImage> makeImage (const juce::String& text, float labelSize)
    {
        return std::make_unique<HandleImage> (text, new TouchEnvelopeHandleImageComponent (text, labelSize),
                                              new TouchEnvelopeHandleHighlightImageComponent (text, labelSize));
    }

    void initialise (float interval)
    {
        this->addAndMakeVisible (image.get());
        image->setInterceptsMouseClicks (false, false);
        // The face shows its pressed look while the handle itself is held.
        this->addMouseListener (image.get(), false);
        image->setLeftArrowVisible (true);
        image->setRightArrowVisible (true);
        image->setUpArrowVisible (true);
        image->setDownArrowVisible (true);
        this->setWantsKeyboardFocus (false);
        if constexpr (isPointHandle)
            this->setInterval ({ interval, interval });
        else
            this->setInterval (interval);
        this->value = this->constrain (this->constrain (this->value.get()));
        this->valueEdited.emit (this->value.get());
    }

    void updateArrows()
    {
        const auto& a = this->dragArea;
        const int x = this->getX(), y = this->getY();
        image->setLeftArrowVisible (x != a.getX());
        image->setRightArrowVisible (x != a.getX() + a.getWidth() - this->getWidth());
        image->setUpArrowVisible (y != a.getY());
        image->setDownArrowVisible (y != a.getY() + a.getHeight() - this->getHeight());
    }

    std::unique_ptr<HandleImage> image;
};

using TouchEnvelopeOneValueHandle = TouchEnvelopeHandle<TouchDraggableHandle>;
using TouchEnvelopePointHandle = TouchEnvelopeHandle<TouchDraggableXYHandle>;
