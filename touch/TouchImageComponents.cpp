/*
 * Draws the faces of touch controls without layout files: a numbered background shape, then an
 * image, lines of text or arrows over it, each placed from the component's current size. The paint
 * methods set their own colours on the Graphics they get, so the order of calls inside them
 * decides what covers what. The envelope handle skips the numbered background and paints a round
 * or square body, and its highlight variant adds arrows around a slightly larger body.
 * TouchDrawable owns two such faces and swaps their visibility when its pressed flag changes,
 * which its mouse handlers trigger through a repaint.
 */
#include "touch/TouchImageComponents.h"

#include "touch/Fonts.h"
#include "touch/TouchLookAndFeel.h"
#include "touch/TouchPalette.h"

#include <cmath>

namespace
{
// Clamping the size to zero keeps a tiny component from producing a negative rectangle. An inset
// of half the stroke width keeps the stroke inside the bounds: with k = 0.5 and a width of 100 the
// edge runs from 0.5 to 99.5, so a one-pixel line covers exactly the outermost pixels.
juce::Rectangle<float> insetBounds (const juce::Component& c, float k)
{
    return { k, k, juce::jmax (0.0f, (float) c.getWidth() - 2.0f * k), juce::jmax (0.0f, (float) c.getHeight() - 2.0f * k) };
}
} // namespace

TouchImageComponent::TouchImageComponent (juce::Colour primary, juce::Colour secondary, juce::Colour tint, int style, int font, float size)
    : primaryColour (primary), secondaryColour (secondary), tintColour (tint), backgroundStyle (style), fontStyle (font), textSize (size)
{
    // With both flags false neither the face nor its children are hit by the mouse, so a press
    // reaches the parent. TouchDrawable relies on this when it tracks presses over its faces.
    setInterceptsMouseClicks (false, false);
}

void TouchImageComponent::setPrimaryColour (const juce::Colour& c)
{
    if (c != primaryColour)
    {
        primaryColour = c;
        repaint();
    }
}

void TouchImageComponent::setSecondaryColour (const juce::Colour& c)
{
    if (c != secondaryColour)
    {
        secondaryColour = c;
        repaint();
    }
}

void TouchImageComponent::setTintColour (const juce::Colour& c)
{
    if (c != tintColour)
    {
        tintColour = c;
        repaint();
    }
}

// Takes the outline of a bent line with both ends hooked downward and closes it 4.5 below its top
// edge. For width 100 and top 0 the path starts at (0.5, 4.5), rounds up to (5.5, 0), runs to
// (94.5, 0) and rounds down to (99.5, 4.5), before the lower edge brings it back to x = 0.
juce::Path TouchImageComponent::getStrip (float width, float top)
{
    // drawBentLine strokes as well as returning its path, so it needs some Graphics to draw on.
    // The one-pixel image and the transparent colour throw that drawing away.
    juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (scratch);
    auto strip = TouchLookAndFeel::drawBentLine (g, juce::Colours::transparentBlack, 0.0f, 0.0f, top, width, top, 1, 3, 5.0f, 5.0f);
    strip.lineTo (0.0f, top + 4.5f);
    strip.closeSubPath();
    return strip;
}

void TouchImageComponent::paint (juce::Graphics& g) { paintBackground (g); }

