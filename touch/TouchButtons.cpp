/*
 * Runs push and toggle buttons as small state machines over two stacked face components, one for
 * off and one for on. Mouse events go to the current state object, which moves the down flag,
 * emits the press and release signals and emits its own finished signal; the handlers connected in
 * wireStates() answer that by choosing the next state. Hardware keys, the encoder and code calling
 * triggerPress() or triggerRelease() go round the states and act on the button directly. The state
 * objects are members of the subclasses, so each subclass destructor has to clear the base's state
 * pointer before those members die.
 */
#include "touch/TouchButtons.h"

#include "touch/TouchImageComponents.h"
#include "touch/TouchPalette.h"

// A reference: bound while the library loads, whatever order its files initialise in.
const juce::Colour& TouchDrawableButtonBase::hwFocusColour = TouchPalette::focusOutline;
const juce::Colour& TouchDrawableButton::pressedColour = TouchPalette::crimsonBase;

// Takes ownership of both faces, either of which may be null. The on face is added hidden because
// a new button starts out showing its off face.
TouchDrawableButtonBase::TouchDrawableButtonBase (const juce::String& name, juce::Component* off, juce::Component* on)
    : juce::Component (name), offComponent (off), onComponent (on)
{
    if (offComponent != nullptr)
        addAndMakeVisible (*offComponent);
    if (onComponent != nullptr)
        addChildComponent (*onComponent);
    setHighlightBorder (1, 1, 1, 1);
    highlightThickness = 3.0f;
    setWantsKeyboardFocus (false);
}

TouchDrawableButtonBase::~TouchDrawableButtonBase()
{
    // The states die with the subclass; nothing may call into them from here on.
    state.set (nullptr);
}

void TouchDrawableButtonBase::setDown (bool shouldBeDown)
{
    if (down == shouldBeDown)
        return;
    // Store the flag before refreshing the faces, since showsOnFace() may read it, as the toggle
    // button's version does.
    down = shouldBeDown;
    updateFaces();
    repaint();
}

// The outgoing state is told its successor while it is still current, and the incoming one is
// entered only once it is stored. A null next leaves the button without a state, so mouse events
// then do nothing.
void TouchDrawableButtonBase::setState (TouchButtonState* next)
{
    if (auto* current = state.get())
        current->exit (next);
    state.set (next);
    if (auto* current = state.get())
        current->enter();
}

// With both faces present exactly one is visible. With a single face, the button shows no face at
// all whenever the absent one is due.
void TouchDrawableButtonBase::updateFaces()
{
    auto on = showsOnFace();
    if (onComponent != nullptr)
        onComponent->setVisible (on);
    if (offComponent != nullptr)
        offComponent->setVisible (! on);
}

void TouchDrawableButtonBase::setOffComponent (std::unique_ptr<juce::Component> c)
{
    // Assigning destroys the previous face, and a JUCE component detaches itself from its parent
    // on destruction. The new one goes in hidden and without bounds, so the two calls at the end
    // must follow to settle its visibility and size.
    offComponent = std::move (c);
    if (offComponent != nullptr)
        addChildComponent (*offComponent);
    updateFaces();
    resized();
}

void TouchDrawableButtonBase::setOnComponent (std::unique_ptr<juce::Component> c)
{
    onComponent = std::move (c);
    if (onComponent != nullptr)
        addChildComponent (*onComponent);
    updateFaces();
    resized();
}

void TouchDrawableButtonBase::setDrawableColour (int which, juce::Colour colour)
{
    // A face that is null or not a TouchImageComponent fails the cast, and the colour is dropped
    // silently.
    auto* face = dynamic_cast<TouchImageComponent*> (which < onPrimary ? offComponent.get() : onComponent.get());
    if (face == nullptr || which < offPrimary || which > onTint)
        return;

    // The remainder picks the colour within a face, so each face's numbers must run primary,
    // secondary, tint from a multiple of three. For example, 4 leaves 1 and sets the secondary
    // colour.
    switch (which % 3)
    {
        case 0: face->setPrimaryColour (colour); break;
        case 1: face->setSecondaryColour (colour); break;
        default: face->setTintColour (colour); break;
    }
}

