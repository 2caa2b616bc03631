// The sample and synthesis renderers' output pinned to the bit: every render code, filter form, extra-stage
// order, pitch and block size below must keep producing exactly these blocks. The checksums were
// recorded from the renderers as they stood before their inner loops were restructured for speed,
// so any change of arithmetic order, skipped state update or lost sample shows up here.

#include "SynthTestSupport.h"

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
#include <memory>
#include <vector>

namespace
{
namespace ep = ElementParameter;
namespace fmt = ContentBankFormat;
using Bytes = std::vector<uint8_t>;
using bankwriter::SampleEncoding;

// A tone with a second partial and a little deterministic noise, so delta codes change exponent.
std::vector<float> testSignal (int frames, int channels)
{
    std::vector<float> s ((size_t) frames * channels);
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise on each
    // run. A change to the seed, the tones or their levels changes the encoded items and with them
    // the recorded checksums.
    uint32_t r = 12345u;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            // Advances once per channel, so the two sides of a stereo item get different noise.
            // With the 3 Hz offset of the second channel's tone, swapped or merged channels alter
            // the output.
            r = r * 1664525u + 1013904223u;
            const double t = (double) i / 44100.0;
            // The upper 24 bits give 0 to 1, then -0.025 to 0.025. With the partials at 0.45 and
            // 0.2 the sum stays within 0.675, so no encoding has to clip it.
            const double noise = ((double) (r >> 8) / 16777216.0 - 0.5) * 0.05;
            s[(size_t) i * channels + c] =
                (float) (0.45 * std::sin (6.283185307 * (220.0 + 3.0 * c) * t) + 0.2 * std::sin (6.283185307 * 1375.0 * t) + noise);
        }
    return s;
}

// One row of the table below. The fields are filled by position, so a field added or moved here
// must be added or moved in every row too.
struct RendererCase
{
    const char* name;
    SampleEncoding encoding;
    int channels;
    int filterMode;  // the filter mode's choice
    int engineModel; // 11 and 13 pick the plain stereo delta form, 14 the line fade
    bool forceMono;
    int stages;      // 0 none, 1 equalisers and shaper after the filter, 2 before, 3 oversampled shaper before
    float key;       // semitones from the root
    bool loops;      // else the item runs out and holds its last value
    bool silentLead; // the first blocks at zero level (skipping renderers skip them)
    int block;
    // Checked apart from the checksum, so a case that lands on a different renderer is reported as
    // that and not just as changed output.
    int expectedCode;
    uint64_t expected;
};

// Builds a sounding voice by hand, without an engine: first the element's parameters, then the
// encoded item and its zone record, then the voice's own fields and setup calls. The voice keeps
// pointers into the rig, such as its element, so a rig must stay where it was built and must not
// be copied or moved.
struct Rig
{
    // Declared before the element, whose initialiser takes its address: members are constructed in
    // the order of declaration.
    EngineSharedState shared;
    KalixElement element { nullptr, nullptr, &shared, 1 };
    KalixVoice voice;
    Bytes item, zone;

