#pragma once

#include "touch/HWFocus.h"
#include "touchwidgets/EnvelopeGeometry.h"
#include "touchwidgets/EnvelopeParameterValues.h"
#include "touchwidgets/HandleValueMapper.h"
#include "touchwidgets/TouchDraggable.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The touch envelope editor: the curve of one envelope with a handle on each break point.
// The type decides which handles exist, how the width is shared between the time segments and
// how the curve is drawn. It exposes one value per handle axis; binding those to elements is
// done elsewhere (connectValues).
class TouchEnvelope : public TouchHWFocusablesContainer, public TypedSignalListener<void>
{
public:
    using Type = EnvelopeGeometry::Type;
    using Style = EnvelopeGeometry::Style;
    using HandleId = EnvelopeGeometry::HandleId;
    using OneValueHandle = TouchEnvelopeOneValueHandle;
    using PointHandle = TouchEnvelopePointHandle;

    static constexpr int numHandles = EnvelopeGeometry::numHandles;
    static constexpr int numDraggingStates = 13; // every handle but the four shape handles

    TouchEnvelope (Type type, Style style, const juce::String& name, float handleInterval, float handleLabelSize);
    ~TouchEnvelope() override;

    // The page-file names of the types (type 2 has none) and styles.
    static const DefinitionNames::NameTable& getTypeNames();
    static const DefinitionNames::NameTable& getStyleNames();

    static bool hasAttackAndDecay (Type t) { return DefinitionNames::envelopeHasAttackAndDecay (t); }
    static bool hasHold (Type t) { return DefinitionNames::envelopeHasHold (t); }
    static bool hasSustain (Type t) { return DefinitionNames::envelopeHasSustain (t); }
    static bool hasFade (Type t) { return DefinitionNames::envelopeHasFade (t); }
    static bool hasRelease (Type t) { return DefinitionNames::envelopeHasRelease (t); }
    static bool hasDecayFromEnd (Type t) { return DefinitionNames::envelopeHasDecayFromEnd (t); }
    static bool isPitchEnvelope (Type t) { return DefinitionNames::envelopeIsPitch (t); }
    static bool isDADDSR (Type t) { return DefinitionNames::envelopeIsDADDSR (t); }
    static bool hasAttackAndDecayShape (Type t) { return DefinitionNames::envelopeHasAttackAndDecayShape (t); }
    static bool hasReleaseShape (Type t) { return DefinitionNames::envelopeHasReleaseShape (t); }

    virtual void setType (Type);
    // Binds the value entries to the handles, both ways; undone by disconnectValues.
    virtual void connectValues (EnvelopeParameterValues&);
    virtual void disconnectValues (EnvelopeParameterValues&);
    virtual void paintHeader (juce::Graphics&, int width, int height);

    void paintBelowHWFocus (juce::Graphics&) override;
    void resized() override;

    // Handle appearance: each walks the one-value and point handles (never the shape handles).
    void setHandleWidth (int);
    void setHandleHeight (int);
    void setHandleShape (int);
    void setHandleLineWidth (int);
    void setPressedHandleLineWidth (int);
    void setHandleLineColour (juce::Colour);
    void setPressedHandleLineColour (juce::Colour);
    void setHandleFillColour (juce::Colour);
    void setPressedHandleFillColour (juce::Colour);
    void setHandleTextColour (juce::Colour);
    void setPressedHandleTextColour (juce::Colour);
    void setPressedHandleArrowLineColour (juce::Colour);
    void setPressedHandleArrowFillColour (juce::Colour);

    // The handle with that id; point handles (decay 1/level 1 and the pitch handles) and
    // one-value handles by their own kind (null for the other kind).
    TouchDraggable& getHandle (HandleId) const;
    OneValueHandle* getOneValueHandle (HandleId) const;
    PointHandle* getPointHandle (HandleId) const;
    // The handle's pressed state (from its press to its release).
    bool isHandlePressed (HandleId) const;

    // The picture the painting works from.
    EnvelopeGeometry::Snapshot getSnapshot() const;

    ConstProperty<bool, TouchEnvelope> decayFromEnd { true };
    Property<Type> type;
    std::array<Signal<void>, numHandles> handlePressed;
    std::array<ConstProperty<bool, TouchEnvelope>, numDraggingStates> handleDragging;

    Style style;
    juce::Colour backgroundColour, scaleColour, lineColour;
    juce::Colour fillColour, highlightColour;
    int lineWidth = 3;
    int headerJustification = juce::Justification::left;
    int handleWidth = 0, handleHeight = 0;
    juce::String name;
    RecentreHandleValueMapper recentreMapper;
    bool minorTicks = false;

private:
    class Layout;
    // Only the full-page editor's "DECAY FROM" selector changes where the decay is measured from;
    // the page widget keeps measuring from the end.
    friend class TouchEnvelopeOverlay;
    void setDecayFromEnd (bool);

    void createHandles (float interval, float labelSize);
    void connectHandleReactions();
    void updateHandleVisibility();
    void updateDecayDirection();
    void layoutHandles (bool full);
    void applyToWalkedHandles (
        const std::function<void (TouchEnvelopeHandleImageComponent& normal, TouchEnvelopeHandleHighlightImageComponent& pressed)>&);

    std::array<std::unique_ptr<OneValueHandle>, numHandles> oneValueHandles;
    std::array<std::unique_ptr<PointHandle>, numHandles> pointHandles;
    // Undoes the connections connectValues made.
    std::vector<std::function<void()>> valueDisconnectors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TouchEnvelope)
};
