/*
 * Checks where the envelope overlay puts its fields and touch targets in a content area of 1000 by
 * 1000. Each test calls compute() for an envelope type and compares the rectangles with numbers
 * worked out by hand, so a changed margin, width or gap shows up here. The results are optionals:
 * a field without a place is empty, and comparing an empty one with a rectangle fails the test
 * instead of crashing. Whether a field is shown is a separate question for isShown(), and the two
 * answers can differ.
 */
#include "touchwidgets/EnvelopeOverlayLayout.h"

#include <gtest/gtest.h>

namespace
{
namespace L = EnvelopeOverlayLayout;
using Type = L::Type;

// Walks the fields in enum order, so the expected lists in the tests must follow that order, not
// the order on screen.
std::vector<L::Field> shownFields (Type t)
{
    std::vector<L::Field> shown;
    for (int f = 0; f < L::numFields; ++f)
        if (L::isShown ((L::Field) f, t))
            shown.push_back ((L::Field) f);
    return shown;
}
} // namespace

TEST (EnvelopeOverlayLayout, AdsrRowSteps50PlusFieldWidthPlus40)
{
    const auto layout = L::compute (Type::adsr, 1000, 1000);
    EXPECT_EQ (layout.envelope, juce::Rectangle<int> (100, 50, 800, 700));
    const L::Field order[] = { L::attack, L::attackShape, L::decay, L::decayShape, L::sustain, L::release, L::releaseShape };
    // One step is the 86 px field plus a 40 px gap: attack starts at 50, attackShape at 176 and
    // releaseShape, the seventh, at 50 + 6 * 126 = 806.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (layout.fields[order[i]], juce::Rectangle<int> (50 + i * 126, 777, 86, 115)) << i;
    EXPECT_FALSE (layout.fields[L::hold].has_value());
    EXPECT_FALSE (layout.decayFromSelector.has_value());

    EXPECT_EQ (shownFields (Type::adsr), std::vector<L::Field> ({ L::attack, L::attackShape, L::decay1Shape, L::decay, L::decayShape,
                                                                  L::sustain, L::release, L::releaseShape }));

    // Targets tile the row from the envelope's left edge to its right edge; neighbours meet
    // halfway between their fields: (50 + 86 + 176) / 2 = 156.
    EXPECT_EQ (layout.fieldTargets[L::attack], juce::Rectangle<int>::leftTopRightBottom (100, 777, 156, 892));
    EXPECT_EQ (layout.fieldTargets[L::attackShape], juce::Rectangle<int>::leftTopRightBottom (156, 777, 282, 892));
    EXPECT_EQ (layout.fieldTargets[L::releaseShape], juce::Rectangle<int>::leftTopRightBottom (786, 777, 900, 892));
    // decay1Shape counts as shown above but gets no target, so code that walks the shown fields
    // must test the optional first.
    EXPECT_FALSE (layout.fieldTargets[L::decay1Shape].has_value());
}

TEST (EnvelopeOverlayLayout, AdHasFourFieldsAndTheDecayFromSelectorWithItsTwoTargets)
{
    const auto layout = L::compute (Type::ad, 1000, 1000);
    EXPECT_EQ (layout.fields[L::attack], juce::Rectangle<int> (184, 777, 86, 115));
    EXPECT_EQ (layout.fields[L::decayShape], juce::Rectangle<int> (586, 777, 86, 115));
    EXPECT_EQ (layout.decayFromSelector, juce::Rectangle<int> (720, 777, 172, 150));

    // The band runs from the envelope's bottom (750) to the content's bottom.
    EXPECT_EQ (layout.fieldTargets[L::attack], juce::Rectangle<int>::leftTopRightBottom (100, 750, 294, 1000));
    EXPECT_EQ (layout.fieldTargets[L::attackShape], juce::Rectangle<int>::leftTopRightBottom (294, 750, 428, 1000));
    EXPECT_EQ (layout.fieldTargets[L::decayShape], juce::Rectangle<int>::leftTopRightBottom (562, 750, 696, 1000));
    // The selector (720 to 892) is split at its middle, 806. The start half begins midway between
    // decayShape's right edge and the selector, (672 + 720) / 2 = 696; the end half runs on to the
    // content's right edge, past the envelope's 900.
    EXPECT_EQ (layout.startTarget, juce::Rectangle<int>::leftTopRightBottom (696, 750, 806, 1000));
    EXPECT_EQ (layout.endTarget, juce::Rectangle<int>::leftTopRightBottom (806, 750, 1000, 1000));

    EXPECT_EQ (shownFields (Type::ad), std::vector<L::Field> ({ L::attack, L::attackShape, L::decay1Shape, L::decay, L::decayShape }));
}

TEST (EnvelopeOverlayLayout, PitchAndMultiStageRows)
{
    auto layout = L::compute (Type::pitch, 1000, 1000);
    // Adding i to pitchLevel1 relies on these nine fields being consecutive in the enum.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (layout.fields[L::pitchLevel1 + i], juce::Rectangle<int> ((i + 1) * 102, 777, 62, 115)) << i;
    EXPECT_EQ (layout.fieldTargets[L::pitchLevel5]->getRight(), 900);

    layout = L::compute (Type::daddsr, 1000, 1000);
    EXPECT_EQ (layout.fields[L::delay], juce::Rectangle<int> (30, 777, 55, 115));
    EXPECT_EQ (layout.fields[L::decay1Shape], juce::Rectangle<int> (30 + 4 * 95, 777, 55, 115));
    EXPECT_EQ (layout.fields[L::releaseShape], juce::Rectangle<int> (30 + 10 * 95, 777, 55, 115));
    EXPECT_EQ (L::getCaption (L::decay, Type::daddsr), "DECAY 2");
    EXPECT_EQ (L::getCaption (L::decay, Type::adsr), "DECAY");
    EXPECT_EQ (L::getCaption (L::attackShape, Type::daddsr), "A CURVE");
    EXPECT_EQ (L::getEntry (L::pitchLevel5), 18);
    EXPECT_EQ (L::getEntry (L::releaseShape), 22);

    layout = L::compute (Type::adsfr, 1000, 1000);
    EXPECT_EQ (layout.fields[L::hold], juce::Rectangle<int> (318, 777, 86, 115)); // placed though hidden
    EXPECT_FALSE (L::isShown (L::hold, Type::adsfr));
    EXPECT_FALSE (layout.startTarget.has_value());
    EXPECT_EQ (layout.fieldTargets[L::release], juce::Rectangle<int>::leftTopRightBottom (696, 750, 900, 1000));
}
