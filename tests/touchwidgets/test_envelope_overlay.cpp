/*
 * Checks the envelope page as a whole: which number fields each envelope type shows and where, and
 * how fields, selectors, parameter entries and the drawn envelope keep each other up to date. Each
 * test builds an overlay of fixed size for one type, acts on one part and reads the effect on
 * another. Field values are whole numbers from 0 to 127, whereas the entries behind them run from
 * 0 to 1. The type passes from the envelope to the overlay, but an edit in the title bar does not
 * pass back to the envelope.
 */
#include "touchwidgets/TouchEnvelopeOverlay.h"

#include "touch/SliderTestUtilities.h"
#include "touch/TouchConnectableOverlay.h"
#include "touchwidgets/OverlayTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using Type = TouchEnvelopeOverlay::Type;
namespace L = EnvelopeOverlayLayout;

// The support object is declared first because the overlay is given its address, and so it also
// outlives the overlay. The size is set at once, as the position checks need a finished layout.
struct OverlayFixture
{
    explicit OverlayFixture (Type t) : overlay (&support, "AMP ENV", t, 0.0f) { overlay.setSize (1280, 800); }

    // Lists the fields in enum order, not in screen order, and goes by each field's own visibility
    // flag. A field with empty bounds is therefore still listed.
    std::vector<L::Field> visibleFields()
    {
        std::vector<L::Field> shown;
        for (int f = 0; f < L::numFields; ++f)
            if (overlay.getField ((L::Field) f).isVisible())
                shown.push_back ((L::Field) f);
        return shown;
    }

    ShowingOverlaySupport support;
    TouchEnvelopeOverlay overlay;
};

} // namespace

TEST (TouchEnvelopeOverlay, AdsrShowsSevenFieldsInARowAndNoSelectors)
{
    OverlayFixture f (Type::adsr);
    auto& o = f.overlay;
    // Eight entries for seven fields on screen: decay1Shape keeps its visible flag but has no
    // area, as checked further down.
    EXPECT_EQ (f.visibleFields(), std::vector<L::Field> ({ L::attack, L::attackShape, L::decay1Shape, L::decay, L::decayShape, L::sustain,
                                                           L::release, L::releaseShape }));
    const int a = o.getContentBounds().getWidth();
    // Integer arithmetic, to be kept in this order: a content width of 1000 would give 86 + 40 =
    // 126 and fields at 50, 176, 302 and so on.
    const int step = a * 86 / 1000 + 40;
    // Screen order from left to right, without decay1Shape, which takes no column.
    const L::Field order[] = { L::attack, L::attackShape, L::decay, L::decayShape, L::sustain, L::release, L::releaseShape };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (o.getField (order[i]).getX(), 50 + i * step) << i;
    EXPECT_TRUE (o.getField (L::decay1Shape).getBounds().isEmpty()); // never switched, never placed outside the multi-stage type
    EXPECT_FALSE (o.getDecayFromSelector().isVisible());
    EXPECT_FALSE (o.getOverlayTitlebar().typeSelector.isVisible());
    EXPECT_EQ (o.getField (L::attack).headerLabel.getText(), "ATTACK");
}

TEST (TouchEnvelopeOverlay, AdShowsFourFieldsAndTheRightHalfOfTheSelectorChoosesEnd)
{
    OverlayFixture f (Type::ad);
    auto& o = f.overlay;
    EXPECT_EQ (f.visibleFields(), std::vector<L::Field> ({ L::attack, L::attackShape, L::decay1Shape, L::decay, L::decayShape }));
    EXPECT_TRUE (o.getDecayFromSelector().isVisible());
    EXPECT_TRUE (o.getOverlayTitlebar().typeSelector.isVisible());
    EXPECT_EQ (o.getDecayFromSelector().value.get(), true);

    const auto selector = o.getDecayFromSelector().getBounds();
    // The touch area for the end choice is larger than its button: it starts at the middle of the
    // selector and runs on to the right edge of the content.
    EXPECT_EQ (o.getEndTarget().getX(), selector.getX() + selector.getWidth() / 2);
    EXPECT_EQ (o.getEndTarget().getRight(), o.getContentBounds().getWidth());

    // Each button has to be tied to its own target; swapped targets would still pass the bounds
    // checks above.
    EXPECT_EQ (o.getDecayFromSelector().getButton (false)->getTouchTarget(), &o.getStartTarget());
    EXPECT_EQ (o.getDecayFromSelector().getButton (true)->getTouchTarget(), &o.getEndTarget());

    auto& decay = *o.envelope.getOneValueHandle (EnvelopeGeometry::decay);
    // Direction 1 measures the decay from the right end, matching the selector's initial value of
    // true.
    EXPECT_EQ (decay.direction, 1);
    // Goes through the button and not the selector's value, so the whole path from button to
    // selector to envelope to handle is exercised.
    o.getDecayFromSelector().getButton (false)->triggerRelease();
    EXPECT_FALSE (o.envelope.decayFromEnd.get()); // the drawing follows the selector
    // Measured from the attack handle instead: value 0 sits at the segment's start.
    EXPECT_EQ (decay.direction, 0);
    EXPECT_EQ (decay.getDragArea().getX(), o.envelope.getHandle (EnvelopeGeometry::attack).getX());
    o.getDecayFromSelector().getButton (true)->triggerRelease();
    EXPECT_TRUE (o.envelope.decayFromEnd.get());
}

