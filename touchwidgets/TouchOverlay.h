#pragma once

#include "touch/HWFocus.h"
#include "touch/OverlaySupport.h"
#include "touch/TouchPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// An object that can be switched on and off; derived objects hear every change.
template <typename LockingPolicy>
class EnableableBase : public TypedSignalListener<void>
{
public:
    EnableableBase()
    {
        enabled.connect (static_cast<TypedSignalListener<void>*> (this), [this] (const bool& on) { enablementChanged (on); });
    }

    virtual ~EnableableBase() = default;

    virtual void enablementChanged (bool /*newValue*/) {}

    Property<bool, LockingPolicy> enabled { false };
};

class TouchFnKeySet;

// An owner of function keys. Overlays have none.
class TouchFnKeysOwner
{
public:
    virtual ~TouchFnKeysOwner() = default;
    virtual const TouchFnKeySet* getFnKeys() = 0;

    Signal<void, LockingPolicies::RecursiveMutexLocking> fnKeysChanged;
};

// The bar across the top of an overlay: an icon square, then the title, optionally with a
// smaller subtitle above it. Clicks on its empty area go to the overlay below.
class TouchOverlayTitlebar : public TouchHWFocusablesContainer, public EnableableBase<LockingPolicies::UIThreadOnly>
{
public:
    static constexpr float titleStartHeight = 48.67f;
    static constexpr float subtitleStartHeight = 24.34f;

    explicit TouchOverlayTitlebar (const juce::String& title);
    ~TouchOverlayTitlebar() override;

    // An empty image leaves the icon square blank.
    void setIcon (const juce::Image& image);
    const juce::Image& getIcon() const noexcept { return icon; }

    void paintBelowHWFocus (juce::Graphics&) override;

    const juce::Font& getTitleFont() const noexcept { return titleFont; }
    const juce::Font& getSubtitleFont() const noexcept { return subtitleFont; }

    Property<juce::String> title;
    Property<juce::String> subtitle;
    juce::Colour backgroundColour { TouchPalette::titleBar };

private:
    // The largest whole-pixel step down from `start` at which the text fits beside the icon,
    // measured at the bar's size now.
    void fit (juce::Font& font, float start, const juce::String& text);

    juce::Image icon;
    juce::Font titleFont;
    juce::Font subtitleFont;
};

// Base of the full-area overlays: a title bar 110 high across the top, a content holder below,
// and signals for the two ways of leaving without the overlay's controls: a click on the
// background and keyboard focus moving elsewhere in the same window.
class TouchOverlay : public TouchHWFocusablesContainer,
                     public TouchFnKeysOwner,
                     public EnableableBase<LockingPolicies::RecursiveMutexLocking>
{
public:
    // The page the full-area overlays cover and their title bar; the numeric overlays keep their
    // keypad along the right edge and their editor left of it.
    static constexpr int pageWidth = OverlaySupport::pageWidth;
    static constexpr int pageHeight = OverlaySupport::pageHeight;
    static constexpr int titlebarHeight = 110;
    static constexpr int keypadWidth = 480;
    static constexpr int keypadLeft = pageWidth - keypadWidth;
    static juce::Rectangle<int> numericEditorBounds() { return { 51, 200, 698, 500 }; }

    // Holds the subclass's controls and draws their hardware-focus highlight; clicks on its empty
    // parts reach the overlay.
    class ContentHolder : public TouchHWFocusablesContainer
    {
    public:
        ContentHolder() { setInterceptsMouseClicks (false, true); }
    };

    explicit TouchOverlay (const juce::String& title);
    ~TouchOverlay() override;

    void addContent (juce::Component* component);
    juce::Rectangle<int> getContentBounds() const;

    virtual void contentResized (int /*width*/, int /*height*/) {}
    // Creates the default title bar on the first call.
    virtual TouchOverlayTitlebar* getTitlebar();
    // While true, focus changes do not emit focusLeft.
    virtual bool isBusy() { return false; }
    virtual void closeRequested() {}

    const TouchFnKeySet* getFnKeys() override { return nullptr; }

    void mouseDown (const juce::MouseEvent&) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;

    Signal<void, LockingPolicies::RecursiveMutexLocking> focusLeft;
    Signal<void, LockingPolicies::RecursiveMutexLocking> requestClose;
    Signal<void, LockingPolicies::RecursiveMutexLocking> backgroundClicked;
    Property<juce::String, LockingPolicies::RecursiveMutexLocking> title;
    Property<juce::String, LockingPolicies::RecursiveMutexLocking> subtitle;

private:
    struct RequestCloseListener : public Trackable
    {
        explicit RequestCloseListener (TouchOverlay& o);
        ~RequestCloseListener();
        TouchOverlay& overlay;
    };

    void emitFocusLeftIfFocusWentElsewhere();

    std::unique_ptr<TouchOverlayTitlebar> titlebar;
    std::unique_ptr<ContentHolder> contentHolder;
    std::unique_ptr<RequestCloseListener> requestCloseListener;
    bool laidOut = false;
    // Where focus went when focusLeft was last emitted: the focus containers inside forward their
    // child-focus calls to their parents, so one move can reach the overlay more than once.
    juce::Component::SafePointer<juce::Component> focusLeftTo;
};
