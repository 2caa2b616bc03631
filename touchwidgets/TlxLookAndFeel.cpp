#include "touchwidgets/TlxLookAndFeel.h"

#include "touch/ExtendedComboBox.h"
#include "touch/Fonts.h"
#include "touch/PaletteColours.h"

namespace
{
// Numbers of the colour table.
constexpr int accentText = 3;
constexpr int toolbarDefault = 1;
constexpr int scrollThumb = 16;
constexpr int popupBackground = 72;
constexpr int toolbarVertical = 75;
constexpr int rowText = 76;
constexpr int selectedRowText = 77;
constexpr int selectedRow = 78;
constexpr int rowSeparator = 79;
constexpr int popupInnerFrame = 154;

constexpr int thumbInsetAcross = 2;
constexpr int thumbInsetAlong = 4;
constexpr float cornerSize = 3.0f;
constexpr int comboPopupItemHeight = 25;
constexpr int wideComboBox = 32;
constexpr int iconX = 16;
const juce::String verticalToolbarName { "VTlbr" };

bool isInsidePrefixCombo (const juce::Component& c)
{
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<const PrefixCombo*> (p) != nullptr)
            return true;
    return false;
}
} // namespace

const juce::StringArray TlxLookAndFeel::sampleExtensions { ".ovw", ".ovwx" };
const juce::StringArray TlxLookAndFeel::programExtensions { ".ovp", ".ovpx", ".ovk", ".ovkx", ".ovm", ".ovmx" };
const juce::StringArray TlxLookAndFeel::sequenceExtensions { ".ovq" };
const juce::StringArray TlxLookAndFeel::projectExtensions { ".ovj" };
const juce::StringArray TlxLookAndFeel::rackExtensions { ".ovr" };

TlxLookAndFeel::TlxLookAndFeel (LookAndFeelGraphics* g) : graphics (g)
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
}

TlxLookAndFeel::~TlxLookAndFeel() = default;

juce::Image TlxLookAndFeel::loadGraphic (const juce::String& name)
{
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

juce::String TlxLookAndFeel::getFileIconName (const juce::File& file)
{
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
    const int along = juce::jmax (0, thumbSize - 2 * thumbInsetAlong);
    if (vertical)
        return { x + thumbInsetAcross, thumbStart + thumbInsetAlong, juce::jmax (0, width - 2 * thumbInsetAcross), along };
    return { thumbStart + thumbInsetAlong, y + thumbInsetAcross, along, juce::jmax (0, height - 2 * thumbInsetAcross) };
}

void TlxLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool vertical, int thumbStart,
                                    int thumbSize, bool, bool)
{
    g.setColour (getPaletteColour (scrollThumb));
    g.fillRoundedRectangle (scrollbarThumbArea (x, y, width, height, vertical, thumbStart, thumbSize).toFloat(), 2.0f);
}

//==============================================================================
void TlxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver, bool isDown)
{
    const auto base = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId)
                          .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (base);

    if (isDown || button.getToggleState())
    {
        g.fillRoundedRectangle (bounds, cornerSize);
        return;
    }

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
    if (folderImage == nullptr)
        folderImage = juce::LookAndFeel_V2::getDefaultFolderImage()->createCopy();
    return folderImage.get();
}

void TlxLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file, const juce::String& filename,
                                         juce::Image*, const juce::String& sizeText, const juce::String& timeText, bool isDirectory,
                                         bool isSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    const auto iconName = isDirectory ? juce::String ("filebrowser/file-folder") : getFileIconName (file);
    const auto icon = iconName.isEmpty() ? juce::Image() : loadGraphic (iconName);

    if (isSelected)
        g.fillAll (getPaletteColour (selectedRow));
    const auto textColour = getPaletteColour (isSelected ? selectedRowText : rowText);

    int textX = iconX;
    if (icon.isValid())
    {
        g.drawImageAt (icon, iconX, (height - icon.getHeight()) / 2);
        textX += icon.getWidth() + 4;
    }

    int textRight = width - 4;
    if (! isDirectory)
    {
        const auto details = sizeText + "  " + timeText;
        const auto small = Fonts::getRobotoFont (Fonts::regular, 9.0f);
        g.setFont (small);
        g.setColour (isSelected ? textColour : textColour.darker (0.4f));
        const int detailsWidth = small.getStringWidth (details);
        g.drawSingleLineText (details, width - 4, (height + 9) / 2, juce::Justification::right);
        textRight -= detailsWidth + 8;
    }

    const auto nameFont = Fonts::getRobotoFont (Fonts::regular, 12.0f);
    g.setFont (nameFont);
    const int space = juce::jmax (0, textRight - textX);
    if (nameFont.getStringWidth (filename) > space)
        g.setGradientFill (juce::ColourGradient (textColour, (float) (textX + space - 20), 0.0f, juce::Colours::transparentBlack,
                                                 (float) (textX + space + 1), 0.0f, false));
    else
        g.setColour (textColour);
    g.drawText (filename, textX, 0, space, height, juce::Justification::centredLeft, false);

    if (! isSelected)
    {
        g.setColour (getPaletteColour (rowSeparator));
        g.fillRect (0, height - 1, juce::jmax (0, width - 16), 1);
    }
}

