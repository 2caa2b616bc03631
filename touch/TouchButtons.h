#pragma once

#include "touch/HWFocus.h"
#include "touch/TouchPalette.h"
#include "touch/TouchTarget.h"
#include "touch/UIControl.h"

#include <functional>
#include <memory>

class TouchDrawableButtonBase;

// What a press does. The button hands every mouse event to its current state; a state that is
// done emits `finished` and the button moves on to the next one.
class TouchButtonState
{
public:
    explicit TouchButtonState (TouchDrawableButtonBase* b = nullptr) : button (b) {}
    virtual ~TouchButtonState() = default;

    virtual void enter() {}
    virtual void exit (TouchButtonState* /*next*/) {}
    virtual void mouseDown (const juce::MouseEvent&) {}
    virtual void mouseDrag (const juce::MouseEvent&) {}
    virtual void mouseUp (const juce::MouseEvent&) {}

    Signal<> finished;
    TouchDrawableButtonBase* button;

    JUCE_DECLARE_NON_COPYABLE (TouchButtonState)
};

// A button with an off face and an on face, shown by its down flag, that can hold the hardware
// focus and be driven from a larger touch target.
class TouchDrawableButtonBase : public juce::Component, public TouchHWFocusable, public TouchTargettable
{
public:
    enum Colours
    {
        offPrimary = 0,
        offSecondary = 1,
        offTint = 2,
        onPrimary = 3,
        onSecondary = 4,
        onTint = 5
    };

    // Takes ownership of both faces.
    TouchDrawableButtonBase (const juce::String& name, juce::Component* off, juce::Component* on);
    ~TouchDrawableButtonBase() override;

    virtual void triggerPress();
    virtual void triggerRelease();

    void setDown (bool shouldBeDown);
    bool isDown() const noexcept { return down; }
    void setState (TouchButtonState* next);

    void setOffComponent (std::unique_ptr<juce::Component>);
    void setOnComponent (std::unique_ptr<juce::Component>);
    juce::Component* getOffComponent() const noexcept { return offComponent.get(); }
    juce::Component* getOnComponent() const noexcept { return onComponent.get(); }
    void setDrawableColour (int which, juce::Colour);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void setVisible (bool shouldBeVisible) override;
    void enablementChanged() override;
    bool hitTest (int x, int y) override;
    void focusGained (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void hwFocusGained() override;
    void hwFocusLost() override;
    bool handleHWCommand (int) override { return false; }
    void handleHWKey (int key) override;

    void touchTargetChanged() override;

    Signal<> hwFocusGainedSignal;
    Signal<> hwFocusLostSignal;
    Signal<> pressedSignal;
    Signal<> releasedSignal;

    bool cancelWhenDraggedOut = true;
    bool highlightFacesOnHWFocus = true;
    Property<TouchButtonState*> state { nullptr };
    float disabledAlpha = TouchPalette::disabledAlpha;

    static const juce::Colour& hwFocusColour; // TouchPalette::focusOutline

protected:
    // Whether the on face shows now.
    virtual bool showsOnFace() const { return down; }
    // Shows the face that fits the current state.
    void updateFaces();
    void updateTouchTarget();

    bool down = false;
    std::unique_ptr<juce::Component> offComponent;
    std::unique_ptr<juce::Component> onComponent;
    bool faceColoursSaved = false;
    juce::Colour savedFaceColours[4];

    // The receiver of the button's own connections to its states.
    Trackable connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TouchDrawableButtonBase)
};

class TouchButtonReleasedState : public TouchButtonState
{
public:
    using TouchButtonState::TouchButtonState;
    void mouseDown (const juce::MouseEvent&) override;
};

// Down while the finger is on the button (or its target); what the release does is the subclass's.
class TouchButtonPressedStateWithTriggerOnRelease : public TouchButtonState
{
public:
    using TouchButtonState::TouchButtonState;
    void enter() override;
    void mouseDrag (const juce::MouseEvent&) override;
};

class TouchButtonPressedStateNoTrigger : public TouchButtonState
{
public:
    using TouchButtonState::TouchButtonState;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

// A push button that runs `onClick`.
class TouchDrawableButton : public TouchDrawableButtonBase
{
public:
    class PressedStateWithTriggerOnRelease : public TouchButtonPressedStateWithTriggerOnRelease
    {
    public:
        explicit PressedStateWithTriggerOnRelease (TouchDrawableButton& b) : TouchButtonPressedStateWithTriggerOnRelease (&b), owner (b) {}
        void mouseUp (const juce::MouseEvent&) override;
        TouchDrawableButton& owner;
    };

