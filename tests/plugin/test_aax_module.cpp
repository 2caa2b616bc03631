// The AAX build of Orrinvale loaded as a host loads it: the library is opened, every entry is
// found by name and every object is called by table position only.

#include "plugin/aax/OrrinvaleAAXLayout.h"
#include "FakeAcfHost.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace fakeacf;

namespace
{
// A string of the host's own, laid out as the plug-in's string interface: destructor (two
// slots), length, maxLength, get, set, assignment from text, assignment from another string.
class HostString
{
public:
    virtual ~HostString() = default;
    virtual uint32_t length() const { return uint32_t (text.size()); }
    virtual uint32_t maxLength() const { return 0xFFFFFFFFu; }
    virtual const char* get() const { return text.c_str(); }
    virtual void set (const char* t) { text = t != nullptr ? t : ""; }
    virtual HostString& assignText (const char* t)
    {
        set (t);
        return *this;
    }
    virtual HostString& assignString (const HostString& other)
    {
        text = other.get();
        return *this;
    }

    std::string text;
};

// Positions of the parameter object's table.
namespace pos
{
constexpr int initialize = 3, uninitialize = 4, numberOfParameters = 6, parameterName = 10, normalizedValue = 23, updateValue = 29,
              sendPackets = 31, fillFieldData = 32, chunkSize = 35, getChunk = 36, setChunk = 37, parameterIdFromIndex = 18,
              valueString = 22, valueFromString = 20, stringFromValue = 21;
} // namespace pos

constexpr size_t chunkHeader = 56;
constexpr uint32_t controlsChunkId = 0x656C636B; // 'elck'
constexpr int numProcessorParameters = 49;

struct Module
{
    void* handle = nullptr;
    int32_t (*startup) (IACFUnknown*) = nullptr;
    int32_t (*shutdown) (IACFUnknown*) = nullptr;
    int32_t (*registerPlugin) (IACFUnknown*, IACFUnknown**) = nullptr;
    int32_t (*canUnloadNow) (IACFUnknown*) = nullptr;
};

void* pointerIn (const std::string& text)
{
    void* p = nullptr;
    std::sscanf (text.c_str(), "%p", &p);
    return p;
}

class AaxModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The instrument finds its content beside its own file.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-aax-" + juce::Uuid().toDashedString());
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const juce::File original (ORRINVALE_AAX_FILE);
        copy = folder.getChildFile (original.getFileName());
        ASSERT_TRUE (original.copyFileTo (copy));
        ASSERT_TRUE (juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths").copyDirectoryTo (folder.getChildFile ("Synths")));
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Loads the module's copy, starts it up in the host and registers the plug-in; gives the
    // proc the description offers for creating the parameters.
    void startRegistered (Module& m, FakeHost& host, OrrinvaleAAX::CreateProc& createParameters)
    {
        ASSERT_NO_FATAL_FAILURE (load (m));
        ASSERT_TRUE (m.startup != nullptr && m.shutdown != nullptr && m.registerPlugin != nullptr);
        ASSERT_NO_FATAL_FAILURE (startAndRegister (m, host));
        host.objectsNamed ("feature").at (0)->expectedLeftover = 1;

        for (auto& c : host.callsOf ("effect descriptor v1", 7))
            if (c.args[1] == "0x00000001")
                createParameters = reinterpret_cast<OrrinvaleAAX::CreateProc> (pointerIn (c.args[0]));
        ASSERT_NE (createParameters, nullptr);
    }

    // Opens the module's copy and looks up its entries; a missing entry stays null.
    void load (Module& m)
    {
        m.handle = dlopen (copy.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (m.handle, nullptr) << dlerror();
        m.startup = reinterpret_cast<decltype (m.startup)> (dlsym (m.handle, "ACFStartup"));
        m.shutdown = reinterpret_cast<decltype (m.shutdown)> (dlsym (m.handle, "ACFShutdown"));
        m.registerPlugin = reinterpret_cast<decltype (m.registerPlugin)> (dlsym (m.handle, "ACFRegisterPlugin"));
        m.canUnloadNow = reinterpret_cast<decltype (m.canUnloadNow)> (dlsym (m.handle, "ACFCanUnloadNow"));
    }

    // What a host does first with a loaded module: offers its services, starts it up and has it
    // describe the plug-in.
    static void startAndRegister (Module& m, FakeHost& host)
    {
        host.registerHostServices();
        host.registerDescriptionClasses();
        host.offerDescriptionHost();
        ASSERT_EQ (m.startup (host.identity()), 0);
        IACFUnknown* definition = nullptr;
        ASSERT_EQ (m.registerPlugin (host.identity(), &definition), 0);
        if (definition != nullptr)
            releaseOf (definition);
    }

    juce::File folder, copy;
};

double valueOf (void* parameters, const char* id)
{
    double v = -1.0;
    EXPECT_EQ ((callAt<int32_t, const char*, double*> (parameters, pos::normalizedValue, id, &v)), 0) << id;
    return v;
}

std::string valueTextOf (void* parameters, const std::string& id)
{
    HostString text;
    EXPECT_EQ ((callAt<int32_t, const char*, HostString*, int32_t> (parameters, pos::valueString, id.c_str(), &text, 32)), 0) << id;
    return text.text;
}

// A chunk's data area, fetched as a host does: size first, then a record with that much room.
std::vector<unsigned char> chunkOf (void* parameters, uint32_t chunkId)
{
    uint32_t size = 0;
    EXPECT_EQ ((callAt<int32_t, uint32_t, uint32_t*> (parameters, pos::chunkSize, chunkId, &size)), 0);
    std::vector<unsigned char> record (chunkHeader + size, 0);
    std::memcpy (record.data(), &size, 4);
    std::memcpy (record.data() + 20, &chunkId, 4);
    EXPECT_EQ ((callAt<int32_t, uint32_t, void*> (parameters, pos::getChunk, chunkId, record.data())), 0);
    return std::vector<unsigned char> (record.begin() + chunkHeader, record.end());
}

// The controls chunk's values by identifier: after the four-byte mark, records of a two-letter
// type, the name and its zero padded to four bytes, then the value (a double: eight bytes, most
// significant first).
std::map<std::string, double> controlsOf (void* parameters)
{
    const auto data = chunkOf (parameters, controlsChunkId);
    std::map<std::string, double> values;
    size_t at = 4;
    while (at + 3 < data.size())
    {
        const std::string name (reinterpret_cast<const char*> (data.data() + at + 2));
        const bool isDouble = data[at] == 'd' && data[at + 1] == '_';
        at = (at + 2 + name.size() + 1 + 3) & ~size_t (3);
        EXPECT_TRUE (isDouble) << name;
        if (! isDouble || at + 8 > data.size())
            break;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | data[at + size_t (i)];
        double v;
        std::memcpy (&v, &bits, 8);
        values[name] = v;
        at += 8;
    }
    return values;
}

// The 49 values of the processor's own state chunk: "KESP", the program, a 64-byte name, version
// and count, then the floats.
std::vector<float> storedValuesOf (void* parameters)
{
    const auto data = chunkOf (parameters, OrrinvaleAAX::stateChunkId);
    constexpr size_t first = 8 + 72;
    std::vector<float> values;
    if (data.size() < first + 4 * numProcessorParameters || std::memcmp (data.data(), "KESP", 4) != 0)
        return values;
    for (size_t i = 0; i < numProcessorParameters; ++i)
    {
        float v;
        std::memcpy (&v, data.data() + first + 4 * i, 4);
        values.push_back (v);
    }
    return values;
}

// What the host reads of every processor parameter (the parameter objects' controls chunk and the
// normalized values) equals the processor's stored state.
void expectHostSeesTheStoredState (void* parameters, const char* when)
{
    SCOPED_TRACE (when);
    const auto stored = storedValuesOf (parameters);
    ASSERT_EQ (stored.size(), size_t (numProcessorParameters));
    const auto controls = controlsOf (parameters);
    EXPECT_EQ (controls.size(), size_t (numProcessorParameters)); // the master bypass is not in it
    for (int i = 0; i < numProcessorParameters; ++i)
    {
        const auto id = std::to_string (i);
        ASSERT_EQ (controls.count (id), 1u) << id;
        EXPECT_EQ (float (controls.at (id)), stored[size_t (i)]) << id;
        EXPECT_EQ (float (valueOf (parameters, id.c_str())), stored[size_t (i)]) << id;
    }
}

std::map<std::string, double> reportedValues (const FakeHost& host)
{
    std::map<std::string, double> reported;
    for (const auto& c : host.callsOf ("automation delegate v1", position::automationReportValue))
        reported[c.args.at (0)] = std::stod (c.args.at (1));
    return reported;
}
} // namespace

TEST_F (AaxModule, RegistersDescribesAndRunsThroughItsEntries)
{
    Module m;
    ASSERT_NO_FATAL_FAILURE (load (m));

    for (const char* name : { "ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow", "ACFStartup",
                              "ACFShutdown", "ACFGetSDKVersion" })
        EXPECT_NE (dlsym (m.handle, name), nullptr) << name;
    ASSERT_TRUE (m.startup != nullptr && m.shutdown != nullptr && m.registerPlugin != nullptr && m.canUnloadNow != nullptr);

    {
        FakeHost host;
        ASSERT_NO_FATAL_FAILURE (startAndRegister (m, host));

        // The description.
        const auto features = host.callsOf ("description host v1", position::descriptionHostAcquireFeature);
        ASSERT_EQ (features.size(), 1u);
        EXPECT_EQ (features[0].args[0], "{729DD3E6-D3DC-484C-9169-F064A012601D}");
        const auto effects = host.callsOf ("collection v1", position::collectionAddEffect);
        ASSERT_EQ (effects.size(), 1u);
        EXPECT_EQ (effects[0].args[0], "com.Zelm.Orrinvale");
        const auto makers = host.callsOf ("collection v1", position::collectionSetManufacturerName);
        ASSERT_EQ (makers.size(), 1u);
        EXPECT_EQ (makers[0].args[0], "Zelphonic");
        const auto packages = host.callsOf ("collection v1", position::collectionAddPackageName);
        ASSERT_EQ (packages.size(), 2u);
        EXPECT_EQ (packages[0].args[0], "Orrinvale");
        EXPECT_EQ (packages[1].args[0], "Orrinvale");
        const auto versions = host.callsOf ("collection v1", position::collectionSetPackageVersion);
        ASSERT_EQ (versions.size(), 1u);
        EXPECT_EQ (versions[0].args[0], "0x00010000");

        // The component's fields, by the indices of the layout header.
        const auto fieldsAt = [&host] (int method)
        {
            std::vector<std::string> fields;
            for (auto& c : host.callsOf ("component descriptor v1", method))
                fields.push_back (c.args[0]);
            return fields;
        };
        using Fields = std::vector<std::string>;
        EXPECT_EQ (fieldsAt (6), Fields { "0x00000000" });  // audio outputs
        EXPECT_EQ (fieldsAt (7), Fields { "0x00000001" });  // buffer length
        EXPECT_EQ (fieldsAt (15), Fields { "0x00000002" }); // MIDI node
        EXPECT_EQ (fieldsAt (11), Fields { "0x00000003" }); // the bypass port
        EXPECT_EQ (fieldsAt (13), Fields { "0x00000004" }); // private data
        // The feature's identity is only queried: its first reference stays with the host.
        host.objectsNamed ("feature").at (0)->expectedLeftover = 1;
        const auto procs = host.callsOf ("component descriptor v1", position::componentAddProcessProcNative);
        ASSERT_EQ (procs.size(), 1u);
        auto* process = reinterpret_cast<OrrinvaleAAX::ProcessProc> (pointerIn (procs[0].args[0]));
        ASSERT_NE (process, nullptr);

        OrrinvaleAAX::CreateProc createParameters = nullptr, createGui = nullptr;
        for (auto& c : host.callsOf ("effect descriptor v1", 7))
        {
            if (c.args[1] == "0x00000001")
                createParameters = reinterpret_cast<OrrinvaleAAX::CreateProc> (pointerIn (c.args[0]));
            if (c.args[1] == "0x00000002")
                createGui = reinterpret_cast<OrrinvaleAAX::CreateProc> (pointerIn (c.args[0]));
        }
        ASSERT_NE (createParameters, nullptr);
        ASSERT_NE (createGui, nullptr);

        // An instance on the host's context.
        auto& context = host.makeContext();
        void* parameters = createParameters();
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (parameters, pos::initialize, context.asUnknown())), 0);

