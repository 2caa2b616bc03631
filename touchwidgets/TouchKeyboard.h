#pragma once

#include "touch/TouchTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

// An on-screen keyboard: it only reports what was typed, so any editor can connect to any
// keyboard the same way.
class TouchKeyboard : public juce::Component, public TypedSignalListener<void>
{
public:
    // A key: drawn pressed while held, clicked on a release while it still looks pressed. Keys
    // take raw mouse calls, from themselves and from the larger touch target behind them, and do
    // not use the gesture engine.
    class BasicButtonBase : public juce::Component, public TouchTargettable
    {
    public:
        BasicButtonBase() = default;

        virtual bool isDown() { return down; }
        virtual void click() { clicked.emit (juce::String()); }

        // Changes nothing on a disabled key.
        void setDown (bool shouldBeDown);

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        void touchTargetChanged() override;

        Signal<juce::String> clicked;

    protected:
        bool down = false;

        // The shared key look: a rounded rectangle while held, nothing while idle.
        void paintKeyBackground (juce::Graphics&);
        // The idle outline of the wide "APPLY" and "DO IT" keys.
        void paintKeyOutline (juce::Graphics&);
    };

    TouchKeyboard();
    ~TouchKeyboard() override;

    Signal<juce::juce_wchar> characterEntered;
    Signal<> deletePressed;
    Signal<> applyPressed;
    Signal<> doItPressed;

protected:
    // The shared keyboard background.
    void paintKeyboardBackground (juce::Graphics&);
    // The receiver of the keyboard's own connections.
    Trackable* receiver() { return static_cast<TypedSignalListener<void>*> (this); }
};
