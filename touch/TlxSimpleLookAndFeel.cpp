/*
 * Draws JUCE's standard widgets in one flat style, from scroll bars and buttons to alerts, menus,
 * sliders, tables and progress bars. The framework calls the overrides with sizes and states.
 * Colours come mostly from numbered palette entries or from colour ids registered in the
 * constructor, and a single widget can override the latter. Text is set in fonts fetched through
 * one helper, while getTypefaceForFont covers a missing system sans-serif. The drawing overrides
 * keep no state of their own, so what they show follows from their arguments and the widget, plus
 * the clock for the moving stripes of the progress bar.
 */
#include "touch/TlxSimpleLookAndFeel.h"

#include "touch/Fonts.h"
#include "touch/PaletteColours.h"

namespace
{
constexpr auto defaultSansSerifName = "Arial";

bool systemHasFamily (const juce::String& family)
{
    // The list is fetched once, at the first call, because searching the system's fonts is slow; a
    // font installed later is not noticed while the program runs.
    static const auto names = juce::Font::findAllTypefaceNames();
    return names.contains (family);
}

juce::Font roboto (int style, float height) { return Fonts::getRobotoFont (style, height); }

constexpr juce::uint32 labelText = 0xff202020;
constexpr juce::uint32 tipBackground = 0xfffcf9eb; // tooltips and bubbles
} // namespace

// These colours are built while the library loads and take no tint, so every instance shares the
// same neutral values. The drawing code below uses some of them directly, so changing a colour id
// does not change those parts.
const juce::Colour TlxSimpleLookAndFeel::buttonColour = getPaletteColour (PaletteColourNumber::buttonFace);
const juce::Colour TlxSimpleLookAndFeel::buttonOnColour = getPaletteColour (PaletteColourNumber::pale);
const juce::Colour TlxSimpleLookAndFeel::alertBackground = getPaletteColour (PaletteColourNumber::alertBackground);
const juce::Colour TlxSimpleLookAndFeel::alertText = getPaletteColour (PaletteColourNumber::alertText);
const juce::Colour TlxSimpleLookAndFeel::alertFrame = getPaletteColour (PaletteColourNumber::alertFrame);
const juce::Colour TlxSimpleLookAndFeel::tableHeaderBackground (66, 67, 71);

TlxSimpleLookAndFeel::TlxSimpleLookAndFeel()
{
    // Fonts that ask for the default sans-serif now resolve to this name, which getTypefaceForFont
    // checks for.
    setDefaultSansSerifTypefaceName (defaultSansSerifName);

    setColour (juce::TextButton::textColourOnId, juce::Colours::lightgrey);
    setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    setColour (juce::TextButton::buttonColourId, buttonColour);
    setColour (juce::TextButton::buttonOnColourId, buttonOnColour);
    setColour (juce::CaretComponent::caretColourId, juce::Colours::lightgrey);
    // Transparent outlines mean that drawTextEditorOutline shows nothing until an editor is given
    // an outline colour of its own.
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextEditor::highlightColourId, juce::Colours::grey);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentWhite);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::textColourId, juce::Colour (labelText));
    setColour (juce::Label::textColourId, juce::Colour (labelText));
    setColour (juce::AlertWindow::textColourId, alertText);
    setColour (juce::AlertWindow::backgroundColourId, alertBackground);
}

juce::Typeface::Ptr TlxSimpleLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    // A font can carry either the framework's placeholder name or the real family name, so both
    // count as a request for the default.
    const auto wantsDefaultSans = name == juce::Font::getDefaultSansSerifFontName() || name == defaultSansSerifName;

    if (wantsDefaultSans && ! systemHasFamily (defaultSansSerifName))
        return Fonts::getSansSerifStandIn (font.isBold(), font.isItalic());

    return juce::LookAndFeel_V2::getTypefaceForFont (font);
}