// A press made from code: the button goes down while the current state stays as it was, so the
// caller must follow up with triggerRelease() to bring it up again.
void TouchDrawableButtonBase::triggerPress()
{
    if (! isEnabled())
        return;
    setDown (true);
    pressedSignal.emit();
}

void TouchDrawableButtonBase::triggerRelease()
{
    setDown (false);
    releasedSignal.emit();
}

void TouchDrawableButtonBase::mouseDown (const juce::MouseEvent& e)
{
    // The event may come from the touch target as well as from the button itself, because the
    // button listens to both.
    if (auto* s = state.get())
        s->mouseDown (e);
}

void TouchDrawableButtonBase::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* s = state.get())
        s->mouseDrag (e);
}

void TouchDrawableButtonBase::mouseUp (const juce::MouseEvent& e)
{
    if (auto* s = state.get())
        s->mouseUp (e);
}

// Keeps the separate touch target in step with the button, so that a hidden or disabled button
// leaves no live touch area behind.
void TouchDrawableButtonBase::updateTouchTarget()
{
    if (touchTarget != nullptr)
        touchTarget->setVisible (isVisible() && isEnabled());
}

void TouchDrawableButtonBase::setVisible (bool shouldBeVisible)
{
    // The base call comes first because updateTouchTarget() reads isVisible().
    juce::Component::setVisible (shouldBeVisible);
    updateTouchTarget();
}

// JUCE also calls this when a parent is enabled or disabled, and isEnabled() takes the parents
// into account, so the fade and enabledState follow the effective state.
void TouchDrawableButtonBase::enablementChanged()
{
    updateTouchTarget();
    setAlpha (isEnabled() ? 1.0f : disabledAlpha);
    enabledState.set (isEnabled());
}

// Failing the hit test while disabled lets clicks pass to whatever lies behind the button.
bool TouchDrawableButtonBase::hitTest (int x, int y) { return isEnabled() && juce::Component::hitTest (x, y); }

void TouchDrawableButtonBase::focusGained (FocusChangeType) { grabHWFocus(); }

void TouchDrawableButtonBase::paint (juce::Graphics&) {}

// Drawn over the children because the faces fill the whole button and would cover an outline
// painted beneath them.
void TouchDrawableButtonBase::paintOverChildren (juce::Graphics& g)
{
    if (! hasHWFocus())
        return;
    g.setColour (hwFocusColour);
    // A 2 pixel line is centred on its path, so insetting by 1 puts its outer edge exactly on the
    // button's bounds.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), TouchPalette::cornerRadius, 2.0f);
}

void TouchDrawableButtonBase::resized()
{
    // The hidden face is sized too, so swapping faces needs no new layout.
    if (offComponent != nullptr)
        offComponent->setBounds (getLocalBounds());
    if (onComponent != nullptr)
        onComponent->setBounds (getLocalBounds());
}

void TouchDrawableButtonBase::hwFocusGained()
{
    // The saved flag guards against a second gain without a loss between, which would store the
    // highlight colour as if it were the original.
    if (highlightFacesOnHWFocus && ! faceColoursSaved)
    {
        juce::Component* faces[] = { offComponent.get(), onComponent.get() };
        for (int i = 0; i < 2; ++i)
        {
            if (auto* face = dynamic_cast<TouchImageComponent*> (faces[i]))
            {
                // Slots 0 and 1 hold the off face's tint and secondary colour, slots 2 and 3 the
                // on face's. Faces without an image or text leave their slot untouched.
                if (face->hasImage())
                    savedFaceColours[2 * i] = face->getTintColour();
                if (face->hasText())
                    savedFaceColours[2 * i + 1] = face->getSecondaryColour();
            }
        }
        faceColoursSaved = true;

        for (auto* c : faces)
        {
            if (auto* face = dynamic_cast<TouchImageComponent*> (c))
            {
                if (face->hasImage())
                    face->setTintColour (hwFocusColour);
                if (face->hasText())
                    face->setSecondaryColour (hwFocusColour);
            }
        }
    }

    repaint();
    hwFocusGainedSignal.emit();
}