        int32_t count = 0;
        ASSERT_EQ ((callAt<int32_t, int32_t*> (parameters, pos::numberOfParameters, &count)), 0);
        EXPECT_EQ (count, 50);
        const char* const names[] = { "Tape",
                                      "Clean",
                                      "Key On",
                                      "Key On Vol",
                                      "Key Off",
                                      "Key Off Vol",
                                      "Formant",
                                      "Age",
                                      "Sample Start",
                                      "Cutoff",
                                      "Attack",
                                      "Release",
                                      "Vel->Amp",
                                      "MW Vibrato",
                                      "AT Vibrato",
                                      "Vibrato Speed",
                                      "Flavor",
                                      "Flavor Timbre",
                                      "Flavor Timbre Depth",
                                      "Flavor Vinyl Dist",
                                      "Flavor Vinyl Noise",
                                      "Flavor Flutter",
                                      "Compressor",
                                      "Comp Threshold",
                                      "Comp Ratio",
                                      "Comp Attack",
                                      "Comp Makeup",
                                      "EQ",
                                      "EQ Low",
                                      "EQ Low Mid",
                                      "EQ High Mid",
                                      "EQ High",
                                      "Delay",
                                      "Del Time",
                                      "Del L/R Ratio",
                                      "Del Feedback",
                                      "Del Reso LP Freq",
                                      "Del Reso Bell Freq",
                                      "Del Reso Bell Gain",
                                      "Del Mix",
                                      "Spring Reverb",
                                      "Reverb Pre-Delay",
                                      "Reverb Time",
                                      "Reverb Low Cut",
                                      "Reverb Diffusion",
                                      "Reverb Width",
                                      "Reverb Mix",
                                      "Sample Poly",
                                      "Level",
                                      "Master Bypass" };
        HostString id, name;
        for (int i = 0; i < count && i < 50; ++i)
        {
            ASSERT_EQ ((callAt<int32_t, int32_t, HostString*> (parameters, pos::parameterIdFromIndex, i, &id)), 0);
            EXPECT_LE (id.text.size(), 31u);
            ASSERT_EQ ((callAt<int32_t, const char*, HostString*> (parameters, pos::parameterName, id.get(), &name)), 0);
            EXPECT_EQ (name.text, names[i]) << i;
        }
        ASSERT_EQ ((callAt<int32_t, int32_t, HostString*> (parameters, pos::parameterIdFromIndex, 49, &id)), 0);
        EXPECT_EQ (id.text, "MasterBypassID");
        ASSERT_EQ ((callAt<int32_t, const char*, HostString*> (parameters, pos::parameterName, id.get(), &name)), 0);
        EXPECT_EQ (name.text, "Master Bypass");

