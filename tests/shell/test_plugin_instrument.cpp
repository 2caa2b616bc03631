// The instrument processor on its own class: identity and the 49 parameters, texts, routing of
// "Tape" and "Clean" to patches, the state payload (and its damaged forms), MIDI packets, the
// transport, rendering and the editor page-file choice.

#include "tests/plugin/HangWatch.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessagePump.h"
#include "PluginTestSupport.h"
#include "support/AllocationCounter.h"

#include "engine/Kalix.h"
#include "shell/OrrinvaleParameterIds.h"
#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "shell/OrrinvalePlugin.h"
#include "content/ContentBankFormat.h"
#include "tools/democontent/DemoContent.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace P = OrrinvaleParameter;

namespace
{
constexpr int numParameters = KalixOrrinvale::numParameters;
constexpr int continuous = std::numeric_limits<int>::max();

// Records the raw packets the MIDI mix-in hands on.
class RecordingProcessor : public OrrinvaleProcessor
{
public:
    using OrrinvaleProcessor::OrrinvaleProcessor;

    void handleRawMidi (const uint8_t* data, int length) override
    {
        if (recording)
            packets.emplace_back (data, data + length);
        OrrinvaleProcessor::handleRawMidi (data, length);
    }

    bool recording = true;
    std::vector<std::vector<uint8_t>> packets;
};

// A play head that reports what the test sets.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return reportNothing ? juce::Optional<PositionInfo>() : info; }

    PositionInfo info;
    bool reportNothing = false;
};

std::unique_ptr<RecordingProcessor> makeProcessor() { return makeInstrumentOf<RecordingProcessor>(); }

using testsupport::pumpUntil;

float floatAt (const juce::MemoryBlock& block, int offset)
{
    return ContentBankFormat::readF32 (static_cast<const uint8_t*> (block.getData()) + offset);
}

// The 49 defaults as the instrument documents them, written out here rather than read from its
// table so that a wrong table entry shows.
std::vector<float> defaults()
{
    return {
        0.0f, 0.0f, 1.0f, 0.5f,  1.0f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, //  0- 9 Tape .. Cutoff
        0.0f, 0.1f, 0.0f, 0.5f,  0.0f, 0.5f,                         // 10-15 Attack .. Vibrato Speed
        0.0f, 0.0f, 1.0f, 0.0f,  0.0f, 0.0f,                         // 16-21 Flavor
        0.0f, 1.0f, 0.5f, 0.2f,  0.5f,                               // 22-26 Compressor
        0.0f, 0.5f, 0.5f, 0.5f,  0.5f,                               // 27-31 EQ
        0.0f, 0.5f, 0.5f, 0.5f,  0.9f, 0.5f, 0.5f, 0.1f,             // 32-39 Delay
        0.0f, 0.3f, 0.6f, 0.25f, 0.0f, 0.0f, 0.3f,                   // 40-46 Spring Reverb
        0.5f, 0.6f,                                                  // 47-48 Sample Poly, Level
    };
}

// A home folder with the demo content (short samples) and no presets.
struct InstrumentWithContent : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (writeDemoHome (folders, home));
        processor = makeProcessor();
    }

    void TearDown() override { processor.reset(); }

    // Prepares and waits until the pending tape patch is loaded and ready for notes.
    void prepareAndSettle (double rate = 48000.0, int block = 512)
    {
        processor->prepareToPlay (rate, block);
        ASSERT_TRUE (pumpUntil (
            [this]
            {
                return processor->getReloadCountdown() == 0 && processor->getCurrentPatchName() == processor->getPendingPatchName()
                       && ! processor->getEngine().isPatchLoadGuardActive();
            }));
    }

    // Host changes reach the engine at the start of the next block.
    void renderOneBlock() { play (1); }

    // Renders blocks and returns the peak of the left channel, failing on non-finite output.
    float play (int blocks, juce::MidiBuffer midi = {}, int block = 512)
    {
        juce::AudioBuffer<float> buffer (2, block);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    EXPECT_TRUE (std::isfinite (x));
                    peak = std::max (peak, std::fabs (x));
                }
        }
        return peak;
    }

    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
    std::unique_ptr<RecordingProcessor> processor;
};
} // namespace

//==============================================================================
TEST (OrrinvaleProcessor, IdentityAndParameterObjects)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();

    juce::PluginDescription d;
    p->fillInPluginDescription (d);
    EXPECT_EQ (d.name, "Orrinvale");
    EXPECT_EQ (d.descriptiveName, "Orrinvale");
    EXPECT_EQ (d.fileOrIdentifier, "TLX:Orrinvale");
    EXPECT_EQ (d.manufacturerName, "Zelphonic");
    EXPECT_EQ (d.deprecatedUid, 0x4f727269);
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (p->getName(), "Orrinvale");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);

    const auto& params = p->getParameters();
    ASSERT_EQ (params.size(), numParameters);

    struct Row
    {
        int index;
        const char* name;
        float def;
        int steps;
        bool discrete, boolean;
    };
    const Row rows[] = {
        { 0, "Tape", 0.0f, 6, true, false },
        { 1, "Clean", 0.0f, 2, true, true },
        { 5, "Key Off Vol", 0.5f, continuous, false, false },
        { 6, "Formant", 0.5f, 25, true, false },
        { 9, "Cutoff", 1.0f, continuous, false, false },
        { 11, "Release", 0.1f, continuous, false, false },
        { 16, "Flavor", 0.0f, 2, true, true },
        { 17, "Flavor Timbre", 0.0f, 32, true, false },
        // The defaults of stepped parameters are held at their step's point, step / (steps - 1):
        // trunc (19.9 * 0.5) = 9 for "Del Time", trunc (34.9 * 0.5) = 17 for "Sample Poly".
        { 33, "Del Time", 9.0f / 19.0f, 20, true, false },
        { 43, "Reverb Low Cut", 0.25f, continuous, false, false },
        { 47, "Sample Poly", 17.0f / 34.0f, 35, true, false },
        { 48, "Level", 0.6f, continuous, false, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        auto* param = params[r.index];
        EXPECT_EQ (param->getName (4), r.name); // the length limit is not applied
        EXPECT_FLOAT_EQ (param->getDefaultValue(), r.def);
        EXPECT_EQ (param->getNumSteps(), r.steps);
        EXPECT_EQ (param->isDiscrete(), r.discrete);
        EXPECT_EQ (param->isBoolean(), r.boolean);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_TRUE (param->isMetaParameter());
        // Its text typed back names the value it holds.
        const auto text = param->getCurrentValueAsText();
        EXPECT_EQ (param->getText (param->getValueForText (text), 64), text);
    }

    // Every switch (a part's mute) has two steps; the rest follow the table.
    int switches = 0;
    for (int i = 0; i < numParameters; ++i)
        if (KalixOrrinvale::getInfo (i).engineIndex == ElementParameter::Mute)
        {
            ++switches;
            EXPECT_EQ (params[i]->getNumSteps(), 2) << i;
        }
    EXPECT_EQ (switches, 7);

    EXPECT_EQ (p->getParameterGroupName (0), "Model");
    EXPECT_EQ (p->getParameterGroupName (20), "Flavor");
    EXPECT_EQ (p->getParameterGroupName (39), "Delay");
    EXPECT_EQ (p->getParameterGroupName (48), "Global");
    EXPECT_EQ (p->getParameterGroupName (49), "");
}

