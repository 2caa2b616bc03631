#pragma once

#include "effects/KFX.h"

#include <cstddef>
#include <vector>

// Short-delay stereo effects whose echoes are subtracted from the dry signal and fed back with
// negative gain. Both keep one interleaved stereo line written backwards (left at odd, right at
// even entries, two guard entries repeating entries 0 and 1) and one moving read index.
namespace fx
{
struct StereoFlangeLine
{
    std::vector<float> data;
    int size = 0;  // floats in use, twice the frames
    int write = 1; // left entry of the next frame; odd
    int read = 1;  // left entry of the read frame; odd
    float fraction = 0.0f, increment = 0.0f;

    void prepare (int newSize, int guard);
    bool ready() const noexcept { return size > 4; }

    void push (float left, float right) noexcept
    {
        data[(std::size_t) write] = left;
        data[(std::size_t) write - 1] = right;
        write -= 2;
        if (write < 0)
        {
            write = size - 1;
            data[(std::size_t) size] = data[0];
            data[(std::size_t) size + 1] = data[1];
        }
    }

    // Aims the read index at a delay of target frames, reached linearly within interval frames;
    // the index never moves up, so the delay grows by at most one frame per frame.
    void aim (float target, int interval) noexcept;

    // The echoes at the read index moved up by offset floats (even).
    void echoes (int offset, float& left, float& right) const noexcept
    {
        int i = read + offset;
        if (i > size - 1)
            i -= size;
        left = data[(std::size_t) i] + (data[(std::size_t) i + 2] - data[(std::size_t) i]) * fraction;
        right = data[(std::size_t) i - 1] + (data[(std::size_t) i + 1] - data[(std::size_t) i - 1]) * fraction;
    }

    void advance() noexcept
    {
        fraction += increment;
        while (fraction < 0.0f)
        {
            fraction += 1.0f;
            read -= 2;
            if (read < 0)
                read = size - 1;
        }
    }
};
} // namespace fx

enum FlangerParameter
{
    flangerMix = 0,
    flangerSync = 1,
    flangerRate = 2,
    flangerDepth = 3,
    flangerFeedback = 4,
    flangerPreDelay = 5,
};

// The delay swings around a pre-delay under a sine, folded at zero.
class KFX_Flanger final : public KFX
{
public:
    static constexpr int updateInterval = 256;

    KFX_Flanger() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getWet() const noexcept { return wet; }
    float getDry() const noexcept { return dry; }
    float getFeedback() const noexcept { return feedback; }
    float getDepth() const noexcept { return depth; }
    float getPreDelay() const noexcept { return preDelay; }
    // Delay in frames from the line's write position to the read position.
    float currentDelay() const noexcept;

private:
    fx::StereoFlangeLine line;
    int countdown = 1;
    float rate = 1.0f, phase = 0.0f, phaseStep = 0.0f, depth = 0.0f, preDelay = 0.0f, feedback = 0.0f;
    float wet = 0.0f, dry = 1.0f, lastLeft = 0.0f, lastRight = 0.0f;
};

enum StepFlangerParameter
{
    stepFlangerMix = 0,
    stepFlangerSync = 1,
    stepFlangerRate = 2,
    stepFlangerDepth = 3,
    stepFlangerFeedback = 4,
    stepFlangerPreDelay = 5,
    stepFlangerStepRate = 6,
    stepFlangerStepDepth = 7,
};

// A triangle sweep plus a stepped part that jumps to a new value at a step rate (free, or on the
// host's beat grid), each jump crossfaded over 64 frames.
class KFX_StepFlange final : public KFX
{
public:
    static constexpr int updateInterval = 64;

    KFX_StepFlange() noexcept;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    float getStepShare() const noexcept { return stepShare; }
    float getStepRate() const noexcept { return stepRate; }
    float getCyclesPerBeat() const noexcept { return cyclesPerBeat; }
    bool isSynced() const noexcept { return synced; }
    int getStepOffset() const noexcept { return stepOffset; }
    int getStepCount() const noexcept { return stepCount; }

private:
    void updateStepRate() noexcept;

    fx::StereoFlangeLine line;
    int countdown = 1;
    bool synced = false;
    int stepOffset = 0, previousOffset = 0, stepCount = 0;
    float rate = 1.0f, sweepPhase = 0.0f, sweepStep = 0.0f, depth = 0.0f, preDelay = 0.0f, feedback = 0.0f;
    float stepRate = 0.05f, stepPhase = 0.0f, stepIncrement = 0.0f, stepShare = 0.0f, cyclesPerBeat = 1.0f;
    float fade = 0.0f, fadeStep = 0.0f;
    float wet = 0.0f, dry = 1.0f, lastLeft = 0.0f, lastRight = 0.0f;
};
