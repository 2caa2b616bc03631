#include "editor/EditorWindow.h"

#include "editor/PageLoading.h"
#include "shell/UserFileReports.h"
#include "touch/PaletteColours.h"

AudioProcessorEditorSynthWrappers::AudioProcessorEditorSynthWrappers (PluginThreadQueues& queues,
                                                                      std::shared_ptr<juce::AudioProcessor> processor,
                                                                      const juce::File& pageFile, float scale)
    : juce::AudioProcessorEditor (processor.get())
{
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    try
    {
        adapter = std::make_unique<Wrapper> (processor);
        dataModel = std::make_unique<TlxPluginDataModel> (queues, adapter.get());

        lookAndFeel = std::make_unique<TlxLookAndFeel> (&resourceGraphics);
        setLookAndFeel (lookAndFeel.get());

        // First in the list, so the window hears of a program change before any element.
        adapter->listeners.addListener (static_cast<PluginWrapperListener*> (this), false);

        const auto problem = buildPage (pageFile, scale);

        juce::StringArray refusedLines;
        if (const auto* refused = dynamic_cast<const RefusedUserFiles*> (processor.get()))
            refusedLines.add (refused->getRefusedUserFilesText());
        // Beside a page that cannot be shown, its images do not matter.
        if (problem.isEmpty())
            refusedLines.add (reportRefusedImages());
        refusedLines.removeEmptyStrings();
        status.setText (refusedLines.joinIntoString ("; "), juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, juce::Colours::white);
        status.setMinimumHorizontalScale (0.5f);
        addChildComponent (status);
        status.setVisible (status.getText().isNotEmpty());

        if (problem.isNotEmpty())
        {
            pageProblem.setText ("The editor page " + pageFile.getFullPathName() + " cannot be shown: " + problem + ".",
                                 juce::dontSendNotification);
            pageProblem.setJustificationType (juce::Justification::centred);
            pageProblem.setColour (juce::Label::textColourId, juce::Colours::white);
            pageProblem.setMinimumHorizontalScale (0.5f);
            addAndMakeVisible (pageProblem);
            setSize (pageProblemWidth, presetStripHeight + pageProblemHeight + statusHeight());
        }
        else
        {
            addAndMakeVisible (page->getViewport());
            setSize (page->getFirstTabBounds().getWidth(), page->getRequiredHeight() + presetStripHeight + statusHeight());
        }
        addAndMakeVisible (presetBar);

        connectTo (presetBar.getUpDownButton().previousClicked, &AudioProcessorEditorSynthWrappers::selectPreviousProgram);
        connectTo (presetBar.getUpDownButton().nextClicked, &AudioProcessorEditorSynthWrappers::selectNextProgram);

        auto& combo = presetBar.getComboBox();
        combo.addListener (this);
        combo.setTextWhenNoChoicesAvailable (noPresetsText);
        refreshPresetMenu();
    }
    catch (...)
    {
        // A look-and-feel must not die while the window still uses it.
        setLookAndFeel (nullptr);
        presetBar.getComboBox().removeListener (this);
        throw;
    }
}

juce::String AudioProcessorEditorSynthWrappers::buildPage (const juce::File& pageFile, float scale)
{
    try
    {
        {
            juce::String whyUnreadable;
            auto description = loadPageDescription (pageFile, scale, &whyUnreadable);
            page = std::make_unique<GuiScriptablePage> (description, *dataModel, -1, nullptr);
            // Every image of every tab has been asked for by now.
            if (const auto& assets = description.getAssets())
                refusedImages = assets->getRefusedImages();
            // Said from what the load found: the file is not read again to explain itself.
            if (page->getFirstTabBounds().isEmpty())
            {
                page.reset();
                return describeUnusablePage (description, whyUnreadable);
            }
        }
        // The modifier model takes the page's replacement texts and local storage from a
        // description of its own.
        auto description = loadPageDescription (pageFile, scale);
        dataModel->initialise (&description);
        return {};
    }
    catch (const std::exception& e)
    {
        page.reset();
        return juce::String ("it cannot be built (") + e.what() + ")";
    }
    catch (...)
    {
        page.reset();
        return "it cannot be built";
    }
}

juce::String AudioProcessorEditorSynthWrappers::reportRefusedImages() const
{
    juce::String line;
    for (const auto& refused : refusedImages)
    {
        const auto text = reportRefusedUserFile (processor.getName(), "image", refused.file, refused.reason);
        if (line.isEmpty())
            line = text;
    }
    // The log has each of them; the strip has room for one line in all.
    if (refusedImages.size() > 1)
        line << " (and " << (int) refusedImages.size() - 1 << " more images refused)";
    return line;
}

