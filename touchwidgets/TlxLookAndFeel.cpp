/*
 * Draws and lays out JUCE's standard widgets in one flat style, from scrollbars, menus and combo
 * boxes to file lists and window title bars. Colours come from paletteColour() or from the
 * component's own colour ids; bitmaps come from TouchWidgetImages or through loadGraphic(), which
 * turns a failed load into an empty image that callers test for. Much of the geometry sits in
 * helpers such as comboBoxTextArea() and titleBarContentRange(), which return rectangles or ranges
 * without painting. SquaredScrollbarLookAndFeel has its own scrollbar and linear slider, and
 * NonScaledComboBoxLookAndFeel its own options for combo menus.
 */
#include "touchwidgets/TlxLookAndFeel.h"

#include "touch/ExtendedComboBox.h"
#include "touch/Fonts.h"
#include "touch/ImageTextButton.h"
#include "touch/PaletteColours.h"
#include "touchwidgets/TouchWidgetImages.h"

namespace
{
// Both insets are taken off at each end of the thumb: "across" over the bar's thickness, "along"
// in the scrolling direction.
constexpr int thumbInsetAcross = 2;
constexpr int thumbInsetAlong = 4;
constexpr float cornerSize = 3.0f;
constexpr int comboPopupItemHeight = 25;
// A menu opened at the mouse has no target to take its width from.
constexpr int popupMinimumWidthAtMouse = 100;
// Up to this width a combo box outside a PrefixCombo gives its whole width to the text and
// reserves nothing for the arrow.
constexpr int wideComboBox = 32;
constexpr int iconX = 16;
const juce::String verticalToolbarName { "VTlbr" };

// The search starts at the parent and climbs to the top, so any depth of nesting counts, but the
// component itself is not tested.
bool isInsidePrefixCombo (const juce::Component& c)
{
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<const PrefixCombo*> (p) != nullptr)
            return true;
    return false;
}
} // namespace

// The content file of tapes (".big") counts as samples, an external bank item (".fxb") as
// programs and a phrase (".phr") as a sequence; the rest are names this system keeps free for
// its own sample, program, project and rack files.
const juce::StringArray TlxLookAndFeel::sampleExtensions { ".big", ".ovw" };
const juce::StringArray TlxLookAndFeel::programExtensions { ".fxb", ".ovp", ".ovpx", ".ovk", ".ovkx", ".ovm" };
const juce::StringArray TlxLookAndFeel::sequenceExtensions { ".phr" };
const juce::StringArray TlxLookAndFeel::projectExtensions { ".ovj" };
const juce::StringArray TlxLookAndFeel::rackExtensions { ".ovr" };

TlxLookAndFeel::TlxLookAndFeel (LookAndFeelGraphics* g) : graphics (g)
{
    // JUCE makes a menu window opaque when this colour is opaque. Transparent, it lets the
    // background show through outside the rounded corners that drawPopupMenuBackground() paints.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
}

TlxLookAndFeel::~TlxLookAndFeel() = default;

juce::Image TlxLookAndFeel::loadGraphic (const juce::String& name)
{
    // Without a graphics source the answer is the same empty image as after a failed load, so
    // callers need only one isValid() test.
    if (graphics == nullptr)
        return {};
    try
    {
        return graphics->loadGraphic (name);
    }
    catch (const std::exception&)
    {
        // A missing graphic must not break a paint call: the row is drawn without it.
        return {};
    }
}

// Picks the icon of the first group that lists the file's extension, ignoring case: "loop.MID"
// gives "filebrowser/file-sequence". An unknown extension gives an empty name, and
// drawFileBrowserRow() then draws the row without an icon.
juce::String TlxLookAndFeel::getFileIconName (const juce::File& file)
{
    // The common list is taken by value so that the own extensions can be added to it.
    // hasFileExtension() expects a single string with the extensions separated by semicolons.
    const auto withOwn = [] (juce::StringArray common, const juce::StringArray& own)
    {
        common.addArray (own);
        return common.joinIntoString (";");
    };
    const std::pair<juce::String, juce::String> groups[] = {
        { withOwn ({ ".wav", ".aiff", ".aif", ".snd", ".mp3", ".flac", ".ogg" }, sampleExtensions), "filebrowser/file-sample" },
        { ".rx2;.rex", "filebrowser/file-rex" },
        { withOwn ({ ".prg", ".pgm" }, programExtensions), "filebrowser/file-program" },
        { withOwn ({ ".mid", ".midi", ".seq" }, sequenceExtensions), "filebrowser/file-sequence" },
        { withOwn ({ ".prj" }, projectExtensions), "filebrowser/file-project" },
        { ".xpl;.fxp", "filebrowser/file-preset" },
        { rackExtensions.joinIntoString (";"), "filebrowser/file-fxrack" },
    };
    for (const auto& [extensions, graphic] : groups)
        if (file.hasFileExtension (extensions))
            return graphic;
    return {};
}

