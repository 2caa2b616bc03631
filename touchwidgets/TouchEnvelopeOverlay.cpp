/*
 * Joins an envelope drawing, a set of numeric fields and two selectors into one page that edits
 * the same values. The constructor creates and wires the parts; connectValues then ties fields and
 * handles to a block of entries, with entries on a 0 ... 1 scale and fields on 0 ... 127. A type
 * change on the envelope leads to applyTypeGating, which shows or hides parts and places the
 * content again. Updates sent back to a selector are held off while its gestureChanged is set.
 */
#include "touchwidgets/TouchEnvelopeOverlay.h"

namespace
{
using Layout = EnvelopeOverlayLayout::Field;
constexpr float handleLabelSize = 32.0f;

// The handle whose press gives each field keyboard focus; numHandles for none.
TouchEnvelope::HandleId focusingHandle (int field)
{
    using H = EnvelopeGeometry::HandleId;
    // The index is the field number, so this order has to follow EnvelopeOverlayLayout::Field.
    // Index 0 gives the delay handle, while index 5 gives numHandles and so has no handle.
    constexpr H handles[EnvelopeOverlayLayout::numFields] = {
        H::delay,        H::attack,
        H::attackShape,  H::hold,
        H::decay1Level1, H::numHandles,
        H::numHandles,   H::decay,
        H::decayShape,   H::sustain,
        H::fade,         H::release,
        H::releaseShape, H::pitchLevel1,
        H::numHandles,   H::pitchDelayLevel2,
        H::numHandles,   H::pitchAttackLevel3,
        H::numHandles,   H::pitchDecaySustain,
        H::numHandles,   H::pitchReleaseLevel5,
    };
    return handles[field];
}
} // namespace

//==============================================================================
TouchEnvelopeOverlay::Titlebar::Titlebar (const juce::String& title) : TouchOverlayTitlebar (title)
{
    typeSelector.addTextButton ("AD", Type::ad, 0, nullptr);
    typeSelector.addTextButton ("AHDS", Type::ahds, 1, nullptr);
    typeSelector.setValue (Type::ahds);
    // The overlay connects to valueEdited only after this title bar has been built, so this emit
    // does not reach typeEdited.
    typeSelector.valueEdited.emit (typeSelector.value.get());

    addAndMakeVisible (adTarget);
    addAndMakeVisible (ahdsTarget);
    addAndMakeVisible (typeSelector);

    // Only toggle buttons are counted, so other children of the selector do not shift the pairing.
    // The first button found gets adTarget and later ones get ahdsTarget.
    int i = 0;
    for (auto* child : typeSelector.getChildren())
        if (auto* button = dynamic_cast<TouchDrawableToggleButton*> (child))
            button->setTouchTarget (i++ == 0 ? &adTarget : &ahdsTarget);
    adTarget.addMouseListener (&typeSelector, false);
    ahdsTarget.addMouseListener (&typeSelector, false);
}

// typeSelector is declared after the two targets and is destroyed before them, so it is taken off
// their listener lists while all three still exist.
TouchEnvelopeOverlay::Titlebar::~Titlebar()
{
    adTarget.removeMouseListener (&typeSelector);
    ahdsTarget.removeMouseListener (&typeSelector);
}

void TouchEnvelopeOverlay::Titlebar::resized()
{
    TouchOverlayTitlebar::resized();
    const int w = getWidth(), h = getHeight();
    typeSelector.setBounds (w * 73 / 100, (h - h / 2) / 2, w * 157 / 1000, h / 2);
    const int sw = typeSelector.getWidth();
    // The targets meet at about the middle of the selector and reach half its width beyond each
    // side. With w = 1000 the selector spans 730 to 887, adTarget 652 to 809 and ahdsTarget 809 to
    // 966.
    adTarget.setBounds (typeSelector.getX() - sw / 2, 0, sw, h);
    ahdsTarget.setBounds (adTarget.getRight(), 0, sw, h);
}