TEST (OrrinvaleProcessor, ValueTextsForGivenValues)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { 0, 0.0f, "8 Voice Choir" },
        { 0, 0.5f, "Flute" },
        { 0, 1.0f, "Violin" },
        { 1, 0.5f, "Off" },
        { 1, 0.51f, "On" },
        { 6, 0.0f, "Frmt -12" },
        { 6, 0.5f, "Frmt +/-0" },
        { 6, 1.0f, "Frmt +12" },
        { 6, 0.55f, "Frmt +1" },
        { 17, 1.0f, "Studio Tiny" },
        { 17, 0.0f, "Neutral" },
        { 33, 0.0f, "1/16" },
        { 33, 1.0f, "16/4" },
        { 47, 0.0f, "6" },
        { 47, 1.0f, "40" },
        { 22, 1.0f, "On" },
        { 40, 0.2f, "Off" },
        // Values a host may send outside the range never index past a list.
        { 0, 7.5f, "Violin" },
        { 0, -3.0f, "8 Voice Choir" },
        { 6, std::numeric_limits<float>::quiet_NaN(), "Frmt -12" },
        { 17, std::numeric_limits<float>::infinity(), "Neutral" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p->getParameters()[c.index]->getText (c.value, 8), c.text) << c.index << " at " << c.value;

    // Without content the texts of engine-backed values are there all the same.
    EXPECT_EQ (p->getPatchCount(), 0);
    EXPECT_EQ (p->getParameters()[9]->getText (0.3f, 32), "30 %");
}

TEST (OrrinvaleProcessor, SettingValuesWithoutContentStoresThem)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    auto& params = p->getParameters();

    params[P::samplePoly]->setValue (0.99f);
    EXPECT_FLOAT_EQ (params[P::samplePoly]->getValue(), 1.0f);
    EXPECT_EQ (params[P::samplePoly]->getCurrentValueAsText(), "40");

    // Non-finite values from a host are dropped, finite ones are clamped to 0..1.
    params[P::cutoff]->setValue (0.25f);
    params[P::cutoff]->setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (params[P::cutoff]->getValue(), 0.25f);
    params[P::cutoff]->setValue (-std::numeric_limits<float>::infinity());
    EXPECT_EQ (params[P::cutoff]->getValue(), 0.25f);
    params[P::cutoff]->setValue (3.0f);
    EXPECT_EQ (params[P::cutoff]->getValue(), 1.0f);
    params[P::tape]->setValue (1.0e9f);
    EXPECT_EQ (p->getTape(), -1); // without content nothing is routed
    EXPECT_EQ (params[P::tape]->getValue(), 1.0f);

    EXPECT_EQ (p->convertToNormalisedValue (0, std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (p->convertToNormalisedValue (0, 1.5f), 1.0f);
    EXPECT_EQ (p->convertToNormalisedValue (0, -0.2f), 0.0f);
    EXPECT_EQ (p->convertFromNormalisedValue (0, 0.3f), 0.3f);
}

//==============================================================================
TEST (OrrinvaleProcessor, DefaultChunkLayout)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);
    ASSERT_EQ (chunk.getSize(), 276u);
    const auto* b = static_cast<const uint8_t*> (chunk.getData());
    EXPECT_EQ (std::memcmp (b, "KESP", 4), 0);
    EXPECT_EQ (ContentBankFormat::readI32 (b + 4), 0);
    EXPECT_STREQ (reinterpret_cast<const char*> (b + 8), "Orrinvale");
    for (int i = 9; i < 64; ++i)
        EXPECT_EQ (b[8 + i], 0);
    EXPECT_EQ (ContentBankFormat::readI32 (b + 72), 4);
    EXPECT_EQ (ContentBankFormat::readI32 (b + 76), 49);
    const auto d = defaults();
    for (int i = 0; i < numParameters; ++i)
    {
        // "Sample Poly" and "Del Time" are held at their steps' points, step / (steps - 1).
        const float expected = i == OrrinvaleParameter::samplePoly ? std::trunc (34.9f * 0.5f) / 34.0f
                               : i == OrrinvaleParameter::delTime  ? std::trunc (19.9f * 0.5f) / 19.0f
                                                                   : d[(size_t) i];
        EXPECT_FLOAT_EQ (floatAt (chunk, 80 + 4 * i), expected) << i;
    }
}

TEST (OrrinvaleProcessor, EveryParameterStartsAtItsDocumentedDefault)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    const auto& params = p->getParameters();
    const auto d = defaults();
    ASSERT_EQ (d.size(), (size_t) numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        // "Sample Poly" and "Del Time" are held on their steps: IdentityAndParameterObjects covers them.
        if (i != OrrinvaleParameter::samplePoly && i != OrrinvaleParameter::delTime)
        {
            EXPECT_EQ (params[i]->getDefaultValue(), d[(size_t) i]) << i;
        }
    }
}

TEST (OrrinvaleProcessor, DamagedPayloadsKeepTheCurrentState)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    auto& params = p->getParameters();
    params[P::cutoff]->setValue (0.3f);
    params[P::formant]->setValue (0.52f); // between Formant steps

    auto values = defaults();
    values[9] = 0.9f;
    auto nanValues = values;
    nanValues[20] = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    const Case cases[] = {
        { "header only", chunkWith (4, 49, {}, 8 + 72) },
        { "cut inside the values", chunkWith (4, 49, values, 8 + 200) },
        { "one value short", chunkWith (4, 49, values, 8 + 267) },
        { "count 48", chunkWith (4, 48, values) },
        { "version 5", chunkWith (5, 49, values) },
        { "a NaN value", chunkWith (4, 49, nanValues) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p->setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        EXPECT_EQ (params[P::cutoff]->getValue(), 0.3f);
        // Formant stays on its steps.
        EXPECT_FLOAT_EQ (params[P::formant]->getValue(), 12.0f / 24.0f);
    }
}

TEST (OrrinvaleProcessor, VersionThreePayloadConvertsSamplePoly)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    auto values = defaults();
    for (const auto& [stored, expected] : { std::pair<float, float> { 0.0f, 0.0f }, { 1.0f, 1.0f } })
    {
        values[47] = stored;
        values[48] = 0.8f;
        const auto chunk = chunkWith (3, 49, values);
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_FLOAT_EQ (p->getParameters()[47]->getValue(), expected);
        EXPECT_FLOAT_EQ (p->getParameters()[48]->getValue(), 0.8f);
    }
}

TEST (OrrinvaleProcessor, EditorNeedsAPageFile)
{
    ScopedTestFolders folders;
    const auto skins = ScopedTestFolders::makeFolder (folders.root.getChildFile ("skin"));
    EXPECT_EQ (findEditorPageFile (skins).page, juce::File());
    ScopedTestFolders::makeFile (skins.getChildFile ("TUI.json"));
    EXPECT_EQ (findEditorPageFile (skins).page.getFileName(), "TUI.json");
    EXPECT_FLOAT_EQ (findEditorPageFile (skins).scale, 0.57f);
    ScopedTestFolders::makeFile (skins.getChildFile ("GUI-Popout.json"));
    EXPECT_EQ (findEditorPageFile (skins).page.getFileName(), "GUI-Popout.json");
    EXPECT_FLOAT_EQ (findEditorPageFile (skins).scale, 1.0f);

    auto p = makeProcessor();
    EXPECT_FALSE (p->hasEditor());
    EXPECT_EQ (p->createEditor(), nullptr);
}

TEST (OrrinvaleProcessor, EditorExceptionsStayInsideTheProcessor)
{
    ScopedTestFolders folders;
    folders.setHome (folders.root.getChildFile ("Home"));
    ScopedTestFolders::makeFile (folders.root.getChildFile ("Home/Plugin Skins/Zelphonic - TLX - Orrinvale/TUI.json"));
    auto p = makeProcessor();
    ASSERT_TRUE (p->hasEditor());

    setSynthWrapperEditorFactory ([] (PluginThreadQueues&, std::shared_ptr<juce::AudioPluginInstance>, const juce::File&,
                                      float) -> juce::AudioProcessorEditor* { throw std::runtime_error ("Resource missing: knob.png"); });
    EXPECT_EQ (p->createEditor(), nullptr);
    setSynthWrapperEditorFactory (nullptr);
}