//==============================================================================
juce::Rectangle<int> TlxLookAndFeel::scrollbarThumbArea (int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize)
{
    // A thumb shorter than both insets shrinks to nothing instead of getting a negative length. In
    // a vertical bar 12 wide at x 0, a thumb starting at 40 and 50 long is drawn at (2, 44), 8
    // wide and 42 high.
    const int along = juce::jmax (0, thumbSize - 2 * thumbInsetAlong);
    if (vertical)
        return { x + thumbInsetAcross, thumbStart + thumbInsetAlong, juce::jmax (0, width - 2 * thumbInsetAcross), along };
    return { thumbStart + thumbInsetAlong, y + thumbInsetAcross, along, juce::jmax (0, height - 2 * thumbInsetAcross) };
}

void TlxLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool vertical, int thumbStart,
                                    int thumbSize, bool, bool)
{
    g.setColour (paletteColour (PaletteColourNumber::controlDark));
    g.fillRoundedRectangle (scrollbarThumbArea (x, y, width, height, vertical, thumbStart, thumbSize).toFloat(), 2.0f);
}

//==============================================================================
void TlxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver, bool isDown)
{
    // The toggle state chooses the colour and a disabled button gets half its alpha. The outline,
    // the fill and the hover tint below all derive from this one colour.
    const auto base = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId)
                          .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (base);

    // A pressed or switched-on button is a solid block and returns here, so it shows neither
    // outline nor hover tint.
    if (isDown || button.getToggleState())
    {
        g.fillRoundedRectangle (bounds, cornerSize);
        return;
    }

    // The 1.5 wide line is centred on its path, so the path is moved in by half of that. For a
    // button 100 wide it runs from 0.75 to 99.25 and the line ends exactly at the edges.
    g.drawRoundedRectangle (bounds.getX() + 0.75f, bounds.getY() + 0.75f, juce::jmax (0.0f, bounds.getWidth() - 1.5f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.5f), cornerSize, 1.5f);
    if (isMouseOver)
    {
        g.setColour (base.withMultipliedAlpha (0.1f));
        g.fillRoundedRectangle (bounds, cornerSize);
    }
}

void TlxLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    // Being pressed takes priority over the toggle state. The fade for a disabled button comes
    // after the choice and so applies to whichever colour was taken.
    auto colour = isDown
                      ? juce::Colours::darkgrey
                      : button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, 2);
}

//==============================================================================
const juce::Drawable* TlxLookAndFeel::getDefaultFolderImage()
{
    // The copy is made on first use and kept here, so the returned pointer stays valid as long as
    // this object lives and the caller must not delete it.
    if (folderImage == nullptr)
        folderImage = juce::LookAndFeel_V2::getDefaultFolderImage()->createCopy();
    return folderImage.get();
}

void TlxLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file, const juce::String& filename,
                                         juce::Image*, const juce::String& sizeText, const juce::String& timeText, bool isDirectory,
                                         bool isSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    // A directory has a fixed icon whatever its name ends in. For an unknown file type the name is
    // empty and no load is attempted.
    const auto iconName = isDirectory ? juce::String ("filebrowser/file-folder") : getFileIconName (file);
    const auto icon = iconName.isEmpty() ? juce::Image() : loadGraphic (iconName);

    if (isSelected)
        g.fillAll (paletteColour (PaletteColourNumber::selectedRow));
    const auto textColour = paletteColour (isSelected ? PaletteColourNumber::selectedRowText : PaletteColourNumber::rowText);

    int textX = iconX;
    if (icon.isValid())
    {
        g.drawImageAt (icon, iconX, (height - icon.getHeight()) / 2);
        // The name moves right only if there is an icon: one 16 wide puts the text at 36, while a
        // row without an icon starts its text at 16.
        textX += icon.getWidth() + 4;
    }

    int textRight = width - 4;
    // Directories show no size or time, so their names may run almost to the right edge of the
    // row.
    if (! isDirectory)
    {
        const auto details = sizeText + "  " + timeText;
        const auto small = Fonts::getRobotoFont (Fonts::regular, 9.0f);
        g.setFont (small);
        g.setColour (isSelected ? textColour : textColour.darker (0.4f));
        const int detailsWidth = small.getStringWidth (details);
        // With right justification the x given here is the right end of the text, and the y is its
        // baseline, not its top. A row 24 high puts the baseline at 16.
        g.drawSingleLineText (details, width, (height + 9) / 2, juce::Justification::right);
        // The name must stop before the details: in a row 300 wide with details 80 wide, it ends
        // at 212.
        textRight = width - detailsWidth - 8;
    }

    const auto nameFont = Fonts::getRobotoFont (Fonts::regular, 12.0f);
    g.setFont (nameFont);
    const int space = juce::jmax (0, textRight - textX);
    // A name that does not fit fades out over its last 20 pixels instead of ending in an ellipsis,
    // which is why drawText() below is told not to add one.
    if (nameFont.getStringWidth (filename) > space)
        g.setGradientFill (juce::ColourGradient (textColour, (float) (textX + space - 20), 0.0f, juce::Colours::transparentBlack,
                                                 (float) (textX + space + 1), 0.0f, false));
    else
        g.setColour (textColour);
    g.drawText (filename, textX, 0, space, height, juce::Justification::centredLeft, false);

    if (! isSelected)
    {
        g.setColour (paletteColour (PaletteColourNumber::rowSeparator));
        g.fillRect (0, height - 1, juce::jmax (0, width - 16), 1);
    }
}