//==============================================================================
TouchEnvelopeOverlay::TouchEnvelopeOverlay (OverlaySupport* overlaySupport, const juce::String& title, Type initialType,
                                            float handleInterval)
    : TouchOverlay (title), envelope (initialType, TouchEnvelope::Style::withoutHeader, title, handleInterval, handleLabelSize),
      titlebar (title)
{
    for (int f = 0; f < numFields; ++f)
    {
        fieldTargets[(size_t) f] = std::make_unique<TouchTarget>();
        fields[(size_t) f] = std::make_unique<Field> (overlaySupport, 0, 127, EnvelopeOverlayLayout::getCaption ((FieldId) f, initialType));
    }
    decayFromSelector.addTextButton ("Start", false, 0, nullptr);
    decayFromSelector.addTextButton ("End", true, 1, nullptr);
    decayFromSelector.setValue (true);

    addContent (&envelope);
    const auto addField = [this] (int f)
    {
        addContent (fieldTargets[(size_t) f].get());
        addContent (fields[(size_t) f].get());
    };
    // The decay selector and its targets are added between the two field loops. The loops together
    // cover every field only while pitchLevel1 directly follows releaseShape in the enum.
    for (int f = 0; f <= Layout::releaseShape; ++f)
        addField (f);
    addContent (&startTarget);
    addContent (&endTarget);
    addContent (&decayFromSelector);
    for (int f = Layout::pitchLevel1; f < numFields; ++f)
        addField (f);

    for (auto& field : fields)
    {
        field->headerJustification = juce::Justification::centred;
        field->valueJustification = juce::Justification::centred;
    }

    envelope.backgroundColour = juce::Colours::transparentBlack;
    envelope.minorTicks = true;
    envelope.scaleColour = juce::Colour::fromRGB (192, 192, 192);

    for (int f = 0; f < numFields; ++f)
        fields[(size_t) f]->setTouchTarget (fieldTargets[(size_t) f].get());
    int i = 0;
    for (auto* child : decayFromSelector.getChildren())
        if (auto* button = dynamic_cast<TouchDrawableToggleButton*> (child))
            button->setTouchTarget (i++ == 0 ? &startTarget : &endTarget);
    startTarget.addMouseListener (&decayFromSelector, false);
    endTarget.addMouseListener (&decayFromSelector, false);

    // Type coupling: the envelope's type shows in `type`, which the title bar's selector follows.
    envelope.type.connect (&receiver, [this] (const Type& t) { type.set (t); });
    // Copies the starting type by hand, since `type` is initialised to ad whatever type the
    // envelope was built with.
    type.set (envelope.type.get());
    auto& selector = titlebar.typeSelector;
    selector.value.connect (&receiver, [this] (const Type& t) { type.set (t); });
    type.connect (&receiver,
                  [&selector] (const Type& t)
                  {
                      // While gestureChanged is set the selector keeps its own value, so a change
                      // arriving from elsewhere does not overwrite it.
                      if (! selector.gestureChanged.get())
                          selector.setValue (t);
                  });
    // The title bar starts its selector on ahds. An overlay built with ad therefore needs this
    // step to show the right button.
    if (selector.value.get() != type.get() && ! selector.gestureChanged.get())
        selector.setValue (type.get());
    selector.valueEdited.connect (&receiver, [this] (const Type&) { typeEdited.emit(); });

    // "DECAY FROM" drives the envelope's drawing.
    decayFromSelector.value.connect (&receiver, [this] (const bool& v) { envelope.setDecayFromEnd (v); });
    envelope.decayFromEnd.connect (&receiver,
                                   [this] (const bool& v)
                                   {
                                       if (! decayFromSelector.gestureChanged.get())
                                           decayFromSelector.setValue (v);
                                   });
    if (decayFromSelector.value.get() != envelope.decayFromEnd.get() && ! decayFromSelector.gestureChanged.get())
        decayFromSelector.setValue (envelope.decayFromEnd.get());

    envelope.type.connect (&receiver, [this] (const Type&) { applyTypeGating(); });
    applyTypeGating();

    for (int f = 0; f < numFields; ++f)
    {
        const auto handle = focusingHandle (f);
        // numHandles is one past the last index of handlePressed, so such fields must be skipped
        // before the array is used.
        if (handle != EnvelopeGeometry::numHandles)
            envelope.handlePressed[(size_t) handle].connect (&receiver, [this, f] { fields[(size_t) f]->grabKeyboardFocus(); });
    }

    setTypeSelectorVisible (initialType != Type::adsr);
}

// The selector is destroyed before the targets that hold it as a listener, so it is removed from
// them first.
TouchEnvelopeOverlay::~TouchEnvelopeOverlay()
{
    startTarget.removeMouseListener (&decayFromSelector);
    endTarget.removeMouseListener (&decayFromSelector);
}

