/*
 * Simulates two rotating speakers on a shared base, fx::RotorEffect. Each sums the input to mono,
 * splits it into a low part for a drum and a high part for a horn, and varies both differently for
 * left and right. setParameter sets coefficients and target speeds; process runs the audio and
 * calls controlStep every 32 frames in the first effect and every 16 in the second, which advances
 * speeds and phases and prepares the values for the next stretch. setSampleRate must come first,
 * because process returns while the delay buffer is empty.
 */
#include "effects/FX_Rotary.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_ReverbHelpers.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two-state filters below (band and low state, coefficient c) are stable only for c below
// about 1.236; at the lowest sample rates the upper settings would exceed that, so they are held
// just under it. Nothing changes at 16 kHz and above.
constexpr float maxFilterCoefficient = 1.2f;
// First-order allpasses need |k| < 1; the sweep formula exceeds that below about 24 kHz.
constexpr float maxAllpassCoefficient = 0.99f;

// Squaring v gives the lower frequencies more of the range: 0.5 means 800 Hz, a coefficient of
// 0.114 at 44.1 kHz. At 8 kHz the top setting would reach 2.04 and is held at 1.2.
float frequencyCoefficient (float v, float rate) noexcept
{
    return std::min (fx::twoPi * (2400.0f * v * v + 200.0f) / rate, maxFilterCoefficient);
}

// One acceleration step towards a target speed.
inline void accelerate (float& speed, float target, float acceleration) noexcept { speed += speed < target ? acceleration : -acceleration; }

// Wraps x into [lo, lo + span).
inline float wrapInto (float x, float lo, float span) noexcept
{
    if (! std::isfinite (x))
        return lo;
    // fmod keeps the sign of its input, so a value below lo needs one more span: -1.5 with lo -1
    // and span 2 gives -0.5, then 1.5, and returns 0.5.
    x = std::fmod (x - lo, span);
    if (x < 0.0f)
        x += span;
    return x + lo;
}

const char* const rotaryModes[3] = { "Stop", "Slow", "Fast" };
const char* const rotary2Modes[5] = { "Slow", "Slow", "Stop", "Fast", "Fast" };

// One shape value per sixteenth of a horn turn, the first repeated at the end.
const float hornShape[KFX_Rotary2::tableSize + 1] = { 0.31f, 0.28f, 0.32f, 0.13f, 0.05f, 0.24f, 0.5f,  0.77f, 0.97f,
                                                      0.67f, 0.33f, 0.28f, 0.21f, 0.28f, 0.16f, 0.38f, 0.31f };
// The right side reads the shape three sixteenths of a turn, 67.5 degrees, ahead of the left.
constexpr int rightTableOffset = 3;
} // namespace

//==============================================================================
fx::RotorEffect::RotorEffect (const Names& effectNames, const TextTable& effectTexts) noexcept
{
    names = &effectNames;
    texts = &effectTexts;
    kinds[1] = None;
}

void fx::RotorEffect::setModulationSource (const float* source) { pitch = source; }

// Only the pointer is kept. While it is not null, process writes through it at the start of each
// block, so the target must stay valid until another pointer or null is set.
void fx::RotorEffect::setRotorPositionOutput (float* position) { rotorOut = position; }

//==============================================================================
constexpr KFX::TextRule crossoverText = fx::numberText ("%.0f Hz", [] (float v) { return 2400.0f * v * v + 200.0f; });

const KFX::Names rotarySpeakerNames { "Rotary",
                                      { "Mix", "", "Rate", "Dirt", "Lo/Hi", "Width", "Hi Spd", "Lo Spd", "Hi Acc", "Lo Acc", "Tone" } };
constexpr KFX::TextTable rotarySpeakerTexts = fx::textTable (
    { { rotarySpeakerRate, fx::choiceText ([] (float v) { return rotaryModes[fx::clampedIndex (2.9 * (double) v, 0, 2)]; }) },
      { rotarySpeakerLowHigh, crossoverText },
      { rotarySpeakerTone, crossoverText },
      { rotarySpeakerWidth, fx::numberText ("%.0f deg", [] (float v) { return 180.0f * v; }) },
      { rotarySpeakerHighSpeed, fx::signedPercentText },
      { rotarySpeakerLowSpeed, fx::signedPercentText },
      { rotarySpeakerHighAcceleration, fx::signedPercentText } });