void TouchDrawableButtonBase::hwFocusLost()
{
    // Restores only what a gain has saved; without the flag check, a loss with no earlier gain
    // would paint the faces with unset slots.
    if (highlightFacesOnHWFocus && faceColoursSaved)
    {
        juce::Component* faces[] = { offComponent.get(), onComponent.get() };
        for (int i = 0; i < 2; ++i)
        {
            if (auto* face = dynamic_cast<TouchImageComponent*> (faces[i]))
            {
                if (face->hasImage())
                    face->setTintColour (savedFaceColours[2 * i]);
                if (face->hasText())
                    face->setSecondaryColour (savedFaceColours[2 * i + 1]);
            }
        }
        // Clearing the flag makes the next gain save afresh, picking up colours changed in the
        // meantime.
        faceColoursSaved = false;
    }

    repaint();
    hwFocusLostSignal.emit();
}

void TouchDrawableButtonBase::handleHWKey (int key)
{
    // The call is virtual, so the enter key clicks a push button and flips a toggle button without
    // passing through the mouse states.
    if (key == enterKey)
        triggerRelease();
}

void TouchDrawableButtonBase::touchTargetChanged()
{
    if (touchTarget == nullptr)
        return;
    // Listening to the target makes a touch there drive the same states as one on the button. Such
    // events carry the target's coordinates, which is why mouseDrag() converts positions before
    // testing them.
    touchTarget->addMouseListener (this, false);
    updateTouchTarget();
    touchTarget->setWantsKeyboardFocus (getWantsKeyboardFocus() && isEnabled());
}

//==============================================================================
void TouchButtonReleasedState::mouseDown (const juce::MouseEvent&)
{
    // The press is announced before finished switches the state, since entering the next state may
    // already click or change the value. Listeners thus hear of the press before its effect.
    button->pressedSignal.emit();
    finished.emit();
}

void TouchButtonPressedStateWithTriggerOnRelease::enter() { button->setDown (true); }

// A press that leaves the button (and its target) lets go of the down look; coming back takes
// it again, so only a release while outside triggers nothing.
void TouchButtonPressedStateWithTriggerOnRelease::mouseDrag (const juce::MouseEvent& e)
{
    // The target is optional. A null one counts as not being under the pointer.
    auto* target = button->getTouchTarget();
    auto isOver = [&e] (juce::Component* c) { return c != nullptr && c->contains (e.getEventRelativeTo (c).getPosition()); };

    if (button->isDown())
    {
        // Without cancelWhenDraggedOut the button stays down wherever the pointer goes, and a
        // release outside still triggers.
        if (button->cancelWhenDraggedOut && ! isOver (button) && (target == nullptr || ! isOver (target)))
            button->setDown (false);
    }
    else if (button->isEnabled())
    {
        if (isOver (button) || isOver (target))
            button->setDown (true);
    }
}

// The press that led to this state was already announced by the released state; this covers a
// further mouse down before the release.
void TouchButtonPressedStateNoTrigger::mouseDown (const juce::MouseEvent&) { button->pressedSignal.emit(); }

void TouchButtonPressedStateNoTrigger::mouseUp (const juce::MouseEvent&)
{
    // Only the signals go out: there is no click, no value change and no down look.
    button->releasedSignal.emit();
    finished.emit();
}

//==============================================================================
namespace
{
// The caller owns the returned face; here the base constructor takes it over.
juce::Component* makePngFace (const juce::Image& image, int placement, juce::Colour primary, int backgroundStyle)
{
    return new TouchPNGImageComponent (image, placement, primary, juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                                       backgroundStyle);
}
} // namespace

TouchDrawableButton::TouchDrawableButton (const juce::String& name, const juce::Image& image, int placement, std::function<void()> click)
    : TouchDrawableButton (name, image, 9, placement, std::move (click))
{
}

TouchDrawableButton::TouchDrawableButton (const juce::String& name, const juce::Image& image, int backgroundStyle, int placement,
                                          std::function<void()> click)
    : TouchDrawableButtonBase (name, makePngFace (image, placement, juce::Colours::transparentBlack, backgroundStyle),
                               makePngFace (image, placement, pressedColour, backgroundStyle)),
      onClick (std::move (click)), releasedState (this), pressedOnPressState (std::make_unique<PressedStateWithTriggerOnPress> (*this)),
      pressedOnReleaseState (std::make_unique<PressedStateWithTriggerOnRelease> (*this))
{
    wireStates();
}

