/*
 * Drives the numeric and the alphanumeric touch keyboard with simulated clicks and hardware key
 * codes, and checks geometry, enabled state, page changes and the signals that come out.
 * KeyboardLog turns each signal into a token in one string, so a single comparison checks which
 * signals arrived and in what order. Keys are looked up by name or by their label on a page. Each
 * test sets the keyboard's bounds before it reads positions or clicks, since the expected
 * rectangles hold for that size alone.
 */
#include "touchwidgets/TouchAlphaNumericKeyboard.h"
#include "touchwidgets/TouchNumericKeyboard.h"

#include "touchwidgets/KeyTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using Page = TouchAlphaNumericKeyboard::KeycapPages;
using Shift = TouchAlphaNumericKeyboard::ShiftState;

// Everything a keyboard reported, as text: characters as themselves, other signals by name.
struct KeyboardLog
{
    // The lambdas capture this, so a log has to stay at one address while the keyboard can emit:
    // don't copy or move it once it is connected.
    explicit KeyboardLog (TouchKeyboard& k)
    {
        k.characterEntered.connect (&receiver, [this] (const juce::juce_wchar& c) { log << juce::String::charToString (c); });
        k.deletePressed.connect (&receiver, [this] { log << "<del>"; });
        k.applyPressed.connect (&receiver, [this] { log << "<apply>"; });
        k.doItPressed.connect (&receiver, [this] { log << "<doit>"; });
        if (auto* n = dynamic_cast<TouchNumericKeyboard*> (&k))
        {
            n->multiplyByTwoPressed.connect (&receiver, [this] { log << "<*2>"; });
            n->divideByTwoPressed.connect (&receiver, [this] { log << "</2>"; });
            n->invertSignPressed.connect (&receiver, [this] { log << "<sign>"; });
        }
    }

    juce::String log;
    Trackable receiver;
};

TouchNumericKeyboard::AlphaNumericButtonBase& keyNamed (TouchNumericKeyboard& k, const juce::String& name)
{
    for (int i = 0; i < TouchNumericKeyboard::numKeys; ++i)
        if (k.getKey (i)->getName() == name)
            return *k.getKey (i);
    throw std::runtime_error ("no key " + name.toStdString());
}

// labelOn may give null for a page, so that is tested before the text is read. The search ignores
// which page is showing; finding "A" on the upper page doesn't prove that the page is open.
TouchAlphaNumericKeyboard::AlphaNumericKeycap& keycapFor (TouchAlphaNumericKeyboard& k, Page page, const juce::String& text)
{
    for (size_t i = 0; i < k.getNumKeycaps(); ++i)
        if (auto* label = k.getKeycap (i)->labelOn (page); label != nullptr && label->text == text)
            return *k.getKeycap (i);
    throw std::runtime_error ("no keycap " + text.toStdString());
}

// A clock the test moves by hand.
struct ManualClock
{
    // Counted in nanoseconds: the shift test adds 150000000 for a gap of 150 ms.
    std::int64_t now = 1000000000;
    std::function<std::int64_t()> function()
    {
        // Reads now at each call, so a keyboard that already holds the function sees later
        // changes. The clock must still exist whenever the function is called.
        return [this] { return now; };
    }
};
} // namespace

TEST (TouchKeyboardKey, ClicksOnReleaseOnlyWhileStillPressed)
{
    TouchNumericKeyboard keyboard;
    keyboard.setBounds (0, 0, 480, 800);
    KeyboardLog log (keyboard);
    auto& five = keyNamed (keyboard, "5");
    // Points are relative to the key, which is 123 pixels square at this size: (10, 10) lies on it
    // and x = -20 lies left of its edge.
    const juce::Point<float> inside (10.0f, 10.0f), outside (-20.0f, 10.0f);

    Pointer p (five);
    p.press (inside);
    EXPECT_TRUE (five.isDown());
    // Leaving the key makes it look released but doesn't end the press: coming back and letting go
    // there still counts as one click.
    p.dragTo (outside);
    EXPECT_FALSE (five.isDown());
    p.dragTo (inside);
    p.release (inside);
    EXPECT_EQ (log.log, "5");
    EXPECT_FALSE (five.isDown());

    p.press (inside);
    p.dragTo (outside);
    p.release (outside);
    EXPECT_EQ (log.log, "5");

    // A disabled key neither looks pressed nor clicks.
    five.setEnabled (false);
    p.press (inside);
    EXPECT_FALSE (five.isDown());
    p.release (inside);
    EXPECT_EQ (log.log, "5");
}

