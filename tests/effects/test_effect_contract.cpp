// The contract every insert effect keeps, run over every index the factory builds: finite output
// without allocating at any rate, block size, tempo and setting; host values outside 0..1 stay
// inside the effect's tables and lines; names and texts stay inside their 32 bytes. A new effect
// joins by joining the catalogue, and states its tail rule in one row of the table below.

#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "fx_test_support.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<unsigned> buildableIndices()
{
    std::vector<unsigned> found;
    for (unsigned i = 0; i <= EffectIndex::last; ++i)
        if (std::unique_ptr<KFX> fx { createEffect (i, nullptr, 0) })
            found.push_back (i);
    return found;
}

// Settings that reach the ends of every position: all low, all high, and alternating both ways.
struct Setting
{
    const char* name;
    float (*value) (int position);
};

const Setting settings[] = {
    { "low", [] (int) { return 0.0f; } },
    { "high", [] (int) { return 1.0f; } },
    { "evenHigh", [] (int i) { return i % 2 == 0 ? 1.0f : 0.0f; } },
    { "oddHigh", [] (int i) { return i % 2 == 1 ? 1.0f : 0.0f; } },
    { "middle", [] (int) { return 0.5f; } },
};

// Tempos as the host hands them: none yet (0), garbage (NaN) and a plain one.
struct Tempo
{
    float bpm, beatsPerSample;
};

Tempo tempoAt (int which, float rate)
{
    switch (which)
    {
        case 0: return { 0.0f, 0.0f };
        case 1: return { NAN, NAN };
        default: return { 120.0f, 2.0f / rate };
    }
}

float playedPitch = 0.0f;

// Builds an effect the way the engine drives it: tempo, modulation source, rate, then the twelve
// positions.
std::unique_ptr<KFX> build (unsigned index, float rate, Tempo tempo, const Setting& setting)
{
    std::unique_ptr<KFX> fx { createEffect (index, nullptr, 0) };
    fx->setTempo (tempo.bpm, tempo.beatsPerSample);
    fx->setModulationSource (&playedPitch);
    fx->setSampleRate (rate);
    for (int i = 0; i < KFX::numParameters; ++i)
        fx->setParameter (i, setting.value (i));
    return fx;
}

double peakOf (const std::vector<float>& buffer)
{
    double peak = 0.0;
    for (float x : buffer)
        peak = std::max (peak, (double) std::fabs (x));
    return peak;
}

class EffectContract : public ::testing::TestWithParam<unsigned>
{
};

//==============================================================================
// What an effect does with the engine's silence flag once its input has gone quiet.
enum class TailRule
{
    clearsAtOnce,      // while its tail lasts it processes and clears the flag; then untouched
    clearsWhenAudible, // it rings on: the flag is cleared only by audible output; then untouched
    neverCleared,      // it keeps processing and leaves the flag set
    none               // no tail: processes every block, flag left as found
};

struct TailRow
{
    unsigned index;
    TailRule rule;
};

