/*
 * Builds the on-screen number pad and turns presses into signals, without keeping any number
 * itself. Each key is paired by index with a touch target that covers a larger area around it, and
 * a click emits the key's name, which the constructor routes to the matching signal of the
 * keyboard. Digit, sign and enter keys of the hardware emit the same signals, so a listener need
 * not know where the input came from. The applyEnabled and signEnabled properties switch their
 * keys on and off from outside.
 */
#include "touchwidgets/TouchNumericKeyboard.h"

#include "touch/Fonts.h"
#include "touch/ImagePlacement.h"
#include "touch/TouchPalette.h"
#include "touchwidgets/TouchWidgetImages.h"

namespace
{
juce::Font titillium (int style, float height)
{
    auto f = Fonts::getTitilliumFont (style, 10.0f);
    f.setHeight (height);
    return f;
}

// A reference, so the colour is read from the palette when painting and not copied during static
// initialisation.
const juce::Colour& doItRed = TouchPalette::doItKey;
} // namespace

TouchNumericKeyboard::AlphaNumericButtonBase::AlphaNumericButtonBase (const juce::String& name) { setName (name); }

void TouchNumericKeyboard::AlphaNumericButtonBase::enablementChanged()
{
    const auto enabled = isEnabled();
    // The target is a separate component beside the key, so it has to be hidden too; otherwise the
    // area around a disabled key would still take touches.
    if (touchTarget != nullptr)
        touchTarget->setVisible (isVisible() && enabled);
    setAlpha (enabled ? 1.0f : TouchPalette::disabledAlpha);
    setInterceptsMouseClicks (enabled, enabled);
    repaint();
}

void TouchNumericKeyboard::AlphaNumericButtonBase::paint (juce::Graphics& g) { paintKeyBackground (g); }

void TouchNumericKeyboard::AlphaNumericButtonBase::click()
{
    // The name identifies the key to the listener. For a digit it is also the caption and the
    // character to type.
    if (isEnabled())
        clicked.emit (getName());
}

void TouchNumericKeyboard::AlphaNumericButton::paint (juce::Graphics& g)
{
    paintKeyBackground (g);
    g.setColour (juce::Colours::white);
    g.setFont (titillium (4, 83.66f));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

TouchNumericKeyboard::ImageButton::ImageButton (const juce::String& name, const juce::Image& i) : AlphaNumericButtonBase (name), image (i)
{
}

void TouchNumericKeyboard::ImageButton::paint (juce::Graphics& g)
{
    paintKeyBackground (g);
    g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), centredNoResize, false);
}

