// The sample renderers' output pinned to the bit: every render code, filter form, extra-stage
// order, pitch and block size below must keep producing exactly these blocks. The checksums were
// recorded from the renderers as they stood before their inner loops were restructured for speed,
// so any change of arithmetic order, skipped state update or lost sample shows up here.

#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "engine/KalixVoice.h"
#include "helpers/KalixHelpers.h"
#include "content/ContentBankFormat.h"
#include "tools/bankwriter/ContentBankWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
namespace fmt = ContentBankFormat;
using Bytes = std::vector<uint8_t>;
using bankwriter::SampleEncoding;

// A tone with a second partial and a little deterministic noise, so delta codes change exponent.
std::vector<float> testSignal (int frames, int channels)
{
    std::vector<float> s ((size_t) frames * channels);
    uint32_t r = 12345u;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            r = r * 1664525u + 1013904223u;
            const double t = (double) i / 44100.0;
            const double noise = ((double) (r >> 8) / 16777216.0 - 0.5) * 0.05;
            s[(size_t) i * channels + c] =
                (float) (0.45 * std::sin (6.283185307 * (220.0 + 3.0 * c) * t) + 0.2 * std::sin (6.283185307 * 1375.0 * t) + noise);
        }
    return s;
}

struct RendererCase
{
    const char* name;
    SampleEncoding encoding;
    int channels;
    int filterMode;  // element parameter 103
    int engineModel; // 11 and 13 pick the plain stereo delta form, 14 the line fade
    bool forceMono;
    int stages;      // 0 none, 1 equalisers and shaper after the filter, 2 before, 3 oversampled shaper before
    float key;       // semitones from the root
    bool loops;      // else the item runs out and holds its last value
    bool silentLead; // the first blocks at zero level (skipping renderers skip them)
    int block;
    int expectedCode;
    uint64_t expected;
};

struct Rig
{
    EngineSharedState shared;
    KalixElement element { nullptr, nullptr, &shared, 1 };
    KalixVoice voice;
    Bytes item, zone;

    explicit Rig (const RendererCase& c, float keyOffset = 0.0f, int startDelay = 37)
    {
        element.setSampleRate (48000.0f);
        element.setParameter (1, 2.05f / 15.9f); // sample element
        element.setParameter (0, 0.0f);
        element.setParameter (103, ((float) c.filterMode + 0.05f) / 15.9f);
        element.setParameter (104, 0.55f);
        element.setParameter (106, 0.45f);
        element.setParameter (110, 0.7f);
        element.setParameter (126, 0.1f);
        element.forceMono = c.forceMono ? 1 : 0;
        if (c.stages != 0)
        {
            element.setParameter (222, 1.0f);
            element.setParameter (223, 0.4f);
            element.setParameter (224, 0.3f);
            element.setParameter (225, 0.2f);
            element.setParameter (226, c.stages == 1 ? 0.0f : (c.stages == 2 ? 0.3f : 0.9f));
            element.setParameter (227, 1.0f);
            element.setParameter (228, 0.3f);
            element.setParameter (229, 0.7f);
            element.setParameter (230, 0.2f);
            element.setParameter (231, 0.5f);
            element.setParameter (232, 1.0f);
            element.setParameter (233, 0.6f);
            element.setParameter (234, 0.3f);
            element.setParameter (235, 0.4f);
            element.setParameter (236, 0.55f);
        }

        const int frames = c.loops ? 6000 : 2500;
        item = bankwriter::encodeSample (testSignal (frames, c.channels), c.channels, 44100, c.encoding, c.loops ? 2000 : 0);
        zone.assign (fmt::Zone::recordSize, 0);
        fmt::writeU32 (zone.data() + fmt::Zone::rootWord, 60);
        fmt::writeI32 (zone.data() + fmt::Zone::sampleIndex, 1);
        fmt::writeI32 (zone.data() + fmt::Zone::length, frames);
        fmt::writeI32 (zone.data() + fmt::Zone::loopLength, c.loops ? 2000 : 0);
        fmt::writeF32 (zone.data() + fmt::Zone::loopTune, 0.25f);
        fmt::writeF32 (zone.data() + fmt::Zone::pan, 0.1f);
        fmt::writeF32 (zone.data() + fmt::Zone::gain, 1.0f);

        KalixVoice& v = voice;
        v.init();
        v.element = &element;
        v.lineElement = &element;
        v.shared = &shared;
        v.engineModel = c.engineModel;
        v.state = KalixVoice::gateHeld;
        v.velocityByte = 100;
        v.noteLevel = 1.0f;
        v.levelFactor = c.silentLead ? 0.0f : 1.0f;
        v.key = c.key + keyOffset;
        v.glideTarget = v.key;
        v.keyPitch = v.key * kalix::lnTwelfth;
        v.currentPitch = v.targetPitch = v.keyPitch;
        v.computePeaks();
        v.setupSampleReader (zone.data(), item.data(), 0.2f, 48000.0f, 0, element.pn[103], c.engineModel);
        v.setupFilterMode (element.pn[103]);
        v.enterEnvelopeStage (1, 0, false);
        v.enterEnvelopeStage (3, 0, false);
        v.enterEnvelopeStage (4, 1, false);
        v.modulationVersion = element.modulationVersion;
        v.refreshFromElement();
        v.cutoffBase = element.pv[106];
        v.cutoffEnvelopeAmount = element.pv[110];
        v.setupExtraStages (48000.0f);
        v.startDelay = startDelay;
        if (c.engineModel == 14)
        {
            v.levelGlide = 0.0f;
            v.levelGlideRate = 1.0f / 3000.0f;
            v.levelGlideFloor = 0.25f;
        }
    }
};

