/*
 * Implements a delay with one mono circular line and separate left and right taps, in three
 * variants. process mixes the inputs with feedback, smooths the sum with a one-pole filter and
 * writes it to the line. Writing runs towards lower indices, so a tap lies its delay above the
 * write position. setSampleRate must size the line before sound can pass; after that, setTempo and
 * setParameter lead to computeTaps, which turns sync, time and balance into tap distances. The
 * diffuser variant also runs four allpass stages inside the line.
 */
#include "effects/FX_Delay.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Positions move down by one per frame and wrap from -1 to the top.

inline int wrapUp (int position, int length) noexcept
{
    return position % length; // positions here are never negative
}
} // namespace

// Finds the longer delay T from the tempo or the free position, then shortens one side by the
// balance. With T = 10000, balance 0.75 gives left 10000 and right 7500; 0.25 swaps the sides and
// 0.5 makes them equal. A line shorter than 2 returns default taps.
DelayTaps computeDelayTaps (float sync, float delay, float balance, float samplesPerBeat, int lineLength) noexcept
{
    DelayTaps taps;
    if (lineLength < 2)
        return taps;
    const double maxTap = (double) (lineLength - 1);
    double T;
    if (sync > 0.5f)
    {
        // The position is inverted just as in delayTimeText, so the sound and the display pick the
        // same division.
        const double r = (double) kalix::syncDivisionRate (1.0f - kalix::clampUnit (delay));
        // Halving instead of clipping keeps the delay related to the beat: 100000 samples against
        // a limit of 66590 become 50000.
        T = fx::halveWhile ((double) samplesPerBeat / r, [maxTap] (double t) { return t > maxTap; });
    }
    else
    {
        const float x = delay;
        // The square gives finer control over short times. With 66591 samples, position 0.5 yields
        // 0.25075 × 66590, a tap of 16697.
        T = (double) ((float) (lineLength - 1) * (0.999f * x * x + 0.001f));
    }
    // Negated so that NaN ends at 0 too; the std::min below would let it through.
    if (! (T >= 0.0))
        T = 0.0;
    T = std::min (T, maxTap);

    const int longTap = fx::clampedIndex (T, 0, lineLength - 1);
    const float shortScale = balance > 0.5f ? 1.5f - balance : balance + 0.5f;
    const int shortTap = fx::clampedIndex ((double) (shortScale * (float) T), 0, lineLength - 1);
    if (balance > 0.5f)
    {
        taps.left = longTap;
        taps.right = shortTap;
    }
    else
    {
        taps.right = longTap;
        taps.left = shortTap;
    }
    return taps;
}

void delayTimeText (char* out, bool synced, float storedTime, float asked, float lineSeconds) noexcept
{
    if (synced)
    {
        kalix::syncDivisionText (out, 1.0f - kalix::clampUnit (asked));
    }
    else
    {
        // The free time always shows the stored position, whatever value is asked about.
        const float x = storedTime;
        fx::writeNumber (out, "%.3f s", (0.999f * x * x + 0.001f) * lineSeconds);
    }
}

// Uses the same scale as shortScale in computeDelayTaps and names the shortened side: 0.25 shows
// "L x 0.75".
void balanceText (char* out, float v) noexcept
{
    if (v < 0.5f)
        fx::writeNumber (out, "L x %.2f", v + 0.5f);
    else
        fx::writeNumber (out, "R x %.2f", 1.5f - v);
}

const KFX::Names delayNames { "Delay", { "Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp" } };
const KFX::Names longDelayNames { "Long Delay", { "Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp" } };
// The delay time has no entry because its text depends on sync and the line length, which
// getParameterText handles.
constexpr KFX::TextTable delayTexts = fx::textTable ({ { delayBalance, fx::writtenText (balanceText) } });
const KFX::Names diffuserDelayNames { "Diffuser Delay", { "Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp", "Diffusion" } };

template <DelayVariant variant>
SingleLineDelay<variant>::SingleLineDelay() noexcept
{
    names = variant == DelayVariant::delay ? &delayNames : variant == DelayVariant::longDelay ? &longDelayNames : &diffuserDelayNames;
    texts = &delayTexts;
    fx::setKindsAndValues (*this, { Mix, Sync, Rate, Feedback, None, HFDamp }, { 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f });
    reapplyParameters();
}

