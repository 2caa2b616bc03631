#pragma once

#include "touch/PaletteColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The flat, dark look of the editor's standard framework widgets. Colours come from the
// numbered colour table and the constants below; text is drawn in the embedded Roboto faces.
class TlxSimpleLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static const juce::Colour buttonColour;
    static const juce::Colour buttonOnColour;
    static const juce::Colour alertBackground;
    static const juce::Colour alertText;
    static const juce::Colour alertFrame;
    static const juce::Colour tableHeaderBackground;

    // The tint of the editor's numbered greys: a blue-grey.
    static constexpr PaletteTint standardTint { 0.57f, 0.15f };

    TlxSimpleLookAndFeel();

    // The numbered colour in this look-and-feel's own tint.
    juce::Colour paletteColour (int colourNumber) const { return getPaletteColour (colourNumber, paletteTint); }
    PaletteTint getPaletteTint() const noexcept { return paletteTint; }
    void setPaletteTint (PaletteTint newTint) noexcept { paletteTint = newTint; }

    // "Arial" (the default sans-serif name) draws in the embedded Liberation Sans where the
    // system has no such family; JUCE matches family names exactly and would draw nothing.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Scroll bars
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection, bool isScrollbarVertical,
                              bool isHighlighted, bool isDown) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize (juce::ScrollBar&) override;
    void playAlertSound() override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isHighlighted,
                               bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool isHighlighted, bool isDown) override;

    // Text editors
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Bubbles
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip, const juce::Rectangle<float>& body) override;

    // Alert windows
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Popup menus and menu bars
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;
    int getDefaultMenuBarHeight() override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText, bool isMouseOverItem,
                          bool isMenuOpen, bool isMouseOverBar, juce::MenuBarComponent&) override;

    // Combo boxes and labels
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Sliders
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                     float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Tooltips, table headers, progress bars, resizer bars
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId, int width,
                                int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;

    // Shared with the editor's look-and-feel and the image-text button.
    static void drawAbbreviatedText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
                                     int justificationFlags);
    static juce::String abbreviateMiddle (const juce::String& text, const juce::Font& font, float width);

    // The alert box of a window with these bounds, icon, buttons and custom components.
    static void drawAlertPanel (juce::Graphics&, juce::Rectangle<int> bounds, juce::MessageBoxIconType, int numButtons,
                                int numCustomComponents, juce::Rectangle<int> textArea, juce::TextLayout&, juce::Colour outlineColour);

    // The icon of an alert window of that type, drawn into a square of side s.
    static void drawAlertIcon (juce::Graphics&, juce::MessageBoxIconType, juce::Rectangle<float> area);

private:
    PaletteTint paletteTint = standardTint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TlxSimpleLookAndFeel)
};
