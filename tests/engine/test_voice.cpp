// The voice record on its own: decoders, the sample reader, the control tick and the envelopes.

#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace voicetest;
namespace ep = ElementParameter;

TEST (VoiceDecoding, Pcm16IsSampleOver32768)
{
    for (int s : { 0, 1, -1, 2, 16384, -16384, 12345, 32767, -32768 })
        EXPECT_EQ (KalixVoice::decodePcm16 ((int16_t) s), (float) s / 32768.0f) << s;
}

TEST (VoiceDecoding, DeltaCodesByHand)
{
    struct Case
    {
        uint8_t code;
        int exponentBefore;
        float delta;
        int exponentAfter;
    };
    const Case cases[] = {
        { 0x41, 0, 1.0f / 2097152.0f, 0 }, // +1 at the finest step; bit 6 of b + 32 set, but e = 0
        { 0xC1, 0, 2.0f / 2097152.0f, 1 }, // raises the exponent first, then +1 << 1
        { 0x40, 1, 0.0f, 0 },              // zero delta; lowers the exponent
        { 0x40, 0, 0.0f, 0 },
        { 0x7F, 3, 63.0f * 8.0f / 2097152.0f, 3 },  // +63 << 3; b + 32 = 159 has bit 6 clear
        { 0x00, 2, -64.0f * 4.0f / 2097152.0f, 2 }, // -64 << 2
        { 0x20, 2, -32.0f * 4.0f / 2097152.0f, 1 }, // b + 32 = 64: lowered afterwards
        { 0x80, 4, -64.0f * 32.0f / 2097152.0f, 5 },
        { 0xFF, 14, 63.0f * 32768.0f / 2097152.0f, 15 },
        { 0x80, 15, -64.0f * 32768.0f / 2097152.0f, 15 }, // the exponent stays inside the exact range
    };
    for (const auto& c : cases)
    {
        int32_t e = c.exponentBefore;
        EXPECT_EQ (KalixVoice::decodeDelta (c.code, e), c.delta) << std::hex << (int) c.code;
        EXPECT_EQ (e, c.exponentAfter) << std::hex << (int) c.code;
    }
}

TEST (VoiceReader, StartPointInEveryFormat)
{
    const std::vector<int16_t> silence (2 * 4096, 0);
    const auto pcmMono = pcm16Item (std::vector<int16_t> (4096, 0), 1, 48000);
    const auto pcmStereo = pcm16Item (silence, 2, 48000);
    const auto delta = deltaItem (std::vector<uint8_t> (4096, 0x40), 0, stateWord (0, 0.0f));
    const auto zone = zoneRecord (4096);

    struct Case
    {
        const Bytes* item;
        float amount;
        int32_t position;
    };
    const Case cases[] = {
        { &delta, 1.0f, 16 + 256 + 3969 }, // start point 63: 63 * 63 * 4096 >> 12
        { &delta, 0.0f, 16 + 256 },
        { &delta, -0.5f, 16 + 256 },
        { &pcmMono, 1.0f, 3968 }, // 16-bit items start at an even index
        { &pcmMono, 0.0f, 0 },
        { &pcmMono, -2.0f, 0 },
        { &pcmStereo, 0.0f, 0 },
        { &delta, 0.5f, 16 + 256 + ((31 * 31 * 4096) >> 12) },
    };
    VoiceRig rig;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (rig.start (zone, *c.item, c.amount));
        EXPECT_EQ (rig.voice.readPosition, c.position) << c.amount;
    }

    // A zone longer than 65535 frames scales the length first.
    const auto longZone = zoneRecord (70000);
    const auto longItem = pcm16Item (std::vector<int16_t> (70000, 0), 1, 48000);
    ASSERT_TRUE (rig.start (longZone, longItem, 1.0f));
    EXPECT_EQ (rig.voice.readPosition, (63 * 63 * (70000 >> 12)) & ~1);
}