// The base destructor would clear the pointer too late, after the states are gone. Setting it
// directly rather than through setState() also keeps exit() from running during destruction.
TouchDrawableButton::~TouchDrawableButton() { state.set (nullptr); }

void TouchDrawableButton::wireStates()
{
    // The mode is read at each press, so a change takes effect from the next one. A mode not
    // listed here leaves the button in its released state.
    releasedState.finished.connect (&connections,
                                    [this]
                                    {
                                        if (triggerMode == triggerOnRelease)
                                            setState (pressedOnReleaseState.get());
                                        else if (triggerMode == triggerOnPress)
                                            setState (pressedOnPressState.get());
                                    });
    auto backToReleased = [this] { setState (&releasedState); };
    pressedOnPressState->finished.connect (&connections, backToReleased);
    pressedOnReleaseState->finished.connect (&connections, backToReleased);
    // Enter the first state last, once the connections that move the button on from it exist.
    setState (&releasedState);
}

void TouchDrawableButton::triggerRelease()
{
    // The click runs before the base call, so the callback finds the button still down if
    // triggerPress() put it there.
    if (onClick)
        onClick();
    TouchDrawableButtonBase::triggerRelease();
}

void TouchDrawableButton::PressedStateWithTriggerOnRelease::mouseUp (const juce::MouseEvent&)
{
    // The down flag tells whether the pointer was still over the button or its target: dragging
    // out may have cleared it, and then nothing is clicked.
    if (owner.isDown())
    {
        if (owner.onClick)
            owner.onClick();
        owner.releasedSignal.emit();
    }
    owner.setDown (false);
    finished.emit();
}

// Clicks as soon as the press arrives, then holds the down look for 250 ms so that even a brief
// tap is visible. The released state takes over again only when the timer fires.
void TouchDrawableButton::PressedStateWithTriggerOnPress::enter()
{
    owner.setDown (true);
    if (owner.onClick)
        owner.onClick();
    startTimer (250);
}

void TouchDrawableButton::PressedStateWithTriggerOnPress::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes it a single shot.
    stopTimer();
    owner.setDown (false);
    finished.emit();
}

//==============================================================================
TouchDrawableToggleButton::TouchDrawableToggleButton (const juce::String& name, std::unique_ptr<juce::Component> off,
                                                      std::unique_ptr<juce::Component> on, std::function<void (bool)> toggled, bool radio)
    : TouchDrawableButtonBase (name, off.release(), on.release()), UIControl<bool> (false), onToggle (std::move (toggled)),
      radioMode (radio), releasedState (this), pressedOnPressState (std::make_unique<PressedStateWithTriggerOnPress> (*this)),
      momentToggleState (std::make_unique<PressedStateWithMomentToggle> (*this)),
      pressedOnReleaseState (std::make_unique<PressedStateWithTriggerOnRelease> (*this)), noTriggerState (this)
{
    wireStates();
}

// The text serves as both the component's name and the label of both faces, which differ in
// colours and background style.
TouchDrawableToggleButton::TouchDrawableToggleButton (const juce::String& text, std::function<void (bool)> toggled, bool radio)
    : TouchDrawableToggleButton (text,
                                 std::make_unique<TouchTextImageComponent> (text, 3, TouchPalette::toggleOff1, TouchPalette::toggleOff2, 9,
                                                                            16.0f, juce::Justification::centred),
                                 std::make_unique<TouchTextImageComponent> (text, 9, TouchPalette::toggleOn1, TouchPalette::toggleOn2, 7,
                                                                            16.0f, juce::Justification::centred),
                                 std::move (toggled), radio)
{
}

TouchDrawableToggleButton::~TouchDrawableToggleButton() { state.set (nullptr); }

