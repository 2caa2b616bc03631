#include "effects/FX_SpringReverb.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// The spring runs its input side ahead of the tank over chunks of a block; a host's block size
// must still make no difference, to the last bit, once the smoothed settings rest at their targets.
std::vector<float> render (float rate, float preDelay, const std::vector<float>& input, int blockFrames)
{
    KFX_SpringReverb fx;
    fx.setSampleRate (rate);
    const float settings[6] = { preDelay, 0.8f, 0.3f, 0.7f, 0.6f, 0.6f };
    for (int i = 0; i < 6; ++i)
        fx.setParameter (i, settings[i]);
    fx.setSampleRate (rate); // smoothed values at their targets, no pending mute

    std::vector<float> out;
    const int frames = (int) input.size() / 2;
    for (int start = 0; start < frames; start += blockFrames)
    {
        const int n = std::min (blockFrames, frames - start);
        std::vector<float> block (input.begin() + 2 * start, input.begin() + 2 * (start + n));
        fxtest::run (fx, block);
        out.insert (out.end(), block.begin(), block.end());
    }
    return out;
}

TEST (SpringReverb, BlockSizeChangesNoOutputBit)
{
    struct Case
    {
        float rate, preDelay;
    };
    // 44.1 and 48 kHz use the two kernels, 96 and 192 kHz larger decimations; pre-delays from
    // none to the longest, whose taps come closest to the first allpass stage.
    for (const Case c : { Case { 44100.0f, 0.0f }, Case { 48000.0f, 1.0f }, Case { 96000.0f, 0.5f }, Case { 192000.0f, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, pre-delay " << c.preDelay);
        const auto input = fxtest::testSignal ((int) (0.8f * c.rate), c.rate, 0.7f);
        const auto reference = render (c.rate, c.preDelay, input, 1);
        ASSERT_NE (reference, input); // the wet signal is in it
        for (int blockFrames : { 7, 64, 512, 4096 })
        {
            const auto out = render (c.rate, c.preDelay, input, blockFrames);
            ASSERT_EQ (out.size(), reference.size());
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], reference[i]) << "block " << blockFrames << ", sample " << i;
        }
    }
}
} // namespace