KFX_Rotary::KFX_Rotary() noexcept : RotorEffect (rotarySpeakerNames, rotarySpeakerTexts) {}

void KFX_Rotary::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    countdown = 1;
    hornPhase = hornSpeed = drumPhase = drumSpeed = 0.0f;
    kL = kR = stepL = stepR = 0.0f;
    u = p = t = q = 0.0f;
    for (int i = 0; i < 5; ++i)
        zL[i] = zR[i] = 0.0f;
    tailLength = kalix::truncToInt (0.01f * rate);
    sweepScale = 42000.0f / rate;
    sweepOffset = 6600.0f / rate - 1.0f;
    dopplerDepth = 0.0003f * rate;
    // The line holds 1 ms, more than the longest horn delay of 0.9 ms, which is three times
    // dopplerDepth. The buffer has room past M for a copy of slot 0.
    const int m = std::max (2, kalix::truncToInt (0.001f * rate));
    if (m != M)
    {
        M = m;
        write = read = 0;
        fraction = 0.0f;
    }
    fx::resizeCleared (buffer, M + 2);
    reapplyParameters();
}

void KFX_Rotary::computeTargets() noexcept
{
    // Converts turns per second into phase per control step: a horn turn spans 2 phase units and a
    // step lasts 32 frames. At 48 kHz, 7.5 becomes 0.01 per step, so a turn takes 200 steps or
    // 6400 frames. The drum phase spans 4, so the same factor gives it half as many cycles: 6.63
    // means about 3.3 per second.
    const float k = 64.0f / sampleRate;
    switch (mode)
    {
        case 0: hornTarget = drumTarget = 0.0f; break;
        case 1:
            hornTarget = 0.85f * hornScale * k;
            drumTarget = 1.42f * drumScale * k;
            break;
        default:
            hornTarget = 7.5f * hornScale * k;
            drumTarget = 6.63f * drumScale * k;
            break;
    }
}

void KFX_Rotary::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float x = fx::clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case rotarySpeakerMix: mixGain = 0.5f * x; break;
        // Any value arms the jump to the target speeds, which process makes in the next two blocks
        // it does not skip as silent.
        case rotarySpeakerSnap: snap = 2; break;
        case rotarySpeakerRate:
            mode = fx::clampedIndex (2.9 * (double) x, 0, 2);
            computeTargets();
            break;
        case rotarySpeakerDirt: dirt = x; break;
        case rotarySpeakerLowHigh: crossover = frequencyCoefficient (x, fs); break;
        case rotarySpeakerWidth: width = x; break;
        case rotarySpeakerHighSpeed:
            hornScale = std::exp ((x - 0.5f) * 2.0f);
            computeTargets();
            break;
        case rotarySpeakerLowSpeed:
            drumScale = std::exp ((x - 0.5f) * 2.0f);
            computeTargets();
            break;
        // The rate divides twice because a higher rate means both smaller speeds per step and more
        // steps per second. At the centre setting the horn goes from rest to its unscaled fast
        // speed in about 1.1 s; the ends are about ten times slower or quicker.
        case rotarySpeakerHighAcceleration: hornAcc = std::exp ((x - 0.5f) * 4.6f) * 14000.0f / (fs * fs); break;
        case rotarySpeakerLowAcceleration: drumAcc = std::exp ((x - 0.5f) * 4.6f) * 7000.0f / (fs * fs); break;
        case rotarySpeakerTone: tone = frequencyCoefficient (x, fs); break;
        default: break;
    }
}

