#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The touch widgets' own look-and-feel. One process-wide instance (never installed on a
// component): the touch combo box measures and draws its text with it. It keeps no state and
// is never changed, so every editor can share it. Its static members are the drawing helpers
// that the touch painters, overlays and image components share.
class TouchLookAndFeel : public juce::LookAndFeel_V3, public juce::DeletedAtShutdown
{
public:
    // The knob sweep, clockwise from twelve o'clock: 312 degrees with the gap at the bottom.
    static constexpr float knobSweepStart = 3.5594246f;
    static constexpr float knobSweepEnd = 9.0069466f;

    // Created on first use; deleted at the framework's shut-down, after which a call creates a
    // new one.
    static TouchLookAndFeel* getInstance();
    ~TouchLookAndFeel() override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawComboBoxText (juce::Graphics&, int width, int height, bool hasHeader, bool indent, const juce::String& text,
                           const juce::Colour& colour, const juce::Font& font, juce::Justification justification);
    static juce::Rectangle<int> getComboBoxTextArea (int width, int height, bool hasHeader, bool indent);
    static juce::Path getBottomBracket (const juce::Rectangle<float>& area);
    void drawBottomBracket (juce::Graphics&, const juce::Colour& colour, const juce::Rectangle<float>& area);

    // Bent lines: a straight line with optional hooks at its ends; returns the stroked path.
    // bends: 1 hooks p1, 2 hooks p2, 3 both. Horizontal hooks turn up for direction 0, down
    // otherwise; vertical hooks turn left for direction 2, right otherwise.
    static juce::Path drawBentLine (juce::Graphics&, juce::Colour colour, float thickness, juce::Point<float> p1, juce::Point<float> p2,
                                    int direction, int bends, float bend1, float bend2);
    static juce::Path drawBentLine (juce::Graphics&, juce::Colour colour, float thickness, float x1, float y1, float x2, float y2,
                                    int direction, int bends, float bend1, float bend2);
    static juce::Path drawVerticalBentLine (juce::Graphics&, juce::Colour colour, float thickness, juce::Point<float> p1,
                                            juce::Point<float> p2, int direction, int bends, float bend1, float bend2);
    static juce::Path drawVerticalBentLine (juce::Graphics&, juce::Colour colour, float thickness, float x1, float y1, float x2, float y2,
                                            int direction, int bends, float bend1, float bend2);

    static void drawBarSlider (juce::Graphics&, juce::Rectangle<int> bounds, double proportion, bool vertical, bool bipolar,
                               juce::Colour background, juce::Colour outline, juce::Colour value);
    static void drawHorizontalBarSliderOverlay (juce::Graphics&, int width, int height, double proportion, bool bipolar, bool negative);

    static void drawRevealAndThumb (juce::Graphics&, juce::Rectangle<int> bounds, const juce::Image& thumb, const juce::Image& revealed,
                                    bool vertical, double proportion, juce::RectanglePlacement placement);
    static void drawThumb (juce::Graphics&, juce::Rectangle<int> bounds, const juce::Image& thumb, bool vertical, double proportion,
                           juce::RectanglePlacement placement);
    static void drawTrackAndThumb (juce::Graphics&, juce::Rectangle<int> bounds, const juce::Image& thumb, bool vertical,
                                   double proportion);

    static void drawKnobValueArc (juce::Graphics&, juce::Point<float> centre, float radius1, float radius2, float fromAngle, float toAngle,
                                  juce::Colour colour);
    static void drawKnobRing (juce::Graphics&, juce::Point<float> centre, float outerRadius, float bandRadius, float centreRadius);
    static void drawKnobOverlayBody (juce::Graphics&, int size, juce::Point<float> centre, float inset1, float inset2);

    // Scales beside the fader overlays: an entry at position p lies at y = (height - capHeight) p
    // + capHeight / 2.
    static void drawMeterScale (juce::Graphics&, int width, int height, int capHeight);
    static void drawVolumeScale (juce::Graphics&, int width, int height, int capHeight, bool compact);
    static void drawMidiScale (juce::Graphics&, int width, int height, int capHeight);
    static void drawGenericScale (juce::Graphics&, int width, int height, int capHeight);
    static void drawFaderCap (juce::Graphics&, int width, int height, double proportion, const juce::Image& cap);
    static void drawFaderTrackAndCap (juce::Graphics&, int width, int height, int trackWidth, double proportion, const juce::Image& cap);

private:
    TouchLookAndFeel() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TouchLookAndFeel)
};