        // A host update of the cutoff reaches the processor's parameter 9.
        ASSERT_EQ ((callAt<int32_t, const char*, double> (parameters, pos::updateValue, "9", 0.25)), 0);
        EXPECT_NEAR (valueOf (parameters, "9"), 0.25, 1e-6);

        // The processor's state chunk restores into a fresh instance.
        uint32_t size = 0;
        ASSERT_EQ ((callAt<int32_t, uint32_t, uint32_t*> (parameters, pos::chunkSize, OrrinvaleAAX::stateChunkId, &size)), 0);
        ASSERT_GT (size, 0u);
        std::vector<unsigned char> chunk (chunkHeader + size, 0);
        std::memcpy (chunk.data(), &size, 4);
        std::memcpy (chunk.data() + 20, &OrrinvaleAAX::stateChunkId, 4);
        ASSERT_EQ ((callAt<int32_t, uint32_t, void*> (parameters, pos::getChunk, OrrinvaleAAX::stateChunkId, chunk.data())), 0);

        void* fresh = createParameters();
        auto& freshContext = host.makeContext();
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (fresh, pos::initialize, freshContext.asUnknown())), 0);
        EXPECT_NE (valueOf (fresh, "9"), valueOf (parameters, "9"));
        ASSERT_EQ ((callAt<int32_t, uint32_t, const void*> (fresh, pos::setChunk, OrrinvaleAAX::stateChunkId, chunk.data())), 0);
        for (int i = 0; i < 49; ++i)
            EXPECT_EQ (valueOf (fresh, std::to_string (i).c_str()), valueOf (parameters, std::to_string (i).c_str())) << i;

        // A short, damaged state keeps the current one.
        std::vector<unsigned char> damaged (chunkHeader + 3, 0xA5);
        const int32_t damagedSize = 3;
        std::memcpy (damaged.data(), &damagedSize, 4);
        const double cutoff = valueOf (fresh, "9");
        callAt<int32_t, uint32_t, const void*> (fresh, pos::setChunk, OrrinvaleAAX::stateChunkId, damaged.data());
        EXPECT_EQ (valueOf (fresh, "9"), cutoff);

        EXPECT_EQ ((callAt<int32_t> (fresh, pos::uninitialize)), 0);
        EXPECT_EQ (releaseOf (fresh), 0u);

        // The bypass packet.
        callAt<int32_t> (parameters, pos::sendPackets);
        host.clearCalls();
        ASSERT_EQ ((callAt<int32_t, const char*, double> (parameters, pos::updateValue, "MasterBypassID", 1.0)), 0);
        ASSERT_EQ ((callAt<int32_t> (parameters, pos::sendPackets)), 0);
        const auto posts = host.callsOf ("controller v1", position::controllerPostPacket);
        ASSERT_EQ (posts.size(), 1u);
        EXPECT_EQ (posts[0].args[0], "0x00000003");
        EXPECT_EQ (posts[0].args[2], "0x00000004");
        float bypass = 0.0f;
        std::memcpy (&bypass, pointerIn (posts[0].args[1]), 4);
        EXPECT_EQ (bypass, 1.0f);
        ASSERT_EQ ((callAt<int32_t, const char*, double> (parameters, pos::updateValue, "MasterBypassID", 0.0)), 0);
        bypass = 0.0f;
        ASSERT_EQ ((callAt<int32_t, const char*, double> (parameters, pos::updateValue, "9", 1.0)), 0); // cutoff open

        // A note from the MIDI node renders audio.
        OrrinvaleAAX::Instance* instance = nullptr;
        ASSERT_EQ ((callAt<int32_t, uint32_t, void*, uint32_t> (parameters, pos::fillFieldData, OrrinvaleAAX::privateData, &instance,
                                                                uint32_t (sizeof (instance)))),
                   0);
        ASSERT_NE (instance, nullptr);
        std::vector<float> left (512), right (512);
        float* outs[] = { left.data(), right.data() };
        const int32_t length = 512;
        const OrrinvaleAAX::MidiEvent noteOn { 0, 3, { 0x90, 60, 100, 0 } };
        OrrinvaleAAX::MidiNode node { &noteOn, 1 };
        OrrinvaleAAX::MidiNode empty { nullptr, 0 };
        OrrinvaleAAX::Context ctx { outs, &length, &node, &bypass, &instance };
        OrrinvaleAAX::Context* contexts[] = { &ctx };
        float peak = 0.0f;
        bool finite = true;
        // Loading finishes on the message thread, which the host's idle calls run; a busy machine
        // gets more time before silence counts.
        for (int idleCalls : { 100, 300, 600 })
        {
            for (int i = 0; i < idleCalls; ++i)
                callAt<int32_t, void*> (parameters, OrrinvaleAAX::idleEntryPosition, nullptr);

            ctx.midi = &node;
            for (int block = 0; block < 40; ++block)
            {
                callAt<int32_t, void*> (parameters, OrrinvaleAAX::idleEntryPosition, nullptr);
                process (contexts, contexts + 1);
                ctx.midi = &empty;
                for (int s = 0; s < length; ++s)
                    for (float v : { left[size_t (s)], right[size_t (s)] })
                    {
                        finite = finite && std::isfinite (v);
                        peak = std::max (peak, std::abs (v));
                    }
            }

            if (peak > 1.0e-3f)
                break;
        }
        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 1.0e-3f);

        // The editor object without a host object builds nothing (its window test attaches one).
        void* gui = createGui();
        ASSERT_NE (gui, nullptr);
        EXPECT_EQ ((callAt<int32_t, IACFUnknown*> (gui, 3, nullptr)), -20011);
        EXPECT_EQ ((callAt<int32_t> (gui, 4)), 0);
        EXPECT_EQ (releaseOf (gui), 0u);

        // Release of everything.
        EXPECT_EQ ((callAt<int32_t> (parameters, pos::uninitialize)), 0);
        EXPECT_EQ (releaseOf (parameters), 0u);
        EXPECT_EQ (m.canUnloadNow (host.identity()), 0);
        EXPECT_EQ (m.shutdown (host.identity()), 0);
    }

    dlclose (m.handle);
}