TEST (TouchNumericKeyboard, LayoutAndTargetTilesAt480By800)
{
    TouchNumericKeyboard k;
    k.setBounds (0, 0, 480, 800);

    // Columns are 137 apart, a 123 pixel key plus a gap of 14: 41, 178, 315. Rows are 139 apart,
    // with a gap of 16.
    EXPECT_EQ (keyNamed (k, "7").getBounds(), juce::Rectangle<int> (41, 21, 123, 123));
    EXPECT_EQ (keyNamed (k, "8").getBounds(), juce::Rectangle<int> (178, 21, 123, 123));
    EXPECT_EQ (keyNamed (k, "9").getBounds(), juce::Rectangle<int> (315, 21, 123, 123));
    const int rowTops[] = { 21, 160, 299, 438, 577 };
    const char* firstColumn[] = { "7", "4", "1", "-/+", "/ 2" };
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ (keyNamed (k, firstColumn[row]).getY(), rowTops[row]) << firstColumn[row];
    EXPECT_EQ (keyNamed (k, "/ 2").getBottom(), 700);
    EXPECT_EQ (keyNamed (k, "* 2").getPosition(), juce::Point<int> (315, 577));
    EXPECT_EQ (keyNamed (k, "APPLY").getBounds(), juce::Rectangle<int> (41, 710, 184, 64));
    EXPECT_EQ (keyNamed (k, "DO IT").getBounds(), juce::Rectangle<int> (248, 710, 184, 64));

    // a = 171, b = 308, m = 240; rows end at 152, 291, 430, 569, 705.
    auto targetOf = [&k] (const juce::String& name)
    {
        for (int i = 0; i < TouchNumericKeyboard::numKeys; ++i)
            if (k.getKey (i)->getName() == name)
                return k.getTarget (i)->getBounds();
        return juce::Rectangle<int>();
    };
    // Inner edges lie midway between neighbouring keys. "7" ends at 41 + 123 = 164 and "8" starts
    // at 178, which gives 171; the first row ends at 144 and the second starts at 160, which gives
    // 152.
    EXPECT_EQ (targetOf ("7"), juce::Rectangle<int> (0, 0, 171, 152));
    EXPECT_EQ (targetOf ("8"), juce::Rectangle<int> (171, 0, 137, 152));
    EXPECT_EQ (targetOf ("9"), juce::Rectangle<int> (308, 0, 172, 152));
    EXPECT_EQ (targetOf ("5"), juce::Rectangle<int> (171, 152, 137, 139));
    EXPECT_EQ (targetOf ("0"), juce::Rectangle<int> (171, 430, 137, 139));
    EXPECT_EQ (targetOf ("/ 2"), juce::Rectangle<int> (0, 569, 240, 136));
    EXPECT_EQ (targetOf ("* 2"), juce::Rectangle<int> (240, 569, 240, 136));
    EXPECT_EQ (targetOf ("APPLY"), juce::Rectangle<int> (0, 705, 240, 95));
    EXPECT_EQ (targetOf ("DO IT"), juce::Rectangle<int> (240, 705, 240, 95));

    // The tiles cover the keyboard without gaps or overlaps.
    int area = 0;
    // Each row is 480 wide and the heights add up to 152 + 3 * 139 + 136 + 95 = 800.
    for (int i = 0; i < TouchNumericKeyboard::numKeys; ++i)
        area += k.getTarget (i)->getWidth() * k.getTarget (i)->getHeight();
    EXPECT_EQ (area, 480 * 800);
}

TEST (TouchNumericKeyboard, ApplyAndSignStartDisabledAndFollowTheirSwitches)
{
    TouchNumericKeyboard k;
    k.setBounds (0, 0, 480, 800);
    KeyboardLog log (k);
    auto& apply = keyNamed (k, "APPLY");
    auto& sign = keyNamed (k, "-/+");

    // JUCE stores a component's alpha in eight bits, so 0.3 comes back as a nearby fraction of 255
    // and needs a tolerance.
    EXPECT_NEAR (apply.getAlpha(), 0.3f, 0.01f);
    EXPECT_NEAR (sign.getAlpha(), 0.3f, 0.01f);
    EXPECT_FALSE (apply.getTouchTarget()->isVisible());
    clickKey (apply);
    clickKey (sign);
    EXPECT_EQ (log.log, "");

    k.applyEnabled.set (true);
    EXPECT_FLOAT_EQ (apply.getAlpha(), 1.0f);
    EXPECT_TRUE (apply.getTouchTarget()->isVisible());
    clickKey (apply);
    EXPECT_EQ (log.log, "<apply>");

    k.applyEnabled.set (false);
    clickKey (apply);
    EXPECT_EQ (log.log, "<apply>");
}

