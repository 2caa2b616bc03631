/*
 * An envelope display whose stages are edited by dragging handles. The handles for all envelope
 * types are created once; the current type decides which are shown, and EnvelopeGeometry places
 * them and paints the curve from a snapshot. A changed handle value triggers a repaint and, where
 * other handles may depend on it, a new layout. connectValues ties the handles to a set of
 * parameter values in both directions, and disconnectValues has to undo that while those values
 * still exist.
 */
#include "touchwidgets/TouchEnvelope.h"

#include "touch/Fonts.h"
#include "touch/TouchPalette.h"

using namespace EnvelopeGeometry;

namespace
{
// The one-value handles and the point handles that the appearance setters walk.
constexpr HandleId walkedOneValueHandles[] = { delay, attack, hold, decay, sustain, fade, release };
constexpr HandleId pointHandleIds[] = { decay1Level1,      pitchLevel1,       pitchDelayLevel2,
                                        pitchAttackLevel3, pitchDecaySustain, pitchReleaseLevel5 };
constexpr HandleId shapeHandleIds[] = { attackShape, decay1Shape, decayShape, releaseShape };

// The index of a handle's dragging state: the handles in order without the shape handles.
int draggingIndex (HandleId id) { return id < attackShape ? (int) id : (int) id - 4; }

// The value entry of a one-value handle.
int entryOf (HandleId id)
{
    using V = EnvelopeParameterValues;
    // Each handle that createHandles makes with one value needs a case here, since connectValues
    // indexes the values with the result unchecked. The point handles end at -1 and are looked up
    // through entriesOf instead.
    switch (id)
    {
        case delay: return V::delay;
        case attack: return V::attack;
        case hold: return V::hold;
        case decay: return V::decay;
        case sustain: return V::sustain;
        case fade: return V::fade;
        case release: return V::release;
        case attackShape: return V::attackShape;
        case decay1Shape: return V::decay1Shape;
        case decayShape: return V::decayShape;
        case releaseShape: return V::releaseShape;
        default: return -1;
    }
}

// The x and y entries of a point handle (x -1: no horizontal value).
std::pair<int, int> entriesOf (HandleId id)
{
    using V = EnvelopeParameterValues;
    // Only x may be -1 for a handle in use: connectValues tests x but indexes with y directly, so
    // a new point handle needs its own case.
    switch (id)
    {
        case decay1Level1: return { V::decay1, V::level1 };
        case pitchLevel1: return { -1, V::pitchLevel1 };
        case pitchDelayLevel2: return { V::pitchDelay, V::pitchLevel2 };
        case pitchAttackLevel3: return { V::pitchAttack, V::pitchLevel3 };
        case pitchDecaySustain: return { V::pitchDecay, V::pitchSustain };
        case pitchReleaseLevel5: return { V::pitchRelease, V::pitchLevel5 };
        default: return { -1, -1 };
    }
}
} // namespace

// The layout's view of the handles.
class TouchEnvelope::Layout : public LayoutTarget
{
public:
    explicit Layout (TouchEnvelope& e) : envelope (e) {}
    juce::Rectangle<int> getHandleBounds (HandleId id) const override { return envelope.getHandle (id).getBounds(); }
    juce::Rectangle<int> getHandleArea (HandleId id) const override { return envelope.getHandle (id).getDragArea(); }
    // Setting the area does more than store it: the handle works out its drag limits from its
    // current size and moves to where its value belongs. Its value stays the same, so no further
    // layout is set off.
    void setHandleArea (HandleId id, juce::Rectangle<int> area) override { envelope.getHandle (id).setDragArea (area); }

    TouchEnvelope& envelope;
};