TEST_F (AaxModule, ExportsItsSevenEntriesAndTheXErrorLinkAlone)
{
    // And the entry by which the copies of JUCE in a process find each other's X error handler.
    const std::set<std::string> entries { "ACFRegisterPlugin",  "ACFRegisterComponent",
                                          "ACFGetClassFactory", "ACFCanUnloadNow",
                                          "ACFStartup",         "ACFShutdown",
                                          "ACFGetSDKVersion",   "orrinvale_x_error_handler_link_v1" };
    EXPECT_EQ (rawhost::exportedNames (copy.getFullPathName().toStdString()), entries);
}

// Values the processor takes by itself (a restore of its own state, a program change, a host
// value it keeps on its grid) reach the parameter objects the host reads, and the host hears of
// them through its automation delegate.
TEST_F (AaxModule, ParameterObjectsFollowTheProcessor)
{
    Module m;
    {
        FakeHost host;
        OrrinvaleAAX::CreateProc createParameters = nullptr;
        ASSERT_NO_FATAL_FAILURE (startRegistered (m, host, createParameters));
        const auto shutdown = m.shutdown;

        const auto idle = [] (void* parameters, int calls)
        {
            for (int i = 0; i < calls; ++i)
                callAt<int32_t, void*> (parameters, OrrinvaleAAX::idleEntryPosition, nullptr);
        };

        void* saved = createParameters();
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (saved, pos::initialize, host.makeContext().asUnknown())), 0);
        idle (saved, 20);
        expectHostSeesTheStoredState (saved, "a new instance");

        // "Sample Poly" keeps a host value on its grid: 0.51 becomes trunc (34.9 * 0.51) / 34 = 0.5.
        for (const auto& [id, value] : std::map<std::string, double> { { "0", 0.9 }, { "6", 0.3 }, { "9", 0.25 }, { "47", 0.51 } })
            ASSERT_EQ ((callAt<int32_t, const char*, double> (saved, pos::updateValue, id.c_str(), value)), 0) << id;
        EXPECT_NEAR (controlsOf (saved)["47"], 17.0 / 34.0, 1.0e-6);
        EXPECT_EQ (valueTextOf (saved, "47"), "0.500");
        expectHostSeesTheStoredState (saved, "after host updates");
        const auto state = chunkOf (saved, OrrinvaleAAX::stateChunkId);

        // A restore into an instance at other values: no idle call in between. The restore puts
        // "Formant" on its grid of 25 steps: trunc (24.9 * 0.3) / 24 = 7 / 24.
        void* restored = createParameters();
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (restored, pos::initialize, host.makeContext().asUnknown())), 0);
        {
            // A state asked for before its size is refused, as the controls chunk is.
            std::vector<unsigned char> early (chunkHeader + 4096, 0);
            const int32_t room = 4096;
            std::memcpy (early.data(), &room, 4);
            EXPECT_EQ ((callAt<int32_t, uint32_t, void*> (restored, pos::getChunk, OrrinvaleAAX::stateChunkId, early.data())), -20008);
        }
        idle (restored, 20);
        EXPECT_NE (valueTextOf (restored, "9"), "0.250");
        host.clearCalls();
        std::vector<unsigned char> record (chunkHeader + state.size(), 0);
        const auto stateSize = int32_t (state.size());
        std::memcpy (record.data(), &stateSize, 4);
        std::memcpy (record.data() + 20, &OrrinvaleAAX::stateChunkId, 4);
        std::memcpy (record.data() + chunkHeader, state.data(), state.size());
        ASSERT_EQ ((callAt<int32_t, uint32_t, const void*> (restored, pos::setChunk, OrrinvaleAAX::stateChunkId, record.data())), 0);

        auto reported = reportedValues (host);
        EXPECT_NEAR (reported["9"], 0.25, 1.0e-6);
        EXPECT_NEAR (reported["6"], 7.0 / 24.0, 1.0e-6);
        EXPECT_EQ (valueTextOf (restored, "0"), "1.000"); // "Tape" 0.9 is the sixth tape, kept at 5 / 5
        EXPECT_EQ (valueTextOf (restored, "6"), "0.292");
        EXPECT_EQ (valueTextOf (restored, "9"), "0.250");
        EXPECT_EQ (valueTextOf (restored, "47"), "0.500");
        EXPECT_NEAR (controlsOf (restored)["6"], 7.0 / 24.0, 1.0e-6);
        expectHostSeesTheStoredState (restored, "after a restore");

        // A program change the processor makes by itself (as its editor's preset menu does)
        // reaches the host at the idle calls that follow: the message thread they run tells it.
        void* found = nullptr;
        ASSERT_EQ (queryInterfaceOf (restored, uid (OrrinvaleAAX::processorInterface), &found), 0);
        auto* processor = static_cast<juce::AudioProcessor*> (found);
        ASSERT_NE (processor, nullptr);
        ASSERT_GT (processor->getNumPrograms(), 2);
        const auto before = storedValuesOf (restored);
        host.clearCalls();
        // Program changes closer than 50 ms to the previous one are taken as a host's echo.
        for (int attempt = 0; attempt < 20 && processor->getCurrentProgram() != 2; ++attempt)
        {
            juce::Thread::sleep (60);
            processor->setCurrentProgram (2); // "003-Winds-Tape-Flute": "Flavor" on
        }
        ASSERT_EQ (processor->getCurrentProgram(), 2);
        ASSERT_TRUE (testsupport::waitUntil (
            [&]
            {
                idle (restored, 1);
                return reportedValues (host)["16"] == 1.0;
            }));
        reported = reportedValues (host);
        EXPECT_EQ (reported["16"], 1.0);
        EXPECT_EQ (valueTextOf (restored, "16"), "1.000");
        EXPECT_NE (storedValuesOf (restored), before);
        expectHostSeesTheStoredState (restored, "after a program change");
        releaseOf (restored); // the reference the processor query added

        for (void* parameters : { saved, restored })
        {
            EXPECT_EQ ((callAt<int32_t> (parameters, pos::uninitialize)), 0);
            EXPECT_EQ (releaseOf (parameters), 0u);
        }
        EXPECT_EQ (shutdown (host.identity()), 0);
    }

    dlclose (m.handle);
}

