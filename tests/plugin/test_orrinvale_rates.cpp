// Sample rates and maximum block sizes as a host sends them, through the built VST3 bundle and
// VST2 library: the instrument plays at 8000 to 384000 Hz with blocks of up to 1 to 262144 frames
// and refuses every other setup (VST3's setupProcessing answers kResultFalse), staying silent
// until a served one follows. At no rate does a sample come out non-finite or beyond a sane level,
// and after a refused setup a served one plays at pitch.
// ./test.sh also runs them under AddressSanitizer and UBSan against the sanitized plug-ins.
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/AllocationCounter.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace orrinvale::host;

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

constexpr double goodRate = 48000.0;
constexpr int blockSize = 512;
// Far above the instrument's loudest (a full chord through every effect peaks near 1), far below
// what a filter or feedback line running away gives.
constexpr float saneLimit = 8.0f;

struct Format
{
    const char* name;
    const char* file;
    bool isVst3;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

struct RateCase
{
    double rate;
    bool served;
};

const RateCase rateCases[] = {
    { 0.0, false },
    { 1.0, false },
    { 100.0, false },
    { 7999.0, false },
    { 8000.0, true },
    { 44100.0, true },
    { 384000.0, true },
    { 384001.0, false },
    { 1.0e7, false },
    { std::numeric_limits<double>::quiet_NaN(), false },
    { std::numeric_limits<double>::infinity(), false },
    { -48000.0, false },
    { std::numeric_limits<double>::denorm_min(), false },
    { 1.0e-40, false }, // a denormal as a VST2 host's float carries it
};

class OrrinvaleRates : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = loader.load (juce::File (GetParam().file), goodRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        // Offline, so that a block waits for a patch load instead of coming out silent.
        plugin->setNonRealtime (true);
        setParameter ("Tape", 1.0f); // "Violin": a clear pitch
    }

    void setParameter (const juce::String& name, float value)
    {
        auto* parameter = findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    void setEffects (float on)
    {
        for (auto* name : { "Spring Reverb", "Delay", "EQ", "Compressor", "Flavor" })
            setParameter (name, on);
    }

    // What VST3's setupProcessing answers for the rate and block size, asked of the plug-in
    // directly (JUCE's host does not pass the answer on). The component must be inactive.
    Steinberg::tresult setupProcessingAnswer (double rate, int maxBlockSize = blockSize)
    {
        struct Visitor final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        plugin->getExtensions (visitor);
        auto* component = visitor.component;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        if (component == nullptr
            || component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor))
                   != Steinberg::kResultOk
            || processor == nullptr)
        {
            ADD_FAILURE() << "no IAudioProcessor";
            return Steinberg::kInternalError;
        }
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kOffline, Steinberg::Vst::kSample32, maxBlockSize, rate };
        const auto answer = processor->setupProcessing (setup);
        processor->release();
        return answer;
    }

    void prepareAt (double rate)
    {
        plugin->releaseResources();
        plugin->prepareToPlay (rate, blockSize);
        // JUCE's VST3 host asserts that its own process context carries a positive rate: past such
        // a rate its blocks carry the last good one, as a host that went on regardless might. The
        // plug-in was set up with the rate itself.
        if (! (rate > 0.0))
            plugin->setRateAndBufferSizeDetails (goodRate, blockSize);
    }

    // A loud chord held for half the blocks, then released; the whole output.
    juce::AudioBuffer<float> playChord (int blocks, int frames = blockSize)
    {
        juce::AudioBuffer<float> out (2, blocks * frames), block (2, frames);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            for (int key : { 36, 48, 55, 64, 71, 84 })
            {
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), key % frames);
                if (b == blocks / 2)
                    midi.addEvent (juce::MidiMessage::noteOff (1, key), key % frames);
            }
            block.clear();
            plugin->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * frames, block, c, 0, frames);
        }
        return out;
    }

    // Dry, one note at the rate: it sounds at its pitch (patch loads finish on the message
    // thread, so later tries wait longer first).
    void expectPlaysAtPitch (double rate)
    {
        setEffects (0.0f);
        RenderSettings settings;
        settings.sampleRate = rate;
        settings.blockSize = blockSize;
        settings.tailSeconds = 0.1;
        juce::AudioBuffer<float> audio;
        for (double wait : { 0.1, 0.8, 1.5, 3.0 })
        {
            settings.settleSeconds = wait;
            // render() tells JUCE's host the rate before it prepares, and that host skips the
            // prepare of an active plug-in whose rate it already knows.
            plugin->releaseResources();
            audio = render (*plugin, audiochecks::oneNote (62, 0.4, 110), settings);
            if (audiochecks::analyse (audio).peak > 0.02f)
                break;
        }
        const auto a = audiochecks::analyse (audio);
        EXPECT_GT (a.peak, 0.02f);
        EXPECT_EQ (a.nonFinite, 0);
        EXPECT_LE (a.peak, saneLimit);
        const auto expected = audiochecks::noteFrequency (62);
        EXPECT_NEAR (audiochecks::fundamental (audio, rate, 0.2, 0.3), expected, expected * 0.02);
    }

    PluginLoader loader;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