TouchEnvelope::TouchEnvelope (Type t, Style st, const juce::String& n, float handleInterval, float handleLabelSize)
    : type (t), style (st), backgroundColour (TouchPalette::envelope3), scaleColour (TouchPalette::envelope2),
      lineColour (TouchPalette::crimsonBase), fillColour (juce::Colours::transparentBlack),
      highlightColour (juce::Colours::transparentBlack), name (n)
{
    // The handles come first because the steps after this one dereference them.
    createHandles (handleInterval, handleLabelSize);
    connectHandleReactions();
    updateHandleVisibility();
    updateDecayDirection();
    layoutHandles (false);
    // The fade handle's mapper is centred on the sustain level in this type. Later sustain changes
    // update the centre through their connection; the starting level has to be copied here.
    if (type.get() == Type::adsfr)
        recentreMapper.centre = oneValueHandles[sustain]->value.get();
    // Tells JUCE that nothing behind this component needs painting, so the painting has to cover
    // the whole area.
    setOpaque (true);
}

TouchEnvelope::~TouchEnvelope() = default;

const DefinitionNames::NameTable& TouchEnvelope::getTypeNames() { return DefinitionNames::getNameTable<Type>(); }

const DefinitionNames::NameTable& TouchEnvelope::getStyleNames() { return DefinitionNames::getNameTable<Style>(); }

void TouchEnvelope::createHandles (float interval, float labelSize)
{
    // Orientation 1 makes a handle vertical, measured from the bottom. The mapper is kept as a
    // plain pointer; the one passed for the fade handle is a member of this envelope.
    auto one = [&] (HandleId id, const char* label, int orientation, int direction, HandleValueMapper* mapper = nullptr)
    { oneValueHandles[(size_t) id] = std::make_unique<OneValueHandle> (label, orientation, direction, labelSize, interval, mapper); };
    auto point = [&] (HandleId id, const char* label)
    { pointHandles[(size_t) id] = std::make_unique<PointHandle> (label, 0, 0, labelSize, interval); };

    one (delay, "De", 0, 0);
    one (attack, "A", 0, 0);
    one (hold, "H", 0, 0);
    point (decay1Level1, "D1");
    // The label is picked from the type at construction, so type has to be initialised before this
    // runs.
    one (decay, type.get() == Type::daddsr ? "D2" : "D", 0, 0);
    one (sustain, "S", 1, 0);
    one (fade, "F", 1, 0, &recentreMapper);
    one (release, "R", 0, 0);
    one (attackShape, "", 0, 0);
    one (decay1Shape, "S", 1, 0);
    one (decayShape, "", 0, 0);
    one (releaseShape, "", 0, 0);
    point (pitchLevel1, "L");
    point (pitchDelayLevel2, "D2");
    point (pitchAttackLevel3, "A3");
    point (pitchDecaySustain, "DS");
    point (pitchReleaseLevel5, "R5");

    // Later children lie on top: shapes at the bottom, the pitch handles on top.
    for (auto id : shapeHandleIds)
        addChildComponent (getHandle (id));
    for (auto id : { delay, attack, hold, decay1Level1, decay, sustain, fade, release, pitchLevel1, pitchDelayLevel2, pitchAttackLevel3,
                     pitchDecaySustain, pitchReleaseLevel5 })
    {
        // Only a starting state: updateHandleVisibility, which the constructor calls afterwards,
        // sets the visibility again for each handle except decay1Shape.
        if (id == delay || id == attack || id == decay)
            addAndMakeVisible (getHandle (id));
        else
            addChildComponent (getHandle (id));
    }
}

