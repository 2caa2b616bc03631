/*
 * Runs a four-page touch keyboard whose 29 character keys are shared by all pages and change
 * label, place and enablement as the page turns. A tapped key emits its signal, and the handlers
 * here either pass it on as characterEntered, deletePressed or doItPressed, or move the shift and
 * page state. A page change comes back through pageChanged, which updates the keys and lays them
 * out again. Character, shift and alt keys keep pointers into the keyboard's state, so that state
 * has to outlive them. The allowed characters decide which pages are enabled and so where shift
 * and alt may lead.
 */
#include "touchwidgets/TouchAlphaNumericKeyboard.h"

#include "touch/Fonts.h"
#include "touch/ImagePlacement.h"
#include "touch/TouchPalette.h"
#include "touchwidgets/TouchWidgetImages.h"

#include <chrono>

using Page = TouchAlphaNumericKeyboard::KeycapPages;
using Shift = TouchAlphaNumericKeyboard::ShiftState;

namespace
{
const juce::Colour& disabledColour = TouchPalette::keyboardSlate;

juce::Font titillium (int style, float height)
{
    auto f = Fonts::getTitilliumFont (style, 10.0f);
    f.setHeight (height);
    return f;
}

bool isLetterPage (Page p) { return p == Page::Lower || p == Page::Upper; }

const Page allPages[] = { Page::Lower, Page::Upper, Page::Symbols, Page::MoreSymbols };
} // namespace

// Built once, on first use, and shared: each keyboard copies the labels into its own keys, so
// restricting one keyboard leaves this table and other keyboards alone.
const std::vector<TouchAlphaNumericKeyboard::Labels>& TouchAlphaNumericKeyboard::getKeycapTable()
{
    static const std::vector<Labels> table = []
    {
        const juce::String lower = "qwertyuiopasdfghjklzxcvbnm,.";
        const juce::String upper = "QWERTYUIOPASDFGHJKLZXCVBNM,.";
        const juce::juce_wchar symbols[] = { '1', '2', '3', '4', '5', '6', '7',  '8',  '9', '0', 0x40, '#', '$', '_', '&',
                                             '-', '+', '(', ')', '/', '*', 0x22, '\'', ':', ';', '!',  '?', ',', '.' };
        const juce::juce_wchar more[] = { '~',  0x60, 0x7c, 0xb7, 0x221a, 0x3c0, 0xf7, 0xd7, 0xb6,   0x2206, 0xa3, 0x20ac, 0xa5, 0xa2, '^',
                                          0xb0, '=',  '{',  '}',  0x5c,   '%',   0xa9, 0xae, 0x2122, 0x2014, '[',  ']',    '<',  '>' };
        std::vector<Labels> t;
        for (int i = 0; i < 29; ++i)
        {
            Labels l;
            // The letter pages have 28 labels and the symbol pages 29, so the last key has no
            // letter label and disappears there. Comma and full stop are indices 26 and 27 on the
            // letter pages but 27 and 28 on Symbols, which resized evens out with a longer second
            // row.
            if (i < 28)
            {
                l[Page::Lower] = { juce::String::charToString (lower[i]), true };
                l[Page::Upper] = { juce::String::charToString (upper[i]), true };
            }
            l[Page::Symbols] = { juce::String::charToString (symbols[i]), true };
            l[Page::MoreSymbols] = { juce::String::charToString (more[i]), true };
            t.push_back (std::move (l));
        }
        return t;
    }();
    return table;
}

//==============================================================================
void TouchAlphaNumericKeyboard::Keycap::paint (juce::Graphics& g) { paintKeyBackground (g); }

void TouchAlphaNumericKeyboard::Keycap::pageChanged (KeycapPages)
{
    setDown (false);
    repaint();
}

TouchAlphaNumericKeyboard::AlphaNumericKeycap::AlphaNumericKeycap (Labels l,
                                                                   const Property<KeycapPages, LockingPolicies::RecursiveMutexLocking>* p)
    : labels (std::move (l)), page (p)
{
}

const TouchAlphaNumericKeyboard::KeycapLabel* TouchAlphaNumericKeyboard::AlphaNumericKeycap::labelOn (KeycapPages p) const
{
    auto found = labels.find (p);
    return found != labels.end() ? &found->second : nullptr;
}

