/*
 * Places a TouchEnvelope in a parent of known size and checks its handles, value connections and
 * painted picture. Simulated fingers feed the handles' gesture processors, which change the handle
 * values; from there the tests follow the change to handle positions, to a connected
 * EnvelopeParameterValues block and to the signals. Expected positions are exact pixels that
 * follow from the size of the rig and the automatic handle sizes, so a change to either shifts
 * many numbers at once. The paint tests render the component to an image and sample single pixels,
 * with the handles hidden where they would cover the curve.
 */
#include "touchwidgets/TouchEnvelope.h"

#include "tests/touch/TouchTestUtilities.h"
#include "TouchWidgetsTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using Type = TouchEnvelope::Type;
using Style = TouchEnvelope::Style;
using namespace EnvelopeGeometry;

struct EnvelopeRig
{
    // Many expected pixel values below hold only for the default 1000 x 500; tests that pass
    // another size derive or state their own.
    explicit EnvelopeRig (Type type, Style style = Style::withoutHeader, int w = 1000, int h = 500)
        : envelope (type, style, "Amp Env", 0.0f, 20.0f)
    {
        parent.setBounds (0, 0, w, h);
        parent.addAndMakeVisible (envelope);
        envelope.setBounds (0, 0, w, h);
    }

    TouchEnvelope::OneValueHandle& one (HandleId id) { return *envelope.getOneValueHandle (id); }
    TouchEnvelope::PointHandle& point (HandleId id) { return *envelope.getPointHandle (id); }
    // Feeds the handle's gesture processor directly, so a handle can be dragged even while it is
    // invisible. Positions given to moveTo count from the press point, not from the previous move.
    Finger finger (HandleId id) { return Finger (envelope.getHandle (id).getGestureProcessor(), envelope.getHandle (id)); }

    juce::Component parent;
    TouchEnvelope envelope;
};

TEST (TouchEnvelope, TypeTwoHasNoPageFileName)
{
    const auto& types = TouchEnvelope::getTypeNames();
    EXPECT_EQ (types,
               (DefinitionNames::NameTable { { 0, "AD" }, { 1, "AHDS" }, { 3, "ADSR" }, { 4, "ADSFR" }, { 5, "Pitch" }, { 6, "DADDSR" } }));
    // Type 2 must not be reachable by any spelling, including its likely name AHDSR and its number
    // written as text.
    for (const auto& word : { "AD", "AHDS", "AHDSR", "ADSR", "ADSFR", "Pitch", "DADDSR", "", "2" })
        EXPECT_NE (DefinitionNames::fromName<Type> (word), Type::ahdsr) << word;
    EXPECT_EQ (TouchEnvelope::getStyleNames(), (DefinitionNames::NameTable { { 0, "WithHeader" }, { 1, "WithoutHeader" } }));
}

TEST (TouchEnvelope, AutomaticHandleSizes)
{
    EnvelopeRig rig (Type::adsfr);
    // Width and height are packed into one number, width x 1000 + height, so one comparison covers
    // both: 132081 means 132 wide and 81 high.
    for (auto id : { delay, attack, hold, decay, release, attackShape, decayShape, releaseShape })
        EXPECT_EQ (rig.envelope.getHandle (id).getBounds().getWidth() * 1000 + rig.envelope.getHandle (id).getHeight(), 132081) << id;
    // The same sizes turned round: 81 wide and 132 high.
    for (auto id : { sustain, fade })
        EXPECT_EQ (rig.envelope.getHandle (id).getWidth() * 1000 + rig.envelope.getHandle (id).getHeight(), 81132) << id;
    for (auto id : { decay1Level1, pitchLevel1, pitchReleaseLevel5 })
    {
        // Handles that move in two directions are square, 132 by 132, and their round image is
        // smaller than the touch area, 81 px across.
        EXPECT_EQ (rig.envelope.getHandle (id).getWidth() * 1000 + rig.envelope.getHandle (id).getHeight(), 132132) << id;
        EXPECT_EQ (rig.point (id).getNormalImage().diameter, 81.0f);
    }
}

TEST (TouchEnvelope, DecayFromTheEndOfTypeZero)
{
    EnvelopeRig rig (Type::ad);
    auto& d = rig.one (decay);
    EXPECT_TRUE (rig.envelope.decayFromEnd.get());
    // The right half plus half a handle; value 0 at the right end.
    EXPECT_EQ (d.getDragArea().getX(), 434);
    // 500 - 66 = 434 is the left edge, and 1000 - 434 = 566 is the width.
    EXPECT_EQ (d.getDragArea().getWidth(), 566);
    EXPECT_EQ (d.getX(), 1000 - 132);
    auto finger = rig.finger (decay);
    finger.press();
    // The handle can travel 566 - 132 = 434 px. Moving 217 px to the left is half of that, and as
    // 0 lies at the right end, the value rises to 0.5.
    finger.moveTo (-217, 0);
    EXPECT_FLOAT_EQ (d.value.get(), 0.5f);
    finger.release();
}