// Connects each handle to the layout, the painting and the envelope's own signals. The constructor
// calls it once; a second call would make every reaction run twice.
void TouchEnvelope::connectHandleReactions()
{
    Trackable* self = this;
    auto relayout = [this]()
    {
        layoutHandles (false);
        repaint();
    };

    for (auto id : { delay, attack, hold, decay })
        oneValueHandles[(size_t) id]->value.connect (self, relayout);
    for (auto id : pointHandleIds)
        pointHandles[(size_t) id]->value.connect (self, relayout);

    oneValueHandles[sustain]->value.connect (self,
                                             [this] (float v)
                                             {
                                                 // The centre is set before the layout below, which
                                                 // places the fade handle through the mapper and
                                                 // needs the new centre.
                                                 if (type.get() == Type::adsfr)
                                                     recentreMapper.centre = v;
                                                 layoutHandles (false);
                                                 repaint();
                                             });
    oneValueHandles[fade]->value.connect (self, [this] { repaint(); });
    oneValueHandles[release]->value.connect (self,
                                             [this]
                                             {
                                                 if (type.get() == Type::ahdsr)
                                                     layoutHandles (false);
                                                 repaint();
                                             });
    // A shape value bends the curve without moving any stage, so a repaint is enough.
    for (auto id : shapeHandleIds)
        oneValueHandles[(size_t) id]->value.connect (self, [this] { repaint(); });

    // A new centre moves the fade handle although its value stays the same; the layout sets its
    // area again, and that recomputes the position.
    recentreMapper.centre.connect (self, [this] { layoutHandles (false); });
    decayFromEnd.connect (self,
                          [this]
                          {
                              // The direction has to change before the layout, which positions the
                              // decay handle by it.
                              updateDecayDirection();
                              layoutHandles (false);
                              repaint();
                          });

    for (int i = 0; i < numHandles; ++i)
    {
        const auto id = (HandleId) i;
        auto onPressed = [this, i] (bool isDown)
        {
            // The signal goes out on the press alone, while the repaint also follows the release,
            // because the snapshot carries the pressed state.
            if (isDown)
                handlePressed[(size_t) i].emit();
            repaint();
        };
        auto onGesture = [this, id] (bool inProgress) { handleDragging[(size_t) draggingIndex (id)].set (inProgress); };

        if (auto* h = getOneValueHandle (id))
        {
            h->isPressed.connect (self, onPressed);
            // Shape handles have no dragging state. draggingIndex moves the ids from attackShape
            // upwards down by four, so a shape id would land on the slot of another handle.
            if (! isShapeHandle (id))
                h->gestureChanged.connect (self, onGesture);
        }
        else if (auto* p = getPointHandle (id))
        {
            p->isPressed.connect (self, onPressed);
            p->gestureChanged.connect (self, onGesture);
        }
    }
}

TouchDraggable& TouchEnvelope::getHandle (HandleId id) const
{
    // createHandles fills exactly one of the two arrays for an id, so a valid id without a point
    // handle has a one-value handle.
    if (auto* p = getPointHandle (id))
        return *p;
    return *oneValueHandles[(size_t) juce::jlimit (0, numHandles - 1, (int) id)];
}

TouchEnvelope::OneValueHandle* TouchEnvelope::getOneValueHandle (HandleId id) const
{
    // Null also means that the id belongs to the other kind of handle, and callers use this to
    // tell the two kinds apart.
    return id >= 0 && id < numHandles ? oneValueHandles[(size_t) id].get() : nullptr;
}

TouchEnvelope::PointHandle* TouchEnvelope::getPointHandle (HandleId id) const
{
    return id >= 0 && id < numHandles ? pointHandles[(size_t) id].get() : nullptr;
}

bool TouchEnvelope::isHandlePressed (HandleId id) const
{
    if (auto* p = getPointHandle (id))
        return p->isPressed.get();
    if (auto* h = getOneValueHandle (id))
        return h->isPressed.get();
    return false;
}

void TouchEnvelope::updateHandleVisibility()
{
    // decay1Shape is left out and keeps the hidden state it was given when it was added.
    for (int i = 0; i < numHandles; ++i)
        if (i != decay1Shape)
            getHandle ((HandleId) i).setVisible (isShownForType ((HandleId) i, type.get()));
}

// Writes a plain field that notifies nobody, so the handle stays put until the next layout.
// Measuring from the end applies to the ad type only; in other types the flag has no effect on the
// direction.
void TouchEnvelope::updateDecayDirection() { oneValueHandles[decay]->direction = type.get() == Type::ad && decayFromEnd.get() ? 1 : 0; }

