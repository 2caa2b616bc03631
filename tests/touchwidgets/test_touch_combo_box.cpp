/*
 * Drives a TouchComboBox by calling its input handlers directly: typed hardware keys, encoder
 * steps, double taps and long presses. BoxFixture fills the combo box and the menu with the same
 * entries, then records emitted edits and menu requests, while a fake launcher keeps launched
 * menus instead of showing them. A test can therefore pick from a menu itself through
 * onItemSelected and check what reaches the edit list. The last tests cover disabling, layout in
 * pixels and painted colours.
 */
#include "touchwidgets/TouchComboBox.h"

#include <gtest/gtest.h>

namespace
{
using Box = TouchComboBox<unsigned int>;

class RecordingLauncher : public MenuLauncher
{
public:
    // Holding the shared pointer keeps the menu alive, so a test can still call its callback after
    // the box has finished with it.
    void launchMenu (std::shared_ptr<Menu> m) override { launched.push_back (std::move (m)); }
    void closeMenu() override { ++closes; }
    std::vector<std::shared_ptr<Menu>> launched;
    int closes = 0;
};

// A box as the page widget builds it (ids = value + 1, typing 1 selects the first entry), with
// `n` entries whose values are 0 ... n-1.
struct BoxFixture
{
    // The disabled set holds values, not menu ids: { 2 } switches off the entry with id 3. Only
    // the menu is told about it; the combo box gets its items without an enabled flag.
    explicit BoxFixture (int n, std::set<int> disabled = {}, bool requestOnly = false)
        : box (&launcher, "Wave", requestOnly, 1, -1, 20.0f, 34.0f, 1, 1, 1, 0, juce::Colour::fromRGB (93, 213, 167), true, 0)
    {
        box.setBounds (0, 0, 300, 100);
        for (int i = 0; i < n; ++i)
        {
            box.comboBox.addItem ("E" + juce::String (i), i + 1);
            box.menu->root->addItem (i + 1, "E" + juce::String (i), disabled.count (i) == 0);
        }
        box.configureEntry();
        // Connected after the setup, so nothing emitted while the box is being filled counts as an
        // edit or a request.
        box.valueEdited.connect (&receiver, [this] (const unsigned int& v) { edits.push_back ((int) v); });
        box.menuRequested.connect (&receiver, [this] { ++requests; });
    }

    void type (std::initializer_list<int> keys)
    {
        for (int k : keys)
            box.handleHWKey (k);
    }

    // Declared before the box because the box is given its address; members are destroyed in
    // reverse order, so the launcher also outlives the box.
    RecordingLauncher launcher;
    Box box;
    Trackable receiver;
    std::vector<int> edits;
    int requests = 0;
};
} // namespace

TEST (TouchComboBox, TypedNumbersSelectEntriesByPosition)
{
    BoxFixture f (5);
    // Position 3 is value 2, as values start at 0, and combo box id 3, as ids are value + 1.
    f.type ({ 3, HWFocusable::enterKey });
    EXPECT_EQ (f.box.getValue(), 2u); // the third entry
    EXPECT_EQ (f.box.comboBox.getSelectedId(), 3);
    f.type ({ 9, HWFocusable::enterKey });
    EXPECT_EQ (f.box.getValue(), 4u); // clamped to the last
    EXPECT_EQ (f.edits, (std::vector<int> { 2, 4 }));
    EXPECT_FALSE (f.box.isTyping());
}

TEST (TouchComboBox, EnterOnABoxWithoutEntriesOnlyDropsTheNumber)
{
    BoxFixture f (0);
    f.type ({ 3 });
    EXPECT_TRUE (f.box.isTyping());
    f.type ({ HWFocusable::enterKey });
    EXPECT_FALSE (f.box.isTyping());
    EXPECT_TRUE (f.edits.empty());
    EXPECT_EQ (f.box.getValue(), 0u);
}