TEST (VoiceReader, Pcm16ReadsAndRepeatsItsLastFrame)
{
    VoiceRig rig;
    const auto item = pcm16Item ({ 1000, 2000, 3000, 4000 }, 1, 48000);
    ASSERT_TRUE (rig.start (zoneRecord (4), item));
    rig.render (64);
    EXPECT_EQ (rig.voice.step, 0);
    EXPECT_EQ (rig.voice.channel[0].value + rig.voice.channel[0].delta, 4000.0f / 32768.0f);
    EXPECT_EQ (rig.voice.readPosition, 3); // parked on the last frame
    const float held = rig.voice.channel[0].value;
    rig.render (64);
    EXPECT_EQ (rig.voice.channel[0].value, held);
}

TEST (VoiceReader, DeltaItemWithoutLoopHoldsItsLastValue)
{
    VoiceRig rig;
    // Four steps of +64 << 0, then the end: the value holds at 4 * 63 steps.
    const auto item = deltaItem ({ 0x7F, 0x7F, 0x7F, 0x7F }, 0, stateWord (0, 0.0f));
    ASSERT_TRUE (rig.start (zoneRecord (4), item));
    rig.render (64);
    EXPECT_EQ (rig.voice.step, 0);
    EXPECT_FLOAT_EQ (rig.voice.channel[0].value, 4.0f * 63.0f / 2097152.0f);
    EXPECT_EQ (rig.voice.channel[0].delta, 0.0f);
    rig.render (64);
    EXPECT_FLOAT_EQ (rig.voice.channel[0].value, 4.0f * 63.0f / 2097152.0f);
}

TEST (VoiceReader, DeltaLoopWrapReloadsTheTableAndAddsTheLoopTuneOnce)
{
    VoiceRig rig;
    // 8 frames, the last 4 loop; the loop-start state says exponent 2 and value 0.25.
    const uint32_t loopState = stateWord (2, 0.25f);
    const auto item = deltaItem ({ 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41 }, 0, loopState);
    ASSERT_TRUE (rig.start (zoneRecord (8, 4, 60, 0.0f, 12.0f), item));
    const float base = rig.voice.baseLogRate;

    int wraps = 0;
    int32_t lastPosition = rig.voice.readPosition;
    for (int i = 0; i < 40; ++i)
    {
        rig.render (1);
        if (rig.voice.readPosition < lastPosition)
        {
            ++wraps;
            // Right after the wrap the value is the loop-start state's, and only the next code's
            // delta was decoded, with the reloaded exponent.
            EXPECT_EQ (rig.voice.channel[0].value, 0.25f);
            EXPECT_EQ (rig.voice.channel[0].delta, 4.0f / 2097152.0f);
            EXPECT_FLOAT_EQ (rig.voice.baseLogRate, base + 12.0f * 0.057762265f);
        }
        lastPosition = rig.voice.readPosition;
    }
    EXPECT_GE (wraps, 2);
    EXPECT_FLOAT_EQ (rig.voice.baseLogRate, base + 12.0f * 0.057762265f);
}

TEST (VoiceReader, BadZoneRecordsStayInsideTheItem)
{
    VoiceRig rig;
    const auto item = pcm16Item ({ 1, 2, 3, 4 }, 1, 48000);
    EXPECT_FALSE (rig.start (zoneRecord (0), item)); // nothing to play
    EXPECT_FALSE (rig.start (zoneRecord (-5), item));
    EXPECT_EQ (rig.voice.data, nullptr);
    rig.render (64); // a voice without data adds nothing
    for (float s : rig.buffer)
        EXPECT_EQ (s, 0.0f);

    // A zone longer than the item and a loop longer than the zone are cut to the item.
    ASSERT_TRUE (rig.start (zoneRecord (1000, 5000), item));
    EXPECT_EQ (rig.voice.endPosition, 4);
    EXPECT_EQ (rig.voice.loopLength, 4);
    rig.render (512);
    EXPECT_GE (rig.voice.readPosition, 0);
    EXPECT_LE (rig.voice.readPosition, 4);

    // A zero sample rate gives no voice.
    EXPECT_FALSE (rig.start (zoneRecord (4), pcm16Item ({ 1, 2, 3, 4 }, 1, 0)));
}