void TouchEnvelope::setDecayFromEnd (bool shouldMeasureFromEnd) { decayFromEnd.set (shouldMeasureFromEnd); }

// The flag is true when called from resized, after the handle sizes are set, and false when a
// value or an option has changed.
void TouchEnvelope::layoutHandles (bool full)
{
    Layout target (*this);
    EnvelopeGeometry::layoutHandles (target, type.get(), style, getWidth(), getHeight(), oneValueHandles[sustain]->value.get(),
                                     decayFromEnd.get(), full);
}

void TouchEnvelope::setType (Type newType)
{
    // Stored first, because both updates below read it. Without a size there is nothing to lay out
    // yet, and the first real resize does that work.
    type = newType;
    updateHandleVisibility();
    updateDecayDirection();
    if (getWidth() != 0 && getHeight() != 0)
    {
        resized();
        repaint();
    }
}

void TouchEnvelope::resized()
{
    const int W = getWidth(), H = getHeight();
    if (W == 0 || H == 0)
        return;

    // A size of zero means that none was set, and a share of the component is used. At 510 by 310
    // this gives 67 by 50: the level handles become 50 by 67, and the point handles 67 square with
    // a face 50 across.
    const int hw = handleWidth != 0 ? handleWidth : (int) ((float) W * 0.132f);
    const int hh = handleHeight != 0 ? handleHeight : (int) ((float) H * 0.162f);

    for (auto id : { delay, attack, hold, decay, release, attackShape, decay1Shape, decayShape, releaseShape })
        getHandle (id).setSize (hw, hh);
    // The level handles stand on their side.
    for (auto id : { sustain, fade })
        getHandle (id).setSize (hh, hw);
    for (auto id : pointHandleIds)
    {
        auto& p = *pointHandles[(size_t) id];
        p.setSize (hw, hw);
        p.getNormalImage().diameter = (float) hh;
        p.getPressedImage().diameter = (float) hh;
    }

    // Has to follow the sizing, since each handle's drag limits depend on its own width and
    // height.
    layoutHandles (true);
}

//==============================================================================
void TouchEnvelope::connectValues (EnvelopeParameterValues& values)
{
    // The connections hold references into values, so it must outlive them or be passed to
    // disconnectValues first. Calling this again without disconnecting would add a second set of
    // connections.
    Trackable* self = this;

    for (int i = 0; i < numHandles; ++i)
    {
        const auto id = (HandleId) i;
        if (auto* h = getOneValueHandle (id))
        {
            auto& entry = values[entryOf (id)];
            auto* toEntry = h->value.connect (self, [&entry] (float v) { entry.set (v); });
            // A value arriving while the user drags the handle is ignored.
            auto* toHandle = entry.connect (self,
                                            [h] (float v)
                                            {
                                                if (! h->gestureChanged.get())
                                                    h->value = h->constrain (v);
                                            });
            valueDisconnectors.push_back ([h, toEntry] { h->value.disconnect (toEntry); });
            valueDisconnectors.push_back ([&entry, toHandle] { entry.disconnect (toHandle); });

            // The entry decides the starting value, unless the user is holding the handle in a
            // drag. As the connection to the entry already exists, a value that constrain alters
            // can flow back into the entry.
            if (entry.get() != h->value.get() && ! h->gestureChanged.get())
                h->value = h->constrain (entry.get());
        }
        else if (auto* p = getPointHandle (id))
        {
            // pitchLevel1 has no horizontal entry, so its xEntry is null and its x value is never
            // stored.
            const auto [xIndex, yIndex] = entriesOf (id);
            auto* xEntry = xIndex >= 0 ? &values[xIndex] : nullptr;
            auto& yEntry = values[yIndex];

            // The handle takes the entries first, one axis after the other, so that neither
            // entry is overwritten by the handle's previous point on the way.
            if (xEntry != nullptr)
            {
                p->value = p->constrain ({ xEntry->get(), p->value.get().y });
                p->valueEdited.emit (p->value.get());
            }
            p->value = p->constrain ({ p->value.get().x, yEntry.get() });
            p->valueEdited.emit (p->value.get());

            // Connected only after the handle has taken both entries. With the handle at (0.2,
            // 0.3) and entries 0.7 and 0.9, the first step passes through (0.7, 0.3); an earlier
            // connection would have written 0.3 over the 0.9.
            auto* toEntries = p->value.connect (self,
                                                [xEntry, &yEntry] (juce::Point<float> v)
                                                {
                                                    if (xEntry != nullptr)
                                                        xEntry->set (v.x);
                                                    yEntry.set (v.y);
                                                });
            valueDisconnectors.push_back ([p, toEntries] { p->value.disconnect (toEntries); });

            if (xEntry != nullptr)
            {
                // An entry carries one axis, so the other is taken from the handle's current
                // point.
                auto* fromX = xEntry->connect (self, [p] (float v) { p->value = p->constrain ({ v, p->value.get().y }); });
                valueDisconnectors.push_back ([xEntry, fromX] { xEntry->disconnect (fromX); });
            }
            auto* fromY = yEntry.connect (self, [p] (float v) { p->value = p->constrain ({ p->value.get().x, v }); });
            valueDisconnectors.push_back ([&yEntry, fromY] { yEntry.disconnect (fromY); });
        }
    }
}

