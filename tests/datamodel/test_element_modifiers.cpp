/*
 * Checks element wrappers that change how an inner data model element is seen: as decibel text, a
 * held peak, a validity switch, a mirrored value, the larger or smaller of two, or a list of
 * strings. A test builds a plain inner element, wraps it and changes the inner by hand, then
 * compares what the wrapper reports, what it writes back to the inner and which notifications a
 * recording listener collected. Notifications from an inner element have to be sent explicitly,
 * because assigning its fields tells nobody.
 */
#include "ElementTestSupport.h"

#include "datamodel/ElementModifiers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Strings = std::vector<std::string>;

std::shared_ptr<TestElement> makeInner (double lo, double hi, double value = 0.0)
{
    auto e = std::make_shared<TestElement>();
    e->range = { lo, hi };
    e->value = value;
    return e;
}

// Stores the value before notifying, so a wrapper that reads the inner element from its callback
// already sees the new value.
void setInner (TestElement& e, double v)
{
    e.value = v;
    e.notify (&ElementListener::valueChanged);
}
} // namespace

TEST (AsDBElement, ValidOnlyOverNormalisedRangesAndTextsInDecibels)
{
    struct Case
    {
        double lo, hi;
        bool valid;
    };
    // An upper end of 2 or a lower end of 0.5 is refused, while a range reaching down to -1 and
    // the empty range 0..0 are accepted.
    for (auto c : { Case { 0, 1, true }, Case { -1, 1, true }, Case { 0, 0, true }, Case { 0, 2, false }, Case { 0.5, 1, false } })
    {
        auto e = std::make_shared<AsDBElement> (makeInner (c.lo, c.hi));
        EXPECT_EQ (e->isValid(), c.valid) << c.lo << ".." << c.hi;
    }

    auto inner = makeInner (0, 1, 0.5);
    auto e = std::make_shared<AsDBElement> (inner);
    // The expected texts are linear in the value, not logarithmic: (0.25 - 1) * 100 gives -75.0
    // and (0.5 - 1) * 100 gives -50.0.
    EXPECT_EQ (e->getTextForValue (0.25), "-75.0dB");
    EXPECT_EQ (e->getTextForValue (1.0), "0.0dB");
    EXPECT_EQ (e->getText(), "-50.0dB");

    // Observed, a range change that breaks validity is told once, then the range change.
    RecordingListener l;
    e->addListener (&l);
    inner->range = { 0, 2 };
    inner->notify (&ElementListener::rangeChanged);
    EXPECT_EQ (l.kinds(), Strings ({ "validity", "range" }));
    EXPECT_FALSE (e->isValid());
    // The listener is declared after the element and so is destroyed first; it has to be taken off
    // before that.
    e->removeListener (&l);
}

TEST (HoldingElement, HoldsThreeSecondsThenFallsOneRangePerThreeSeconds)
{
    int64_t now = 1000;
    auto inner = makeInner (0, 1, 0.0);
    // The clock is captured by reference, so assigning to now moves the element's time without any
    // waiting.
    auto e = std::make_shared<HoldingElement> (inner, [&now] { return now; });
    RecordingListener l;
    e->addListener (&l);

    setInner (*inner, 0.8);
    EXPECT_DOUBLE_EQ (e->getValue(), 0.8);
    // A smaller value during the hold does not replace the peak, but it becomes the level the
    // later fall ends at.
    setInner (*inner, 0.2);
    EXPECT_DOUBLE_EQ (e->getValue(), 0.8);

    // The clock counts in nanoseconds.
    constexpr int64_t second = 1000000000;
    // Both inner changes happened at this clock reading, so hold and decay are measured from it.
    const int64_t start = now;
    now = start + 3 * second;
    e->updateHold();
    EXPECT_DOUBLE_EQ (e->getValue(), 0.8) << "held for 3 s";

    now = start + 3 * second + second; // one second of decay: a third of the range
    e->updateHold();
    EXPECT_NEAR (e->getValue(), 0.8 - 1.0 / 3.0, 1e-12);

    now = start + 3 * second + 1800000000; // 1.8 s: exactly down to 0.2
    e->updateHold();
    EXPECT_NEAR (e->getValue(), 0.2, 1e-12);

    now += 5 * second;
    e->updateHold();
    EXPECT_DOUBLE_EQ (e->getValue(), 0.2) << "stays at the latest value";

    // A larger magnitude during a hold takes over at once.
    setInner (*inner, 0.9);
    EXPECT_DOUBLE_EQ (e->getValue(), 0.9);
    EXPECT_FALSE (e->isSettable());
    // The element is read-only: the write must leave the inner value at 0.9.
    e->setValue (0.1);
    EXPECT_DOUBLE_EQ (inner->value, 0.9);
    e->removeListener (&l);
}

