#pragma once

#include "core/Signals.h"
#include "datamodel/PluginWrapper.h"
#include "shell/AudioPluginInstanceExtended.h"
#include "touch/ExtendedComboBox.h"
#include "touch/ImageTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Two stacked arrow buttons: the upper steps to the previous preset, the lower to the next.
class UpDownButton : public juce::Component, private juce::Button::Listener
{
public:
    UpDownButton();
    ~UpDownButton() override;

    ConstSignal<void, UpDownButton> previousClicked;
    ConstSignal<void, UpDownButton> nextClicked;

    void resized() override;

    juce::Button& getUpButton() noexcept { return up; }
    juce::Button& getDownButton() noexcept { return down; }

    // The 7 x 4 arrow images.
    static juce::Image createUpArrow();
    static juce::Image createDownArrow();

private:
    void buttonClicked (juce::Button*) override;

    ImageTextButton up, down;
};

// The preset strip at the top of the editor: the arrow buttons and the preset menu.
class PluginPresetComponent : public juce::Component
{
public:
    PluginPresetComponent();

    void paint (juce::Graphics&) override;
    void resized() override;

    UpDownButton& getUpDownButton() noexcept { return upDown; }
    ExtendedComboBox& getComboBox() noexcept { return combo; }

private:
    UpDownButton upDown;
    ExtendedComboBox combo;
};

// The programs by preset group and category, each level a sub-menu in order of first use.
juce::PopupMenu buildCategorisedPresetMenu (AudioPluginInstanceExtendedPresets& presets, int count, int firstId);
// The processor's programs: categorised when it offers presets, else a flat list.
juce::PopupMenu buildPresetMenu (PluginWrapper& wrapper);
// Installs the menu and shows the current program without notifying.
void fillProgramsComboBox (juce::ComboBox& comboBox, PluginWrapper& wrapper);
// The editor's refill of the preset combo box.
void refreshPresetMenu (juce::ComboBox& comboBox, PluginWrapper& wrapper);