//==============================================================================
void TlxSimpleLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar&, int width, int height, int buttonDirection, bool, bool,
                                                bool isDown)
{
    g.setColour (paletteColour (PaletteColourNumber::controlDark));
    g.fillRect (0, 0, width, height);

    const auto w = (float) width;
    const auto h = (float) height;
    juce::Path triangle;
    // The directions are 0 up, 1 right, 2 down and 3 left. The corners are fractions of the
    // button's size, so the arrow scales with it: in a 12 by 12 button the upward tip is at (6,
    // 2.4).
    switch (buttonDirection)
    {
        case 0: triangle.addTriangle (0.5f * w, 0.2f * h, 0.1f * w, 0.7f * h, 0.9f * w, 0.7f * h); break;
        case 1: triangle.addTriangle (0.8f * w, 0.5f * h, 0.3f * w, 0.1f * h, 0.3f * w, 0.9f * h); break;
        case 2: triangle.addTriangle (0.5f * w, 0.8f * h, 0.1f * w, 0.3f * h, 0.9f * w, 0.3f * h); break;
        default: triangle.addTriangle (0.2f * w, 0.5f * h, 0.7f * w, 0.1f * h, 0.7f * w, 0.9f * h); break;
    }

    const auto colour = paletteColour (PaletteColourNumber::controlLight);
    g.setColour (isDown ? colour.contrasting (0.2f) : colour);
    g.fillPath (triangle);
}

void TlxSimpleLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                          bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    g.setColour (paletteColour (PaletteColourNumber::controlDark));
    g.fillRect (x, y, width, height);

    // A size of zero means that there is nothing to scroll, so the bare track stays.
    if (thumbSize <= 0)
        return;

    // The gradient runs across the bar, not along it, so the shading does not depend on where the
    // thumb is.
    const auto end = isScrollbarVertical ? juce::Point<float> ((float) width, 0.0f) : juce::Point<float> (0.0f, (float) height);
    g.setGradientFill (juce::ColourGradient (paletteColour (PaletteColourNumber::controlLight), (float) x, (float) y,
                                             paletteColour (PaletteColourNumber::controlMid), end.x, end.y, false));

    // The thumb is inset from the track: in a vertical bar 12 wide, a thumb of size 30 is drawn 8
    // wide and 28 long. A horizontal one keeps 1 pixel free above and 2 below.
    const auto thumb =
        isScrollbarVertical
            ? juce::Rectangle<float> ((float) x + 2.0f, (float) thumbStartPosition + 1.0f, (float) width - 4.0f, (float) thumbSize - 2.0f)
            : juce::Rectangle<float> ((float) thumbStartPosition + 1.0f, (float) y + 1.0f, (float) thumbSize - 2.0f, (float) height - 3.0f);
    // A thumb of 1 or 2 pixels has no length left after the inset.
    if (! thumb.isEmpty())
        g.fillRoundedRectangle (thumb, 2.0f);
}

// The minimum thumb length, the bar width and the button size agree, which makes the end buttons
// square.
int TlxSimpleLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar&) { return 12; }
int TlxSimpleLookAndFeel::getDefaultScrollbarWidth() { return 12; }
int TlxSimpleLookAndFeel::getScrollbarButtonSize (juce::ScrollBar&) { return 12; }
// Empty on purpose of effect: alerts open without the system sound that the base class would play.
void TlxSimpleLookAndFeel::playAlertSound() {}

//==============================================================================
void TlxSimpleLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool isDown)
{
    // The colour passed in is ignored. Looking the id up on the button respects a colour set on
    // that button or its parents.
    auto fill = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    if (isDown)
        fill = fill.brighter (0.1f);

    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 4.0f);

    g.setColour (buttonColour);
    // The half-pixel offset centres the one-pixel line on whole pixels, which keeps it sharp. Its
    // colour is the plain button colour, so it blends in with a default button that is off and
    // shows up when the fill differs.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f), 3.0f, 1.0f);
}