//==============================================================================
void TlxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (getPaletteColour (popupBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, cornerSize, 1.0f);
    g.setColour (getPaletteColour (popupInnerFrame));
    g.drawRoundedRectangle (1.5f, 1.5f, (float) width - 3.0f, (float) height - 3.0f, cornerSize, 1.0f);
}

juce::Font TlxLookAndFeel::getPopupMenuFont() { return Fonts::getRobotoFont (Fonts::regular, 15.0f); }

//==============================================================================
void TlxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    auto* extended = dynamic_cast<ExtendedComboBox*> (&box);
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
            drawArrow = arrowColour != juce::Colours::transparentBlack;
            colour = arrowColour.withAlpha (box.isEnabled() ? 1.0f : 0.3f);
            break;
        case 1:
            g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
            g.fillRoundedRectangle (bounds, 2.0f);
            break;
        case 2:
            g.setColour (box.findColour (juce::Label::outlineColourId));
            g.drawRect (0, 0, width, height, 1);
            break;
        default: return;
    }

    if (! drawArrow)
        return;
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
    const bool roomForArrow = isInsidePrefixCombo (box) || box.getWidth() > wideComboBox;
    if (roomForArrow && box.findColour (juce::ComboBox::arrowColourId) != juce::Colours::transparentBlack)
        area.removeFromRight (juce::jmin (comboBoxArrowSpace, area.getWidth()));

    if (auto* extended = dynamic_cast<ExtendedComboBox*> (&box))
    {
        const int inset = extended->getTextInset();
        area = area.withTrimmedLeft (juce::jmin (inset, area.getWidth()));
        area.setWidth (juce::jmax (0, area.getWidth() - inset));
    }
    return area;
}

void TlxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setFont (getComboBoxFont (box));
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
    if (! label.isBeingEdited())
    {
        auto colour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f);
        if (dynamic_cast<ModalLabel*> (&label) != nullptr && editable
            && label.findColour (juce::Label::textColourId) != juce::Colours::transparentWhite)
            colour = getPaletteColour (accentText);

        auto area = label.getLocalBounds();
        if (label.getBorderSize() == juce::BorderSize<int> (1, 5, 1, 5))
            area = { area.getX() + 2, area.getY(), juce::jmax (0, area.getWidth() - 4), area.getHeight() };
        else
            area = label.getBorderSize().subtractedFrom (area);

        g.setColour (colour);
        drawAbbreviatedText (g, label.getText(), area, label.getFont(), label.getJustificationType().getFlags());
    }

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
    if (toolbar.getName() == verticalToolbarName)
        colour = getPaletteColour (toolbarVertical);
    else if (const auto own = toolbar.findColour (juce::Toolbar::backgroundColourId); own != juce::Colours::transparentBlack)
        colour = own;
    else
        colour = getPaletteColour (toolbarDefault);
    g.setColour (colour);
    g.fillRect (0, 0, width, height);
}

//==============================================================================
int TlxLookAndFeel::litLevelMeterSegments (float level) { return juce::roundToInt (level * (float) numLevelMeterSegments); }

juce::Rectangle<float> TlxLookAndFeel::levelMeterSegment (int width, int height, int i)
{
    const float s = (float) (width - 6) / (float) numLevelMeterSegments;
    return { 3.0f + (float) i * s + 0.1f * s, 3.0f, 0.8f * s, (float) (height - 6) };
}

void TlxLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, cornerSize);

    const int lit = litLevelMeterSegments (level);
    for (int i = 0; i < numLevelMeterSegments; ++i)
    {
        if (i >= lit)
            g.setColour (juce::Colours::darkgrey);
        else
            g.setColour (i == numLevelMeterSegments - 1 ? juce::Colours::red : juce::Colour::fromRGB (50, 255, 0));
        g.fillRect (levelMeterSegment (width, height, i));
    }
}