namespace
{
// What the host hears of parameter values, and on which thread.
struct HostEar final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        heard.push_back ({ index, value, juce::MessageManager::existsAndIsCurrentThread() });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    struct Heard
    {
        int index;
        float value;
        bool onMessageThread;
    };
    std::mutex mutex;
    std::vector<Heard> heard;
};
} // namespace

TEST (OrrinvaleProcessor, EditorEditsAreRepeatedToTheHostFromTheMessageThread)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    auto& announcer = static_cast<EditorEditAnnouncer&> (*p);
    HostEar ear;
    p->addListener (&ear);

    // The editor's edit, as its audio queue applies it: the value set on another thread, then
    // announced. Out-of-range indices are ignored.
    std::thread audio (
        [&]
        {
            p->getParameters()[OrrinvaleParameter::cutoff]->setValue (0.25f);
            announcer.announceEditorEdit (OrrinvaleParameter::cutoff);
            announcer.announceEditorEdit (OrrinvaleParameter::cutoff);
            announcer.announceEditorEdit (-1);
            announcer.announceEditorEdit (100000);
        });
    audio.join();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const std::lock_guard<std::mutex> lock (ear.mutex);
            return ! ear.heard.empty();
        }));
    // Whatever is still marked goes out now: nothing can arrive after this.
    p->announcePending();
    p->removeListener (&ear);

    // Once, with the value the processor holds, on the message thread.
    ASSERT_EQ (ear.heard.size(), 1u);
    EXPECT_EQ (ear.heard[0].index, OrrinvaleParameter::cutoff);
    EXPECT_FLOAT_EQ (ear.heard[0].value, 0.25f);
    EXPECT_TRUE (ear.heard[0].onMessageThread);
}

namespace
{
// What the host hears of gestures and values, in order.
struct GestureEar final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        add ("changed " + juce::String (index) + " " + juce::String (value));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("began " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("ended " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void add (const juce::String& what)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        heard.add (what);
    }
    juce::StringArray take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (heard, juce::StringArray());
    }
    std::mutex mutex;
    juce::StringArray heard;
};
} // namespace

// A closing editor hands over what the host has not heard: the processor tells it from the
// message thread once the call has returned, in order, leaving out an edit the host's own value
// overtook meanwhile, and repeats the edits it told.
TEST (OrrinvaleProcessor, AClosedEditorsUntoldNewsReachesTheHostAfterTheCall)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    auto& announcer = static_cast<EditorEditAnnouncer&> (*p);
    auto& params = p->getParameters();
    constexpr int cutoff = OrrinvaleParameter::cutoff, level = OrrinvaleParameter::level;
    params[cutoff]->setValue (0.25f);
    params[level]->setValue (0.5f);
    const float cutoffKept = params[cutoff]->getValue(), levelKept = params[level]->getValue();
    params[level]->setValue (0.75f); // the host's automation, after the editor's edit
    GestureEar ear;
    p->addListener (&ear);

    using K = EditorNews::Kind;
    announcer.tellHostOfEditorNewsLater ({ { K::gestureBegan, cutoff },
                                           { K::changed, cutoff, 0.25f, cutoffKept },
                                           { K::changed, level, 0.5f, levelKept },
                                           { K::gestureEnded, cutoff } });
    EXPECT_TRUE (ear.take().isEmpty()) << "told inside the call";
    juce::StringArray heard;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            heard.addArray (ear.take());
            return heard.size() >= 3;
        }));
    p->announcePending();
    heard.addArray (ear.take());
    p->removeListener (&ear);
    const auto c = juce::String (cutoff);
    EXPECT_EQ (heard.joinIntoString (", "), "began " + c + ", changed " + c + " 0.25, ended " + c + ", changed " + c + " 0.25")
        << "the last is the processor's repeat of the edit";
}

TEST (OrrinvaleProcessor, HostValuesKeptDifferentlyAreRepeatedToTheHostFromTheMessageThread)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    auto& params = p->getParameters();
    params[OrrinvaleParameter::level]->setValue (0.7f);
    HostEar ear;
    p->addListener (&ear);
    // What the host has heard once at least that many repeats came on their own, with whatever
    // is still marked sent at once: nothing can arrive later.
    const auto hear = [&] (size_t atLeast = 0)
    {
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                const std::lock_guard<std::mutex> lock (ear.mutex);
                return ear.heard.size() >= atLeast;
            }));
        p->announcePending();
        const std::lock_guard<std::mutex> lock (ear.mutex);
        return std::exchange (ear.heard, {});
    };

    // Host values as the format wrappers set them, on a host thread: "Sample Poly" snaps 0.99 to
    // 34 / 34, "Release" clamps 1.5 (a VST2 host passes what it likes), "Level" refuses a NaN,
    // "Cutoff" keeps what it is sent.
    std::thread host (
        [&]
        {
            params[OrrinvaleParameter::samplePoly]->setValue (0.99f);
            params[OrrinvaleParameter::cutoff]->setValue (0.25f);
            params[OrrinvaleParameter::release]->setValue (1.5f);
            params[OrrinvaleParameter::level]->setValue (std::numeric_limits<float>::quiet_NaN());
        });
    host.join();
    auto heard = hear (3);
    ASSERT_EQ (heard.size(), 3u);
    EXPECT_EQ (heard[0].index, OrrinvaleParameter::release);
    EXPECT_EQ (heard[0].value, 1.0f);
    EXPECT_EQ (heard[1].index, OrrinvaleParameter::samplePoly);
    EXPECT_FLOAT_EQ (heard[1].value, 1.0f);
    EXPECT_EQ (heard[2].index, OrrinvaleParameter::level);
    EXPECT_FLOAT_EQ (heard[2].value, 0.7f);
    for (const auto& h : heard)
        EXPECT_TRUE (h.onMessageThread) << h.index;

    // A host sends back what it was told, and that is kept as it is: nothing more goes back, on
    // every step of the grid (n / 34 for 6 + n voices).
    auto* poly = params[OrrinvaleParameter::samplePoly];
    std::vector<float> kept;
    for (int n = 0; n <= 34; ++n)
    {
        poly->setValue (((float) n + 0.5f) / 34.9f);
        kept.push_back (poly->getValue());
        EXPECT_NEAR (kept.back(), n / 34.0, 1.0e-6) << n;
        EXPECT_EQ (poly->getText (kept.back(), 16), juce::String (6 + n)) << n;
    }
    hear();
    for (int n = 0; n <= 34; ++n)
    {
        poly->setValue (kept[(size_t) n]);
        EXPECT_EQ (poly->getValue(), kept[(size_t) n]) << n;
    }
    EXPECT_TRUE (hear().empty());

    // A restore tells the host of the values it changed, as stored, from the message thread once
    // the host's call has returned; nothing inside the call, nothing to repeat afterwards.
    std::vector<float> before;
    for (int i = 0; i < numParameters; ++i)
        before.push_back (params[i]->getValue());
    auto values = defaults();
    values[OrrinvaleParameter::samplePoly] = 1.0f; // version 3: 40 voices, converted to 34 / 34
    values[OrrinvaleParameter::formant] = 0.3f;    // between steps: trunc (24.9 * 0.3) = 7, 7 / 24
    const auto chunk = chunkWith (3, numParameters, values);
    std::thread restorer ([&] { p->setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    restorer.join();
    {
        const std::lock_guard<std::mutex> lock (ear.mutex);
        EXPECT_TRUE (ear.heard.empty()) << "told inside the host's call";
    }
    std::set<int> changed;
    for (int i = 0; i < numParameters; ++i)
        if (params[i]->getValue() != before[(size_t) i])
            changed.insert (i);
    ASSERT_TRUE (changed.count (OrrinvaleParameter::formant) != 0);
    heard = hear (changed.size());
    std::set<int> told;
    for (const auto& h : heard)
    {
        told.insert (h.index);
        EXPECT_EQ (h.value, params[h.index]->getValue()) << h.index;
        EXPECT_TRUE (h.onMessageThread) << h.index;
    }
    EXPECT_EQ (told, changed);
    EXPECT_EQ (heard.size(), changed.size());
    EXPECT_FLOAT_EQ (params[OrrinvaleParameter::formant]->getValue(), 7.0f / 24.0f);
    EXPECT_TRUE (hear().empty());
    p->removeListener (&ear);
}

namespace
{
// A host that, as JUCE's own VST3 hosting does, takes a value the plug-in tells it on the plug-in's
// thread for an edit of its own: it shows it, and sends it back to the plug-in later, at its next
// flush. It flushes before it restores a state, and a state it restores it shows as restored.
struct EchoingHost final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        shown[index] = value;
        echoes[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void set (juce::AudioProcessor& p, int index, float value)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            shown[index] = value;
        }
        p.getParameters()[index]->setValue (value);
    }

    void flush (juce::AudioProcessor& p)
    {
        std::map<int, float> due;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            due.swap (echoes);
        }
        for (const auto& [index, value] : due)
            p.getParameters()[index]->setValue (value);
    }

    bool hasEchoes()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return ! echoes.empty();
    }

    void showRestored (juce::AudioProcessor& p)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (int i = 0; i < numParameters; ++i)
            shown[i] = p.getParameters()[i]->getValue();
    }

    std::mutex mutex;
    std::map<int, float> shown, echoes;
};
} // namespace

