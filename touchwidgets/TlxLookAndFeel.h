#pragma once

#include "touch/TlxSimpleLookAndFeel.h"

// A label whose single- or double-click editing opens a modal editor; the editor's
// look-and-feel draws its text in the accent colour.
class ModalLabel : public juce::Label
{
public:
    using juce::Label::Label;
};

// A component that puts a prefix before a combo box: combo boxes inside it always keep room for
// their arrow.
class PrefixCombo : public juce::Component
{
public:
    using juce::Component::Component;
};

// The resource graphics the look-and-feel draws (file-browser icons), by name without folder or
// extension. Implementations throw when a graphic is missing.
class LookAndFeelGraphics
{
public:
    virtual ~LookAndFeelGraphics() = default;
    virtual juce::Image loadGraphic (const juce::String& name) = 0;
};

// The look-and-feel the editor window and the pages install: flat scroll bars without track or
// buttons, outlined buttons, styled combo boxes, a segmented level meter and a file browser with
// icons by file type.
class TlxLookAndFeel : public TlxSimpleLookAndFeel, public juce::DeletedAtShutdown
{
public:
    // The extensions of this system's own files, by kind.
    static const juce::StringArray sampleExtensions, programExtensions, sequenceExtensions, projectExtensions, rackExtensions;

    static constexpr int numLevelMeterSegments = 14;
    static constexpr int comboBoxArrowSpace = 9;

    explicit TlxLookAndFeel (LookAndFeelGraphics* graphics = nullptr);
    ~TlxLookAndFeel() override;

    // The graphic's image, or a null image when it cannot be had (drawing goes on without it).
    juce::Image loadGraphic (const juce::String& name);
    // The graphic name of a file's icon by its extension; empty for unlisted extensions.
    static juce::String getFileIconName (const juce::File&);

    // Pure geometry, shared by the drawing calls and checked on its own.
    static juce::Rectangle<int> scrollbarThumbArea (int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize);
    static int litLevelMeterSegments (float level);
    static juce::Rectangle<float> levelMeterSegment (int width, int height, int index);
    static juce::Rectangle<int> comboBoxTextArea (juce::ComboBox&);

    // Scroll bars
    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isMouseOverButton,
                               bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    // File browser
    const juce::Drawable* getDefaultFolderImage() override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    juce::AttributedString createFileChooserHeaderText (const juce::String& title, const juce::String& instructions) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*, juce::FilePreviewComponent*,
                                     juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                     float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override { return 0; }
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override { return juce::Font (13.5f); }

    // Labels
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Document windows
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    // Property panels
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width, int height) override;
    void drawPropertyComponentBackground (juce::Graphics&, int, int, juce::PropertyComponent&) override {}
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;

    // Toolbars
    void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;
    void paintToolbarButtonBackground (juce::Graphics&, int, int, bool, bool, juce::ToolbarItemComponent&) override {}

    // Audio device selector
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

private:
    LookAndFeelGraphics* graphics;
    std::unique_ptr<juce::Drawable> folderImage;
};

// The options of the popups a page opens: over the target's screen area (at the mouse when there
// is none), at least as wide as the target appears on screen (100 px without one), one column of
// 25 px items.
juce::PopupMenu::Options makePopupMenuOptions (const juce::Component* target, int itemThatMustBeVisible);

// Combo-box menus placed in screen coordinates, ignoring any scaling of the box.
class NonScaledComboBoxLookAndFeel : public TlxLookAndFeel
{
public:
    using TlxLookAndFeel::TlxLookAndFeel;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
};

// Square-ended scroll bars on a track, and linear sliders drawn as a rising wedge with a pointer.
class SquaredScrollbarLookAndFeel : public TlxLookAndFeel
{
public:
    using TlxLookAndFeel::TlxLookAndFeel;

    // The thumb inside a bar, inset across by min(4, (side - 4) / 2) and along its range.
    static juce::Rectangle<int> thumbArea (int width, int height, bool vertical, int thumbStart, int thumbSize);

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                     float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
};