// Style 0 and unknown numbers draw nothing. The colour left on the Graphics afterwards depends on
// the style, so callers must set their own before drawing on top.
void TouchImageComponent::paintBackground (juce::Graphics& g)
{
    if (backgroundStyle == 0)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (primaryColour);

    switch (backgroundStyle)
    {
        case 1: g.drawRect (getLocalBounds(), 1); break;
        case 2: g.drawEllipse (insetBounds (*this, 0.5f), 1.0f); break;
        case 3: g.drawRoundedRectangle (insetBounds (*this, 0.5f), TouchPalette::cornerRadius, 1.0f); break;
        // A two-pixel stroke needs an inset of a whole pixel to stay inside the bounds.
        case 4: g.drawRoundedRectangle (insetBounds (*this, 1.0f), TouchPalette::cornerRadius, 2.0f); break;
        // The inset of 10.5 leaves a free margin of ten pixels, with the line covering the
        // eleventh.
        case 5: g.drawRoundedRectangle (insetBounds (*this, 10.5f), TouchPalette::cornerRadius, 1.0f); break;
        case 6:
            g.setColour (secondaryColour);
            g.drawRoundedRectangle (insetBounds (*this, 0.5f), TouchPalette::cornerRadius, 1.0f);
            g.fillPath (getStrip (w, 0.0f));
            break;
        case 7: g.fillAll(); break;
        case 8: g.fillEllipse (bounds); break;
        case 9: g.fillRoundedRectangle (bounds, TouchPalette::cornerRadius); break;
        case 10: g.fillRoundedRectangle (insetBounds (*this, 10.5f), TouchPalette::cornerRadius); break;
        case 11:
            g.fillRoundedRectangle (insetBounds (*this, 0.5f), TouchPalette::cornerRadius);
            g.setColour (secondaryColour);
            g.fillRect (juce::Rectangle<float> (5.0f, 5.0f, w - 10.0f, 5.0f));
            break;
        case 12:
            g.fillRect (bounds);
            g.setColour (secondaryColour);
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 3.0f));
            break;
        case 13:
            g.setColour (secondaryColour);
            // The strip reaches 4.5 below its top, so starting at h - 5 ends it half a pixel above
            // the bottom edge.
            g.fillPath (getStrip (w, h - 5.0f));
            break;
        case 14:
        case 15:
            // Styles 14 and 15 differ only in colour: 15 keeps the primary colour set above the
            // switch. The one-pixel frame of a rectangle two pixels high fills it completely,
            // which gives a solid line along the bottom.
            if (backgroundStyle == 14)
                g.setColour (secondaryColour);
            g.drawRect (juce::Rectangle<float> (0.0f, h - 2.0f, w, 2.0f), 1.0f);
            break;
        case 16:
            // The black shape must come first. Both shapes have the same size, the black one two
            // pixels lower, so for h = 40 it spans 2 to 40, the face covers 0 to 38, and a dark
            // lower edge remains.
            g.setColour (juce::Colours::black);
            g.fillRoundedRectangle (0.0f, 2.0f, w, juce::jmax (0.0f, h - 2.0f), TouchPalette::cornerRadius);
            g.setColour (primaryColour);
            g.fillRoundedRectangle (0.0f, 0.0f, w, juce::jmax (0.0f, h - 2.0f), TouchPalette::cornerRadius);
            break;
        default: break;
    }
}

//==============================================================================
TouchPNGImageComponent::TouchPNGImageComponent (const juce::Image& i, int p, juce::Colour primary, juce::Colour secondary,
                                                juce::Colour tint, int style)
    : TouchImageComponent (primary, secondary, tint, style, Fonts::medium, 16.0f), image (i), placement (p)
{
}

void TouchPNGImageComponent::paint (juce::Graphics& g)
{
    // A transparent primary colour switches off the whole background, including the styles that
    // draw in the secondary colour.
    if (! primaryColour.isTransparent())
        paintBackground (g);

    if (! image.isValid())
        return;

    // With a tint the image serves only as an alpha mask, which drawImageAt fills with the current
    // colour; without one its own pixels are drawn.
    const auto tinted = ! tintColour.isTransparent();
    if (tinted)
        g.setColour (tintColour);

    // Only the corner of the placed rectangle is used, cut to whole pixels, since drawImageAt
    // keeps the image's pixel size. A 20 by 10 image centred without resizing in 100 by 50 lands
    // at (40, 20).
    const auto position = juce::RectanglePlacement (placement).appliedTo (image.getBounds().toFloat(), getLocalBounds().toFloat());
    g.drawImageAt (image, (int) position.getX(), (int) position.getY(), tinted);
}

//==============================================================================
TouchTextImageComponent::TouchTextImageComponent (const juce::String& t, int style, juce::Colour primary, juce::Colour secondary, int font,
                                                  float size, int j)
    : TouchImageComponent (primary, secondary, juce::Colours::transparentBlack, style, font, size), text (t), justification (j)
{
}

