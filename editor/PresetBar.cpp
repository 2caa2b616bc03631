#include "editor/PresetBar.h"

#include "shell/AudioPluginInstanceWithPresets.h"
#include "touch/Fonts.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
juce::Image arrowImage (bool pointingUp)
{
    juce::Image image (juce::Image::ARGB, 7, 4, true, juce::SoftwareImageType());
    const auto outer = juce::Colour::fromRGB (71, 72, 74);
    const juce::Colour edges[] = { juce::Colour::fromRGB (138, 140, 142), juce::Colour::fromRGB (126, 128, 130),
                                   juce::Colour::fromRGB (96, 97, 99), outer };
    const auto inner = juce::Colour::fromRGB (150, 152, 154);

    for (int row = 0; row < 4; ++row)
    {
        // Widths 1, 3, 5, 7 from the tip.
        const int fromTip = pointingUp ? row : 3 - row;
        const int half = fromTip;
        for (int x = 3 - half; x <= 3 + half; ++x)
        {
            juce::Colour colour = outer;
            if (pointingUp)
                colour = (x == 3 - half || x == 3 + half) ? edges[fromTip] : inner;
            image.setPixelAt (x, row, colour);
        }
    }
    return image;
}

// The preset menu gathered before it is built: JUCE disables a sub-menu that is empty when it is
// added, so each goes into its parent only once it holds its entries.
struct PresetMenuLevel
{
    struct Entry
    {
        juce::String text;
        int itemId = 0;
        std::unique_ptr<PresetMenuLevel> subMenu;
    };

    PresetMenuLevel& subMenuNamed (const juce::String& name)
    {
        for (auto& entry : entries)
            if (entry.subMenu != nullptr && entry.text == name)
                return *entry.subMenu;

        entries.push_back ({ name, 0, std::make_unique<PresetMenuLevel>() });
        return *entries.back().subMenu;
    }

    void addItem (int itemId, const juce::String& text) { entries.push_back ({ text, itemId, nullptr }); }

    juce::PopupMenu build() const
    {
        juce::PopupMenu menu;
        for (const auto& entry : entries)
        {
            if (entry.subMenu != nullptr)
                menu.addSubMenu (entry.text, entry.subMenu->build(), true);
            else
                menu.addItem (entry.itemId, entry.text, true, false);
        }
        return menu;
    }

    std::vector<Entry> entries;
};

// The menu of a program list, built once while the list lives and shared by every editor shown
// over it: at 20,000 presets building it cost each opening of an editor several times the rest.
std::shared_ptr<const juce::PopupMenu> sharedPresetMenu (AudioPluginInstanceWithPresets& instance)
{
    struct Built
    {
        std::weak_ptr<const ProgramList> list;
        std::shared_ptr<const juce::PopupMenu> menu;
    };
    static std::mutex lock;
    static std::vector<Built> built;

    const auto& list = instance.getSharedProgramList();
    const std::lock_guard<std::mutex> guard (lock);
    built.erase (std::remove_if (built.begin(), built.end(), [] (const Built& b) { return b.list.expired(); }), built.end());
    for (const auto& b : built)
        if (b.list.lock() == list)
            return b.menu;

    auto menu = std::make_shared<const juce::PopupMenu> (buildCategorisedPresetMenu (instance, (int) list->presets.size(), 1));
    built.push_back ({ list, menu });
    return menu;
}
} // namespace

//==============================================================================
juce::Image UpDownButton::createUpArrow() { return arrowImage (true); }
juce::Image UpDownButton::createDownArrow() { return arrowImage (false); }

UpDownButton::UpDownButton()
{
    const auto setUp = [this] (ImageTextButton& button, const juce::Image& image, const juce::String& tooltip)
    {
        button.setTooltip (tooltip);
        button.setImages (false, false, true, image, 1.0f, juce::Colours::transparentBlack, image, 1.0f, juce::Colour (0xffd3d3d3), image,
                          1.0f, juce::Colours::white, 0.0f);
        addAndMakeVisible (button);
        button.addListener (this);
    };

    setUp (up, createUpArrow(), "Previous preset");
    setUp (down, createDownArrow(), "Next preset");
}

UpDownButton::~UpDownButton()
{
    up.removeListener (this);
    down.removeListener (this);
}

void UpDownButton::resized()
{
    const auto b = getLocalBounds();
    const int half = b.getHeight() / 2;
    up.setBounds (b.getX(), b.getY(), b.getWidth(), half);
    down.setBounds (b.getX(), b.getY() + half, b.getWidth(), half);
}

void UpDownButton::buttonClicked (juce::Button* b)
{
    if (b == &up)
        previousClicked.emit();
    else if (b == &down)
        nextClicked.emit();
}

//==============================================================================
PluginPresetComponent::PluginPresetComponent()
    : combo ("presetCombo", ExtendedComboBox::Style::simple, juce::Colours::white, Fonts::getRobotoFont (Fonts::regular, 15.0f))
{
    addAndMakeVisible (upDown);
    addAndMakeVisible (combo);
    // A musician picks the preset shown to get its sound back after edits.
    combo.setNotifiesPickOfSelectedItem (true);
}

void PluginPresetComponent::resized()
{
    const auto b = getLocalBounds();
    upDown.setBounds (b.getX(), b.getY(), 18, b.getHeight());
    combo.setBounds (b.getX() + 19, b.getY(), b.getWidth() - 19, b.getHeight());
}

void PluginPresetComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour::fromRGB (46, 48, 52));
    const auto button = upDown.getBounds();
    const auto box = combo.getBounds();
    g.fillRoundedRectangle (button.toFloat(), 2.0f);
    g.fillRoundedRectangle (box.toFloat(), 2.0f);
    // Square the inner corners so the two read as one box with a split.
    g.fillRect (button.getX() + 10, button.getY(), juce::jmax (0, button.getWidth() - 10), button.getHeight());
    g.fillRect (box.getX(), box.getY(), juce::jmax (0, box.getWidth() - 10), box.getHeight());
}

//==============================================================================
juce::PopupMenu buildCategorisedPresetMenu (AudioPluginInstanceExtendedPresets& presets, int count, int firstId)
{
    PresetMenuLevel root;
    for (int i = 0; i < count; ++i)
    {
        const auto group = presets.getPresetGroup (i);
        const auto category = presets.getPresetCategory (i);
        const auto name = presets.getPresetDisplayName (i);

        auto* target = &root;
        if (group.isNotEmpty())
            target = &target->subMenuNamed (group);
        if (category.isNotEmpty())
            target = &target->subMenuNamed (category);

        target->addItem (firstId + i, name);
    }
    return root.build();
}

namespace
{
// The box's property holding the shared menu it shows a copy of.
const juce::Identifier shownPresetMenu { "shownPresetMenu" };

struct ShownPresetMenu final : juce::ReferenceCountedObject
{
    explicit ShownPresetMenu (std::shared_ptr<const juce::PopupMenu> m) : menu (std::move (m)) {}
    std::shared_ptr<const juce::PopupMenu> menu;
};

// The program list's shared menu, when the processor has one and it matches the host's count.
std::shared_ptr<const juce::PopupMenu> findSharedPresetMenu (PluginWrapper& wrapper)
{
    const auto processor = wrapper.getProcessor();
    if (processor == nullptr)
        return {};
    if (auto* presetsWrapper = dynamic_cast<AudioPluginInstanceWithPresetsWrapper*> (processor.get()))
        if (auto* instance = presetsWrapper->getAudioPluginInstanceWithPresets())
            if (const auto& list = instance->getSharedProgramList();
                list != nullptr && (int) list->presets.size() == wrapper.getNumPrograms())
                return sharedPresetMenu (*instance);
    return {};
}
} // namespace

juce::PopupMenu buildPresetMenu (PluginWrapper& wrapper)
{
    const auto processor = wrapper.getProcessor();
    if (processor == nullptr)
        return {};

    const int count = wrapper.getNumPrograms();
    if (const auto shared = findSharedPresetMenu (wrapper))
        return *shared;
    if (auto* presetsWrapper = dynamic_cast<AudioPluginInstanceWithPresetsWrapper*> (processor.get()))
        if (auto* instance = presetsWrapper->getAudioPluginInstanceWithPresets())
            return buildCategorisedPresetMenu (*instance, count, 1);

    juce::PopupMenu menu;
    for (int i = 0; i < count; ++i)
    {
        const auto name = wrapper.getProgramName (i);
        menu.addItem (i + 1, name.isNotEmpty() ? name : juce::String ("<?>"), true, false);
    }
    return menu;
}

void fillProgramsComboBox (juce::ComboBox& comboBox, PluginWrapper& wrapper)
{
    if (wrapper.getProcessor() == nullptr)
    {
        comboBox.clear (juce::dontSendNotification);
        comboBox.getProperties().remove (shownPresetMenu);
        return;
    }

    // A box already showing the list's menu keeps it: a program change copies nothing.
    if (const auto shared = findSharedPresetMenu (wrapper))
    {
        const auto* shown = dynamic_cast<ShownPresetMenu*> (comboBox.getProperties()[shownPresetMenu].getObject());
        if (shown == nullptr || shown->menu != shared)
        {
            comboBox.clear (juce::dontSendNotification);
            *comboBox.getRootMenu() = *shared;
            comboBox.getProperties().set (shownPresetMenu, new ShownPresetMenu (shared));
        }
    }
    else
    {
        comboBox.clear (juce::dontSendNotification);
        comboBox.getProperties().remove (shownPresetMenu);
        *comboBox.getRootMenu() = buildPresetMenu (wrapper);
    }
    // The current program's own item, found by its id. A box looking for an item by its text, or
    // counting its items, walks the whole menu: with 20,000 user presets those walks were most of
    // what the presets added to an editor's opening.
    const int current = wrapper.getCurrentProgram();
    if (current >= 0 && current < wrapper.getNumPrograms())
        comboBox.setSelectedId (current + 1, juce::dontSendNotification);
    else
        comboBox.setText (wrapper.getProgramName (current), juce::dontSendNotification);
}

void refreshPresetMenu (juce::ComboBox& comboBox, PluginWrapper& wrapper)
{
    if (wrapper.getProcessor() == nullptr)
        return;

    fillProgramsComboBox (comboBox, wrapper);
    // Every program has an item: the menu has items when there are programs.
    if (wrapper.getNumPrograms() > 0)
        comboBox.setSelectedId (wrapper.getCurrentProgram() + 1, juce::dontSendNotification);
}