// The press flag alone is not enough: the key reports down only while the current page gives it an
// enabled label.
bool TouchAlphaNumericKeyboard::AlphaNumericKeycap::isDown()
{
    auto* label = labelOn (page->get());
    return down && label != nullptr && label->enabled;
}

void TouchAlphaNumericKeyboard::AlphaNumericKeycap::click()
{
    if (! isEnabled())
        return;
    auto* label = labelOn (page->get());
    clicked.emit (label != nullptr ? label->text : juce::String());
}

// A key without a label on the page vanishes. One whose character is not allowed stays visible in
// the disabled colour but loses its touch target: with only digits allowed, Symbols still shows a
// grey # that takes no touches.
void TouchAlphaNumericKeyboard::AlphaNumericKeycap::pageChanged (KeycapPages p)
{
    auto* label = labelOn (p);
    const bool has = label != nullptr;
    const bool enabled = has && label->enabled;
    setEnabled (enabled);
    setVisible (has);
    if (touchTarget != nullptr)
        touchTarget->setVisible (has && enabled);
    setDown (false);
    repaint();
}

void TouchAlphaNumericKeyboard::AlphaNumericKeycap::paint (juce::Graphics& g)
{
    paintKeyBackground (g);
    auto* label = labelOn (page->get());
    if (label == nullptr)
        return;
    g.setColour (label->enabled ? juce::Colours::white : disabledColour);
    g.setFont (titillium (Fonts::light, 83.66f));
    g.drawText (label->text, getLocalBounds(), juce::Justification::centred, false);
}

void TouchAlphaNumericKeyboard::ShiftKeycap::paint (juce::Graphics& g)
{
    paintKeyBackground (g);
    g.setColour (isEnabled() ? juce::Colours::white : disabledColour);
    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto page = state->currentPage.get();

    if (! isLetterPage (page))
    {
        // Shows position and count, such as 2/2. n counts the enabled symbol pages; with only
        // MoreSymbols enabled the key reads 1/1 and not 2/1, which is why m does not simply follow
        // the page.
        const int n = (state->isEnabled (Page::Symbols) ? 1 : 0) + (state->isEnabled (Page::MoreSymbols) ? 1 : 0);
        const int m = n == 1 ? 1 : (page == Page::Symbols ? 1 : 2);
        const int a = (getWidth() - 20) / 2, b = (getHeight() - 20) / 2;
        g.setFont (titillium (Fonts::light, 60.0f));
        g.drawText (juce::String (m), juce::Rectangle<int> (10, 10, a, b), juce::Justification::centred, false);
        g.drawText (juce::String (n), juce::Rectangle<int> (getWidth() / 2 + 10, getHeight() / 2 - 10, a, b), juce::Justification::centred,
                    false);
        g.setFont (titillium (Fonts::light, 73.0f));
        g.drawText ("/", juce::Rectangle<int> (40, 25, a, b), juce::Justification::centred, false);
        return;
    }

    // Off is an outlined arrow, Once a filled one, and Locked a filled one with a line under it.
    if (state->shiftState == Shift::Off)
    {
        juce::Path p;
        p.startNewSubPath (0.4f * W, 0.5f * H);
        p.lineTo (0.5f * W, 0.33f * H);
        p.lineTo (0.6f * W, 0.5f * H);
        p.lineTo (0.55f * W, 0.5f * H);
        p.lineTo (0.55f * W, 0.65f * H);
        p.lineTo (0.45f * W, 0.65f * H);
        p.lineTo (0.45f * W, 0.5f * H);
        p.lineTo (0.4f * W, 0.5f * H);
        g.strokePath (p, juce::PathStrokeType (1.0f));
        return;
    }

    juce::Path p;
    p.addTriangle (0.4f * W, 0.5f * H, 0.5f * W, 0.33f * H, 0.6f * W, 0.5f * H);
    p.addRectangle (0.45f * W, 0.5f * H, 0.1f * W, 0.15f * H);
    g.fillPath (p);
    if (state->shiftState == Shift::Locked)
        g.drawHorizontalLine (8 * getHeight() / 10, 0.4f * W, 0.6f * W);
}

void TouchAlphaNumericKeyboard::AltKeycap::paint (juce::Graphics& g)
{
    paintKeyBackground (g);
    g.setColour (isEnabled() ? juce::Colours::white : disabledColour);
    g.setFont (titillium (Fonts::light, 60.0f));
    g.drawText (isLetterPage (state->currentPage.get()) ? "#123" : "ABCD", getLocalBounds(), juce::Justification::centred, false);
}