void KFX_Rotary::controlStep() noexcept
{
    // accelerate moves by a full step even when the speed equals its target, so the speed hovers
    // around the target and does not settle on it. At a target of 0 it can turn negative, which is
    // why the phases wrap at both ends.
    accelerate (hornSpeed, hornTarget, hornAcc);
    hornPhase += hornSpeed;
    if (hornPhase > 1.0f)
        hornPhase -= 2.0f;
    else if (hornPhase < -1.0f)
        hornPhase += 2.0f;

    float right = hornPhase + width;
    if (right > 1.0f)
        right -= 2.0f;
    // The squared phase sweeps the allpass coefficient once per turn: at 48 kHz from -0.8625 at
    // phase 0 to 0.0125 at either end.
    const float targetL = std::clamp (hornPhase * hornPhase * sweepScale + sweepOffset, -maxAllpassCoefficient, maxAllpassCoefficient);
    const float targetR = std::clamp (right * right * sweepScale + sweepOffset, -maxAllpassCoefficient, maxAllpassCoefficient);
    // process adds these steps over the next 32 frames, so the coefficients glide to their targets
    // without a jump.
    stepL = (targetL - kL) / 32.0f;
    stepR = (targetR - kR) / 32.0f;

    dopplerDelay = (std::cos (fx::pi * (0.5f * width + hornPhase)) + 2.0f) * dopplerDepth;
    const int whole = std::clamp ((int) dopplerDelay, 0, M - 1);
    read = (write + whole) % M;
    fraction = dopplerDelay - (float) whole;

    accelerate (drumSpeed, drumTarget, drumAcc);
    drumPhase += drumSpeed;
    if (drumPhase > 2.0f)
        drumPhase -= 4.0f;
    else if (drumPhase < -2.0f)
        drumPhase += 4.0f;
    float x = drumPhase + width;
    if (x > 2.0f)
        x -= 4.0f;
    ampL = std::min (std::fabs (drumPhase) + 0.7f, 2.0f);
    ampR = std::min (std::fabs (x) + 0.7f, 2.0f);
}

void KFX_Rotary::process (float* samples, int frames, double, char* inputSilent)
{
    if (buffer.empty())
        return;

    // One horn turn runs through the range 0 to 8 twice, downwards as the horn moves forward:
    // phases 0.25 and -0.75 both give 6.
    if (rotorOut != nullptr)
        *rotorOut = std::fmod (8.0f - 8.0f * hornPhase, 8.0f);

    if (*inputSilent && tailCounter < 0)
    {
        // The audio is left alone, but the horn keeps turning.
        hornSpeed += std::min (0.1f, (float) frames / sampleRate) * (hornTarget - hornSpeed);
        // Makes up for the control steps this block skips, one per 32 frames. A long block can
        // cover more than a turn, which the single correction in controlStep could not undo.
        hornPhase = wrapInto (hornPhase + (float) frames / 32.0f * hornSpeed, -1.0f, 2.0f);
        return;
    }
    runTail (frames, inputSilent);

    if (snap > 0)
    {
        --snap;
        hornSpeed = hornTarget;
        drumSpeed = drumTarget;
        if (hornTarget == 0.0f)
            hornPhase = drumPhase = 0.5f * width;
    }

    const float a = mixGain, d = dirt, c = crossover, tc = tone;
    const float wet = (0.7f - 0.3f * d) * a;
    // At full mix a is 0.5, so half of the dry signal still remains.
    const float dry = 1.0f - 2.0f * a * a;
    float* buf = buffer.data();

    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            countdown = 32;
            controlStep();
        }

        float* frame = samples + 2 * i;
        const float L = frame[0], R = frame[1];

        const float s = L + R;
        // Splits the mono sum: h is the high part and p the low part with its sign turned. The
        // output therefore adds p but subtracts the horn signal, which gives both the same sign.
        const float h = u + s + p;
        u -= c * h;
        p += c * u;

        buf[write] = s;
        if (--write < 0)
        {
            // Slot M repeats slot 0, so interpolation from slot M - 1 finds its older neighbour
            // without wrapping.
            write = M - 1;
            buf[M] = buf[0];
        }

        // Dirt sets the drive, the ceiling and the share together: at d = 0.5 a band value of 0.1
        // already reaches the ceiling of 0.5, and k * d takes 0.25 from the delayed signal.
        const float k = std::clamp (10.0f * d * u, -d, d);
        const float r = buf[read] + fraction * (buf[read + 1] - buf[read]);
        fx::moveDown (read, M);

        t -= (t + (r - k * d) + q) * tc;
        q += t * tc;
        float yL = h + t, yR = yL;
        for (int st = 0; st < 5; ++st)
        {
            const float oL = kL * yL + zL[st];
            zL[st] = yL - kL * oL;
            yL = oL;
            const float oR = kR * yR + zR[st];
            zR[st] = yR - kR * oR;
            yR = oR;
        }

        frame[0] = (ampL * p - yL) * wet + L * dry;
        frame[1] = (ampR * p - yR) * wet + R * dry;
        kL += stepL;
        kR += stepR;
    }
}