    // The default delay of 37 samples lands inside the first block of the larger sizes and spans
    // five blocks of 7 and part of a sixth, so the start is tested both within a block and across
    // blocks.
    explicit Rig (const RendererCase& c, float keyOffset = 0.0f, int startDelay = 37)
    {
        element.setSampleRate (48000.0f);
        element.setParameter (ep::ElementType, 2.05f / 15.9f); // sample element
        element.setParameter (ep::Mute, 0.0f);
        // The extra 0.05 puts the value just past the start of the choice's step: mode 2 becomes
        // 2.05 / 15.9, and scaling by 15.9 again gives 2.05, which rounding error can't pull down
        // to 1.
        element.setParameter (ep::FilterMode, ((float) c.filterMode + 0.05f) / 15.9f);
        element.setParameter (ep::Resonance, 0.55f);
        element.setParameter (ep::Cutoff, 0.45f);
        element.setParameter (ep::FilterEnvDepth, 0.7f);
        element.setParameter (ep::AmpAttack, 0.1f);
        // Written straight to the field, and before the sample reader is set up below, because
        // forcing mono turns a stereo item over to a mono renderer (code 17 in the table).
        element.forceMono = c.forceMono ? 1 : 0;
        if (c.stages != 0)
        {
            element.setParameter (ep::VoiceClipOn, 1.0f);
            element.setParameter (ep::VoiceClipDrive, 0.4f);
            element.setParameter (ep::VoiceClipSymmetry, 0.3f);
            element.setParameter (ep::VoiceClipKnee, 0.2f);
            // The clip mode picks where the shaper sits: 0 after the filter, 0.3 before it, 0.9
            // before it and oversampled, matching stages 1, 2 and 3.
            element.setParameter (ep::VoiceClipMode, c.stages == 1 ? 0.0f : (c.stages == 2 ? 0.3f : 0.9f));
            element.setParameter (ep::VoiceEq1On, 1.0f);
            element.setParameter (ep::VoiceEq1Frequency, 0.3f);
            element.setParameter (ep::VoiceEq1Gain, 0.7f);
            element.setParameter (ep::VoiceEq1Q, 0.2f);
            element.setParameter (ep::VoiceEq1MasterGain, 0.5f);
            element.setParameter (ep::VoiceEq2On, 1.0f);
            element.setParameter (ep::VoiceEq2Frequency, 0.6f);
            element.setParameter (ep::VoiceEq2Gain, 0.3f);
            element.setParameter (ep::VoiceEq2Q, 0.4f);
            element.setParameter (ep::VoiceEq2MasterGain, 0.55f);
        }

        // The items are 44.1 kHz and the voice runs at 48 kHz, so at the root key it moves 0.919
        // frames per sample. An item of 2500 frames then lasts about 2721 samples and runs out
        // well inside the 4800 that the tests render.
        const int frames = c.loops ? 6000 : 2500;
        // The loop length passed to the encoder and the one written into the zone record must be
        // the same number, here the last 2000 of 6000 frames.
        item = bankwriter::encodeSample (testSignal (frames, c.channels), c.channels, 44100, c.encoding, c.loops ? 2000 : 0);
        // Zero-filled first, so each field not written below has a known value.
        zone.assign (fmt::Zone::recordSize, 0);
        fmt::writeU32 (zone.data() + fmt::Zone::rootWord, 60);
        fmt::writeI32 (zone.data() + fmt::Zone::sampleIndex, 1);
        fmt::writeI32 (zone.data() + fmt::Zone::length, frames);
        fmt::writeI32 (zone.data() + fmt::Zone::loopLength, c.loops ? 2000 : 0);
        // Not zero, so that passing the loop end also shifts the pitch. A case high enough to
        // reach the end of its 6000 frames therefore pins the retuning as well as the wrap.
        fmt::writeF32 (zone.data() + fmt::Zone::loopTune, 0.25f);
        fmt::writeF32 (zone.data() + fmt::Zone::pan, 0.1f);
        fmt::writeF32 (zone.data() + fmt::Zone::gain, 1.0f);

        KalixVoice& v = voice;
        // The reset has to come first, since the lines after it fill in fields of the same voice.
        v.init();
        v.element = &element;
        v.lineElement = &element;
        v.shared = &shared;
        v.engineModel = c.engineModel;
        v.state = KalixVoice::gateHeld;
        v.velocityByte = 100;
        v.noteLevel = 1.0f;
        // A silent lead starts at level 0; the render loops below raise it to 1 after 1200 samples
        // and refresh the voice.
        v.levelFactor = c.silentLead ? 0.0f : 1.0f;
        v.key = c.key + keyOffset;
        // The glide target equals the key, and the current pitch equals the target pitch, so the
        // voice starts on its note with no glide under way.
        v.glideTarget = v.key;
        v.keyPitch = v.key * kalix::lnTwelfth;
        v.currentPitch = v.targetPitch = v.keyPitch;
        v.computePeaks();
        // The filter mode and the engine model go in together with the item because all of them
        // decide the render code. For delta-coded stereo the table has mode 1 on code 19, mode 2
        // on code 20, and mode 2 with model 11 on code 24.
        v.setupSampleReader (zone.data(), item.data(), 0.2f, 48000.0f, 0, element.pn[ep::FilterMode], c.engineModel);
        v.setupFilterMode (element.pn[ep::FilterMode]);
        v.enterPitchStage (KalixVoice::pitchToLevel2);
        v.enterFilterStage (KalixVoice::filterAttack);
        v.enterAmpStage (KalixVoice::ampAttack, false);
        // The voice is marked as up to date with the element and then refreshed by hand, so it
        // enters its first block with the current settings and no page change waiting.
        v.modulationVersion = element.modulationVersion;
        v.refreshFromElement();
        v.cutoffBase = element.pv[106];
        v.cutoffEnvelopeAmount = element.pv[110];
        v.setupExtraStages (48000.0f);
        v.startDelay = startDelay;
        if (c.engineModel == 14)
        {
            // Gives the line fade a level that is still moving, starting from 0, so the cases of
            // model 14 render a changing fade and not a settled one.
            v.levelGlide = 0.0f;
            v.levelGlideRate = 1.0f / 3000.0f;
            v.levelGlideFloor = 0.25f;
        }
    }
};

// Folds the four bytes of a float into the hash, lowest byte first, by an xor and a multiplication
// modulo 2^64. It works on the bits and not the value, so 0.0 and -0.0 count as different, and the
// order of the samples matters.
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
    // Read before the first block, so it is the code that the setup chose.
    renderCode = rig.voice.renderCode;
    const int total = 4800;
    std::vector<float> buffer ((size_t) 2 * c.block);
    // The recorded checksums depend on this starting value as much as on the samples.
    uint64_t h = 0xCBF29CE484222325ull;
    int done = 0;
    bool released = false;
    energy = 0.0;
    // Counts whole blocks, so a run may go past 4800: ten blocks of 512 make 5120 samples. The
    // block size is therefore part of what a checksum pins.
    for (int b = 0; done < total; ++b)
    {
        // Values from -0.06 to 0.06 that shift with the block number. The cast to int comes before
        // the subtraction because size_t has no negative values: i = 0 in block 0 gives 0 - 6, so
        // -0.06. A renderer that overwrites the buffer, or skips the adding, changes the hash.
        const auto pattern = [b] (size_t i) { return (float) ((int) ((i * 7 + (size_t) b) % 13) - 6) * 0.01f; };
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = pattern (i);
        // Takes effect at the first block that starts at or after sample 1200, for blocks of 64 at
        // 1216. The test for level 0 makes it happen once. The refresh brings the new level into
        // the values the renderer uses.
        if (c.silentLead && done >= 1200 && rig.voice.levelFactor == 0.0f)
        {
            rig.voice.levelFactor = 1.0f;
            rig.voice.refreshFromElement();
        }
        if (done >= 2900 && ! released)
        {
            // The countdown ends about a third of the way into the block, for blocks of 512 at
            // 171, so the renderer has to split its work there. The leading 1 keeps it above zero
            // for blocks of one sample.
            rig.voice.releaseCountdown = 1 + c.block / 3;
            released = true;
        }
        rig.voice.render (buffer.data(), c.block);
        for (size_t i = 0; i < buffer.size(); ++i)
        {
            h = mix (h, buffer[i]);
            // Takes the pattern off again, so the energy measures what the voice added and a
            // silent voice can't pass on the pattern's own level.
            energy += (double) (buffer[i] - pattern (i)) * (buffer[i] - pattern (i));
        }
        done += c.block;
    }
    // The voice's position goes into the hash too: a slip in the last samples might otherwise show
    // up just in a block that is not rendered here.
    h = mix (h, rig.voice.phase);
    h = mix (h, (float) rig.voice.readPosition);
    return h;
}

constexpr auto delta = SampleEncoding::delta;
constexpr auto pcm16 = SampleEncoding::pcm16;
constexpr auto float32 = SampleEncoding::float32;