//==============================================================================
void TlxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (paletteColour (PaletteColourNumber::windowBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
    g.setColour (juce::Colours::black);
    // Half-pixel offsets put each one-pixel line on whole pixels. The black frame covers the
    // outermost pixel and the second frame the one next to it, so menu content has to start 2
    // pixels in.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, cornerSize, 1.0f);
    g.setColour (paletteColour (PaletteColourNumber::popupInnerFrame));
    g.drawRoundedRectangle (1.5f, 1.5f, (float) width - 3.0f, (float) height - 3.0f, cornerSize, 1.0f);
}

juce::Font TlxLookAndFeel::getPopupMenuFont() { return Fonts::getRobotoFont (Fonts::regular, 15.0f); }

//==============================================================================
void TlxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    auto* extended = dynamic_cast<ExtendedComboBox*> (&box);
    // A plain juce::ComboBox has no style of its own and is drawn as style 0.
    const int style = extended != nullptr ? (int) extended->getStyle() : 0;
    const auto arrowColour = box.findColour (juce::ComboBox::arrowColourId);
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();

    bool drawArrow = true;
    auto colour = arrowColour;
    switch (style)
    {
        case 0:
            g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
            g.fillRoundedRectangle (bounds, 2.0f);
            // Only style 0 treats a transparent black arrow colour as a wish for no arrow, and
            // only here does the arrow fade when the box is disabled.
            drawArrow = arrowColour != juce::Colours::transparentBlack;
            colour = arrowColour.withAlpha (box.isEnabled() ? 1.0f : 0.3f);
            break;
        case 1:
            g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
            g.fillRoundedRectangle (bounds, 2.0f);
            break;
        // Style 2 has no fill, just an outline in the label's outline colour, with the arrow on
        // top.
        case 2:
            g.setColour (box.findColour (juce::Label::outlineColourId));
            g.drawRect (0, 0, width, height, 1);
            break;
        // Any other style paints nothing at all, not even the arrow.
        default: return;
    }

    if (! drawArrow)
        return;
    // The arrow is 7 wide and 5 high. In a box 100 wide it spans 90 to 97, leaving 3 pixels at the
    // right; in a box of 34 or less it leaves 2. The y centres it: a height of 25 gives 10.
    const float x = (float) (width - (width > 34 ? 10 : 9));
    const float y = (float) ((height - 5) / 2);
    juce::Path arrow;
    arrow.addTriangle (x, y, x + 7.0f, y, x + 3.5f, y + 5.0f);
    g.setColour (colour);
    g.fillPath (arrow);
}

juce::Font TlxLookAndFeel::getComboBoxFont (juce::ComboBox&) { return Fonts::getRobotoFont (Fonts::regular, 13.0f); }

juce::Rectangle<int> TlxLookAndFeel::comboBoxTextArea (juce::ComboBox& box)
{
    auto area = box.getLocalBounds();
    // Arrow space is held back in a wide box, or at any width inside a PrefixCombo, unless the
    // arrow colour is transparent black. The reserve is capped at the box's width.
    const bool roomForArrow = isInsidePrefixCombo (box) || box.getWidth() > wideComboBox;
    if (roomForArrow && box.findColour (juce::ComboBox::arrowColourId) != juce::Colours::transparentBlack)
        area.removeFromRight (juce::jmin (comboBoxArrowSpace, area.getWidth()));

    if (auto* extended = dynamic_cast<ExtendedComboBox*> (&box))
    {
        const int inset = extended->getTextInset();
        // The inset counts on both sides: the left edge moves in and the width is then cut once
        // more. From an area 80 wide, an inset of 5 leaves 70 starting at 5. The limits stop a
        // large inset from making the width negative.
        area = area.withTrimmedLeft (juce::jmin (inset, area.getWidth()));
        area.setWidth (juce::jmax (0, area.getWidth() - inset));
    }
    return area;
}

void TlxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setFont (getComboBoxFont (box));
    // An extended box replaces the standard font set above. Its label also takes the box's
    // background colour, because drawLabel() fills the label's area and would otherwise cover the
    // box with another colour.
    if (auto* extended = dynamic_cast<ExtendedComboBox*> (&box))
    {
        label.setColour (juce::Label::textColourId, extended->getTextColour());
        label.setColour (juce::Label::backgroundColourId, box.findColour (juce::ComboBox::backgroundColourId));
        label.setFont (extended->getFont());
    }
    label.setBounds (comboBoxTextArea (box));
}

juce::PopupMenu::Options TlxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Only the row height differs here; position, width and the visible item stay as JUCE chooses
    // them for the box.
    return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label).withStandardItemHeight (comboPopupItemHeight);
}

//==============================================================================
void TlxLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto bounds = label.getLocalBounds().toFloat();
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (label.findColour (juce::Label::outlineColourId));
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f), 2.0f, 1.0f);

    const bool editable = label.isEditableOnSingleClick() || label.isEditableOnDoubleClick();
    // During editing a text editor lies over the label and shows the text, so painting it here too
    // would show it twice.
    if (! label.isBeingEdited())
    {
        auto colour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f);
        // An editable ModalLabel is marked with the accent colour. Transparent white is exempt, so
        // a label whose text was hidden that way does not reappear.
        if (dynamic_cast<ModalLabel*> (&label) != nullptr && editable
            && label.findColour (juce::Label::textColourId) != juce::Colours::transparentWhite)
            colour = paletteColour (PaletteColourNumber::accentText);

        auto area = label.getLocalBounds();
        // These are JUCE's default label borders, so a label that still has them is taken as
        // having no border of its own and gets 2 pixels left and right: 60 wide leaves 56 for the
        // text. Any other border is honoured as set.
        if (label.getBorderSize() == juce::BorderSize<int> (1, 5, 1, 5))
            area = { area.getX() + 2, area.getY(), juce::jmax (0, area.getWidth() - 4), area.getHeight() };
        else
            area = label.getBorderSize().subtractedFrom (area);

        g.setColour (colour);
        drawAbbreviatedText (g, label.getText(), area, label.getFont(), label.getJustificationType().getFlags());
    }

    // An editable label gets a square frame on top of the rounded outline, and keeps it while it
    // is being edited.
    if (editable)
    {
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
        g.drawRect (label.getLocalBounds(), 1);
    }
}

//==============================================================================
void TlxLookAndFeel::paintToolbarBackground (juce::Graphics& g, int width, int height, juce::Toolbar& toolbar)
{
    juce::Colour colour;
    // The name is tested first, so a toolbar with this name ignores its own background colour. For
    // the others, transparent black means that no colour was chosen and the palette's is used.
    if (toolbar.getName() == verticalToolbarName)
        colour = paletteColour (PaletteColourNumber::verticalToolbar);
    else if (const auto own = toolbar.findColour (juce::Toolbar::backgroundColourId); own != juce::Colours::transparentBlack)
        colour = own;
    else
        colour = paletteColour (PaletteColourNumber::toolbar);
    g.setColour (colour);
    g.fillRect (0, 0, width, height);
}

//==============================================================================
int TlxLookAndFeel::litLevelMeterSegments (float level) { return juce::roundToInt (level * (float) numLevelMeterSegments); }

juce::Rectangle<float> TlxLookAndFeel::levelMeterSegment (int width, int height, int i)
{
    // The row keeps 3 pixels free at either end and is split into equal slots. A bar fills 80
    // percent of its slot, centred: a slot of 10 gives a bar 8 wide with 1 free on each side.
    const float s = (float) (width - 6) / (float) numLevelMeterSegments;
    return { 3.0f + (float) i * s + 0.1f * s, 3.0f, 0.8f * s, (float) (height - 6) };
}

void TlxLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, cornerSize);

    // The count is rounded and not limited. A level above 1 gives more than there are segments and
    // simply lights them all, and a negative one lights none.
    const int lit = litLevelMeterSegments (level);
    for (int i = 0; i < numLevelMeterSegments; ++i)
    {
        // The last segment is the only one that turns red, and it lights only when the level
        // rounds up to the full count.
        if (i >= lit)
            g.setColour (juce::Colours::darkgrey);
        else
            g.setColour (i == numLevelMeterSegments - 1 ? juce::Colours::red : juce::Colour::fromRGB (50, 255, 0));
        g.fillRect (levelMeterSegment (width, height, i));
    }
}

//==============================================================================
void TlxLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    g.setColour (paletteColour (PaletteColourNumber::windowBackground));
    // The 2 pixels left free on each side are the two frame lines from drawPopupMenuBackground(),
    // which this fill would otherwise erase.
    g.fillRect (2, 2, width - 4, height - 4);

    const float h = (float) height;
    const float cx = (float) width * 0.5f;
    // The sizes depend on the height alone. At a height of 20 the arrow is 12 wide; pointing up,
    // its base lies at 12 and its tip at 6, and pointing down the two are swapped.
    const float half = 0.3f * h;
    const float base = isScrollUpArrow ? 0.6f * h : 0.3f * h;
    const float apex = isScrollUpArrow ? 0.3f * h : 0.6f * h;
    juce::Path arrow;
    arrow.addTriangle (cx - half, base, cx + half, base, cx, apex);
    g.setColour (paletteColour (PaletteColourNumber::popupHighlight));
    g.fillPath (arrow);
}

void TlxLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser, juce::DirectoryContentsDisplayComponent* list,
                                                 juce::FilePreviewComponent* preview, juce::ComboBox* pathBox,
                                                 juce::TextEditor* filenameBox, juce::Button* upButton)
{
    // This is the width between margins of 4 pixels. A browser 608 wide gives 600; a preview then
    // takes the right third, from 404 to 604, and leaves 396 for everything else, with a gap of 4.
    int w = browser.getWidth() - 8;
    const int h = browser.getHeight();

    if (preview != nullptr)
    {
        preview->setBounds (4 + w - w / 3, 0, w / 3, h);
        w -= w / 3 + 4;
    }

    // A missing button counts as width 0, so the path box grows into its place. With 396 available
    // and a button 28 wide, the box ends at 366 and the button starts at 372.
    const int upWidth = upButton != nullptr ? upButton->getWidth() : 0;
    if (pathBox != nullptr)
        pathBox->setBounds (4, 4, w - upWidth - 6, 22);
    if (upButton != nullptr)
        upButton->setTopLeftPosition (w - upWidth + 4, (22 - upButton->getHeight()) / 2 + 4);

    // This is the top of the list and stands in for its bottom when there is no list, so the
    // filename box then moves up below the path row.
    int listBottom = 30;
    // The list arrives as an interface that is not itself a component, so the cast finds the
    // component behind it; a null list fails the cast too.
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
    {
        // The list ends 27 pixels above the bottom of the browser. The filename box starts 4 below
        // that and is 21 high, which leaves 2 pixels free.
        listComponent->setBounds (4, 30, w, h - 57);
        listBottom = listComponent->getBottom();
    }
    if (filenameBox != nullptr)
        filenameBox->setBounds (64, listBottom + 4, w - 60, 21);
}

//==============================================================================
void TlxLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float minPos, float maxPos,
                                       const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The order matters: the track fill goes over the background and the thumb line over both.
    drawLinearSliderBackground (g, x, y, width, height, pos, minPos, maxPos, style, slider);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    const int p = (int) pos;
    // A horizontal track is filled from the left up to the thumb: with x at 0, position 50 fills
    // from 1 to 49, and the thumb line takes the next pixel. A vertical one is filled from the
    // thumb down, because y grows downwards while the value falls. The limits prevent negative
    // sizes near the ends.
    if (slider.isHorizontal())
        g.fillRect (x + 1, y + 1, juce::jmax (0, p - 2), juce::jmax (0, height - 2));
    else
        g.fillRect (x + 1, y + p + 1, juce::jmax (0, width - 2), juce::jmax (0, height - p - 2));

    drawLinearSliderThumb (g, x, y, width, height, pos, minPos, maxPos, style, slider);
}

void TlxLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                 const juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (x, y, width, height);
}

void TlxLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int, int, int, int, float pos, float, float, const juce::Slider::SliderStyle,
                                            juce::Slider& slider)
{
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    const float line = pos - 1.0f;
    if (slider.isHorizontal())
        g.fillRect (line, 2.0f, 1.0f, (float) slider.getHeight() - 2.0f);
    else
        g.fillRect (2.0f, line, (float) slider.getWidth() - 2.0f, 1.0f);
}

// Returns a new label that the slider takes over and deletes. The colours for editing are the same
// as the normal ones, so the text does not change its look when it is clicked.
juce::Label* TlxLookAndFeel::createSliderTextBox (juce::Slider&)
{
    auto* label = new juce::Label ("sliderLabel", {});
    label->setFont (Fonts::getRobotoFont (Fonts::medium, 10.0f));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    label->setJustificationType (juce::Justification::centredRight);
    return label;
}

//==============================================================================
juce::PopupMenu::Options makePopupMenuOptions (const juce::Component* target, int itemThatMustBeVisible)
{
    // Without a target the area is an empty rectangle at the mouse pointer, so the menu opens
    // there with a fixed minimum width. With one, the menu is at least as wide as the target.
    // Either way it keeps to a single column.
    const auto area =
        target != nullptr ? target->getScreenBounds() : juce::Rectangle<int>().withPosition (juce::Desktop::getMousePosition());
    return juce::PopupMenu::Options()
        .withTargetScreenArea (area)
        .withItemThatMustBeVisible (itemThatMustBeVisible)
        .withMinimumWidth (target != nullptr ? area.getWidth() : popupMinimumWidthAtMouse)
        .withMaximumNumColumns (1)
        .withStandardItemHeight (comboPopupItemHeight);
}

