/*
 * Synthesises a playable home for the instrument from nothing: audio rendered from formulas, the
 * bank holding it, and preset files that select it. Writing the home builds the bank in memory
 * first, rendering each of six tapes in a tape and a clean variant at several root keys and
 * pairing each variant's zone table with a patch that refers to it by number. That number is the
 * only link between the two, so zone tables and patches have to be added in step. Noise and
 * starting phases come from seeds derived from tape, variant and root, so no two notes share a
 * seed.
 */
#include "tools/democontent/DemoContent.h"

#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "engine/KalixPatch.h"
#include "shell/KalixOrrinvale.h"
#include "shell/OrrinvalePlugin.h"
#include "content/ContentBankFormat.h"
#include "platform/FileWriting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace democontent
{
namespace
{
namespace fmt = ContentBankFormat;
constexpr double twoPi = 6.283185307179586;

// Encodes option n as a fraction that lands in the middle of its step, so multiplying by the scale
// and truncating gives n back despite float rounding. For n = 3 and scale 128.9 this is 3.5 /
// 128.9 = 0.02715, which scales back to 3.5 and truncates to 3.
float choice (int n, float scale) { return ((float) n + 0.5f) / scale; }

//==============================================================================
// Patch records, written field by field.
struct PatchWriter
{
    // The buffer gets its final size here, zero-filled, and never grows. The setters write at
    // computed offsets without a bounds check, so element indices must stay below elementCount and
    // value indices within the 256 of a record.
    explicit PatchWriter (int elementCount)
        : bytes ((size_t) (PatchFormat::headerBytes + elementCount * PatchFormat::elementRecordBytes), 0)
    {
        std::memcpy (bytes.data(), "StSS", 4);
        fmt::writeI32 (bytes.data() + PatchFormat::versionOffset, 200100000);
        fmt::writeI32 (bytes.data() + PatchFormat::elementCountOffset, elementCount);
        for (int i = 0; i < 256; ++i)
            setGlobal (i, -1.0f); // left to the engine
    }

    void setText (int offset, int fieldBytes, const std::string& text)
    {
        // Clearing the whole field first removes any longer earlier text. The copy then stops one
        // byte short of the field, so a zero terminator always remains; fieldBytes must be at
        // least 1, or the subtraction wraps.
        std::memset (bytes.data() + offset, 0, (size_t) fieldBytes);
        std::memcpy (bytes.data() + offset, text.data(), std::min ((size_t) fieldBytes - 1, text.size()));
    }
    void setGlobal (int i, float v) { fmt::writeF32 (bytes.data() + PatchFormat::globalsOffset + 4 * i, v); }
    int elementOffset (int e) const { return PatchFormat::headerBytes + e * PatchFormat::elementRecordBytes; }
    void setElement (int e, int j, float v)
    {
        fmt::writeF32 (bytes.data() + elementOffset (e) + PatchFormat::elementValuesOffset + 4 * j, v);
    }

    bankwriter::Bytes bytes;
};

//==============================================================================
// Sound design. Every tape is a wavetable of harmonics shaped by its instrument (formants for
// the choirs, a breathy near-sine for the flute, bowed-string spectra for the violins), read
// by several detuned, vibrating voices; the tape variants add hiss, wow and a little
// saturation, the clean ones do not.
struct Voicing
{
    int voices;
    // The outermost voices sit this far below and above the note, the others evenly between them.
    double detuneCents;
    double vibratoHz, vibratoCents;
    double breath;     // noise level relative to the tone
    double brightness; // spectral tilt: harmonic n weighs n^-brightness
    // Centre frequencies in Hz, independent of the note; 0 marks an unused slot.
    double formants[3];
    // Width of each formant's bell in Hz. At 0 makeCycle skips formant shaping altogether, which
    // also avoids dividing by it.
    double formantWidth;
    // Length of the linear fade-in. renderNote divides by it, so it must not be 0.
    double attackSeconds;
};

// Tape 5 and any number outside 0-4 share the default voicing.
Voicing voicingFor (int tape)
{
    switch (tape)
    {
        case 0: return { 8, 14.0, 5.0, 12.0, 0.02, 0.9, { 700.0, 1220.0, 2600.0 }, 130.0, 0.25 }; // "ah" choir
        case 1: return { 4, 7.0, 5.3, 8.0, 0.015, 1.3, { 400.0, 900.0, 2300.0 }, 110.0, 0.2 };    // "oo", boys
        case 2: return { 1, 0.0, 4.8, 10.0, 0.09, 2.6, { 0.0, 0.0, 0.0 }, 0.0, 0.08 };            // breathy flute
        case 3: return { 3, 9.0, 5.6, 18.0, 0.01, 0.85, { 450.0, 2500.0, 0.0 }, 300.0, 0.1 };     // violin section
        case 4: return { 5, 12.0, 4.9, 14.0, 0.008, 1.25, { 350.0, 1800.0, 0.0 }, 300.0, 0.14 };  // darker section
        default: return { 1, 0.0, 6.0, 28.0, 0.012, 0.75, { 500.0, 3000.0, 0.0 }, 350.0, 0.06 };  // solo violin
    }
}

// One cycle of the tape's spectrum for a note of frequency f0.
std::vector<float> makeCycle (const Voicing& v, double f0, int sampleRate, int size)
{
    std::vector<double> table ((size_t) size, 0.0);
    const double nyquist = 0.45 * sampleRate;
    // Harmonics stop below 0.45 of the sample rate so that the cycle does not alias, leaving some
    // room for detune and vibrato to raise the pitch. At 48000 Hz, root 84 (1046.5 Hz) gets 20
    // harmonics; low roots stop at 199, well within what 2048 points can hold.
    for (int h = 1; f0 * h < nyquist && h < 200; ++h)
    {
        const double f = f0 * h;
        double a = std::pow ((double) h, -v.brightness);
        if (v.formantWidth > 0.0)
        {
            // The floor keeps harmonics far from every formant at 8 % of their tilt weight instead
            // of silencing them. A harmonic exactly on a formant gains 1, one width away about
            // 0.61. Since formants stay fixed in Hz while harmonics move with f0, each root key
            // needs its own cycle.
            double peak = 0.08;
            for (double formant : v.formants)
                if (formant > 0.0)
                {
                    const double d = (f - formant) / v.formantWidth;
                    peak += std::exp (-0.5 * d * d);
                }
            a *= peak;
        }
        // A fixed phase per harmonic keeps the wave from being one big spike.
        const double phase = 0.37 * h * h;
        for (int i = 0; i < size; ++i)
            table[(size_t) i] += a * std::sin (twoPi * h * i / size + phase);
    }
    // The tiny starting value keeps the division below finite if no harmonic fitted under the
    // limit; the table is then all zeros.
    double peak = 1.0e-9;
    for (double x : table)
        peak = std::max (peak, std::fabs (x));
    std::vector<float> out ((size_t) size);
    for (int i = 0; i < size; ++i)
        out[(size_t) i] = (float) (table[(size_t) i] / peak);
    return out;
}

// Per tape and variant (tape, clean), in dB: a held note through the instrument at its default
// Level then sits near -18 dBFS RMS, and the example host's built-in phrase (a line, then a
// four-note chord) peaks below -1 dBFS. Where both cannot hold, the peak wins. Measured with
// the instrument's default chain; re-measure with orrinvale_host when the voicings change.
constexpr double levelTrimDb[6][2] = {
    { -7.0, -8.1 }, { -6.8, -5.2 }, { -7.1, -7.9 }, { -6.5, -6.3 }, { -6.2, -7.1 }, { -7.2, -8.3 },
};

// Reads one cycle through all voices, frame by frame, then adds noise, fade-in, tape colour and
// level trim in that order. The random draws are sequential: phases first, then breath, and hiss
// for tape variants only. Adding or moving a draw therefore changes the noise of the whole note
// even with the same seed.
std::vector<float> renderNote (int tape, int clean, int rootKey, int frames, int sampleRate, uint32_t seed)
{
    const Voicing v = voicingFor (tape);
    const double f0 = 440.0 * std::pow (2.0, (rootKey - 69) / 12.0);
    constexpr int tableSize = 2048;
    const auto cycle = makeCycle (v, f0, sampleRate, tableSize);

    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> phase ((size_t) v.voices), detune ((size_t) v.voices), vibPhase ((size_t) v.voices);
    for (int k = 0; k < v.voices; ++k)
    {
        phase[(size_t) k] = 0.5 * (uniform (random) + 1.0);
        // Spreads voices evenly from -detuneCents to +detuneCents: 8 voices at 14 cents give -14,
        // -10, -6 and so on up to 14. A single voice is handled apart because voices - 1 would be
        // 0.
        detune[(size_t) k] = v.voices > 1 ? v.detuneCents * (2.0 * k / (v.voices - 1) - 1.0) : 0.0;
        vibPhase[(size_t) k] = twoPi * 0.5 * (uniform (random) + 1.0);
    }

    std::vector<float> out ((size_t) frames);
    const double trim = std::pow (10.0, levelTrimDb[std::clamp (tape, 0, 5)][clean ? 1 : 0] / 20.0);
    double breathState = 0.0, hissState = 0.0;
    // Coefficient of a one-pole low-pass whose cutoff rises with the note, capped at 0.4 of the
    // sample rate. Root 60 gives about 2285 Hz, hence about 0.74 at 48000 Hz.
    const double breathCoeff = std::exp (-twoPi * std::min (0.4 * sampleRate, 3.0 * f0 + 1500.0) / sampleRate);
    for (int i = 0; i < frames; ++i)
    {
        const double t = (double) i / sampleRate;
        // Tape wow: a slow, uneven pitch drift.
        const double wowCents = clean ? 0.0 : 9.0 * std::sin (twoPi * 0.55 * t) + 4.0 * std::sin (twoPi * 1.7 * t + 1.0);
        double tone = 0.0;
        for (int k = 0; k < v.voices; ++k)
        {
            // Vibrato fades in over the first 0.4 s, and each further voice runs 3 % of the base
            // rate faster, so the voices do not wobble in unison.
            const double vibrato =
                v.vibratoCents * std::min (1.0, t / 0.4) * std::sin (twoPi * v.vibratoHz * (1.0 + 0.03 * k) * t + vibPhase[(size_t) k]);
            const double f = f0 * std::pow (2.0, (detune[(size_t) k] + vibrato + wowCents) / 1200.0);
            double& p = phase[(size_t) k];
            // The phase counts cycles in [0, 1), so i0 is at most 2047. Near the end the second
            // point wraps to the start: phase 0.9998 gives position 2047.59, a blend of 41 % entry
            // 2047 and 59 % entry 0.
            const double pos = p * tableSize;
            const int i0 = (int) pos;
            const double frac = pos - i0;
            tone += (1.0 - frac) * cycle[(size_t) (i0 % tableSize)] + frac * cycle[(size_t) ((i0 + 1) % tableSize)];
            p += f / sampleRate;
            // Wrapping after every step keeps the table index in range.
            p -= std::floor (p);
        }
        // Detuned voices with random phases add roughly in power, so the root of their number
        // keeps sections and soloists at a similar level.
        tone /= std::sqrt ((double) v.voices);

        // Breath or bow noise follows the tone's register.
        breathState = breathCoeff * breathState + (1.0 - breathCoeff) * uniform (random);
        double x = tone + v.breath * 6.0 * breathState * (0.6 + 0.4 * std::fabs (tone));

        const double attack = std::min (1.0, t / v.attackSeconds);
        x *= attack * 0.45;

        if (! clean)
        {
            hissState = 0.6 * hissState + 0.4 * uniform (random);
            // The curve has slope 1 near zero and flattens towards 0.625, so quiet sound passes
            // almost unchanged while 0.45 becomes about 0.39. Hiss is added after both the fade-in
            // and the saturation, so it is present from the first frame.
            x = std::tanh (1.6 * x) / 1.6 + 0.004 * hissState;
        }
        // Trimming comes last, so a change in levelTrimDb alters loudness without altering the
        // amount of saturation.
        out[(size_t) i] = (float) (x * trim);
    }
    return out;
}
} // namespace

//==============================================================================
bankwriter::Bytes buildPatch (int tape, int clean, int keymap)
{
    constexpr int sampleElements = 2;
    // The post chain, each muted until its switch turns it on: flavor, compressor, EQ, delay,
    // spring reverb.
    constexpr int effects[] = { 106, 91, 81, 17, 18 };
    constexpr int elementCount = sampleElements + (int) std::size (effects);

    EngineSharedState shared;
    // Built only to read the engine's default parameter values. It holds a pointer to shared,
    // which is declared first and so is destroyed after it.
    KalixElement defaults (nullptr, nullptr, &shared, 1);

    PatchWriter p (elementCount);
    p.setText (PatchFormat::nameOffset, PatchFormat::nameBytes, "TP0" + std::to_string (tape) + "CL0" + std::to_string (clean));
    p.setText (PatchFormat::text1Offset, PatchFormat::text1Bytes, std::string (tapeNames[tape]) + (clean ? " (clean)" : " (tape)"));
    p.setGlobal (68, (15.0f + 0.5f) / 20.9f); // the model the host supplies (101)
    p.setGlobal (67, 1.0f);

    // Every element starts from the full set of defaults. The loops below override single values,
    // so they must run after this one.
    for (int e = 0; e < elementCount; ++e)
    {
        for (int j = 0; j < 256; ++j)
            p.setElement (e, j, defaults.params[j]);
        p.setText (p.elementOffset (e), PatchFormat::elementNameBytes, e < sampleElements ? (e == 0 ? "Key On" : "Key Off") : "FX");
    }

    for (int e = 0; e < sampleElements; ++e)
    {
        p.setElement (e, 1, choice (KalixElement::sampleType, 15.9f));
        p.setElement (e, 0, 0.0f);                     // sounding
        p.setElement (e, 17, 0.0f);                    // plain keymap mode
        p.setElement (e, 18, 0.0f);                    // sample bank 0
        // Must be the position of this variant's zone table in the sample bank, as
        // buildContentFile counts it.
        p.setElement (e, 19, choice (keymap, 128.9f)); // this tape's keymap
        p.setElement (e, 22, 0.5f);                    // no formant shift
        p.setElement (e, 23, 0.5f);
        p.setElement (e, 103, 0.0f); // no voice filter
        p.setElement (e, 126, 0.0f); // attack lives in the samples
    }

    for (int i = 0; i < (int) std::size (effects); ++i)
    {
        const int e = sampleElements + i;
        p.setElement (e, 1, choice (KalixElement::effectType, 15.9f));
        p.setElement (e, 0, 1.0f); // muted
        p.setElement (e, 19, choice (effects[i], 128.9f));
    }
    return p.bytes;
}

void addTapeKeymap (bankwriter::BankBuilder& samples, int tape, int clean, const Options& options)
{
    const std::vector<int> roots = options.quick ? std::vector<int> { 60 } : std::vector<int> { 36, 48, 60, 72, 84 };
    const double seconds = options.quick ? 0.8 : 2.5;
    const int frames = (int) (seconds * options.sampleRate);

    std::vector<bankwriter::Zone> zones;
    for (size_t z = 0; z < roots.size(); ++z)
    {
        const int root = roots[z];
        // Roots are below 100, so the seed differs for every tape, variant and root.
        const auto note = renderNote (tape, clean, root, frames, options.sampleRate, (uint32_t) (1000 * tape + 100 * clean + root));
        // Loop the last part on a whole number of cycles of the root.
        const double period = options.sampleRate / (440.0 * std::pow (2.0, (root - 69) / 12.0));
        // A loop that is not a whole number of periods would jump in phase at the seam. For root
        // 60 at 48000 Hz and 120000 frames the period is 183.47 frames; 261 of them fit into
        // 48000, giving a loop of 47885 frames. The lower bound keeps very short renders from
        // getting a loop of 0.
        const int loop = std::max (1, (int) std::lround (std::floor (0.4 * frames / period) * period));

        bankwriter::Zone zone;
        // Each zone reaches halfway to the next root, and the last one takes the rest of the
        // keyboard. Roots 36, 48, 60, 72 and 84 end at notes 42, 54, 66, 78 and 127; the quick set
        // has one zone ending at 127.
        zone.upperNote = z + 1 < roots.size() ? (root + roots[z + 1]) / 2 : 127;
        zone.upperVelocity = 127;
        zone.rootWord = (uint32_t) root;
        zone.sampleIndex =
            samples.addSample (bankwriter::encodeSample (note, 1, options.sampleRate, bankwriter::SampleEncoding::pcm16, loop));
        zone.length = frames;
        zone.loopLength = loop;
        zones.push_back (zone);
    }
    samples.addItem (std::string (tapeNames[tape]) + (clean ? " Clean" : " Tape"), bankwriter::encodeZoneTable (zones));
}

bankwriter::Bytes buildContentFile (const Options& options)
{
    bankwriter::BankBuilder samples (2, "Tapes");
    bankwriter::BankBuilder patches (1, "Orrinvale");
    for (int tape = 0; tape < 6; ++tape)
        for (int clean = 0; clean < 2; ++clean)
        {
            // Equals the number of keymaps added before this one, because the loops add exactly
            // one per pass: tape 3 clean is 2 * 3 + 1 = 7. Changing the loop order or skipping a
            // variant would make patches point at another tape's samples.
            const int keymap = 2 * tape + clean;
            addTapeKeymap (samples, tape, clean, options);
            patches.addItem ("TP0" + std::to_string (tape) + "CL0" + std::to_string (clean), buildPatch (tape, clean, keymap));
        }
    return bankwriter::buildContainer ({ { bankwriter::bankEntryName ("S", 0, "Tapes"), samples.build(), {} },
                                         { bankwriter::bankEntryName ("P", 0, "Orrinvale"), patches.build(), {} } });
}

juce::String buildPresetXml (const std::vector<std::pair<int, float>>& values)
{
    float state[KalixOrrinvale::numParameters];
    for (int i = 0; i < KalixOrrinvale::numParameters; ++i)
        state[i] = KalixOrrinvale::getInfo (i).defaultValue;
    // Overrides go over a complete set of defaults, so presets list only what differs. Indices out
    // of range are ignored, and a repeated index keeps its last value.
    for (const auto& [index, value] : values)
        if (index >= 0 && index < KalixOrrinvale::numParameters)
            state[index] = value;

    juce::MemoryOutputStream chunk;
    // The chunk is positional: tag, integer, fixed 64-byte name, two integers, then one float per
    // parameter. JUCE writes these numbers in little-endian order on any machine.
    chunk.write ("KESP", 4);
    chunk.writeInt (0);
    char name[64] {};
    std::memcpy (name, "Orrinvale", 9);
    chunk.write (name, sizeof (name));
    chunk.writeInt (4);
    chunk.writeInt (KalixOrrinvale::numParameters);
    for (float v : state)
        chunk.writeFloat (v);

    juce::XmlElement root ("preset");
    auto* version = root.createNewChildElement ("version");
    version->setAttribute ("file", "1");
    version->setAttribute ("date", "2026-01-01");
    // release() hands the element to root, which deletes its children itself.
    root.addChildElement (makeOrrinvaleDescription().createXml().release());
    root.createNewChildElement ("state")->addTextElement (juce::Base64::toBase64 (chunk.getData(), chunk.getDataSize()));
    return root.toString();
}

// Stops at the first failure with the reason in error, leaving files already written in place. On
// success error is not touched.
bool writeInstrumentHome (const juce::File& home, const Options& options, juce::String& error)
{
    const auto folder = home.getChildFile ("Synths").getChildFile ("Orrinvale");
    const auto presets = folder.getChildFile ("Presets");
    // Creating the innermost folder also creates its parents, so the bank can be written beside it
    // afterwards. An existing folder counts as success.
    if (! presets.createDirectory())
    {
        error = "cannot create " + presets.getFullPathName();
        return false;
    }
    const auto bank = folder.getChildFile ("Orrinvale.big");
    std::string writeError;
    if (! bankwriter::writeFile (bank.getFullPathName().toStdString(), buildContentFile (options), writeError))
    {
        error = juce::String::fromUTF8 (writeError.c_str());
        return false;
    }

    // Factory presets, in the order the program list shows them; the first is what a new
    // instance plays.
    struct Preset
    {
        const char* file;
        std::vector<std::pair<int, float>> values;
    };
    const Preset list[] = {
        { "001-Choir-Tape-8 Voice Choir.xpl", { { 0, 0.0f }, { 40, 1.0f }, { 46, 0.25f } } },
        { "002-Choir-Clean-Boys Choir.xpl", { { 0, 0.2f }, { 1, 1.0f }, { 40, 1.0f } } },
        { "003-Winds-Tape-Flute.xpl", { { 0, 0.4f }, { 16, 1.0f }, { 17, 0.34f } } },
        { "004-Strings-Tape-Violins 1.xpl", { { 0, 0.6f }, { 22, 1.0f } } },
        { "005-Strings-Clean-Violin.xpl", { { 0, 1.0f }, { 1, 1.0f }, { 27, 1.0f }, { 31, 0.65f } } },
    };
    for (const auto& preset : list)
    {
        const auto text = buildPresetXml (preset.values);
        // The length is counted in UTF-8 bytes without the terminator, to match the raw pointer; a
        // character count would cut the file short if the text held non-ASCII characters.
        const auto written = platform::writeWholeFile (presets.getChildFile (preset.file).getFullPathName().toStdString(), text.toRawUTF8(),
                                                       text.getNumBytesAsUTF8());
        if (! written.ok)
        {
            error = juce::String::fromUTF8 (written.error.c_str());
            return false;
        }
    }
    return true;
}
} // namespace democontent