//==============================================================================
constexpr KFX::TextRule speed2Text = fx::numberText ("%+.0f %%", [] (float v) { return 100.0f * (v - 0.5f); });

const KFX::Names rotarySpeaker2Names { "Rotary Speaker 2",
                                       { "Mix", "", "Rate", "Drive", "Lo/Hi Mix", "Width", "Freq Mod", "Fast Spd", "Slow Spd", "Crossover",
                                         "Horn Reso", "Boost" } };
constexpr KFX::TextTable rotarySpeaker2Texts = fx::textTable (
    { { rotarySpeaker2Rate, fx::choiceText ([] (float v) { return rotary2Modes[fx::clampedIndex (4.9 * (double) v, 0, 4)]; }) },
      { rotarySpeaker2FrequencyMod, fx::numberText ("%+.0f %%", [] (float v) { return 100.0f * v; }) },
      { rotarySpeaker2FastSpeed, speed2Text },
      { rotarySpeaker2SlowSpeed, speed2Text },
      { rotarySpeaker2Crossover, fx::numberText ("%.0f Hz", [] (float v) { return std::exp (1.386f * v + 5.992f); }) } });

KFX_Rotary2::KFX_Rotary2() noexcept : RotorEffect (rotarySpeaker2Names, rotarySpeaker2Texts) {}

void KFX_Rotary2::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    countdown = 1;
    hornPhase = hornSpeed = drumPhase = drumSpeed = 0.0f;
    write = readL = readR = 0;
    fracL = fracR = incL = incR = 0.0f;
    ampL = ampR = ampStepL = ampStepR = 0.0f;
    dL = dR = 0.0f;
    e = n = qIn = W = u = p = r = tH = 0.0f;
    tailLength = kalix::truncToInt (0.01f * rate);
    // With the fast speed control at its centre, the horn needs about 1.2 s from rest to full
    // speed and the drum about 4.9 s, at any sample rate.
    hornAcc = 22000.0f / (rate * rate);
    drumAcc = 300.0f / (rate * rate);
    baseDelay = 0.0004f * rate + 1.0f;
    inputCoefficient = std::min (20000.0f / rate, maxFilterCoefficient);
    bassCoefficient = 1200.0f / rate;
    const int m = std::max (2, kalix::truncToInt (0.05f * rate));
    if (m != M || (int) buffer.size() != m + 2)
        buffer.assign ((size_t) m + 2, 0.0f);
    else
        std::fill (buffer.begin(), buffer.begin() + m, 0.0f);
    M = m;
    reapplyParameters();
    // These start at their targets, so the first block does not glide from old values. Both depend
    // on the parameters just reapplied.
    smoothedDepth = values[rotarySpeaker2Rate] > 0.61f ? dopplerDepth : 0.85f * dopplerDepth;
    dry = dryTarget = 1.0f - mix;
}

void KFX_Rotary2::computeTargets() noexcept
{
    // An index of -1 or 5 matches no branch below and leaves the targets as they were.
    const int mode = fx::clampedIndex (4.9 * (double) values[rotarySpeaker2Rate], -1, 5);
    const float fs = sampleRate;
    if (mode == 0 || mode == 1)
    {
        // At a control value of 0.5 the bracket is 1. A horn turn is 16 phase units and a step 16
        // frames, so 217.6 / 256 gives 0.85 turns per second; the drum phase spans 1, so 22.72 /
        // 16 gives 1.42.
        const float c = (1.5f * fx::clampUnit (values[rotarySpeaker2SlowSpeed]) + 0.25f) / fs;
        hornTarget = 217.6f * c;
        drumTarget = 22.72f * c;
    }
    else if (mode == 2)
    {
        hornTarget = drumTarget = 0.0f;
    }
    else if (mode == 3 || mode == 4)
    {
        const float c = (1.5f * fx::clampUnit (values[rotarySpeaker2FastSpeed]) + 0.25f) / fs;
        hornTarget = 1669.12f * c;
        drumTarget = 92.32f * c;
    }
}

