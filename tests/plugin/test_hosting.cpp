// The fixture instrument built in both formats, loaded back through JUCE's plug-in hosting via
// the example host's library: identity, parameters, state, MIDI in and audio out.
#include "tests/plugin/fixture/FixtureSynth.h"
#include "tests/plugin/AudioChecks.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orrinvale::host;
using namespace audiochecks;

namespace
{
// Names one built plug-in file. The tests branch on name and also use it as the test-name suffix,
// while formatName is the string JUCE reports for the format.
struct Format
{
    const char* name;
    const char* file;
    const char* formatName;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Format. Without it, failures would print the struct as raw bytes.
void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

const Format vst3 { "VST3", ORRINVALE_FIXTURE_VST3, "VST3" };
// JUCE calls the VST2 format plain "VST", so name and formatName differ here. Compare against name
// when choosing a format-specific check.
const Format vst2 { "VST2", ORRINVALE_FIXTURE_VST2, "VST" };

// Frequency from the rising zero crossings of channel 0 between two times.
double measureFrequency (const juce::AudioBuffer<float>& audio, double rate, double from, double to)
{
    const auto* x = audio.getReadPointer (0);
    // Times become sample indices, and the end is clipped so that a short render is not read past
    // its last sample.
    const auto begin = (int) (from * rate), end = std::min (audio.getNumSamples(), (int) (to * rate));
    double first = -1.0, last = -1.0;
    int crossings = 0;
    // Starts one past begin because each step looks back at x[i - 1].
    for (int i = begin + 1; i < end; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The straight line between the two samples gives the fraction: -0.1 followed by 0.3
            // yields -0.1 / -0.4 = 0.25 of a sample after i - 1. The left sample is strictly
            // negative and the right one is not, so the divisor cannot be zero.
            const auto t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]); // interpolated crossing
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    // The first crossing only starts the span, so crossings counts whole periods: 50 periods over
    // 10909.1 samples at 48000 Hz give 220 Hz. Fewer than two crossings return 0, which fails the
    // pitch checks instead of dividing by zero.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

class Hosting : public ::testing::TestWithParam<Format>
{
protected:
    // ASSERT macros need a void function, so a failed load is only recorded here and null is
    // returned. Each caller must check the pointer before using it.
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = loader.load (juce::File (GetParam().file), rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // As a fixture member it outlives the instances, which are locals of the test bodies.
    PluginLoader loader;
};
} // namespace

TEST_P (Hosting, DescribesIdentity)
{
    juce::String error;
    const auto types = loader.describe (juce::File (GetParam().file), error);
    ASSERT_EQ (types.size(), 1) << error;
    const auto& d = types.getReference (0);
    EXPECT_EQ (d.name, "OrrinvaleFixture");
    EXPECT_EQ (d.manufacturerName, "Zelphonic");
    EXPECT_EQ (d.pluginFormatName, GetParam().formatName);
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    if (juce::String (GetParam().name) == "VST2")
    {
        // The code is four ASCII bytes with the first character highest: 4f 'O', 66 'f', 78 'x',
        // 31 '1'.
        EXPECT_EQ (d.uniqueId, 0x4f667831) << "plug-in code 'Ofx1'";
    }
    else
    {
        EXPECT_EQ (d.version, "1.0.1.13");
    }

    // The description above comes from the file; the same channel layout is now checked on a live
    // instance.
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    if (juce::String (GetParam().name) == "VST2")
    {
        // JUCE's VST2 host asks for pin labels into a struct on its stack; the plug-in side
        // writes a label longer than the field (the ASan run watches the struct's bounds).
        // These two are the only way into it, and JUCE marks them deprecated.
        const std::string busName = orrinvale::test::FixtureSynth::outputBusName;
        // The expected label is cut to 63 characters, which leaves room for the terminating null
        // in a 64-byte field.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        EXPECT_EQ (instance->getOutputChannelName (0).toStdString(), busName.substr (0, 63));
        EXPECT_TRUE (instance->isOutputChannelStereoPair (0));
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}

TEST_P (Hosting, PublishesParameters)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* gain = findParameter (*instance, "gain");
    auto* octave = findParameter (*instance, "Octave");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (octave, nullptr);
    EXPECT_EQ (gain->getParameterIndex(), 0);
    EXPECT_EQ (octave->getParameterIndex(), 1);
    // Values are normalised to 0..1. For the three-step Octave, 0.5 is the middle step, between
    // "-1" at 0 and "+1" at 1.
    EXPECT_NEAR (gain->getValue(), 0.5f, 1e-6f);
    EXPECT_NEAR (octave->getValue(), 0.5f, 1e-6f);
    // VST2 can only name the current value, so texts are read after setting.
    octave->setValue (0.0f);
    EXPECT_EQ (octave->getCurrentValueAsText(), "-1");
    octave->setValue (1.0f);
    EXPECT_EQ (octave->getCurrentValueAsText(), "+1");
    if (juce::String (GetParam().name) == "VST3")
    {
        EXPECT_EQ (octave->getNumSteps(), 3);
    }
}

TEST_P (Hosting, SetsParametersByNameNumberOrText)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    juce::String error;
    EXPECT_TRUE (setParameter (*instance, "Gain", "0.25", error)) << error;
    EXPECT_NEAR (findParameter (*instance, "Gain")->getValue(), 0.25f, 1e-6f);
    EXPECT_TRUE (setParameter (*instance, "octave", "+1", error)) << error;
    EXPECT_NEAR (findParameter (*instance, "Octave")->getValue(), 1.0f, 1e-6f);