void TouchEnvelope::disconnectValues (EnvelopeParameterValues&)
{
    // The list is emptied before the disconnectors run, so a second call does nothing. They reach
    // into the connected values, which must therefore still be alive; the parameter itself is not
    // needed.
    auto disconnectors = std::move (valueDisconnectors);
    valueDisconnectors.clear();
    for (auto& d : disconnectors)
        d();
}

//==============================================================================
void TouchEnvelope::applyToWalkedHandles (
    const std::function<void (TouchEnvelopeHandleImageComponent&, TouchEnvelopeHandleHighlightImageComponent&)>& apply)
{
    // The shape handles are not walked, so the appearance setters leave their faces alone. The
    // normal and the pressed face are separate components, and a setter that means both has to
    // write to both.
    for (auto id : walkedOneValueHandles)
        apply (oneValueHandles[(size_t) id]->getNormalImage(), oneValueHandles[(size_t) id]->getPressedImage());
    for (auto id : pointHandleIds)
        apply (pointHandles[(size_t) id]->getNormalImage(), pointHandles[(size_t) id]->getPressedImage());
    repaint();
}

void TouchEnvelope::setHandleWidth (int w)
{
    // Stored first, because resized reads it. The face takes the smaller side so that it fits: 60
    // wide and 40 high gives a diameter of 40.
    handleWidth = w;
    const auto d = (float) juce::jmin (w, handleHeight);
    applyToWalkedHandles ([d] (auto& normal, auto& pressed) { normal.diameter = pressed.diameter = d; });
    resized();
}

void TouchEnvelope::setHandleHeight (int h)
{
    handleHeight = h;
    // With both sizes set, the diameter comes out the same whichever setter runs last.
    const auto d = (float) juce::jmin (handleWidth, h);
    applyToWalkedHandles ([d] (auto& normal, auto& pressed) { normal.diameter = pressed.diameter = d; });
    resized();
}

void TouchEnvelope::setHandleShape (int shape)
{
    // Any number other than Square selects the circle, so an unknown shape still gives a valid
    // face.
    const auto s = shape == TouchEnvelopeHandleImageComponent::Square ? TouchEnvelopeHandleImageComponent::Square
                                                                      : TouchEnvelopeHandleImageComponent::Circle;
    applyToWalkedHandles ([s] (auto& normal, auto& pressed) { normal.handleShape = pressed.handleShape = s; });
}

void TouchEnvelope::setHandleLineWidth (int w)
{
    applyToWalkedHandles ([w] (auto& normal, auto&) { normal.outlineThickness = (float) w; });
}