// A host whose memory is used up: every allocation of its thread fails while it starts an
// instance, asks for the state's size and the state, sets it and asks for a value's text. Each
// call answers and throws nothing into the host (a host that does not catch it ends), and with
// memory again an instance starts and saves as before.
TEST_F (AaxModule, CallsAnswerWithoutThrowingWhileMemoryIsOut)
{
    Module m;
    {
        FakeHost host;
        OrrinvaleAAX::CreateProc createParameters = nullptr;
        ASSERT_NO_FATAL_FAILURE (startRegistered (m, host, createParameters));
        const auto shutdown = m.shutdown;
        auto* context = host.makeContext().asUnknown();
        void* starved = createParameters();
        void* parameters = createParameters();
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (parameters, pos::initialize, context)), 0);
        const auto state = chunkOf (parameters, OrrinvaleAAX::stateChunkId);
        ASSERT_FALSE (state.empty());
        std::vector<unsigned char> record (chunkHeader + state.size(), 0), taken (record.size(), 0);
        const auto stateSize = int32_t (state.size());
        for (auto* r : { &record, &taken })
        {
            std::memcpy (r->data(), &stateSize, 4);
            std::memcpy (r->data() + 20, &OrrinvaleAAX::stateChunkId, 4);
        }
        std::memcpy (record.data() + chunkHeader, state.data(), state.size());
        uint32_t size = 0;
        HostString text;

        hostcalls::expectAnswersOutOfMemory ({
            { "initialize", [&] { callAt<int32_t, IACFUnknown*> (starved, pos::initialize, context); } },
            { "getChunkSize",
              [&] { callAt<int32_t, uint32_t, uint32_t*> (parameters, pos::chunkSize, OrrinvaleAAX::stateChunkId, &size); } },
            { "getChunk", [&] { callAt<int32_t, uint32_t, void*> (parameters, pos::getChunk, OrrinvaleAAX::stateChunkId, taken.data()); } },
            { "setChunk",
              [&] { callAt<int32_t, uint32_t, const void*> (parameters, pos::setChunk, OrrinvaleAAX::stateChunkId, record.data()); } },
            { "getParameterValueString",
              [&] { callAt<int32_t, const char*, HostString*, int32_t> (parameters, pos::valueString, "0", &text, 32); } },
        });

        EXPECT_EQ (chunkOf (parameters, OrrinvaleAAX::stateChunkId), state);
        for (void* p : { starved, parameters })
        {
            callAt<int32_t> (p, pos::uninitialize);
            EXPECT_EQ (releaseOf (p), 0u);
        }
        void* fresh = createParameters();
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (fresh, pos::initialize, context)), 0);
        EXPECT_EQ (chunkOf (fresh, OrrinvaleAAX::stateChunkId).size(), state.size());
        EXPECT_EQ ((callAt<int32_t> (fresh, pos::uninitialize)), 0);
        EXPECT_EQ (releaseOf (fresh), 0u);
        EXPECT_EQ (shutdown (host.identity()), 0);
    }

    dlclose (m.handle);
}

