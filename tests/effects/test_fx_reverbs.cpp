/*
 * Checks eight reverb effects against delay lengths, feedback values and texts worked out by hand.
 * The helper make builds an effect with its owner, tempo and rate in place before any parameter
 * arrives, and impulseResponse turns it into a buffer in which an arrival time can be read as a
 * frame number. Many tests then compare two runs of freshly built effects, so that a single
 * setting accounts for the difference. Others watch state that changes with processed time, such
 * as the silence flag, the room size and the reverse length.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_HallReverb.h"
#include "effects/FX_Reverb.h"
#include "effects/FX_ReverseReverb.h"
#include "effects/FX_RoomReverb.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// Builds an effect with owner, tempo and sample rate set before the parameters, so a parameter
// that sets a length in frames already finds the final rate. The tempo is 120 bpm, or 2 / rate
// beats per frame. Settings are applied in the order listed, and positions left out keep their
// defaults.
template <typename Effect>
std::unique_ptr<Effect> make (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f, int owner = 0)
{
    auto fx = std::make_unique<Effect>();
    fx->ownerModel = owner;
    fx->setTempo (120.0f, 2.0f / rate);
    fx->setSampleRate (rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    return fx;
}

// An impulse of height 1 on the left channel at frame 0, processed in blocks of 256.
std::vector<float> impulseResponse (KFX& fx, int frames)
{
    std::vector<float> buffer ((size_t) frames * 2, 0.0f);
    buffer[0] = 1.0f;
    for (int start = 0; start < frames; start += 256)
    {
        // The last block may be shorter: 6000 frames are 23 blocks of 256 and one of 112.
        const int n = std::min (256, frames - start);
        // Cleared for each block, so the effect is told that the input sounds even after the
        // impulse has passed and the input is all zeros.
        char silent = 0;
        fx.process (buffer.data() + 2 * start, n, 0.0, &silent);
    }
    return buffer;
}

// Adds both channels, so that an arrival on either side counts. Returns a frame number, not a
// buffer index, and -1 if nothing exceeds the threshold, which cannot match an expected arrival.
int firstFrameAbove (const std::vector<float>& b, float threshold)
{
    for (size_t i = 0; i < b.size() / 2; ++i)
        if (std::fabs (b[2 * i]) + std::fabs (b[2 * i + 1]) > threshold)
            return (int) i;
    return -1;
}

TEST (Reverbs, OwnNamesAreAnsweredForIndexMinusOne)
{
    const std::pair<unsigned, const char*> cases[] = {
        { EffectIndex::Reverb, "Reverb" },
        { EffectIndex::HallReverb, "Hall Reverb" },
        { EffectIndex::PlateReverb, "Plate Reverb" },
        { EffectIndex::RoomReverb, "Tamsverb" },
        { EffectIndex::ReverseReverb, "Reverse Reverb" },
        { EffectIndex::NonLinearReverb, "Non-Linear Reverb" },
        { EffectIndex::VoRuda, "VoRuda" },
        { EffectIndex::ChorusAndReverb, "Cho+Rev" },
    };
    for (auto [index, expected] : cases)
    {
        std::unique_ptr<KFX> fx (createEffect (index, nullptr, 3));
        ASSERT_NE (fx, nullptr) << index;
        // The third factory argument has to arrive as the owner, which some reverbs use to decide
        // whether the dry signal is kept.
        EXPECT_EQ (fx->ownerModel, 3);
        EXPECT_EQ (name (*fx, -1), expected);
    }
}

TEST (Reverb, TimeSetsFeedbackAndReadsAndParsesSeconds)
{
    auto reverb = make<KFX_Reverb> ({});
    auto voruda = make<KFX_VoRuda> ({});
    struct Case
    {
        float v, feedback;
        const char* text;
    };
    // The feedback points lie on 0.16 + 0.5 · (1 - (1 - v)²): at 0.5 that is 0.16 + 0.375 = 0.535.
    // The times fit 0.5 + 9.5 · v³, which at 0.5 gives 1.6875 s.
    for (auto c : { Case { 0.0f, 0.16f, "0.50 s" }, Case { 1.0f, 0.66f, "10.00 s" }, Case { 0.5f, 0.535f, "1.69 s" } })
    {
        reverb->setParameter (reverbTime, c.v);
        voruda->setParameter (voRudaTime, c.v);
        EXPECT_NEAR (reverb->getFeedback(), c.feedback, 1e-6f) << c.v;
        EXPECT_NEAR (voruda->getFeedback(), c.feedback, 1e-6f) << c.v;
        EXPECT_EQ (text (*reverb, reverbTime), c.text);
        EXPECT_EQ (text (*voruda, voRudaTime), c.text);
    }
    for (KFX* fx : { (KFX*) reverb.get(), (KFX*) voruda.get() })
    {
        EXPECT_FLOAT_EQ (fx->parseParameterText (2, "10"), 1.0f);
        EXPECT_FLOAT_EQ (fx->parseParameterText (2, "0.5"), 0.0f);
        // Times beyond the range end at its limit, and text without a number gives the lowest
        // setting.
        EXPECT_FLOAT_EQ (fx->parseParameterText (2, "99 s"), 1.0f);
        EXPECT_FLOAT_EQ (fx->parseParameterText (2, "long"), 0.0f);
        // The text was rounded to two decimals, so it cannot give back exactly 0.5; hence the
        // wider tolerance.
        EXPECT_NEAR (fx->parseParameterText (2, "1.69"), 0.5f, 0.002f);
    }
    EXPECT_EQ (name (*reverb, reverbLowEq), "Low EQ");
    EXPECT_EQ (name (*voruda, voRudaPreDelay), "Pre Delay");
    EXPECT_EQ (name (*voruda, voRudaSize), "Size");
    EXPECT_EQ (text (*reverb, reverbHighEq, 0.0f), "100 %");
}

TEST (Reverb, OwnerModelSevenDropsTheDrySignal)
{
    for (bool voruda : { false, true })
    {
        // Returns the base class, so the same checks serve both reverbs; mix is parameter 0 in
        // each.
        auto build = [&] (int owner, float mix) -> std::unique_ptr<KFX>
        {
            if (voruda)
                return make<KFX_VoRuda> ({ { 0, mix } }, 48000.0f, owner);
            return make<KFX_Reverb> ({ { 0, mix } }, 48000.0f, owner);
        };
        const auto in = fxtest::testSignal (6000, 48000.0f);

        // Mix 0 for another owner passes the input unchanged.
        auto plain = build (3, 0.0f);
        auto out = in;
        fxtest::run (*plain, out);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], in[i]) << i;

        // Owner 7 keeps only the wet part: at mix 0.5 it is the other owner's output less 0.75 × input.
        auto other = build (3, 0.5f);
        auto seven = build (7, 0.5f);
        auto a = in, b = in;
        fxtest::run (*other, a);
        fxtest::run (*seven, b);
        // Works only because both effects are new and get the same input: their wet parts are then
        // equal and cancel, leaving the dry share at mix 0.5, which is 1 - 0.5² = 0.75.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (b[i], a[i] - 0.75f * in[i], 1e-5f) << voruda << " " << i;

        // ... and with mix 0 it is silent.
        auto quiet = build (7, 0.0f);
        auto c = in;
        fxtest::run (*quiet, c);
        for (float x : c)
            ASSERT_EQ (x, 0.0f);
    }
}

TEST (VoRuda, NoDiffusionMakesThePreDelayAndDiffusersPlainDelays)
{
    // 48 kHz: m0 = floor(0.05209 · 48000) = 2500; pre-delay 0.5 gives T = 0.75 · 2500 = 1875, and
    // the stages span 1875 + int(1370.44) + int(702.62) + int(529.36) = 4476 frames.
    auto fx = make<KFX_VoRuda> ({ { 0, 1.0f }, { 3, 0.5f }, { 5, 0.0f }, { 6, 1.0f }, { 8, 0.0f } });
    // Each stage length is cut to a whole number before adding: 1875 + 1370 + 702 + 529 = 4476.
    EXPECT_EQ (fx->getDiffuserSpan(), 4476);
    const auto out = impulseResponse (*fx, 6000);
    // With plain delays the click stays in one piece and first appears after the whole span; the
    // frame before it must still be silent.
    EXPECT_EQ (firstFrameAbove (out, 1e-3f), 4476);
    EXPECT_LT (std::fabs (out[2 * 4475]) + std::fabs (out[2 * 4475 + 1]), 1e-6f);
}

TEST (Reverb, TailClearsTheSilenceFlagOnlyWhileAudible)
{
    auto fx = make<KFX_Reverb> ({ { 0, 0.6f }, { 2, 0.3f } });
    auto loud = fxtest::testSignal (4096, 48000.0f);
    fxtest::run (*fx, loud);

    // Right after sound the silent input still rings: the flag is cleared.
    std::vector<float> quiet (512, 0.0f);
    // The return value is the silence flag after processing: false means the effect cleared it
    // because it still sounds.
    EXPECT_FALSE (fxtest::run (*fx, quiet, true));

    // Once the ring has died away the flag stays set although the tail counter has not run out.
    bool stillSounding = true;
    // Stops at the first block that leaves the flag set. The cap of 2000 blocks of 256 frames,
    // about 10.7 s, keeps a reverb that never dies away from hanging the test.
    for (int block = 0; block < 2000 && stillSounding; ++block)
    {
        // The effect writes its ring into this buffer, so without clearing it the tail would be
        // fed back in as new input.
        std::fill (quiet.begin(), quiet.end(), 0.0f);
        stillSounding = ! fxtest::run (*fx, quiet, true);
    }
    EXPECT_FALSE (stillSounding);
    // Shows that the level ended the tail and not the counter, which is still above zero.
    EXPECT_GT (fx->tailCounter, 0);
}

TEST (HallReverb, TimeChangesOnlyTheCombFeedback)
{
    auto fx = make<KFX_HallRev> ({ { 2, 0.0f } });
    EXPECT_NEAR (fx->getCombFeedback(), -0.58f, 1e-6f);
    // The method fills an array of six lengths owned by the caller. One set is taken at each end
    // of the time range to show that the lines themselves do not move.
    int atZero[6], atOne[6];
    fx->getLineLengths (atZero);
    fx->setParameter (hallReverbTime, 1.0f);
    EXPECT_NEAR (fx->getCombFeedback(), -0.98f, 1e-6f);
    fx->getLineLengths (atOne);

    // G = 0.09 · 48000 = 4320 and the running products 3987.8, 3766.1, 3378.5, 3101.5, 2769.3.
    const int expected[6] = { 4320, 3987, 3766, 3378, 3101, 2769 };
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ (atZero[k], expected[k]) << k;
        EXPECT_EQ (atOne[k], expected[k]) << k;
    }
    EXPECT_EQ (text (*fx, hallReverbPreDelay, 1.0f), "400 ms");
    // The pre-delay grows with the square of the setting: 400 · 0.5² = 100 ms, so parsing has to
    // take the root.
    EXPECT_NEAR (fx->parseParameterText (hallReverbPreDelay, "100"), 0.5f, 1e-6f);
    EXPECT_EQ (name (*fx, hallReverbHighEq), "Hi EQ");
}

TEST (HallReverb, PreDelayWrapsByTheWholeInputBuffer)
{
    // Pre-delay 1 at 48 kHz: P = int(48000 · 0.399) = 19152 frames, in an input buffer of
    // 4 · 4800 = 19200, so almost every tap wraps. The wet signal starts exactly P frames after an
    // impulse wherever the write position stands.
    for (int lead : { 0, 1, 47, 19199, 30000 })
    {
        auto fx = make<KFX_HallRev> ({ { 0, 1.0f }, { 3, 1.0f }, { 6, 0.0f } });
        EXPECT_EQ (fx->getPreDelay(), 19152);
        EXPECT_EQ (fx->getInputLength(), 19200);
        // Holds lead + 1 frames, so that there is a frame to run even for lead 0. A lead of 19199
        // makes exactly one lap of the input buffer, and 30000 stops in the middle of the second.
        std::vector<float> silence ((size_t) lead * 2 + 2, 0.0f);
        fxtest::run (*fx, silence);
        const auto out = impulseResponse (*fx, 20000);
        EXPECT_EQ (firstFrameAbove (out, 1e-4f), 19152) << lead;
    }
}

TEST (PlateReverb, DiffuserHasABufferLongEnoughForItsSpan)
{
    // l = 0.39 · 4320 = 1684.8: stages 631 + 475 + 1231 + 252 + 1330 + 1684 = 5603 frames, more
    // than the 4800 of the line buffers.
    auto fx = make<KFX_PlateRev> ({});
    EXPECT_EQ (fx->getDiffuserSpan(), 5603);
    // Strictly greater, because a circular buffer needs one frame more than its longest delay; at
    // equal length the oldest frame would be the one being written.
    EXPECT_GT (fx->getDiffuserLength(), 5603);

    fx->setParameter (plateReverbTime, 0.0f);
    EXPECT_NEAR (fx->getFeedback(), 0.16f, 1e-6f);
    fx->setParameter (plateReverbTime, 1.0f);
    EXPECT_NEAR (fx->getFeedback(), 0.66f, 1e-6f);

    fx->setParameter (plateReverbMix, 1.0f);
    const auto out = impulseResponse (*fx, 24000);
    EXPECT_TRUE (fxtest::allFinite (out));
    // Frame 12000 is a quarter of a second in and well past the diffuser's 5603 frames, so sound
    // here must come from the feedback loop.
    EXPECT_GT (std::fabs (out[2 * 12000]) + std::fabs (out[2 * 12000 + 1]), 1e-6f) << "still ringing";
}

TEST (ChorusReverb, ChoRevBalanceSplitsMixBetweenChorusAndReverb)
{
    auto fx = make<KFX_ChoRev> ({ { 0, 1.0f }, { 4, 0.0f } });
    EXPECT_FLOAT_EQ (fx->getChorusAmount(), 1.0f);
    EXPECT_FLOAT_EQ (fx->getReverbMix(), 0.0f);

    // Full chorus, no dry: a steady input of 0.25 per side comes out as 0.5 · (0.25 + 0.25).
    std::vector<float> dc (2 * 4800, 0.25f);
    fxtest::run (*fx, dc);
    std::vector<float> more (2 * 512, 0.25f);
    fxtest::run (*fx, more);
    for (float x : more)
        ASSERT_NEAR (x, 0.25f, 1e-5f);

    fx->setParameter (chorusAndReverbBalance, 1.0f);
    EXPECT_FLOAT_EQ (fx->getChorusAmount(), 0.0f);
    EXPECT_FLOAT_EQ (fx->getReverbMix(), 1.0f);
    // The reverb's mix is the overall mix times its share of the balance, here 0.4 · 1.
    fx->setParameter (chorusAndReverbMix, 0.4f);
    EXPECT_FLOAT_EQ (fx->getReverbMix(), 0.4f);

    // Positions 5 to 9 reach the inner reverb's 2 to 6.
    fx->setParameter (chorusAndReverbReverbTime, 1.0f);
    // The same comb feedback as the hall reverb at time 1, which shows that the outer position
    // reached the inner time parameter.
    EXPECT_NEAR (fx->getReverb().getCombFeedback(), -0.98f, 1e-6f);
    EXPECT_EQ (name (*fx, chorusAndReverbBalance), "Cho<>Rev");
    EXPECT_EQ (text (*fx, chorusAndReverbReverbTime), "10.00 s");
}

TEST (ChorusReverb, ReadIncrementsNeverExceedZero)
{
    for (float rate : { 8000.0f, 44100.0f, 96000.0f })
        for (float speed : { 0.0f, 0.5f, 1.0f })
        {
            auto fx = make<KFX_ChoRev> ({ { 0, 0.7f }, { 2, speed }, { 3, 1.0f } }, rate);
            for (int block = 0; block < 200; ++block)
            {
                // 97 is prime, so the block ends fall at shifting points of a regular control
                // interval instead of lining up with it.
                auto b = fxtest::testSignal (97, rate);
                fxtest::run (*fx, b);
                // The increments are read after each block and must be zero or negative at all
                // nine pairs of rate and speed.
                ASSERT_LE (fx->getLeftIncrement(), 0.0f);
                ASSERT_LE (fx->getRightIncrement(), 0.0f);
                ASSERT_TRUE (fxtest::allFinite (b));
            }
        }
}

TEST (RoomReverb, ShapeWeighsThirdStageTapsAgainstChainOutputs)
{
    const auto in = fxtest::testSignal (8000, 48000.0f);
    // Builds a new effect for each call, so the five results start from the same empty state and
    // differ only in shape and damping.
    auto wetOf = [&] (float shape, float damping)
    {
        // Time 0: the chains do not feed each other, so damping touches only the chain outputs.
        auto fx = make<KFX_Tamsverb> ({ { 0, 1.0f }, { 2, 0.0f }, { 4, damping }, { 8, shape } });
        auto out = in;
        fxtest::run (*fx, out);
        return out;
    };
    const auto early = wetOf (0.0f, 0.0f), earlyDamped = wetOf (0.0f, 1.0f);
    const auto late = wetOf (1.0f, 0.0f), lateDamped = wetOf (1.0f, 1.0f);
    const auto half = wetOf (0.5f, 0.0f);
    double lateDifference = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Exact equality holds because at shape 0 the chain outputs, which are all that damping
        // touches here, have weight zero.
        ASSERT_EQ (early[i], earlyDamped[i]) << "shape 0 hears no chain output";
        lateDifference += std::fabs (late[i] - lateDamped[i]);
        // Shape 0.5: late weight 2·0.5 − 0.25 = 0.75 and early weight 1 − 0.25 = 0.75.
        ASSERT_NEAR (half[i], 0.75f * (late[i] + early[i]), 1e-5f) << i;
    }
    // Makes sure that damping changes something at shape 1; otherwise the equality at shape 0
    // would prove nothing.
    EXPECT_GT (lateDifference, 1.0);
}

TEST (RoomReverb, TextsSizeAndOwnerModel)
{
    auto fx = make<KFX_Tamsverb> ({ { 7, 1.0f } });
    // The time rises steeply near the top: 0.5 is just 1.2 s, while 0.995 already reads 60 s.
    EXPECT_EQ (text (*fx, roomReverbTime, 0.995f), "60.0 s");
    EXPECT_EQ (text (*fx, roomReverbTime, 0.5f), "1.2 s");
    EXPECT_EQ (text (*fx, roomReverbPreDelay, 1.0f), "250.0 ms");
    EXPECT_EQ (text (*fx, roomReverbLowEq, 0.5f), "1000 Hz");
    EXPECT_EQ (text (*fx, roomReverbHighEq, 0.25f), "-75 %");
    EXPECT_EQ (text (*fx, roomReverbDamping, 0.0f), "100 %");

    // The first block after setSampleRate takes the size at once.
    std::vector<float> b (512, 0.0f);
    fxtest::run (*fx, b);
    EXPECT_FLOAT_EQ (fx->getSizeScale(), 1.0f);
    // The chain buffer is 0.33 · 48000 = 15840 frames long, so the span of 14516 at full size fits
    // inside it.
    EXPECT_EQ (fx->getChainLength(), 15840);
    EXPECT_EQ (fx->getChainSpan (3), 14516);

    // A later change waits until 0.2 s (9600 frames) have been processed: blocks of 1000 see it
    // from the eleventh on.
    fx->setParameter (roomReverbSize, 0.0f);
    std::vector<float> block (2000, 0.0f);
    // The tenth block starts with at most 9256 frames processed, counting the first 256, which is
    // still short of 9600. The eleventh starts beyond it.
    for (int n = 1; n <= 10; ++n)
    {
        fxtest::run (*fx, block);
        EXPECT_FLOAT_EQ (fx->getSizeScale(), 1.0f) << n;
    }
    fxtest::run (*fx, block);
    // Size 0 maps to a scale of 0.1 and not to 0, so the delays keep a length.
    EXPECT_FLOAT_EQ (fx->getSizeScale(), 0.1f);

    auto seven = make<KFX_Tamsverb> ({ { 0, 0.0f } }, 48000.0f, 7);
    auto out = fxtest::testSignal (2000, 48000.0f);
    fxtest::run (*seven, out);
    for (float x : out)
        ASSERT_EQ (x, 0.0f);
}

TEST (ReverseReverb, LengthFreeAndSyncedAndTempoGuard)
{
    auto fx = make<KFX_ReverseVerb> ({ { 2, 0.5f } });
    // The length is (0.02 + 0.98 · v) seconds: 0.51 s at 0.5. The text below shows v · 1000 ms
    // instead, so the two use different scales.
    EXPECT_FLOAT_EQ (fx->getTargetLength(), 0.51f * 48000.0f);
    EXPECT_EQ (fx->tailLength, 24480);
    EXPECT_EQ (text (*fx, reverseReverbTime), "500 ms");
    EXPECT_FLOAT_EQ (fx->parseParameterText (reverseReverbTime, "250"), 0.25f);

    // Synced, division 8/4 (rate 0.125) at 30 bpm: 96000 / 0.125 = 768000 frames, halved to fit
    // the one-second buffer: 384000, 192000, 96000, 48000 (still above 47999), 24000.
    fx->setParameter (reverseReverbSync, 1.0f);
    fx->setParameter (reverseReverbTime, 1.0f);
    fx->setTempo (30.0f, 0.5f / 48000.0f);
    EXPECT_FLOAT_EQ (fx->getTargetLength(), 24000.0f);
    EXPECT_EQ (text (*fx, reverseReverbTime), "8/4");
    EXPECT_EQ (text (*fx, reverseReverbTime, 0.0f), "1/64");
    // While synced the time is a note division, so typed milliseconds are not converted and give
    // 0.
    EXPECT_FLOAT_EQ (fx->parseParameterText (reverseReverbTime, "250"), 0.0f);

    // A host tempo of 0, NaN or infinity keeps the last good beat length.
    for (float bad : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // Each bad value is passed both as tempo and as beats per frame, after 30 bpm has been
        // taken in: 48000 · 60 / 30 = 96000 frames per beat must survive.
        fx->setTempo (bad, bad);
        EXPECT_FLOAT_EQ (fx->getSamplesPerBeat(), 96000.0f);
        EXPECT_FLOAT_EQ (fx->getTargetLength(), 24000.0f);
    }
    // 1/4 at 120 bpm: 24000 / 1 = 24000 frames.
    fx->setParameter (reverseReverbTime, 1.0f - 10.5f / 20.9f);
    fx->setTempo (120.0f, 2.0f / 48000.0f);
    EXPECT_FLOAT_EQ (fx->getTargetLength(), 24000.0f);
}

TEST (ReverseReverb, WetMixZeroKeepsATinyTargetAndLengthChangesWaitAQuarterSecond)
{
    auto fx = make<KFX_ReverseVerb> ({ { 0, 1.0f }, { 4, 0.0f } });
    EXPECT_FLOAT_EQ (fx->getWetTarget(), 1e-8f);
    fx->setParameter (reverseReverbWetMix, 1.0f);
    EXPECT_FLOAT_EQ (fx->getWetTarget(), 0.4f + 1e-8f);

    // A new length applies at the next block, then no other for int(fs) / 4 = 12000 frames.
    fx->setParameter (reverseReverbTime, 0.2f);
    std::vector<float> b (2 * 1000, 0.0f);
    fxtest::run (*fx, b);
    EXPECT_FLOAT_EQ (fx->getCurrentLength(), fx->getTargetLength());
    const float first = fx->getCurrentLength();
    // Asked for right after the first change, so it has to wait its turn while the target already
    // shows the new value.
    fx->setParameter (reverseReverbTime, 0.8f);
    // Together with the block that made the change this comes to 12000 frames, and the last of
    // these blocks starts at 11000, still within the wait.
    for (int n = 0; n < 11; ++n)
    {
        fxtest::run (*fx, b);
        EXPECT_FLOAT_EQ (fx->getCurrentLength(), first) << n;
    }
    // Two more blocks leave room for whichever way the block that made the first change is
    // counted.
    fxtest::run (*fx, b);
    fxtest::run (*fx, b);
    EXPECT_FLOAT_EQ (fx->getCurrentLength(), fx->getTargetLength());

    // The delayed dry signal arrives int(L) − 1 frames later.
    auto delay = make<KFX_ReverseVerb> ({ { 0, 1.0f }, { 4, 0.0f }, { 5, 1.0f }, { 2, 0.0f } });
    const float L = delay->getTargetLength(); // 0.02 · 48000 = 960
    EXPECT_FLOAT_EQ (L, 960.0f);
    const auto out = impulseResponse (*delay, 2000);
    // The full height at frame 959 and nothing at 958 place the echo at int(960) - 1 exactly,
    // without spreading to the frame before.
    EXPECT_NEAR (out[2 * 959], 1.0f, 1e-4f);
    EXPECT_NEAR (out[2 * 958], 0.0f, 1e-4f);
}

TEST (NonLinearReverb, SpacingUnitsFollowTimeAndRate)
{
    auto slow = make<KFX_NonLinRev> ({ { 2, 0.0f } }, 44100.0f);
    // A unit of 0 would make the window and all echo spacings zero, which is why it is raised to
    // 1.
    EXPECT_EQ (slow->getUnit(), 1); // int(0.05 · 44100 / 2520) = 0, raised to 1
    EXPECT_EQ (slow->getWindowUnit(), 1);
    EXPECT_EQ (slow->getSpacingUnit(), 1);

    auto fast = make<KFX_NonLinRev> ({ { 2, 1.0f } }, 96000.0f);
    EXPECT_EQ (fast->getUnit(), 19); // int(0.5 · 96000 / 2520)
    EXPECT_EQ (fast->getWindowUnit(), 18);
    // The window unit of 18 is the even number below 19, and the spacing unit is half of it.
    EXPECT_EQ (fast->getSpacingUnit(), 9);

    EXPECT_EQ (text (*fast, nonLinearReverbTime), "0.50 s");
    // The time runs from 0.05 to 0.5 s in a straight line, so 0.275 s is its middle.
    EXPECT_NEAR (fast->parseParameterText (nonLinearReverbTime, "0.275"), 0.5f, 1e-6f);
}

TEST (NonLinearReverb, EachCombGivesEqualEchoesThatStopAfterTheWindow)
{
    // Time 0 at 44.1 kHz: V = Q = 1, a window of 2520 frames and spacings 504, 360, 315 and 280:
    // 5, 7, 8 and 9 echoes of the diffused signal R, each of the same height.
    auto fx = make<KFX_NonLinRev> ({ { 0, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } }, 44100.0f);
    // Covers the window, one more of the longest spacing and a margin. A sixth echo in the first
    // comb would start at 6 · 504 = 3024 and so still be seen.
    const int total = 2520 + 504 + 400;
    std::vector<float> R (total), taps[4];
    for (auto& t : taps)
        t.resize (total);
    for (int n = 0; n < total; ++n)
    {
        // Goes one frame at a time because the getters return just the latest value, and each
        // frame of R and of the four taps is needed.
        float frame[2] = { n == 0 ? 1.0f : 0.0f, 0.0f };
        char silent = 0;
        fx->process (frame, 1, 0.0, &silent);
        R[(size_t) n] = fx->getLastDiffused();
        for (int c = 0; c < 4; ++c)
            taps[c][(size_t) n] = fx->getLastCombTap (c);
    }
    // 2520 divides evenly by 5, 7, 8 and 9, so in each comb the last echo falls exactly at the end
    // of the window: 5 · 504 = 7 · 360 = 8 · 315 = 9 · 280.
    const int spacing[4] = { 504, 360, 315, 280 };
    const int echoes[4] = { 5, 7, 8, 9 };
    float peak = 0.0f;
    for (float r : R)
        peak = std::max (peak, std::fabs (r));
    for (int c = 0; c < 4; ++c)
        for (int n = 0; n < total; ++n)
        {
            double expected = 0.0;
            // Builds the expected tap from the recorded R, so the check needs no model of the
            // diffuser. Echoes that would reach back before frame 0 are left out.
            for (int k = 1; k <= echoes[c]; ++k)
                if (n - k * spacing[c] >= 0)
                    expected += R[(size_t) (n - k * spacing[c])];
            // The tolerance scales with the peak of R, as the rounding errors grow with the level
            // of the signal being summed.
            ASSERT_NEAR (taps[c][(size_t) n], expected, 1e-5 * peak) << "comb " << c << " frame " << n;
        }
}
} // namespace
