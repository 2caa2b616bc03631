/*
 * Supplies the default behaviour that effects inherit: storage for the normalised values, the
 * conversion between values and display text, and the helpers for silence tails and gliding
 * values. Name and text requests go to the tables an effect has installed and fall back to the
 * position's kind where a table gives no answer. Parsing follows the same order and, by kind,
 * applies the inverse of the formula that wrote the text. The tail helpers share tailCounter,
 * which is refilled by sounding input and counted down in frames under silence, so they have to
 * run once per processed block.
 */
#include "effects/KFX.h"

#include "effects/FX_DSPHelpers.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float lnFourHundred = 5.9914646f;

bool validIndex (int index) noexcept { return index >= 0 && index < KFX::numParameters; }
} // namespace

// Positions 4 to 11 start with no kind and value 0, so a derived constructor has to set whatever
// it uses beyond the first four.
KFX::KFX() noexcept
{
    for (int i = 0; i < numParameters; ++i)
    {
        kinds[i] = None;
        values[i] = 0.0f;
    }
    kinds[0] = Mix;
    kinds[1] = Sync;
    kinds[2] = Rate;
    kinds[3] = Depth;
    values[0] = 0.5f;
    values[2] = 0.5f;
    values[3] = 0.5f;
}

KFX::~KFX() = default;

// These do nothing by default; in particular the base setSampleRate stores no rate, so an override
// has to call acceptSampleRate itself.
void KFX::setSampleRate (float) {}
void KFX::setModulationSource (const float*) {}
void KFX::setTempo (float, float) {}
void KFX::process (float*, int, double, char*) {}

void KFX::setParameter (int index, float value)
{
    if (validIndex (index))
        values[index] = value;
}

float KFX::getParameter (int index) const { return validIndex (index) ? values[index] : 0.0f; }

void KFX::getParameterName (int index, char* out)
{
    // Without a table, index -1 also takes this branch and yields an empty name.
    if (names == nullptr)
        getParameterNameByKind (index, out);
    else if (index == -1)
        fx::copyText (out, names->effect);
    else if (! validIndex (index))
        fx::copyText (out, "");
    else if (names->positions[index] == nullptr)
        getParameterNameByKind (index, out);
    else
        fx::copyText (out, names->positions[index]);
}

void KFX::getParameterText (int index, char* out, float value)
{
    const TextRule* rule = (texts != nullptr && validIndex (index)) ? &(*texts)[index] : nullptr;
    if (rule == nullptr || rule->form == TextRule::byKind)
        return getParameterTextByKind (index, out, value);
    const float v = fx::askedValue (*this, index, value);
    switch (rule->form)
    {
        case TextRule::number: fx::writeNumber (out, rule->format, rule->map (v)); break;
        case TextRule::choice: fx::copyText (out, rule->choose (v)); break;
        case TextRule::written: rule->write (out, v); break;
        // Only blank is left for this branch, because byKind has already returned above.
        default: fx::copyText (out, ""); break;
    }
}

bool KFX::isSyncParameter (int index) { return validIndex (index) && kinds[index] == Sync; }

float KFX::parseParameterText (int index, const char* text)
{
    // A rule's own parser returns directly, so its result bypasses the clamp to 0..1 below.
    if (texts != nullptr && validIndex (index) && (*texts)[index].parse != nullptr)
        return (*texts)[index].parse (text);
    const int kind = validIndex (index) ? kinds[index] : None;
    float result = 0.0f;

    if (kind == Sync)
    {
        // The match is exact and case-sensitive: any text other than "OFF" switches sync on.
        result = std::strcmp (text, "OFF") == 0 ? 0.0f : 1.0f;
    }
    else if (kind != Gain)
    {
        float x = 0.0f;
        if (platform::readNumber (text, x) != nullptr)
        {
            switch (kind)
            {
                // Inverts the exponential Rate text: 20 Hz gives 0.5 + 0.5 = 1. Zero and negative
                // rates have no usable logarithm and become 0.
                case Rate: result = x > 0.0f ? std::log (x) / lnFourHundred + 0.5f : 0.0f; break;
                // Inverts the square law of the Delay text: 10 ms gives sqrt (0.25) = 0.5, which
                // displays as 10 ms again.
                case Delay: result = x > 0.0f ? std::sqrt (x / 40.0f) : 0.0f; break;
                case Phase: result = x / 360.0f; break;
                case HFDamp: result = 1.0f - x / 100.0f; break;
                default: result = x / 100.0f; break; // None, Mix, Depth, Feedback
            }
        }
    }

    if (! (result >= 0.0f)) // also catches NaN from "nan" texts
        result = 0.0f;
    if (result > 1.0f)
        result = 1.0f;
    return result;
}