    class PressedStateWithTriggerOnPress : public TouchButtonState, private juce::Timer
    {
    public:
        explicit PressedStateWithTriggerOnPress (TouchDrawableButton& b) : TouchButtonState (&b), owner (b) {}
        void enter() override;
        TouchDrawableButton& owner;

    private:
        void timerCallback() override;
    };

    enum TriggerMode
    {
        triggerOnRelease = 0,
        triggerOnPress = 1
    };

    static const juce::Colour& pressedColour; // TouchPalette::crimsonBase

    TouchDrawableButton (const juce::String& name, const juce::Image& image, int placement, std::function<void()> onClick);
    TouchDrawableButton (const juce::String& name, const juce::Image& image, int backgroundStyle, int placement,
                         std::function<void()> onClick);
    ~TouchDrawableButton() override;

    void triggerRelease() override;
    int getTriggerMode() const noexcept { return triggerMode; }

    std::function<void()> onClick;

protected:
    void wireStates();

    int triggerMode = triggerOnRelease;
    TouchButtonReleasedState releasedState;
    std::unique_ptr<PressedStateWithTriggerOnPress> pressedOnPressState;
    std::unique_ptr<PressedStateWithTriggerOnRelease> pressedOnReleaseState;
};

// A toggle holding a bool. In radio mode a toggle that is on stays on when pressed again.
class TouchDrawableToggleButton : public TouchDrawableButtonBase, public UIControl<bool>
{
public:
    class PressedStateWithTriggerOnRelease : public TouchButtonPressedStateWithTriggerOnRelease
    {
    public:
        explicit PressedStateWithTriggerOnRelease (TouchDrawableToggleButton& b)
            : TouchButtonPressedStateWithTriggerOnRelease (&b), owner (b)
        {
        }
        void mouseUp (const juce::MouseEvent&) override;
        TouchDrawableToggleButton& owner;
    };

    class PressedStateWithTriggerOnPress : public TouchButtonState
    {
    public:
        explicit PressedStateWithTriggerOnPress (TouchDrawableToggleButton& b) : TouchButtonState (&b), owner (b) {}
        void enter() override;
        void mouseUp (const juce::MouseEvent&) override;
        TouchDrawableToggleButton& owner;
    };

    class PressedStateWithMomentToggle : public TouchButtonState
    {
    public:
        explicit PressedStateWithMomentToggle (TouchDrawableToggleButton& b) : TouchButtonState (&b), owner (b) {}
        void enter() override;
        void mouseUp (const juce::MouseEvent&) override;
        TouchDrawableToggleButton& owner;
    };

    enum TriggerMode
    {
        triggerOnRelease = 0,
        triggerOnPress = 1,
        momentToggle = 2,
        noTrigger = 3
    };

    TouchDrawableToggleButton (const juce::String& name, std::unique_ptr<juce::Component> off, std::unique_ptr<juce::Component> on,
                               std::function<void (bool)> onToggle, bool radioMode);
    // Grey outline with thin text when off, a light filled face with dark text when on.
    TouchDrawableToggleButton (const juce::String& text, std::function<void (bool)> onToggle, bool radioMode);
    ~TouchDrawableToggleButton() override;

    void triggerRelease() override;
    void valueChanged() override;
    void hwEncoder (signed char steps, bool fine) override;

    void setRadioMode (bool);
    bool isRadioMode() const noexcept { return radioMode; }
    int getTriggerMode() const noexcept { return triggerMode; }
    void setShowDownStateOnly (bool);
    bool isShowingDownStateOnly() const noexcept { return showDownStateOnly; }

    // The user's toggle: the accepted opposite value, announced as an edit.
    void toggleValue();

    std::function<void (bool)> onToggle;

protected:
    bool showsOnFace() const override;

    void callOnToggle()
    {
        if (onToggle)
            onToggle (value.get());
    }

    bool radioMode;
    bool showDownStateOnly = false;
    int triggerMode = triggerOnRelease;
    TouchButtonReleasedState releasedState;
    std::unique_ptr<PressedStateWithTriggerOnPress> pressedOnPressState;
    std::unique_ptr<PressedStateWithMomentToggle> momentToggleState;
    std::unique_ptr<PressedStateWithTriggerOnRelease> pressedOnReleaseState;
    TouchButtonPressedStateNoTrigger noTriggerState;

private:
    void wireStates();
};
