#pragma once

#include "touch/ActionHandler.h"
#include "touch/ConnectableComponent.h"
#include "touch/PreloadedAssets.h"

// The container built for a use of a custom component definition: a background for the
// focussed and the unfocussed state, the definition's actions on presses and double clicks,
// and the definition's children (added by the page factory).
class CustomComponent : public ConnectableComponent, public TypedSignalListener<void>
{
public:
    using Data = CustomComponentData;
    using Actions = CustomComponentData::Actions;

    // A colour with an optional film-strip image on top, whose first frame is held only while
    // the component is showing.
    class BackgroundPainter : public Trackable
    {
    public:
        BackgroundPainter (juce::Colour colour, const juce::String& imageName, PreloadedAssets&,
                           ConstProperty<bool, ConnectableComponent>& showing);

        void paint (juce::Graphics&);
        bool holdsFrame() const noexcept { return shownFrame != nullptr; }

    private:
        void showingChanged (bool isShowing);

        ConstProperty<bool, ConnectableComponent>& showing;
        juce::Colour colour;
        std::unique_ptr<FilmStripPainter> filmStrip;
        std::shared_ptr<void> shownFrame;
    };

    class InternalMouseListener : public juce::MouseListener
    {
    public:
        explicit InternalMouseListener (CustomComponent& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        CustomComponent& owner;
    };

    CustomComponent (juce::String name, const BoundsData&, const ActionList<Actions>& actions, PreloadedAssets&, BackgroundData background,
                     ComponentHandles&, const juce::String& handleName, bool ignoreMousePresses, bool disableCoarseDataWheel);
    ~CustomComponent() override;

    void paint (juce::Graphics&) override;

    bool isCoarseDataWheelDisabled() const noexcept { return disableCoarseDataWheel; }
    const BackgroundPainter& getBackground (bool forFocussed) const noexcept
    {
        return forFocussed ? focussedBackground : unfocussedBackground;
    }

private:
    // Page handlers are outside code: one that throws must not unwind through JUCE's mouse
    // dispatch into the host, so its exception is dropped here.
    void runActions (const std::vector<ActionHandler>&);

    ElementListener dataListener;
    ElementHandle dataHandle;
    BackgroundPainter focussedBackground;
    BackgroundPainter unfocussedBackground;
    bool disableCoarseDataWheel;
    InternalMouseListener mouseListener;
    std::vector<ActionHandler> invalidActions, mouseDownActions, doubleClickActions, enterPressedActions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomComponent)
};