juce::PopupMenu::Options NonScaledComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // Passing the selected id makes the menu open with that item in view. The box is used only for
    // its screen area and is not set as the menu's target component.
    return makePopupMenuOptions (&box, box.getSelectedId());
}

juce::Rectangle<int> SquaredScrollbarLookAndFeel::thumbArea (int width, int height, bool vertical, int thumbStart, int thumbSize)
{
    // The inset is 4 pixels but shrinks on a thin bar so that 4 pixels of thumb remain: a bar 16
    // wide gets 4 and a thumb 8 wide, one 10 wide gets 3 and a thumb 4 wide. At 4 or less there is
    // no inset.
    const int insetX = juce::jmax (0, juce::jmin (4, (width - 4) / 2));
    const int insetY = juce::jmax (0, juce::jmin (4, (height - 4) / 2));
    if (vertical)
        return { insetX, thumbStart + insetY, juce::jmax (0, width - 2 * insetX), juce::jmax (0, thumbSize - 2 * insetY) };
    return { thumbStart + insetX, insetY, juce::jmax (0, thumbSize - 2 * insetX), juce::jmax (0, height - 2 * insetY) };
}

void SquaredScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                                                 int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (paletteColour (PaletteColourNumber::squaredTrack));
    g.fillRect (x, y, width, height);
    g.setColour (paletteColour (PaletteColourNumber::controlDark));
    // thumbArea() works from a corner at zero, so its result is moved to the bar's position
    // afterwards.
    g.fillRoundedRectangle (thumbArea (width, height, vertical, thumbStart, thumbSize).translated (x, y).toFloat(), 1.0f);
    g.setColour (juce::Colours::black);
    if (vertical)
        g.fillRect (x, y, 1, height);
    else
        g.fillRect (x, y, width, 1);
}

void SquaredScrollbarLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float minPos,
                                                    float maxPos, const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // No fill runs up to the thumb here, unlike in TlxLookAndFeel; the value shows only in where
    // the thumb stands against the wedge.
    drawLinearSliderBackground (g, x, y, width, height, pos, minPos, maxPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, pos, minPos, maxPos, style, slider);
}

void SquaredScrollbarLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                              const juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (x, y, width, height);

    // The wedge lies 4 pixels inside the area and reaches its full height at the right-hand side.
    const auto inner = juce::Rectangle<int> (x, y, width, height).reduced (4).toFloat();
    juce::Path wedge;
    if (slider.isHorizontal())
        wedge.addTriangle (inner.getBottomLeft(), inner.getBottomRight(), inner.getTopRight());
    else
        wedge.addTriangle (inner.getBottomRight(), inner.getBottomLeft(), inner.getTopRight());
    g.setColour (paletteColour (PaletteColourNumber::controlDark).darker (0.5f));
    g.fillPath (wedge);

    g.setColour (juce::Colours::black);
    g.fillRect (x, y, width, 1);
    g.fillRect (x, y, 1, height);
}

void SquaredScrollbarLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                         const juce::Slider::SliderStyle, juce::Slider& slider)
{
    const double length = slider.getMaximum() - slider.getMinimum();
    // A slider whose minimum equals its maximum would divide by zero, so its thumb rests at 0: the
    // left end, or the bottom when vertical.
    const float p = length != 0.0 ? juce::jlimit (0.0f, 1.0f, (float) (slider.getValue() / length)) : 0.0f;

    juce::Path thumb;
    if (slider.isHorizontal())
    {
        // The thumb is 8 wide, and the 9 taken off the width keeps it and its shadow inside. A
        // slider 109 wide gives it a travel of 100, so 0.25 puts its left corner at 25.
        const float tx = (float) (width - 9) * p;
        thumb.addTriangle (tx, (float) y + 5.0f, tx + 8.0f, (float) y + 5.0f, tx + 4.0f, (float) (y + height - 1));
    }
    else
    {
        // The fraction is turned round because y grows downwards: at a height of 109, 0.25 puts
        // the top corner at 75 and 1 puts it at 0.
        const float ty = (float) (height - 9) * (1.0f - p);
        thumb.addTriangle ((float) x + 5.0f, ty, (float) x + 5.0f, ty + 8.0f, (float) (x + width - 1), ty + 4.0f);
    }

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    g.setColour (thumbColour);
    // The same shape is painted three times: shifted by one pixel as a shadow, then as a dark body
    // over it, and last as an outline in the shadow's colour.
    g.fillPath (thumb, juce::AffineTransform::translation (1.0f, 1.0f));
    g.setColour (paletteColour (PaletteColourNumber::controlDark));
    g.fillPath (thumb);
    g.setColour (thumbColour);
    g.strokePath (thumb, juce::PathStrokeType (1.0f));
}