TEST (TouchNumericKeyboard, KeysAndHardwareKeysEmitTheirSignals)
{
    TouchNumericKeyboard k;
    k.setBounds (0, 0, 480, 800);
    KeyboardLog log (k);
    k.signEnabled.set (true);
    for (auto* name : { "5", "0", "BACK", "* 2", "/ 2", "-/+", "DO IT" })
        clickKey (keyNamed (k, name));
    EXPECT_EQ (log.log, "50<del><*2></2><sign><doit>");

    log.log.clear();
    k.signEnabled.set (false);
    // The sign signal arrives although signEnabled is off, so that switch governs the key on
    // screen and not the hardware one. Five codes give only three tokens.
    for (int key : { 3, 10, 11, 12, -1 })
        k.handleHWKey (key);
    EXPECT_EQ (log.log, "3<sign><doit>");
}

TEST (TouchAlphaNumericKeyboard, LayoutAt1040By420)
{
    TouchAlphaNumericKeyboard k;
    k.setBounds (0, 0, 1040, 420);

    // Keys are 88 wide and 100 apart. Ten of them run from 26 to 1014, leaving 26 on either side;
    // the "a" row starts half a step further in, at 76.
    EXPECT_EQ (k.getKeycap (0)->getBounds(), juce::Rectangle<int> (26, 16, 88, 88));
    EXPECT_EQ (k.getKeycap (1)->getBounds(), juce::Rectangle<int> (126, 16, 88, 88));
    EXPECT_EQ (keycapFor (k, Page::Lower, "a").getPosition(), juce::Point<int> (76, 116));
    EXPECT_EQ (k.getShiftKey()->getBounds(), juce::Rectangle<int> (26, 216, 138, 88));
    EXPECT_EQ (keycapFor (k, Page::Lower, "z").getPosition(), juce::Point<int> (176, 216));
    EXPECT_EQ (k.getDeleteKey()->getBounds(), juce::Rectangle<int> (876, 216, 138, 88));
    EXPECT_EQ (k.getAltKey()->getBounds(), juce::Rectangle<int> (26, 316, 138, 88));
    EXPECT_EQ (k.getSpaceKey()->getBounds(), juce::Rectangle<int> (276, 316, 488, 88));
    EXPECT_EQ (k.getDoItKey()->getBounds(), juce::Rectangle<int> (876, 316, 138, 88));
    // A target reaches 6 pixels, half the gap of 12, past its key on each side: 26 - 6 = 20 and
    // 138 + 12 = 150.
    EXPECT_EQ (k.getShiftKey()->getTouchTarget()->getBounds(), juce::Rectangle<int> (20, 210, 150, 100));

    // The letter pages have no 29th keycap: it is hidden with its target.
    EXPECT_FALSE (k.getKeycap (28)->isVisible());
    EXPECT_FALSE (k.getKeycap (28)->getTouchTarget()->isVisible());
}

TEST (TouchAlphaNumericKeyboard, OneShotAndLockedShift)
{
    TouchAlphaNumericKeyboard k;
    k.setBounds (0, 0, 1040, 420);
    ManualClock clock;
    k.clock = clock.function();
    KeyboardLog log (k);

    clickKey (*k.getShiftKey());
    EXPECT_EQ (k.getCurrentPage(), Page::Upper);
    clickKey (keycapFor (k, Page::Upper, "A"));
    EXPECT_EQ (log.log, "A");
    EXPECT_EQ (k.getCurrentPage(), Page::Lower);
    EXPECT_EQ (k.getShiftState(), Shift::Off);

    // Two taps within 200 ms lock the capitals.
    clock.now += 1000000000;
    // A full second has passed since the first shift tap, so this one starts a new pair instead of
    // completing the old one. The next tap comes 150 ms later, inside the limit.
    clickKey (*k.getShiftKey());
    clock.now += 150000000;
    clickKey (*k.getShiftKey());
    EXPECT_EQ (k.getShiftState(), Shift::Locked);
    clickKey (keycapFor (k, Page::Upper, "B"));
    clickKey (keycapFor (k, Page::Upper, "C"));
    EXPECT_EQ (log.log, "ABC");
    EXPECT_EQ (k.getCurrentPage(), Page::Upper);

    // A later tap returns to lower case.
    clock.now += 300000000;
    clickKey (*k.getShiftKey());
    EXPECT_EQ (k.getCurrentPage(), Page::Lower);
    EXPECT_EQ (k.getShiftState(), Shift::Off);
}