// Every rate of the table with every effect on and a loud chord: a served rate sounds, a refused
// one is refused to a VST3 host and silent, and neither hands out a non-finite or insane sample;
// each is followed by a served rate that plays at pitch.
TEST_P (OrrinvaleRates, EveryRateIsServedOrRefusedWithSilence)
{
    expectPlaysAtPitch (goodRate);
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz");
        setEffects (1.0f);
        if (GetParam().isVst3)
        {
            plugin->releaseResources();
            EXPECT_EQ (setupProcessingAnswer (c.rate), c.served ? Steinberg::kResultTrue : Steinberg::kResultFalse);
        }
        prepareAt (c.rate);
        // A quarter of a second where the rate is served, 10240 samples where it is not.
        const int blocks = c.served ? (int) std::ceil (0.25 * c.rate / blockSize) : 20;
        const auto a = audiochecks::analyse (playChord (blocks));
        EXPECT_EQ (a.nonFinite, 0);
        EXPECT_LE (a.peak, saneLimit);
        if (c.served)
        {
            EXPECT_GT (a.peak, 0.02f);
            expectPlaysAtPitch (c.rate);
        }
        else
        {
            EXPECT_EQ (a.peak, 0.0f);
            EXPECT_EQ (a.denormals, 0);
            expectPlaysAtPitch (goodRate);
        }
        if (HasFatalFailure())
            return;
    }
}

namespace
{
struct BlockCase
{
    int frames;
    bool served;
};

const BlockCase blockCases[] = {
    { 0, false },       { 1, true },
    { 4096, true },     { 65536, true },
    { 262144, true },   { 262145, false },
    { 1 << 24, false }, { std::numeric_limits<int>::max(), false },
    { -1, false },      { std::numeric_limits<int>::min(), false },
};

class OrrinvaleBlockSizes : public OrrinvaleRates
{
protected:
    Vst2::AEffect* vst2Effect()
    {
        struct Visitor final : juce::ExtensionsVisitor
        {
            void visitVSTClient (const VSTClient& client) override { effect = reinterpret_cast<Vst2::AEffect*> (client.getAEffectPtr()); }
            Vst2::AEffect* effect = nullptr;
        } visitor;
        plugin->getExtensions (visitor);
        return visitor.effect;
    }

    // As a VST2 host sets a block size: switched off, the size, switched on.
    void setVst2BlockSize (Vst2::AEffect& effect, int frames)
    {
        effect.dispatcher (&effect, rawhost::opMainsChanged, 0, 0, nullptr, 0.0f);
        effect.dispatcher (&effect, rawhost::opSetBlockSize, 0, frames, nullptr, 0.0f);
        effect.dispatcher (&effect, rawhost::opMainsChanged, 0, 1, nullptr, 0.0f);
    }

    // The chord of playChord straight through the VST2 entry points, JUCE's host (whose own
    // buffers take the block size it is given) left out.
    juce::AudioBuffer<float> playVst2Chord (Vst2::AEffect& effect, int blocks, int frames)
    {
        juce::AudioBuffer<float> out (2, blocks * frames);
        std::vector<rawhost::RawMidiEvent> events;
        std::vector<void*> pointers;
        for (int b = 0; b < blocks; ++b)
        {
            events.clear();
            for (int key : { 36, 48, 55, 64, 71, 84 })
                if (b == 0 || b == blocks / 2)
                    events.push_back (
                        { 1, 32, key % frames, 0, 0, 0, { (uint8_t) (b == 0 ? 0x90 : 0x80), (uint8_t) key, 127, 0 }, 0, 0, 0, 0 });
            if (! events.empty())
            {
                // The ABI's event list: a count, a reserved word, then as many pointers as needed.
                pointers.assign (2 + events.size(), nullptr);
                *reinterpret_cast<int32_t*> (pointers.data()) = (int32_t) events.size();
                for (size_t i = 0; i < events.size(); ++i)
                    pointers[2 + i] = &events[i];
                effect.dispatcher (&effect, rawhost::opProcessEvents, 0, 0, pointers.data(), 0.0f);
            }
            float* channels[] = { out.getWritePointer (0, b * frames), out.getWritePointer (1, b * frames) };
            float* inputs[] = { nullptr };
            effect.processReplacing (&effect, inputs, channels, frames);
        }
        return out;
    }
};
} // namespace

