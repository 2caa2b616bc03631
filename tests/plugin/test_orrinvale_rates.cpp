// Sample rates as a host sends them, through the built VST3 bundle and VST2 library: the
// instrument plays at 8000 to 384000 Hz and refuses every other rate (VST3's setupProcessing
// answers kResultFalse), staying silent until a served rate follows. At no rate does a sample come
// out non-finite or beyond a sane level, and after a refused rate a served one plays at pitch.
// ./test.sh also runs them under AddressSanitizer and UBSan against the sanitized plug-ins.
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/DemoHome.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <limits>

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

    // What VST3's setupProcessing answers for the rate, asked of the plug-in directly (JUCE's
    // host does not pass the answer on). The component must be inactive.
    Steinberg::tresult setupProcessingAnswer (double rate)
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
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kOffline, Steinberg::Vst::kSample32, blockSize, rate };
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
    juce::AudioBuffer<float> playChord (int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize), block (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            for (int key : { 36, 48, 55, 64, 71, 84 })
            {
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), key % 16);
                if (b == blocks / 2)
                    midi.addEvent (juce::MidiMessage::noteOff (1, key), key % 16);
            }
            block.clear();
            plugin->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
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

INSTANTIATE_TEST_SUITE_P (Formats, OrrinvaleRates,
                          ::testing::Values (Format { "VST3", ORRINVALE_VST3, true }, Format { "VST2", ORRINVALE_VST2, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