const TailRow tailRules[] = {
    { EffectIndex::Reverb, TailRule::clearsWhenAudible },
    { EffectIndex::HallReverb, TailRule::clearsWhenAudible },
    { EffectIndex::PlateReverb, TailRule::clearsWhenAudible },
    { EffectIndex::RoomReverb, TailRule::clearsWhenAudible },
    { EffectIndex::ReverseReverb, TailRule::clearsAtOnce },
    { EffectIndex::NonLinearReverb, TailRule::clearsAtOnce },
    { EffectIndex::EarlyReflections, TailRule::clearsAtOnce },
    { EffectIndex::TunedResonators, TailRule::clearsWhenAudible },
    { EffectIndex::Overheads, TailRule::clearsAtOnce },
    { EffectIndex::VoRuda, TailRule::clearsWhenAudible },
    { EffectIndex::Delay, TailRule::clearsWhenAudible },
    { EffectIndex::StereoDelay, TailRule::clearsWhenAudible },
    { EffectIndex::LongDelay, TailRule::clearsWhenAudible },
    { EffectIndex::TapeDelay, TailRule::clearsWhenAudible },
    { EffectIndex::DuckingDelay, TailRule::clearsWhenAudible },
    { EffectIndex::GrainDelay, TailRule::clearsWhenAudible },
    { EffectIndex::DiffuserDelay, TailRule::clearsWhenAudible },
    { EffectIndex::DeZorez, TailRule::clearsWhenAudible },
    { EffectIndex::SpringReverb, TailRule::clearsWhenAudible },
    { EffectIndex::ChorusAndReverb, TailRule::clearsAtOnce },
    { EffectIndex::Chorus, TailRule::clearsAtOnce },
    { EffectIndex::QuadChorus, TailRule::clearsAtOnce },
    { EffectIndex::SpaceChorus, TailRule::clearsAtOnce },
    { EffectIndex::Ensemble, TailRule::clearsAtOnce },
    { EffectIndex::Flanger, TailRule::clearsAtOnce },
    { EffectIndex::StepFlanger, TailRule::clearsAtOnce },
    { EffectIndex::Phaser, TailRule::clearsAtOnce },
    { EffectIndex::DeepPhaser, TailRule::clearsAtOnce },
    { EffectIndex::BiPhaser, TailRule::clearsAtOnce },
    { EffectIndex::PanTremolo, TailRule::clearsAtOnce },
    { EffectIndex::StereoWider, TailRule::clearsAtOnce },
    { EffectIndex::StereoEnhancer, TailRule::clearsAtOnce },
    { EffectIndex::StereoWidth, TailRule::none },
    { EffectIndex::RotarySpeaker, TailRule::clearsAtOnce },
    { EffectIndex::RotarySpeaker2, TailRule::clearsAtOnce },
    { EffectIndex::ScannerVibrato, TailRule::clearsAtOnce },
    { EffectIndex::Pumper, TailRule::none },
    { EffectIndex::PitchShift, TailRule::clearsAtOnce },
    { EffectIndex::Detune, TailRule::clearsAtOnce },
    { EffectIndex::VintageFilter, TailRule::clearsAtOnce },
    { EffectIndex::WahPedal, TailRule::clearsAtOnce },
    { EffectIndex::TalkBox, TailRule::clearsAtOnce },
    { EffectIndex::ShelfEQ, TailRule::clearsAtOnce },
    { EffectIndex::ParametricEQ, TailRule::clearsAtOnce },
    { EffectIndex::HiLoFilter, TailRule::clearsAtOnce },
    { EffectIndex::Enhancer, TailRule::clearsAtOnce },
    { EffectIndex::Limiter, TailRule::clearsAtOnce },
    { EffectIndex::Compressor, TailRule::clearsAtOnce },
    { EffectIndex::Multiband, TailRule::clearsAtOnce },
    { EffectIndex::Punch, TailRule::clearsAtOnce },
    { EffectIndex::Maximizer, TailRule::neverCleared },
    { EffectIndex::Gate, TailRule::clearsAtOnce },
    { EffectIndex::Distortion, TailRule::clearsAtOnce },
    { EffectIndex::Overdrive, TailRule::clearsAtOnce },
    { EffectIndex::BitReduction, TailRule::clearsAtOnce },
    { EffectIndex::AmpSimulator, TailRule::clearsAtOnce },
    { EffectIndex::TubeDrive, TailRule::clearsAtOnce },
    { EffectIndex::Waveshaper, TailRule::clearsAtOnce },
    { EffectIndex::Timbre, TailRule::none },
    { EffectIndex::AmpCab, TailRule::neverCleared },
    { EffectIndex::Vol, TailRule::none },
    { EffectIndex::ModulateLR, TailRule::clearsAtOnce },
    { EffectIndex::Noop, TailRule::none },
};

const TailRow* tailRuleOf (unsigned index)
{
    for (const auto& row : tailRules)
        if (row.index == index)
            return &row;
    return nullptr;
}
} // namespace

TEST_P (EffectContract, KeepsItsTailRule)
{
    const auto* row = tailRuleOf (GetParam());
    ASSERT_NE (row, nullptr) << "every effect states its tail rule in tailRules";

    constexpr float rate = 44100.0f;
    constexpr int frames = 4096;
    // A sounding setting: every position in the middle (mixes, drives and levels up).
    auto fx = build (GetParam(), rate, tempoAt (2, rate), settings[4]);
    auto loud = fxtest::testSignal (frames, rate, 0.5f);
    char silent = 0;
    fx->process (loud.data(), frames, 0.0, &silent);

    // Quiet input from here on, flagged silent by the engine before each block.
    std::vector<float> block ((size_t) frames * 2);
    auto quietBlock = [&]
    {
        std::fill (block.begin(), block.end(), 0.0f);
        silent = 1;
        fx->process (block.data(), frames, 0.0, &silent);
        return peakOf (block) > 1.0e-5 / 2.0;
    };

    const bool audible = quietBlock();
    switch (row->rule)
    {
        case TailRule::clearsAtOnce: EXPECT_EQ (silent, 0); break;
        case TailRule::clearsWhenAudible: EXPECT_EQ (silent == 0, audible); break;
        case TailRule::neverCleared:
        case TailRule::none: EXPECT_EQ (silent, 1); break;
    }

    // Twenty seconds later every tail (the long delay rings for its whole line) has run out:
    // the flag stays set from then on.
    for (int i = 0; i < (int) (20.0f * rate) / frames; ++i)
        quietBlock();
    for (int i = 0; i < 4; ++i)
    {
        quietBlock();
        EXPECT_EQ (silent, 1) << "block " << i << " after the tail";
    }
}