// "A/nB" gives "A" and "B", and "/nA" gives an empty line and "A". A marker at the very end adds
// no empty line, because the loop stops as soon as nothing is left.
juce::StringArray TouchTextImageComponent::splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto rest = text;
    // The body runs before the test, so an empty text still yields one empty line and paint never
    // has to handle an empty list.
    do
    {
        const auto marker = rest.indexOfIgnoreCase ("/n");
        const auto line = marker < 0 ? rest : rest.substring (0, marker);
        lines.add (line);
        // Skips the line and the two characters of the marker. For the last line, which has no
        // marker, the start lies past the end and substring returns an empty string, which ends
        // the loop.
        rest = rest.substring (line.length() + 2);
    } while (rest.isNotEmpty());

    return lines;
}

void TouchTextImageComponent::paint (juce::Graphics& g)
{
    paintBackground (g);

    const auto lines = splitLines (text);
    g.setFont (Fonts::getTitilliumFont (fontStyle, 10.0f).withHeight (textSize / Fonts::titilliumSizeRatio));
    g.setColour (secondaryColour);

    // Lines stand two steps apart, 0.31 of the height, and the first is raised by one step for
    // each further line, which centres the block. Three lines in a height of 100 get offsets of
    // about -31, 0 and 31; a single line stays at 0.
    const auto step = (float) getHeight() * 0.155f;
    auto offset = -(float) (lines.size() - 1) * step;
    for (const auto& line : lines)
    {
        g.drawText (line, getLocalBounds().translated (0, (int) offset), juce::Justification (justification), false);
        offset += 2.0f * step;
    }
}

//==============================================================================
TouchDownArrowImageComponent::TouchDownArrowImageComponent (juce::Colour primary, juce::Colour secondary)
    : TouchImageComponent (primary, secondary, juce::Colours::transparentBlack, 0, Fonts::medium, 16.0f)
{
}

// Returns a triangle pointing down, about half as wide as the component and filling its middle
// third in height. The base length is chosen by the parity of w so that the tip falls on a whole
// pixel near the centre: w = 20 gives a base from 4 to 15 with the tip at 10, w = 21 a base from 5
// to 15 with the tip at 10.
juce::Path TouchDownArrowImageComponent::getArrow (int w, int h)
{
    const auto base = (w % 2 == 0) ? w / 2 + 1 : w / 2;
    const auto left = (w - base) / 2;

    juce::Path arrow;
    arrow.addTriangle ((float) left, (float) h * 0.33f, (float) (left + base), (float) h * 0.33f, (float) (left + (base + 1) / 2),
                       (float) h * 0.66f);
    return arrow;
}

void TouchDownArrowImageComponent::paint (juce::Graphics& g)
{
    paintBackground (g);
    g.setColour (secondaryColour);
    g.fillPath (getArrow (getWidth(), getHeight()));
}

//==============================================================================
TouchEnvelopeHandleImageComponent::TouchEnvelopeHandleImageComponent (const juce::String& t, float size)
    : TouchTextImageComponent (t, 7, TouchPalette::handleFill, TouchPalette::handleOutline, Fonts::medium, 16.0f,
                               juce::Justification::centred),
      outlineColour (juce::Colours::transparentBlack), fillColour (primaryColour), textColour (7, 29, 39), labelSize (size)
{
}

// A positive diameter wins. Otherwise a square component keeps a margin around the handle, where
// the highlight variant draws its arrows: 45 by 45 gives about 26. A component that isn't square
// uses its shorter side in full, so 45 by 30 gives 30.
float TouchEnvelopeHandleImageComponent::getHandleSize() const
{
    if (diameter > 0.0f)
        return diameter;

    const auto w = getWidth(), h = getHeight();
    return w == h ? (float) w / 1.7307693f : (float) juce::jmin (w, h);
}

// Returns a centred square. For a handle size of 26 in a 45 by 45 component, a factor of 0.9 gives
// a side of 23.4 starting at 10.8.
juce::Rectangle<float> TouchEnvelopeHandleImageComponent::getBody (float bodyFactor) const
{
    const auto d = (float) ((double) getHandleSize() * (double) bodyFactor);
    return { ((float) getWidth() - d) * 0.5f, ((float) getHeight() - d) * 0.5f, d, d };
}

void TouchEnvelopeHandleImageComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    // fillColour was copied from the primary colour at construction, so a later setPrimaryColour
    // repaints but leaves the body as it is.
    g.setColour (fillColour);
    if (handleShape == Circle)
        g.fillEllipse (body);
    else
        g.fillRect (body);

    // The outline goes over the fill. On a circle the stroke is centred on the edge, so half of
    // outlineThickness lies outside the body.
    g.setColour (outlineColour);
    if (handleShape == Circle)
        g.drawEllipse (body, outlineThickness);
    else
        g.drawRect (body, outlineThickness);
}

// Uses labelSize and its own colour instead of the inherited textSize and secondary colour, and
// draws the text as one line without looking for "/n".
void TouchEnvelopeHandleImageComponent::paintLabel (juce::Graphics& g)
{
    g.setColour (textColour);
    g.setFont (Fonts::getTitilliumFont (Fonts::medium, 10.0f).withHeight (labelSize / Fonts::titilliumSizeRatio));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

void TouchEnvelopeHandleImageComponent::paint (juce::Graphics& g)
{
    paintBody (g, getBody (0.9f));
    paintLabel (g);
}

//==============================================================================
TouchEnvelopeHandleHighlightImageComponent::TouchEnvelopeHandleHighlightImageComponent (const juce::String& t, float size)
    : TouchEnvelopeHandleImageComponent (t, size)
{
    // The base constructor has already copied its own primary colour into fillColour, so both are
    // cleared here. The body then shows as an outline only.
    primaryColour = juce::Colours::transparentBlack;
    secondaryColour = juce::Colours::white.withAlpha ((juce::uint8) 127);
    outlineColour = secondaryColour;
    fillColour = juce::Colours::transparentBlack;
    textColour = juce::Colours::white;
    arrowOutlineColour = juce::Colours::transparentBlack;
    arrowColour = juce::Colours::white;
}

juce::Path TouchEnvelopeHandleHighlightImageComponent::getArrows() const
{
    const auto w = getWidth(), h = getHeight();
    const auto body = getBody (0.95f);
    const auto x0 = body.getX(), y0 = body.getY(), d = body.getWidth();
    const auto D = getHandleSize();

    const auto a = D * 31.0f / 100.0f;
    const auto ai = (float) (int) a;
    const auto cx = (float) (int) (x0 + d / 2.0f);
    const auto cy = (float) (int) (y0 + d / 2.0f);
    const auto L = x0 - (float) w * 3.0f / 100.0f;
    const auto R = x0 + d + (float) ((3 * w) / 100);
    const auto B = y0 + d + (float) ((3 * h) / 100);
    const auto T = (float) ((int) y0 - (3 * h) / 100);
    const auto kx = (float) w * 0.04f, ky = (float) h * 0.04f;
    const auto curved = handleShape == Circle;

    juce::Path path;
    auto arrow = [&] (juce::Point<float> start, juce::Point<float> tip, juce::Point<float> third, juce::Point<float> control)
    {
        path.startNewSubPath (start);
        path.lineTo (tip);
        path.lineTo (third);
        // On a circle the base bows toward the tip, so that it follows the round body. The curve's
        // middle lies halfway between base and control point: with the base at 8.8 and the control
        // at 1.8 it reaches 5.3.
        if (curved)
            path.quadraticTo (control, start);
        else
            path.lineTo (start);
        path.closeSubPath();
    };

    if (showLeftArrow)
        arrow ({ L, cy + a }, { 0.0f, cy }, { L, cy - a }, { kx, cy });
    // The body is centred, so R + L comes to the component's width within rounding, which puts
    // this tip at the right edge. B + T does the same for the height.
    if (showRightArrow)
        arrow ({ R, cy + a }, { R + L, cy }, { R, cy - a }, { R + a - kx, cy });
    if (showDownArrow)
        arrow ({ cx + ai, B }, { cx, B + T }, { cx - ai, B }, { cx, B + ai - ky });
    if (showUpArrow)
        arrow ({ cx + ai, T }, { cx, 0.0f }, { cx - ai, T }, { cx, ky });

    return path;
}

void TouchEnvelopeHandleHighlightImageComponent::paint (juce::Graphics& g)
{
    paintBody (g, getBody (0.95f));

    // Each arrow is added to one path and the whole path drawn again after it.
    const auto all = getArrows();
    juce::Path drawn;
    const juce::PathStrokeType stroke (outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (juce::Path::Iterator it (all); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: drawn.startNewSubPath (it.x1, it.y1); break;
            case juce::Path::Iterator::lineTo: drawn.lineTo (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo: drawn.quadraticTo (it.x1, it.y1, it.x2, it.y2); break;
            case juce::Path::Iterator::cubicTo: drawn.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3); break;
            // Each arrow ends in one close marker, so this runs once per arrow. The first of four
            // arrows is therefore filled four times, which doesn't show with an opaque arrowColour
            // but would make a translucent one denser there.
            case juce::Path::Iterator::closePath:
                drawn.closeSubPath();
                g.setColour (arrowColour);
                g.fillPath (drawn);
                g.setColour (arrowOutlineColour);
                g.strokePath (drawn, stroke);
                break;
            default: break;
        }
    }

    paintLabel (g);
}

//==============================================================================
TouchDrawable::TouchDrawable (const juce::String& name, juce::Component* normal, juce::Component* alternate)
    : juce::Component (name), normalComponent (normal), alternateComponent (alternate)
{
    if (normalComponent != nullptr)
        addAndMakeVisible (normalComponent);
    // Added without being made visible, so the normal face shows alone until a press.
    if (alternateComponent != nullptr)
        addChildComponent (alternateComponent);
}

// Both faces belong to this object. They must be created with new, be two different objects and
// not be deleted elsewhere; null is allowed for either.
TouchDrawable::~TouchDrawable()
{
    delete alternateComponent;
    delete normalComponent;
}

void TouchDrawable::mouseDown (const juce::MouseEvent&)
{
    if (! pressed)
    {
        pressed = true;
        repaint();
    }
}

void TouchDrawable::mouseUp (const juce::MouseEvent&)
{
    if (pressed)
    {
        pressed = false;
        repaint();
    }
}

// The visibility changes here and not in the mouse handlers, so a press shows only once the
// repaint arrives. Children are painted after their parent, so the switch takes effect in the same
// pass. Without an alternate face nothing is shown while pressed.
void TouchDrawable::paint (juce::Graphics&)
{
    if (alternateComponent != nullptr)
        alternateComponent->setVisible (pressed);
    if (normalComponent != nullptr)
        normalComponent->setVisible (! pressed);
}

// The hidden face is sized too, so it already fits when a press reveals it.
void TouchDrawable::resized()
{
    if (normalComponent != nullptr)
        normalComponent->setBounds (getLocalBounds());
    if (alternateComponent != nullptr)
        alternateComponent->setBounds (getLocalBounds());
}

HandleImage::HandleImage (const juce::String& name, TouchEnvelopeHandleImageComponent* normal,
                          TouchEnvelopeHandleHighlightImageComponent* highlightImage)
    : TouchDrawable (name, normal, highlightImage)
{
}

// The cast holds because the constructor accepts only this type as the alternate face and
// TouchDrawable never replaces it. The pointer must not be null once an arrow setter is called.
TouchEnvelopeHandleHighlightImageComponent& HandleImage::highlight()
{
    return *static_cast<TouchEnvelopeHandleHighlightImageComponent*> (getAlternateComponent());
}

// These setters only store the flag; the change appears the next time the highlight is painted.
void HandleImage::setLeftArrowVisible (bool b) { highlight().showLeftArrow = b; }
void HandleImage::setRightArrowVisible (bool b) { highlight().showRightArrow = b; }
void HandleImage::setDownArrowVisible (bool b) { highlight().showDownArrow = b; }
void HandleImage::setUpArrowVisible (bool b) { highlight().showUpArrow = b; }
