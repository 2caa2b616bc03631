#pragma once

#include "core/MemoryUsage.h"
#include "shell/AudioPluginInstanceWithPresets.h"
#include "shell/HomeSetting.h"
#include "shell/OrrinvalePlugin.h"
#include "tools/democontent/DemoContent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A private folder tree for one test: the home setting, documents, the plug-in file's folder
// and the common data folder all point inside it, so nothing real is read or written.
class ScopedTestFolders
{
public:
    ScopedTestFolders()
        // A unique name: test processes run in parallel, and a name that is merely unused now
        // could be taken (and later deleted) by another process.
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("orrinvale-plugin-test-" + juce::Uuid().toDashedString()))
    {
        root.createDirectory();

        FolderEnvironment e;
        e.settingsFile = settingsFile();
        e.documentsFolder = documents();
        e.pluginFileFolder = pluginFileFolder();
        e.commonDataFolder = commonData();
        environment = std::make_unique<ScopedFolderEnvironment> (e);
    }

    ~ScopedTestFolders()
    {
        environment.reset();
        root.deleteRecursively();
    }

    // Points the home setting at `home` (through the settings file).
    void setHome (const juce::File& home) const { EXPECT_TRUE (HomeSetting::writeToSettingsFile (settingsFile(), home.getFullPathName())); }

    juce::File settingsFile() const { return root.getChildFile ("settings").getChildFile ("SYNTHS.settings"); }
    juce::File documents() const { return root.getChildFile ("Documents"); }
    juce::File pluginFileFolder() const { return root.getChildFile ("PluginFile"); }
    juce::File commonData() const { return root.getChildFile ("Common"); }

    // Creates the folder (and its parents) and returns it.
    static juce::File makeFolder (const juce::File& folder)
    {
        EXPECT_TRUE (folder.createDirectory().wasOk());
        return folder;
    }

    static juce::File makeFile (const juce::File& file, const juce::String& content = "x")
    {
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (content));
        return file;
    }

    const juce::File root;

private:
    std::unique_ptr<ScopedFolderEnvironment> environment;
};

// A state chunk as the instrument writes it: header, version, count and the values; cut to
// truncateTo bytes when given.
inline juce::MemoryBlock chunkWith (int version, int count, const std::vector<float>& values, int truncateTo = -1)
{
    juce::MemoryOutputStream out;
    out.write ("KESP", 4);
    out.writeInt (0);
    char name[64] {};
    std::memcpy (name, "Orrinvale", 9);
    out.write (name, 64);
    out.writeInt (version);
    out.writeInt (count);
    for (float v : values)
        out.writeFloat (v);
    juce::MemoryBlock block (out.getData(), out.getDataSize());
    if (truncateTo >= 0)
        block.setSize ((size_t) truncateTo);
    return block;
}

// An instrument of type P (the processor or a test's subclass of it), made as the plug-in makes
// it.
template <typename P>
std::unique_ptr<P> makeInstrumentOf()
{
    auto tasks = ConstructorTaskList::create();
    ContentPathRegistry registry;
    static NullMemoryUsageMonitor monitor;
    auto p = std::make_unique<P> (true, makeOrrinvaleDescription(), registry, &monitor, tasks);
    tasks.reset();
    return p;
}

// The home setting pointed at `home`, which gets the quick demo content (short samples) and no
// presets.
inline void writeDemoHome (const ScopedTestFolders& folders, const juce::File& home)
{
    folders.setHome (home);
    const auto folder = home.getChildFile ("Synths").getChildFile ("Orrinvale");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    democontent::Options quick;
    quick.quick = true;
    ASSERT_TRUE (bankwriter::writeFile (folder.getChildFile ("Orrinvale.big").getFullPathName().toStdString(),
                                        democontent::buildContentFile (quick)));
}

// The home setting pointed at `home`, which gets the quick demo content and its presets: the
// instrument as a user has it installed.
inline void writeDemoInstrumentHome (const ScopedTestFolders& folders, const juce::File& home)
{
    folders.setHome (home);
    democontent::Options quick;
    quick.quick = true;
    juce::String error;
    ASSERT_TRUE (democontent::writeInstrumentHome (home, quick, error)) << error;
}

// The identity of the instrument as its presets name it.
inline juce::PluginDescription makeTestDescription() { return makeOrrinvaleDescription(); }

// A processor over the base whose payload is an opaque byte block it records, with a clock
// and host type that tests set.
class TestPresetProcessor : public AudioPluginInstanceWithPresets
{
public:
    explicit TestPresetProcessor (ContentPathRegistry* registry = nullptr, ConstructorTaskList::Ptr tasks = {})
        : AudioPluginInstanceWithPresets (true, "Zelphonic", "Orrinvale", "TLX", registry, std::move (tasks),
                                          BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    void writeStatePayload (juce::MemoryBlock& out) override { out.append (payload.getData(), payload.getSize()); }

    // A payload that starts with refusedPayload is refused, as a damaged one is.
    bool readStatePayload (const void* data, int size) override
    {
        const juce::MemoryBlock incoming (data, (size_t) size);
        if (incoming.toString().startsWith (refusedPayload))
            return false;
        ++payloadReads;
        payload = incoming;
        return true;
    }

    juce::int64 getMonotonicMillis() const override { return clockMs; }
    using AudioPluginInstanceWithPresets::hostProfile;

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = makeTestDescription(); }
    const juce::String getName() const override { return "Orrinvale"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { blockBegan(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    static constexpr const char* refusedPayload = "refused";
    juce::MemoryBlock payload;
    int payloadReads = 0;
    juce::int64 clockMs = 1000;
};

// Counts the processor's "something changed" calls to the host.
struct HostDisplayCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
    int changes = 0;
};

// A host state chunk: "KESP", the program index, then the payload bytes.
inline juce::MemoryBlock makeStateChunk (int program, const juce::String& payload)
{
    juce::MemoryBlock chunk ("KESP", 4);
    const auto index = juce::ByteOrder::swapIfBigEndian ((juce::uint32) program);
    chunk.append (&index, 4);
    chunk.append (payload.toRawUTF8(), payload.getNumBytesAsUTF8());
    return chunk;
}

// The text of a preset file as the instrument's presets are stored.
inline juce::String makePresetXml (const juce::String& stateBase64, const juce::String& pluginFile = "TLX:Orrinvale",
                                   const juce::String& uid = "4f727269")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<preset>\n"
           "  <version file=\"1\" date=\"2019-05-01\"/>\n"
           "  <PLUGIN name=\"Orrinvale\" descriptiveName=\"Orrinvale\" format=\"TLX\" category=\"Synth\""
           " manufacturer=\"Zelphonic\" version=\"\" file=\""
           + pluginFile + "\" uid=\"" + uid
           + "\""
             " isInstrument=\"1\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"0\" numOutputs=\"2\" isShell=\"0\"/>\n"
             "  <state>"
           + stateBase64
           + "</state>\n"
             "</preset>\n";
}

inline juce::String toBase64 (const juce::MemoryBlock& block) { return juce::Base64::toBase64 (block.getData(), block.getSize()); }