TEST (TouchEnvelope, ChangingTheTypeSwapsTheHandles)
{
    EnvelopeRig rig (Type::pitch);
    auto visible = [&] (HandleId id) { return rig.envelope.getHandle (id).isVisible(); };
    for (auto id : { pitchLevel1, pitchDelayLevel2, pitchAttackLevel3, pitchDecaySustain, pitchReleaseLevel5 })
        EXPECT_TRUE (visible (id));
    EXPECT_FALSE (visible (attack));

    // Switching on a live component must hide the five pitch handles, show those of the new type
    // and lay them out without a resize.
    rig.envelope.setType (Type::adsr);
    for (auto id : { pitchLevel1, pitchDelayLevel2, pitchAttackLevel3, pitchDecaySustain, pitchReleaseLevel5, delay, hold, fade,
                     decay1Level1, decay1Shape })
        EXPECT_FALSE (visible (id)) << id;
    for (auto id : { attack, decay, sustain, release, attackShape, decayShape, releaseShape })
        EXPECT_TRUE (visible (id)) << id;
    // The new type's layout ran: the sustain column starts half a segment (158) right of the
    // decay centre (66), less half its width.
    EXPECT_EQ (rig.one (sustain).getDragArea(), juce::Rectangle<int> (184, 0, 81, 500));
}

TEST (TouchEnvelope, SustainMovesDecayAndFadeWithoutChangingTheirValues)
{
    EnvelopeRig rig (Type::adsfr);
    auto& d = rig.one (decay);
    auto& f = rig.one (fade);
    f.value = 0.5f; // neutral fade: at the sustain level
    rig.one (sustain).value = 0.25f;
    // Positions are noted with the sustain at 0.25, as the baseline for the move to 0.75.
    const auto decayY = d.getY(), fadeY = f.getY();
    EXPECT_EQ (rig.envelope.recentreMapper.centre.get(), 0.25f);

    rig.one (sustain).value = 0.75f;
    // The mapper's centre follows the sustain value. That is how an unchanged fade value of 0.5
    // ends up at 75 % of the travel further down.
    EXPECT_EQ (rig.envelope.recentreMapper.centre.get(), 0.75f);
    EXPECT_NE (d.getY(), decayY);
    // Pixel rows count downwards, so a higher sustain level gives a smaller y.
    EXPECT_LT (f.getY(), fadeY);
    EXPECT_EQ (d.value.get(), 0.0f);
    EXPECT_EQ (f.value.get(), 0.5f);
    // The fade area is 500 - 81 high: 287 px of travel, and value 0.5 stands at 75 % of it,
    // ceil (215.25) = 216 px above the bottom end.
    EXPECT_EQ (f.getDragArea().getHeight(), 419);
    // 287 px of travel is the area height 419 less the handle height 132; 216 px above the bottom
    // end leaves y = 71.
    EXPECT_EQ (f.getY(), 287 - 216);
}

TEST (TouchEnvelope, ValuesArrivingDuringADrag)
{
    EnvelopeRig rig (Type::daddsr);
    EnvelopeParameterValues values;
    rig.envelope.connectValues (values);

    // One-value handle: ignored while the finger drags it.
    auto& a = rig.one (attack);
    auto finger = rig.finger (attack);
    finger.press();
    finger.moveTo (40, 0);
    // Position and value are noted in mid-drag, before the outside write that must leave both
    // alone.
    const auto x = a.getX();
    const auto dragged = a.value.get();
    EXPECT_EQ (values[EnvelopeParameterValues::attack].get(), dragged);
    values[EnvelopeParameterValues::attack] = 1.0f;
    EXPECT_EQ (a.getX(), x);
    EXPECT_EQ (a.value.get(), dragged);
    finger.moveTo (50, 0);
    // Moving from 40 to 50 px adds 10 px to the noted position. A handle that had jumped to the
    // outside value of 1 would not land here.
    EXPECT_EQ (a.getX(), x + 10); // the drag continues from the finger
    finger.release();
    // The same value as the write during the drag, but it is accepted now that the finger is up.
    values[EnvelopeParameterValues::attack] = 1.0f;
    EXPECT_EQ (a.value.get(), 1.0f);

    // Point handle: moved even during a drag.
    auto& p = rig.point (decay1Level1);
    auto pf = rig.finger (decay1Level1);
    pf.press();
    pf.moveTo (0, 10);
    // A level of 1 is the top of the drag area, so the handle goes there although the finger is
    // still down.
    values[EnvelopeParameterValues::level1] = 1.0f;
    EXPECT_EQ (p.value.get().y, 1.0f);
    EXPECT_EQ (p.getY(), p.getDragArea().getY());
    pf.release();

    // Disconnected, neither side follows the other.
    rig.envelope.disconnectValues (values);
    // Both directions are tried after the disconnect: a write to the block must not reach the
    // handle, and a write to the handle must not reach the block.
    values[EnvelopeParameterValues::attack] = 0.0f;
    EXPECT_EQ (a.value.get(), 1.0f);
    a.value = 0.5f;
    EXPECT_EQ (values[EnvelopeParameterValues::attack].get(), 0.0f);
}

