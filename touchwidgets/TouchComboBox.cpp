/*
 * Wraps a JUCE combo box, which takes no mouse clicks itself, in a touch control with its own
 * header, number column and arrow. A choice can come from the launched menu, the encoder or a
 * typed number, and each ends in setValue with the item id less idOffset. updateDisplay carries
 * the value back into the box without a notification, so the two do not feed each other.
 * menuShowing marks the time from launch to the menu's answer. Typed digits wait in entry until
 * enter applies them or lost focus drops them, and as they widen the number column, the layout is
 * redone.
 */
#include "touchwidgets/TouchComboBox.h"

#include "touch/Fonts.h"
#include "touch/TouchLookAndFeel.h"
#include "touch/TouchPalette.h"

#include <cmath>

namespace
{
const juce::Colour& typingColour = TouchPalette::secondValueLabelText;
const juce::Colour& focusedBracketColour = TouchPalette::focusOutline;
const juce::Colour& emptyTextColour = TouchPalette::comboText;
// Styles up to 2 are also the ones with a header label; they take an arrow of 0.286 of the height,
// the others 0.5.
constexpr float styleLimitForSmallArrow = 2;
} // namespace

TouchComboBoxBase::InternalComboBox::InternalComboBox (TouchComboBoxBase* o) : owner (o) {}

void TouchComboBoxBase::InternalComboBox::lookAndFeelChanged()
{
    // JUCE's handling resets whether the box wants keyboard focus; keep ours.
    const bool wasEnabled = isEnabled();
    // A disabled component answers false from getWantsKeyboardFocus whatever was set, so the box
    // is enabled while the flag is read and put back.
    if (! wasEnabled)
        setEnabled (true);
    const bool wants = getWantsKeyboardFocus();
    juce::ComboBox::lookAndFeelChanged();
    setWantsKeyboardFocus (wants);
    if (! wasEnabled)
        setEnabled (false);
}

//==============================================================================
TouchComboBoxBase::TouchComboBoxBase (MenuLauncher* l, const juce::String& n, bool ro, int idOff, int numberOff, float headerH, float textH,
                                      int headerJust, int comboJust, juce::uint8 st, juce::uint8 showNum, juce::Colour numColour,
                                      bool showHeaderText, juce::uint8 keepMenu)
    : comboBox (this), gestures (this, TouchGesturesProcessor::doubleTapGesture | TouchGesturesProcessor::longPressGesture), launcher (l),
      headerHeight (headerH), textHeight (textH), headerJustification (headerJust), comboJustification (comboJust), idOffset (idOff),
      numberOffset (numberOff), name (n), headerLabel ("headerLabel", showHeaderText ? n : juce::String()),
      arrowProportion (st <= styleLimitForSmallArrow ? 0.286f : 0.5f),
      downArrow (std::make_unique<TouchDownArrowImageComponent> (TouchPalette::comboArrow1, arrowColour)), numberColour (numColour),
      requestOnly (ro), style (st), showNumber (showNum), menu (std::make_shared<Menu> (n)), keepMenuOnRebuild (keepMenu)
{
    comboBox.setJustificationType (juce::Justification (comboJustification));
    comboBox.setInterceptsMouseClicks (false, false);
    comboBox.setWantsKeyboardFocus (false);
    comboBox.setColour (juce::Label::textColourId, comboBox.textColour);
    comboBox.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    setHighlightBorder (0, 15, 0, 0);
    addAndMakeVisible (comboBox);
    if (style <= 2)
        addAndMakeVisible (headerLabel);
    addChildComponent (*downArrow);
    downArrow->setVisible (isArrowShown());
    comboBox.setColour (juce::ComboBox::textColourId, comboBox.textColour);
    comboBox.addListener (this);
    if (style <= 2)
    {
        headerLabel.setInterceptsMouseClicks (false, false);
        headerLabel.setColour (juce::Label::textColourId, TouchPalette::captionLabelText);
        headerLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        headerLabel.setJustificationType (juce::Justification (headerJustification));
        headerLabel.setFont (Fonts::getTitilliumFont (Fonts::regular, headerHeight / Fonts::titilliumSizeRatio));
    }
    gestures.addListener (this);
    setWantsKeyboardFocus (true);
    configureEntry();
}

TouchComboBoxBase::~TouchComboBoxBase()
{
    comboBox.removeListener (this);
    gestures.removeListener (this);
    // A launcher may still hold the menu: its callback must not reach a deleted box.
    if (menu != nullptr)
        menu->onItemSelected = nullptr;
}

void TouchComboBoxBase::showMenu()
{
    if (! isEnabled() || menuShowing.get())
        return;
    // Only the signal goes out and menuShowing stays false, so the next tap can ask again.
    if (requestOnly || comboBox.getNumItems() == 0)
    {
        menuRequested.emit();
        return;
    }

    menuShowing = true;
    menu->selectedId = (int) getValue() + idOffset;
    // The launcher shares the menu and may answer after this box is gone; the pointer is null by
    // then and the answer is dropped.
    juce::Component::SafePointer<TouchComboBoxBase> safe (this);
    menu->onItemSelected = [safe] (int id)
    {
        auto* box = safe.getComponent();
        if (box == nullptr || ! box->menuShowing.get())
            return;
        // An id of -1 is an answer without a choice. menuShowing falls last, so whatever runs on
        // the value change still finds the menu open; a repeated answer after that is ignored.
        if (id != -1)
            box->setValue ((unsigned int) (id - box->idOffset), 1);
        box->menuShowing = false;
    };
    if (launcher != nullptr)
        launcher->launchMenu (menu);
}

