/*
 * Exercises the touch buttons without a window, calling their release, encoder, key and focus
 * entry points directly. Callbacks and signals write into local logs, which show what was reported
 * and how often, while the two faces of a toggle are reached by casting its on and off components.
 * Setting a toggle's value directly changes its state silently; the user-action entry points are
 * what report it.
 */
#include "touch/TouchButtons.h"

#include "touch/TouchImageComponents.h"

#include <gtest/gtest.h>

namespace
{
// Being Trackable lets the log act as the owner of signal connections. It is declared before the
// button in each test, so the vector outlives the callbacks that refer to it.
struct ToggleLog : Trackable
{
    std::vector<bool> toggles;
    int released = 0;
};

TEST (TouchButtonsTest, TriggerReleaseOnAnOnRadioToggleStillReportsTheValue)
{
    ToggleLog log;
    TouchDrawableToggleButton toggle (
        "A", [&log] (bool v) { log.toggles.push_back (v); }, true);
    toggle.releasedSignal.connect (&log, [&log] { ++log.released; });
    toggle.value.set (true);
    toggle.triggerRelease();
    EXPECT_TRUE (toggle.value.get());
    // The single entry comes from the release, since setting the value reports nothing. A radio
    // toggle that is already on stays on but still tells its listener.
    EXPECT_EQ (log.toggles, std::vector<bool> { true });
    EXPECT_EQ (log.released, 1);

    toggle.setRadioMode (false);
    toggle.triggerRelease();
    EXPECT_FALSE (toggle.value.get());
    EXPECT_EQ (log.toggles, (std::vector<bool> { true, false }));
}

TEST (TouchButtonsTest, EncoderStepsSwitchTowardsTheirDirection)
{
    struct Case
    {
        bool start;
        signed char steps;
        bool end;
        int toggles;
    };
    // Positive steps ask for on; zero and negative steps ask for off. A toggle already in the
    // requested state reports nothing.
    const Case cases[] = {
        { false, 3, true, 1 }, { true, 0, false, 1 }, { true, -2, false, 1 }, { true, 1, true, 0 }, { false, -1, false, 0 }
    };

    for (auto& c : cases)
    {
        ToggleLog log;
        TouchDrawableToggleButton toggle (
            "A", [&log] (bool v) { log.toggles.push_back (v); }, false);
        std::vector<bool> gestures;
        toggle.gestureChanged.connect (&log, [&gestures] (bool g) { gestures.push_back (g); });
        toggle.value.set (c.start);
        toggle.hwEncoder (c.steps, false);
        EXPECT_EQ (toggle.value.get(), c.end) << (int) c.steps;
        EXPECT_EQ ((int) log.toggles.size(), c.toggles) << (int) c.steps;
        // The gesture opens and closes around a real change. Steps that change nothing must not
        // open one.
        EXPECT_EQ (gestures, c.toggles == 1 ? (std::vector<bool> { true, false }) : std::vector<bool>()) << (int) c.steps;
    }
}

TEST (TouchButtonsTest, HardwareFocusRecoloursTheFacesOnceAndRestoresThem)
{
    const auto grey = juce::Colour::fromRGB (128, 130, 133);
    const auto dark = juce::Colour::fromRGB (53, 52, 55);
    TouchDrawableToggleButton a ("A", {}, false);
    TouchDrawableToggleButton b ("B", {}, false);
    auto* off = dynamic_cast<TouchImageComponent*> (a.getOffComponent());
    auto* on = dynamic_cast<TouchImageComponent*> (a.getOnComponent());
    ASSERT_NE (off, nullptr);
    ASSERT_NE (on, nullptr);

    a.grabHWFocus();
    EXPECT_EQ (off->getSecondaryColour(), TouchDrawableButtonBase::hwFocusColour);
    EXPECT_EQ (on->getSecondaryColour(), TouchDrawableButtonBase::hwFocusColour);
    EXPECT_TRUE (a.gestureChanged.get());

    // A second gain must not save the red as the faces' own colours.
    a.hwFocusGained();
    // Focus has one holder, so taking it for b makes a lose it, restore its faces and end its
    // gesture.
    b.grabHWFocus();
    EXPECT_FALSE (a.hasHWFocus());
    EXPECT_EQ (off->getSecondaryColour(), grey);
    EXPECT_EQ (on->getSecondaryColour(), dark);
    EXPECT_FALSE (a.gestureChanged.get());
}

TEST (TouchButtonsTest, EnterKeyReleasesAndOtherKeysDoNothing)
{
    int clicks = 0;
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    TouchDrawableButton button ("Push", image, 36, [&clicks] { ++clicks; });
    button.handleHWKey (5);
    button.handleHWKey (-1);
    EXPECT_EQ (clicks, 0);
    button.handleHWKey (HWFocusable::enterKey);
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.handleHWCommand (3));
}

TEST (TouchButtonsTest, DrawableColoursAddressTheTwoFaces)
{
    TouchDrawableToggleButton toggle ("A", {}, false);
    auto* off = dynamic_cast<TouchImageComponent*> (toggle.getOffComponent());
    auto* on = dynamic_cast<TouchImageComponent*> (toggle.getOnComponent());
    toggle.setDrawableColour (TouchDrawableButtonBase::offPrimary, juce::Colours::red);
    toggle.setDrawableColour (TouchDrawableButtonBase::onSecondary, juce::Colours::blue);
    // Indices 6 and -1 address no face colour and must leave both faces alone.
    toggle.setDrawableColour (6, juce::Colours::green);
    toggle.setDrawableColour (-1, juce::Colours::green);
    EXPECT_EQ (off->getPrimaryColour(), juce::Colours::red);
    EXPECT_EQ (on->getSecondaryColour(), juce::Colours::blue);
    EXPECT_NE (on->getPrimaryColour(), juce::Colours::green);
    EXPECT_NE (off->getPrimaryColour(), juce::Colours::green);
}
} // namespace