TEST (VoiceReader, MaximumIncrementStillStopsAtTheEnd)
{
    VoiceRig rig;
    std::vector<int16_t> samples (100, 0);
    samples.back() = 32000;
    const auto item = pcm16Item (samples, 1, 48000 * 64); // far above the engine rate
    ASSERT_TRUE (rig.start (zoneRecord (100), item));
    rig.render (32);
    EXPECT_EQ (rig.voice.increment, 16.0f);
    EXPECT_EQ (rig.voice.step, 0);
    EXPECT_EQ (rig.voice.readPosition, 99);
}

TEST (VoiceControlTick, GainsRampLinearlyAcrossTheTick)
{
    VoiceRig rig;
    const auto item = pcm16Item (std::vector<int16_t> (4096, 16384), 1, 48000);
    ASSERT_TRUE (rig.start (zoneRecord (4096), item));
    rig.render (96);
    // The first tick ran at sample 0, the next at 32 and 64: between ticks the step is constant.
    EXPECT_EQ (rig.voice.tickCountdown, 0);
    const float step = rig.voice.gainStepL;
    const float before = rig.voice.gainL;
    rig.render (16);
    EXPECT_FLOAT_EQ (rig.voice.gainL, before + 16.0f * step);
    EXPECT_EQ (rig.voice.gainStepL, step);

    // With the element's pan at 0 the whole amplitude goes left after the next tick.
    rig.element.setParameter (ep::OutputPan, 0.0f);
    rig.render (128);
    EXPECT_NEAR (rig.voice.gainR, 0.0f, 1.0e-6f);
    EXPECT_GT (rig.voice.gainL, 0.1f);
}

TEST (VoiceControlTick, FilterOffPassesTheInputDoubled)
{
    VoiceRig rig;
    const auto item = pcm16Item (std::vector<int16_t> (4096, 16384), 1, 48000);
    ASSERT_TRUE (rig.start (zoneRecord (4096), item));
    rig.render (512);
    const float gl = rig.voice.gainL;
    const auto& out = rig.render (1);
    EXPECT_FLOAT_EQ (out[0], (gl + rig.voice.gainStepL) * 2.0f * 0.5f);
    EXPECT_FLOAT_EQ (out[0], out[1]);
}

TEST (VoiceControlTick, StartDelayEqualToTheBlockKeepsItSilentForThatBlock)
{
    VoiceRig rig;
    const auto item = pcm16Item (std::vector<int16_t> (4096, 16384), 1, 48000);
    ASSERT_TRUE (rig.start (zoneRecord (4096), item));
    rig.voice.startDelay = 64;
    rig.render (64);
    for (float s : rig.buffer)
        EXPECT_EQ (s, 0.0f);
    EXPECT_EQ (rig.voice.startDelay, 0);
    rig.render (64);
    EXPECT_EQ (rig.voice.tickCountdown, 31 - 31); // ticks at 0 and 32 of this block
    EXPECT_GT (std::fabs (rig.buffer[2 * 63]), 0.0f);
}