//==============================================================================
void TlxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                        bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String& shortcutText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    const int width = area.getWidth(), height = area.getHeight();
    // A separator returns before the transparency layer below is opened, so no layer is left
    // without its end.
    if (isSeparator)
    {
        g.setColour (paletteColour (PaletteColourNumber::popupInnerFrame));
        g.fillRect (2, height / 2, juce::jmax (0, width - 4), 1);
        return;
    }

    // An inactive item is composed whole at 0.3: every colour set below would undo a plain
    // opacity.
    if (! isActive)
        g.beginTransparencyLayer (0.3f);

    // An item's own colour replaces white, but the highlight colour chosen below replaces both, so
    // text stays readable on the highlight bar.
    auto colour = textColour != nullptr ? *textColour : juce::Colours::white;
    if (isHighlighted)
    {
        g.setColour (paletteColour (PaletteColourNumber::popupHighlight));
        g.fillRect (area.getX() + 2, area.getY() + 1, juce::jmax (0, width - 4), juce::jmax (0, height - 2));
        colour = paletteColour (PaletteColourNumber::popupHighlightText);
    }

    const auto font = getPopupMenuFont();
    // The left column is 1.25 times the height, whether or not there is an icon, so the texts of
    // all items line up. A row 24 high has its text at 30 and allows an icon of up to 26 by 22.
    const int l = height * 5 / 4;
    // The icon and the tick share the same column, so a ticked item that has an icon shows only
    // the icon. Small icons keep their size, as they may be reduced but not enlarged.
    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 1.0f, (float) (l - 4), (float) (height - 2)),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
        if (const auto tick = loadGraphic ("shared/combo-check"); tick.isValid())
            g.drawImageAt (tick, (int) font.getAscent(), (height - tick.getHeight()) / 2);

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, l, 0, width - l - 4, height, juce::Justification::centredLeft, 1);

    if (shortcutText.isNotEmpty())
    {
        // The shortcut is set at 80 percent of the font height and in a darker shade of the text
        // colour, so it follows the highlight as well.
        g.setFont (font.withHeight (font.getHeight() * 0.8f));
        g.setColour (colour.darker (0.4f));
        g.drawText (shortcutText, l, 0, width - l - 8, height, juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        const float arrowH = 0.6f * font.getAscent();
        const float x = (float) width - height * 0.6f;
        juce::Path arrow;
        arrow.addTriangle (x, (float) height * 0.5f - arrowH * 0.5f, x, (float) height * 0.5f + arrowH * 0.5f, x + arrowH * 0.6f,
                           (float) height * 0.5f);
        g.setColour (colour);
        g.fillPath (arrow);
    }

    // This must mirror the condition that opened the layer; a return added in between would leave
    // the layer open for whatever is painted next.
    if (! isActive)
        g.endTransparencyLayer();
}

juce::AttributedString TlxLookAndFeel::createFileChooserHeaderText (const juce::String& title, const juce::String& instructions)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    const auto colour = findColour (juce::FileChooserDialogBox::titleTextColourId);
    // The blank line belongs to the title and is added only if instructions follow, so a title on
    // its own is not pushed up by empty lines.
    s.append (title + (instructions.isNotEmpty() ? "\n\n" : ""), Fonts::getRobotoFont (Fonts::light, 18.0f), colour);
    if (instructions.isNotEmpty())
        s.append (instructions, Fonts::getRobotoFont (Fonts::regular, 15.0f), colour);
    return s;
}

juce::Button* TlxLookAndFeel::createFileBrowserGoUpButton()
{
    auto* button = new juce::ImageButton ("up");
    const auto normal = loadGraphic ("filebrowser/up-directory");
    const auto hover = loadGraphic ("filebrowser/up-directory-hover");
    // The button takes the size of the normal image, and layoutFileBrowserComponent() later reads
    // its width to place the path box. When pressed it shows the hover image under a
    // half-transparent white overlay.
    button->setImages (true, true, true, normal, 1.0f, juce::Colours::transparentBlack, hover, 1.0f, juce::Colours::transparentBlack, hover,
                       1.0f, juce::Colours::white.withAlpha (0.5f));
    return button;
}

//==============================================================================
juce::Range<int> TlxLookAndFeel::titleBarContentRange (int w, int titleSpaceX, int titleSpaceW, int contentWidth)
{
    // Content wider than the title space is cut to it. It is then centred on the whole bar, not on
    // the space, and pushed back inside if it overlaps an end. With a bar of 400 and a space from
    // 10 to 310, content 100 wide lies at 150 to 250, while content 260 wide would start at 70 and
    // is moved to 50.
    const int width = juce::jmax (0, juce::jmin (titleSpaceW, contentWidth));
    int x = juce::jmax (titleSpaceX, (w - width) / 2);
    if (x + width > titleSpaceX + titleSpaceW)
        x = titleSpaceX + titleSpaceW - width;
    return { x, x + width };
}

void TlxLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int titleSpaceX,
                                                 int titleSpaceW, const juce::Image* icon, bool)
{
    if (w <= 0 || h <= 0)
        return;

    if (auto* withButton = dynamic_cast<WindowWithAlwaysOnTopButton*> (&window))
    {
        if (auto* button = withButton->getAlwaysOnTopButton(); button != nullptr && button->isVisible())
        {
            // The button sits beside the framework's buttons, on their side of the bar.
            const int room = button->getWidth() + 2;
            // A button in the left half pushes the start of the title space along; on either side
            // the space loses the button's width plus 2. A hidden button takes up no room.
            if (button->getBounds().getCentreX() < w / 2)
                titleSpaceX += room;
            titleSpaceW = juce::jmax (0, titleSpaceW - room);
        }
    }

    const bool isActive = window.isActiveWindow();
    const juce::Font font ((float) h * 0.65f, juce::Font::bold);

    constexpr int iconGap = 4;
    int iconW = 0, iconH = 0;
    if (icon != nullptr && icon->isValid())
    {
        // The icon is scaled to the text height with its proportions kept: 64 by 32 at a height of
        // 20 becomes 40 by 20. The validity test before this also rules out a division by zero.
        iconH = (int) font.getHeight();
        iconW = icon->getWidth() * iconH / icon->getHeight();
    }
    const int iconSpace = iconW > 0 ? iconW + iconGap : 0;

    // The icon, its gap and the name are measured and centred as one block; the text then gets
    // what the icon leaves of it.
    const auto span = titleBarContentRange (w, titleSpaceX, titleSpaceW, font.getStringWidth (window.getName()) + iconSpace);
    int textX = span.getStart();
    int textW = span.getLength();

    if (iconW > 0)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconSpace;
        textW = juce::jmax (0, textW - iconSpace);
    }

    // A colour set on the window itself is used whether or not the window is active. Otherwise the
    // text contrasts with the background, more weakly while the window is inactive.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (window.getBackgroundColour().contrasting (isActive ? 0.7f : 0.4f));
    g.setFont (font);
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* TlxLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Only the close button gets its own images here; the other types are left to the base class.
    // The caller takes over the new button.
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        const auto down = TouchWidgetImages::getCloseButtonDown();
        const auto normal = TouchWidgetImages::getCloseButton();
        return new ImageTextButton (0, &down, &normal, {});
    }
    return TlxSimpleLookAndFeel::createDocumentWindowButton (buttonType);
}

void TlxLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int w, int h, juce::Button* minimise,
                                                    juce::Button* maximise, juce::Button* close, bool onLeft)
{
    constexpr int size = 15;
    const int top = y + (h - size) / 2;

    // On the left the order is close, minimise, maximise, at x + 4, x + 19 and x + 34. A button
    // that is missing leaves no hole, as the next one moves into its place.
    if (onLeft)
    {
        if (close != nullptr)
            close->setBounds (x + 4, top, size, size);
        int pos = close != nullptr ? x + 19 : x + 4;
        if (minimise != nullptr)
        {
            minimise->setBounds (pos, top, size, size);
            pos += size;
        }
        if (maximise != nullptr)
            maximise->setBounds (pos, top, size, size);
        return;
    }

    if (close != nullptr)
        close->setBounds (x + w - 18, top, size, size);
    // On the right the row is built from the edge inwards: close at 18 from the right end,
    // maximise at 36 and minimise at 51. Without a close button the row starts at 18.
    int pos = close != nullptr ? x + w - 36 : x + w - 18;
    if (maximise != nullptr)
    {
        maximise->setBounds (pos, top, size, size);
        pos -= size;
    }
    if (minimise != nullptr)
        minimise->setBounds (pos, top, size, size);
}

//==============================================================================
void TlxLookAndFeel::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width, int height)
{
    // The box takes three quarters of the height and is centred in a square at the left: a header
    // 20 high gets a box of 15 inset by 2.5, and the name starts at 22.
    const float side = (float) height * 0.75f;
    const float inset = ((float) height - side) * 0.5f;
    drawTreeviewPlusMinusBox (g, { inset, inset, side, side }, juce::Colours::white, isOpen, false);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
    g.drawText (name, height + 2, 0, width - height - 6, height, juce::Justification::centredLeft, true);
}

void TlxLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& component)
{
    g.setColour (juce::Colours::white.withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    // The height is capped at 24 for the font, so the label of a tall property does not grow
    // beyond 15.6.
    g.setFont ((float) juce::jmin (height, 24) * 0.65f);
    const auto content = getPropertyComponentContentPosition (component);
    // The name gets the space to the left of the property's content, from 3 up to 2 pixels before
    // it, and is vertically aligned with it.
    g.drawFittedText (component.getName(), 3, content.getY(), content.getX() - 5, content.getHeight(), juce::Justification::centredLeft, 2);
}