// Every maximum block size of the table with every effect on and a loud chord: a served one
// sounds in blocks of up to its size; a refused one is refused to a VST3 host, said once in the
// host's log, sizes nothing (2^31 - 1 had the host abort or write past the instrument's buffers)
// and stays silent. Each is followed by a served size that plays at pitch.
TEST_P (OrrinvaleBlockSizes, EveryBlockSizeIsServedOrRefusedWithSilence)
{
    const bool isVst3 = GetParam().isVst3;
    auto* effect = isVst3 ? nullptr : vst2Effect();
    ASSERT_TRUE (isVst3 || effect != nullptr);
    for (const auto& c : blockCases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames");
        setEffects (1.0f);
        const int frames = std::clamp (c.frames, 1, blockSize);
        const int blocks = std::max (20, (int) std::ceil (0.25 * goodRate / frames));
        juce::String log;
        juce::AudioBuffer<float> played;
        if (isVst3)
        {
            plugin->releaseResources();
            EXPECT_EQ (setupProcessingAnswer (goodRate, c.frames), c.served ? Steinberg::kResultTrue : Steinberg::kResultFalse);
            CapturedStderr captured;
            plugin->prepareToPlay (goodRate, c.frames);
            log = captured.finish();
            played = playChord (c.served ? blocks : 20, c.served ? frames : blockSize);
        }
        else
        {
            CapturedStderr captured;
            setVst2BlockSize (*effect, c.frames);
            log = captured.finish();
            played = playVst2Chord (*effect, c.served ? blocks : 20, c.served ? frames : blockSize);
        }
        const auto a = audiochecks::analyse (played);
        EXPECT_EQ (a.nonFinite, 0);
        EXPECT_LE (a.peak, saneLimit);
        int lines = 0;
        for (const auto& line : juce::StringArray::fromLines (log))
            lines += line.contains ("does not play with a maximum block size of " + juce::String (c.frames) + " frames");
        if (c.served)
        {
            EXPECT_GT (a.peak, 0.02f);
            EXPECT_EQ (lines, 0) << log;
        }
        else
        {
            EXPECT_EQ (a.peak, 0.0f);
            EXPECT_EQ (lines, 1) << log;
        }
        if (! isVst3)
            setVst2BlockSize (*effect, blockSize);
        expectPlaysAtPitch (goodRate);
        if (HasFatalFailure())
            return;
    }
}

// A host short of memory (its address space limited): the large allocations of a prepare for
// long blocks fail. The host's call returns (std::bad_alloc went on into the host, which ended),
// the instance stays silent with a loud chord, says why once in the host's log, and plays at
// pitch once it is prepared with memory to spare.
TEST_P (OrrinvaleBlockSizes, APrepareOutOfMemoryLeavesItSilentAndSaysWhy)
{
    const bool isVst3 = GetParam().isVst3;
    auto* effect = isVst3 ? nullptr : vst2Effect();
    ASSERT_TRUE (isVst3 || effect != nullptr);
    expectPlaysAtPitch (goodRate);
    setEffects (1.0f);
    // The instrument's buffers for such blocks take several times the limit, the wrappers' own
    // (a block of each channel) less than it.
    constexpr int frames = 65536;
    constexpr std::size_t limit = 2 << 20;
    juce::String log;
    {
        CapturedStderr captured;
        const testsupport::ScopedAllocationLimit shortOfMemory (limit);
        if (isVst3)
        {
            plugin->releaseResources();
            EXPECT_NO_THROW (plugin->prepareToPlay (goodRate, frames));
        }
        else
        {
            EXPECT_NO_THROW (setVst2BlockSize (*effect, frames));
        }
        log = captured.finish();
    }
    const auto played = isVst3 ? playChord (20) : playVst2Chord (*effect, 20, blockSize);
    const auto a = audiochecks::analyse (played);
    EXPECT_EQ (a.peak, 0.0f);
    EXPECT_EQ (a.nonFinite, 0);
    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines (log))
        lines += line.contains ("could not get the memory to play at 48000 Hz with blocks of up to " + juce::String (frames) + " frames");
    EXPECT_EQ (lines, 1) << log;

    if (! isVst3)
        setVst2BlockSize (*effect, blockSize);
    expectPlaysAtPitch (goodRate);
}

INSTANTIATE_TEST_SUITE_P (Formats, OrrinvaleBlockSizes,
                          ::testing::Values (Format { "VST3", ORRINVALE_VST3, true }, Format { "VST2", ORRINVALE_VST2, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (Formats, OrrinvaleRates,
                          ::testing::Values (Format { "VST3", ORRINVALE_VST3, true }, Format { "VST2", ORRINVALE_VST2, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