// Read a row as encoding, channels, filter mode, engine model and so on. The code follows from the
// first few: 16-bit mono is 17 in every mode, while 16-bit stereo is 21 with modes 1 and 3 and 22
// with the others listed. The blocks run from 1 to 512 samples and include odd sizes, so the
// renderers' inner loops also meet short and uneven lengths.
const RendererCase rendererCases[] = {
    // name                      encoding ch mode model mono stages key  loops silent block code expected
    { "delta mono full", delta, 1, 1, 0, false, 0, 0.0f, true, false, 512, 2, 0xa8ce837646fd6d24ull },
    { "delta mono full high", delta, 1, 3, 0, false, 0, 19.0f, true, false, 64, 2, 0x9933f65d8541bd18ull },
    { "delta mono band complement", delta, 1, 6, 0, false, 1, -7.0f, false, false, 333, 2, 0x9ed5843d74c35c7eull },
    { "delta mono low-pass", delta, 1, 2, 0, false, 0, 5.0f, true, false, 512, 16, 0x70a0c480117176eaull },
    { "delta mono low-pass tiny blocks", delta, 1, 2, 0, false, 0, -12.0f, true, false, 7, 16, 0x6f455ab5879f21d0ull },
    { "pcm16 mono full", pcm16, 1, 1, 0, false, 0, 0.0f, true, false, 512, 17, 0xaa2bbac43340dd6dull },
    { "pcm16 mono low", pcm16, 1, 2, 0, false, 0, 12.5f, true, false, 64, 17, 0xdc1e6af424463aefull },
    { "pcm16 mono high-pass", pcm16, 1, 5, 0, false, 2, -3.0f, true, false, 333, 17, 0x44a1a3b6588eaac1ull },
    { "pcm16 mono filter off", pcm16, 1, 0, 0, false, 0, 31.0f, false, false, 1, 17, 0x1b62df9c6c93f143ull },
    { "pcm16 mono cutoff follows", pcm16, 1, 8, 0, false, 3, 2.0f, true, false, 512, 17, 0xc29e4f7dfd3c7b9aull },
    { "pcm16 stereo force mono", pcm16, 2, 4, 0, true, 1, 7.0f, true, false, 512, 17, 0xd73117e6999c07bbull },
    { "float mono", float32, 1, 1, 0, false, 0, -5.0f, true, false, 512, 18, 0x81b581ef6ecec152ull },
    { "float mono stages", float32, 1, 7, 0, false, 2, 9.0f, false, false, 64, 18, 0x16f0ed1bd8f1e040ull },
    { "delta stereo four-pole", delta, 2, 1, 0, false, 0, 0.0f, true, false, 512, 19, 0xba3e519ecd449b42ull },
    { "delta stereo four-pole band", delta, 2, 3, 0, false, 3, 14.0f, true, false, 333, 19, 0xcb0a11fdfc8e634dull },
    { "delta stereo", delta, 2, 2, 0, false, 0, -2.0f, true, false, 512, 20, 0xf44f85f133f8bc78ull },
    { "delta stereo silent lead", delta, 2, 4, 0, false, 1, 4.0f, true, true, 64, 20, 0x846205f3cd773775ull },
    { "delta stereo runs out", delta, 2, 7, 0, false, 0, 24.0f, false, false, 512, 20, 0x9bcf63ff17227847ull },
    { "delta stereo line fade", delta, 2, 2, 14, false, 0, 3.0f, true, false, 512, 20, 0xaac973523b9e6b98ull },
    { "delta stereo line fade odd", delta, 2, 6, 14, false, 0, -9.0f, false, false, 333, 20, 0xe4d1d778a294ec95ull },
    { "pcm16 stereo four-pole", pcm16, 2, 1, 0, false, 0, 0.0f, true, false, 512, 21, 0xaea1224cc33b2d2dull },
    { "pcm16 stereo four-pole stages", pcm16, 2, 3, 0, false, 2, -14.0f, true, false, 64, 21, 0x96410c0c6fedec75ull },
    { "pcm16 stereo", pcm16, 2, 2, 0, false, 0, 7.0f, true, false, 512, 22, 0xd8fb57b106737d94ull },
    { "pcm16 stereo stages", pcm16, 2, 5, 0, false, 1, 0.3f, false, false, 333, 22, 0x3420b996f3aaea23ull },
    { "pcm16 stereo oversampled", pcm16, 2, 6, 0, false, 3, -4.0f, true, false, 1, 22, 0xc90204dae7118405ull },
    { "float stereo", float32, 2, 1, 0, false, 0, 2.0f, true, false, 512, 23, 0x59427e5e39ecfe43ull },
    { "float stereo stages", float32, 2, 0, 0, false, 2, 17.0f, false, false, 64, 23, 0xa773324327cafa0cull },
    { "delta stereo plain", delta, 2, 2, 11, false, 0, 0.0f, true, false, 512, 24, 0x0be86a85a523e6feull },
    { "delta stereo plain silent lead", delta, 2, 4, 13, false, 0, 6.0f, true, true, 333, 24, 0x99db9c10fff94d36ull },
    { "delta stereo plain high", delta, 2, 8, 11, false, 0, 29.0f, false, false, 64, 24, 0x9a116989f3d4623cull },
};