TEST (EffectContractCoverage, EveryBuiltEffectIsUnderContract)
{
    // The factory builds these today; the list only grows.
    const auto found = buildableIndices();
    for (unsigned index :
         { EffectIndex::Delay, EffectIndex::LongDelay, EffectIndex::DiffuserDelay, EffectIndex::DeZorez, EffectIndex::SpringReverb,
           EffectIndex::ShelfEQ, EffectIndex::ParametricEQ, EffectIndex::HiLoFilter, EffectIndex::Enhancer, EffectIndex::Limiter,
           EffectIndex::Compressor, EffectIndex::Gate, EffectIndex::Timbre, EffectIndex::Noop })
        EXPECT_NE (std::find (found.begin(), found.end(), index), found.end()) << index;
}

TEST_P (EffectContract, AnyRateBlockTempoAndSettingStaysFiniteWithoutAllocating)
{
    const unsigned index = GetParam();
    for (float rate : { 8000.0f, 11025.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (int tempo = 0; tempo < 3; ++tempo)
            for (const auto& setting : settings)
            {
                auto fx = build (index, rate, tempoAt (tempo, rate), setting);
                for (int frames : { 1, 2, 3, 7, 64, 333, 1000, 1001, 4096, 4097, 8192 })
                {
                    auto buffer = fxtest::testSignal (frames, rate, 1.0f);
                    fxtest::AllocationCounter allocations;
                    fxtest::run (*fx, buffer);
                    EXPECT_EQ (allocations.count(), 0) << rate << " " << frames;
                    ASSERT_TRUE (fxtest::allFinite (buffer)) << rate << " " << tempo << " " << setting.name << " " << frames;
                }
            }
}

TEST_P (EffectContract, LongRunsStayBounded)
{
    // Recursive filters and feedback lines must not slowly diverge at the settings' ends: a
    // full-scale input may come out louder (gains, drive), but not beyond 80 dB. (Punch at full
    // Drive, Ratio and Output has an overall gain of e^2.3 / 0.00165, about 76 dB, until its
    // smoothed gain has attacked: specified, and still bounded.)
    for (float rate : { 8000.0f, 44100.0f, 192000.0f, 384000.0f })
        for (const auto& setting : settings)
        {
            auto fx = build (GetParam(), rate, tempoAt (2, rate), setting);
            auto longRun = fxtest::testSignal (20000, rate, 1.0f);
            fxtest::run (*fx, longRun);
            ASSERT_TRUE (fxtest::allFinite (longRun)) << rate << " " << setting.name;
            EXPECT_LT (peakOf (longRun), 10000.0) << rate << " " << setting.name;
        }
}

// A rate outside the served range (the ends are 8000 and 384000) changes nothing: no line is
// sized or cleared for it, the rate stays, and the effect plays on exactly as its twin that never
// saw the rate. A rate below the range made filters run away, one far above it sized lines of
// hundreds of megabytes.
TEST_P (EffectContract, UnservedRatesChangeNothing)
{
    constexpr float rate = 48000.0f;
    const auto twinBlocks = [] (KFX& a, KFX& b, int frames)
    {
        std::pair<std::vector<float>, std::vector<float>> out { fxtest::testSignal (frames, rate, 0.7f),
                                                                fxtest::testSignal (frames, rate, 0.7f) };
        fxtest::run (a, out.first);
        fxtest::run (b, out.second);
        return out;
    };
    for (float unserved : { 0.0f, 1.0f, 100.0f, 7999.0f, 384001.0f, 1.0e7f, 1.0e8f, NAN, INFINITY, -INFINITY, -48000.0f, 1.0e-40f })
    {
        SCOPED_TRACE (unserved);
        // Twins built alike draw alike: each effect keeps its own random numbers.
        auto fx = build (GetParam(), rate, tempoAt (2, rate), settings[4]);
        auto twin = build (GetParam(), rate, tempoAt (2, rate), settings[4]);
        twinBlocks (*fx, *twin, 3000);
        {
            fxtest::AllocationCounter allocations;
            fx->setSampleRate (unserved);
            EXPECT_EQ (allocations.count(), 0);
        }
        EXPECT_EQ (fx->sampleRate, rate);
        const auto [played, expected] = twinBlocks (*fx, *twin, 3000);
        ASSERT_EQ (played, expected);
    }
}

// An effect whose only rate was refused still plays safely at the rate it was built with.
TEST_P (EffectContract, AnEffectThatWasRefusedEveryRatePlaysSafely)
{
    std::unique_ptr<KFX> fx { createEffect (GetParam(), nullptr, 0) };
    fx->setTempo (120.0f, 2.0f / 44100.0f);
    fx->setModulationSource (&playedPitch);
    fx->setSampleRate (NAN);
    for (int i = 0; i < KFX::numParameters; ++i)
        fx->setParameter (i, settings[4].value (i));
    auto buffer = fxtest::testSignal (3000, 44100.0f, 1.0f);
    fxtest::run (*fx, buffer);
    EXPECT_TRUE (fxtest::allFinite (buffer));
}

TEST_P (EffectContract, HostValuesOutsideTheRangeStayInsideTablesAndLines)
{
    // Values outside 0..1 (even NaN and infinities) must not index outside a table or a line,
    // nor make processing allocate. The output may turn to garbage; the sanitizer run checks
    // every read and write.
    for (float v : { -3.0f, 7.0f, NAN, INFINITY, -INFINITY, 1.0e30f, -1.0e30f })
    {
        auto fx = build (GetParam(), 44100.0f, tempoAt (2, 44100.0f), settings[4]);
        for (int i = 0; i < KFX::numParameters; ++i)
            fx->setParameter (i, v);
        auto buffer = fxtest::testSignal (3000, 44100.0f, 1.0f);
        {
            fxtest::AllocationCounter allocations;
            fxtest::run (*fx, buffer);
            EXPECT_EQ (allocations.count(), 0) << v;
        }
        fx->setSampleRate (48000.0f);
        fx->setTempo (v, v);
        fxtest::AllocationCounter allocations;
        fxtest::run (*fx, buffer);
        EXPECT_EQ (allocations.count(), 0) << v;
    }
}

TEST_P (EffectContract, NamesAndTextsStayInsideTheirBuffer)
{
    auto fx = build (GetParam(), 44100.0f, tempoAt (2, 44100.0f), settings[4]);
    bool over = true;
    EXPECT_FALSE (fxtest::read (true, *fx, -1, 0.0f).empty());
    for (float v : { -1.0f, -1.0e30f, 1.0e30f, NAN, INFINITY, 0.0f, 0.5f, 1.0f })
        for (int i = -1; i <= KFX::numParameters; ++i)
        {
            fxtest::read (false, *fx, i, v, &over);
            ASSERT_FALSE (over) << i << " " << v;
            fxtest::read (true, *fx, i, v, &over);
            ASSERT_FALSE (over) << i;
        }
}

// A host running in its user's locale (a comma as the decimal point) sees the same texts, and the
// effect reads them back the same: under every setting, at values across every position.
TEST_P (EffectContract, TextsAndReadingsAreTheSameInACommaLocale)
{
    struct Reading
    {
        std::string text;
        float value;
    };
    const auto readAll = [] (unsigned index)
    {
        std::vector<Reading> readings;
        for (const auto& setting : settings)
        {
            auto fx = build (index, 44100.0f, tempoAt (2, 44100.0f), setting);
            for (int i = 0; i < KFX::numParameters; ++i)
                for (float v : { 0.0f, 0.013f, 0.25f, 0.5f, 0.61f, 0.77f, 1.0f })
                {
                    const auto text = fxtest::text (*fx, i, v);
                    readings.push_back ({ text, fx->parseParameterText (i, text.c_str()) });
                }
        }
        return readings;
    };
    const auto inC = readAll (GetParam());

    testsupport::CommaLocale comma;
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    const auto inComma = readAll (GetParam());
    ASSERT_EQ (inComma.size(), inC.size());
    for (size_t k = 0; k < inC.size(); ++k)
    {
        EXPECT_EQ (inComma[k].text, inC[k].text);
        EXPECT_EQ (inComma[k].value, inC[k].value) << "\"" << inC[k].text << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P (Catalogue, EffectContract, ::testing::ValuesIn (buildableIndices()),
                          [] (const ::testing::TestParamInfo<unsigned>& info)
                          {
                              std::string name;
                              for (const char* c = getEffectCatalogueName (info.param); *c != 0; ++c)
                                  if (std::isalnum ((unsigned char) *c))
                                      name += *c;
                              return name + "_" + std::to_string (info.param);
                          });