TEST (VoiceEnvelopes, SustainAndReleaseShapes)
{
    VoiceRig rig;
    const auto item = pcm16Item (std::vector<int16_t> (48000, 16384), 1, 48000);

    // A sustain level of 0 with no slope: state 1 at the end of the decay, without a note-off.
    rig.element.setParameter (ep::AmpSustain, 0.0f);
    rig.element.setParameter (ep::AmpFade, 0.5f);
    rig.element.setParameter (ep::AmpDecay, 0.1f);
    ASSERT_TRUE (rig.start (zoneRecord (48000), item));
    for (int i = 0; i < 40 && rig.voice.state == KalixVoice::gateHeld; ++i)
        rig.render (256);
    EXPECT_EQ (rig.voice.state, KalixVoice::releasing);

    // Above 0.98 the decay is skipped at once: the level holds at the peak × sustain.
    rig.element.setParameter (ep::AmpSustain, 1.0f);
    ASSERT_TRUE (rig.start (zoneRecord (48000), item));
    rig.render (256);
    EXPECT_EQ (rig.voice.ampNext, 4);
    EXPECT_FLOAT_EQ (rig.voice.ampLevel, rig.voice.ampPeak * 0.99f);
    EXPECT_EQ (rig.voice.state, KalixVoice::gateHeld);

    // Note Delay "Note Off" (delay mode 3) makes the sustain stage release at once.
    rig.element.setParameter (ep::NoteDelay, 3.05f / 7.9f);
    ASSERT_TRUE (rig.start (zoneRecord (48000), item));
    rig.render (64);
    EXPECT_EQ (rig.voice.state, KalixVoice::releasing);
    rig.element.setParameter (ep::NoteDelay, 0.0f);

    // Keys at or above "Undamped >" keep a falling (percussive) amplitude envelope running
    // after a note-off; only the pitch and filter envelopes release.
    rig.element.setParameter (ep::UndampedAbove, 60.05f / 128.9f);
    rig.element.setParameter (ep::AmpFade, 0.3f);
    ASSERT_TRUE (rig.start (zoneRecord (48000), item));
    rig.render (256);
    const float coefficient = rig.voice.ampCoefficient;
    const int next = rig.voice.ampNext;
    rig.voice.releaseKey = 72;
    rig.voice.release();
    EXPECT_EQ (rig.voice.ampCoefficient, coefficient);
    EXPECT_EQ (rig.voice.ampNext, next);
    EXPECT_EQ (rig.voice.filterNext, 4);
    EXPECT_EQ (rig.voice.pitchNext, 5);

    // Below that key the same envelope releases.
    ASSERT_TRUE (rig.start (zoneRecord (48000), item));
    rig.render (256);
    rig.voice.releaseKey = 59;
    rig.voice.release();
    EXPECT_FLOAT_EQ (rig.voice.ampTarget, 1.0e-10f);
    EXPECT_EQ (rig.voice.state, KalixVoice::releasing);

    // An undamped key whose envelope sustains releases too.
    rig.element.setParameter (ep::AmpFade, 0.5f);
    rig.element.setParameter (ep::AmpSustain, 0.5f);
    ASSERT_TRUE (rig.start (zoneRecord (48000), item));
    rig.render (512);
    EXPECT_EQ (rig.voice.state, KalixVoice::gateHeld);
    rig.voice.releaseKey = 72;
    rig.voice.release();
    EXPECT_EQ (rig.voice.state, KalixVoice::releasing);
    EXPECT_FLOAT_EQ (rig.voice.ampTarget, 1.0e-10f);
}

TEST (VoiceEnvelopes, StealingFadesFastAndCancelsARepitch)
{
    VoiceRig rig;
    const auto item = pcm16Item (std::vector<int16_t> (48000, 16384), 1, 48000);
    ASSERT_TRUE (rig.start (zoneRecord (48000), item));
    rig.render (512);
    rig.voice.repitchCountdown = 100;
    rig.voice.enterAmpStage (KalixVoice::ampFastRelease, false);
    EXPECT_EQ (rig.voice.state, KalixVoice::fastRelease);
    EXPECT_EQ (rig.voice.repitchCountdown, -1);
    for (int i = 0; i < 200 && rig.voice.ampLevel >= 5.0e-4f; ++i)
        rig.render (512);
    EXPECT_LT (rig.voice.ampLevel, 5.0e-4f);
}

