/*
 * Fixes the rules for a control's value and range: when a change is reported, when it counts as an
 * edit, and how a value is fitted to grid and limits. CountingControl counts the virtual
 * callbacks, while Recorder listens to the edit signal, so the two kinds of notice can be told
 * apart.
 */
#include "touch/UIControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
template <typename T>
class CountingControl : public RangedUIControl<T>
{
public:
    using RangedUIControl<T>::RangedUIControl;
    void valueChanged() override { ++changes; }
    void rangeChanged (T lo, T hi) override { ranges.push_back ({ lo, hi }); }

    int changes = 0;
    std::vector<std::pair<T, T>> ranges;
};

class Recorder : public Trackable
{
public:
    std::vector<double> edited;
};

// A change of value and an edit are separate notices. The empty list below covers setValue as well
// as value.set, and only setValueAsEdited adds to it.
TEST (UIControlTest, SettingTheHeldValueEmitsNothing)
{
    CountingControl<double> c (0.25, 0.0, 1.0);
    Recorder r;
    c.valueEdited.connect (&r, [&r] (double v) { r.edited.push_back (v); });

    c.setValue (0.25);
    EXPECT_EQ (c.changes, 0);
    c.setValue (0.5);
    EXPECT_EQ (c.changes, 1);
    EXPECT_EQ (c.value.get(), 0.5);

    // Outside writers only set the value: no edit is announced.
    c.value.set (0.75);
    EXPECT_EQ (c.changes, 2);
    EXPECT_TRUE (r.edited.empty());

    c.setValueAsEdited (0.1);
    ASSERT_EQ (r.edited.size(), 1u);
    EXPECT_EQ (r.edited[0], 0.1);
}

// By number, -0.0 equals 0.0 and NaN differs from itself. Comparing bits reports the change of
// sign and keeps a repeated NaN from being reported on every set.
TEST (UIControlTest, ValuesCompareBitForBit)
{
    CountingControl<double> c (0.0, -1.0, 1.0);
    c.value.set (-0.0);
    EXPECT_EQ (c.changes, 1);
    c.value.set (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (c.changes, 2);
    c.value.set (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (c.changes, 2);
}

// 0.6 holds two whole intervals of 0.25, so it becomes 0.5.
TEST (UIControlTest, ConstrainSnapsDownToTheGridThenClamps)
{
    CountingControl<double> c (0.0, 0.0, 1.0);
    c.setInterval (0.25);
    EXPECT_EQ (c.constrain (0.6), 0.5);
    EXPECT_EQ (c.constrain (-3.0), 0.0);
    EXPECT_EQ (c.constrain (7.0), 1.0);
    EXPECT_EQ (c.constrain (0.75), 0.75);

    // The grid starts at the minimum.
    CountingControl<int> i (0, 1, 20);
    i.setInterval (4);
    EXPECT_EQ (i.constrain (8), 5);
    EXPECT_EQ (i.constrain (12), 9);
    EXPECT_EQ (i.constrain (-7), 1);

    // Without a grid only the range applies.
    CountingControl<float> f (0.0f, -1.0f, 1.0f);
    EXPECT_EQ (f.constrain (0.3f), 0.3f);
    EXPECT_EQ (f.constrain (2.0f), 1.0f);
}

TEST (UIControlTest, NarrowingTheRangeMovesTheValueOnce)
{
    CountingControl<double> c (0.9, 0.0, 1.0);
    c.setRange (0.0, 0.5);
    EXPECT_EQ (c.value.get(), 0.5);
    EXPECT_EQ (c.changes, 1);
    ASSERT_EQ (c.ranges.size(), 1u);
    EXPECT_EQ (c.ranges[0], std::make_pair (0.0, 0.5));

    c.setRange (0.6, 2.0);
    EXPECT_EQ (c.value.get(), 0.6);
    EXPECT_EQ (c.changes, 2);

    // A range that still holds the value changes nothing.
    c.setRange (0.0, 1.0);
    EXPECT_EQ (c.changes, 2);
}

// Only the axis that is out of range moves: y drops from 1.5 to 1.0 and x stays at 0.5.
TEST (UIControlTest, PointsAreConstrainedPerAxis)
{
    CountingControl<juce::Point<float>> c ({}, { 0.0f, 0.0f }, { 1.0f, 2.0f });
    EXPECT_EQ (c.constrain ({ 3.0f, -1.0f }), juce::Point<float> (1.0f, 0.0f));
    c.setValue ({ 0.5f, 1.5f });
    c.setRange ({ 0.0f, 0.0f }, { 1.0f, 1.0f });
    EXPECT_EQ (c.value.get(), juce::Point<float> (0.5f, 1.0f));
}
} // namespace
