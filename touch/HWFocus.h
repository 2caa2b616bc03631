#pragma once

#include "core/Signals.h"
#include "touch/TouchPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class HWFocusable;

// Where a hardware focus owner is kept: every editor window is a scope, so two editors open in
// one process keep an owner each. A focusable belongs to the nearest scope among its component
// and that component's parents. Message thread only.
class HWFocusScope
{
public:
    HWFocusScope() = default;
    virtual ~HWFocusScope() = default;

    HWFocusable* getHWFocusOwner() const noexcept { return owner.get(); }

    // The scope of a component; focusables in no scope (a widget not yet placed in an editor,
    // or used on its own) share one that lasts for the process.
    static HWFocusScope& of (const juce::Component*);

private:
    friend class HWFocusable;
    // Cleared when the owner dies; nobody is told.
    TrackingPointer<HWFocusable> owner;

    JUCE_DECLARE_NON_COPYABLE (HWFocusScope)
};

// The hardware focus: one owner per scope, apart from JUCE's keyboard focus, that hardware-style
// input (command codes, digit keys, encoder steps) acts on. Message thread only.
class HWFocusable : public Trackable
{
public:
    enum Keys
    {
        signKey = 10,
        enterKey = 11
    };

    HWFocusable() = default;
    virtual ~HWFocusable() = default;

    virtual void hwFocusGained() {}
    virtual void hwFocusLost() {}
    virtual bool hwFocusQueryA() { return true; }
    virtual bool hwFocusQueryB() { return true; }
    virtual bool handleHWCommand (int /*command*/) { return false; }
    // 0 to 9 the digit keys, 10 the sign key, 11 enter; negative codes are ignored.
    virtual void handleHWKey (int /*key*/) {}
    virtual void hwStepUp (bool fine) { hwEncoder (+1, fine); }
    virtual void hwStepDown (bool fine) { hwEncoder (-1, fine); }
    virtual void hwEncoder (signed char /*steps*/, bool /*fine*/) {}

    // Takes the focus of this object's scope unless it owns it already or does not accept it;
    // the previous owner hears hwFocusLost first, then the new owner hwFocusGained.
    void grabHWFocus();
    bool hasHWFocus() const noexcept { return getHWFocusScope().getHWFocusOwner() == this; }
    HWFocusScope& getHWFocusScope() const;

    bool acceptsHWFocus = true;

    JUCE_DECLARE_NON_COPYABLE (HWFocusable)
};

// A focusable with the look of its highlight.
class TouchHWFocusable : public HWFocusable
{
public:
    TouchHWFocusable() = default;

    // How far the highlight reaches beyond the widget's bounds.
    void setHighlightBorder (int left, int top, int right, int bottom)
    {
        highlightBorder = juce::BorderSize<int> (top, left, bottom, right);
    }

    Property<bool, LockingPolicies::RecursiveMutexLocking> enabledState { true };
    juce::Colour highlightFill { TouchPalette::focusFill };
    juce::Colour highlightOutline { TouchPalette::focusOutline };
    bool highlightSuppressed = false;
    float highlightThickness = 1.0f;
    float highlightFillInset = 4.0f;
    juce::BorderSize<int> highlightBorder { 15 };
};

class HWFocusablesContainer
{
public:
    virtual ~HWFocusablesContainer() = default;
    virtual bool containerQueryA() { return true; }
    virtual bool containerQueryB() { return true; }
    virtual bool containerQueryC() { return true; }
    // The focusable the container offers first.
    virtual HWFocusable* getDefaultHWFocusable() { return nullptr; }
    virtual bool containerQueryD() { return false; }
    virtual bool containerQueryE() { return true; }
};

// A container that draws the highlight of the focus owner when it is the owner's nearest
// enclosing container.
class TouchHWFocusablesContainer : public HWFocusablesContainer, public juce::Component
{
public:
    TouchHWFocusablesContainer() = default;
    explicit TouchHWFocusablesContainer (const juce::String& name) : juce::Component (name) {}

    virtual void paintBelowHWFocus (juce::Graphics&) {}
    virtual void paintAboveHWFocus (juce::Graphics&) {}
    virtual bool shouldPaintHWFocus (juce::Graphics&) { return true; }

    void paint (juce::Graphics&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    // The rectangle the owner's highlight takes in this container; nothing when this container
    // does not draw it.
    std::optional<juce::Rectangle<int>> getHighlightArea();

private:
    void paintHighlight (juce::Graphics&);
};
