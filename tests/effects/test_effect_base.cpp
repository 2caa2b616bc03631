/*
 * Tests the shared behaviour of the effect base class and the factory that builds effects by
 * index. Two small effects expose the base: one relies on parameter kinds alone, the other on a
 * text table, with gaps filled by kind. The remaining tests cover tail counting, ramps, the sample
 * rate guard and bounded parameter storage. The factory has two modes: with a name buffer it
 * writes the catalogue name and returns null, with a null buffer it returns an object the caller
 * owns.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_EffectSetup.h"
#include "effects/FX_Noop.h"
#include "effects/KFX.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace
{
// A minimal effect that shows each kind through the base fallbacks (it has no text table).
class KindsEffect : public KFX
{
public:
    KindsEffect()
    {
        // Positions 1 to 9 each get a different named kind. Position 10 gets 42, which the base
        // treats like None: no name, and a percent text.
        const int32_t k[12] = { None, Mix, Sync, Rate, Depth, Delay, Gain, Feedback, Phase, HFDamp, 42, None };
        for (int i = 0; i < 12; ++i)
            kinds[i] = k[i];
    }
    // A tail-counting process as the effects use it: writes 0.5 when it runs.
    void process (float* samples, int frames, double, char* inputSilent) override
    {
        // False means the tail has run out, and then the samples must stay as they are.
        if (! runTail (frames, inputSilent))
            return;
        for (int i = 0; i < 2 * frames; ++i)
            samples[i] = 0.5f;
    }

    using KFX::acceptSampleRate;
    using KFX::rampStep;
    using KFX::storeValue;
    // Keeps only the address, so the table must outlive the effect; the test passes a static one.
    void useNames (const Names& table) { names = &table; }
};

// An effect that writes its texts from a table: no override of getParameterText.
class TableEffect : public KFX
{
public:
    explicit TableEffect (const TextTable& table)
    {
        // With kind Gain, position 4 reads "0.0 dB" at 0.5 where a position without a kind reads
        // "50 %", so the fallback by kind can be told apart.
        kinds[4] = Gain;
        texts = &table;
    }
};

std::string text (KFX& fx, int index, float value)
{
    char out[64];
    // The filler keeps an output that was left unwritten from passing as an empty text.
    std::memset (out, 'x', sizeof (out));
    fx.getParameterText (index, out, value);
    return out;
}

std::string name (KFX& fx, int index)
{
    char out[64];
    fx.getParameterName (index, out);
    return out;
}
} // namespace

TEST (EffectBase, ConstructionValues)
{
    KindsEffect fx;
    FX_Noop noop;
    EXPECT_EQ (noop.tailCounter, 0);
    EXPECT_EQ (noop.tailLength, 200000);
    EXPECT_FLOAT_EQ (noop.sampleRate, 44100.0f);
    EXPECT_EQ (noop.kinds[noopMix], KFX::Mix);
    EXPECT_EQ (noop.kinds[noopSync], KFX::Sync);
    EXPECT_EQ (noop.kinds[noopRate], KFX::Rate);
    EXPECT_EQ (noop.kinds[noopDepth], KFX::Depth);
    EXPECT_EQ (noop.kinds[4], KFX::None);
    EXPECT_FLOAT_EQ (noop.values[noopMix], 0.5f);
    EXPECT_FLOAT_EQ (noop.values[noopSync], 0.0f);
    EXPECT_FLOAT_EQ (noop.values[11], 0.0f);
    EXPECT_EQ (noop.ownerModel, 0);
    EXPECT_EQ (noop.getMaxStep (noopDepth), 127);
    EXPECT_TRUE (noop.isParameterUsed (11));
}

TEST (EffectBase, NamesComeFromTheTableWithByKindGaps)
{
    // Entry 1 is null (by kind: "Mix"), entry 2 an empty name that hides the kind "Sync", and the
    // positions past the listed ones fall back to their kinds.
    static const KFX::Names table { "Own Name", { "First", nullptr, "", "Fourth" } };
    KindsEffect fx;
    // Without a table, the effect's own name at index -1 is empty.
    EXPECT_EQ (name (fx, -1), "");
    fx.useNames (table);
    // Index 4 lies past the four listed names and falls back to "Depth". Index 10 has a kind
    // without a name, and 12 and -2 lie outside the positions, so all three give an empty name.
    const struct
    {
        int index;
        const char* expected;
    } cases[] = { { -1, "Own Name" }, { 0, "First" }, { 1, "Mix" }, { 2, "" },  { 3, "Fourth" }, { 4, "Depth" },
                  { 9, "HF Damp" },   { 10, "" },     { 11, "" },   { 12, "" }, { -2, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (name (fx, c.index), c.expected) << c.index;
}

TEST (EffectBase, ByKindNamesAndTexts)
{
    KindsEffect fx;
    const char* names[12] = { "", "Mix", "Sync", "Rate", "Depth", "Delay", "Gain", "Feedback", "Phase", "HF Damp", "", "" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (name (fx, i), names[i]) << i;

    struct Case
    {
        int index;
        float value;
        const char* expected;
    };
    // The Rate cases fit an exponential scale from 0.05 to 20 Hz: halfway is 0.05 * sqrt (400) = 1
    // Hz. Sync turns on only above 0.5, HF Damp counts down so that 0 reads 100 %, and -0.5 shows
    // that values are not clamped for display.
    const Case cases[] = {
        { 0, 0.25f, "25 %" },   { 1, 1.0f, "100 %" },   { 2, 0.5f, "OFF" },      { 2, 0.5001f, "ON" },
        { 3, 0.0f, "0.05 Hz" }, { 3, 0.5f, "1.00 Hz" }, { 3, 1.0f, "20.00 Hz" }, { 4, 0.5f, "50 %" },
        { 5, 1.0f, "40.0 ms" }, { 6, 0.5f, "0.0 dB" },  { 6, 1.0f, "18.0 dB" },  { 7, 0.3f, "30 %" },
        { 8, 0.5f, "180 deg" }, { 9, 0.0f, "100 %" },   { 10, 0.4f, "40 %" },    { 1, -0.5f, "-50 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (fx, c.index, c.value), c.expected) << c.index << " " << c.value;

    // -1.0 exactly means the current value.
    fx.setParameter (3, 1.0f);
    EXPECT_EQ (text (fx, 3, -1.0f), "20.00 Hz");
    EXPECT_FLOAT_EQ (fx.getParameter (3), 1.0f);
    EXPECT_TRUE (fx.isSyncParameter (2));
    EXPECT_FALSE (fx.isSyncParameter (3));
}

TEST (EffectBase, ParsesTextsByKind)
{
    KindsEffect fx;
    struct Case
    {
        int index;
        const char* text;
        float expected;
    };
    // Parsing inverts the display scales and clamps to 0..1: 90 of 360 degrees gives 0.25, "25"
    // for HF Damp gives 1 - 0.25 = 0.75, and "150" for Mix gives 1. Text without a number and
    // "nan" give 0. Gain is the exception: "12 dB" gives 0 although Gain has a dB text.
    const Case cases[] = {
        { 1, "abc", 0.0f },  { 1, "150", 1.0f },   { 1, "-5", 0.0f },  { 1, " 25 %", 0.25f }, { 2, "OFF", 0.0f }, { 2, "ON", 1.0f },
        { 2, "OFFX", 1.0f }, { 6, "12 dB", 0.0f }, { 3, "20", 1.0f },  { 3, "1", 0.5f },      { 3, "0", 0.0f },   { 5, "10", 0.5f },
        { 8, "90", 0.25f },  { 9, "25", 0.75f },   { 1, "nan", 0.0f }, { 1, "inf", 1.0f },
    };
    // A tolerance is needed because the Rate and Delay scales are not linear and their inverses
    // round.
    for (const auto& c : cases)
        EXPECT_NEAR (fx.parseParameterText (c.index, c.text), c.expected, 1.0e-5f) << c.index << " " << c.text;
}

TEST (EffectBase, TextsComeFromTheTableWithByKindGaps)
{
    // One rule of each sort: a number format, a choice, a free writer and a blank. The parser of
    // rule 0 returns 0.75 whatever it is given, so a result of 0.75 proves that it was used. The
    // effect keeps the table's address, hence the static storage.
    static constexpr KFX::TextTable table = fx::textTable ({
        { 0, fx::numberText ("%+.1f dB", [] (float v) { return 24.0f * v - 12.0f; }).parsedBy ([] (const char*) { return 0.75f; }) },
        { 1, fx::choiceText ([] (float v) { return v > 0.5f ? "Up" : "Down"; }).withMaxStep (2) },
        { 2, fx::writtenText ([] (char* out, float v) { std::snprintf (out, fx::textSize, "%d/%d", (int) (4.0f * v), 4); }) },
        { 3, fx::blankText() },
    });
    TableEffect fx (table);

    struct Case
    {
        int index;
        float value;
        const char* expected;
    };
    // Rule 0 computes 24 * v - 12, so 0.25 gives -6 and -0.5 gives -24, unclamped. Positions 4, 5
    // and 11 are not listed and go by kind, while 12 and -1 are outside and stay empty.
    const Case cases[] = {
        { 0, 0.25f, "-6.0 dB" }, { 0, 1.0f, "+12.0 dB" }, { 1, 0.5f, "Down" },   { 1, 0.51f, "Up" },
        { 2, 0.5f, "2/4" },      { 3, 0.7f, "" },         { 4, 0.5f, "0.0 dB" }, { 5, 0.3f, "30 %" },
        { 12, 0.5f, "" },        { -1, 0.5f, "" },        { 11, 1.0f, "100 %" }, { 0, -0.5f, "-24.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (fx, c.index, c.value), c.expected) << c.index << " " << c.value;

    // -1.0 exactly means the current value, through every rule.
    fx.setParameter (0, 0.75f);
    fx.setParameter (1, 1.0f);
    fx.setParameter (2, 1.0f);
    EXPECT_EQ (text (fx, 0, -1.0f), "+6.0 dB");
    EXPECT_EQ (text (fx, 1, -1.0f), "Up");
    EXPECT_EQ (text (fx, 2, -1.0f), "4/4");

    // A rule's own parser and step count; the other positions parse by kind and have 127 steps.
    EXPECT_FLOAT_EQ (fx.parseParameterText (0, "anything"), 0.75f);
    EXPECT_FLOAT_EQ (fx.parseParameterText (5, "40"), 0.4f);
    // Position 4 has no rule and is parsed as Gain, which gives 0 for this text.
    EXPECT_FLOAT_EQ (fx.parseParameterText (4, "12 dB"), 0.0f);
    EXPECT_EQ (fx.getMaxStep (1), 2);
    EXPECT_EQ (fx.getMaxStep (0), 127);
    EXPECT_EQ (fx.getMaxStep (12), 127);

    // Unlisted positions may take another rule than the by-kind one.
    static constexpr KFX::TextTable blanks = fx::textTable ({ { 0, fx::percentText } }, fx::blankText());
    // The second argument of textTable replaces the fallback by kind: position 4 is still Gain
    // here, yet its text is empty.
    TableEffect sparse (blanks);
    EXPECT_EQ (text (sparse, 0, 0.5f), "50 %");
    EXPECT_EQ (text (sparse, 4, 0.5f), "");
    EXPECT_EQ (text (sparse, 11, 0.5f), "");
}

TEST (EffectBase, TailAndSilenceContract)
{
    KindsEffect fx;
    // With blocks of 64 frames the counter goes 100, 36, -28. The block that takes it below zero
    // is still processed, and the next one is not.
    fx.tailLength = 100;
    float buffer[2 * 64];

    // A sounding block restarts the tail; the flag stays as it was (clear).
    char silent = 0;
    fx.process (buffer, 64, 0.0, &silent);
    EXPECT_EQ (fx.tailCounter, 100);
    EXPECT_EQ (silent, 0);

    // Silent blocks are processed while the counter (before subtraction) is not negative.
    silent = 1;
    fx.process (buffer, 64, 0.0, &silent);
    EXPECT_EQ (silent, 0);
    EXPECT_EQ (fx.tailCounter, 36);
    // The flag is input and output at once. The processed block cleared it, so it must be set
    // again to announce another silent block.
    silent = 1;
    fx.process (buffer, 64, 0.0, &silent);
    EXPECT_EQ (fx.tailCounter, -28);
    EXPECT_EQ (silent, 0);

    // Tail ran out: buffer untouched and the flag left set.
    for (auto& s : buffer)
        s = 7.0f;
    silent = 1;
    fx.process (buffer, 64, 0.0, &silent);
    EXPECT_EQ (silent, 1);
    EXPECT_FLOAT_EQ (buffer[0], 7.0f);
    EXPECT_FLOAT_EQ (buffer[127], 7.0f);
}

TEST (EffectBase, RampCoversShareOfDistancePerBlock)
{
    float current = 0.0f;
    const float step = KindsEffect::rampStep (current, 1.0f, 64);
    // A block covers frames / 1000 of the distance: 64 frames go 0.064 of the way from 0 to 1.
    EXPECT_NEAR (step * 64.0f, 0.064f, 1.0e-6f);

    current = 0.0f;
    // 2048 frames would give a share above 1, so it is capped and the ramp ends on the target
    // without overshooting.
    const float longStep = KindsEffect::rampStep (current, 1.0f, 2048);
    float value = current;
    for (int i = 0; i < 2048; ++i)
        value += longStep;
    EXPECT_NEAR (value, 1.0f, 1.0e-4f);

    current = 0.9995f;
    // With only 0.0005 left, rampStep sets current, passed by reference, to the target itself and
    // returns a zero step, so the ramp ends exactly.
    EXPECT_EQ (KindsEffect::rampStep (current, 1.0f, 64), 0.0f);
    EXPECT_EQ (current, 1.0f);
}

//==============================================================================
TEST (EffectFactory, NameModeWritesExactlyTheCatalogue)
{
    // The numbers have gaps, such as 24 to 29, and for those the factory must write nothing.
    const std::pair<unsigned, const char*> catalogue[] = {
        { 0, "Reverb" },
        { 1, "Hall Reverb" },
        { 2, "Plate Reverb" },
        { 3, "Room Reverb" },
        { 4, "Reverse Reverb" },
        { 5, "Non-Linear Reverb" },
        { 6, "Early Reflections" },
        { 7, "Tuned Resonators" },
        { 8, "Overheads" },
        { 9, "VoRuda" },
        { 10, "Delay" },
        { 11, "Stereo Delay" },
        { 12, "Long Delay" },
        { 13, "Tape Delay" },
        { 14, "Ducking Delay" },
        { 15, "Grain Delay" },
        { 16, "Diffuser Delay" },
        { 17, "DeZorez" },
        { 18, "Spring Reverb" },
        { 19, "Chorus + Reverb" },
        { 20, "Chorus" },
        { 21, "Quad Chorus" },
        { 22, "Space Chorus" },
        { 23, "Ensemble" },
        { 30, "Flanger" },
        { 31, "Step Flanger" },
        { 40, "Phaser" },
        { 41, "Deep Phaser" },
        { 42, "Bi-Phaser" },
        { 50, "Pan / Tremolo" },
        { 51, "Stereo Wider" },
        { 52, "Stereo Enhancer" },
        { 53, "Stereo Width" },
        { 54, "Scanner Vibrato" },
        { 55, "Rotary Speaker" },
        { 56, "Rotary Speaker 2" },
        { 57, "Pumper" },
        { 60, "Pitch Shift" },
        { 61, "Detune" },
        { 70, "Vintage Filter" },
        { 71, "Wah Pedal" },
        { 72, "TalkBox" },
        { 80, "Shelf EQ" },
        { 81, "Parametric EQ" },
        { 82, "Hi/Lo Filter" },
        { 85, "Enhancer" },
        { 90, "Limiter" },
        { 91, "Compressor" },
        { 92, "Multiband" },
        { 93, "Punch" },
        { 94, "Maximizer" },
        { 95, "Gate" },
        { 100, "Distortion" },
        { 101, "Overdrive" },
        { 102, "Bit Reduction" },
        { 103, "Amp Simulator" },
        { 104, "Tube Drive" },
        { 105, "Waveshaper" },
        { 106, "Timbre" },
        { 107, "Amp-Cab" },
        { 108, "Vol" },
        { 110, "Modulate L/R" },
        { 128, "Noop" },
    };
    ASSERT_EQ (std::size (catalogue), 63u);

    int named = 0;
    for (unsigned n = 0; n <= 200; ++n)
    {
        char out[32];
        // A filler byte that begins none of the names, so an untouched buffer can be told from a
        // written one.
        std::memset (out, 0x55, sizeof (out));
        // With a buffer given, the result is null even for indices that exist; only the name is
        // delivered.
        EXPECT_EQ (createEffect (n, out, 3), nullptr) << n;

        const char* expected = nullptr;
        for (const auto& entry : catalogue)
            if (entry.first == n)
                expected = entry.second;

        if (expected != nullptr)
        {
            ++named;
            EXPECT_STREQ (out, expected) << n;
        }
        else
        {
            EXPECT_EQ ((unsigned char) out[0], 0x55u) << "nothing written for " << n;
        }
    }
    // Counts indices, not list entries, so a number listed twice would leave this below 63.
    EXPECT_EQ (named, 63);

    char out[8] = "keep";
    // The largest unsigned value must be rejected like other unknown indices, leaving the buffer
    // alone.
    EXPECT_EQ (createEffect ((unsigned) -1, out, 0), nullptr);
    EXPECT_STREQ (out, "keep");
}

TEST (EffectFactory, ObjectModeBuildsOnlyWhatExists)
{
    // The null buffer selects building, and the last argument becomes the effect's ownerModel.
    std::unique_ptr<KFX> noop (createEffect (EffectIndex::Noop, nullptr, 7));
    ASSERT_NE (noop, nullptr);
    EXPECT_EQ (noop->ownerModel, 7);
    EXPECT_EQ (name (*noop, -1), "Noop");

    // Every catalogued index builds an object with the owner model; its own name is the
    // catalogue name except for the seven effects that answer a name of their own.
    const std::map<unsigned, std::string> ownNames = { { 3u, "Tamsverb" },       { 19u, "Cho+Rev" },        { 51u, "Stereo Width" },
                                                       { 55u, "Rotary" },        { 92u, "Multiband Comp" }, { 108u, "Volume" },
                                                       { 110u, "Modulate L->R" } };
    int built = 0;
    for (unsigned n = 0; n <= 128; ++n)
    {
        // Zeroed so that an index without a name leaves an empty string, which then marks it as
        // one that must build nothing.
        char catalogueName[64] = {};
        createEffect (n, catalogueName, 0);
        std::unique_ptr<KFX> fx (createEffect (n, nullptr, 3));
        if (catalogueName[0] == 0)
        {
            EXPECT_EQ (fx, nullptr) << n;
            continue;
        }
        ASSERT_NE (fx, nullptr) << n;
        ++built;
        EXPECT_EQ (fx->ownerModel, 3);
        const auto own = ownNames.find (n);
        // Index 3, for example, is "Room Reverb" in the catalogue but calls itself "Tamsverb"; an
        // effect missing from ownNames must repeat its catalogue name.
        EXPECT_EQ (name (*fx, -1), own != ownNames.end() ? own->second : std::string (catalogueName)) << n;
    }
    EXPECT_EQ (built, 63);

    // Indices without an effect: null.
    for (unsigned n : { 24u, 99u, 127u, 129u, 1000u })
        EXPECT_EQ (createEffect (n, nullptr, 0), nullptr) << n;
}

TEST (EffectFactory, NoopPassesEverythingThrough)
{
    std::unique_ptr<KFX> noop (createEffect (EffectIndex::Noop, nullptr, 0));
    noop->setSampleRate (48000.0f);
    // At 48000 Hz the tail is 2400 frames, or 0.05 s, replacing the 200000 set at construction.
    EXPECT_EQ (noop->tailLength, 2400);
    EXPECT_FLOAT_EQ (noop->inverseSampleRate, 1.0f / 48000.0f);

    float buffer[8] = { 1, -2, 3, -4, 5, -6, 7, -8 };
    // The same buffer goes through with a clear and a set flag, and neither the samples nor the
    // flag may change.
    for (char flag : { (char) 0, (char) 1 })
    {
        char silent = flag;
        noop->process (buffer, 4, 0.0, &silent);
        EXPECT_EQ (silent, flag);
    }
    EXPECT_FLOAT_EQ (buffer[0], 1.0f);
    EXPECT_FLOAT_EQ (buffer[7], -8.0f);

    for (int i = 0; i < 12; ++i)
        noop->setParameter (i, 0.9f);
    // The texts stay at the construction values, Mix at 50 % and Sync OFF, although 0.9 was set
    // and is also passed in.
    const char* texts[5] = { "50 %", "OFF", "1.00 Hz", "50 %", "0 %" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (text (*noop, i, 0.9f), texts[i]) << i;
    EXPECT_EQ (name (*noop, 0), "Mix");
    EXPECT_EQ (name (*noop, 3), "Depth");
    EXPECT_EQ (name (*noop, 4), "");
}

TEST (EffectBase, RateGuardKeepsTheOldRateForUnservedRates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both ends of the range, 8000 and 384000, are accepted and the rates just outside are
    // refused. NaN must be refused as well.
    const struct
    {
        float rate;
        bool accepted;
    } cases[] = {
        { 44100.0f, true }, { 8000.0f, true }, { 384000.0f, true }, { 7999.0f, false },   { 384001.0f, false }, { 1.0f, false },
        { 1.0e7f, false },  { 0.0f, false },   { 0.5f, false },     { -48000.0f, false }, { nan, false },       { 2.0e7f, false }
    };
    for (const auto& c : cases)
    {
        KindsEffect fx;
        // Differs from the default of 44100 and from the tested rates, so a kept rate cannot be
        // mistaken for a reset or a newly accepted one.
        fx.sampleRate = 22050.0f;
        fx.inverseSampleRate = 1.0f / 22050.0f;
        EXPECT_EQ (fx.acceptSampleRate (c.rate), c.accepted) << c.rate;
        const float kept = c.accepted ? c.rate : 22050.0f;
        EXPECT_EQ (fx.sampleRate, kept) << c.rate;
        // The rate and its inverse must change together or not at all; a mismatched pair would
        // fail here.
        EXPECT_EQ (fx.inverseSampleRate, 1.0f / kept) << c.rate;
    }
}

TEST (EffectBase, StoreValueOnlyInsideThePositions)
{
    KindsEffect fx;
    // 0 and 11 are the first and last valid positions.
    EXPECT_TRUE (fx.storeValue (0, 0.25f));
    EXPECT_TRUE (fx.storeValue (11, 0.75f));
    EXPECT_EQ (fx.getParameter (0), 0.25f);
    EXPECT_EQ (fx.getParameter (11), 0.75f);

    // Comparing the whole array also catches an index that was clamped instead of refused: -1
    // turned into 0 would replace 0.25 with 0.5.
    float before[KFX::numParameters];
    std::memcpy (before, fx.values, sizeof (before));
    EXPECT_FALSE (fx.storeValue (-1, 0.5f));
    EXPECT_FALSE (fx.storeValue (KFX::numParameters, 0.5f));
    EXPECT_EQ (std::memcmp (before, fx.values, sizeof (before)), 0);
}