int KFX::getMaxStep (int index)
{
    if (texts != nullptr && validIndex (index) && (*texts)[index].maxStep > 0)
        return (*texts)[index].maxStep;
    return 127;
}

bool KFX::isParameterUsed (int) { return true; }

void KFX::setRotorPositionOutput (float*) {}

void KFX::getParameterNameByKind (int index, char* out) const
{
    const char* name = "";
    if (validIndex (index))
    {
        switch (kinds[index])
        {
            case Mix: name = "Mix"; break;
            case Sync: name = "Sync"; break;
            case Rate: name = "Rate"; break;
            case Depth: name = "Depth"; break;
            case Delay: name = "Delay"; break;
            case Gain: name = "Gain"; break;
            case Feedback: name = "Feedback"; break;
            case Phase: name = "Phase"; break;
            case HFDamp: name = "HF Damp"; break;
            default: break;
        }
    }
    fx::copyText (out, name);
}

void KFX::getParameterTextByKind (int index, char* out, float value) const
{
    if (! validIndex (index))
    {
        out[0] = 0;
        return;
    }
    const float v = value == -1.0f ? values[index] : value;
    switch (kinds[index])
    {
        case Sync: fx::copyText (out, v > 0.5f ? "ON" : "OFF"); break;
        case Rate: fx::writeNumber (out, "%.2f Hz", std::exp ((v - 0.5f) * lnFourHundred)); break;
        case Delay: fx::writeNumber (out, "%.1f ms", 40.0f * v * v); break;
        case Gain: fx::writeNumber (out, "%.1f dB", 36.0f * v - 18.0f); break;
        case Phase: fx::writeNumber (out, "%.0f deg", 360.0f * v); break;
        case HFDamp: fx::writeNumber (out, "%.0f %%", 100.0f * (1.0f - v)); break;
        default: fx::writeNumber (out, "%.0f %%", 100.0f * v); break;
    }
}

// Goes through the virtual setParameter, so an override recomputes what it derives from each
// value. count must not exceed numParameters, since values is read before any index check.
void KFX::reapplyParameters (int count)
{
    for (int i = 0; i < count; ++i)
        setParameter (i, values[i]);
}

bool KFX::acceptSampleRate (float rate) noexcept
{
    if (! kalix::isServedSampleRate (rate))
        return false;
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;
    return true;
}

bool KFX::storeValue (int index, float value) noexcept
{
    if (! validIndex (index))
        return false;
    values[index] = value;
    return true;
}

bool KFX::runTail (int frames, char* inputSilent) noexcept
{
    if (*inputSilent)
    {
        // Tested before the subtraction, so the block that crosses zero still runs in full: from
        // 200000 with 512-frame blocks, 391 silent blocks pass and the next is refused at -192.
        if (tailCounter < 0)
            return false;
        tailCounter -= frames;
        *inputSilent = 0;
        return true;
    }
    tailCounter = tailLength;
    return true;
}

bool KFX::runRingingTail (int frames, const char* inputSilent, int32_t length) noexcept
{
    // Decided from the counter before this block is deducted, so ringing stays true through the
    // last block of the tail.
    ringing = ! *inputSilent || tailCounter >= 0;
    if (! ringing)
        return false;
    if (*inputSilent)
        tailCounter -= frames;
    else
        tailCounter = length;
    return true;
}

void KFX::restartTail (char* inputSilent, int32_t length) noexcept
{
    tailCounter = length;
    *inputSilent = 0;
}

void KFX::restartTailIfAudible (const float* samples, int frames, char* inputSilent, int32_t length) noexcept
{
    if (! *inputSilent)
        return;
    // Meant for the block after processing; the first audible frame settles the matter and ends
    // the scan.
    for (int i = 0; i < frames; ++i)
        if (std::fabs (samples[2 * i]) + std::fabs (samples[2 * i + 1]) > 1.0e-5f)
        {
            restartTail (inputSilent, length);
            return;
        }
}

float KFX::rampStepMoving (float& current, float target, int frames) noexcept
{
    const double distance = (double) target - (double) current;
    // Up to 1000 frames the step is a thousandth of the distance, so a block covers only part of
    // it: 100 frames at distance 0.5 move 0.05. Beyond 1000 frames that step would overshoot, so
    // the distance is spread evenly and the target is reached at the block's end.
    if (std::fabs (distance) > 0.001)
        return frames <= 1000 ? (float) (distance * 0.001) : (float) (distance / frames);
    current = target;
    return 0.0f;
}