TEST (VoiceRendererOutput, EveryRendererKeepsItsOutputToTheBit)
{
    // Whether the variable is set is what counts, not its value. Each case then prints its code,
    // energy and checksum, the last written as a literal that fits the table. The checks below
    // still run, so a changed case fails even while its new value is printed.
    const bool print = std::getenv ("ORRINVALE_PRINT_RENDER_CHECKSUMS") != nullptr;
    for (const auto& c : rendererCases)
    {
        int code = 0;
        double energy = 0.0;
        const uint64_t h = renderChecksum (c, code, energy);
        if (print)
            std::printf ("%-34s code %2d  0x%016llxull  energy %g\n", c.name, code, (unsigned long long) h, energy);
        EXPECT_EQ (code, c.expectedCode) << c.name;
        // Guards the recorded value itself: the checksum of a silent or broken render would match
        // just as well on the next run. A NaN fails the comparison and an infinity fails isfinite.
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
    // The first pair starts together in the middle of a block. In the second, B starts at sample
    // 300, which for blocks of 64 is the fifth block. In the third, A starts at sample 700, which
    // for blocks of 512 is the second.
    const Offsets offsets[] = { { 5.3f, 37, 37 }, { -7.9f, 0, 300 }, { 12.2f, 700, 5 } };
    for (const auto& c : rendererCases)
        for (const auto& o : offsets)
        {
            // Two identical sets of two voices: the first set is rendered one voice at a time as
            // the reference, the second through renderPair. Each rig has its own element and
            // shared state, so nothing done to one set can reach the other.
            Rig oneA (c, 0.0f, o.delayA), oneB (c, o.key, o.delayB), pairA (c, 0.0f, o.delayA), pairB (c, o.key, o.delayB);
            std::vector<float> one ((size_t) 2 * c.block), pair ((size_t) 2 * c.block);
            int paired = 0, mismatches = 0;
            for (int done = 0, b = 0; done < 4800; done += c.block, ++b)
            {
                // Both buffers start each block with the same pattern, so a difference found after
                // the block was made in that block.
                for (size_t i = 0; i < one.size(); ++i)
                    one[i] = pair[i] = (float) ((int) ((i * 5 + (size_t) b) % 11) - 5) * 0.01f;
                // True for exactly one block, the first that starts at or after sample 2000. Just
                // voice A gets the note-off, which is enough to make the pair refuse that block,
                // and the countdown runs out inside it, so later blocks can pair again.
                if (done >= 2000 && done < 2000 + c.block)
                    for (Rig* r : { &oneA, &pairA })
                        r->voice.releaseCountdown = 1 + c.block / 2;
                // The level of oneA stands for all four voices, which are raised in the same
                // block.
                if (c.silentLead && done >= 1200 && oneA.voice.levelFactor == 0.0f)
                    for (Rig* r : { &oneA, &oneB, &pairA, &pairB })
                    {
                        r->voice.levelFactor = 1.0f;
                        r->voice.refreshFromElement();
                    }

                // Voice A is added before voice B. Float sums depend on their order, so a pair has
                // to add in this order as well to match to the bit.
                oneA.voice.render (one.data(), c.block);
                oneB.voice.render (one.data(), c.block);
                // A copy from before the call, to prove that a refused pair has left the buffer
                // alone.
                const std::vector<float> before = pair;
                if (KalixVoice::renderPair (pairA.voice, pairB.voice, pair.data(), c.block))
                    ++paired;
                else
                {
                    EXPECT_EQ (std::memcmp (before.data(), pair.data(), pair.size() * sizeof (float)), 0) << c.name;
                    // After a refusal the voices are rendered singly, in the same order. The
                    // comparison below then also shows that the refused call did not move either
                    // voice on.
                    pairA.voice.render (pair.data(), c.block);
                    pairB.voice.render (pair.data(), c.block);
                }
                // Counts differing blocks, not samples, so a failure reports one number per case
                // and not thousands of lines.
                mismatches += std::memcmp (one.data(), pair.data(), one.size() * sizeof (float)) != 0 ? 1 : 0;
            }
            EXPECT_EQ (mismatches, 0) << c.name << ", key offset " << o.key;
            // The line fade has to refuse every block. For the other cases at least one block must
            // really have been paired, or the test would just compare single rendering with
            // itself.
            const bool lineFade = c.engineModel == 14;
            if (lineFade)
                EXPECT_EQ (paired, 0) << c.name;
            else
                EXPECT_GT (paired, 0) << c.name;
            // Equal output doesn't prove equal state, as a filter value can drift before it is
            // heard. These fields are what the next block would start from.
            EXPECT_EQ (pairA.voice.phase, oneA.voice.phase) << c.name;
            EXPECT_EQ (pairB.voice.readPosition, oneB.voice.readPosition) << c.name;
            EXPECT_EQ (pairB.voice.filter[1].band2, oneB.voice.filter[1].band2) << c.name;
        }
}
// Four voices rendered as a quad, stereo or mono, leave exactly what one after the other leaves: all starting
// together, one starting later in the block, and one with a note-off pending (no quad then; the
// call renders nothing and says so).
TEST (VoiceRendererOutput, QuadsMatchOneVoiceAfterTheOther)
{
    struct Voices
    {
        float keys[4];
        int delays[4];
    };
    // In the second set the third voice starts at sample 300, so there are blocks in which three
    // voices sound and one still waits.
    const Voices sets[] = { { { 0.0f, 5.3f, -7.9f, 12.2f }, { 37, 37, 37, 37 } }, { { 1.0f, -3.6f, 0.0f, 8.4f }, { 0, 0, 300, 0 } } };
    for (const auto& c : rendererCases)
        for (const auto& set : sets)
        {
            std::vector<std::unique_ptr<Rig>> one, quad;
            // Held by pointer because a growing vector moves its elements, and a moved rig would
            // leave its voice pointing at the old place.
            for (int k = 0; k < 4; ++k)
            {
                one.push_back (std::make_unique<Rig> (c, set.keys[k], set.delays[k]));
                quad.push_back (std::make_unique<Rig> (c, set.keys[k], set.delays[k]));
            }
            std::vector<float> oneOut ((size_t) 2 * c.block), quadOut ((size_t) 2 * c.block);
            int quads = 0, mismatches = 0;
            for (int done = 0, b = 0; done < 4800; done += c.block, ++b)
            {
                for (size_t i = 0; i < oneOut.size(); ++i)
                    oneOut[i] = quadOut[i] = (float) ((int) ((i * 7 + (size_t) b) % 13) - 6) * 0.01f;
                // The note-off goes to the third voice, in the second set the one that started
                // late. One pending countdown among the four is enough to rule out the quad for
                // this block.
                if (done >= 2000 && done < 2000 + c.block)
                    for (auto* rigs : { &one, &quad })
                        (*rigs)[2]->voice.releaseCountdown = 1 + c.block / 2;
                if (c.silentLead && done >= 1200 && one[0]->voice.levelFactor == 0.0f)
                    for (auto* rigs : { &one, &quad })
                        for (auto& r : *rigs)
                        {
                            r->voice.levelFactor = 1.0f;
                            r->voice.refreshFromElement();
                        }

                // Adds the voices in order from 0 to 3, the order of sums that the quad must
                // reproduce.
                for (auto& r : one)
                    r->voice.render (oneOut.data(), c.block);
                const std::vector<float> before = quadOut;
                if (KalixVoice::renderQuad (quad[0]->voice, quad[1]->voice, quad[2]->voice, quad[3]->voice, quadOut.data(), c.block))
                    ++quads;
                else
                {
                    EXPECT_EQ (std::memcmp (before.data(), quadOut.data(), quadOut.size() * sizeof (float)), 0) << c.name;
                    // The refused quad must have left its voices where they were, since rendering
                    // them singly from here has to match the reference.
                    for (auto& r : quad)
                        r->voice.render (quadOut.data(), c.block);
                }
                mismatches += std::memcmp (oneOut.data(), quadOut.data(), oneOut.size() * sizeof (float)) != 0 ? 1 : 0;
            }
            EXPECT_EQ (mismatches, 0) << c.name << ", delays " << set.delays[2];
            // Every sample renderer goes in fours (mono voices one per lane), but the line fade.
            const bool quadRenderer = c.engineModel != 14;
            // As with pairs, at least one block must have gone through the quad for the comparison
            // to mean anything.
            if (quadRenderer)
                EXPECT_GT (quads, 0) << c.name;
            else
                EXPECT_EQ (quads, 0) << c.name;
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ (quad[k]->voice.phase, one[k]->voice.phase) << c.name;
                EXPECT_EQ (quad[k]->voice.filter[1].band2, one[k]->voice.filter[1].band2) << c.name;
            }
        }
}