void TouchDrawableToggleButton::wireStates()
{
    releasedState.finished.connect (&connections,
                                    [this]
                                    {
                                        // As in the push button, the mode is looked up at each
                                        // press, so switching it needs no rewiring.
                                        switch (triggerMode)
                                        {
                                            case triggerOnRelease: setState (pressedOnReleaseState.get()); break;
                                            case triggerOnPress: setState (pressedOnPressState.get()); break;
                                            case momentToggle: setState (momentToggleState.get()); break;
                                            case noTrigger: setState (&noTriggerState); break;
                                            default: break;
                                        }
                                    });
    auto backToReleased = [this] { setState (&releasedState); };
    pressedOnReleaseState->finished.connect (&connections, backToReleased);
    pressedOnPressState->finished.connect (&connections, backToReleased);
    momentToggleState->finished.connect (&connections, backToReleased);
    noTriggerState.finished.connect (&connections, backToReleased);

    // A gesture runs from a press (or the hardware focus) to its release.
    auto gestureOn = [this] { gestureChanged.set (true); };
    auto gestureOff = [this] { gestureChanged.set (false); };
    hwFocusGainedSignal.connect (&connections, gestureOn);
    pressedSignal.connect (&connections, gestureOn);
    hwFocusLostSignal.connect (&connections, gestureOff);
    releasedSignal.connect (&connections, gestureOff);

    setState (&releasedState);
}

void TouchDrawableToggleButton::toggleValue()
{
    // The new value passes through constrain(), and listeners are sent what was stored, not what
    // was asked for.
    value.set (constrain (! value.get()));
    valueEdited.emit (value.get());
}

void TouchDrawableToggleButton::triggerRelease()
{
    // A radio button that is on cannot be switched off by its own release.
    if (! (radioMode && value.get()))
        toggleValue();
    callOnToggle();
    TouchDrawableButtonBase::triggerRelease();
}

void TouchDrawableToggleButton::valueChanged()
{
    updateFaces();
    repaint();
}

void TouchDrawableToggleButton::hwEncoder (signed char steps, bool)
{
    // The direction of turn names the wanted value: positive steps mean on, anything else off.
    // With the value off, 3 steps switch it on, while -1 finds it off already and returns.
    if ((steps > 0) == value.get())
        return;
    // Each turn brackets its own gesture, because the release signal of an earlier turn has
    // already ended the one begun by gaining the focus.
    gestureChanged.set (true);
    triggerRelease();
    gestureChanged.set (false);
}

void TouchDrawableToggleButton::setRadioMode (bool shouldBeRadio)
{
    radioMode = shouldBeRadio;
    // The radio mode decides which face a held button shows, so the faces must be worked out
    // again.
    updateFaces();
}

void TouchDrawableToggleButton::setShowDownStateOnly (bool shouldShowDownStateOnly)
{
    showDownStateOnly = shouldShowDownStateOnly;
    updateFaces();
    repaint();
}

// Pressing previews the other value, except that an on radio button stays on.
bool TouchDrawableToggleButton::showsOnFace() const
{
    // In this mode the on face means only that the button is held, whatever the value is.
    if (showDownStateOnly)
        return down;
    auto v = value.get();
    // Up shows the value itself; down shows its opposite. On and held gives true != true, so the
    // off face, unless radio mode makes the second half true and keeps the on face.
    return v != down || (down && v && radioMode);
}

void TouchDrawableToggleButton::PressedStateWithTriggerOnRelease::mouseUp (const juce::MouseEvent&)
{
    if (owner.isDown())
    {
        if (! (owner.isRadioMode() && owner.value.get()))
        {
            owner.toggleValue();
            owner.callOnToggle();
        }
        owner.releasedSignal.emit();
    }
    // The flag must drop after the toggle. For a plain button just switched on, value and down are
    // both true, which selects the off face; clearing down brings up the on face.
    owner.setDown (false);
    finished.emit();
}

void TouchDrawableToggleButton::PressedStateWithTriggerOnPress::enter()
{
    // The down flag is left alone because the value has already changed; setting it would make a
    // plain button preview the opposite of the new value.
    owner.toggleValue();
    owner.callOnToggle();
}

void TouchDrawableToggleButton::PressedStateWithTriggerOnPress::mouseUp (const juce::MouseEvent&) { finished.emit(); }

void TouchDrawableToggleButton::PressedStateWithMomentToggle::enter()
{
    // The value is on for as long as the press lasts, whatever it was before.
    owner.setValueAsEdited (true);
    owner.callOnToggle();
}

void TouchDrawableToggleButton::PressedStateWithMomentToggle::mouseUp (const juce::MouseEvent&)
{
    // Switches off wherever the pointer is released, so dragging out of the button cannot leave
    // the value on.
    owner.setValueAsEdited (false);
    owner.callOnToggle();
    finished.emit();
}
