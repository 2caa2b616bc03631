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

    void valueChanged (Element) override { showValue(); }
    void rangeChanged (Element) override { refresh(); }
    void textChanged (Element) override { showValue(); }

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    FilmStripKnobWithReset& getKnob() noexcept { return *knob; }

    static juce::Slider::SliderStyle dragStyleFor (DefinitionNames::KnobSliderStyle);

private:
    void refresh();
    // A host automating the element changes its value many times a second: only the value and
    // its text are taken then, never the range and default, which a value change leaves alone.
    void showValue();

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
        // The value and its text alone, as for the knob.
        void showValue();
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

    void valueChanged (Element) override { slider->showValue(); }
    void rangeChanged (Element) override { slider->refresh(); }
    void textChanged (Element) override { slider->updateText(); }

    SliderComponent& getSlider() noexcept { return *slider; }

private:
    ElementHandle handle;
    std::unique_ptr<SliderComponent> slider;
};
