/*
 * Flattens gesture callbacks into texts in the order they arrive, so a test can compare a whole
 * sequence or count one kind. Arguments that matter become part of the text, apart from a drag's
 * inside flag, which is kept in a separate list.
 */
#pragma once

#include "touch/TouchGestures.h"

#include <string>
#include <vector>

// Writes down every gesture it hears, one text each.
namespace
{
class GestureLog : public TouchGesturesListener
{
public:
    void pressed (const juce::MouseEvent&) override { add ("pressed"); }
    void released (const juce::MouseEvent&) override { add ("released"); }
    void tapped() override { add ("tapped"); }
    void doubleTapped() override { add ("doubleTapped"); }
    void longPressed (bool inside) override { add (inside ? "longPressed in" : "longPressed out"); }
    void dragged (const DragInfo& d) override
    {
        add ("dragged " + std::to_string (d.deltaX) + "," + std::to_string (d.deltaY) + " " + std::to_string (d.totalX) + ","
             + std::to_string (d.totalY));
        // Grows with drags alone, so its index counts "dragged" entries and is not an index into
        // events.
        dragInside.push_back (d.inside);
    }
    void twoTouchBegan (const TwoTouchInfo& t) override { add ("began " + area (t.startArea)); }
    void twoTouchChanged (const TwoTouchInfo& t) override { add ("changed " + area (t.startArea) + " " + area (t.currentArea)); }
    void twoTouchEnded() override { add ("ended"); }

    int count (const std::string& what) const
    {
        int n = 0;
        // Matches at the start of the text: "longPressed" counts both the in and out forms, while
        // "tapped" does not count "doubleTapped".
        for (auto& e : events)
            n += e.rfind (what, 0) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> events;
    std::vector<bool> dragInside;

private:
    void add (std::string s) { events.push_back (std::move (s)); }
    static std::string area (juce::Rectangle<int> r) { return r.toString().toStdString(); }
};
} // namespace