// What a host's user types into a parameter's field (getParameterValueFromString) gives the value
// showing that text, in the parameter's own unit or by a step's name; a text that names no value
// gives the value the parameter holds, so that the host applying it changes nothing.
TEST_F (AaxModule, TypedTextsGiveTheirValuesAndTextsThatNameNoneTheCurrentOne)
{
    Module m;
    {
        FakeHost host;
        OrrinvaleAAX::CreateProc createParameters = nullptr;
        ASSERT_NO_FATAL_FAILURE (startRegistered (m, host, createParameters));
        const auto shutdown = m.shutdown;
        void* parameters = createParameters();
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (parameters, pos::initialize, host.makeContext().asUnknown())), 0);

        const auto typed = [parameters] (const char* id, const char* text)
        {
            HostString t;
            t.set (text);
            double v = -1.0;
            EXPECT_EQ ((callAt<int32_t, const char*, double*, const HostString*> (parameters, pos::valueFromString, id, &v, &t)), 0);
            return v;
        };
        const auto shown = [parameters] (const char* id, double value)
        {
            HostString t;
            EXPECT_EQ ((callAt<int32_t, const char*, double, HostString*, int32_t> (parameters, pos::stringFromValue, id, value, &t, 64)),
                       0);
            return t.text;
        };

        struct Case
        {
            const char* id;
            const char* typed;
            const char* shown;
        };
        const Case cases[] = { { "48", "50 %", "50 %" }, { "11", "1.5 s", "1.50 s" }, { "26", "+3 dB", "+3.0 dB" },
                               { "47", "20", "20" },     { "0", "flute", "Flute" },   { "6", "+3", "Frmt +3" } };
        for (const auto& c : cases)
            EXPECT_EQ (shown (c.id, typed (c.id, c.typed)), c.shown) << c.id << ": " << c.typed;
        EXPECT_NEAR (typed ("48", "50 %"), 0.5, 1.0e-6);
        EXPECT_NEAR (typed ("0", "flute"), 0.4, 1.0e-6);

        for (const auto& c : cases)
            for (const char* garbage : { "loud", "", "3 parsecs" })
                EXPECT_EQ (typed (c.id, garbage), valueOf (parameters, c.id)) << c.id << ": " << garbage;

        EXPECT_EQ ((callAt<int32_t> (parameters, pos::uninitialize)), 0);
        EXPECT_EQ (releaseOf (parameters), 0u);
        EXPECT_EQ (shutdown (host.identity()), 0);
    }

    dlclose (m.handle);
}