void TouchAlphaNumericKeyboard::SpaceKeycap::paint (juce::Graphics& g)
{
    g.fillAll (isDown() ? TouchPalette::spaceKeyBright : TouchPalette::spaceKey);
}

void TouchAlphaNumericKeyboard::ImageKeycap::paint (juce::Graphics& g)
{
    paintKeyBackground (g);
    g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), centredNoResize, false);
}

void TouchAlphaNumericKeyboard::DoItKeycap::paint (juce::Graphics& g)
{
    if (isDown())
        paintKeyBackground (g);
    else
        paintKeyOutline (g);
    g.setColour (TouchPalette::doItKey);
    g.setFont (titillium (Fonts::regular, 60.0f));
    g.drawText ("DO IT", getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
TouchAlphaNumericKeyboard::TouchAlphaNumericKeyboard()
{
    clock = []
    {
        return (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };

    auto makeTarget = [] { return std::make_unique<TouchTarget> (TouchGesturesProcessor::allGestures); };
    altTarget = makeTarget();
    shiftTarget = makeTarget();
    spaceTarget = makeTarget();
    deleteTarget = makeTarget();
    doItTarget = makeTarget();
    altKey = std::make_unique<AltKeycap> (&state);
    shiftKey = std::make_unique<ShiftKeycap> (&state);
    spaceKey = std::make_unique<SpaceKeycap>();
    deleteKey = std::make_unique<ImageKeycap> (TouchWidgetImages::getBackspace());
    doItKey = std::make_unique<DoItKeycap>();

    // Targets are added before their keys, and -1 puts a child in front of those already there, so
    // each key lies above its target.
    for (auto* t : { altTarget.get(), shiftTarget.get(), spaceTarget.get(), deleteTarget.get(), doItTarget.get() })
        addAndMakeVisible (t, -1);
    for (Keycap* k :
         { (Keycap*) altKey.get(), (Keycap*) shiftKey.get(), (Keycap*) spaceKey.get(), (Keycap*) deleteKey.get(), (Keycap*) doItKey.get() })
        addAndMakeVisible (k, -1);

    altKey->setTouchTarget (altTarget.get());
    shiftKey->setTouchTarget (shiftTarget.get());
    spaceKey->setTouchTarget (spaceTarget.get());
    deleteKey->setTouchTarget (deleteTarget.get());
    doItKey->setTouchTarget (doItTarget.get());

    // Space goes through characterClicked like a letter, so it too uses up a single shift.
    spaceKey->clicked.connect (receiver(), [this] (const juce::String& t) { characterClicked (t); });
    deleteKey->clicked.connect (receiver(), [this] (const juce::String&) { deletePressed.emit(); });
    doItKey->clicked.connect (receiver(), [this] (const juce::String&) { doItPressed.emit(); });
    shiftKey->clicked.connect (receiver(), [this] (const juce::String&) { shiftClicked(); });
    altKey->clicked.connect (receiver(), [this] (const juce::String&) { altClicked(); });

    for (auto& labels : getKeycapTable())
    {
        auto key = std::make_unique<AlphaNumericKeycap> (labels, &state.currentPage);
        auto target = makeTarget();
        addAndMakeVisible (*target, -1);
        addAndMakeVisible (*key, -1);
        key->setTouchTarget (target.get());
        key->clicked.connect (receiver(), [this] (const juce::String& t) { characterClicked (t); });
        keycaps.emplace_back (std::move (key), std::move (target));
    }

    // Connected first, then run by hand for the starting page: that hides the 29th key, which has
    // no label on Lower, and sets whether alt and shift are usable.
    state.currentPage.connect (receiver(), [this] (const KeycapPages& p) { pageChanged (p); });
    pageChanged (state.currentPage.get());
}

TouchAlphaNumericKeyboard::~TouchAlphaNumericKeyboard()
{
    // Keys go before their targets: a key is a mouse listener of its target.
    for (auto& k : keycaps)
        k.first.reset();
    // A pair destroys its second member first, which would take the target before its key. The
    // loop above has already deleted the keys, so only targets are left to go here.
    keycaps.clear();
    altKey.reset();
    shiftKey.reset();
    spaceKey.reset();
    deleteKey.reset();
    doItKey.reset();
}

// Shift is given up before the character is sent, so listeners already see the Lower page. Once
// lasts for one character: shift, a, b enters A and b. The symbol pages leave it alone, so shift,
// alt, 1, alt comes back to the capitals.
void TouchAlphaNumericKeyboard::characterClicked (const juce::String& text)
{
    if (isLetterPage (state.currentPage.get()) && state.shiftState == Shift::Once)
        setShift (Shift::Off);
    characterEntered.emit (text[0]);
}

// Moves shift and page together. Nothing changes on the symbol pages or when the page it needs is
// switched off: with Lower off, a request for Off is refused.
void TouchAlphaNumericKeyboard::setShift (ShiftState s)
{
    const auto page = state.currentPage.get();
    if (! isLetterPage (page))
        return;

    if (state.shiftState == Shift::Once && s == Shift::Locked)
    {
        state.shiftState = Shift::Locked;
        return;
    }

    if (s == Shift::Off)
    {
        if (state.isEnabled (Page::Lower))
        {
            // The shift state is stored before the page, so whatever runs on the page change sees
            // the two in agreement.
            state.shiftState = Shift::Off;
            state.currentPage.set (Page::Lower);
        }
        return;
    }

    if (state.isEnabled (Page::Upper))
    {
        state.shiftState = s;
        state.currentPage.set (Page::Upper);
    }
}

void TouchAlphaNumericKeyboard::shiftClicked()
{
    // Has to be tested first: a page change calls setDown (false) on every key, this one included.
    if (! shiftKey->isDown())
        return;

    const auto page = state.currentPage.get();
    if (page == Page::Symbols)
    {
        if (state.isEnabled (Page::MoreSymbols))
            state.currentPage.set (Page::MoreSymbols);
    }
    else if (page == Page::MoreSymbols)
    {
        if (state.isEnabled (Page::Symbols))
            state.currentPage.set (Page::Symbols);
    }
    else
    {
        const auto now = clock();
        // The limit is 200 ms in nanoseconds: taps at 1.00 s and 1.15 s are a double tap, at 1.00
        // s and 1.20 s they are not. lastShiftTap starts at 0, so a replaced clock should begin at
        // 200000000 or later for its first tap to count as single.
        const bool doubleTap = lastShiftTap < now && now < lastShiftTap + 200000000;
        if (! doubleTap)
        {
            setShift (state.shiftState == Shift::Off ? Shift::Once : Shift::Off);
        }
        else if (state.shiftState == Shift::Once)
        {
            state.shiftState = Shift::Locked;
        }
        else if (state.isEnabled (Page::Upper))
        {
            // Reached when the first of two fast taps released a lock, so the second restores it:
            // Locked, Off, Locked. A third fast tap after locking also ends here and leaves the
            // lock on.
            state.shiftState = Shift::Locked;
            state.currentPage.set (Page::Upper);
        }
        lastShiftTap = now;
    }
    // Locking from Once changes no page, so this repaint is what brings up the line under the
    // arrow.
    repaint();
}

void TouchAlphaNumericKeyboard::altClicked()
{
    if (! altKey->isDown())
        return;

    const auto page = state.currentPage.get();
    if (isLetterPage (page))
    {
        if (state.isEnabled (Page::Symbols))
            state.currentPage.set (Page::Symbols);
    }
    else if (state.shiftState != Shift::Off && state.isEnabled (Page::Upper))
    {
        state.currentPage.set (Page::Upper);
    }
    else if (state.isEnabled (Page::Lower))
    {
        state.currentPage.set (Page::Lower);
    }
    repaint();
}

void TouchAlphaNumericKeyboard::pageChanged (KeycapPages p)
{
    for (auto& k : keycaps)
        k.first->pageChanged (p);
    for (Keycap* k :
         { (Keycap*) altKey.get(), (Keycap*) shiftKey.get(), (Keycap*) spaceKey.get(), (Keycap*) deleteKey.get(), (Keycap*) doItKey.get() })
        k->pageChanged (p);

    if (isLetterPage (p))
        altKey->setEnabled (state.isEnabled (Page::Symbols) || state.isEnabled (Page::MoreSymbols));
    else
        altKey->setEnabled (state.isEnabled (state.shiftState != Shift::Off ? Page::Upper : Page::Lower));

    // Shift is usable only if the page it leads to is enabled: with digits alone allowed, Symbols
    // is current, MoreSymbols is off and shift is disabled.
    const Page shiftGoesTo = p == Page::Lower     ? Page::Upper
                             : p == Page::Upper   ? Page::Lower
                             : p == Page::Symbols ? Page::MoreSymbols
                                                  : Page::Symbols;
    shiftKey->setEnabled (state.isEnabled (shiftGoesTo));

    // Needed because keys change rows with the page: index 19 is z, first of the third row, on
    // Lower, but the slash that ends the second row on Symbols.
    resized();
}

void TouchAlphaNumericKeyboard::setAllowedCharacters (const juce::String& allowed)
{
    for (auto& k : keycaps)
        for (auto& entry : k.first->labels)
            entry.second.enabled = allowed.isEmpty() || allowed.containsChar (entry.second.text[0]);

    for (auto p : allPages)
    {
        juce::String joined;
        for (auto& k : keycaps)
            if (auto* label = k.first->labelOn (p); label != nullptr && label->enabled)
                joined << label->text;
        // Comma and full stop do not count, otherwise allowing a full stop would keep both letter
        // pages and Symbols on with nothing else to type.
        joined = joined.removeCharacters (".,");
        state.pageEnabled[p] = joined.isNotEmpty();

        // Leaves a page that has just been switched off; the last enabled page in the list wins.
        // Pages not yet reached still hold their former state, which a later round corrects: on a
        // new keyboard, allowing 123 goes from Lower to MoreSymbols and, when that proves empty,
        // to Symbols. If no page is left, the current one stays.
        if (joined.isEmpty() && p == state.currentPage.get())
            for (auto q : allPages)
                if (state.isEnabled (q))
                    state.currentPage.set (q);
    }

    // Run by hand as well, because labels may have changed while the page stayed the same.
    pageChanged (state.currentPage.get());
}

void TouchAlphaNumericKeyboard::paint (juce::Graphics& g) { paintKeyboardBackground (g); }

// At 1040 by 420, d and e are 100 and f is 150: the third row is 150 + 700 + 150 and the fourth
// 150 + 100 + 500 + 100 + 150, both 1000 wide with 20 left at each side. What the integer
// divisions drop stays unused at the right and bottom.
void TouchAlphaNumericKeyboard::resized()
{
    const int W = getWidth(), H = getHeight();
    const int d = (W - 40) / 10;
    const int e = (H - 20) / 4;
    const int f = (int) (d * 1.5);
    const auto page = state.currentPage.get();

    int g = 0;
    for (auto& k : keycaps)
        if (k.first->hasLabelOn (page))
            ++g;

    // The target fills the whole cell while the key is 6 smaller on each side, so touches in the
    // gaps still reach a key. jmax matters on the first call, from the constructor, when the size
    // is 0 and d and e come out negative.
    auto place = [e] (juce::Component& key, TouchTarget& target, int x, int y, int w)
    {
        target.setBounds (x, y, w, e);
        key.setBounds (x + 6, y + 6, juce::jmax (0, w - 12), juce::jmax (0, e - 12));
    };

    // 28 keys make rows of 10, 9, 7 and 2, and 29 make 10, 10, 7 and 2. That keeps comma and full
    // stop on either side of space on the letter pages and on Symbols alike.
    const int perRow[4] = { 10, g < 29 ? 9 : 10, 7, 2 };
    size_t next = 0;
    auto placeKeycap = [&] (int& x, int y)
    {
        if (next >= keycaps.size())
            return;
        place (*keycaps[next].first, *keycaps[next].second, x, y, d);
        ++next;
        x += d;
    };

    for (int row = 0; row < 4; ++row)
    {
        const int y = e * row + 10;
        int x = 20;
        if (row == 1 && g < 29)
            x = d / 2 + 20;

        if (row == 2)
        {
            place (*shiftKey, *shiftTarget, 20, y, f);
            x = 20 + f;
            for (int i = 0; i < perRow[row]; ++i)
                placeKeycap (x, y);
            place (*deleteKey, *deleteTarget, x, y, f);
        }
        else if (row == 3)
        {
            place (*altKey, *altTarget, 20, y, f);
            x = 20 + f;
            placeKeycap (x, y);
            place (*spaceKey, *spaceTarget, x, y, 5 * d);
            x += 5 * d;
            placeKeycap (x, y);
            place (*doItKey, *doItTarget, x, y, f);
        }
        else
        {
            for (int i = 0; i < perRow[row]; ++i)
                placeKeycap (x, y);
        }
    }
}