TEST (TouchEnvelope, ConnectingTakesTheBlocksValues)
{
    EnvelopeRig rig (Type::pitch);
    EnvelopeParameterValues values;
    values[EnvelopeParameterValues::pitchDelay] = 0.25f;
    values[EnvelopeParameterValues::pitchLevel2] = 0.75f;
    // The block is filled before connecting, to show which side wins at that moment: the handles
    // take over the block's values.
    rig.envelope.connectValues (values);
    // One point handle carries two parameters, the delay time as x and the level as y.
    EXPECT_EQ (rig.point (pitchDelayLevel2).value.get(), juce::Point<float> (0.25f, 0.75f));
    // This level was not set above, so its starting value shows: 64/127, about 0.504.
    EXPECT_EQ (rig.point (pitchLevel1).value.get().y, 64.0f / 127.0f);
    // Connecting must not write the handle's earlier value back into the block.
    EXPECT_EQ (values[EnvelopeParameterValues::pitchLevel2].get(), 0.75f);
}

TEST (TouchEnvelope, PressingAHandleSignalsAndTracksTheDrag)
{
    EnvelopeRig rig (Type::adsr);
    int pressedCount = 0;
    rig.envelope.handlePressed[sustain].connect (static_cast<Trackable*> (nullptr), [&] { ++pressedCount; });
    auto finger = rig.finger (sustain);
    finger.press();
    EXPECT_EQ (pressedCount, 1);
    EXPECT_TRUE (rig.envelope.isHandlePressed (sustain));
    // A press alone is not a drag: the pressed state and the signal come at once, while the
    // dragging flag waits for the finger to move.
    EXPECT_FALSE (rig.envelope.handleDragging[sustain].get());
    finger.moveTo (0, 20);
    EXPECT_TRUE (rig.envelope.handleDragging[sustain].get());
    finger.release();
    EXPECT_FALSE (rig.envelope.handleDragging[sustain].get());
    EXPECT_FALSE (rig.envelope.isHandlePressed (sustain));
}

TEST (TouchEnvelope, BadSizesNeitherCrashNorProduceNaN)
{
    for (int t = 0; t <= 6; ++t)
    {
        TouchEnvelope zero ((Type) t, Style::withHeader, "", 0.0f, 20.0f);
        zero.setBounds (0, 0, 0, 0); // resized does nothing
        // Going to the pitch type and back runs the type change while the component has no size.
        zero.setType (Type::pitch);
        zero.setType ((Type) t);
        const auto empty = TouchTest::render (1, 1, [&] (juce::Graphics& g) { zero.paintEntireComponent (g, false); });
        (void) empty;

        EnvelopeRig rig ((Type) t, Style::withHeader, 40, 30);
        // Handles of 5000 px in a 40 x 30 area leave no room to travel, the case where turning a
        // position into a value could divide by zero or give a negative range.
        rig.envelope.setHandleWidth (5000);
        rig.envelope.setHandleHeight (5000);
        for (int i = 0; i < numHandles; ++i)
        {
            const auto b = rig.envelope.getHandle ((HandleId) i).getBounds();
            EXPECT_GE (b.getWidth(), 0);
        }
        const auto box = curvePath (rig.envelope.getSnapshot()).getBounds();
        // isfinite rejects infinity as well as NaN.
        EXPECT_TRUE (std::isfinite (box.getX()) && std::isfinite (box.getY()) && std::isfinite (box.getRight())) << t;
        // This runs for every type, including pitch, where the attack handle is hidden.
        auto finger = rig.finger (attack);
        finger.press();
        finger.moveTo (30, 30);
        finger.release();
        EXPECT_TRUE (std::isfinite (rig.one (attack).value.get()));
    }
}