TEST (HoldingElement, NegativePeaksRiseAndBadRangesAreInvalid)
{
    int64_t now = 0;
    auto inner = makeInner (-1, 1, 0.0);
    auto e = std::make_shared<HoldingElement> (inner, [&now] { return now; });
    RecordingListener l;
    e->addListener (&l);
    setInner (*inner, -0.8);
    setInner (*inner, -0.1);
    // The range is 2 wide, so the rise is 2/3 per second, and -0.8 + 0.5 = -0.3.
    now = 3000000000LL + 750000000LL; // 0.75 s of rise at 2/3 per second: 0.5
    e->updateHold();
    EXPECT_NEAR (e->getValue(), -0.3, 1e-12);
    // Another second would add about 0.67 and pass the latest value, so the rise stops at -0.1.
    now += 1000000000LL;
    e->updateHold();
    EXPECT_DOUBLE_EQ (e->getValue(), -0.1);
    e->removeListener (&l);

    EXPECT_FALSE (std::make_shared<HoldingElement> (makeInner (0.1, 1))->isValid());
}

TEST (IndexedEnablingElement, FollowsTheInnerPositionEvenUnobserved)
{
    auto inner = makeInner (0, 2, 1.0);
    auto e = std::make_shared<IndexedEnablingElement> (1, 3, inner);
    EXPECT_TRUE (e->isValid());
    struct Case
    {
        double v;
        bool valid;
    };
    // No listener is attached here. 1.4 still counts as position 1, while 0.4 counts as 0. The
    // last case leaves the element valid, so that the move to 2.0 below is a real change of
    // validity.
    for (auto c : { Case { 1.4, true }, Case { 2.0, false }, Case { 0.4, false }, Case { 1.0, true } })
    {
        setInner (*inner, c.v);
        EXPECT_EQ (e->isValid(), c.valid) << c.v;
    }

    RecordingListener l;
    e->addListener (&l);
    setInner (*inner, 2.0);
    EXPECT_EQ (l.count ("validity"), 1);
    e->removeListener (&l);
}

TEST (InvertingElement, MirrorsValuesAndRangesNotTexts)
{
    auto inner = makeInner (0, 10, 3.0);
    auto e = std::make_shared<InvertingElement> (inner);
    // Mirrored within the range: 0 + 10 - 3 = 7, and writing 2 stores 8 in the inner element.
    EXPECT_DOUBLE_EQ (e->getValue(), 7.0);
    e->setValue (2.0);
    EXPECT_DOUBLE_EQ (inner->value, 8.0);
    EXPECT_EQ (e->getTextForValue (7.0), inner->getTextForValue (7.0));

    struct DisplayInner : TestElement
    {
        juce::Range<double> getDisplayRange() override { return { 0.0, 5.0 }; }
    };
    auto d = std::make_shared<DisplayInner>();
    d->range = { 0, 10 };
    // The ends swap when mirrored in 0..10: 5 becomes the lower end 10 - 5 and 0 the upper end 10
    // - 0.
    EXPECT_EQ (std::make_shared<InvertingElement> (d)->getDisplayRange(), juce::Range<double> (5.0, 10.0));
}