juce::Font TlxSimpleLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text grows with the button up to a limit: a height of 20 gives 11.5, and from 25 upwards
    // it stays at 14.5.
    return roboto (Fonts::regular, juce::jmin (0.6f * (float) buttonHeight, 15.0f) - 0.5f);
}

void TlxSimpleLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.darker (0.4f);

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

void TlxSimpleLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    // The box is a little taller than the text and centred vertically: a button 20 high has a font
    // height of 15, a box of 16.5 and a top margin of 1.75.
    const auto fontHeight = juce::jmin (0.75f * (float) button.getHeight(), 15.0f);
    const auto tick = 1.1f * fontHeight;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tick) * 0.5f, tick, tick, button.getToggleState(), button.isEnabled(),
                 isHighlighted, isDown);

    // The text starts 8 pixels after the box's width, 4 of which are the box's left margin. Taking
    // off 10 leaves 2 pixels free at the right edge.
    const auto textWidth = (int) ((float) button.getWidth() - tick - 10.0f);
    if (textWidth <= 0)
        return;

    auto colour = button.findColour (juce::ToggleButton::textColourId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (roboto (Fonts::regular, fontHeight - 0.5f));
    g.drawFittedText (button.getButtonText(), (int) (tick + 8.0f), 0, textWidth, button.getHeight(), juce::Justification::centredLeft, 10);
}

void TlxSimpleLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                                        bool isEnabled, bool, bool)
{
    // The box is 3 pixels smaller than the space given. Most of the free width is on the right,
    // where the end of the thick tick stroke sticks out.
    const juce::Rectangle<float> box (x + 0.5f, y + 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f));
    g.setColour (juce::Colours::grey.brighter (0.2f));

    if (! ticked)
    {
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
        return;
    }

    // Limiting the corner to half the shorter side keeps the curves of a tiny box from
    // overlapping.
    const auto corner = juce::jmin (2.0f, 0.5f * juce::jmin (box.getWidth(), box.getHeight()));
    juce::Path outline;
    outline.addRoundedRectangle (box.getX(), box.getY(), box.getWidth(), box.getHeight(), corner, 0.45f * corner);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    juce::Path tickPath;
    // The tick is set in fractions of the box: in a box 19 pixels square it runs from about (6, 9)
    // down to (9.5, 11.5) and up to (19, 1) at the right edge.
    tickPath.startNewSubPath (box.getX() + 0.3158f * box.getWidth(), box.getY() + 0.4737f * box.getHeight());
    tickPath.lineTo (box.getX() + 0.5f * box.getWidth(), box.getY() + 0.6053f * box.getHeight());
    tickPath.lineTo (box.getX() + 1.0f * box.getWidth(), box.getY() + 0.0526f * box.getHeight());
    g.setColour (isEnabled ? juce::Colours::red.darker (0.4f) : juce::Colours::grey);
    g.strokePath (tickPath, juce::PathStrokeType (3.0f));
}

//==============================================================================
void TlxSimpleLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // Focus in a child component counts too. A read-only editor keeps the normal outline, as
    // typing there has no effect.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height);
}

void TlxSimpleLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&,
                                       const juce::Rectangle<float>& body)
{
    g.setColour (juce::Colour (tipBackground));
    // The tip's position is ignored: the bubble is a plain rectangle without an arrow.
    g.fillRect (body);
    g.setColour (juce::Colours::black);
    g.drawRect (body, 1.0f);
}

//==============================================================================
void TlxSimpleLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                         juce::TextLayout& textLayout)
{
    // The alert window is taken apart here, so that the panel can also be drawn from plain values
    // without a window. The outline colour is looked up on the window and can therefore differ
    // from one alert to another.
    drawAlertPanel (g, alert.getLocalBounds(), alert.getAlertType(), alert.getNumButtons(), alert.getNumCustomComponents(), textArea,
                    textLayout, alert.findColour (juce::AlertWindow::outlineColourId));
}