void TouchComboBoxBase::updateDisplay()
{
    const int id = (int) getValue() + idOffset;
    comboBox.setSelectedId (id, juce::dontSendNotification);
    if (auto item = menu->root->findItem (id))
        comboBox.setColour (juce::ComboBox::textColourId, item->enabled ? comboBox.textColour : comboBox.textColour.darker (0.5f));
    // Read back from the box, which reports 0 when no entry has the id, so the menu is not handed
    // an id that matches nothing.
    if (menuShowing.get())
        menu->selectedId = comboBox.getSelectedId();
    resized();
    repaint();
}

void TouchComboBoxBase::configureEntry()
{
    const int n = comboBox.getNumItems();
    // A typed number plus numberOffset is an entry's index, so k is the largest number worth
    // typing. With 128 entries and offset 0, k is 128 and log10 (129) rounds up to 3 digits; with
    // offset 64, k is 64 and 2 digits do. k cannot be negative, which keeps the logarithm defined.
    const int k = juce::jmax (n - numberOffset, numberOffset);
    const auto digits = k == 0 ? 1u : (unsigned int) std::ceil (std::log10 ((float) (k + 1)));
    entry.configure (juce::jmax (1u, digits), 0, numberOffset <= 0);
}

void TouchComboBoxBase::handleHWKey (int key)
{
    if (key < 0 || key > enterKey)
        return;

    if (key <= 9)
    {
        entry.typeDigit (key);
    }
    else if (key == signKey)
    {
        entry.toggleSign();
    }
    else
    {
        if (! entry.hasValue())
        {
            showMenu();
            return;
        }
        // With no entries there is nothing to select: the typed number is only dropped.
        if (const int n = comboBox.getNumItems(); n > 0)
        {
            // Numbers out of range go to the nearest end: with 5 entries and numberOffset -1,
            // typing 2 picks index 1, while 9 gives 8, cut to 4.
            const int p = juce::jlimit (0, n - 1, entry.text.get().getIntValue() + numberOffset);
            setValue ((unsigned int) (comboBox.getItemId (p) - idOffset), 1);
        }
        entry.clear();
    }
    resized();
    repaint();
}

void TouchComboBoxBase::hwEncoder (signed char steps, bool)
{
    if (requestOnly)
        menuRequested.emit();
    else
        step (steps);
}

// Moves by delta, then on in the same direction past disabled entries. With 5 entries, index 1
// selected and index 2 disabled, a step of 1 tries 2 and takes 3. If everything from there to the
// end is disabled, the value stays. Without a selection there is no starting point and nothing
// happens.
void TouchComboBoxBase::step (int delta)
{
    const int selected = comboBox.getSelectedItemIndex();
    if (delta == 0 || selected < 0)
        return;

    const int n = comboBox.getNumItems();
    const int direction = delta > 0 ? 1 : -1;
    int p = selected + delta;
    unsigned int v = getValue();
    bool found = false;
    for (;;)
    {
        p = juce::jlimit (0, n - 1, p);
        const int id = comboBox.getItemId (p);
        if (auto item = menu->root->findItem (id); item != nullptr && item->enabled)
        {
            v = (unsigned int) (id - idOffset);
            found = true;
        }
        // The end is tested before p moves on; otherwise a disabled last entry would be clamped
        // back to itself and the loop would not finish.
        if (p == 0 || p == n - 1)
            break;
        p += direction;
        if (found)
            break;
    }
    // At an end the search finds the current entry again: that is no step.
    if (found && v != getValue())
        setValue (v, 1);
}

// Typed text gets one digit of spare width, and so does a shown number: id 7 is measured as 70.
// Otherwise the column is only a margin of a quarter arrow, 7 for a height of 100 and a proportion
// of 0.286.
int TouchComboBoxBase::getNumberColumnWidth()
{
    auto font = TouchLookAndFeel::getInstance()->getComboBoxFont (comboBox);
    if (entry.hasValue())
        return juce::roundToInt (font.getStringWidthFloat ("1") * (float) (entry.text.get().length() + 1));
    if (showNumber != 0)
        return font.getStringWidth (juce::String (comboBox.getSelectedId() * 10));
    return (int) ((float) getHeight() * arrowProportion) / 4;
}

juce::String TouchComboBoxBase::getNumberText()
{
    return entry.hasValue() ? entry.text.get() : juce::String (comboBox.getSelectedItemIndex() + 1);
}

int TouchComboBoxBase::textAreaHeight() const { return hasHeader() ? getHeight() * 695 / 1000 : getHeight(); }

