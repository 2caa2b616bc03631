/*
 * Delays each channel in a short circular line and reads it back at a tap that hops between
 * offsets, which bends the pitch. setParameter turns values into rates and gains, but a new mode
 * only waits in targetMode until process has faded the old one out. Line indices run downwards, so
 * older samples lie at higher indices and a tap keeps its delay by moving with the write index.
 * Until setSampleRate has sized the lines, process leaves the samples alone.
 */
#include "effects/FX_ScannerVib.h"
#include "helpers/KalixHelpers.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
using kalix::clampUnit;

// The order matters: setParameter subtracts 3 from the index, so OFF must stay at position 3 to
// become mode 0. The default 0.5 gives 3.45, index 3.
const char* const modeNames[] = { "V3", "V2", "V1", "OFF", "C1", "C2", "C3" };

// 0 to 6, an index of modeNames.
inline int modeIndex (float v) noexcept { return fx::clampedIndex (6.9 * (double) v, 0, 6); }
} // namespace

const KFX::Names scannerVibratoNames { "Scanner Vibrato", { "Mode", "", "Rate", "Depth", "Grit", "Amp Mod" } };
constexpr KFX::TextTable scannerVibratoTexts =
    fx::textTable ({ { scannerVibratoMode, fx::choiceText ([] (float v) { return modeNames[modeIndex (v)]; }) },
                     { scannerVibratoDepth, fx::numberText ("%.2f ms", [] (float v) { return 2.0f * v; }) } });

KFX_ScannerVib::KFX_ScannerVib() noexcept
    : taps { { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f },
             { 0.0f, 1.0f, 2.0f, 4.0f, 6.0f, 8.0f, 9.0f, 10.0f, 12.0f },
             { 0.0f, 3.4f, 3.0f, 7.8f, 9.6f, 12.0f, 13.0f, 14.0f, 15.0f } }
{
    names = &scannerVibratoNames;
    texts = &scannerVibratoTexts;
    for (int i = 0; i < numParameters; ++i)
    {
        kinds[i] = None;
        values[i] = 0.0f;
    }
    kinds[0] = Mix;
    kinds[2] = Rate;
    kinds[3] = Depth;
    values[scannerVibratoMode] = values[scannerVibratoRate] = values[scannerVibratoDepth] = values[scannerVibratoAmpMod] = 0.5f;
    reapplyParameters();
    activeMode = targetMode;
}

void KFX_ScannerVib::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    write = oldTap = newTap = 1;
    stepCounter = 1;
    scanPhase = 0.0f;
    lowLeft = lowRight = 0.0f;
    newAmplitude = oldAmplitude = 0.0f;
    lowCoefficient = 8800.0f / fs;
    // About 10 ms, 441 samples at 44.1 kHz. The longest offset, 15 units at full depth, needs
    // about 1.86 ms and fits; the floor of 2 keeps the start index 1 valid.
    const int n = std::max ((int) (0.01f * fs), 2);
    tailLength = n;
    if (n != length)
    {
        lineLeft.assign ((size_t) n, 0.0f);
        lineRight.assign ((size_t) n, 0.0f);
        length = n;
    }
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    reapplyParameters();
    activeMode = targetMode;
    fade = 1.0f;
}

void KFX_ScannerVib::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case scannerVibratoMode: targetMode = modeIndex (v) - 3; break;
        case scannerVibratoRate:
            // Runs from half to twice 6.87 Hz. scanPhase counts sixteenths of a scan, hence the 16
            // below: at 6.87 Hz and 44.1 kHz one step lasts about 401 samples.
            scanRate = 6.86667f * std::exp (1.386f * u - 0.693f);
            scanStep = 16.0f * scanRate / sampleRate;
            break;
        case scannerVibratoDepth: depth = 1.24e-4f * sampleRate * u; break;
        case scannerVibratoGrit: grit = 7.0f * u * u + 1.0f; break;
        case scannerVibratoAmpMod: amplitudeModulation = 0.054f * u; break;
        default: break;
    }
}