void TouchEnvelope::setPressedHandleLineWidth (int w)
{
    applyToWalkedHandles ([w] (auto&, auto& pressed) { pressed.outlineThickness = (float) w; });
}

void TouchEnvelope::setHandleLineColour (juce::Colour c)
{
    applyToWalkedHandles ([c] (auto& normal, auto&) { normal.outlineColour = c; });
}

void TouchEnvelope::setPressedHandleLineColour (juce::Colour c)
{
    applyToWalkedHandles ([c] (auto&, auto& pressed) { pressed.outlineColour = c; });
}

void TouchEnvelope::setHandleFillColour (juce::Colour c)
{
    applyToWalkedHandles ([c] (auto& normal, auto&) { normal.fillColour = c; });
}

void TouchEnvelope::setPressedHandleFillColour (juce::Colour c)
{
    applyToWalkedHandles ([c] (auto&, auto& pressed) { pressed.fillColour = c; });
}

void TouchEnvelope::setHandleTextColour (juce::Colour c)
{
    applyToWalkedHandles ([c] (auto& normal, auto&) { normal.textColour = c; });
}

void TouchEnvelope::setPressedHandleTextColour (juce::Colour c)
{
    applyToWalkedHandles ([c] (auto&, auto& pressed) { pressed.textColour = c; });
}

void TouchEnvelope::setPressedHandleArrowLineColour (juce::Colour c)
{
    // Arrow colours are written to the pressed face only.
    applyToWalkedHandles ([c] (auto&, auto& pressed) { pressed.arrowOutlineColour = c; });
}

void TouchEnvelope::setPressedHandleArrowFillColour (juce::Colour c)
{
    applyToWalkedHandles ([c] (auto&, auto& pressed) { pressed.arrowColour = c; });
}

//==============================================================================
Snapshot TouchEnvelope::getSnapshot() const
{
    // Copies all that the painting needs, so that it can work without touching the handles. Hidden
    // handles are included. Each id fills either values or points, and the other slot keeps its
    // default.
    Snapshot s;
    s.type = type.get();
    s.style = style;
    s.width = getWidth();
    s.height = getHeight();
    s.decayFromEnd = decayFromEnd.get();
    for (int i = 0; i < numHandles; ++i)
    {
        const auto id = (HandleId) i;
        const auto& h = getHandle (id);
        s.bounds[(size_t) i] = h.getBounds();
        s.areas[(size_t) i] = h.getDragArea();
        s.pressed[(size_t) i] = isHandlePressed (id);
        if (auto* one = getOneValueHandle (id))
            s.values[(size_t) i] = one->value.get();
        else if (auto* p = getPointHandle (id))
            s.points[(size_t) i] = p->value.get();
    }
    return s;
}

void TouchEnvelope::paintBelowHWFocus (juce::Graphics& g)
{
    EnvelopeGeometry::paint (g, getSnapshot(),
                             { backgroundColour, scaleColour, lineColour, fillColour, highlightColour, lineWidth, minorTicks });
    // Drawn after the envelope so that the name lies on top of it.
    if (style == Style::withHeader)
        paintHeader (g, getWidth(), getHeight());
}

void TouchEnvelope::paintHeader (juce::Graphics& g, int width, int height)
{
    // withHeight replaces the 10 passed to the font lookup, so the text height is about 30.4
    // whatever the component's size.
    g.setFont (Fonts::getTitilliumFont (Fonts::medium, 10.0f).withHeight (20.0f / 0.6574609f));
    g.setColour (TouchPalette::envelope1);
    // The inset applies on both sides. At 410 by 300 the text box starts at 12, 27 and is 385 by
    // 15. The final false cuts a long name off without an ellipsis.
    const auto inset = (float) width * 0.03f;
    g.drawText (name, (int) inset, height * 9 / 100, (int) ((float) width - 2.0f * inset), height * 5 / 100,
                juce::Justification (headerJustification), false);
}