uint64_t mix (uint64_t h, float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, 4);
    for (int i = 0; i < 4; ++i)
        h = (h ^ ((bits >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
    return h;
}

// Renders about 0.1 s in blocks of the case's size into a buffer that already holds a pattern (the
// renderers add), with a note-off counted down inside the run and, for a silent lead, the level
// raised after a while. Returns a hash of every output word.
uint64_t renderChecksum (const RendererCase& c, int& renderCode, double& energy)
{
    Rig rig (c);
    renderCode = rig.voice.renderCode;
    const int total = 4800;
    std::vector<float> buffer ((size_t) 2 * c.block);
    uint64_t h = 0xCBF29CE484222325ull;
    int done = 0;
    bool released = false;
    energy = 0.0;
    for (int b = 0; done < total; ++b)
    {
        const auto pattern = [b] (size_t i) { return (float) ((int) ((i * 7 + (size_t) b) % 13) - 6) * 0.01f; };
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = pattern (i);
        if (c.silentLead && done >= 1200 && rig.voice.levelFactor == 0.0f)
        {
            rig.voice.levelFactor = 1.0f;
            rig.voice.refreshFromElement();
        }
        if (done >= 2900 && ! released)
        {
            rig.voice.releaseCountdown = 1 + c.block / 3;
            released = true;
        }
        rig.voice.render (buffer.data(), c.block);
        for (size_t i = 0; i < buffer.size(); ++i)
        {
            h = mix (h, buffer[i]);
            energy += (double) (buffer[i] - pattern (i)) * (buffer[i] - pattern (i));
        }
        done += c.block;
    }
    h = mix (h, rig.voice.phase);
    h = mix (h, (float) rig.voice.readPosition);
    return h;
}

constexpr auto delta = SampleEncoding::delta;
constexpr auto pcm16 = SampleEncoding::pcm16;
constexpr auto float32 = SampleEncoding::float32;

const RendererCase rendererCases[] = {
    // name                      encoding ch mode model mono stages key  loops silent block code expected
    { "delta mono full", delta, 1, 1, 0, false, 0, 0.0f, true, false, 512, 2, 0x57e41b8244c6fa62ull },
    { "delta mono full high", delta, 1, 3, 0, false, 0, 19.0f, true, false, 64, 2, 0x850f31ec23e12599ull },
    { "delta mono band complement", delta, 1, 6, 0, false, 1, -7.0f, false, false, 333, 2, 0x6c58f86ce12781e8ull },
    { "delta mono low-pass", delta, 1, 2, 0, false, 0, 5.0f, true, false, 512, 16, 0x3813a1db6e9f49ccull },
    { "delta mono low-pass tiny blocks", delta, 1, 2, 0, false, 0, -12.0f, true, false, 7, 16, 0xa9dde1778647491bull },
    { "pcm16 mono full", pcm16, 1, 1, 0, false, 0, 0.0f, true, false, 512, 17, 0xd1afb65aab782ae6ull },
    { "pcm16 mono low", pcm16, 1, 2, 0, false, 0, 12.5f, true, false, 64, 17, 0x3ff3d4277b6e58a4ull },
    { "pcm16 mono high-pass", pcm16, 1, 5, 0, false, 2, -3.0f, true, false, 333, 17, 0x5c7c00a1c5930cdeull },
    { "pcm16 mono filter off", pcm16, 1, 0, 0, false, 0, 31.0f, false, false, 1, 17, 0x1b62df9c6c93f143ull },
    { "pcm16 mono cutoff follows", pcm16, 1, 8, 0, false, 3, 2.0f, true, false, 512, 17, 0xca6adbbe5195511cull },
    { "pcm16 stereo force mono", pcm16, 2, 4, 0, true, 1, 7.0f, true, false, 512, 17, 0x7b44b543058bd461ull },
    { "float mono", float32, 1, 1, 0, false, 0, -5.0f, true, false, 512, 18, 0xbaa8f8759e9ece65ull },
    { "float mono stages", float32, 1, 7, 0, false, 2, 9.0f, false, false, 64, 18, 0x32e1ac908054e7b1ull },
    { "delta stereo four-pole", delta, 2, 1, 0, false, 0, 0.0f, true, false, 512, 19, 0x25deb3fe008fa795ull },
    { "delta stereo four-pole band", delta, 2, 3, 0, false, 3, 14.0f, true, false, 333, 19, 0x6e00d1f4078a4143ull },
    { "delta stereo", delta, 2, 2, 0, false, 0, -2.0f, true, false, 512, 20, 0x3544ac00e6995b2bull },
    { "delta stereo silent lead", delta, 2, 4, 0, false, 1, 4.0f, true, true, 64, 20, 0x8aa3fc9749c2ba02ull },
    { "delta stereo runs out", delta, 2, 7, 0, false, 0, 24.0f, false, false, 512, 20, 0x3df1dd52b8ec35dcull },
    { "delta stereo line fade", delta, 2, 2, 14, false, 0, 3.0f, true, false, 512, 20, 0xb472b02135984998ull },
    { "delta stereo line fade odd", delta, 2, 6, 14, false, 0, -9.0f, false, false, 333, 20, 0xb95e49d11dbc2f04ull },
    { "pcm16 stereo four-pole", pcm16, 2, 1, 0, false, 0, 0.0f, true, false, 512, 21, 0xf3bd6ec4ee393e05ull },
    { "pcm16 stereo four-pole stages", pcm16, 2, 3, 0, false, 2, -14.0f, true, false, 64, 21, 0x6e1baf422abb165aull },
    { "pcm16 stereo", pcm16, 2, 2, 0, false, 0, 7.0f, true, false, 512, 22, 0x979c97aa683c969dull },
    { "pcm16 stereo stages", pcm16, 2, 5, 0, false, 1, 0.3f, false, false, 333, 22, 0xf640f6527386a274ull },
    { "pcm16 stereo oversampled", pcm16, 2, 6, 0, false, 3, -4.0f, true, false, 1, 22, 0xae05bdb6b48a4b15ull },
    { "float stereo", float32, 2, 1, 0, false, 0, 2.0f, true, false, 512, 23, 0x6b42cfe3351f7c4bull },
    { "float stereo stages", float32, 2, 0, 0, false, 2, 17.0f, false, false, 64, 23, 0xa773324327cafa0cull },
    { "delta stereo plain", delta, 2, 2, 11, false, 0, 0.0f, true, false, 512, 24, 0xa99f3c1ab323996bull },
    { "delta stereo plain silent lead", delta, 2, 4, 13, false, 0, 6.0f, true, true, 333, 24, 0xcd6467b030885188ull },
    { "delta stereo plain high", delta, 2, 8, 11, false, 0, 29.0f, false, false, 64, 24, 0xa70e312eba945dafull },
};

TEST (VoiceRendererOutput, EveryRendererKeepsItsOutputToTheBit)
{
    const bool print = std::getenv ("ORRINVALE_PRINT_RENDER_CHECKSUMS") != nullptr;
    for (const auto& c : rendererCases)
    {
        int code = 0;
        double energy = 0.0;
        const uint64_t h = renderChecksum (c, code, energy);
        if (print)
            std::printf ("%-34s code %2d  0x%016llxull  energy %g\n", c.name, code, (unsigned long long) h, energy);
        EXPECT_EQ (code, c.expectedCode) << c.name;
        EXPECT_TRUE (energy > 1.0e-3 && std::isfinite (energy)) << c.name << ": " << energy; // the case sounds
        EXPECT_EQ (h, c.expected) << c.name;
    }
}

// Two voices rendered side by side leave exactly what one after the other leaves, whatever their
// start delays, pitches, silences, stages and note-offs; a pair with a countdown pending renders
// nothing and says so.
TEST (VoiceRendererOutput, PairsMatchOneVoiceAfterTheOther)
{
    struct Offsets
    {
        float key;
        int delayA, delayB;
    };
    const Offsets offsets[] = { { 5.3f, 37, 37 }, { -7.9f, 0, 300 }, { 12.2f, 700, 5 } };
    for (const auto& c : rendererCases)
        for (const auto& o : offsets)
        {
            Rig oneA (c, 0.0f, o.delayA), oneB (c, o.key, o.delayB), pairA (c, 0.0f, o.delayA), pairB (c, o.key, o.delayB);
            std::vector<float> one ((size_t) 2 * c.block), pair ((size_t) 2 * c.block);
            int paired = 0, mismatches = 0;
            for (int done = 0, b = 0; done < 4800; done += c.block, ++b)
            {
                for (size_t i = 0; i < one.size(); ++i)
                    one[i] = pair[i] = (float) ((int) ((i * 5 + (size_t) b) % 11) - 5) * 0.01f;
                if (done >= 2000 && done < 2000 + c.block)
                    for (Rig* r : { &oneA, &pairA })
                        r->voice.releaseCountdown = 1 + c.block / 2;
                if (c.silentLead && done >= 1200 && oneA.voice.levelFactor == 0.0f)
                    for (Rig* r : { &oneA, &oneB, &pairA, &pairB })
                    {
                        r->voice.levelFactor = 1.0f;
                        r->voice.refreshFromElement();
                    }

                oneA.voice.render (one.data(), c.block);
                oneB.voice.render (one.data(), c.block);
                const std::vector<float> before = pair;
                if (KalixVoice::renderPair (pairA.voice, pairB.voice, pair.data(), c.block))
                    ++paired;
                else
                {
                    EXPECT_EQ (std::memcmp (before.data(), pair.data(), pair.size() * sizeof (float)), 0) << c.name;
                    pairA.voice.render (pair.data(), c.block);
                    pairB.voice.render (pair.data(), c.block);
                }
                mismatches += std::memcmp (one.data(), pair.data(), one.size() * sizeof (float)) != 0 ? 1 : 0;
            }
            EXPECT_EQ (mismatches, 0) << c.name << ", key offset " << o.key;
            const bool lineFade = c.engineModel == 14;
            if (lineFade)
                EXPECT_EQ (paired, 0) << c.name;
            else
                EXPECT_GT (paired, 0) << c.name;
            EXPECT_EQ (pairA.voice.phase, oneA.voice.phase) << c.name;
            EXPECT_EQ (pairB.voice.readPosition, oneB.voice.readPosition) << c.name;
            EXPECT_EQ (pairB.voice.filter[1].band2, oneB.voice.filter[1].band2) << c.name;
        }
}
} // namespace