// A validator's state check against such a host: every parameter set to a value the instrument
// keeps differently, then the state saved before restored. The announcer's tick that falls between
// the host's flush and its restore would tell it the kept values, and their echo, sent after the
// restore, would put them back in place of the restored ones: it waits for the host to be quiet.
TEST (OrrinvaleProcessor, ARepeatNeverPutsAnOlderValueInPlaceOfARestoredOne)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    EchoingHost host;
    p->addListener (&host);
    juce::MemoryBlock original;
    p->getStateInformation (original);

    // Between two steps of every stepped parameter, at a value no parameter holds now.
    for (int i = 0; i < numParameters; ++i)
        host.set (*p, i, 0.43f);

    // The host's restore: its flush, a tick of the plug-in's message thread, then the state.
    host.flush (*p);
    p->announceTick();
    p->setStateInformation (original.getData(), (int) original.getSize());
    host.showRestored (*p);

    // The host flushes at its own pace, the message thread goes on telling, until nothing is left.
    for (int tick = 0; tick < 100; ++tick)
    {
        host.flush (*p);
        if (! p->announceTick() && ! host.hasEchoes())
            break;
    }
    EXPECT_FALSE (p->announceTick() || host.hasEchoes());

    juce::MemoryBlock now;
    p->getStateInformation (now);
    EXPECT_EQ (now, original) << "a value told before the restore came back after it";
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (host.shown[i], p->getParameters()[i]->getValue()) << p->getParameters()[i]->getName (64);
    p->removeListener (&host);
}

namespace
{
// A host that shows what the plug-in tells it. One that `setsBack` also sets the processor to a
// value it is told where the processor holds another, from inside the notification, as JUCE's VST3
// controller does while nothing plays; `answer`, where given, runs inside its next notification.
struct ShowingHost final : juce::AudioProcessorListener
{
    explicit ShowingHost (bool setsBackToldValues) : setsBack (setsBackToldValues) {}

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            shown[index] = value;
        }
        if (auto* param = p->getParameters()[index]; setsBack && param->getValue() != value)
            param->setValue (value);
        if (auto due = std::exchange (answer, nullptr))
            due();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // The host's own set, on a thread of the host's, or on the calling thread (an answer).
    void set (juce::AudioProcessorParameter& param, float value, bool onThisThread = false)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            shown[param.getParameterIndex()] = value;
        }
        if (onThisThread)
            return param.setValue (value);
        std::thread host ([&] { param.setValue (value); });
        host.join();
    }

    float shownValue (int index)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return shown.count (index) != 0 ? shown[index] : -1.0f;
    }

    const bool setsBack;
    std::function<void()> answer;
    std::mutex mutex;
    std::map<int, float> shown;
};

// Runs `act` once, inside the next notification of the parameter's change, before the processor's
// listeners (the host among them) hear of it: after the plug-in read the value it tells.
struct BeforeTheHostHears final : juce::AudioProcessorParameter::Listener
{
    BeforeTheHostHears (juce::AudioProcessorParameter& p, std::function<void()> a) : param (p), act (std::move (a))
    {
        param.addListener (this);
    }
    ~BeforeTheHostHears() override { param.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        if (auto due = std::exchange (act, nullptr))
            due();
    }
    void parameterGestureChanged (int, bool) override {}

    bool acted() const { return act == nullptr; }

    juce::AudioProcessorParameter& param;
    std::function<void()> act;
};
} // namespace

// The host sets a value while the plug-in tells it an older one of the same parameter (a value it
// kept differently from one sent before, or an edit of the editor's): on the host's thread after
// the plug-in read the value it tells and before the host heard it, or from inside the host's
// notification. The host's value stays the latest: the host ends up showing it, and the processor
// keeps it, also where the host sets back what it is told (the older word is no set of the host's).
TEST (OrrinvaleProcessor, AHostsSetWhileAnOlderValueIsToldStaysTheLatest)
{
    struct Case
    {
        const char* name;
        bool setsBack, insideTheNotification, editorsEdit;
    };
    const Case cases[] = { { "host thread, shows what it is told", false, false, false },
                           { "host thread, sets back what it is told", true, false, false },
                           { "inside the notification, shows what it is told", false, true, false },
                           { "inside the notification, sets back what it is told", true, true, false },
                           { "an editor's edit, host thread, sets back what it is told", true, false, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedTestFolders folders;
        auto p = makeProcessor();
        auto* poly = p->getParameters()[OrrinvaleParameter::samplePoly];
        ShowingHost host (c.setsBack);
        p->addListener (&host);
        const auto tellEverything = [&]
        {
            for (int tick = 0; tick < 100 && p->announceTick(); ++tick)
            {
            }
            EXPECT_FALSE (p->announceTick());
        };

        // Inside steps 10 and 12: kept as 10 / 34 and 12 / 34, each repeated to the host.
        host.set (*poly, 10.5f / 34.9f);
        tellEverything();
        ASSERT_FLOAT_EQ (host.shownValue (OrrinvaleParameter::samplePoly), 10.0f / 34.0f);
        if (c.editorsEdit)
        {
            // The editor's edit on the message thread, told by the processor once its editor closed.
            poly->setValue (12.0f / 34.0f);
            static_cast<EditorEditAnnouncer&> (*p).tellHostOfEditorNewsLater (
                { { EditorNews::Kind::changed, OrrinvaleParameter::samplePoly, 12.0f / 34.0f, 12.0f / 34.0f } });
        }
        else
        {
            host.set (*poly, 12.5f / 34.9f);
        }
        ASSERT_FLOAT_EQ (poly->getValue(), 12.0f / 34.0f);

        // Step 20's point, kept as sent: nothing of its own to repeat.
        const float newer = 20.0f / 34.0f;
        std::optional<BeforeTheHostHears> between;
        if (c.insideTheNotification)
            host.answer = [&] { host.set (*poly, newer, true); };
        else
            between.emplace (*poly, [&] { host.set (*poly, newer); });
        tellEverything();
        EXPECT_TRUE (between ? between->acted() : host.answer == nullptr) << "the host never set its value";

        EXPECT_EQ (poly->getValue(), newer) << "the processor put the older value in place of the host's";
        EXPECT_EQ (host.shownValue (OrrinvaleParameter::samplePoly), newer) << "the host was left with the older value";
        p->removeListener (&host);
    }
}

//==============================================================================
TEST (OrrinvaleProcessor, MidiEventsBecomeTimedPackets)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 300);
    const uint8_t sysex[6] = { 0xF0, 0x7E, 0x01, 0x02, 0x03, 0xF7 };
    midi.addEvent (sysex, 6, 10);
    midi.addEvent (juce::MidiMessage (0xF8), 511);
    juce::AudioBuffer<float> buffer (2, 512);
    p->processBlock (buffer, midi);

    ASSERT_EQ (p->packets.size(), 2u);
    EXPECT_EQ (p->packets[0], (std::vector<uint8_t> { 0x70, 2, 44, 0x90, 60, 100 }));
    EXPECT_EQ (p->packets[1], (std::vector<uint8_t> { 0x70, 3, 127, 0xF8 }));
    EXPECT_EQ (midi.getNumEvents(), 3); // left as it came
}