// Reads the arrow's bounds, so the result is current only after resized has placed it.
int TouchComboBoxBase::textAreaWidth()
{
    const int right = isArrowShown() ? downArrow->getX() - downArrow->getWidth() / 4 : getWidth();
    return right - getNumberColumnWidth();
}

// The arrow is placed first because the box ends a quarter arrow to its left. With header and
// arrow at 300 by 100, a proportion of 0.286 and a number column of 7, the arrow is 28 wide at x
// 258 and the box runs from 7 to 251.
void TouchComboBoxBase::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = (int) ((float) h * arrowProportion);
    if (hasHeader())
    {
        headerLabel.setBounds (0, 0, w, (int) ((float) h * 0.233f));
        downArrow->setBounds (w - 3 * a / 2, h * 509 / 1000, a, a);
    }
    else
    {
        downArrow->setBounds (w - 3 * a / 2, (h - a) / 2, a, a);
    }
    downArrow->setVisible (isArrowShown());

    const int t = textAreaHeight();
    const int numberWidth = getNumberColumnWidth();
    const int right = isArrowShown() ? downArrow->getX() - downArrow->getWidth() / 4 : w;
    comboBox.setBounds (numberWidth, h - t + 2, right - numberWidth, t - 4);
}

void TouchComboBoxBase::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int t = textAreaHeight();
    const int numberWidth = getNumberColumnWidth();

    // The prompt wraps to as many lines as fit, but at least one: with t at 69 and textHeight at
    // 20, 65 / 20 gives 3.
    if (comboBox.getSelectedId() == 0)
    {
        g.setColour (emptyTextColour);
        g.setFont (Fonts::getTitilliumFont (Fonts::thin, textHeight / Fonts::titilliumSizeRatio));
        g.drawFittedText (comboBox.getTextWhenNothingSelected(),
                          juce::Rectangle<int> (numberWidth + 2, h - t + 3, juce::jmax (0, textAreaWidth() - 4), juce::jmax (0, t - 6)),
                          juce::Justification (comboJustification), juce::jmax (1, (int) ((float) (t - 4) / textHeight)), 0.0f);
    }

    if (showNumber != 0 || entry.hasValue())
        TouchLookAndFeel::getInstance()->drawComboBoxText (
            g, w, h, style < 3, numberWidth != 0, getNumberText(), entry.hasValue() ? typingColour : numberColour,
            Fonts::getTitilliumFont (Fonts::medium, textHeight / Fonts::titilliumSizeRatio), juce::Justification (comboJustification));

    if (style == 1 || style == 4)
        TouchLookAndFeel::getInstance()->drawBottomBracket (g, hasHWFocus() ? focusedBracketColour : arrowColour,
                                                            juce::Rectangle<int> (0, 0, w, h).toFloat());
}

void TouchComboBoxBase::focusGained (FocusChangeType)
{
    grabHWFocus();
    downArrow->setSecondaryColour (juce::Colours::white);
    repaint();
    focusGainedSignal.emit();
}

void TouchComboBoxBase::focusLost (FocusChangeType)
{
    // Typing ends without a choice.
    entry.clear();
    downArrow->setSecondaryColour (arrowColour);
    resized();
    repaint();
    focusLostSignal.emit();
}

void TouchComboBoxBase::enablementChanged()
{
    const bool enabled = isEnabled();
    if (touchTarget != nullptr)
        touchTarget->setVisible (isVisible() && enabled);
    setAlpha (enabled ? 1.0f : TouchPalette::disabledAlpha);
    if (enabled)
    {
        // Only enabling goes through the children: JUCE already treats the children of a disabled
        // component as disabled.
        for (auto* child : getChildren())
            child->setEnabled (true);
    }
    else if (launcher != nullptr)
    {
        launcher->closeMenu();
    }
    enabledState = enabled;
}

void TouchComboBoxBase::setVisible (bool shouldBeVisible)
{
    if (touchTarget != nullptr)
        touchTarget->setVisible (shouldBeVisible);
    juce::Component::setVisible (shouldBeVisible);
    if (! shouldBeVisible && launcher != nullptr)
        launcher->closeMenu();
}

// A disabled box lets the mouse through to whatever lies behind it.
bool TouchComboBoxBase::hitTest (int x, int y) { return isEnabled() && juce::Component::hitTest (x, y); }

void TouchComboBoxBase::longPressed (bool inside)
{
    if (inside)
        showMenu();
}

// A newly attached target takes on the box's present state; later changes of visibility and
// enablement reach it through setVisible and enablementChanged.
void TouchComboBoxBase::touchTargetChanged()
{
    if (touchTarget == nullptr)
        return;
    touchTarget->setVisible (isVisible() && isEnabled());
    touchTarget->setWantsKeyboardFocus (getWantsKeyboardFocus());
}

void TouchComboBoxBase::comboBoxChanged (juce::ComboBox* c)
{
    // Nothing selected (id 0) is no value.
    if (c != &comboBox || c->getSelectedId() == 0)
        return;
    // With an idOffset of 1, id 4 is value 3. A value equal to the present one is not set again.
    const auto v = (unsigned int) (c->getSelectedId() - idOffset);
    if (v != getValue())
        setValue (v, 1);
}