TEST (TouchEnvelopeOverlay, FieldsShowEntriesAs0To127AndWriteThemBack)
{
    OverlayFixture f (Type::adsr);
    EnvelopeParameterValues values;
    values[EnvelopeParameterValues::sustain].set (0.5f);
    f.overlay.connectValues (values);
    auto& sustain = f.overlay.getField (L::sustain);
    EXPECT_EQ (sustain.value.get(), 64); // 63.5 rounds to 64

    // Setting the field is enough to write the entry: 127 / 127 is exactly 1.
    sustain.setValue (127);
    EXPECT_EQ (values[EnvelopeParameterValues::sustain].get(), 1.0f);
    sustain.setValue (64);
    // The entry takes the field's whole number, 64 / 127 or about 0.504, and not the 0.5 it held
    // at first.
    EXPECT_FLOAT_EQ (values[EnvelopeParameterValues::sustain].get(), 64.0f / 127.0f);

    values[EnvelopeParameterValues::releaseShape].set (0.25f);
    EXPECT_EQ (f.overlay.getField (L::releaseShape).value.get(), 32); // 31.75

    // The from-end entry reaches the selector even in this type, where the selector is hidden.
    values.decayFromEndEntry.set (false);
    EXPECT_FALSE (f.overlay.getDecayFromSelector().value.get());
}

TEST (TouchEnvelopeOverlay, BindingLeavesAFieldThatAlreadyShowsTheNumber)
{
    OverlayFixture f (Type::adsr);
    EnvelopeParameterValues values;
    auto& attack = f.overlay.getField (L::attack);
    // Brings the field to the number that the entry will show, using the same scaling and
    // rounding, so that connecting has nothing left to change.
    attack.setValue (juce::roundToInt (values[EnvelopeParameterValues::attack].get() * 127.0f));
    int changes = 0;
    Trackable r;
    // Connected after the field was prepared and before the binding, so that only changes caused
    // by the binding are counted.
    attack.value.connect (&r, [&changes] (const int&) { ++changes; });
    f.overlay.connectValues (values);
    EXPECT_EQ (changes, 0);
}

TEST (TouchEnvelopeOverlay, TypeChangesGateTheFieldsAndAKeypadPageMakesItBusy)
{
    OverlayFixture f (Type::ad);
    auto& o = f.overlay;
    // The type is changed on the envelope alone; the overlay's type and its fields have to follow.
    o.envelope.setType (Type::daddsr);
    EXPECT_EQ (o.type.get(), Type::daddsr);
    EXPECT_TRUE (o.getField (L::delay).isVisible());
    EXPECT_FALSE (o.getDecayFromSelector().isVisible());
    // The multi-stage type has its own row: a left margin of 30 and a narrower step than the 86 /
    // 1000 of the adsr row. Decay1 stands in the fourth column, hence three steps.
    const int step = o.getContentBounds().getWidth() * 55 / 1000 + 40;
    EXPECT_EQ (o.getField (L::decay1).getX(), 30 + 3 * step);

    EXPECT_FALSE (o.isBusy());
    // One field's open keypad page is enough to make the whole overlay busy, until that page is
    // closed.
    o.getField (L::sustain).openOverlay();
    EXPECT_TRUE (o.isBusy());
    o.getField (L::sustain).closeOverlay();
    EXPECT_FALSE (o.isBusy());
}

TEST (TouchEnvelopeOverlay, TheTitleBarSelectorFollowsTheTypeAndReportsEdits)
{
    OverlayFixture f (Type::ahds);
    auto& selector = f.overlay.getOverlayTitlebar().typeSelector;
    EXPECT_EQ (selector.value.get(), Type::ahds);
    int edits = 0;
    Trackable r;
    f.overlay.typeEdited.connect (&r, [&edits] { ++edits; });
    // Acts as a user's choice, which must raise typeEdited exactly once and update the overlay's
    // type.
    selector.setValueAsEdited (Type::ad);
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (f.overlay.type.get(), Type::ad);
    // Whoever handles typeEdited has to pass the new type to the envelope; until then the two
    // types differ.
    EXPECT_EQ (f.overlay.envelope.type.get(), Type::ahds); // the selector does not change the envelope
}