void KFX_Rotary2::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float x = fx::clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case rotarySpeaker2Mix:
            mix = x;
            dryTarget = 1.0f - x;
            break;
        case rotarySpeaker2Snap: snap = 2; break;
        case rotarySpeaker2Rate:
        case rotarySpeaker2FastSpeed:
        case rotarySpeaker2SlowSpeed: computeTargets(); break;
        case rotarySpeaker2Drive:
            driveGain = 8.0f * x;
            driveMix = (2.0f - x) * x;
            driveLowpass = (5000.0f * x * x + 3160.0f) / fs;
            break;
        case rotarySpeaker2LowHighMix: balance = 0.9f * x + 0.05f; break;
        // process moves this share of the side difference across: at x = 0 the value 0.5 makes
        // both wet sides equal, near 0.77 they stay as they are, and at 1 the value -0.15 pushes
        // them further apart.
        case rotarySpeaker2Width: width = 0.5f - 0.65f * x; break;
        case rotarySpeaker2FrequencyMod: dopplerDepth = 0.00136f * fs * x; break;
        case rotarySpeaker2Crossover: crossover = std::exp (1.386f * x + 8.7f) / fs; break;
        case rotarySpeaker2HornResonance: hornDamping = 0.6f - 0.35f * x; break;
        case rotarySpeaker2Boost: boost = x; break;
        default: break;
    }
}

void KFX_Rotary2::controlStep() noexcept
{
    const float sigma = values[rotarySpeaker2Rate] > 0.61f ? 1.0f : 0.85f;
    smoothedDepth += (dopplerDepth * sigma - smoothedDepth) * 0.01f;

    accelerate (hornSpeed, hornTarget, hornAcc);
    hornPhase += hornSpeed;
    if (hornPhase >= 16.0f)
        hornPhase -= 16.0f;
    else if (hornPhase < 0.0f)
        hornPhase += 16.0f;

    const int J = std::clamp ((int) hornPhase, 0, tableSize - 1);
    const float phi = hornPhase - (float) J;
    const float A = hornShape[J] + phi * (hornShape[J + 1] - hornShape[J]);
    ampStepL = ((1.5f * A + 0.2f) * hornGain - ampL) / 16.0f;
    const int dl = readL - write;
    const float distanceL = (float) (dl < 0 ? dl + M : dl) + fracL;
    // An increment of -1 follows the write position and holds the delay; a value nearer 0
    // lengthens it. To go from 30 to 38 frames the step is 8 / 16 - 1 = -0.5, which gains half a
    // frame of delay per frame for 16 frames. The limit of 0 keeps the read position from moving
    // towards older audio, so the delay grows by one frame per frame at most.
    incL = std::min (0.0f, (A * smoothedDepth + baseDelay - distanceL) / 16.0f - 1.0f);

    const int J2 = (J + rightTableOffset) % tableSize;
    const float A2 = hornShape[J2] + phi * (hornShape[J2 + 1] - hornShape[J2]);
    ampStepR = ((1.5f * A2 + 0.2f) * hornGain - ampR) / 16.0f;
    const int dr = readR - write;
    const float distanceR = (float) (dr < 0 ? dr + M : dr) + fracR;
    incR = std::min (0.0f, (A2 * smoothedDepth + 1.25f * baseDelay - distanceR) / 16.0f - 1.0f);

    accelerate (drumSpeed, drumTarget, drumAcc);
    drumPhase += drumSpeed;
    if (drumPhase > 1.0f)
        drumPhase -= 1.0f;
    else if (drumPhase < 0.0f)
        drumPhase += 1.0f;

    const float L0 = levelL * (1.0f - balance);
    const float N0 = drumPhase;
    const float N1 = N0 > 0.67f ? N0 - 0.67f : N0 + 0.33f;
    auto tri = [] (float x) { return x > 0.5f ? 1.0f - x : x; };
    drumTargetR = 0.7f * L0 * tri (N0) + 0.05f;
    drumTargetL = 0.7f * L0 * tri (N1) + 0.05f;
}