// The synthesis renderers pinned the same way: a voice of each generator form rendered through a
// page change (which refreshes the voice and moves drawbars), a note-off counted down inside a
// block, and the voice's start randomness seeded alike every time.
struct PageSetting
{
    int slot; // 0 ends the list
    float value;
};

struct GeneratorCase
{
    const char* name;
    int type;
    int filterMode; // the filter mode's choice
    int stages;     // as for the sample cases
    int key;
    int block;
    // Entries that a case leaves out are filled with zeros by the language, so their slot is 0 and
    // the render function skips them. A page whose slot number is 0 can't be set through this
    // list.
    PageSetting pages[14];
    // A slot of 0 here means that the case has no page change.
    PageSetting change; // set after 1500 samples
    int expectedCode;
    uint64_t expected;
};

void applyStages (KalixElement& element, int stages)
{
    if (stages == 0)
        return;
    // The values are in the order of the parameters from VoiceClipOn on: the five clipper
    // settings, then five for each equaliser. They equal the ones that Rig sets by name. This
    // relies on the fifteen indices being consecutive, so a parameter inserted among them would
    // shift the rest.
    const float values[15] = { 1.0f, 0.4f, 0.3f, 0.2f, stages == 1 ? 0.0f : (stages == 2 ? 0.3f : 0.9f), 1.0f, 0.3f, 0.7f, 0.2f, 0.5f, 1.0f,
                               0.6f, 0.3f, 0.4f, 0.55f };
    for (int i = 0; i < 15; ++i)
        element.setParameter (ep::VoiceClipOn + i, values[i]);
}

uint64_t renderGeneratorChecksum (const GeneratorCase& c, int& renderCode, double& energy)
{
    using namespace synthtest;
    // Level 0 has waves of 2048 samples, and each level after it halves that. Every wave has its
    // own sawtooth height, and the added sine has one to five cycles, so reading a wrong wave or
    // level changes the output. Wave 100 peaks at about 15000 + 3000, well inside 16 bits. The
    // table and the drawbar set are declared before the rig, so they outlive the voice that reads
    // them.
    const Bytes table = wavetableItem (
        [] (int level, int wave, int i)
        {
            const int length = 1 << (11 - level);
            const double t = (double) (i % length) / length;
            return (int) ((2.0 * t - 1.0) * (6000 + 90 * wave) + 3000.0 * std::sin (2.0 * M_PI * t * (1 + wave % 5)));
        });
    // One to six whole cycles in 256 steps, depending on wheel and pitch class: wheel 3 with pitch
    // class 2 gets 3 + 1 + 2 = 6. Whole cycles let a wave repeat without a jump at its end.
    const Bytes set = drawbarSet (256, 0.01f,
                                  [] (int pitchClass, int wheel, int step)
                                  { return (int) (9000.0 * std::sin (2.0 * M_PI * step * ((wheel % 4) + 1 + pitchClass % 3) / 256.0)); });

    SynthRig rig (c.type);
    rig.element.setParameter (ep::FilterMode, ((float) c.filterMode + 0.05f) / 15.9f);
    rig.element.setParameter (ep::Resonance, 0.45f);
    rig.element.setParameter (ep::Cutoff, 0.55f);
    rig.element.setParameter (ep::FilterEnvDepth, 0.6f);
    rig.element.setParameter (ep::AmpAttack, 0.05f);
    applyStages (rig.element, c.stages);
    // The case's pages are set before the start, so the voice is set up with them from its first
    // sample.
    for (const auto& p : c.pages)
        if (p.slot != 0)
            rig.page (p.slot, p.value);

    // Must stay right before the start, so that the draws begin at the same point however many
    // numbers the setup above has used.
    rig.shared.random.reseed (1);
    rig.start (
        c.key,
        [&] (KalixVoice& v)
        {
            // Each type has its own setup call. The analog voice gets the same wavetable as the
            // wavetable voice, for the cases whose oscillators read tables.
            switch (c.type)
            {
                case KalixElement::drawbarType: v.setupDrawbar (set.data(), &v, 1, 0.0f); break;
                case KalixElement::fmType: v.setupFm(); break;
                case KalixElement::wavetableType: v.setupWavetable (table.data()); break;
                default: v.setupAnalog (table.data()); break;
            }
        },
        100);
    // Set after start() has prepared the voice, so the setup can't overwrite it.
    rig.voice.startDelay = 37;
    renderCode = rig.voice.renderCode;

    // Twice as long as the sample cases: the page change comes at 1500 and the note-off at 6000,
    // which leaves 3600 samples of release.
    const int total = 9600;
    std::vector<float> buffer ((size_t) 2 * c.block);
    uint64_t h = 0xCBF29CE484222325ull;
    bool changed = false, released = false;
    energy = 0.0;
    for (int done = 0, b = 0; done < total; done += c.block, ++b)
    {
        const auto pattern = [b] (size_t i) { return (float) ((int) ((i * 7 + (size_t) b) % 13) - 6) * 0.01f; };
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = pattern (i);
        // Happens once, at the first block that starts at or after sample 1500: for blocks of 512
        // that is sample 1536, for blocks of 7 it is 1505.
        if (done >= 1500 && ! changed && c.change.slot != 0)
        {
            rig.page (c.change.slot, c.change.value);
            ++rig.element.modulationVersion; // as a page edit reaching the voice does
            changed = true;
        }
        if (done >= 6000 && ! released)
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
    }
    // Values from both filter records join the hash, so a filter state that went wrong at the very
    // end of the run is caught too.
    h = mix (h, rig.voice.filter[0].low);
    h = mix (h, rig.voice.filter[1].band2);
    return h;
}