TEST (TouchAlphaNumericKeyboard, SymbolPagesKeepAPendingShift)
{
    TouchAlphaNumericKeyboard k;
    k.setBounds (0, 0, 1040, 420);
    KeyboardLog log (k);

    clickKey (*k.getShiftKey());
    clickKey (*k.getAltKey());
    EXPECT_EQ (k.getCurrentPage(), Page::Symbols);
    clickKey (keycapFor (k, Page::Symbols, "1"));
    EXPECT_EQ (k.getShiftState(), Shift::Once);
    // On a symbol page this key changes to the other symbol page and leaves the pending shift
    // alone, which is why alt then leads to the upper page and not the lower.
    clickKey (*k.getShiftKey());
    EXPECT_EQ (k.getCurrentPage(), Page::MoreSymbols);
    clickKey (*k.getAltKey());
    EXPECT_EQ (k.getCurrentPage(), Page::Upper);

    // Back on the letters after a symbol page, "." still types "." and the space bar a space.
    clickKey (keycapFor (k, Page::Upper, "."));
    clickKey (*k.getSpaceKey());
    EXPECT_EQ (log.log, "1. ");
}

TEST (TouchAlphaNumericKeyboard, AllowedCharactersSwitchKeysAndPagesOff)
{
    TouchAlphaNumericKeyboard k;
    k.setBounds (0, 0, 1040, 420);
    KeyboardLog log (k);

    // Digits are found on the first symbol page alone, so the other three pages are switched off
    // and the keyboard moves there by itself. With one page left, shift and alt have nowhere to go
    // and are disabled too.
    k.setAllowedCharacters ("0123456789");
    EXPECT_EQ (k.getCurrentPage(), Page::Symbols);
    EXPECT_FALSE (k.isPageEnabled (Page::Lower));
    EXPECT_FALSE (k.isPageEnabled (Page::Upper));
    EXPECT_FALSE (k.isPageEnabled (Page::MoreSymbols));
    EXPECT_FALSE (k.getShiftKey()->isEnabled());
    EXPECT_FALSE (k.getAltKey()->isEnabled());
    int enabledKeycaps = 0;
    for (size_t i = 0; i < k.getNumKeycaps(); ++i)
        enabledKeycaps += k.getKeycap (i)->isEnabled() ? 1 : 0;
    EXPECT_EQ (enabledKeycaps, 10);

    clickKey (keycapFor (k, Page::Symbols, "#"));
    clickKey (keycapFor (k, Page::Symbols, "7"));
    EXPECT_EQ (log.log, "7");

    k.setAllowedCharacters ("");
    for (auto page : { Page::Lower, Page::Upper, Page::Symbols, Page::MoreSymbols })
        EXPECT_TRUE (k.isPageEnabled (page));
    EXPECT_TRUE (k.getShiftKey()->isEnabled());
    EXPECT_TRUE (k.getAltKey()->isEnabled());
    // The pages are back on, but the keyboard has stayed on the symbols, so one press of alt leads
    // to the letters.
    clickKey (*k.getAltKey());
    EXPECT_EQ (k.getCurrentPage(), Page::Lower);
}

TEST (TouchAlphaNumericKeyboard, ADisabledKeycapDrawsInTheDisabledColour)
{
    TouchAlphaNumericKeyboard k;
    k.setBounds (0, 0, 1040, 420);
    k.setAllowedCharacters ("q");
    auto& w = keycapFor (k, Page::Lower, "w");
    auto& q = keycapFor (k, Page::Lower, "q");
    EXPECT_FALSE (w.isEnabled());

    auto brightest = [] (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // Calling paint directly leaves out the component's own alpha, so the colour measured is
        // the one the keycap draws with. Untouched pixels of the cleared image have alpha 0 and
        // don't count.
        c.paint (g);
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                    best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };
    EXPECT_EQ (brightest (w), 58);
    EXPECT_EQ (brightest (q), 255);
}