void KFX_ScannerVib::process (float* samples, int frames, double, char* inputSilent)
{
    // A new mode waits until the old one has faded out.
    float targetFade = targetMode != 0 ? 1.0f : 0.0f;
    if (targetMode == activeMode)
    {
        if (fade > 0.99f)
            fade = 1.0f;
    }
    else if (fade < 0.01f)
        activeMode = targetMode;
    else
        targetFade = 1.0e-8f;
    // Short blocks cover a thousandth of the remaining distance per frame, so 100 frames close a
    // tenth of it and fade only nears its target; hence the thresholds 0.99 and 0.01 above.
    const float fadeStep = targetFade == fade ? 0.0f : frames < 1000 ? (targetFade - fade) * 0.001f : (targetFade - fade) / (float) frames;

    if (length < 2)
    {
        lowLeft = lowRight = 0.0f;
        return;
    }
    if (! runTail (frames, inputSilent))
        return;

    const int mode = activeMode;
    // V3 and C3 share row 2, V1 and C1 row 0. Mode 0 also picks row 0, which keeps the index valid
    // though no tap is read.
    const float* row = taps[std::min (std::abs (mode), 3) - (mode != 0 ? 1 : 0)];
    const float gainK = mode < 1 ? 1.3f : 0.08f * (float) mode + 0.45f;
    const float gainB = mode < 1 ? 0.0f : 1.875f;
    float* left = lineLeft.data();
    float* right = lineRight.data();

    for (int i = 0; i < frames; ++i)
    {
        scanPhase += scanStep;
        if (scanPhase > 1.0f)
        {
            scanPhase -= 1.0f;
            stepCounter = (stepCounter + 1) % stepsPerScan;
            if (mode != 0)
            {
                // The finished tap becomes the start of the next crossfade. Since grit is at least
                // 1, c has practically reached 1 by now, so the sound passes on without a jump.
                oldTap = newTap;
                oldAmplitude = newAmplitude;
                // Folds 16 steps into a there-and-back path: 8 gives position 8, 9 gives 7, 15
                // gives 1.
                const int k = stepCounter <= 8 ? stepCounter : stepsPerScan - stepCounter;
                const float offset = row[k];
                newTap = write + (int) (offset * depth);
                if (newTap >= length)
                    newTap -= length;
                newTap = std::min (newTap, length - 1);
                newAmplitude = 1.0f - offset * amplitudeModulation;
            }
        }
        const float x = scanPhase * grit;
        const float c = x > 1.0f ? 1.0f : (3.0f - 2.0f * x) * x * x;

        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        // Stored before the taps are read, because a tap just set with offset 0 points at this
        // very sample.
        left[write] = inL;
        right[write] = inR;
        lowLeft += (inL + 1.0e-8f - lowLeft) * lowCoefficient;
        lowRight += (inR + 1.0e-8f - lowRight) * lowCoefficient;

        if (mode != 0)
        {
            const float a = ((newAmplitude - oldAmplitude) * c + oldAmplitude) * gainK;
            const float tapL = left[oldTap] + (left[newTap] - left[oldTap]) * c;
            const float tapR = right[oldTap] + (right[newTap] - right[oldTap]) * c;
            // Vibrato has gainB at 0 and uses the tap alone; chorus adds the input with part of
            // its lows removed. Subtracting the input and adding it back makes fade a blend from
            // dry to effect.
            samples[2 * i] = ((inL - 0.68f * lowLeft) * gainB + tapL * a - inL) * fade + inL;
            samples[2 * i + 1] = ((inR - 0.68f * lowRight) * gainB + tapR * a - inR) * fade + inR;
        }

        fade += fadeStep;
        if (--write < 0)
            write = length - 1;
        if (--oldTap < 0)
            oldTap = length - 1;
        if (--newTap < 0)
            newTap = length - 1;
    }

    if (std::fabs (lowLeft) < 1.0e-8f)
        lowLeft = 0.0f;
    if (std::fabs (lowRight) < 1.0e-8f)
        lowRight = 0.0f;
}

// The rate reads the current scan rate, whatever value is asked about.
void KFX_ScannerVib::getParameterText (int index, char* out, float value)
{
    if (index == scannerVibratoRate)
        fx::writeNumber (out, "%.2f Hz", scanRate);
    else
        KFX::getParameterText (index, out, value);
}