void TlxSimpleLookAndFeel::drawAlertPanel (juce::Graphics& g, juce::Rectangle<int> bounds, juce::MessageBoxIconType icon, int numButtons,
                                           int numCustomComponents, juce::Rectangle<int> textArea, juce::TextLayout& textLayout,
                                           juce::Colour outlineColour)
{
    // Painted first over everything; what the panel leaves uncovered becomes the frame.
    g.fillAll (alertFrame);

    // The panel starts 2 pixels down, so a margin of 48 leaves a strip of 46 pixels in the frame
    // colour for the buttons. Without buttons the bottom edge is 2 pixels, like the others.
    const auto margin = numButtons > 0 ? 48 : 4;
    g.setColour (alertBackground);
    g.fillRoundedRectangle ((float) bounds.getX() + 2.0f, (float) bounds.getY() + 2.0f, (float) juce::jmax (0, bounds.getWidth() - 4),
                            (float) juce::jmax (0, bounds.getHeight() - margin), 2.0f);

    const auto hasIcon = icon != juce::MessageBoxIconType::NoIcon;
    // The icon is at most 67 pixels, and smaller in windows under 50 high. With custom components
    // or more than two buttons it is also tied to the text, so that it stays out of the rows
    // below: text 10 high allows 60.
    auto iconSize = hasIcon ? juce::jmin (bounds.getHeight() + 17, 67) : 0;
    if (numCustomComponents > 0 || numButtons > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    if (hasIcon && iconSize > 0)
        drawAlertIcon (g, icon, juce::Rectangle<float> (16.0f, 16.0f, (float) iconSize, (float) iconSize));

    // The icon ends at 16 + 67 = 83 pixels at most, so a shift of 90 clears it.
    textLayout.draw (g, textArea.translated (hasIcon ? 90 : 0, 0).toFloat());

    g.setColour (outlineColour);
    // Drawn last, so that neither the panel nor the icon covers the outline.
    g.drawRect (bounds, 1);
}

void TlxSimpleLookAndFeel::drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
{
    const auto s = area.getWidth();
    // The margin is also the width of the outline, half of which falls outside the shape, so the
    // stroke stays within the area. A size of 67 gives a margin of 6 and a shape 55 wide.
    const auto m = s > 40.0f ? 6.0f : (s > 20.0f ? 3.0f : 2.0f);
    const auto side = juce::jmax (0.0f, s - 2.0f * m);
    const auto shape = juce::Rectangle<float> (side, side).withCentre (area.getCentre());

    juce::Path path;
    juce::Colour colour;
    juce::String glyph;
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        juce::Path triangle;
        triangle.addTriangle (shape.getCentreX(), shape.getY(), shape.getRight(), shape.getBottom(), shape.getX(), shape.getBottom());
        path = triangle.createPathWithRoundedCorners (s > 40.0f ? 5.0f : (s > 20.0f ? 3.0f : 2.0f));
        colour = juce::Colour (0xffff5a59);
        glyph = "!";
    }
    else
    {
        path.addEllipse (shape);
        // Any type other than a warning or a question gets the information look.
        colour = type == juce::MessageBoxIconType::QuestionIcon ? juce::Colour (0xffffa800) : juce::Colour (0xff6ab2c9);
        glyph = type == juce::MessageBoxIconType::QuestionIcon ? "?" : "i";
    }

    g.setColour (colour);
    g.fillPath (path);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.strokePath (path, juce::PathStrokeType (m));

    g.setFont (roboto (Fonts::bold, 0.9f * side));
    const auto glyphArea = shape.toNearestInt();
    // On small icons, a black copy one pixel higher gives the white glyph an edge to stand out
    // against.
    if (s < 20.0f)
    {
        g.setColour (juce::Colours::black);
        g.drawText (glyph, glyphArea.translated (0, -1), juce::Justification::centred, false);
    }
    g.setColour (juce::Colours::white);
    g.drawText (glyph, glyphArea, juce::Justification::centred, false);
}

