/*
 * Builds zone records and sample items as raw bytes in memory and plays them through a single
 * voice. A test makes a zone with one helper and an item in PCM or delta form with another, hands
 * both to the rig's start, then calls render for each stretch of output. A rig can be started
 * again: the voice is set up anew, while settings made on its element stay.
 */
#pragma once

#include "engine/ElementParameters.h"
#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "engine/KalixVoice.h"
#include "content/ContentBankFormat.h"

#include <cmath>
#include <cstring>
#include <vector>

// Zone records and sample items written byte by byte, independent of the bank writer's encoder.
namespace voicetest
{
namespace fmt = ContentBankFormat;
using Bytes = std::vector<uint8_t>;

inline Bytes zoneRecord (int32_t length, int32_t loopLength = 0, uint32_t rootWord = 60, float tune = 0.0f, float loopTune = 0.0f,
                         float pan = 0.0f, float gain = 1.0f)
{
    // Fields not written below stay zero.
    Bytes z (fmt::Zone::recordSize, 0);
    fmt::writeI32 (z.data() + fmt::Zone::key, fmt::Zone::makeKey (127, 127));
    fmt::writeU32 (z.data() + fmt::Zone::rootWord, rootWord);
    fmt::writeI32 (z.data() + fmt::Zone::sampleIndex, 1);
    fmt::writeI32 (z.data() + fmt::Zone::length, length);
    fmt::writeI32 (z.data() + fmt::Zone::loopLength, loopLength);
    fmt::writeF32 (z.data() + fmt::Zone::tune, tune);
    fmt::writeF32 (z.data() + fmt::Zone::loopTune, loopTune);
    fmt::writeF32 (z.data() + fmt::Zone::pan, pan);
    fmt::writeF32 (z.data() + fmt::Zone::gain, gain);
    return z;
}

inline Bytes pcm16Item (const std::vector<int16_t>& samples, int channels, int32_t rate)
{
    Bytes b (16, 0);
    // Counts frames, not values: 6 samples in 2 channels give 3. A remainder is dropped from the
    // count, though its bytes are still appended.
    fmt::writeI32 (b.data() + 4, (int32_t) samples.size() / channels);
    fmt::writeI32 (b.data() + 8, rate);
    b[12] = (uint8_t) channels;
    b[13] = 2;
    for (int16_t s : samples)
    {
        // Low byte first, so -2 (0xFFFE) is stored as FE, FF.
        b.push_back ((uint8_t) ((uint16_t) s & 0xFF));
        b.push_back ((uint8_t) ((uint16_t) s >> 8));
    }
    return b;
}

// A state word of the delta table: exponent in the top byte, value code below.
inline uint32_t stateWord (int exponent, float value)
{
    // Offset binary: -1 maps to 0, 0 to 0x200000 and 0.5 to 0x300000.
    const int32_t code = (int32_t) std::lround (value * 2097152.0) + 0x200000;
    // The mask keeps the code out of the exponent byte. Exponent -1 with value 0.5 gives
    // 0xFF300000.
    return ((uint32_t) (uint8_t) (int8_t) exponent << 24) | ((uint32_t) code & 0xFFFFFFu);
}

// A mono delta item: frames = codes.size(), rate 48000; table entry 0 (loop start) and the
// start-point entries given.
inline Bytes deltaItem (const std::vector<uint8_t>& codes, int startExponent, uint32_t loopStartState, int32_t rate = 48000)
{
    const int32_t frames = (int32_t) codes.size();
    // A 16-byte header and a 256-byte table, so the codes begin at byte 272. Only the table's
    // first word is filled in below.
    Bytes b (16 + 256, 0);
    b[0] = b[1] = b[2] = b[3] = 0x40;
    // usable frames = A + B, rate = B + 2A
    const int32_t a = rate - frames;
    // For 100 frames at 48000, A is 47900 and B is -47800: their sum is 100, and B + 2A is 48000.
    // B is negative whenever the frames number less than half the rate.
    const int32_t bb = 2 * frames - rate;
    fmt::writeI32 (b.data() + 4, a);
    fmt::writeI32 (b.data() + 8, bb);
    b[12] = 1;
    b[13] = 1;
    b[14] = (uint8_t) startExponent;
    fmt::writeU32 (b.data() + 16, loopStartState);
    for (uint8_t c : codes)
        b.push_back (c);
    return b;
}

// One sample element and one voice over it, outside an engine.
struct VoiceRig
{
    // Declared before the element, which takes its address on construction.
    EngineSharedState shared;
    KalixElement element { nullptr, nullptr, &shared, 1 };
    KalixVoice voice;
    std::vector<float> buffer = std::vector<float> (2 * 4096);

    VoiceRig()
    {
        element.setSampleRate (48000.0f);
        element.setParameter (ElementParameter::ElementType, 2.05f / 15.9f); // sample element
        element.setParameter (ElementParameter::Mute, 0.0f);
        element.setParameter (ElementParameter::FilterMode, 0.0f); // filter off
        element.setParameter (ElementParameter::AmpAttack, 0.0f);  // instant
        voice.init();
    }

    // The voice gets raw pointers into both vectors, so keep them alive and unresized for as long
    // as it may read them.
    bool start (const Bytes& zone, const Bytes& item, float startAmount = 0.0f)
    {
        voice.init();
        voice.element = &element;
        voice.shared = &shared;
        voice.state = KalixVoice::gateHeld;
        voice.velocityByte = 127;
        voice.noteLevel = 1.0f;
        voice.levelFactor = 1.0f;
        voice.computePeaks();
        // A failure doesn't end the set-up, so check the returned flag before relying on rendered
        // output.
        const bool ok = voice.setupSampleReader (zone.data(), item.data(), startAmount, 48000.0f, 0, 0, 0);
        voice.setupFilterMode (element.pn[ElementParameter::FilterMode]);
        voice.pitchLevel = element.pv[89];
        voice.enterPitchStage (KalixVoice::pitchToLevel2);
        voice.enterFilterStage (KalixVoice::filterAttack);
        voice.ampLevel = 0.0f;
        voice.enterAmpStage (KalixVoice::ampAttack, false);
        voice.modulationVersion = element.modulationVersion;
        voice.refreshFromElement();
        voice.cutoffBase = element.pv[106];
        voice.cutoffEnvelopeAmount = element.pv[110];
        voice.setupExtraStages (48000.0f);
        return ok;
    }

    // Renders into a cleared buffer and returns it.
    const std::vector<float>& render (int n)
    {
        // Each call reuses the one buffer, so copy the result before rendering again if two
        // stretches are to be compared.
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        voice.render (buffer.data(), n);
        return buffer;
    }
};
} // namespace voicetest