TEST (NonZeroAndFineIncrementElements, ReadOnlyFlagAndFineSteps)
{
    auto inner = makeInner (-1, 1, -0.5);
    inner->fineIncrement = 0.01;
    inner->coarseIncrement = 0.1;
    auto nz = std::make_shared<NonZeroElement> (inner);
    EXPECT_DOUBLE_EQ (nz->getValue(), 1.0);
    // Assigned without a notification: the wrapper must read the inner value when asked.
    inner->value = 0.0;
    EXPECT_DOUBLE_EQ (nz->getValue(), 0.0);
    EXPECT_EQ (nz->getValueRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_FALSE (nz->isSettable());

    auto fine = std::make_shared<FineIncrementElement> (inner);
    EXPECT_DOUBLE_EQ (fine->getIncrement (true), 0.01);
}

TEST (MaxMinElement, ObservedCompatibleInputsGiveTheLargerOrSmaller)
{
    auto a = makeInner (0, 1, 0.3);
    auto b = makeInner (0, 1, 0.6);
    a->name = "a";
    b->name = "b";
    auto max = std::make_shared<MaxMinElement> (a, b, true);
    auto min = std::make_shared<MaxMinElement> (a, b, false);
    EXPECT_FALSE (max->isValid()) << "unobserved";
    EXPECT_DOUBLE_EQ (max->getValue(), 0.0);

    RecordingListener l1, l2;
    max->addListener (&l1);
    min->addListener (&l2);
    EXPECT_EQ (l1.kinds(), Strings ({ "value", "validity" }));
    EXPECT_DOUBLE_EQ (max->getValue(), 0.6);
    EXPECT_EQ (max->getName(), "b");
    EXPECT_DOUBLE_EQ (min->getValue(), 0.3);

    setInner (*a, 0.6);
    EXPECT_EQ (max->getName(), "a") << "ties go to the first input";

    // Different value ranges make it invalid.
    b->range = { 0, 2 };
    b->notify (&ElementListener::rangeChanged);
    EXPECT_FALSE (max->isValid());
    EXPECT_DOUBLE_EQ (max->getValue(), 0.0);

    max->removeListener (&l1);
    min->removeListener (&l2);
    // Once both wrappers have lost their listeners, neither may stay registered with the input.
    EXPECT_EQ (a->getNumListeners(), 0);
}

TEST (AlternativeStringReplacingElement, PositionsOverTheInnerRange)
{
    auto inner = makeInner (0, 1, 0.74);
    auto e = std::make_shared<AlternativeStringReplacingElement> (inner);
    EXPECT_EQ (e->getText(), inner->getText()) << "no list: like the inner element";

    RecordingListener l;
    e->addListener (&l);
    e->setAlternatives ({ "A", "B", "C" });
    EXPECT_EQ (l.kinds(), Strings ({ "element" }));
    // Three strings give positions 0 to 2, so 0.74 of the inner range is 1.48, nearest to position
    // 1.
    EXPECT_DOUBLE_EQ (e->getValue(), 1.0);
    EXPECT_EQ (e->getText(), "B");
    EXPECT_EQ (e->getValueRange(), juce::Range<double> (0.0, 2.0));
    e->setValue (2.0);
    EXPECT_DOUBLE_EQ (inner->value, 1.0);
    EXPECT_EQ (e->getTextForValue (5.0), "C");
    EXPECT_EQ (e->getTextForValue (-1.0), "A");

    // Out-of-range and NaN positions are clamped (0 for NaN).
    e->setValue (7.0);
    EXPECT_DOUBLE_EQ (inner->value, 1.0);
    e->setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (inner->value, 0.0);
    e->setValue (-4.0);
    EXPECT_DOUBLE_EQ (inner->value, 0.0);
    EXPECT_EQ (e->getTextForValue (std::numeric_limits<double>::quiet_NaN()), "A");

    // Emptied first, so that only a notification from setting the identical list again could show
    // up.
    l.clear();
    e->setAlternatives ({ "A", "B", "C" });
    EXPECT_TRUE (l.calls.empty());
    e->clearAlternatives();
    EXPECT_EQ (l.kinds(), Strings ({ "element" }));
    EXPECT_EQ (e->getValueRange(), inner->getValueRange());
    e->removeListener (&l);
}