namespace
{
// A host may close the editor while a button pressed in it is still down (a window manager's close
// button, a host closing inside a drag's notification). The release then reaches no window of
// ours, and JUCE would take the pointer for still pressed: the control under it never hears its
// drag end (a gesture left open), and the next press in a reopened editor arrives as a drag. The
// editor releases it itself, in the window it was in, where the pointer last was, while its controls
// are still there; a button held is left alone (released, it would click).
void releasePointerHeldIn (juce::Component& editor, juce::ComponentPeer* peer)
{
    if (peer == nullptr || ! juce::ComponentPeer::isValidPeer (peer))
        return;
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();
        if (! source.isMouse() || ! source.isDragging() || under == nullptr || ! (under == &editor || editor.isParentOf (under))
            || dynamic_cast<juce::Button*> (under) != nullptr)
            continue;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
        peer->handleMouseEvent (source.getType(), peer->globalToLocal (source.getScreenPosition()), juce::ModifierKeys::currentModifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }
}
} // namespace

void AudioProcessorEditorSynthWrappers::parentHierarchyChanged()
{
    if (auto* peer = getPeer())
        lastPeer = peer;
}

AudioProcessorEditorSynthWrappers::~AudioProcessorEditorSynthWrappers()
{
    releasePointerHeldIn (*this, lastPeer);
    // An open menu draws with the editor's look-and-feels and must let go of them before they
    // go: not every host's wrapper closes the menus before it deletes the editor.
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
    lookAndFeel.reset();
    page.reset();
    // The data model's elements listen to the adapter: they go first.
    dataModel.reset();
    adapter->listeners.removeListener (static_cast<PluginWrapperListener*> (this));
    adapter.reset();
    presetBar.getComboBox().removeListener (this);
}

template <typename F>
void AudioProcessorEditorSynthWrappers::guarded (F&& f) noexcept
{
    try
    {
        f();
    }
    catch (...)
    {
    }
}

void AudioProcessorEditorSynthWrappers::paint (juce::Graphics& g) { g.fillAll (getPaletteColour (backgroundPaletteColour)); }

std::unique_ptr<juce::ComponentTraverser> AudioProcessorEditorSynthWrappers::createKeyboardFocusTraverser()
{
    struct WithoutDefault final : juce::KeyboardFocusTraverser
    {
        juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    };
    return std::make_unique<WithoutDefault>();
}

void AudioProcessorEditorSynthWrappers::resized()
{
    const int w = getWidth(), h = getHeight();
    const int pageHeight = h - presetStripHeight - statusHeight();
    if (page != nullptr)
        page->getViewport()->setBounds (0, presetStripHeight, w, pageHeight);
    pageProblem.setBounds (0, presetStripHeight, w, pageHeight);
    status.setBounds (0, h - statusHeight(), w, statusHeight());
    presetBar.setBounds ((w - presetBarWidth) / 2, presetBarTop, presetBarWidth, presetBarHeight);
}

void AudioProcessorEditorSynthWrappers::comboBoxChanged (juce::ComboBox* box)
{
    guarded (
        [&]
        {
            if (const int id = box->getSelectedId(); id != 0)
                adapter->setCurrentProgram (id - 1);
        });
}

void AudioProcessorEditorSynthWrappers::processorChangedOnUIThread (PluginWrapper*)
{
    guarded ([this] { refreshPresetMenu(); });
}

void AudioProcessorEditorSynthWrappers::refreshPresetMenu() { ::refreshPresetMenu (presetBar.getComboBox(), *adapter); }

void AudioProcessorEditorSynthWrappers::selectPreviousProgram()
{
    guarded (
        [this]
        {
            if (const int p = adapter->getCurrentProgram(); p > 0)
                adapter->setCurrentProgram (p - 1);
            refreshPresetMenu();
        });
}

void AudioProcessorEditorSynthWrappers::selectNextProgram()
{
    guarded (
        [this]
        {
            if (const int p = adapter->getCurrentProgram(); p + 1 < adapter->getNumPrograms())
                adapter->setCurrentProgram (p + 1);
            refreshPresetMenu();
        });
}

juce::AudioProcessorEditor* createSynthWrapperEditor (PluginThreadQueues& queues, std::shared_ptr<juce::AudioPluginInstance> processor,
                                                      const juce::File& pageFile, float scale)
{
    return new AudioProcessorEditorSynthWrappers (queues, std::move (processor), pageFile, scale);
}