TEST (OrrinvaleProcessor, TransportAndTempo)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 480);
    TestPlayHead head;
    head.info.setBpm (90.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    head.info.setIsPlaying (false);
    p->setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (p->getEngine().getBpm(), 90.0);
    // Stopped: the beat runs on from where it was.
    EXPECT_DOUBLE_EQ (p->getBeatPosition(), 480 * 90.0 / (48000.0 * 60.0));

    // Playing: the beat jumps to the host's position.
    head.info.setIsPlaying (true);
    head.info.setPpqPosition (16.0);
    p->processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (p->getBeatPosition(), 16.0 + 480 * 90.0 / (48000.0 * 60.0));

    // No tempo, then no position at all: the last tempo stays and the transport counts as stopped.
    head.info.setBpm ({});
    p->processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (p->getEngine().getBpm(), 90.0);
    head.reportNothing = true;
    const double before = p->getBeatPosition();
    p->processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (p->getBeatPosition(), before + 480 * 90.0 / (48000.0 * 60.0));
    p->setPlayHead (nullptr);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (std::isfinite (p->getEngine().getBpm()));
    EXPECT_DOUBLE_EQ (p->getEngine().getBpm(), 90.0);

    head.reportNothing = false;
    head.info.setBpm (std::numeric_limits<double>::quiet_NaN());
    p->setPlayHead (&head);
    p->processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (p->getEngine().getBpm(), 90.0);
    head.info.setBpm (140.0);
    p->processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (p->getEngine().getBpm(), 140.0);
    p->setPlayHead (nullptr);
}

//==============================================================================
TEST_F (InstrumentWithContent, IndexesPatchesAndLoadsTheDefaultTape)
{
    EXPECT_EQ (processor->getPatchCount(), 12);
    EXPECT_TRUE (processor->getPatchNames().contains ("TP03CL01"));
    EXPECT_EQ (processor->getPendingPatchName(), "TP00CL00");
    EXPECT_EQ (processor->getCurrentPatchName(), ""); // deferred until the timer runs
    EXPECT_EQ (processor->getReloadCountdown(), 2);

    prepareAndSettle();
    EXPECT_EQ (processor->getCurrentPatchName(), "TP00CL00");
    EXPECT_EQ (processor->getPartElement (P::keyOnPart), 1);        // second-last sample element
    EXPECT_EQ (processor->getPartElement (P::keyOffPart), 2);       // last sample element
    EXPECT_EQ (processor->getPartElement (P::flavorPart), 3);       // timbre 106
    EXPECT_EQ (processor->getPartElement (P::compressorPart), 4);   // 91
    EXPECT_EQ (processor->getPartElement (P::eqPart), 5);           // 81
    EXPECT_EQ (processor->getPartElement (P::springReverbPart), 7); // 18

    // Switches drive the part's mute inverted.
    auto& params = processor->getParameters();
    constexpr int compressorElement = 4, springReverbElement = 7;
    params[P::compressor]->setValue (1.0f);
    EXPECT_EQ (processor->getEngine().getParameter (compressorElement, ElementParameter::Mute), 1.0f); // not before the next block
    renderOneBlock();
    EXPECT_EQ (processor->getEngine().getParameter (compressorElement, ElementParameter::Mute), 0.0f);
    params[P::compressor]->setValue (0.0f);
    renderOneBlock();
    EXPECT_EQ (processor->getEngine().getParameter (compressorElement, ElementParameter::Mute), 1.0f);
    params[P::reverbMix]->setValue (0.7f);
    renderOneBlock();
    EXPECT_FLOAT_EQ (processor->getEngine().getParameter (springReverbElement, ElementParameter::EffectPageParameterFirst + 5), 0.7f);

    // Global routing: "Sample Poly" reaches the voice limit scaled, "Level" unchanged.
    params[P::samplePoly]->setValue (1.0f);
    params[P::level]->setValue (0.75f);
    renderOneBlock();
    EXPECT_FLOAT_EQ (processor->getEngine().getParameter (0, EngineGlobal::VoiceLimit), (34.0f / 34.9f) * (35.0f / 96.0f) + 0.053125f);
    EXPECT_FLOAT_EQ (processor->getEngine().getParameter (0, EngineGlobal::MasterLevel), 0.75f);
    for (int part = 1; part <= 7; ++part)
        EXPECT_FLOAT_EQ (processor->getEngine().getParameter (part, ElementParameter::VoiceMuteFadeout), 0.07f) << part;

    // With content the engine texts appear.
    EXPECT_NE (params[P::cutoff]->getCurrentValueAsText(), "");
    EXPECT_EQ (params[P::level]->getCurrentValueAsText(), "75 %");
}

TEST_F (InstrumentWithContent, TapeAndCleanChooseThePatch)
{
    prepareAndSettle();
    auto& params = processor->getParameters();

    // Chosen on a host thread (this one has rendered nothing yet): the patch and its content are
    // ready when the call returns, with no timer tick in between.
    params[P::tape]->setValue (0.5f); // Flute
    EXPECT_EQ (processor->getTape(), 2);
    EXPECT_EQ (processor->getCurrentPatchName(), "TP02CL00");
    EXPECT_EQ (processor->getReloadCountdown(), 0);
    EXPECT_FALSE (processor->getEngine().isPatchLoadGuardActive());

    // Chosen on the audio thread: the load waits for the timer.
    renderOneBlock();
    params[P::clean]->setValue (0.51f);
    renderOneBlock();
    EXPECT_EQ (processor->getClean(), 1);
    EXPECT_EQ (processor->getPendingPatchName(), "TP02CL01");
    EXPECT_EQ (processor->getReloadCountdown(), 2);
    EXPECT_EQ (processor->getCurrentPatchName(), "TP02CL00");
    prepareAndSettle();
    EXPECT_EQ (processor->getCurrentPatchName(), "TP02CL01");

    // The new patch plays.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 0);
    EXPECT_GT (play (20, midi), 0.01f);

    // The same choice again changes nothing.
    params[P::clean]->setValue (0.9f);
    renderOneBlock();
    EXPECT_EQ (processor->getReloadCountdown(), 0);
}