// Short names for the type column below. The switch in the render function tests for the first
// three, and analogType goes to its default branch.
constexpr int drawbarType = KalixElement::drawbarType;
constexpr int fmType = KalixElement::fmType;
constexpr int waveType = KalixElement::wavetableType;
constexpr int analogType = KalixElement::analogType;

// Choice n of an m-way page switch.
constexpr float pick (int n, float m) { return ((float) n + 0.5f) / m; }

// clang-format off
const GeneratorCase generatorCases[] = {
    // Drawbars: two-pole and four-pole outputs, filter off, percussion, click, foldback keys.
    { "drawbar two-pole", drawbarType, 2, 0, 60, 512,
      { { ep::DrawbarFirst, 1.0f }, { ep::DrawbarFirst + 1, 0.5f }, { ep::DrawbarFirst + 2, 1.0f }, { ep::DrawbarFirst + 3, 0.5f }, { ep::DrawbarFirst + 4, 1.0f }, { ep::DrawbarFirst + 5, 0.5f }, { ep::DrawbarFirst + 6, 1.0f }, { ep::DrawbarFirst + 7, 0.5f }, { ep::DrawbarFirst + 8, 1.0f }, { ep::KeyClick, 0.3f } },
      { ep::DrawbarFirst, 0.2f }, 1, 0xd3aab7117aac7f22ull },
    { "drawbar four-pole percussion", drawbarType, 1, 0, 72, 64,
      { { ep::DrawbarFirst, 0.8f }, { ep::DrawbarFirst + 2, 1.0f }, { ep::DrawbarFirst + 5, 0.7f }, { ep::Percussion, 1.0f }, { ep::PercussionLevel, 0.0f }, { ep::PercussionHarmonic, 1.0f }, { ep::KeyClick, 0.6f }, { ep::ClickLength, 0.8f }, { ep::OffClick, 0.5f } },
      { ep::DrawbarFirst + 5, 0.0f }, 1, 0x696c88a8e11b101full },
    { "drawbar filter off high", drawbarType, 0, 0, 110, 333,
      { { ep::DrawbarFirst, 1.0f }, { ep::DrawbarFirst + 1, 1.0f }, { ep::DrawbarFirst + 2, 1.0f }, { ep::DrawbarFirst + 3, 1.0f }, { ep::DrawbarFirst + 4, 1.0f }, { ep::DrawbarFirst + 5, 1.0f }, { ep::DrawbarFirst + 6, 1.0f }, { ep::DrawbarFirst + 7, 1.0f }, { ep::DrawbarFirst + 8, 1.0f }, { ep::Percussion, 1.0f }, { ep::PercussionDecay, 1.0f } },
      { ep::DrawbarFirst + 8, 0.1f }, 1, 0xc927787a03c47c89ull },
    { "drawbar band low key", drawbarType, 3, 0, 40, 7, { { ep::DrawbarFirst + 1, 1.0f }, { ep::DrawbarFirst + 3, 0.6f }, { ep::DrawbarFirst + 7, 0.9f }, { ep::KeyClick, 1.0f } }, { ep::DrawbarFirst + 3, 1.0f }, 1, 0xc268eff7e401c5f5ull },
    // FM.
    { "fm", fmType, 1, 0, 62, 512, { { ep::FmCoarse1, 0.1f }, { ep::FmThruMix, 0.3f }, { ep::FmDepth1, 0.5f }, { ep::FmDepth2, 0.4f } }, { ep::FmDepth1, 0.8f }, 4, 0x33fbc90fcb23a9fdull },
    { "fm carrier stages", fmType, 6, 2, 50, 64, { { ep::FmCoarse1, 0.4f }, { ep::FmDepth1, 0.7f }, { ep::FmDepth2, 0.9f }, { ep::FmCarrier, 0.3f } }, { ep::FmDepth2, 0.2f }, 4, 0xd6c45ad1276e36deull },
    // One wavetable oscillator with each oscillator-2 form.
    { "wave1 saw", waveType, 1, 0, 57, 512, { { ep::WaveSemitones, 0.5f }, { ep::WaveCents, 0.5f }, { ep::Osc3Wave, pick (0, 7.9f) }, { ep::Osc3Mix, 0.4f }, { ep::OscillatorCount, 0.0f } }, { ep::Osc3Mix, 0.7f }, 32, 0xadc747eb12d0b56cull },
    { "wave1 square", waveType, 2, 1, 64, 333, { { ep::WaveSemitones, 0.6f }, { ep::Osc3Wave, pick (1, 7.9f) }, { ep::Osc3Mix, 0.5f }, { ep::WavetableAliasing, 0.3f } }, { ep::WavetableAliasing, 0.0f }, 32, 0x33d8a1e8febd4c3aull },
    { "wave1 flip", waveType, 4, 0, 48, 64, { { ep::Osc3Wave, pick (2, 7.9f) }, { ep::Osc3Mix, 0.5f }, { ep::WavetableOctaves, 0.5f } }, { 0, 0.0f }, 32, 0xc5121ea5fa47082cull },
    { "wave1 saw plus", waveType, 8, 3, 66, 512, { { ep::Osc3Wave, pick (3, 7.9f) }, { ep::Osc3Mix, 0.3f } }, { ep::Osc3Mix, 0.9f }, 32, 0xe8abf714c852ec79ull },
    { "wave1 noise", waveType, 1, 0, 60, 512, { { ep::Osc3Wave, pick (4, 7.9f) }, { ep::Osc3Mix, 0.2f } }, { 0, 0.0f }, 32, 0x12a1034ed8eca5eeull },
    { "wave1 ring noise", waveType, 5, 0, 70, 7, { { ep::Osc3Wave, pick (5, 7.9f) }, { ep::Osc3Mix, 0.6f } }, { 0, 0.0f }, 32, 0x146f19f59d57bb99ull },
    { "wave1 product", waveType, 1, 0, 53, 512, { { ep::Osc3Wave, pick (6, 7.9f) }, { ep::Osc3Mix, 0.5f } }, { 0, 0.0f }, 32, 0x9be123b2f92b412bull },
    // Several wavetable oscillators: counts, voicings, spread, noise forms, stages, complement.
    { "wave9", waveType, 1, 0, 57, 512,
      { { ep::WaveSemitones, 0.5f }, { ep::WaveCents, 0.5f }, { ep::Osc3Mix, 0.2f }, { ep::OscillatorCount, 1.0f }, { ep::Spread, 0.5f }, { ep::Detune, 0.5f }, { ep::RandomPhase, 0.7f } }, { ep::Spread, 0.9f }, 33, 0x78c5a18102bc6fe1ull },
    { "wave9 voicing stages", waveType, 3, 1, 69, 64,
      { { ep::OscillatorCount, 1.0f }, { ep::Spread, 0.3f }, { ep::Detune, 0.8f }, { ep::Focus, 0.6f }, { ep::Voicing, pick (3, 6.9f) }, { ep::Osc3Wave, pick (6, 7.9f) }, { ep::Osc3Mix, 0.4f }, { ep::WavetableOctaves, 0.3f } },
      { ep::Focus, 0.1f }, 33, 0xf4610426b30b6154ull },
    { "wave9 noise complement", waveType, 6, 0, 52, 333,
      { { ep::OscillatorCount, 1.0f }, { ep::Spread, 0.6f }, { ep::Detune, 0.2f }, { ep::Osc3Wave, pick (4, 7.9f) }, { ep::Osc3Mix, 0.3f }, { ep::WavetableAliasing, 0.2f } }, { ep::Detune, 0.9f }, 33, 0x7843c5915938c0e8ull },
    { "wave9 ring noise high", waveType, 1, 2, 96, 512,
      { { ep::OscillatorCount, 1.0f }, { ep::Detune, 1.0f }, { ep::Osc3Wave, pick (5, 7.9f) }, { ep::Osc3Mix, 0.5f }, { ep::Voicing, pick (5, 6.9f) } }, { 0, 0.0f }, 33, 0xef89907d4e874d94ull },
    { "wave5 square", waveType, 2, 0, 45, 7, { { ep::OscillatorCount, 0.6f }, { ep::Spread, 0.4f }, { ep::Detune, 0.6f }, { ep::Osc3Wave, pick (1, 7.9f) }, { ep::Osc3Mix, 0.4f } }, { 0, 0.0f }, 33, 0xd79b01e5cd1f99afull },
    { "wave2", waveType, 1, 0, 64, 512, { { ep::OscillatorCount, 0.2f }, { ep::Detune, 0.7f }, { ep::Osc3Wave, pick (0, 7.9f) }, { ep::Osc3Mix, 0.1f } }, { 0, 0.0f }, 33, 0xf6444c50607522bcull },
    // Analog: voice filter, ladder, dual forms, every oscillator shape, oscillator 3 forms.
    { "analog super-saw", analogType, 1, 0, 57, 512,
      { { ep::Osc2Mix, 0.0f }, { ep::Osc3FilterMod, 0.0f }, { ep::AnalogFilter, 0.0f }, { ep::Osc1Wave, pick (5, 7.9f) }, { ep::Osc1Mix, 0.8f }, { ep::WaveSemitones, 0.5f }, { ep::WaveCents, 0.5f }, { ep::Osc3Mix, 0.5f }, { ep::SubOsc, 0.3f }, { ep::Osc2Wave, pick (2, 7.9f) } },
      { ep::Osc1Mix, 0.5f }, 5, 0xc5f313f0f3fce3dfull },
    { "analog sync saw stages", analogType, 3, 2, 64, 64, { { ep::Osc2Mix, 0.0f }, { ep::Osc3FilterMod, 0.0f }, { ep::Osc1Wave, pick (0, 7.9f) }, { ep::Osc1Mix, 1.0f }, { ep::Osc3Wave, pick (1, 7.9f) }, { ep::Osc3Mix, 0.4f }, { ep::Noise, 0.3f } }, { 0, 0.0f }, 5, 0x0d8d598b73a7ee62ull },
    { "analog ladder super-saw", analogType, 2, 0, 57, 512,
      { { ep::Osc2Mix, 0.0f }, { ep::Osc3FilterMod, 0.0f }, { ep::AnalogFilter, 1.0f }, { ep::Osc1Wave, pick (5, 7.9f) }, { ep::Osc1Mix, 0.8f }, { ep::Osc3Mix, 0.5f }, { ep::SubOsc, 0.3f }, { ep::Osc2Wave, pick (2, 7.9f) } }, { ep::SubOsc, 0.6f }, -2, 0x88537b1f402c61cfull },
    { "analog ladder pulse", analogType, 1, 3, 45, 333, { { ep::Osc2Mix, 0.0f }, { ep::Osc3FilterMod, 0.0f }, { ep::AnalogFilter, 1.0f }, { ep::Osc1Wave, pick (2, 7.9f) }, { ep::Osc1Mix, 1.0f }, { ep::Osc3Wave, pick (2, 7.9f) }, { ep::Osc3Mix, 0.6f }, { ep::Noise, 0.2f } }, { 0, 0.0f }, -2, 0xfbdbb9f3658a0f52ull },
    { "analog ladder sync square", analogType, 8, 0, 76, 7, { { ep::Osc2Mix, 0.0f }, { ep::Osc3FilterMod, 0.0f }, { ep::AnalogFilter, 1.0f }, { ep::Osc1Wave, pick (1, 7.9f) }, { ep::Osc1Mix, 1.0f }, { ep::Osc3Wave, pick (0, 7.9f) }, { ep::Osc3Mix, 0.3f } }, { 0, 0.0f }, -2, 0x8e3cda0a9b21303cull },
    { "analog dual", analogType, 1, 0, 57, 512,
      { { ep::AnalogFilter, 0.0f }, { ep::Osc1Wave, pick (5, 7.9f) }, { ep::Osc1Mix, 0.8f }, { ep::Osc3Mix, 0.5f }, { ep::SubOsc, 0.3f }, { ep::Osc2Mix, 0.6f }, { ep::Osc2Wave, pick (2, 7.9f) } }, { ep::Osc2Mix, 0.3f }, -3, 0x66ef0d9a6b91adecull },
    { "analog dual band alternate", analogType, 3, 1, 62, 64,
      { { ep::AnalogFilter, 1.0f }, { ep::Osc1Wave, pick (3, 7.9f) }, { ep::Osc1Mix, 1.0f }, { ep::Osc2Wave, pick (4, 7.9f) }, { ep::Osc2Mix, 0.5f }, { ep::Osc3FilterMod, 0.5f }, { ep::Osc3Wave, pick (1, 7.9f) }, { ep::Osc3Mix, 0.4f } }, { 0, 0.0f }, -3, 0xd6c48fe40a7a2f6full },
    { "analog dual tables", analogType, 2, 0, 50, 333,
      { { ep::Osc1Wave, pick (6, 7.9f) }, { ep::Osc1Mix, 1.0f }, { ep::Osc2Wave, pick (6, 7.9f) }, { ep::Osc2Mix, 0.7f }, { ep::AnalogWavetable, 0.5f }, { ep::AnalogAliasing, 0.2f }, { ep::Osc3Wave, pick (2, 7.9f) }, { ep::Osc3Mix, 0.5f } }, { 0, 0.0f }, -3, 0x31e0c62376ea10eaull },
    { "analog dual ladder", analogType, 2, 0, 57, 512,
      { { ep::AnalogFilter, 1.0f }, { ep::Osc1Wave, pick (5, 7.9f) }, { ep::Osc1Mix, 0.8f }, { ep::Osc3Mix, 0.5f }, { ep::SubOsc, 0.3f }, { ep::Osc2Mix, 0.6f }, { ep::Osc2Wave, pick (2, 7.9f) } }, { ep::Osc2Mix, 0.2f }, -4, 0xaf097a6b35993cfcull },
    { "analog dual ladder modulated", analogType, 1, 2, 67, 64,
      { { ep::AnalogFilter, 1.0f }, { ep::Osc1Wave, pick (0, 7.9f) }, { ep::Osc1Mix, 1.0f }, { ep::Osc2Wave, pick (3, 7.9f) }, { ep::Osc2Mix, 0.4f }, { ep::Osc3FilterMod, 0.8f }, { ep::Osc3Wave, pick (2, 7.9f) }, { ep::Osc3Mix, 0.5f }, { ep::Osc3Mute, 1.0f } }, { ep::Osc3FilterMod, 0.3f }, -4, 0xad423bb3b1117837ull },
    { "analog dual ladder table", analogType, 8, 0, 43, 7,
      { { ep::AnalogFilter, 1.0f }, { ep::Osc1Wave, pick (4, 7.9f) }, { ep::Osc1Mix, 1.0f }, { ep::Osc2Wave, pick (6, 7.9f) }, { ep::Osc2Mix, 0.5f }, { ep::AnalogWavetable, 0.8f }, { ep::Noise, 0.4f } }, { 0, 0.0f }, -4, 0x0bd5d1e090d486baull },
};
// clang-format on

TEST (VoiceRendererOutput, EveryGeneratorKeepsItsOutputToTheBit)
{
    // The same switch as for the sample renderers, so one run with the variable set prints both
    // tables.
    const bool print = std::getenv ("ORRINVALE_PRINT_RENDER_CHECKSUMS") != nullptr;
    for (const auto& c : generatorCases)
    {
        int code = 0;
        double energy = 0.0;
        const uint64_t h = renderGeneratorChecksum (c, code, energy);
        if (print)
            std::printf ("%-34s code %2d  0x%016llxull  energy %g\n", c.name, code, (unsigned long long) h, energy);
        // These are EXPECT checks, so a failing case doesn't stop the loop and one run reports
        // every renderer that a change has touched.
        EXPECT_EQ (code, c.expectedCode) << c.name;
        EXPECT_TRUE (energy > 1.0e-3 && std::isfinite (energy)) << c.name << ": " << energy;
        EXPECT_EQ (h, c.expected) << c.name;
    }
}
} // namespace