template <DelayVariant variant>
void SingleLineDelay<variant>::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    // Must precede the length calculation below, which reads lineSeconds.
    if (variant == DelayVariant::longDelay)
        lineSeconds = 4.01f;
    writePosition = 0;
    loopState = 0.0f;

    // Single precision on purpose: 44100 × 1.51f rounds up to 66591.
    const float samples = rate * lineSeconds;
    const int length = std::max (2, kalix::truncToInt (samples));
    fx::resizeCleared (line, length);
    lineLength = length;

    // Needs the new lineLength, since the taps are scaled to it. The mix gains then jump to their
    // targets, so the first block does not fade in from old values.
    reapplyParameters();
    currentWet = 2.0f * mix - mix * mix;
    currentDry = 1.0f - mix * mix;
}

template <DelayVariant variant>
void SingleLineDelay<variant>::setTempo (float, float beatsPerSample)
{
    // An unusable tempo keeps the previous beat length. Storing the unchanged time again is what
    // recomputes the taps; in free mode they come out the same.
    samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
    setParameter (delayTime, values[delayTime]);
}

template <DelayVariant variant>
void SingleLineDelay<variant>::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case delayMix: mix = v; break;
        // Stays below 1 even at full position, so repeats die away.
        case delayFeedback: feedbackGain = 0.995f * v; break;
        // From 0.98 up the filter is bypassed, as a coefficient of 1 makes loop equal its input.
        // At 0.5 and 44100 Hz the speed is 16875 per second and the coefficient about 0.32.
        case delayHfDamp: damping = v >= 0.98f ? 1.0f : 1.0f - std::exp (-(95000.0f * v * v * v + 5000.0f) / sampleRate); break;
        case delaySync:
        case delayTime:
        case delayBalance: computeTaps(); break;
        default: break;
    }
}

template <DelayVariant variant>
void SingleLineDelay<variant>::computeTaps() noexcept
{
    if (lineLength < 2)
        return; // no line yet: setSampleRate computes the taps again
    // The same test as in computeDelayTaps. While synced, delayFraction keeps its last free value.
    if (! (values[delaySync] > 0.5f))
    {
        const float x = values[delayTime];
        delayFraction = 0.999f * x * x + 0.001f;
    }
    const auto taps = computeDelayTaps (values[delaySync], values[delayTime], values[delayBalance], samplesPerBeat, lineLength);
    leftTap = taps.left;
    rightTap = taps.right;
}