juce::Font TlxSimpleLookAndFeel::getAlertWindowTitleFont() { return roboto (Fonts::bold, 21.5f); }
juce::Font TlxSimpleLookAndFeel::getAlertWindowMessageFont() { return roboto (Fonts::regular, 14.5f); }
juce::Font TlxSimpleLookAndFeel::getAlertWindowFont() { return roboto (Fonts::regular, 11.5f); }

//==============================================================================
void TlxSimpleLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void TlxSimpleLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                              bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                              const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                              const juce::Colour* textColour)
{
    const auto x = (float) area.getX();
    const auto width = area.getWidth();
    const auto height = area.getHeight();

    // A dark line with a light one directly below it looks like a groove. A separator has no text,
    // so the rest is skipped.
    if (isSeparator)
    {
        const auto y = (float) area.getY() + (float) height * 0.5f;
        g.setColour (juce::Colours::black.withAlpha (0.2f));
        g.drawLine (x + 5.5f, y, x + (float) width - 5.5f, y);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawLine (x + 5.5f, y + 1.0f, x + (float) width - 5.5f, y + 1.0f);
        return;
    }

    // An item's own colour takes precedence over the menu's, and the highlight colour replaces
    // both.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        g.setColour (paletteColour (PaletteColourNumber::menuHighlight));
        g.fillRect (area.getX() + 1, area.getY() + 1, width - 2, height - 2);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // The text, tick, shortcut and arrow take the opacity from the colour, while the icon needs it
    // as an argument.
    const auto opacity = isActive ? 1.0f : 0.3f;
    colour = colour.withMultipliedAlpha (opacity);

    auto font = getPopupMenuFont();
    // Leaves some room above and below the text: an item 13 high limits the font to 10.
    if (font.getHeight() > (float) height / 1.3f)
        font.setHeight ((float) height / 1.3f);

    // The column is reserved even without an icon or tick, so that the texts of all items line up.
    // An item 20 high has a column of 25.
    const auto iconWidth = height * 5 / 4;
    const auto iconArea = juce::Rectangle<int> (area.getX() + 2, area.getY() + 1, iconWidth - 4, height - 2).toFloat();
    // The icon and the tick share this space, so a ticked item with an icon shows the icon alone.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, opacity);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.setColour (colour);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, area.getX() + iconWidth, area.getY(), width - iconWidth - 4, height, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is set smaller and slightly narrower, and ends 8 pixels before the right
        // edge. It shares its area with the item text, so the menu has to be wide enough for both.
        auto shortcutFont = font.withHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, area.getX() + iconWidth, area.getY(), width - iconWidth - 8, height, juce::Justification::centredRight,
                    true);
    }

    if (hasSubMenu)
    {
        // The arrow's size follows the font and its place follows the item's height: at a height
        // of 20 with a font of 14.5 it is 8.7 high and 5.2 wide, and starts 12 pixels before the
        // right edge. It is filled with the text colour set above.
        const auto arrowHeight = 0.6f * font.getHeight();
        const auto arrowWidth = 0.36f * font.getHeight();
        const auto ax = x + (float) width - 0.6f * (float) height;
        const auto cy = (float) area.getY() + (float) height * 0.5f;
        juce::Path arrow;
        arrow.addTriangle (ax, cy - arrowHeight * 0.5f, ax + arrowWidth, cy, ax, cy + arrowHeight * 0.5f);
        g.fillPath (arrow);
    }
}

void TlxSimpleLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().withHeight (13.0f));
    g.setColour (juce::Colours::lightgrey);
    // The width leaves 12 pixels free on the right, and the text sits at the bottom, close to the
    // items it introduces.
    g.drawFittedText (sectionName, area.getX() + 4, area.getY(), area.getWidth() - 16, area.getHeight(), juce::Justification::bottomLeft,
                      1);
}

juce::Font TlxSimpleLookAndFeel::getPopupMenuFont() { return roboto (Fonts::bold, 14.5f); }

void TlxSimpleLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    g.setColour (paletteColour (PaletteColourNumber::toolbar));
    g.fillRect (0, 0, width, height);
}

int TlxSimpleLookAndFeel::getDefaultMenuBarHeight() { return 20; }

void TlxSimpleLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                            bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    // A disabled menu bar gives no response to the mouse. The title of an open menu stays marked
    // after the mouse has moved away into the menu.
    if (menuBar.isEnabled() && (isMenuOpen || isMouseOverItem))
    {
        g.setColour (paletteColour (PaletteColourNumber::toolbar).darker (0.15f));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (menuBar.isEnabled() ? juce::Colours::black : juce::Colours::black.withAlpha (0.5f));
    g.setFont (roboto (Fonts::regular, 12.5f));
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

//==============================================================================
juce::Font TlxSimpleLookAndFeel::getComboBoxFont (juce::ComboBox&) { return roboto (Fonts::bold, 11.5f); }

// The combo box takes ownership of the label.
juce::Label* TlxSimpleLookAndFeel::createComboBoxTextBox (juce::ComboBox&) { return new juce::Label(); }

juce::Font TlxSimpleLookAndFeel::getLabelFont (juce::Label& label)
{
    // A side effect of asking for the font: the label is drawn from a cached image from then on,
    // which saves laying out its text at every repaint. Repeating the call on a buffered label
    // changes nothing.
    label.setBufferedToImage (true);
    return roboto (Fonts::regular, 14.5f);
}

//==============================================================================
void TlxSimpleLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                       const juce::Slider::SliderStyle style, juce::Slider&)
{
    // Covers the whole component, including the parts outside the rectangle passed in.
    g.fillAll (juce::Colours::black);
    g.setColour (paletteColour (PaletteColourNumber::controlDark));

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // The track is a wedge that widens towards the maximum, to the right or to the top. It reaches
    // 4 pixels past one end and 11 past the other. For other styles the path stays empty and the
    // fill draws nothing.
    juce::Path track;
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal)
        track.addTriangle (fx - 4.0f, fy + fh - 2.0f, fx + fw + 11.0f, fy + 2.0f, fx + fw + 11.0f, fy + fh - 2.0f);
    else if (style == juce::Slider::LinearVertical || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical)
        track.addTriangle (fx + 2.0f, fy - 4.0f, fx + fw - 2.0f, fy - 4.0f, fx + fw - 2.0f, fy + fh + 11.0f);

    g.fillPath (track);
}

void TlxSimpleLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float, float minSliderPos,
                                                  float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // A slider whose maximum is 0 would divide by zero: its thumb sits at the start.
    const auto maximum = slider.getMaximum();
    const auto ratio = maximum != 0.0 ? (float) (slider.getValue() / maximum) : 0.0f;

    if (style == juce::Slider::LinearHorizontal)
    {
        // The centre moves over the width less the thumb's 9 pixels, so the thumb stays inside at
        // both ends: a width of 109 at a ratio of 0.25 puts it 29.5 pixels from x.
        const auto cx = (float) x + (float) (width - 9) * ratio + 4.5f;
        juce::Path thumb;
        thumb.addTriangle (cx - 4.5f, (float) y + 1.0f, cx + 4.5f, (float) y + 1.0f, cx, (float) y + 8.0f);
        g.setColour (paletteColour (PaletteColourNumber::controlLight));
        g.fillPath (thumb);
    }
    else if (style == juce::Slider::LinearVertical)
    {
        // Pixel rows count downwards, so the ratio is inverted to put the maximum at the top.
        const auto cy = (float) y + (float) (height - 9) * (1.0f - ratio) + 4.5f;
        juce::Path thumb;
        thumb.addTriangle ((float) x + 1.0f, cy - 4.5f, (float) x + 1.0f, cy + 4.5f, (float) x + 8.0f, cy);
        g.setColour (paletteColour (PaletteColourNumber::controlLight));
        g.fillPath (thumb);
    }
    else if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal)
    {
        // The selected range is a band 9 pixels high, centred vertically. Its ends arrive as pixel
        // positions, so the ratio is not used here.
        const auto top = (float) y + ((float) height - 9.0f) * 0.5f;
        g.setColour (juce::Colours::lightblue);
        g.fillRect (juce::Rectangle<float> (minSliderPos, top, juce::jmax (0.0f, maxSliderPos - minSliderPos), 9.0f));

        const juce::PathStrokeType stroke (2.0f);
        // The direction mirrors the one bracket shape: both reach 1 pixel outside the range and
        // turn 3 pixels inwards, so that they embrace the band.
        for (const auto& [edge, direction] : { std::pair<float, float> { minSliderPos, -1.0f }, { maxSliderPos, 1.0f } })
        {
            juce::Path bracket;
            bracket.startNewSubPath (edge - 3.0f * direction, top - 1.0f);
            bracket.lineTo (edge + 1.0f * direction, top - 1.0f);
            bracket.lineTo (edge + 1.0f * direction, top + 10.0f);
            bracket.lineTo (edge - 3.0f * direction, top + 10.0f);
            g.strokePath (bracket, stroke);
        }
    }
}

void TlxSimpleLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    juce::Path triangle;
    // The right angle sits in the lower right corner, 2 pixels from the edges: a size of 16 by 16
    // gives the corners (5, 14), (14, 5) and (14, 14).
    triangle.addTriangle (5.0f, (float) (h + 5 - 7), (float) (w + 5 - 7), 5.0f, (float) (w + 5 - 7), (float) (h + 5 - 7));
    g.setColour (juce::Colour (160, 160, 160));
    g.fillPath (triangle);
}

//==============================================================================
void TlxSimpleLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (juce::Colour (tipBackground));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRect (0, 0, width, height, 1);

    g.setColour (juce::Colours::black);
    // The text size follows the tooltip's height: 20 pixels give a font height of 14.
    g.setFont (roboto (Fonts::regular, 0.7f * (float) height));
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

void TlxSimpleLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (tableHeaderBackground);
    g.fillRect (header.getLocalBounds());
}

void TlxSimpleLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName, int,
                                                  int width, int height, bool isMouseOver, bool, int)
{
    // Without the mouse nothing is filled, and the header background painted earlier shows
    // through.
    if (isMouseOver)
    {
        g.setColour (tableHeaderBackground.brighter (0.3f));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (juce::Colours::white);
    g.setFont (roboto (Fonts::bold, 12.5f));
    g.drawText (columnName, 0, 0, width, height, juce::Justification::centredLeft, true);
}

void TlxSimpleLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress,
                                            const juce::String& textToShow)
{
    g.fillAll (paletteColour (PaletteColourNumber::progressTrack));

    const juce::Colour base (0xff2288ff);
    juce::ColourGradient gradient (base.brighter (0.4f), 0.0f, 0.0f, base, 0.0f, (float) height, false);
    // Two stops almost on top of each other make a hard step at half height: the upper half fades
    // from light to less light, and the lower half is plain. This gives the bar its glossy look.
    gradient.addColour (0.5, base.brighter (0.2f));
    gradient.addColour (0.501, base);

    if (progress >= 0.0 && progress < 1.0)
    {
        g.setGradientFill (gradient);
        // The bar keeps one pixel free around it: a width of 102 at 0.5 fills 50 of the 100 pixels
        // inside.
        g.fillRect (juce::Rectangle<float> (1.0f, 1.0f, juce::jmin ((float) width - 2.0f, (float) ((width - 2) * progress)),
                                            (float) height - 2.0f));
    }
    else if (width > 0 && height > 0)
    {
        // Reached for a negative progress, which means an unknown duration, and for 1 and above.
        // The size check also keeps the remainder by height below from dividing by zero.
        juce::Image stripeImage (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics ig (stripeImage);
            ig.setGradientFill (gradient);
            ig.fillAll();
        }

        const auto h = (float) height;
        // The stripes move left by one pixel every 15 ms. Their spacing equals the height, so the
        // jump back to 0 cannot be seen: at a height of 20 the pattern repeats every 300 ms.
        const auto shift = (float) ((juce::Time::getMillisecondCounter() / 15) % (juce::uint32) height);
        juce::Path stripes;
        // Starting more than one stripe before the left edge and ending past the right one leaves
        // no gap while the pattern slides. The stripes slant by half the height.
        for (auto x = -h - shift; x < (float) width + h; x += h)
            stripes.addQuadrilateral (x, 0.0f, x + h * 0.5f, 0.0f, x, h, x - h * 0.5f, h);

        // The image is as large as the bar, so the gradient shows through the stripes without a
        // visible seam.
        g.setTiledImageFill (stripeImage, 0, 0, 0.85f);
        g.fillPath (stripes);
    }

    // A negative progress passes this test too, so the text also appears over moving stripes, but
    // it disappears once the work is complete.
    if (progress < 1.0 && textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (roboto (Fonts::bold, 0.6f * (float) height));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void TlxSimpleLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int, bool, bool isMouseOver, bool isMouseDragging)
{
    // The background fills the whole bar, and the state colour marks just the top two pixel rows.
    g.fillAll (paletteColour (PaletteColourNumber::resizerBackground));
    g.setColour (paletteColour (isMouseOver || isMouseDragging ? PaletteColourNumber::resizerBarActive : PaletteColourNumber::resizerBar));
    g.fillRect (0, 0, w, 2);
}

//==============================================================================
void TlxSimpleLookAndFeel::drawAbbreviatedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                                const juce::Font& font, int justificationFlags)
{
    if (text.isEmpty())
        return;

    g.setFont (font);
    // Compares the whole flag value, so a combination such as top and left does not count and
    // takes the fitted path below.
    const auto leftAligned = justificationFlags == juce::Justification::left || justificationFlags == juce::Justification::centredLeft;

    // Below 33 pixels there is too little room for a useful beginning and end, so such text goes
    // to the fitted drawing as well.
    if (area.getWidth() >= 33 && leftAligned && font.getStringWidthFloat (text) > (float) area.getWidth())
    {
        g.drawText (abbreviateMiddle (text, font, (float) area.getWidth()), area, justificationFlags, false);
        return;
    }

    // As many lines as fit, but at least one: a height of 40 with a font of 15 gives 2. The final
    // 1.0 forbids squeezing the letters horizontally.
    const auto lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    g.drawFittedText (text, area, justificationFlags, lines, 1.0f);
}

// Keeps the beginning and the end of the text and puts one dot in place of the middle, so that
// names differing in their last characters can still be told apart. A width smaller than the dot
// gives the dot alone.
juce::String TlxSimpleLookAndFeel::abbreviateMiddle (const juce::String& text, const juce::Font& font, float width)
{
    const auto dotWidth = font.getStringWidthFloat (".");
    const auto half = (width - dotWidth) * 0.5f;

    int leading = 0;
    // Measures the whole beginning at each step rather than adding up single letters, so that
    // spacing between letters is counted.
    while (leading < text.length() && font.getStringWidthFloat (text.substring (0, leading + 1)) <= half)
        ++leading;

    const auto prefix = text.substring (0, leading);
    // The end gets whatever the beginning left unused: with a width of 100, a dot of 4 and a
    // beginning of 45 out of its 48, the end may take 51.
    const auto remaining = width - font.getStringWidthFloat (prefix) - dotWidth;

    int trailing = 0;
    // The first condition stops the end from running into the beginning, which would show letters
    // twice.
    while (trailing < text.length() - leading && font.getStringWidthFloat (text.substring (text.length() - trailing - 1)) <= remaining)
        ++trailing;

    return prefix + "." + text.substring (text.length() - trailing);
}