TEST_F (InstrumentWithContent, StateRestoresValuesAndTapeAtOnce)
{
    prepareAndSettle();
    auto& params = processor->getParameters();
    params[P::tape]->setValue (1.0f);
    params[P::clean]->setValue (1.0f);
    params[P::cutoff]->setValue (0.42f);
    params[P::springReverb]->setValue (1.0f);
    params[P::flavorTimbre]->setValue (0.5f);
    params[P::delTime]->setValue (4.0f / 19.0f); // a restore puts "Del Time" on its steps
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    ASSERT_EQ (saved.getSize(), 276u);

    auto fresh = makeProcessor();
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
    } listener;
    int differing = 0;
    for (int i = 0; i < numParameters; ++i)
        differing += fresh->getParameters()[i]->getValue() != params[i]->getValue();
    fresh->addListener (&listener);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    // The values it changed are told from the message thread once the call has returned.
    EXPECT_EQ (listener.changes, 0);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return listener.changes >= differing; }));
    fresh->announcePending();
    fresh->removeListener (&listener);

    EXPECT_EQ (listener.changes, differing);
    EXPECT_EQ (fresh->getCurrentPatchName(), "TP05CL01"); // loaded during the restore
    // Restored off the audio thread, it plays from the next block on: no load waits for a timer,
    // no content for the patch's notes is missing.
    EXPECT_EQ (fresh->getReloadCountdown(), 0);
    EXPECT_FALSE (fresh->getEngine().isPatchLoadGuardActive());
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (fresh->getParameters()[i]->getValue(), params[i]->getValue()) << i;
    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

TEST_F (InstrumentWithContent, PlaysIntoAClearedBuffer)
{
    prepareAndSettle();

    // Whatever the host leaves in the buffer is not played back.
    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1000.0f, 512);
    juce::MidiBuffer none;
    processor->processBlock (buffer, none);
    EXPECT_LT (buffer.getMagnitude (0, 512), 0.01f);

    EXPECT_LT (play (4), 0.01f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 0);
    EXPECT_GT (play (20, midi), 0.01f);
}

// A rate the instrument does not serve is refused at prepare: one line on the host's log naming
// it and the served range, nothing sized for it, and silence whatever is played until a served
// rate is prepared, which plays again. The top of the range is served within a bounded size.
TEST_F (InstrumentWithContent, UnservedRatesAreNamedOnTheLogAndSilentUntilAServedRate)
{
    testsupport::LogCapture capture;

    // A refused prepare sizes nothing (its log line is under a kilobyte); at 384 kHz the lines of
    // this patch's effects take about 15 MB, where 10 MHz once took hundreds.
    constexpr long long refusedPrepareBytes = 64 << 10, servedPrepareBytes = 64ll << 20;

    prepareAndSettle();
    processor->getParameters()[P::springReverb]->setValue (1.0f);
    processor->getParameters()[P::delay]->setValue (1.0f);
    juce::MidiBuffer chord;
    for (int key : { 48, 55, 64, 71 })
        chord.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), key);
    ASSERT_GT (play (20, chord), 0.01f);
    capture.lines.clear();

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double rate : { 0.0, 1.0, 100.0, 7999.0, 384001.0, 1.0e7, 1.0e8, nan, -inf, -48000.0, std::numeric_limits<double>::denorm_min() })
    {
        SCOPED_TRACE (rate);
        {
            const testsupport::AllocationCounter allocations;
            processor->prepareToPlay (rate, 512);
            EXPECT_LT (allocations.bytes(), refusedPrepareBytes);
        }
        ASSERT_EQ (capture.lines.size(), 1);
        EXPECT_TRUE (capture.lines[0].contains (" " + juce::String (rate) + " Hz")) << capture.lines[0];
        EXPECT_TRUE (capture.lines[0].contains ("8000") && capture.lines[0].contains ("384000")) << capture.lines[0];
        capture.lines.clear();
        EXPECT_EQ (play (20, chord), 0.0f);

        processor->prepareToPlay (48000.0, 512);
        EXPECT_GT (play (20, chord), 0.01f);
    }
    EXPECT_TRUE (capture.lines.isEmpty()) << capture.lines.joinIntoString ("\n");

    for (double rate : { 8000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        {
            const testsupport::AllocationCounter allocations;
            processor->prepareToPlay (rate, 512);
            EXPECT_LT (allocations.bytes(), servedPrepareBytes);
        }
        EXPECT_GT (play (20, chord), 0.01f);
    }
    EXPECT_TRUE (capture.lines.isEmpty()) << capture.lines.joinIntoString ("\n");
}

TEST_F (InstrumentWithContent, TheAudioBlockAllocatesNothing)
{
    prepareAndSettle();
    TestPlayHead head;
    head.info.setBpm (100.0);
    head.info.setIsPlaying (true);
    head.info.setPpqPosition (2.0);
    processor->setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer notes, offs, none;
    for (int key = 48; key < 72; key += 3)
        notes.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), key);
    for (int key = 48; key < 72; key += 3)
        offs.addEvent (juce::MidiMessage::noteOff (1, key), 400);
    processor->getParameters()[40]->setValue (1.0f); // the reverb runs too
    processor->recording = false;                    // the test's own record would allocate

    testsupport::AllocationCounter counter;
    processor->processBlock (buffer, notes);
    for (int i = 0; i < 8; ++i)
    {
        head.info.setBpm (100.0 + i); // tempo changes reach the engine
        processor->processBlock (buffer, none);
    }
    processor->processBlock (buffer, offs);
    EXPECT_EQ (counter.count(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);
    processor->setPlayHead (nullptr);
}

TEST (OrrinvaleProcessor, PatchIndexSkipsBank127AndKeepsTheLastDuplicate)
{
    ScopedTestFolders folders;
    const auto home = folders.root.getChildFile ("Home");
    folders.setHome (home);
    const auto folder = home.getChildFile ("Synths").getChildFile ("Orrinvale");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    democontent::Options quick;
    quick.quick = true;
    bankwriter::BankBuilder samples (2, "Tapes");
    for (int tape = 0; tape < 2; ++tape)
        democontent::addTapeKeymap (samples, tape, 0, quick);
    auto patchBank = [] (const char* title, std::initializer_list<std::pair<const char*, int>> patches)
    {
        bankwriter::BankBuilder bank (1, title);
        for (const auto& [name, keymap] : patches)
            bank.addItem (name, democontent::buildPatch (0, 0, keymap));
        return bank.build();
    };
    const auto bytes = bankwriter::buildContainer ({
        { bankwriter::bankEntryName ("S", 0, "Tapes"), samples.build(), {} },
        { bankwriter::bankEntryName ("P", 3, "Three"), patchBank ("Three", { { "TP00CL00", 0 }, { "Twice", 0 } }), {} },
        { bankwriter::bankEntryName ("P", 9, "Nine"), patchBank ("Nine", { { "Twice", 1 } }), {} },
        { bankwriter::bankEntryName ("P", 127, "Last"), patchBank ("Last", { { "Hidden", 0 } }), {} },
    });
    ASSERT_TRUE (bankwriter::writeFile (folder.getChildFile ("Orrinvale.big").getFullPathName().toStdString(), bytes));

    auto p = makeProcessor();
    EXPECT_EQ (p->getPatchCount(), 3);
    EXPECT_EQ (p->getPatchNames(), juce::StringArray ({ "TP00CL00", "Twice", "Twice" }));
    EXPECT_FALSE (p->loadPatchByName ("Hidden"));
    EXPECT_FALSE (p->loadPatchByName ("Nowhere"));

    // The duplicate loads from bank 9, whose patch plays keymap 1.
    ASSERT_TRUE (p->loadPatchByName ("Twice"));
    EXPECT_EQ (p->getCurrentPatchName(), "Twice");
    EXPECT_NEAR (p->getEngine().getParameter (1, ElementParameter::PageItemSelect), (1.0f + 0.5f) / 128.9f, 1.0e-6f);
    EXPECT_FALSE (p->loadPatchByName ("Twice")); // already loaded
}