void KFX_Rotary2::process (float* samples, int frames, double, char* inputSilent)
{
    if (buffer.empty())
        return;

    if (rotorOut != nullptr)
        *rotorOut = std::fmod (16.0f - hornPhase, 8.0f);

    if (*inputSilent && tailCounter < 0)
    {
        hornSpeed += std::min (0.1f, (float) frames / sampleRate) * (hornTarget - hornSpeed);
        hornPhase = wrapInto (hornPhase + (float) frames / 16.0f * hornSpeed, 0.0f, 16.0f);
        return;
    }
    runTail (frames, inputSilent);

    const float a = mix, k = boost;
    // controlStep uses levelL and hornGain, so both must be set before the loop starts.
    levelL = (2.5f * k + 1.5f) * (2.0f - a) * a;
    hornGain = 0.333f * balance * levelL;
    const float cross = 0.4f * hornGain;
    const float dryStep = rampStep (dry, dryTarget, frames);

    if (snap >= 1)
    {
        --snap;
        hornSpeed = hornTarget;
        drumSpeed = drumTarget;
        if (hornTarget == 0.0f)
        {
            // At these positions the two sides are almost level: the horn shape reads 0.282 on the
            // left and 0.292 on the right, and the drum triangle 0.34 and 0.33.
            hornPhase = 2.2f;
            drumPhase = 0.33f;
        }
    }
    if (hornTarget == 0.0f)
    {
        // Parking: a horn beyond 2.3 runs forward through 16, wraps and settles at 2.2.
        const float g = std::min (0.1f, (float) frames / sampleRate);
        // An approach to 16 itself would slow down before reaching it. Aiming at 16.1 carries the
        // horn across, controlStep subtracts 16, and the next block heads for 2.2.
        hornPhase += g * ((hornPhase > 2.3f ? 16.1f : 2.2f) - hornPhase);
        drumPhase += g * (0.33f - drumPhase);
    }

    const float dGain = driveGain, dMix = driveMix, dLow = driveLowpass;
    const float c1 = inputCoefficient, cBass = bassCoefficient;
    const float z = 0.33f * crossover;
    const float X = std::min (crossover, 1.45f); // the horn filter's own stability bound
    const float hd = hornDamping, w = width;
    float* buf = buffer.data();

    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            countdown = 16;
            controlStep();
        }

        float* frame = samples + 2 * i;
        const float L = frame[0], R = frame[1];

        dL += (drumTargetL - dL) * 0.001f;
        dR += (drumTargetR - dR) * 0.001f;

        const float x = 2.0f * (L + R);
        float F = x * dGain;
        // The cubic F - F * F * F / 12 is flat at 2, where it gives 1.333, so limiting F there
        // joins the curve without a corner.
        if (std::fabs (F) >= 2.0f)
            F = F > 0.0f ? 2.0f : -2.0f;
        const float G = x * k;
        e += dLow * (F - 0.083333f * F * F * F - x - G - e);
        const float y = x + (e - G) * dMix;

        n -= (y + qIn + n) * c1;
        qIn += n * c1;
        W += (qIn - W) * cBass;

        // W repeats the lowest part of qIn, so deep bass enters at about double level. p keeps the
        // low part for the drum, and Y, what is left, feeds the resonant horn filter.
        const float Y = W + qIn - (u + p);
        u += z * Y;
        p += z * u;

        r -= (tH + Y + hd * r) * X;
        tH += X * r;
        const float H = r;

        buf[write] = H;
        if (--write < 0)
        {
            write = M - 1;
            buf[M] = buf[0];
        }

        const float hL = buf[readL] + fracL * (buf[readL + 1] - buf[readL]);
        fracL += incL;
        if (fracL < 0.0f)
        {
            // Moves the read position by whole frames until the fraction is positive again: 0.25
            // with a step of -1.5 becomes -1.25, so it goes back 2 slots with fraction 0.75. The
            // second modulo is needed because % can give a negative result.
            const int steps = (int) std::ceil (-fracL);
            fracL += (float) steps;
            readL = ((readL - steps) % M + M) % M;
        }
        const float hR = buf[readR] + fracR * (buf[readR + 1] - buf[readR]);
        fracR += incR;
        if (fracR < 0.0f)
        {
            const int steps = (int) std::ceil (-fracR);
            fracR += (float) steps;
            readR = ((readR - steps) % M + M) % M;
        }

        // Each side adds the undelayed horn to its own delayed copy, both under the moving level,
        // and takes a little of the other side's copy at a level that does not turn with the horn.
        const float oR = (H + hR) * ampR + p * dR + hL * cross;
        const float oL = (H + hL) * ampL + p * dL + hR * cross;
        const float delta = (oR - oL) * w;
        frame[0] = L * dry + oL + delta;
        frame[1] = R * dry + oR - delta;
        dry += dryStep;
        ampL += ampStepL;
        ampR += ampStepR;
    }
}