    struct Bad
    {
        const char* name;
        const char* value;
    };
    // In order: an unknown name, a number above the range, one below it, a text that matches no
    // step, and NaN. NaN compares false with both limits, so a check written as "below 0 or above
    // 1" would let it through.
    for (auto bad :
         { Bad { "Volume", "0.5" }, Bad { "Gain", "1.5" }, Bad { "Gain", "-0.1" }, Bad { "Octave", "+7" }, Bad { "Gain", "nan" } })
    {
        // Cleared so that a message left by the previous case cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE (setParameter (*instance, bad.name, bad.value, error)) << bad.name << "=" << bad.value;
        EXPECT_TRUE (error.isNotEmpty());
    }
    EXPECT_NEAR (findParameter (*instance, "Gain")->getValue(), 0.25f, 1e-6f) << "bad values change nothing";
}

TEST_P (Hosting, StateRestoresIntoAFreshInstance)
{
    const auto file = juce::File::createTempFile (".state");
    juce::String error;
    auto a = load();
    ASSERT_NE (a, nullptr);
    // Both settings differ from the 0.5 defaults, so a load that restored nothing would be
    // noticed.
    ASSERT_TRUE (setParameter (*a, "Gain", "0.3", error)) << error;
    // As a number -1 lies outside 0..1, so this is accepted only because it matches the
    // parameter's text.
    ASSERT_TRUE (setParameter (*a, "Octave", "-1", error)) << error;
    ASSERT_TRUE (saveState (*a, file, error)) << error;

    auto b = load();
    ASSERT_NE (b, nullptr);
    ASSERT_TRUE (loadState (*b, file, error)) << error;
    for (auto* p : a->getParameters())
        EXPECT_NEAR (findParameter (*b, p->getName (64))->getValue(), p->getValue(), 1e-6f) << p->getName (64);

    const RenderSettings settings { 48000.0, 256, 0.2, 120.0 };
    const auto audioA = render (*a, oneNote (64, 0.3), settings);
    const auto audioB = render (*b, oneNote (64, 0.3), settings);
    ASSERT_EQ (audioA.getNumSamples(), audioB.getNumSamples());
    // Samples are compared exactly, without tolerance, so the instrument has to render
    // deterministically from a fresh instance.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audioA.getNumSamples(); ++i)
            ASSERT_EQ (audioA.getSample (c, i), audioB.getSample (c, i)) << "channel " << c << " sample " << i;
    // Two silent buffers would also compare equal; this rules that out.
    EXPECT_GT (analyse (audioA).peak, 0.05f);
    file.deleteFile();
}

// Bytes that are no state of the plug-in are refused with the reason, and the values stay.
TEST_P (Hosting, CorruptStateIsRefusedAndKeepsCurrentValues)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    juce::String error;
    ASSERT_TRUE (setParameter (*instance, "Gain", "0.75", error));
    const auto file = juce::File::createTempFile (".state");
    for (const juce::String junk : { "", "OFXS", "garbage that is not a state chunk at all" })
    {
        // The file is recreated on each pass because appendText would otherwise add to the
        // previous junk. On the first pass there may be nothing to delete, which deleteFile also
        // reports as success.
        ASSERT_TRUE (file.deleteFile() && file.create().wasOk() && file.appendText (junk));
        error.clear();
        EXPECT_FALSE (loadState (*instance, file, error)) << junk;
        EXPECT_TRUE (error.contains (file.getFullPathName())) << junk << ": " << error;
        // 0.75 is not the default, so a refused load that reset the parameters would fail here
        // too.
        EXPECT_NEAR (findParameter (*instance, "Gain")->getValue(), 0.75f, 1e-6f) << junk;
    }
    file.deleteFile();
    EXPECT_FALSE (loadState (*instance, file, error)) << "a missing file is an error";
}