void TouchNumericKeyboard::ApplyButton::paint (juce::Graphics& g)
{
    // The key is filled while it is held down and drawn as an outline otherwise.
    if (isDown())
        paintKeyBackground (g);
    else
        paintKeyOutline (g);
    g.setColour (juce::Colours::white);
    g.setFont (titillium (6, 60.84f));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

void TouchNumericKeyboard::DoItButton::paint (juce::Graphics& g)
{
    if (isDown())
        paintKeyBackground (g);
    else
        paintKeyOutline (g);

    // The tick takes the left 40 percent and the text the rest: at a width of 200 the tick gets 80
    // and the text 120.
    const auto w = 4 * getWidth() / 10;
    // Set before the image because the last argument of drawImageWithin makes the tick a mask
    // filled with the current colour. The text below uses the same colour.
    g.setColour (doItRed);
    g.drawImageWithin (TouchWidgetImages::getTick(), 0, 0, w, getHeight(), centredNoResize, true);
    g.setFont (titillium (6, 60.84f));
    g.drawText (getName(), juce::Rectangle<int> (w, 0, getWidth() - w, getHeight()), juce::Justification::left, false);
}

TouchNumericKeyboard::TouchNumericKeyboard()
{
    // The key constants index both keys and targets, so the two vectors must be filled in the same
    // order. The last branch takes every index not named before it, so a new key needs its own
    // branch above.
    for (int i = 0; i < numKeys; ++i)
    {
        targets.push_back (std::make_unique<TouchTarget> (TouchGesturesProcessor::allGestures));
        std::unique_ptr<AlphaNumericButtonBase> key;
        if (i < 10)
            key = std::make_unique<AlphaNumericButton> (juce::String (i));
        else if (i == backKey)
            key = std::make_unique<ImageButton> ("BACK", TouchWidgetImages::getBackspace());
        else if (i == timesTwoKey)
            key = std::make_unique<ImageButton> ("* 2", TouchWidgetImages::getTimesTwo());
        else if (i == divideByTwoKey)
            key = std::make_unique<ImageButton> ("/ 2", TouchWidgetImages::getDivideByTwo());
        else if (i == invertSignKey)
            key = std::make_unique<ImageButton> ("-/+", TouchWidgetImages::getInvertSign());
        else if (i == applyKey)
            key = std::make_unique<ApplyButton> ("APPLY");
        else
            key = std::make_unique<DoItButton> ("DO IT");
        keys.push_back (std::move (key));
    }

    for (int i = 0; i < numKeys; ++i)
    {
        // Each component is added in front of the earlier ones, so a key lies over its own target
        // but under the targets added later. That works because resized() ends the targets between
        // the keys, so none covers a neighbouring key.
        addAndMakeVisible (*targets[(size_t) i], -1);
        addAndMakeVisible (*keys[(size_t) i], -1);
    }

    for (int i = 0; i < 10; ++i)
        keys[(size_t) i]->clicked.connect (receiver(),
                                           [this] (const juce::String& name)
                                           {
                                               // The name of a digit key is its one character, so
                                               // "7" is sent as '7'. Unlike the other keys, digits
                                               // also move the focus to the keyboard.
                                               characterEntered.emit ((juce::juce_wchar) name[0]);
                                               if (isShowing())
                                                   grabKeyboardFocus();
                                           });
    keys[backKey]->clicked.connect (receiver(), [this] (const juce::String&) { deletePressed.emit(); });
    keys[timesTwoKey]->clicked.connect (receiver(), [this] (const juce::String&) { multiplyByTwoPressed.emit(); });
    keys[divideByTwoKey]->clicked.connect (receiver(), [this] (const juce::String&) { divideByTwoPressed.emit(); });
    keys[invertSignKey]->clicked.connect (receiver(), [this] (const juce::String&) { invertSignPressed.emit(); });
    keys[applyKey]->clicked.connect (receiver(), [this] (const juce::String&) { applyPressed.emit(); });
    keys[doItKey]->clicked.connect (receiver(), [this] (const juce::String&) { doItPressed.emit(); });

    // Must come before the enabling below, which shows or hides the targets through their keys.
    for (int i = 0; i < numKeys; ++i)
        keys[(size_t) i]->setTouchTarget (targets[(size_t) i].get());

    applyEnabled.connect (receiver(), [this] (const bool& on) { keys[applyKey]->setEnabled (on); });
    keys[applyKey]->setEnabled (applyEnabled.get());
    // JUCE calls enablementChanged() only when the state really changes, so a key that is already
    // enabled would skip it. The direct call brings the opacity, click handling and target into
    // line from the start.
    keys[applyKey]->enablementChanged();
    signEnabled.connect (receiver(), [this] (const bool& on) { keys[invertSignKey]->setEnabled (on); });
    keys[invertSignKey]->setEnabled (signEnabled.get());
    keys[invertSignKey]->enablementChanged();

    // Promises JUCE that paint() covers the whole area, so nothing behind the keyboard is drawn;
    // the background must therefore leave no pixel unfilled.
    setOpaque (true);
}

TouchNumericKeyboard::~TouchNumericKeyboard()
{
    // Keys go before their targets: a key is a mouse listener of its target.
    keys.clear();
    targets.clear();
}

void TouchNumericKeyboard::handleHWKey (int key)
{
    if (key < 0)
        return;
    // Digit keys carry their own number, so key 7 becomes the character '7'. Enter acts as DO IT,
    // not as APPLY.
    if (key <= 9)
        characterEntered.emit ((juce::juce_wchar) ('0' + key));
    else if (key == HWFocusable::signKey)
        invertSignPressed.emit();
    else if (key == HWFocusable::enterKey)
        doItPressed.emit();
}

void TouchNumericKeyboard::paint (juce::Graphics& g) { paintKeyboardBackground (g); }

void TouchNumericKeyboard::resized()
{
    const int W = getWidth(), H = getHeight();
    // Keys are square and sized from the width alone, so the height must leave room for five rows
    // above the two bottom keys. At 1000 by 2000, s is 258, the columns start at 87, 376 and 665,
    // and the rows start at 54 and repeat every 300.
    const int s = W * 258 / 1000;
    const int left = W * 87 / 1000, g = W * 31 / 1000, top = H * 27 / 1000, v = H * 21 / 1000;

    auto key = [this] (int i) -> juce::Component& { return *keys[(size_t) i]; };

    key (7).setBounds (left, top, s, s);
    key (8).setBounds (key (7).getRight() + g, top, s, s);
    key (9).setBounds (key (8).getRight() + g, top, s, s);

    // Reads the bounds of the key above, so that key must already be placed; the calls run from
    // the top row down.
    auto below = [&] (int index, int above) { key (index).setBounds (key (above).getX(), key (above).getBottom() + v, s, s); };
    below (4, 7);
    below (5, 8);
    below (6, 9);
    below (1, 4);
    below (2, 5);
    below (3, 6);
    below (invertSignKey, 1);
    below (0, 2);
    below (backKey, 3);
    below (divideByTwoKey, invertSignKey);
    below (timesTwoKey, backKey);

    key (applyKey).setBounds (W * 87 / 1000, H * 888 / 1000, W * 385 / 1000, 8 * H / 100);
    key (doItKey).setBounds (W * 517 / 1000, H * 888 / 1000, W * 385 / 1000, 8 * H / 100);

    // Borders between the targets, halfway across the gaps between keys. At 1000 by 2000, a is
    // 360, b is 649, r1 is 333 and r5 is 1644.
    const int a = (key (7).getRight() + key (8).getX()) / 2;
    const int b = (key (8).getRight() + key (9).getX()) / 2;
    const int r1 = (key (7).getBottom() + key (4).getY()) / 2;
    const int r2 = (key (4).getBottom() + key (1).getY()) / 2;
    const int r3 = (key (1).getBottom() + key (invertSignKey).getY()) / 2;
    const int r4 = (key (invertSignKey).getBottom() + key (divideByTwoKey).getY()) / 2;
    const int r5 = (key (divideByTwoKey).getBottom() + key (applyKey).getY()) / 2;
    // The two lowest rows have two keys each, so their targets meet in the middle and not at a and
    // b.
    const int m = W / 2;

    auto target = [this] (int i, int x0, int y0, int x1, int y1) { targets[(size_t) i]->setBounds (x0, y0, x1 - x0, y1 - y0); };
    const int rows[4][3] = { { 7, 8, 9 }, { 4, 5, 6 }, { 1, 2, 3 }, { invertSignKey, 0, backKey } };
    // Row n lies between edges n and n + 1, hence five edges for four rows. Neighbouring targets
    // share their borders, so a touch in a gap still reaches a key, and the outer targets run to
    // the keyboard's edge.
    const int edges[5] = { 0, r1, r2, r3, r4 };
    for (int row = 0; row < 4; ++row)
    {
        target (rows[row][0], 0, edges[row], a, edges[row + 1]);
        target (rows[row][1], a, edges[row], b, edges[row + 1]);
        target (rows[row][2], b, edges[row], W, edges[row + 1]);
    }
    target (divideByTwoKey, 0, r4, m, r5);
    target (timesTwoKey, m, r4, W, r5);
    target (applyKey, 0, r5, m, H);
    target (doItKey, m, r5, W, H);
}