TEST (TouchComboBox, LosingFocusWhileTypingDiscardsTheNumber)
{
    BoxFixture f (5);
    f.type ({ 4 });
    f.box.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (f.box.isTyping());
    // Had the 4 survived the loss of focus, Enter would have written value 3 instead of launching
    // a menu.
    f.type ({ HWFocusable::enterKey }); // nothing typed: opens the menu instead
    EXPECT_TRUE (f.edits.empty());
    EXPECT_EQ (f.launcher.launched.size(), 1u);
}

TEST (TouchComboBox, EncoderStepsMovePastDisabledEntries)
{
    struct Case
    {
        int entries;
        std::set<int> disabled;
        unsigned int from;
        int step;
        int expected; // -1: no edit
    };
    // In the fourth row the step from 0 reaches 1, then 2, both disabled, and settles on 3. In the
    // sixth, five steps down from 3 would pass the start, and entry 0 is disabled, so no edit is
    // emitted.
    const Case cases[] = {
        { 10, {}, 0, +3, 3 },        { 10, {}, 9, +1, -1 }, // already the last
        { 10, { 8, 9 }, 7, +1, -1 },                        // only disabled entries ahead
        { 10, { 1, 2 }, 0, +1, 3 },                         // later steps move one at a time past disabled entries
        { 10, { 1 }, 5, -4, 0 },                            // the first step jumps to 1, disabled: on to 0
        { 10, { 0 }, 3, -5, -1 },                           // a disabled end entry leaves the value
        { 10, {}, 4, 0, -1 },
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case, so the edit list starts empty and holds the result of a
        // single encoder turn.
        BoxFixture f (c.entries, c.disabled);
        f.box.value = c.from;
        f.box.updateDisplay(); // also for value 0, which is no change
        f.box.hwEncoder ((signed char) c.step, false);
        if (c.expected < 0)
            EXPECT_TRUE (f.edits.empty()) << "from " << c.from << " step " << c.step;
        else
            EXPECT_EQ (f.edits, (std::vector<int> { c.expected })) << "from " << c.from << " step " << c.step;
    }
}

TEST (TouchComboBox, ADisabledEntryShownFromOutsideIsDarkened)
{
    BoxFixture f (4, { 2 });
    const auto normal = juce::Colour::fromRGB (93, 213, 167);
    // Assigning the value from code updates the text colour but is not an edit, which the empty
    // list at the end confirms.
    f.box.value = 1;
    EXPECT_EQ (f.box.comboBox.findColour (juce::ComboBox::textColourId), normal);
    f.box.value = 2;
    EXPECT_EQ (f.box.comboBox.findColour (juce::ComboBox::textColourId), normal.darker (0.5f));
    EXPECT_TRUE (f.edits.empty());
}

TEST (TouchComboBox, ARequestOnlyBoxAsksInsteadOfChanging)
{
    BoxFixture f (5, {}, true);
    f.box.doubleTapped();
    f.box.longPressed (true);
    f.box.longPressed (false);
    f.type ({ HWFocusable::enterKey });
    f.box.hwStepUp (false);
    f.box.hwStepDown (false);
    // Six calls go in and five requests come out, so calls and requests do not pair up one to one;
    // the total alone does not say which call stays silent.
    EXPECT_EQ (f.requests, 5);
    EXPECT_TRUE (f.edits.empty());
    EXPECT_TRUE (f.launcher.launched.empty());
}

TEST (TouchComboBox, ALaunchedMenuWritesTheChoiceOnce)
{
    BoxFixture f (5);
    f.box.value = 1;
    f.box.doubleTapped();
    ASSERT_EQ (f.launcher.launched.size(), 1u);
    EXPECT_TRUE (f.box.menuShowing.get());
    auto menu = f.launcher.launched[0];
    // The menu opens with the current entry marked: value 1 has id 2.
    EXPECT_EQ (menu->selectedId.get(), 2);
    f.box.doubleTapped(); // already showing
    EXPECT_EQ (f.launcher.launched.size(), 1u);

    // Id 4 is translated back to value 3 before it is emitted.
    menu->onItemSelected (4);
    EXPECT_EQ (f.edits, (std::vector<int> { 3 }));
    EXPECT_FALSE (f.box.menuShowing.get());
    menu->onItemSelected (5); // spent
    EXPECT_EQ (f.edits.size(), 1u);

    f.box.doubleTapped();
    // The -1 must not go through the id-to-value translation, yet it still has to clear
    // menuShowing, or the box would refuse to open again.
    f.launcher.launched.back()->onItemSelected (-1); // left without a choice
    EXPECT_EQ (f.edits.size(), 1u);
    EXPECT_FALSE (f.box.menuShowing.get());
}

