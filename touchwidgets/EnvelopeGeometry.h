#pragma once

#include "touch/DefinitionNames.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The envelope editor's geometry: where its handles may travel for each envelope type, and
// the curve, fill, highlight band and scale drawn through them. The editor component keeps
// the handles; everything here works on their bounds and values only.
namespace EnvelopeGeometry
{
using Type = DefinitionNames::EnvelopeType;
using Style = DefinitionNames::EnvelopeStyle;

// The handles, in the order the editor creates them.
enum HandleId
{
    delay = 0,
    attack,
    hold,
    decay1Level1,
    decay,
    sustain,
    fade,
    release,
    attackShape,
    decay1Shape,
    decayShape,
    releaseShape,
    pitchLevel1,
    pitchDelayLevel2,
    pitchAttackLevel3,
    pitchDecaySustain,
    pitchReleaseLevel5,
    numHandles
};

bool isPointHandle (HandleId) noexcept;
bool isShapeHandle (HandleId) noexcept;
// Whether the handle is on screen for the type (the decay-1 shape never is).
bool isShownForType (HandleId, Type) noexcept;

// The top of the level range: below the header when there is one.
int levelTop (Style, int height, int sustainHeight) noexcept;

// What the layout reads and writes. Setting a drag area also moves the handle to the position
// of its current value, and the layout reads that position for the handles that follow.
class LayoutTarget
{
public:
    virtual ~LayoutTarget() = default;
    virtual juce::Rectangle<int> getHandleBounds (HandleId) const = 0;
    virtual juce::Rectangle<int> getHandleArea (HandleId) const = 0;
    virtual void setHandleArea (HandleId, juce::Rectangle<int>) = 0;
};

// Gives every handle of the type its drag area. A full layout (after a resize) also sets the
// areas that depend only on the size; a partial one (after a value change) only those that
// follow other handles. `sustainValue` is the sustain handle's value (0..1).
void layoutHandles (LayoutTarget&, Type, Style, int width, int height, float sustainValue, bool decayFromEnd, bool full);

// A picture of the handles for painting.
struct Snapshot
{
    Type type = Type::ad;
    Style style = Style::withHeader;
    int width = 0, height = 0;
    bool decayFromEnd = true;
    std::array<juce::Rectangle<int>, numHandles> bounds {};
    std::array<juce::Rectangle<int>, numHandles> areas {};
    std::array<float, numHandles> values {};              // one-value handles
    std::array<juce::Point<float>, numHandles> points {}; // point handles
    std::array<bool, numHandles> pressed {};
};

juce::Path curvePath (const Snapshot&);
// The area under the curve (for types 0-4 and 6 down to the base line; for the pitch type
// down to the middle of the area below the header).
juce::Path fillPath (const Snapshot&);
// The band of the segment whose handle is pressed; empty when none is (and always for type 6).
juce::Rectangle<int> highlightRegion (const Snapshot&);

struct Appearance
{
    juce::Colour background, scale, line, fill, highlight;
    int lineWidth = 3;
    bool minorTicks = false;
};

// Background, curve (fill, highlight, line) and the level ticks on both sides; the header
// text is the editor's.
void paint (juce::Graphics&, const Snapshot&, const Appearance&);
} // namespace EnvelopeGeometry
