#pragma once

#include "datamodel/ElementHandle.h"
#include "touchwidgets/EditNumberSlider.h"
#include "touchwidgets/FilmStripWidgets.h"

class PreloadedAssets;

// The "GuiKnob" page widget: a film-strip knob bound to an element. Every value the user makes
// goes to the element; drags are gestures; Alt-click puts back the element's default.
class ConnectableKnob : public ConnectableComponent, public ElementListener, public juce::Slider::Listener
{
public:
    using Data = ConnectableKnobData;

    ConnectableKnob (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~ConnectableKnob() override;

    void resized() override;

    void valueChanged (Element) override { refresh(); }
    void rangeChanged (Element) override { refresh(); }
    void textChanged (Element) override { refresh(); }

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    FilmStripKnobWithReset& getKnob() noexcept { return *knob; }

    static juce::Slider::SliderStyle dragStyleFor (DefinitionNames::KnobSliderStyle);

private:
    void refresh();

    std::unique_ptr<FilmStripKnobWithReset> knob;
    ElementHandle handle;
};

// The "EditNumberSlider" page widget: a number label dragged vertically, one fine increment of
// the element per pixel, showing the element's own text. It never opens a text editor.
class ConnectableEditNumberSlider : public ConnectableComponent, public ElementListener
{
public:
    using Data = ConnectableEditNumberSliderData;

    class SliderComponent : public EditNumberSlider, public EditNumberSliderListener
    {
    public:
        SliderComponent (const juce::String& name, ElementHandle& handle);
        ~SliderComponent() override;

        void refresh();
        void updateText() override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void editNumberSliderValueChanged (EditNumberSlider*) override;

    private:
        ElementHandle* handle;
    };

    ConnectableEditNumberSlider (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~ConnectableEditNumberSlider() override;

    void resized() override;

    void valueChanged (Element) override { slider->refresh(); }
    void rangeChanged (Element) override { slider->refresh(); }
    void textChanged (Element) override { slider->refresh(); }

    SliderComponent& getSlider() noexcept { return *slider; }

private:
    ElementHandle handle;
    std::unique_ptr<SliderComponent> slider;
};
