#pragma once

#include "core/Signals.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <type_traits>

// The value a touch control shows and edits. Edits the user makes are announced on
// `valueEdited`, apart from `value`'s own change signal, so a value mirrored from an element
// never echoes back to it.
template <typename T>
class UIControl : public TypedSignalListener<void>
{
public:
    explicit UIControl (const T& initial = T()) : value (initial) { value.connect (this, &UIControl::valueChanged); }

    virtual ~UIControl() = default;

    // The value the control accepts for a proposed one.
    virtual T constrain (const T& v) { return v; }

    // Called whenever `value` changes.
    virtual void valueChanged() = 0;

    void setValue (const T& v) { value.set (constrain (v)); }

    // What a writer acting for the user does: store the accepted value, then announce it.
    void setValueAsEdited (const T& v)
    {
        value.set (constrain (v));
        valueEdited.emit (value.get());
    }

    Signal<T> valueEdited;
    Property<T> value;
    Property<bool> gestureChanged { false };
};

namespace UIControlDetail
{
template <typename T>
T snapDown (const T& v, const T& minimum, const T& interval)
{
    if constexpr (std::is_integral_v<T>)
        return (T) (minimum + ((v - minimum) / interval) * interval);
    else
        return (T) (minimum + std::floor ((v - minimum) / interval) * interval);
}

template <typename T>
bool isPositive (const T& v)
{
    return v > T();
}

template <typename T>
T clampTo (const T& v, const T& minimum, const T& maximum)
{
    if (v < minimum)
        return minimum;
    return v < maximum ? v : maximum;
}

template <typename T>
bool isBelow (const T& v, const T& limit)
{
    return v < limit;
}

// A value below the limit moves to it.
template <typename T>
T limitBelow (const T&, const T& minimum)
{
    return minimum;
}

template <typename T>
T limitAbove (const T&, const T& maximum)
{
    return maximum;
}

// Points work per axis: an axis inside the new range keeps its value.
template <typename C>
juce::Point<C> limitBelow (const juce::Point<C>& v, const juce::Point<C>& minimum)
{
    return { juce::jmax (v.x, minimum.x), juce::jmax (v.y, minimum.y) };
}

template <typename C>
juce::Point<C> limitAbove (const juce::Point<C>& v, const juce::Point<C>& maximum)
{
    return { juce::jmin (v.x, maximum.x), juce::jmin (v.y, maximum.y) };
}

template <typename C>
bool isPositive (const juce::Point<C>& v)
{
    return v.x > C() && v.y > C();
}

template <typename C>
juce::Point<C> snapDown (const juce::Point<C>& v, const juce::Point<C>& minimum, const juce::Point<C>& interval)
{
    return { snapDown (v.x, minimum.x, interval.x), snapDown (v.y, minimum.y, interval.y) };
}

template <typename C>
juce::Point<C> clampTo (const juce::Point<C>& v, const juce::Point<C>& minimum, const juce::Point<C>& maximum)
{
    return { clampTo (v.x, minimum.x, maximum.x), clampTo (v.y, minimum.y, maximum.y) };
}

template <typename C>
bool isBelow (const juce::Point<C>& v, const juce::Point<C>& limit)
{
    return v.x < limit.x || v.y < limit.y;
}
} // namespace UIControlDetail

// A value control with a range and an optional step grid starting at the minimum.
template <typename T>
class RangedUIControl : public UIControl<T>
{
public:
    RangedUIControl (const T& initial = T(), const T& min = T(), const T& max = T())
        : UIControl<T> (initial), minimum (min), maximum (max), interval()
    {
    }

    // Snaps down to the grid (when there is one), then clamps to the range.
    T constrain (const T& proposed) override
    {
        T v = proposed;
        if (UIControlDetail::isPositive (interval))
            v = UIControlDetail::snapDown (v, minimum, interval);
        return UIControlDetail::clampTo (v, minimum, maximum);
    }

    void valueChanged() override {}

    virtual void rangeChanged (T /*minimum*/, T /*maximum*/) {}

    void setRange (T newMinimum, T newMaximum)
    {
        minimum = newMinimum;
        maximum = newMaximum;
        rangeChanged (newMinimum, newMaximum);
        if (UIControlDetail::isBelow (this->value.get(), newMinimum))
            this->value.set (constrain (UIControlDetail::limitBelow (this->value.get(), newMinimum)));
        if (UIControlDetail::isBelow (newMaximum, this->value.get()))
            this->value.set (constrain (UIControlDetail::limitAbove (this->value.get(), newMaximum)));
    }

    void setInterval (T newInterval) { interval = newInterval; }

    T getMinimum() const { return minimum; }
    T getMaximum() const { return maximum; }
    T getInterval() const { return interval; }

protected:
    T minimum, maximum, interval;
};