TEST (OrrinvaleProcessor, MissingContentLeavesAQuietWorkingProcessor)
{
    ScopedTestFolders folders;
    folders.setHome (folders.root.getChildFile ("Nowhere"));
    auto p = makeProcessor();
    EXPECT_EQ (p->getPatchCount(), 0);
    p->prepareToPlay (44100.0, 256);
    p->getParameters()[0]->setValue (0.7f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> buffer (2, 256);
    p->processBlock (buffer, midi);
    EXPECT_LT (buffer.getMagnitude (0, 256), 1.0e-3f);
    EXPECT_FLOAT_EQ (p->getParameters()[0]->getValue(), 0.8f); // the fifth tape's point, 4 / 5
}

// A content file that is there but refused, wholly or in part, is named with the reason on the
// host's log and to the editor; a missing one (an install without content) is not.
TEST (OrrinvaleProcessor, ARefusedContentFileIsNamedOnTheLogAndToTheEditor)
{
    testsupport::LogCapture capture;

    ScopedTestFolders folders;
    const auto home = folders.root.getChildFile ("Home");
    folders.setHome (home);
    const auto file = home.getChildFile ("Synths/Orrinvale/Orrinvale.big");
    {
        auto p = makeProcessor();
        EXPECT_EQ (p->getRefusedUserFilesText(), "");
        EXPECT_TRUE (capture.lines.isEmpty()) << capture.lines.joinIntoString ("\n");
    }

    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 100)));
    {
        auto p = makeProcessor();
        EXPECT_EQ (p->getPatchCount(), 0);
        EXPECT_EQ (p->getRefusedUserFilesText(),
                   "Content file Orrinvale.big refused: it has no bank directory at its end (cut short, damaged, or not a content file)");
        ASSERT_EQ (capture.lines.size(), 1);
        EXPECT_EQ (capture.lines[0], "Orrinvale refused the content file " + file.getFullPathName()
                                         + ": it has no bank directory at its end (cut short, damaged, or not a content file)");
    }

    // One damaged bank among good ones: the rest still plays, and the user hears which.
    bankwriter::BankBuilder good (1, "Good");
    good.addItem ("Kept", democontent::buildPatch (0, 0, 0));
    auto damaged = good.build();
    damaged.resize (30);
    ASSERT_TRUE (
        bankwriter::writeFile (file.getFullPathName().toStdString(), bankwriter::buildContainer ({
                                                                         { bankwriter::bankEntryName ("P", 1, "Good"), good.build(), {} },
                                                                         { bankwriter::bankEntryName ("P", 2, "Damaged"), damaged, {} },
                                                                     })));
    capture.lines.clear();
    {
        auto p = makeProcessor();
        EXPECT_EQ (p->getPatchNames(), juce::StringArray ({ "Kept" }));
        EXPECT_TRUE (p->getRefusedUserFilesText().startsWith ("Content file Orrinvale.big refused: 1 of its 2 banks fail their checks"))
            << p->getRefusedUserFilesText();
        EXPECT_EQ (capture.lines.size(), 1);
    }
}

// A content file that blocks an open (a FIFO nobody writes to) or never ends (a link to
// /dev/zero) is refused with the reason its one open found. Explaining the refusal once opened
// the FIFO again, unguarded: every instance's construction, and so a host's scan, blocked for
// ever. The hang watch reports a construction that does not end.
TEST (OrrinvaleProcessor, AContentFileThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    ScopedTestFolders folders;
    const auto home = folders.root.getChildFile ("Home");
    folders.setHome (home);
    const auto file = home.getChildFile ("Synths/Orrinvale/Orrinvale.big");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    std::atomic<long> constructed { 0 };
    const rawhost::HangWatch watch ([&] { return constructed.load(); },
                                    [] { return std::string ("constructing the instrument over a content file that is no regular file"); });
    int made = 0;
    for (const auto& hostile : testsupport::hostileFiles())
    {
        if (juce::String (hostile.reason) != "not a regular file")
            continue;
        SCOPED_TRACE (hostile.what);
        for (const auto* left : { "", ".fifo" })
            std::remove ((file.getFullPathName() + left).toRawUTF8());
        ASSERT_TRUE (hostile.make (file.getFullPathName().toStdString()));
        ++made;

        testsupport::LogCapture capture;
        auto p = makeProcessor();
        ++constructed;
        EXPECT_EQ (p->getPatchCount(), 0);
        EXPECT_EQ (p->getRefusedUserFilesText(), "Content file Orrinvale.big refused: it cannot be opened (not a regular file)");
        ASSERT_EQ (capture.lines.size(), 1);
        EXPECT_EQ (capture.lines[0],
                   "Orrinvale refused the content file " + file.getFullPathName() + ": it cannot be opened (not a regular file)");
    }
    EXPECT_GE (made, 2);
}

TEST_F (InstrumentWithContent, StreamingReportsProgressUntilLoaded)
{
    std::mutex lock;
    std::vector<AudioPluginInstanceExtendedProgressFeedback::Progress> reports;
    processor->progressCallback = [&] (AudioPluginInstanceExtendedProgressFeedback::Progress p, const juce::String&)
    {
        const std::lock_guard<std::mutex> l (lock);
        reports.push_back (p);
    };
    // Whatever happens below, the thread stops calling back before `reports` goes.
    struct Stop
    {
        ~Stop() { processor.stopEngineThreads(); }
        RecordingProcessor& processor;
    } stop { *processor };
    prepareAndSettle();
    // The streaming thread reports on its own schedule: wait for the closing report.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const std::lock_guard<std::mutex> l (lock);
            return ! reports.empty() && ! reports.back().valid;
        }));
    processor->stopEngineThreads();

    const std::lock_guard<std::mutex> l (lock);
    ASSERT_GE (reports.size(), 2u);
    EXPECT_TRUE (reports.front().valid);
    for (const auto& r : reports)
    {
        EXPECT_GE (r.fraction, 0.0f);
        EXPECT_LE (r.fraction, 1.0f);
    }
}

TEST_F (InstrumentWithContent, QuietServiceStillCarriesChangesBothWaysWithoutAudio)
{
    prepareAndSettle();
    EXPECT_LT (play (4), 0.01f);
    auto& params = processor->getParameters();

    // With nothing to do the service falls silent; the blocks stop for longer than it counts
    // them as running.
    ASSERT_TRUE (pumpUntil ([&] { return processor->isServiceQuiet(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    ASSERT_TRUE (processor->isServiceQuiet());

    // A quiet service would come by itself only at its safety tick: each change must wake it.
    // Its ticks run on this thread, so it is still awake when the change returns.
    const auto muteOfPart4 = [&] { return processor->getEngine().getParameter (4, ElementParameter::Mute); };

    // An editor's edit on the message thread reaches the engine with no block to take it.
    params[OrrinvaleParameter::compressor]->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (processor->isServiceQuiet()) << "the edit did not wake the service";
    EXPECT_TRUE (pumpUntil ([&] { return muteOfPart4() == 0.0f; }));

    // So does a host's change on a thread of its own, once the service is silent again.
    ASSERT_TRUE (pumpUntil ([&] { return processor->isServiceQuiet(); }));
    std::thread ([&] { params[OrrinvaleParameter::compressor]->setValue (0.0f); }).join();
    EXPECT_FALSE (processor->isServiceQuiet()) << "the host's change did not wake the service";
    EXPECT_TRUE (pumpUntil ([&] { return muteOfPart4() == 1.0f; }));

    // A value kept differently from what a host thread sent goes back to the host (its repeats
    // have no safety tick: only a wake sends them).
    HostEar ear;
    processor->addListener (&ear);
    std::thread ([&] { params[OrrinvaleParameter::samplePoly]->setValue (0.99f); }).join();
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const std::lock_guard<std::mutex> lock (ear.mutex);
            for (const auto& h : ear.heard)
                if (h.index == OrrinvaleParameter::samplePoly && h.onMessageThread && h.value == 1.0f)
                    return true;
            return false;
        }));
    processor->removeListener (&ear);

    // "Clean" chosen on the audio thread: the service loads the patch, streams its content and
    // ends the note guard, and the new patch plays.
    ASSERT_TRUE (pumpUntil ([&] { return processor->isServiceQuiet(); }));
    renderOneBlock();
    params[OrrinvaleParameter::clean]->setValue (0.51f);
    renderOneBlock();
    ASSERT_EQ (processor->getReloadCountdown(), 2);
    EXPECT_FALSE (processor->isServiceQuiet()) << "the block did not wake the service";
    EXPECT_TRUE (pumpUntil ([&] { return processor->getCurrentPatchName() == "TP00CL01"; }));
    EXPECT_TRUE (pumpUntil ([&] { return ! processor->getEngine().isPatchLoadGuardActive(); }));
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 0);
    EXPECT_GT (play (20, midi), 0.01f);
}