TEST_P (Hosting, SilentWithoutMidi)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto audio = render (*instance, {}, RenderSettings { 48000.0, 512, 0.25, 120.0 });
    // 0.25 s at 48000 Hz is 12000 samples, which is not a multiple of 512, so the length must not
    // be rounded up to whole blocks.
    EXPECT_EQ (audio.getNumSamples(), 12000);
    EXPECT_EQ (analyse (audio).peak, 0.0f);
}

TEST_P (Hosting, OctaveParameterReachesTheAudio)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    juce::String error;
    ASSERT_TRUE (setParameter (*instance, "Octave", "+1", error));
    const auto audio = render (*instance, oneNote (69, 0.5), RenderSettings { 48000.0, 512, 0.1, 120.0 });
    // Note 69 is 440 Hz, and one octave up doubles it. The window stays inside the 0.5 s note,
    // clear of its start and release, and the 0.5 % tolerance is far below a semitone's 6 %.
    EXPECT_NEAR (measureFrequency (audio, 48000.0, 0.1, 0.45), 880.0, 880.0 * 0.005);
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosting, ::testing::Values (vst3, vst2),
                          [] (const auto& info) { return std::string (info.param.name); });

// Notes at several rates and block sizes: finite, audible, at the played pitch, silent after release.
struct RenderCase
{
    // Points at the namespace-scope vst3 or vst2, which last for the whole run; a pointer to a
    // temporary would dangle by the time the test runs.
    const Format* format;
    double rate;
    int block;
};

void PrintTo (const RenderCase& c, std::ostream* os) { *os << c.format->name << " " << c.rate << " Hz, blocks of " << c.block; }

class Rendering : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P (Rendering, NoteSoundsAtItsPitch)
{
    const auto [format, rate, block] = GetParam();
    PluginLoader loader;
    juce::String error;
    auto instance = loader.load (juce::File (format->file), rate, block, error);
    ASSERT_NE (instance, nullptr) << error;

    const auto audio = render (*instance, oneNote (57, 0.3), RenderSettings { rate, block, 0.2, 120.0 });
    // The 0.3 s note plus the 0.2 s after it: 22050 samples at 44100 Hz.
    ASSERT_EQ (audio.getNumSamples(), (int) std::ceil (0.5 * rate));
    const auto a = analyse (audio);
    EXPECT_EQ (a.nonFinite, 0);
    EXPECT_EQ (a.denormals, 0);
    EXPECT_GT (a.peak, 0.2f);
    EXPECT_NEAR (measureFrequency (audio, rate, 0.05, 0.28), 220.0, 220.0 * 0.005);

    // Released well before the end: the last 50 ms are silent.
    const auto tail = (int) (0.05 * rate);
    // At 48000 Hz this covers the last 2400 of 24000 samples, from 0.45 s on. The release
    // therefore has 0.15 s to reach exact zero on both channels.
    EXPECT_EQ (audio.getMagnitude (audio.getNumSamples() - tail, tail), 0.0f);
}

// Blocks range from a single sample to 2048, and sizes such as 7 and 333 do not divide the render
// length, so a partial last block is covered as well.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, Rendering,
                          ::testing::Values (RenderCase { &vst3, 44100.0, 1 }, RenderCase { &vst3, 48000.0, 7 },
                                             RenderCase { &vst3, 96000.0, 2048 }, RenderCase { &vst2, 44100.0, 1 },
                                             RenderCase { &vst2, 48000.0, 333 }, RenderCase { &vst2, 96000.0, 2048 }),
                          [] (const auto& info)
                          {
                              // Test names may hold only letters, digits and underscores. The cast
                              // to int keeps the decimal point out, giving names such as
                              // VST3_44100Hz_block1.
                              return std::string (info.param.format->name) + "_" + std::to_string ((int) info.param.rate) + "Hz_block"
                                     + std::to_string (info.param.block);
                          });