template <DelayVariant variant>
void SingleLineDelay<variant>::process (float* samples, int frames, double, char* inputSilent)
{
    if (line.empty())
        return;
    // The line rings on past the tail: the flag stays set until the output is audible.
    if (! runRingingTail (frames, inputSilent, tailLength + lineLength))
        return;

    const int N = lineLength;
    float* buffer = line.data();
    int w = writePosition;
    const int kL = leftTap, kR = rightTap; // read once: a parameter change lands between blocks
    int iL = w + kL;
    int iR = w + kR;
    // Position and tap are each at most N - 1, so one subtraction is enough: with N = 66591, 100 +
    // 66590 wraps to 99.
    if (iL > N - 1)
        iL -= N;
    if (iR > N - 1)
        iR -= N;
    // Feedback comes from the longer tap, so balance does not shorten the repeat time. Equal taps
    // read the same sample.
    const bool leftFeeds = kL > kR;
    const float fb = feedbackGain, damp = damping;
    float loop = loopState;

    if constexpr (variant != DelayVariant::diffuser)
    {
        // Equal-gain ends with a raised middle: a mix of 0 gives wet 0 and dry 1, while 0.5 gives
        // 0.75 for both.
        const float wetTarget = 2.0f * mix - mix * mix;
        const float dryTarget = 1.0f - mix * mix;
        const float wetStep = rampStep (currentWet, wetTarget, frames);
        const float dryStep = rampStep (currentDry, dryTarget, frames);
        float wet = currentWet, dry = currentDry;

        for (int i = 0; i < frames; ++i)
        {
            float* frame = samples + 2 * i;
            const float inL = frame[0], inR = frame[1];
            const float rL = buffer[iL], rR = buffer[iR];
            frame[0] = rL * wet + inL * dry;
            frame[1] = rR * wet + inR * dry;
            wet += wetStep;
            dry += dryStep;
            // Taps are read before this frame is written, so a tap of k returns what was stored k
            // frames ago. The tiny constant keeps the recursion out of denormal numbers during
            // silence.
            loop += damp * (0.5f * (inL + inR) + 1e-8f + fb * (leftFeeds ? rL : rR) - loop);
            buffer[w] = loop;
            fx::moveDown (w, N);
            fx::moveDown (iL, N);
            fx::moveDown (iR, N);
        }
        currentWet = wet;
        currentDry = dry;
    }
    else
    {
        const float wet = 2.0f * mix - mix * mix;
        const float dry = 1.0f - mix * mix;
        const float d = values[delayDiffusion] >= 0.0f ? std::min (values[delayDiffusion], 1.0f) : 0.0f; // NaN gives 0
        // Sized so the four stages fit below the shorter tap. With that tap at 10000 and full
        // diffusion, D is 4000 and the stages span 1499 + 1130 + 2924 + 4001 = 9554 samples. The
        // added 1 keeps each stage at least one sample long.
        const float D = (float) std::min (kL, kR) * 0.4f * d * d;
        int p1 = wrapUp (w + (int) (0.3747f * D) + 1, N);
        int p2 = wrapUp (p1 + (int) (0.2823f * D) + 1, N);
        int p3 = wrapUp (p2 + (int) (0.7309f * D) + 1, N);
        int p4 = wrapUp (p3 + (int) D + 1, N);

        for (int i = 0; i < frames; ++i)
        {
            float* frame = samples + 2 * i;
            const float inL = frame[0], inR = frame[1];
            const float rL = buffer[iL], rR = buffer[iR];
            frame[0] = rL * wet + inL * dry;
            frame[1] = rR * wet + inR * dry;
            loop += damp * (0.5f * (inL + inR) + 1e-8f + fb * (leftFeeds ? rL : rR) - loop);

            // Four allpass stages with gain 0.5, each writing at its near end and reading at its far end.
            const float x = loop;
            // Each far end is read before the next stage overwrites it, so this order matters. An
            // input of 1 into an empty line gives a1 = -0.5 and stores 0.75 at w; a4 ends as
            // 0.0625, which travels on to the taps.
            const float a1 = buffer[p1] - 0.5f * x;
            buffer[w] = x + 0.5f * a1;
            const float a2 = buffer[p2] - 0.5f * a1;
            buffer[p1] = a1 + 0.5f * a2;
            const float a3 = buffer[p3] - 0.5f * a2;
            buffer[p2] = a2 + 0.5f * a3;
            const float a4 = buffer[p4] - 0.5f * a3;
            buffer[p3] = a3 + 0.5f * a4;
            buffer[p4] = a4;

            // Moving the positions together keeps the tap and stage distances constant through the
            // block.
            fx::moveDown (w, N);
            fx::moveDown (iL, N);
            fx::moveDown (iR, N);
            fx::moveDown (p1, N);
            fx::moveDown (p2, N);
            fx::moveDown (p3, N);
            fx::moveDown (p4, N);
        }
    }

    loopState = loop;
    writePosition = w;
    restartTailIfAudible (samples, frames, inputSilent, tailLength + lineLength);
}

template <DelayVariant variant>
void SingleLineDelay<variant>::getParameterText (int index, char* out, float value)
{
    // Resolves -1 to the stored position for the time text; the base gets the original value.
    const float v = fx::askedValue (*this, index, value);
    if (index == delayTime)
        delayTimeText (out, values[delaySync] > 0.5f, values[delayTime], v, lineSeconds);
    else
        KFX::getParameterText (index, out, value);
}

template <DelayVariant variant>
float SingleLineDelay<variant>::parseParameterText (int index, const char* text)
{
    if (index != delayTime)
        return KFX::parseParameterText (index, text);
    if (values[delaySync] > 0.5f)
        return 0.0f;
    float x = 0.0f;
    if (platform::readNumber (text, x) == nullptr)
        return 0.0f;
    // Inverts the free-time curve: on a 1.51 s line, 0.379 s gives about 0.5. Times below the
    // minimum give 0 and times beyond the line give 1.
    const float u = (x / lineSeconds - 0.001f) / 0.999f;
    const float r = u > 0.0f ? std::sqrt (u) : 0.0f;
    return r >= 0.0f ? std::min (r, 1.0f) : 0.0f; // also maps NaN to 0
}

// The template bodies live in this source file, so each variant used elsewhere needs its
// instantiation here to link.
template class SingleLineDelay<DelayVariant::delay>;
template class SingleLineDelay<DelayVariant::longDelay>;
template class SingleLineDelay<DelayVariant::diffuser>;