//==============================================================================
// A state of the instrument's header whose payload is refused (none at all, or a damaged one):
// the program index is stored, the values stay as they were, and a host saving again gets both.
TEST (OrrinvaleProcessor, ARefusedPayloadKeepsTheValuesAndStoresTheProgramIndex)
{
    ScopedTestFolders folders;
    auto p = makeProcessor();
    p->getParameters()[P::cutoff]->setValue (0.3f);
    juce::MemoryBlock before;
    p->getStateInformation (before);

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
        int program;
    };
    const auto withProgram = [] (juce::MemoryBlock chunk, int program)
    {
        const auto index = juce::ByteOrder::swapIfBigEndian ((juce::uint32) program);
        chunk.copyFrom (&index, 4, 4);
        return chunk;
    };
    const Case cases[] = {
        { "no payload", makeStateChunk (3, ""), 3 },
        { "header only", withProgram (chunkWith (4, 49, {}, 8 + 72), 5), 5 },
        { "version 5", withProgram (chunkWith (5, 49, defaults()), 2), 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p->setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        EXPECT_EQ (p->getParameters()[P::cutoff]->getValue(), 0.3f);
        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        ASSERT_EQ (saved.getSize(), before.getSize());
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4), (juce::uint32) c.program);
        EXPECT_EQ (std::memcmp (static_cast<const char*> (saved.getData()) + 8, static_cast<const char*> (before.getData()) + 8,
                                saved.getSize() - 8),
                   0);
    }
}

// The instrument with two factory presets that differ in "Cutoff" and "Reverb Mix".
struct InstrumentWithPresets : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (writeDemoHome (folders, home));
        const auto presets = home.getChildFile ("Synths").getChildFile ("Orrinvale").getChildFile ("Presets");
        for (int i = 0; i < 2; ++i)
        {
            auto values = defaults();
            values[P::cutoff] = presetCutoff[i];
            values[P::reverbMix] = presetReverbMix[i];
            ScopedTestFolders::makeFile (presets.getChildFile ("00" + juce::String (i + 1) + "-Test-Tape-Preset.xpl"),
                                         makePresetXml (toBase64 (chunkWith (4, numParameters, values))));
        }
    }

    static constexpr float presetCutoff[2] = { 0.9f, 0.8f };
    static constexpr float presetReverbMix[2] = { 0.3f, 0.7f };
    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
};

// A value a host sets on another thread while a program it asked for loads at once (off the audio
// thread) is the host's latest word on it: the preset does not put its own in its place.
TEST_F (InstrumentWithPresets, AHostValueSetWhileAProgramLoadsIsKept)
{
    static constexpr float hostCutoff = 0.25f;
    struct SettingWhileLoading : public RecordingProcessor
    {
        using RecordingProcessor::RecordingProcessor;

        // Inside the program's restore, before it sets any value.
        bool readStatePayload (const void* data, int size) override
        {
            if (std::exchange (setWhileLoading, false))
                std::thread ([this] { getParameters()[P::cutoff]->setValue (hostCutoff); }).join();
            return RecordingProcessor::readStatePayload (data, size);
        }

        bool setWhileLoading = false;
    };

    auto p = makeInstrumentOf<SettingWhileLoading>();
    ASSERT_EQ (p->getNumPrograms(), 2);
    ASSERT_EQ (p->getParameters()[P::cutoff]->getValue(), presetCutoff[0]);

    p->setWhileLoading = true;
    p->setCurrentProgram (1);
    EXPECT_FALSE (p->setWhileLoading);
    EXPECT_EQ (p->getCurrentProgram(), 1);
    EXPECT_EQ (p->getParameters()[P::reverbMix]->getValue(), presetReverbMix[1]);
    EXPECT_EQ (p->getParameters()[P::cutoff]->getValue(), hostCutoff);
}

// "Tape" and "Clean" chosen again and again before the host first plays (a session or a preset
// browser before activation): each load replaces the patch's effects, and no block can be using
// the old ones, so none are left waiting for the service timer, which does not run yet.
TEST_F (InstrumentWithContent, TapeChoicesBeforeTheFirstBlockLeaveNothingWaitingToBeFreed)
{
    auto& params = processor->getParameters();
    const auto chooseTapesAndCleans = [&]
    {
        for (int i = 0; i < 24; ++i)
        {
            params[P::tape]->setValue ((float) (i % 6) / 5.0f);
            params[P::clean]->setValue ((float) (i % 4 < 2));
        }
    };

    chooseTapesAndCleans();
    EXPECT_EQ (processor->getCurrentPatchName(), "TP05CL00");
    EXPECT_FALSE (processor->getContent().hasDisposalsPending()) << "before the first prepare";

    processor->prepareToPlay (48000.0, 512);
    chooseTapesAndCleans();
    EXPECT_FALSE (processor->getContent().hasDisposalsPending()) << "prepared, before the first block";

    // Once blocks have run, no block runs while a load holds the engine and the next plays the
    // replacements: what a load replaces is freed before its setter returns all the same.
    renderOneBlock();
    std::thread ([&] { params[P::tape]->setValue (0.0f); }).join(); // a host thread: it loads at once
    EXPECT_EQ (processor->getCurrentPatchName(), "TP00CL00");
    EXPECT_FALSE (processor->getContent().hasDisposalsPending()) << "after a block";
}

// A host streaming "Tape" values while the instrument plays (a preset randomiser, fast
// automation), from one thread and then from several: each set's load frees what it replaced
// before it returns, whatever the rate, with no service tick in between (this thread, the message
// thread, dispatches nothing meanwhile).
TEST_F (InstrumentWithContent, TapeChoicesWhilePlayingLeaveNothingWaitingToBeFreed)
{
    for (const double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        processor = makeProcessor();
        prepareAndSettle (rate);
        auto& params = processor->getParameters();

        std::atomic<bool> playing { true };
        std::atomic<int> blocks { 0 };
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;
                for (int b = 0; playing.load(); ++b)
                {
                    midi.clear();
                    if (b % 8 == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 24, (juce::uint8) 100), 0);
                    processor->processBlock (buffer, midi);
                    ++blocks;
                    std::this_thread::yield();
                }
            });
        ASSERT_TRUE (testsupport::waitUntil ([&] { return blocks.load() > 2; }));

        int mostLeft = 0;
        std::thread host (
            [&]
            {
                for (int i = 0; i < 60; ++i)
                {
                    params[P::tape]->setValue ((float) (i % 6) / 5.0f);
                    mostLeft = std::max (mostLeft, processor->getContent().getDisposalsPending());
                }
            });
        host.join();
        EXPECT_EQ (mostLeft, 0) << "left waiting after a set returned";

        std::vector<std::thread> hosts;
        for (int t = 0; t < 4; ++t)
            hosts.emplace_back (
                [&, t]
                {
                    for (int i = 0; i < 15; ++i)
                        params[i % 2 == 0 ? P::tape : P::clean]->setValue ((float) ((i + t) % 6) / 5.0f);
                });
        for (auto& h : hosts)
            h.join();
        EXPECT_EQ (processor->getContent().getDisposalsPending(), 0) << "after the last set of several threads returned";
        EXPECT_GT (blocks.load(), 2);

        playing = false;
        audio.join();
        processor->releaseResources();
    }
}
