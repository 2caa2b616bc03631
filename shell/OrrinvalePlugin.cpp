/*
 * Supplies the plug-in's entry point, its identity and its editor lookup. createPluginFilter
 * builds a processor from the fixed description, lets the constructors' queued tasks run and
 * passes ownership to the caller. The wrapper's createEditor asks here for a page file, then for
 * the installed window factory.
 */
#include "shell/OrrinvalePlugin.h"

#include <atomic>

namespace
{
std::atomic<SynthWrapperEditorFactory> editorFactory { nullptr };

MemoryUsageMonitor* processMonitor()
{
    static NullMemoryUsageMonitor monitor;
    return &monitor;
}
} // namespace

EditorPageFile findEditorPageFile (const juce::File& folder)
{
    // An empty path would otherwise be joined to the file names below and searched like a real
    // folder.
    if (folder == juce::File())
        return {};
    if (auto popout = folder.getChildFile ("GUI-Popout.json"); popout.existsAsFile())
        return { popout, 1.0f };
    if (auto touch = folder.getChildFile ("TUI.json"); touch.existsAsFile())
        return { touch, 0.57f };
    return {};
}

void setSynthWrapperEditorFactory (SynthWrapperEditorFactory factory) noexcept { editorFactory.store (factory); }

SynthWrapperEditorFactory getSynthWrapperEditorFactory() noexcept { return editorFactory.load(); }

juce::PluginDescription makeOrrinvaleDescription()
{
    juce::PluginDescription d;
    d.name = "Orrinvale";
    d.descriptiveName = "Orrinvale";
    d.pluginFormatName = "TLX";
    d.category = "Synth";
    d.manufacturerName = "Zelphonic";
    d.fileOrIdentifier = "TLX:Orrinvale";
    // Packs the letters high byte first, giving 0x4F727269 for both id fields.
    d.deprecatedUid = d.uniqueId = ('O' << 24) | ('r' << 16) | ('r' << 8) | 'i';
    d.isInstrument = true;
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.hasSharedContainer = false;
    return d;
}

OrrinvaleProcessor* createSynthWrapper()
{
    auto* monitor = processMonitor();
    auto tasks = ConstructorTaskList::create();
    // Owns the processor until the release below, so an exception before then deletes it.
    std::unique_ptr<OrrinvaleProcessor> processor;
    {
        ContentPathRegistry registry;
        const auto description = makeOrrinvaleDescription();
        processor = std::make_unique<OrrinvaleProcessor> (true, description, registry, monitor, tasks);
    }
    // Releasing the list runs the tasks queued by the constructors (program 0 is selected).
    tasks.reset();
    return processor.release();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return createSynthWrapper(); }
