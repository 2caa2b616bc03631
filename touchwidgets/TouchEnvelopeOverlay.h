/*
 * Declares the page together with the parts it owns: the envelope, the fields with their touch
 * targets, the selectors and the title bar. The parts exist once the constructor is done, and
 * connectValues is called afterwards to tie them to data. The order of the members matters,
 * because it decides what is still alive while the page is being destroyed.
 */
#pragma once

#include "touch/TouchPalette.h"
#include "touch/TouchRadioButton.h"
#include "touchwidgets/EnvelopeOverlayLayout.h"
#include "touchwidgets/EnvelopeParameterValues.h"
#include "touchwidgets/TouchEnvelope.h"
#include "touchwidgets/TouchNumericEditorWithOverlay.h"
#include "touchwidgets/TouchOverlay.h"

// The full-page envelope editor: a large envelope with one numeric field (0 ... 127) per value
// below it, each opening its own keypad page, the "DECAY FROM" selector, and a type selector in
// the title bar. Fields and handles share one block of values.
class TouchEnvelopeOverlay : public TouchOverlay
{
public:
    using Type = TouchEnvelope::Type;
    using Field = TouchNumericEditorWithOverlay<int, 0>;
    using FieldId = EnvelopeOverlayLayout::Field;
    static constexpr int numFields = EnvelopeOverlayLayout::numFields;

    class Titlebar : public TouchOverlayTitlebar
    {
    public:
        explicit Titlebar (const juce::String& title);
        ~Titlebar() override;
        void resized() override;

        TouchTarget adTarget, ahdsTarget;
        TouchRadioButton<Type> typeSelector { 0, 0, {}, juce::Colours::white };
    };

    TouchEnvelopeOverlay (OverlaySupport* overlaySupport, const juce::String& title, Type type, float handleInterval);
    ~TouchEnvelopeOverlay() override;

    void contentResized (int width, int height) override;
    TouchOverlayTitlebar* getTitlebar() override { return &titlebar; }
    bool isBusy() override;

    void connectValues (EnvelopeParameterValues&);
    // The setting lasts until the next type change, when applyTypeGating sets it again from the
    // type.
    void setTypeSelectorVisible (bool);

    // The index is not checked, so f must be below numFields. The constructor fills every slot.
    Field& getField (FieldId f) noexcept { return *fields[(size_t) f]; }
    TouchTarget& getFieldTarget (FieldId f) noexcept { return *fieldTargets[(size_t) f]; }
    TouchTarget& getStartTarget() noexcept { return startTarget; }
    TouchTarget& getEndTarget() noexcept { return endTarget; }
    TouchRadioButton<bool>& getDecayFromSelector() noexcept { return decayFromSelector; }
    Titlebar& getOverlayTitlebar() noexcept { return titlebar; }

    // Emitted when the selector reports an edit. The class itself does not switch the envelope's
    // type in response.
    Signal<void, LockingPolicies::RecursiveMutexLocking> typeEdited;
    TouchEnvelope envelope;

private:
    void applyTypeGating();
    void bindBool (TouchRadioButton<bool>&, Property<bool>&);

    std::array<std::unique_ptr<TouchTarget>, numFields> fieldTargets;
    std::array<std::unique_ptr<Field>, numFields> fields;
    TouchTarget startTarget, endTarget;
    TouchRadioButton<bool> decayFromSelector { 0, 1, "DECAY FROM", TouchPalette::envelopeOverlayRadio };

public:
    // Follows both the envelope's type and the selector's value.
    Property<Type, LockingPolicies::RecursiveMutexLocking> type { Type::ad };

private:
    Titlebar titlebar;
    // Receiver of the connections this class makes itself. As the last member it is destroyed
    // first, while the parts its lambdas refer to still exist.
    Trackable receiver;
};