TEST (TouchEnvelopePaint, BuiltInColours)
{
    EnvelopeRig rig (Type::adsr, Style::withoutHeader, 400, 200);
    // The line checks below count on a straight attack segment, which shape values of 0.5 give.
    for (auto id : { attackShape, decayShape, releaseShape })
        rig.one (id).value = 0.5f;
    rig.one (attack).value = 0.5f;
    rig.one (sustain).value = 0.5f;
    for (int i = 0; i < numHandles; ++i)
        rig.envelope.getHandle ((HandleId) i).setVisible (false); // the picture below the handles
    const auto image = TouchTest::renderComponent (rig.envelope);

    const juce::Colour background (42, 42, 44), tick (72, 72, 74), line (183, 28, 43);
    EXPECT_EQ (image.getPixelAt (200, 5), background);
    // Sixteen two-pixel ticks per side.
    int left = 0, right = 0;
    for (int y = 0; y < 200; ++y)
    {
        // Columns 13 and 386 mirror each other in a 400 px image, as 399 - 13 = 386. Sixteen ticks
        // of two pixels make 32 matching rows on each side.
        left += image.getPixelAt (13, y) == tick ? 1 : 0;
        right += image.getPixelAt (386, y) == tick ? 1 : 0;
    }
    EXPECT_EQ (left, 32);
    EXPECT_EQ (right, 32);

    // The attack line runs straight from the frame's corner (26, 174) to the attack centre
    // (63, 26), three pixels wide; below it nothing is filled.
    const auto snapshot = rig.envelope.getSnapshot();
    const auto a = snapshot.bounds[attack].toFloat().getCentre();
    // The curve starts half an attack handle in from the left and half a sustain handle up from
    // the bottom, so it is computed from the snapshot rather than written as fixed numbers.
    const juce::Point<float> start ((float) (snapshot.bounds[attack].getWidth() / 2),
                                    200.0f - (float) (snapshot.bounds[sustain].getHeight() / 2));
    // With the coordinates above this is ((26 + 63) / 2, (174 + 26) / 2) = (44.5, 100).
    const auto mid = (start + a) / 2.0f;
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt ((int) mid.x, (int) mid.y), line, 12));
    // At row 112 the line stands near x = 41.5, so this pixel at x = 52 lies about 10 px to its
    // right, under the curve.
    EXPECT_EQ (image.getPixelAt ((int) mid.x + 8, (int) mid.y + 12), background);
    int lineColumns = 0;
    for (int x = (int) mid.x - 8; x <= (int) mid.x + 8; ++x)
        lineColumns += TouchTest::sameColour (image.getPixelAt (x, (int) mid.y), line, 60) ? 1 : 0;
    // Steep (148 px down over 37 across): a row crosses the 3-px line in about 3 columns.
    EXPECT_GE (lineColumns, 3);
    // Measured along a row, the 3 px line is 3 x sqrt (148² + 37²) / 148, about 3.1 px wide. The
    // loose colour tolerance of 60 can let a blended edge pixel in as a fourth column.
    EXPECT_LE (lineColumns, 4);
}

TEST (TouchEnvelopePaint, PressedAttackTintsItsBandUnderTheCurve)
{
    EnvelopeRig rig (Type::adsr, Style::withoutHeader, 400, 200);
    // Pure green cannot be confused with the red curve line or the grey background.
    rig.envelope.highlightColour = juce::Colour (0, 200, 0);
    rig.one (attack).value = 0.5f;
    rig.one (sustain).value = 0.5f;
    auto finger = rig.finger (attack);
    finger.press();
    for (int i = 0; i < numHandles; ++i)
        rig.envelope.getHandle ((HandleId) i).setVisible (false);
    // Rendered before the release, since the tint shows only while the handle is pressed.
    const auto image = TouchTest::renderComponent (rig.envelope);
    finger.release();

    // The finger never moved, so the bounds read after the release still match the picture.
    const auto s = rig.envelope.getSnapshot();
    const int acx = (int) s.bounds[attack].toFloat().getCentreX();
    const int bottom = 200 - s.bounds[sustain].getHeight() / 2;
    const juce::Colour green (0, 200, 0), background (42, 42, 44);
    // Sampled 3 px left of the attack centre and 3 px above the curve's base line, inside the band
    // but clear of its edges.
    EXPECT_EQ (image.getPixelAt (acx - 3, bottom - 3), green);
    EXPECT_EQ (image.getPixelAt (acx + 3, bottom - 3), background); // right of the attack centre
    EXPECT_EQ (image.getPixelAt (acx - 3, 2), background);          // above the curve
}

TEST (TouchEnvelopePaint, HeaderShowsTheName)
{
    EnvelopeRig rig (Type::adsr, Style::withHeader, 400, 300);
    const auto image = TouchTest::renderComponent (rig.envelope);
    // Text in rgb(198,199,201) starting near 3 % of the width, around 9 % of the height.
    const int x = TouchTest::leftmostColumn (image, { 0, 20, 400, 40 },
                                             [] (juce::Colour c) { return TouchTest::sameColour (c, juce::Colour (198, 199, 201), 40); });
    // 3 % of 400 px is 12, the earliest column for the text; the 8 px above that allow for the
    // blank space in front of the first letter.
    EXPECT_GE (x, 12);
    EXPECT_LE (x, 20);
}
} // namespace
