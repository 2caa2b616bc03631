#pragma once

#include "effects/KFX.h"

#include <cstddef>
#include <vector>

// Modulated-delay effects that thicken a sound with slowly moving copies of it.

namespace fx
{
// A read tap on a line written backwards (the write position moves down one entry per frame, so an
// entry k above it holds the sample written k frames earlier). Each update aims the tap at a target
// delay, which it reaches linearly within one update interval; the tap never moves up the line, so
// the delay changes by at most one sample per frame and the pitch never jumps.
struct MovingTap
{
    int position = 0;
    float fraction = 0.0f;
    float increment = 0.0f;

    void reset() noexcept
    {
        position = 0;
        fraction = increment = 0.0f;
    }

    // The line has length + 1 entries: the last one repeats entry 0.
    float read (const float* line) const noexcept { return line[position] + (line[position + 1] - line[position]) * fraction; }

    void aim (float target, int writePosition, int length, int interval) noexcept
    {
        int k = (position - writePosition) % length;
        if (k < 0)
            k += length;
        const float limit = (float) (length - 2);
        if (! (target >= 0.0f))
            target = 0.0f;
        if (target > limit)
            target = limit;
        const float step = (target - fraction - (float) k) / (float) interval - 1.0f;
        increment = step < 0.0f ? step : 0.0f;
    }

    void advance (int length) noexcept
    {
        fraction += increment;
        while (fraction < 0.0f)
        {
            fraction += 1.0f;
            if (--position < 0)
                position = length - 1;
        }
    }
};

// A mono delay line written backwards, with one guard entry that repeats entry 0.
struct BackwardLine
{
    std::vector<float> data;
    int length = 0;
    int write = 0;

    // Sizes the line for the rate (allocating only when the length changed) and clears it.
    void prepare (int newLength);
    bool ready() const noexcept { return length > 2; }

    void push (float x) noexcept
    {
        data[(std::size_t) write] = x;
        if (--write < 0)
        {
            write = length - 1;
            data[(std::size_t) length] = data[0];
        }
    }
};

// What the four choruses share: the sweep (its rate, the phase step of each tap update and the
// depth in frames), the pre-delay and the countdown to the next update of the taps.
class ModulatedChorus : public KFX
{
public:
    float getDepth() const noexcept { return depth; }

protected:
    ModulatedChorus (const Names& effectNames, const TextTable* effectTexts) noexcept;

    // The depth after a change of rate or depth; each chorus scales its own.
    virtual void updateDepth() noexcept = 0;
    // Rate (and Sync, which shares it): the sweep rate of v, the phase each update adds (rate ·
    // phaseScale / sampleRate, in the chorus's own phase units), and the depth again.
    void setSweepRate (float v, float phaseScale) noexcept;
    // Up to 24 ms and one frame more (the ensemble has none and keeps one frame).
    void setPreDelay (float u) noexcept { preDelay = 0.024f * sampleRate * u + 1.0f; }

    int countdown = 1;
    float rate = 1.0f, phaseStep = 0.0f, depth = 0.0f, preDelay = 1.0f;
};
} // namespace fx

enum ChorusParameter
{
    chorusMix = 0,
    chorusSync = 1,
    chorusRate = 2,
    chorusDepth = 3,
    chorusPreDelay = 4,
};

// One mono line, one tap per channel: the left tap follows a sine, the right a cosine running 1.41
// times as fast.
class KFX_Chorus final : public fx::ModulatedChorus
{
public:
    static constexpr int updateInterval = 256;

    KFX_Chorus() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getWet() const noexcept { return wetTarget; }
    float getDry() const noexcept { return dryTarget; }
    float getPreDelay() const noexcept { return preDelay; }
    float getPhaseStep() const noexcept { return phaseStep; }
    float getRate() const noexcept { return rate; }

private:
    void updateDepth() noexcept override;

    fx::BackwardLine line;
    fx::MovingTap left, right;
    float phaseLeft = 0.0f, phaseRight = 0.0f;
    float wetTarget = 0.0f, dryTarget = 1.0f, wet = 0.0f, dry = 1.0f;
};

enum QuadChorusParameter
{
    quadChorusMix = 0,
    quadChorusSync = 1,
    quadChorusRate = 2,
    quadChorusDepth = 3,
    quadChorusPreDelay = 4,
    quadChorusTone = 5,
    quadChorusFeedback = 6,
};

// One mono line with two taps per channel in opposite triangle motion; the line is fed through a
// tone filter with a little negative feedback of the taps.
class KFX_QuadChorus final : public fx::ModulatedChorus
{
public:
    static constexpr int updateInterval = 256;

    KFX_QuadChorus() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getWet() const noexcept { return wet; }
    float getDry() const noexcept { return dry; }
    float getToneCoefficient() const noexcept { return toneCoefficient; }
    bool feedsHighPass() const noexcept { return highPass; }
    float getFeedback() const noexcept { return feedback; }

private:
    void updateDepth() noexcept override;

    fx::BackwardLine line;
    fx::MovingTap left1, left2, right1, right2;
    bool highPass = false;
    float phaseLeft = 0.0f, phaseRight = 0.0f;
    float wet = 0.0f, dry = 1.0f, feedback = -0.01f, toneCoefficient = 0.0f;
    float lowState = 0.0f, bandState = 0.0f;
};

enum SpaceChorusParameter
{
    spaceChorusMix = 0,
    spaceChorusSync = 1,
    spaceChorusRate = 2,
    spaceChorusDepth = 3,
    spaceChorusPreDelay = 4,
    spaceChorusCrossover = 5,
};

// A line per channel fed only with the highs above a crossover; each output is the difference of
// the two modulated lines plus its own lows.
class KFX_SpaceChorus final : public fx::ModulatedChorus
{
public:
    static constexpr int updateInterval = 256;

    KFX_SpaceChorus() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getWet() const noexcept { return wetTarget; }
    float getDry() const noexcept { return dryTarget; }
    float getCrossover() const noexcept { return crossover; }

private:
    void updateDepth() noexcept override;

    fx::BackwardLine lineLeft, lineRight;
    fx::MovingTap left, right;
    float phase = 0.0f, crossover = 0.0f;
    float wetTarget = 0.0f, dryTarget = 1.0f, wet = 0.0f, dry = 1.0f;
    float lowLeft = 0.0f, bandLeft = 0.0f, lowRight = 0.0f, bandRight = 0.0f;
};

enum EnsembleParameter
{
    ensembleMix = 0,
    ensembleSync = 1,
    ensembleRate = 2,
    ensembleDepth = 3,
    ensembleShimmer = 4,
    ensembleWidth = 5,
};

// One mono line, three taps, each on a slow sine plus a faster "shimmer" sine; the difference of
// the first two taps widens the image.
class KFX_Ensemble final : public fx::ModulatedChorus
{
public:
    static constexpr int updateInterval = 32;

    KFX_Ensemble() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getWet() const noexcept { return wet; }
    float getDry() const noexcept { return dry; }

private:
    void updateDepth() noexcept override;

    fx::BackwardLine line;
    fx::MovingTap tap1, tap2, tap3;
    float phase = 0.0f, shimmer = 0.0f, width = 0.0f;
    float wet = 0.0f, dry = 1.0f;
};