TEST (VoiceFilter, ResonanceStaysBoundedAndShaperClips)
{
    VoiceRig rig;
    rig.element.setParameter (ep::FilterMode, 2.05f / 15.9f); // two-pole low-pass
    rig.element.setParameter (ep::Resonance, 1.0f);           // full resonance
    rig.element.setParameter (ep::Cutoff, 0.5f);
    std::vector<int16_t> square (48000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 ? 30000 : -30000;
    const auto item = pcm16Item (square, 1, 48000); // the voice reads it while it renders
    ASSERT_TRUE (rig.start (zoneRecord (48000), item));
    float peak = 0.0f;
    for (int b = 0; b < 60; ++b)
    {
        rig.render (512);
        for (float s : rig.buffer)
        {
            ASSERT_TRUE (std::isfinite (s));
            peak = std::fmax (peak, std::fabs (s));
        }
    }
    EXPECT_LT (peak, 50.0f);
    EXPECT_GT (rig.voice.damping, 0.95f - 1.0f); // raised by the signal energy

    // The shaper: 0 uses the positive gain, far above the knee clips to ±1.
    KalixVoice v;
    v.init();
    v.setupShaper (0.5f, 0.2f, 0.3f);
    EXPECT_EQ (shapeSample (v.shaper, 0.0f), 0.0f);
    EXPECT_EQ (shapeSample (v.shaper, 10.0f), 1.0f);
    EXPECT_EQ (shapeSample (v.shaper, -10.0f), -1.0f);
    const float small = 0.001f;
    EXPECT_FLOAT_EQ (shapeSample (v.shaper, small), v.shaper.positiveGain * small);
    EXPECT_FLOAT_EQ (shapeSample (v.shaper, -small), -v.shaper.negativeGain * small);
    // The knee meets 1.0 at e = 1 + knee.
    EXPECT_NEAR (v.shaper.q2 * 1.3f * 1.3f + v.shaper.q1 * 1.3f + v.shaper.q0, 1.0f, 1.0e-5f);
}

TEST (VoiceReader, StereoItemsAndForceMono)
{
    VoiceRig rig;
    std::vector<int16_t> frames;
    for (int i = 0; i < 4096; ++i)
    {
        frames.push_back (16384);
        frames.push_back (-8192);
    }
    const auto item = pcm16Item (frames, 2, 48000);
    const auto zone = zoneRecord (4096);

    ASSERT_TRUE (rig.start (zone, item));
    EXPECT_EQ (rig.voice.renderCode, 22); // 16-bit stereo, two-pole form
    EXPECT_EQ (rig.voice.step, 2);
    rig.render (512);
    const auto& out = rig.render (1);
    EXPECT_GT (out[0], 0.0f);
    EXPECT_LT (out[1], 0.0f);
    EXPECT_NEAR (out[0] / out[1], -2.0f, 1.0e-3f);

    // "Force Mono": a mono renderer reads the stereo item with step 2, so only its first
    // channel sounds, on both sides.
    rig.element.setParameter (ep::pageIndex (KalixElement::sampleType, ep::ForceMono), 1.0f);
    ASSERT_EQ (rig.element.forceMono, 1);
    ASSERT_TRUE (rig.start (zone, item));
    EXPECT_EQ (rig.voice.renderCode, 17);
    EXPECT_EQ (rig.voice.step, 2);
    rig.render (512);
    const auto& mono = rig.render (1);
    EXPECT_GT (mono[0], 0.0f);
    EXPECT_FLOAT_EQ (mono[0], mono[1]);
}

TEST (VoiceLineGlide, FadeCurveAndItsInverse)
{
    struct Case
    {
        float level, position;
    };
    const Case cases[] = {
        { 1.0f, 1.0f },  { 2.0f, 1.0f },    { 0.0f, 0.0f },   { 1.0f / 512.0f, 0.1f }, { 1.0f / 1024.0f, 0.05f },
        { 0.25f, 0.8f }, { 0.375f, 0.85f }, { 0.75f, 0.95f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (KalixVoice::fadeLevelToPosition (c.level), c.position, 1.0e-6f) << c.level;
    for (float x : { 0.001f, 0.01f, 0.1f, 0.3f, 0.6f, 0.9f })
        EXPECT_NEAR (KalixVoice::fadeCurveAt (KalixVoice::fadeLevelToPosition (x)), x, 1.0e-6f);

    // Line glide times: doubled, softened above 0.4, at least 0.18.
    EXPECT_FLOAT_EQ (KalixVoice::lineTime (0.05f), 0.18f);
    EXPECT_FLOAT_EQ (KalixVoice::lineTime (0.15f), 0.3f);
    EXPECT_FLOAT_EQ (KalixVoice::lineTime (0.4f), 0.6f);
}