TEST (TouchComboBox, ADisabledBoxIsFadedIgnoresClicksAndClosesItsMenu)
{
    BoxFixture f (3);
    f.box.setEnabled (false);
    // JUCE stores alpha in 8 bits, so 0.3 comes back as 76/255 or 77/255, about 0.298 or 0.302;
    // hence the tolerance.
    EXPECT_NEAR (f.box.getAlpha(), 0.3f, 0.005f);
    EXPECT_FALSE (f.box.hitTest (10, 10));
    // The close request is sent even though this test never launched a menu.
    EXPECT_EQ (f.launcher.closes, 1);
    EXPECT_FALSE (f.box.enabledState.get());
    f.box.setEnabled (true);
    EXPECT_FLOAT_EQ (f.box.getAlpha(), 1.0f);
    EXPECT_TRUE (f.box.hitTest (10, 10));
}

TEST (TouchComboBox, LayoutOfStyleOne)
{
    BoxFixture f (3);
    // h = 100: arrow 28 px at (300 - 42, 50); header 23 high; text area 69 high.
    EXPECT_EQ (f.box.downArrow->getBounds(), juce::Rectangle<int> (258, 50, 28, 28));
    // The arrow ends at 258 + 28 = 286, which leaves 14 px to the right edge.
    EXPECT_TRUE (f.box.downArrow->isVisible());
    EXPECT_EQ (f.box.headerLabel.getBounds(), juce::Rectangle<int> (0, 0, 300, 23));
    // Number column (int) (100 x 0.286) / 4 = 7; right edge 258 - 7 = 251.
    EXPECT_EQ (f.box.comboBox.getBounds(), juce::Rectangle<int> (7, 33, 244, 65));
}

TEST (TouchComboBox, PaintsTheTypedNumberInRedAndTheBracketForStylesOneAndFour)
{
    // Counts nearly opaque pixels within 7 steps of the colour in each channel, so that blended
    // edge pixels mostly drop out.
    auto countColour = [] (const juce::Image& image, juce::Colour c)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (auto p = image.getPixelAt (x, y); std::abs (p.getRed() - c.getRed()) < 8 && std::abs (p.getGreen() - c.getGreen()) < 8
                                                      && std::abs (p.getBlue() - c.getBlue()) < 8 && p.getAlpha() > 200)
                    ++n;
        return n;
    };
    const auto red = juce::Colour::fromRGB (183, 28, 43);
    const auto bracket = juce::Colour::fromRGB (52, 53, 53);

    for (juce::uint8 style = 0; style <= 6; ++style)
    {
        BoxFixture f (5);
        f.box.style = style;
        // Called by hand because the bounds stay the same, so JUCE would not run the layout again
        // by itself.
        f.box.resized();
        // Calls paint directly on a cleared image, so child components such as the labels are not
        // in the picture.
        auto render = [&]
        {
            juce::Image image (juce::Image::ARGB, 300, 100, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            f.box.paint (g);
            return image;
        };
        f.box.value = 1;
        EXPECT_EQ (countColour (render(), red), 0) << (int) style;
        // Comparing two booleans checks both directions: the bracket is present in styles 1 and 4
        // and absent in the other five.
        EXPECT_EQ (countColour (render(), bracket) > 0, style == 1 || style == 4) << (int) style;
        // No Enter follows, so the number is still pending when the box is painted.
        f.type ({ 3 });
        EXPECT_GT (countColour (render(), red), 0) << (int) style;
    }
}
