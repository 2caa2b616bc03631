/*
 * Moves components under the finger and keeps a handle's position and value in step. A drag first
 * places the component, then reads the value back from where it stands, stores it and emits
 * valueEdited; valueChanged goes the other way, from value to position. gestureChanged is true
 * from the first drag step until release, so listeners can tell a user's change from one that
 * arrives from elsewhere.
 */
#include "touchwidgets/TouchDraggable.h"

#include "touchwidgets/HandleValueMapper.h"

TouchDraggable::TouchDraggable() { gestureProcessor.addListener (&internalListener, true); }

// internalListener is declared after gestureProcessor and so is destroyed first; it must be off
// the processor's list by then.
TouchDraggable::~TouchDraggable() { gestureProcessor.removeListener (&internalListener); }

void TouchDraggable::dragged (const TouchGesturesListener::DragInfo& info)
{
    // Captured on the first step after a release, because the offsets count from the press. From x
    // = 100, totals of 5 and then 12 lead to 112; adding to the current bounds would give 117.
    if (dragStartBounds.getWidth() <= 0 || dragStartBounds.getHeight() <= 0)
        dragStartBounds = getBounds();

    const auto p = HandleGeometry::dragPosition (dragStartBounds, dragLimits, info.totalX, info.totalY);
    setBounds (p.x, p.y, getWidth(), getHeight());
}

//==============================================================================
TouchDraggableHandle::TouchDraggableHandle (int o, int d, HandleValueMapper* m)
    : RangedUIControl<float> (0.0f, 0.0f, 1.0f), orientation (o), direction (d), mapper (m)
{
    setWantsKeyboardFocus (true);
}

void TouchDraggableHandle::pressed (const juce::MouseEvent&) { wasPressed.emit(); }

void TouchDraggableHandle::released (const juce::MouseEvent& e)
{
    gestureChanged = false;
    TouchDraggable::released (e);
}

void TouchDraggableHandle::dragged (const TouchGesturesListener::DragInfo& info)
{
    // Set before the value changes, so that whoever reacts to the new value already sees the
    // gesture in progress.
    gestureChanged = true;
    TouchDraggable::dragged (info);

    if (getAxis().isValid())
    {
        auto p = constrain (HandleGeometry::oneValueProportion (getAxis(), dragArea, getWidth(), getHeight(), getPosition()));
        if (mapper != nullptr)
            p = mapper->positionToValue (p, minimum, maximum);
        value = constrain (p);
        valueEdited.emit (value.get());
    }
    wasDragged.emit();
}

void TouchDraggableHandle::valueChanged()
{
    if (! getAxis().isValid())
        return;

    const auto p = HandleGeometry::oneValuePosition (getAxis(), dragArea, getWidth(), getHeight(), value.get(), minimum, maximum, mapper);
    setBounds (p.x, p.y, getWidth(), getHeight());
}

//==============================================================================
TouchDraggableXYHandle::TouchDraggableXYHandle (int xDirection, int yDirection)
    : RangedUIControl<juce::Point<float>> ({}, {}, { 1.0f, 1.0f }), invertX (xDirection == 1), invertY (yDirection == 1)
{
    // Mirrors the value when the measuring end changes: a quarter from the left, 0.25, is 0.75
    // from the right. This relies on the 0..1 range. The initial directions are set before this
    // connection and flip nothing.
    invertX.connect (static_cast<Trackable*> (static_cast<TypedSignalListener<void>*> (this)),
                     [this] {
                         value = constrain ({ 1.0f - value.get().x, value.get().y });
                     });
    invertY.connect (static_cast<Trackable*> (static_cast<TypedSignalListener<void>*> (this)),
                     [this] {
                         value = constrain ({ value.get().x, 1.0f - value.get().y });
                     });
}

void TouchDraggableXYHandle::released (const juce::MouseEvent& e)
{
    gestureChanged = false;
    TouchDraggable::released (e);
}

void TouchDraggableXYHandle::dragged (const TouchGesturesListener::DragInfo& info)
{
    gestureChanged = true;
    TouchDraggable::dragged (info);
    value =
        constrain (HandleGeometry::pointValueForPosition (dragArea, getWidth(), getHeight(), getPosition(), invertX.get(), invertY.get()));
    valueEdited.emit (value.get());
    wasDragged.emit();
}

void TouchDraggableXYHandle::valueChanged()
{
    const auto p =
        HandleGeometry::pointPosition (dragArea, getWidth(), getHeight(), value.get(), minimum, maximum, invertX.get(), invertY.get());
    setBounds (p.x, p.y, getWidth(), getHeight());
}