bool TouchEnvelopeOverlay::isBusy()
{
    for (auto& field : fields)
        if (field->isOverlayOpen())
            return true;
    return false;
}

// The targets are separate components from the selector. They are hidden with it, or an invisible
// selector would still have areas that take presses.
void TouchEnvelopeOverlay::setTypeSelectorVisible (bool shouldShow)
{
    titlebar.typeSelector.setVisible (shouldShow);
    titlebar.adTarget.setVisible (shouldShow);
    titlebar.ahdsTarget.setVisible (shouldShow);
}

void TouchEnvelopeOverlay::applyTypeGating()
{
    const auto t = envelope.type.get();
    // decay1Shape is passed over, so a type change leaves its visibility as it is.
    for (int f = 0; f < numFields; ++f)
        if (f != Layout::decay1Shape)
            fields[(size_t) f]->setVisible (EnvelopeOverlayLayout::isShown ((FieldId) f, t));
    decayFromSelector.setVisible (TouchEnvelope::hasDecayFromEnd (t));
    setTypeSelectorVisible (t != Type::adsr);

    // A type change does not alter the page's bounds, so no resize would follow by itself and the
    // layout is run directly. Before the page has a size this is skipped, and only visibility is
    // set.
    if (getWidth() > 0 && getHeight() > 0)
    {
        const auto content = getContentBounds();
        contentResized (content.getWidth(), content.getHeight());
        repaint();
    }
}

void TouchEnvelopeOverlay::contentResized (int a, int b)
{
    const auto layout = EnvelopeOverlayLayout::compute (envelope.type.get(), a, b);
    envelope.setBounds (layout.envelope);
    for (int f = 0; f < numFields; ++f)
    {
        // The layout gives a rectangle only where it has one. A field, target or selector without
        // one keeps its earlier bounds.
        if (const auto& r = layout.fields[(size_t) f])
            fields[(size_t) f]->setBounds (*r);
        if (const auto& r = layout.fieldTargets[(size_t) f])
            fieldTargets[(size_t) f]->setBounds (*r);
    }
    if (layout.decayFromSelector)
        decayFromSelector.setBounds (*layout.decayFromSelector);
    if (layout.startTarget)
        startTarget.setBounds (*layout.startTarget);
    if (layout.endTarget)
        endTarget.setBounds (*layout.endTarget);
}

// Ties the two both ways. The lambdas hold references, so the selector and the property must both
// stay alive while the connections exist.
void TouchEnvelopeOverlay::bindBool (TouchRadioButton<bool>& selector, Property<bool>& property)
{
    selector.value.connect (&receiver, [&property] (const bool& v) { property.set (v); });
    property.connect (&receiver,
                      [&selector] (const bool& v)
                      {
                          if (! selector.gestureChanged.get())
                              selector.setValue (v);
                      });
    // At the start the property wins: its value is put into the selector, unless a gesture is
    // under way there.
    if (selector.value.get() != property.get() && ! selector.gestureChanged.get())
        selector.setValue (property.get());
}

// The lambdas refer to the entries themselves, so `values` must stay alive as long as these
// connections do.
void TouchEnvelopeOverlay::connectValues (EnvelopeParameterValues& values)
{
    for (int f = 0; f < numFields; ++f)
    {
        auto& field = *fields[(size_t) f];
        auto& entry = values[EnvelopeOverlayLayout::getEntry ((FieldId) f)];
        // Rounds to the nearest of 128 steps: an entry of 0.25 gives 31.75 and shows as 32.
        // Writing 32 back gives about 0.252, so a round trip need not return the exact value.
        entry.connect (&receiver, [&field] (const float& x) { field.setValue (juce::roundToInt (x * 127.0f)); });
        // The divisor is a double on purpose. Dividing by the integer 127 would turn each value
        // below 127 into 0.
        field.value.connect (&receiver, [&entry] (const int& n) { entry.set ((float) (n / 127.0)); });
        const int shown = juce::roundToInt (entry.get() * 127.0f);
        if (field.value.get() != shown && ! field.gestureChanged.get())
            field.setValue (shown);
    }
    // A change in this entry reaches the drawing by way of the selector, whose value connection
    // from the constructor calls setDecayFromEnd.
    bindBool (decayFromSelector, values.decayFromEndEntry);
    // The handles use the same block as the fields, so the two meet in the entries and need no
    // direct link.
    envelope.connectValues (values);
}
