#pragma once

#include "datamodel/TlxPluginDataModel.h"
#include "editor/GuiScriptablePage.h"
#include "editor/PresetBar.h"
#include "editor/ProcessorAdapter.h"
#include "editor/ResourceGraphics.h"
#include "touch/HWFocus.h"
#include "touch/ImageDecoding.h"
#include "touch/PaletteColours.h"
#include "touchwidgets/TlxLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's editor: the preset bar in a strip at the top, the page of widgets below it.
// The window is one page tab wide and as tall as the tallest tab plus the strip; it keeps the
// hardware focus of its widgets, so editors of other instances never move it. A page that
// cannot be read or built, or that lays out to nothing, gives a window of fixed size that says
// why in place of the page, with the preset bar still working: a host that was told there is an
// editor is never handed none or an empty one. Files the processor refused, and images over the
// page's budget, are named in a strip at the bottom, there only when there are some. Message
// thread only. Construction throws only when the processor's side cannot be set up; nothing
// thrown later leaves a JUCE callback.
class AudioProcessorEditorSynthWrappers : public juce::AudioProcessorEditor,
                                          public HWFocusScope,
                                          private juce::ComboBox::Listener,
                                          public PluginWrapperListener,
                                          public TypedSignalListener<AudioProcessorEditorSynthWrappers>
{
public:
    // The page's access to the processor.
    using Wrapper = ProcessorAdapter;

    static constexpr int presetStripHeight = 35;
    static constexpr int presetBarWidth = 300;
    static constexpr int presetBarHeight = 30;
    static constexpr int presetBarTop = 3;
    static constexpr int backgroundPaletteColour = PaletteColourNumber::windowBackground;
    static inline const juce::String noPresetsText { "(no presets available)" };
    // The page area's size when the page cannot be shown.
    static constexpr int pageProblemWidth = 600;
    static constexpr int pageProblemHeight = 160;
    static constexpr int statusStripHeight = 24;

    // `processor` does not own it: the processor outlives its editor. The queues are the
    // processor's.
    AudioProcessorEditorSynthWrappers (PluginThreadQueues& queues, std::shared_ptr<juce::AudioProcessor> processor,
                                       const juce::File& pageFile, float scale);
    ~AudioProcessorEditorSynthWrappers() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    void processorChangedOnUIThread (PluginWrapper*) override;

    // A click on a widget that uses no key gives the keyboard focus to no other widget: it stays
    // where it was, in the host, whose keys (its transport's space bar) then keep working.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void refreshPresetMenu();
    void selectPreviousProgram();
    void selectNextProgram();

    PluginPresetComponent& getPresetBar() noexcept { return presetBar; }
    Wrapper& getAdapter() noexcept { return *adapter; }
    TlxPluginDataModel& getDataModel() noexcept { return *dataModel; }
    // Only when hasPage().
    GuiScriptablePage& getPage() noexcept { return *page; }
    bool hasPage() const noexcept { return page != nullptr; }
    // Why the page is not shown; empty when it is.
    juce::String getPageProblem() const { return pageProblem.getText(); }
    // The refused files the bottom strip names; empty (and the strip absent) when none.
    juce::String getStatusText() const { return status.getText(); }

private:
    // The window the editor was last shown in: the format's wrapper takes the editor out of it
    // before deleting it, and a pointer held in the editor is released there (see the destructor).
    juce::ComponentPeer* lastPeer = nullptr;
    void comboBoxChanged (juce::ComboBox*) override;
    // Builds the page and reads its description into the data model; on any failure, or a page
    // without an area to draw, leaves no page and returns the reason. Keeps the images the
    // page's budget refused in refusedImages.
    juce::String buildPage (const juce::File& pageFile, float scale);
    // Logs every refused image and returns the strip's line for them (empty when none).
    juce::String reportRefusedImages() const;
    int statusHeight() const noexcept { return status.getText().isEmpty() ? 0 : statusStripHeight; }

    // Runs a handler of a host or user event; an exception stops there.
    template <typename F>
    void guarded (F&& f) noexcept;

    PluginPresetComponent presetBar;
    std::unique_ptr<Wrapper> adapter;
    std::unique_ptr<TlxPluginDataModel> dataModel;
    std::unique_ptr<GuiScriptablePage> page;
    juce::Label pageProblem, status;
    std::vector<ImageDecoding::SkinBudget::Refusal> refusedImages;
    // The look-and-feel's file-browser graphics and window buttons come from the resource files.
    ResourceGraphics resourceGraphics;
    std::unique_ptr<TlxLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditorSynthWrappers)
};

// The factory the processor calls for its editor; install it with setSynthWrapperEditorFactory.
juce::AudioProcessorEditor* createSynthWrapperEditor (PluginThreadQueues& queues, std::shared_ptr<juce::AudioPluginInstance> processor,
                                                      const juce::File& pageFile, float scale);
