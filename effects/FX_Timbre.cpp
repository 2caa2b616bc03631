/*
 * Colours the signal like an old or small playback device: vinyl distortion and noise, a filter
 * chain taken from a table row, a fluttering short delay, an output gain and a narrowing of the
 * stereo width, in that order. setParameter records requests, targets and amounts; processSlice
 * ramps the levels and decides when loadModel may rebuild the filters. A new model fades to the
 * dry signal, swaps its filters there and fades back, while a new depth alone lets the
 * coefficients glide. setSampleRate has to come first, since it allocates the buffers, resets the
 * state and loads the first model.
 */
#include "effects/FX_Timbre.h"

#include "effects/FX_EffectSetup.h"

#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// One device model: corner frequencies, four peak/shelf stages, the vinyl low-pass corner and an
// output gain. High-pass stages are active above 1 Hz, low-pass stages below 20 kHz, peak and
// shelf stages when their gain is not 0 dB.
struct ModelRow
{
    const char* name;
    // Indexed by Column, so the order of the numbers in a row and of the enumerators must stay the
    // same.
    float v[20];
};

// The Shelf columns are switches: a non-zero value turns stage 1 into a low shelf and stage 4 into
// a high shelf. Frequencies are in Hz and gains in dB.
enum Column
{
    colHp1,
    colHp2,
    colS1Shelf,
    colS1Freq,
    colS1Gain,
    colS1Q,
    colS2Freq,
    colS2Gain,
    colS2Q,
    colS3Freq,
    colS3Gain,
    colS3Q,
    colS4Shelf,
    colS4Freq,
    colS4Gain,
    colS4Q,
    colLp1,
    colLp2,
    colVinylLp,
    colOutGain
};

// A parameter value picks its row by position, as 31.9 times the value: 0.1 gives 3.19 and so row
// 3, "Amp Guitar 1". Reordering the rows would therefore change what a stored value selects.
const ModelRow models[KFX_Timbre::numModels] = {
    { "Neutral", { 1.0f, 1.0f, 0.0f, 100.0f,  0.0f, 0.7f, 2000.0f,  0.0f,     2.0f,    200.0f,
                   0.0f, 1.0f, 0.0f, 2000.0f, 0.0f, 1.0f, 20000.0f, 20000.0f, 6000.0f, 0.0f } },
    { "Amp Bass 1", { 20.0f, 20.0f, 0.0f, 383.0f,  -2.2f, 1.94f, 141.0f,   16.6f,    1.0f,    2400.0f,
                      9.2f,  0.7f,  0.0f, 4830.0f, -4.5f, 8.1f,  16300.0f, 16300.0f, 6000.0f, -10.4f } },
    { "Amp Bass 2", { 49.0f, 49.0f, 0.0f, 315.0f,  -2.7f, 0.94f, 331.0f,  6.3f,    4.5f,    1000.0f,
                      -7.0f, 7.1f,  0.0f, 1900.0f, -5.9f, 7.6f,  4650.0f, 4650.0f, 6000.0f, 1.0f } },
    { "Amp Guitar 1", { 80.0f, 80.0f, 0.0f, 100.0f,  0.0f, 0.7f, 368.0f,  -3.1f,    2.9f,    460.0f,
                        -8.1f, 0.6f,  0.0f, 4000.0f, 3.1f, 3.5f, 4500.0f, 20000.0f, 6000.0f, 4.4f } },
    { "Amp Guitar 2", { 87.0f, 87.0f, 0.0f, 169.0f,  -3.8f, 0.4f, 609.0f,  1.3f,    2.6f,    1200.0f,
                        -5.9f, 8.5f,  0.0f, 3500.0f, 1.6f,  1.6f, 5860.0f, 5860.0f, 6000.0f, 1.2f } },
    { "Dance Mix", { 90.0f, 200.0f, 1.0f, 100.0f,  0.0f, 0.7f, 2000.0f,  0.0f,     2.0f,    8500.0f,
                     6.0f,  1.0f,   1.0f, 8500.0f, 7.0f, 0.9f, 14000.0f, 14000.0f, 5000.0f, -2.0f } },
    { "Earbuds New", { 153.0f, 1.0f,  0.0f, 100.0f,  0.0f,  0.7f, 1600.0f, 6.5f,     9.5f,    2550.0f,
                       -10.8f, 10.0f, 0.0f, 8500.0f, -8.6f, 8.6f, 7380.0f, 20000.0f, 6000.0f, 0.0f } },
    { "Earbuds Old", { 1000.0f, 1000.0f, 0.0f, 100.0f,  0.0f,  0.7f, 2000.0f, 0.0f,    2.0f,    1550.0f,
                       6.3f,    4.2f,    0.0f, 2800.0f, 16.0f, 4.3f, 1550.0f, 1550.0f, 6000.0f, 2.2f } },
    { "Boom Box 1", { 160.0f, 160.0f, 0.0f, 431.0f,  0.9f,  3.14f, 955.0f,  -6.8f,    3.7f,    8900.0f,
                      3.6f,   2.0f,   0.0f, 1200.0f, -7.6f, 0.4f,  7380.0f, 20000.0f, 6000.0f, 9.6f } },
    { "Boom Box 2", { 140.0f, 140.0f, 0.0f, 391.0f,  12.6f, 3.14f, 955.0f,   9.2f,     3.7f,    2100.0f,
                      -7.7f,  1.2f,   0.0f, 5000.0f, 12.0f, 6.8f,  10600.0f, 10600.0f, 6000.0f, -4.4f } },
    { "Gramophone 1", { 370.0f, 370.0f, 0.0f, 415.0f,  6.7f, 6.91f, 860.0f,  -11.0f,  1.2f,    5200.0f,
                        -12.1f, 7.4f,   0.0f, 6500.0f, 7.6f, 7.7f,  4100.0f, 4100.0f, 6000.0f, 6.8f } },
    { "Gramophone 2", { 200.0f, 200.0f, 0.0f, 100.0f,  0.0f, 0.7f, 2000.0f, 6.0f,    2.0f,    200.0f,
                        0.0f,   1.0f,   0.0f, 2000.0f, 0.0f, 1.0f, 2800.0f, 2800.0f, 6000.0f, 2.5f } },
    { "Headphones 1", { 144.0f, 1.0f, 0.0f, 507.0f,  -18.0f, 2.49f, 5600.0f, -10.3f,   0.4f,    7140.0f,
                        5.6f,   6.5f, 0.0f, 9600.0f, -8.1f,  4.9f,  9770.0f, 20000.0f, 6000.0f, 11.2f } },
    { "Headphones 2", { 380.0f, 1.0f,  0.0f, 507.0f,   -7.7f, 0.55f, 5600.0f, -12.4f,   0.4f,    7140.0f,
                        7.4f,   10.0f, 0.0f, 11500.0f, 9.0f,  10.0f, 7760.0f, 20000.0f, 6000.0f, 14.0f } },
    { "Into The Pale", { 77.0f, 1.0f, 0.0f, 317.0f,  7.4f,  0.94f, 400.0f,  -11.3f,   5.3f,    734.0f,
                         9.9f,  8.5f, 0.0f, 1500.0f, -9.0f, 4.3f,  3420.0f, 20000.0f, 6000.0f, -0.2f } },
    { "Low & Soft", { 100.0f, 200.0f, 0.0f, 100.0f,  0.0f, 0.7f, 2000.0f, 0.0f,   2.0f,    200.0f,
                      0.0f,   1.0f,   0.0f, 2000.0f, 0.0f, 1.0f, 800.0f,  800.0f, 6000.0f, 0.0f } },
    { "Megaphone 1", { 248.0f, 1.0f, 0.0f, 100.0f,  0.0f,  0.7f, 430.0f,  7.9f,     3.2f,    1320.0f,
                       11.3f,  8.0f, 0.0f, 3000.0f, 14.2f, 7.6f, 3700.0f, 20000.0f, 6000.0f, -4.2f } },
    { "Megaphone 2", { 490.0f, 490.0f, 0.0f, 100.0f,  0.0f,   0.7f, 595.0f,  -3.6f,    0.9f,    4940.0f,
                       -12.4f, 5.5f,   0.0f, 7900.0f, -18.0f, 8.5f, 2860.0f, 20000.0f, 6000.0f, 4.4f } },
    { "Phone Handset", { 1500.0f, 1.0f, 0.0f, 100.0f,  0.0f, 0.7f, 800.0f,  5.0f,    7.9f,    100.0f,
                         0.0f,    1.0f, 0.0f, 2000.0f, 0.0f, 1.0f, 2270.0f, 2270.0f, 6000.0f, 8.4f } },
    { "Phone Mobile", { 700.0f, 1.0f,  0.0f, 811.0f,  2.8f,   1.82f, 770.0f,  -4.0f,   5.3f,    1950.0f,
                        -1.6f,  10.0f, 0.0f, 4630.0f, -11.0f, 8.8f,  2720.0f, 2720.0f, 6000.0f, 3.6f } },
    { "Radio Transistor 1", { 600.0f, 600.0f, 0.0f, 535.0f,  -15.8f, 6.17f, 1500.0f, -7.0f,    2.1f,    2260.0f,
                              2.9f,   6.5f,   0.0f, 2000.0f, 0.0f,   1.0f,  2580.0f, 20000.0f, 6000.0f, 7.6f } },
    { "Radio Transistor 2", { 980.0f, 980.0f, 0.0f, 100.0f,  0.0f,  0.7f, 2000.0f, 0.0f,    2.0f,    2260.0f,
                              -4.9f,  1.1f,   0.0f, 6000.0f, -6.3f, 1.2f, 6170.0f, 6170.0f, 6000.0f, 7.0f } },
    { "Radio Tube 1", { 80.0f, 80.0f, 0.0f, 124.0f,  -9.4f,  0.4f, 610.0f,  -9.9f,    4.1f,    1460.0f,
                        10.1f, 6.5f,  0.0f, 1800.0f, -13.7f, 2.3f, 3010.0f, 20000.0f, 6000.0f, 9.2f } },
    { "Radio Tube 2", { 50.0f, 50.0f, 0.0f, 205.0f,  -8.5f, 3.14f, 200.0f,  7.4f,     1.5f,    600.0f,
                        8.1f,  6.8f,  0.0f, 2200.0f, 3.1f,  2.9f,  7010.0f, 20000.0f, 6000.0f, -1.6f } },
    { "Speaker Old 1", { 90.0f, 90.0f, 0.0f, 193.0f,  -2.7f,  3.14f, 300.0f,  15.5f,    7.7f,    682.0f,
                         9.0f,  4.3f,  0.0f, 3800.0f, -16.6f, 6.7f,  3890.0f, 20000.0f, 6000.0f, -3.2f } },
    { "Speaker Old 2", { 100.0f, 100.0f, 0.0f, 249.0f,  12.2f, 3.14f, 2000.0f, 0.0f,     2.0f,    1200.0f,
                         9.2f,   10.0f,  0.0f, 1800.0f, -5.0f, 5.7f,  6010.0f, 20000.0f, 6000.0f, -2.8f } },
    { "Speaker Old 3", { 100.0f, 100.0f, 0.0f, 153.0f,  4.1f, 1.0f, 240.0f,  -18.0f,   7.7f,    700.0f,
                         7.9f,   5.6f,   0.0f, 1650.0f, 7.2f, 3.1f, 5860.0f, 20000.0f, 6000.0f, -3.0f } },
    { "Studio Large", { 65.0f, 65.0f, 0.0f, 139.0f,  -9.2f, 3.93f, 560.0f,   -7.6f,    9.2f,    4000.0f,
                        4.0f,  10.0f, 0.0f, 6900.0f, 4.7f,  5.6f,  16700.0f, 20000.0f, 6000.0f, 0.0f } },
    { "Studio Medium", { 90.0f, 90.0f, 0.0f, 341.0f,  1.3f, 3.9f, 490.0f,   -6.5f,    8.1f,    3340.0f,
                         7.7f,  9.4f,  0.0f, 4900.0f, 4.5f, 7.9f, 15100.0f, 20000.0f, 6000.0f, 0.2f } },
    { "Studio Old", { 50.0f, 1.0f, 0.0f, 362.0f,  3.6f, 7.9f, 610.0f,  7.6f,     7.9f,    890.0f,
                      -6.1f, 9.5f, 0.0f, 2000.0f, 0.0f, 1.0f, 7570.0f, 20000.0f, 6000.0f, -0.4f } },
    { "Studio Small", { 140.0f, 140.0f, 0.0f, 431.0f,  -10.6f, 7.1f, 625.0f,   -13.0f,   7.9f,    2500.0f,
                        -6.3f,  0.5f,   0.0f, 2800.0f, -5.2f,  4.7f, 13300.0f, 13300.0f, 6000.0f, 7.4f } },
    { "Studio Tiny", { 480.0f, 1.0f, 0.0f, 535.0f,  -6.5f, 2.59f, 880.0f,   6.5f,     7.9f,    940.0f,
                       -8.6f,  0.4f, 0.0f, 8840.0f, 4.0f,  7.7f,  14700.0f, 20000.0f, 6000.0f, 9.0f } },
};

// Flutter delay offsets (in units of the flutter depth) for steps 0..8; steps 9..15 mirror them.
const float flutterShape[9] = { 0.0f, 1.0f, 3.0f, 6.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f };
// One factor is drawn at random per pass through the 16 steps, which keeps the flutter from
// repeating evenly.
const float flutterRateFactors[6] = { 0.91f, 1.02f, 1.23f, 1.37f, 1.58f, 1.76f };

// Makes the depth act early: 0.5 gives 0.75, while 0 and 1 stay as they are.
float depthCurve (float d) noexcept { return 1.0f - (1.0f - d) * (1.0f - d); }

// Second-order high- or low-pass with Q = 1, kept below Nyquist.
void designPass (fx::GlidingBiquad& f, bool highPass, float frequency, float rate) noexcept
{
    // From half the sample rate upwards the sine, and alpha with it, would be zero or negative and
    // the filter no longer stable. A 20 kHz corner meets this limit at a 32 kHz sample rate.
    const double freq = std::fmin ((double) frequency, 0.49 * (double) rate);
    const double w = 2.0 * 3.14159265358979323846 * freq / (double) rate;
    const double cs = std::cos (w);
    const double alpha = std::sin (w) / 2.0;
    // Dividing by 1 + alpha makes the leading feedback coefficient 1, so five numbers describe the
    // filter.
    const double n = 1.0 / (1.0 + alpha);
    const double b0 = (highPass ? (1.0 + cs) : (1.0 - cs)) / 2.0 * n;
    const double b1 = highPass ? -(1.0 + cs) * n : (1.0 - cs) * n;
    f.setTargets ((float) b0, (float) b1, (float) b0, (float) (-2.0 * cs * n), (float) ((1.0 - alpha) * n));
}
} // namespace

namespace
{
// Shows the letters A to D over the knob's range: 0.5 gives 1.9 and so B, 1 gives 3.8 and so D.
void sizzleProfileText (char* out, float v) noexcept
{
    const double profile = (double) v * 3.8;
    // int() truncates toward zero, so small negative values still read "A".
    if (profile > -1.0 && profile < 4.0)
        platform::formatText (out, fx::textSize, "%c", 'A' + (int) profile);
    else
        fx::copyText (out, "--");
}

// The percentages parse by their kinds (Depth and None); the positions without a use read "".
constexpr KFX::TextTable timbreTexts = fx::textTable (
    {
        { timbreModel,
          fx::choiceText ([] (float v)
                          { return KFX_Timbre::modelName (fx::clampedIndex ((double) (v * 31.9f), 0, KFX_Timbre::numModels - 1)); })
              .withMaxStep (KFX_Timbre::numModels) },
        { timbreDepth, fx::percentText },
        { timbreVinylDistortion, fx::percentText },
        { timbreVinylNoise, fx::percentText },
        { timbreFlutter, fx::percentText },
        { timbreMonofy, fx::percentText },
        { timbreSizzleProfile, fx::writtenText (sizzleProfileText).withMaxStep (4) },
        { timbreSizzleVolume, fx::percentText },
    },
    fx::blankText());
} // namespace

const KFX::Names timbreNames { "Timbre",
                               { "", "", "Timbre", "Timbre Depth", "Vinyl Distortion", "Vinyl Noise", "Flutter", "Monofy", "Sizzle Profile",
                                 "Sizzle Volume" } };

KFX_Timbre::KFX_Timbre() noexcept
{
    names = &timbreNames;
    texts = &timbreTexts;
    // Base kinds and defaults (Mix, Sync, Rate, Depth; 0.5, 0, 0.5, 0.5, then 0) are the effect's own.
    reapplyParameters();
}

const char* KFX_Timbre::modelName (int model) noexcept { return models[std::clamp (model, 0, numModels - 1)].name; }

// Puts the whole effect back to its starting state. The order matters: reapplyParameters needs the
// accepted rate for the flutter depth and sets the requests that loadModel reads, and the current
// levels are copied from their targets after that, so nothing ramps in from old settings.
void KFX_Timbre::setSampleRate (float newRate)
{
    if (! acceptSampleRate (newRate))
        return;
    for (auto& w : work)
        if ((int) w.size() != workFrames)
            w.assign ((size_t) workFrames, 0.0f);

    // 10 ms, well above the 1.1 ms that full flutter reaches. It must not be zero, because
    // runFlutter takes an index modulo this length.
    const int length = std::max (1, kalix::truncToInt (newRate * 0.01f));
    for (auto& line : flutterLine)
        line.assign ((size_t) length, 0.0f);
    flutterLength = length;

    loadedModel = -1;
    writeIndex = readIndex1 = readIndex2 = std::min (1, length - 1);
    step = 1;
    phase = 0.0f;
    satPrevious = satBand = satLow = 0.0f;
    noiseBand = noiseLow = 0.0f;
    crackleBand[0] = crackleBand[1] = crackleLow[0] = crackleLow[1] = 0.0f;
    crackleCountdown = 0;

    tailLength = kalix::truncToInt (2.0f * newRate);
    reapplyParameters();

    holdLength = kalix::truncToInt (0.3f * newRate);
    // The counter begins at the end of its 0.3 s, so no hold is pending at the start.
    holdCounter = holdLength;
    crackleLevel = 0.0f;
    envelope = 0.0f;
    eventTimer = kalix::truncToInt (kalix::randomUnipolar (randomSource()) * newRate);
    burstLength = -1;
    burst = 0.0f;
    walk = 0.0f;
    // A phase of 1 is one flutter step, so 96 steps pass per second. With 16 steps to a cycle that
    // makes 6 cycles per second, or 5.46 to 10.56 once a factor has been drawn.
    baseRate = rate = 96.0f / newRate;
    walkDecay = 32.0f / newRate;
    noiseCoefficient = 500.0f / newRate;
    // A factor per frame that lowers the noise by 60 dB in about 0.48 s at any accepted rate.
    envelopeDecay = std::exp (-14.54024f / newRate);
    // saturate steps its filter twice per frame, which puts the corner near 140 Hz.
    satCoefficient = std::min (439.823f / newRate, 1.0f);
    // The crackle resonator's coefficient curve (6.7 − 8x)·x, x = 14000 / fs, falls past its peak
    // at 33.4 kHz and turns negative (the resonator unstable) below 16.7 kHz; below 18.55 kHz,
    // where it would drop under 0.5, it is held at 0.5 so the crackle still rings.
    const float x = 14000.0f / newRate;
    crackleBase = (6.7f - 8.0f * x) * x;
    if (x > 0.41875f && ! (crackleBase >= 0.5f))
        crackleBase = 0.5f;
    satPrevious = 0.0f;

    // Clears the filters and sets gainTarget, so it must come before the current gain is copied
    // below.
    loadModel (true);
    satCurrent = satTarget;
    widthCurrent = widthTarget;
    gainCurrent = gainTarget;
    fade = 0.0f;
    fadeStep = 0.0f;
}

void KFX_Timbre::setParameter (int index, float value)
{
    if (! storeValue (index, value))
        return;
    switch (index)
    {
        // Just a request: swapping filters while they sound could click, so processSlice picks the
        // moment.
        case timbreModel: requestedModel = fx::clampedIndex ((double) (value * 31.9f), 0, numModels - 1); break;
        case timbreDepth: requestedDepth = value; break;
        case timbreVinylDistortion:
        {
            // Works out as 2.56 · value², so 0.5 gives 0.64.
            const float a = 0.4f * value;
            satTarget = a * a * 16.0f;
            break;
        }
        case timbreVinylNoise:
            // Two parabolas that meet at 0.5, where both give 0.1; the upper one climbs faster, to
            // 1.1 at 1.
            noiseAmount = value < 0.5f ? 0.4f * value * value : 0.4f * (10.0f * (value - 0.5f) * (value - 0.5f) + 0.25f);
            break;
        // The length in frames of one flutterShape unit. At 48000 Hz and full knob it is 3.57, so
        // the largest offset of 15 units is about 53.6 frames.
        case timbreFlutter: flutterDepth = sampleRate * 7.44e-5f * value * value; break;
        case timbreMonofy: widthTarget = 1.0f - value; break;
        default: break; // 8 and 9 have no effect on the sound
    }
}

// Designs the filters for the requested row and depth. The left filter of a stage is designed and
// finish copies it to the right one, then either clears both or lets both glide. Clearing suits
// moments when the wet signal is silent or faded out; a depth change happens while it sounds,
// where cleared states would click. Towards depth 0 the row's gains go to 0 dB, its high-pass
// corners to 10 Hz and its low-pass corners to 20 kHz.
void KFX_Timbre::loadModel (bool resetFilters) noexcept
{
    const int model = std::clamp (requestedModel, 0, numModels - 1);
    const float* m = models[model].v;
    const float c = depthCurve (requestedDepth);
    const float fs = sampleRate;

    // The depth plays no part in these flags, so a glide between two depths never switches a stage
    // on or off.
    active[hp1] = m[colHp1] > 1.0f;
    active[hp2] = m[colHp2] > 1.0f;
    active[s1] = m[colS1Gain] != 0.0f;
    active[s2] = m[colS2Gain] != 0.0f;
    active[s3] = m[colS3Gain] != 0.0f;
    active[s4] = m[colS4Gain] != 0.0f;
    active[lp1] = m[colLp1] < 20000.0f;
    active[lp2] = m[colLp2] < 20000.0f;

    auto finish = [&] (int stage)
    {
        auto& left = filters[stage][0];
        auto& right = filters[stage][1];
        right.copyTargetsFrom (left);
        if (resetFilters)
        {
            left.reset();
            right.reset();
        }
        else
        {
            left.gliding = right.gliding = true;
        }
    };

    const int highPassColumns[2] = { colHp1, colHp2 };
    for (int i = 0; i < 2; ++i)
        if (active[hp1 + i])
        {
            // A depth of 0.5 gives c = 0.75, so a 490 Hz corner becomes 0.75 · 480 + 10 = 370 Hz.
            designPass (filters[hp1 + i][0], true, c * (m[highPassColumns[i]] - 10.0f) + 10.0f, fs);
            finish (hp1 + i);
        }

    const int lowPassColumns[2] = { colLp1, colLp2 };
    for (int i = 0; i < 2; ++i)
        if (active[lp1 + i])
        {
            // With the same c, a 4100 Hz corner becomes 20000 − 0.75 · 15900 = 8075 Hz.
            designPass (filters[lp1 + i][0], false, 20000.0f - c * (20000.0f - m[lowPassColumns[i]]), fs);
            finish (lp1 + i);
        }

    struct PeakStage
    {
        int stage, freq, gain, q;
        fx::BiquadShape shape;
    };
    const PeakStage peaks[4] = {
        { s1, colS1Freq, colS1Gain, colS1Q, m[colS1Shelf] != 0.0f ? fx::BiquadShape::lowShelf : fx::BiquadShape::peak },
        { s2, colS2Freq, colS2Gain, colS2Q, fx::BiquadShape::peak },
        { s3, colS3Freq, colS3Gain, colS3Q, fx::BiquadShape::peak },
        { s4, colS4Freq, colS4Gain, colS4Q, m[colS4Shelf] != 0.0f ? fx::BiquadShape::highShelf : fx::BiquadShape::peak },
    };
    for (const auto& p : peaks)
        if (active[p.stage])
        {
            // The depth scales decibels and not the linear factor: 6 dB at c = 0.75 is 4.5 dB, a
            // gain of about 1.68.
            const float g = std::pow (10.0f, c * m[p.gain] / 20.0f);
            fx::designBiquad (filters[p.stage][0], p.shape, m[p.freq], g, m[p.q], 1.0f, fs, resetFilters);
            finish (p.stage);
        }

    // Runs inside runVinyl and not in the stage loop, so it gets no active flag, and its corner
    // ignores the depth.
    designPass (filters[vinylLowPass][0], false, m[colVinylLp], fs);
    finish (vinylLowPass);

    gainTarget = std::pow (10.0f, c * m[colOutGain] / 20.0f);
    if (resetFilters)
        gainCurrent = gainTarget;

    // processSlice compares these two with the requests to see whether a change is waiting.
    loadedModel = model;
    loadedDepth = requestedDepth;
}

// Distorts at twice the frame rate: xm, halfway between the last input and this one, serves as the
// sample in between, and the two results are averaged. The shaper gets the high-passed parts h1
// and h2, so low frequencies stay largely undistorted. With satCurrent at 0 the result is just the
// average of xm and x.
float KFX_Timbre::saturate (float x) noexcept
{
    const float f = satCoefficient;
    const float xm = (x + satPrevious) * 0.5f;
    satPrevious = x;
    const float h1 = xm - satBand - satLow;
    satBand += f * h1;
    satLow += f * satBand;
    const float h2 = x - satBand - satLow;
    satBand += f * h2;
    satLow += f * satBand;
    // Equals 0.25a + 3a², so peaks distort far more than quiet parts: 0.05 gives 0.02 and 0.5
    // gives 0.875. It is fed magnitudes, so both half-waves bend the same way, which produces even
    // harmonics.
    auto shape = [] (float a) { return a + 0.75f * (4.0f * a * a - a); };
    return (xm + x + satCurrent * (shape (std::fabs (h1)) + shape (std::fabs (h2)))) * 0.5f;
}

// Moves noise, crackle and saturation on by one frame and adds them to the signal. Steps 3 to 7
// share the random number r, which step 3 may draw anew, so their order decides which sounds fall
// together.
void KFX_Timbre::runVinyl (float& left, float& right, bool quiet) noexcept
{
    const float fs = sampleRate;

    // 1. Noise envelope: held for a moment after the signal stops, then decays.
    if (quiet)
    {
        if (holdCounter < holdLength)
            ++holdCounter;
        else
            envelope *= envelopeDecay;
    }
    else
    {
        envelope = noiseAmount;
        holdCounter = 0;
        // Raised just when it is under half of the new level, so that the wandering from step 7
        // isn't overwritten on each loud frame.
        if (crackleLevel < 0.2f * noiseAmount)
            crackleLevel = 0.4f * noiseAmount;
    }

    // 2. Saturation.
    const float satLeft = saturate (left);
    const float satRight = saturate (right);

    // 3. Random walk events and crackle bursts.
    float r = kalix::randomUnipolar (randomSource());
    --eventTimer;
    // Fires when the interval runs out and, if a burst length was drawn, also when the timer has
    // counted down to it.
    if (eventTimer < 0 || eventTimer == burstLength)
    {
        walk += (r - 0.5f) * 4.0f * 0.04f * envelope;
        // The next interval lasts between 0.8 and 1.8 s.
        if (eventTimer < 0)
            eventTimer = kalix::truncToInt ((r + 0.8f) * fs);
        r = kalix::randomUnipolar (randomSource());
        // At most 30 ms, since r is no more than 0.75 here. The timer can't match −1 before the
        // interval has ended.
        burstLength = r <= 0.75f ? kalix::truncToInt (0.04f * fs * r + 0.02f) : -1;
        // An odd length gives 1, and so does −1. With 1 the walk goes into the noise of step 5,
        // with 0 straight to the crackle filters of step 8.
        burst = (burstLength & 1) != 0 ? 1.0f : 0.0f;
    }

    // 4. The walk drifts back to zero.
    walk = walk + (1e-8f - walk) * walkDecay;

    // 5. Filtered noise.
    const float in = (burst * walk + (r - 0.5f)) * crackleLevel + 1e-8f;
    // A two-pole filter with its corner near 80 Hz. noiseLow has to use the band value updated
    // here, not the one from the last frame.
    noiseBand = noiseBand + (in - noiseBand - noiseLow) * noiseCoefficient;
    noiseLow = noiseLow + noiseBand * noiseCoefficient;

    // 6. Crackle pulses.
    float pulseLeft = 1e-8f, pulseRight = 1e-8f;
    if (r < 0.038f)
    {
        // m is 0 at the threshold and −1.52 at r = 0, so pulses of all sizes up to that occur. The
        // band part is added left and subtracted right, which makes the channels differ.
        const float m = (r - 0.038f) * 40.0f;
        pulseLeft = m * (noiseLow + noiseBand);
        pulseRight = m * (noiseLow - noiseBand);
    }

    // 7. Occasional louder clicks, which also retune the crackle resonators.
    if (--crackleCountdown < 0)
    {
        const float q = r * r;
        crackleCoefficient = ((r - 1.0f) * 0.66f + 1.0f) * crackleBase;
        crackleLevel = crackleLevel + (0.4f * envelope * r - crackleLevel) * 0.33f;
        // The wait goes with the fourth power of r, up to 0.83 s: r = 0.5 gives about 0.05 s, so
        // short gaps are common and long ones rare.
        crackleCountdown = kalix::truncToInt (q * q * 0.8302736f * fs);
        const float a = kalix::randomUnipolar (randomSource());
        // Squared random factors make most clicks soft. They replace the pulses of step 6 for this
        // frame.
        pulseLeft = a * a * q * envelope;
        const float b = kalix::randomUnipolar (randomSource());
        pulseRight = b * b * q * envelope;
    }

    // 8. Resonant crackle filters.
    const float pulses[2] = { pulseLeft, pulseRight };
    for (int ch = 0; ch < 2; ++ch)
    {
        const float u = pulses[ch] + (1.0f - burst) * walk;
        crackleBand[ch] = crackleBand[ch] + (u - 0.7f * crackleBand[ch] - crackleLow[ch]) * crackleCoefficient;
        crackleLow[ch] = crackleLow[ch] + crackleCoefficient * crackleBand[ch];
    }

    // 9. Back into the signal through the model's vinyl low-pass.
    left = filters[vinylLowPass][0].process (crackleLow[0] + satLeft + noiseLow - left) + left;
    right = filters[vinylLowPass][1].process (crackleLow[1] + satRight + noiseLow - right) + right;
}

// Delays the signal by an amount that moves through 16 steps, fading from the previous step's tap
// to the new one. Both taps step down with the write index, so each keeps its own fixed delay and
// the movement comes from the crossfade alone.
void KFX_Timbre::runFlutter (float& left, float& right) noexcept
{
    const int length = flutterLength;
    phase += rate;
    if (phase > 1.0f)
    {
        phase -= 1.0f;
        if (++step >= 16)
        {
            step = 0;
            rate = baseRate * flutterRateFactors[fx::clampedIndex ((double) (kalix::randomUnipolar (randomSource()) * 5.99f), 0, 5)];
        }
        // By now the fade has arrived at the first tap, so handing it over and starting the fade
        // again makes no jump.
        readIndex2 = readIndex1;
        // Steps 9 to 15 run back through entries 7 to 1, so the delay falls the way it rose.
        const float shape = flutterShape[step < 9 ? step : 16 - step];
        const int offset = fx::clampedIndex ((double) (shape * flutterDepth), 0, length - 1);
        readIndex1 = (writeIndex + offset) % length;
    }
    // A smoothstep, flat at both ends: a phase of 0.25 gives 0.156.
    const float w = phase > 1.0f ? 1.0f : (3.0f - 2.0f * phase) * phase * phase;

    // Written before the taps are read, so an offset of 0 returns this very frame.
    flutterLine[0][(size_t) writeIndex] = left;
    flutterLine[1][(size_t) writeIndex] = right;
    if (--writeIndex < 0)
        writeIndex = length - 1;

    left = w * flutterLine[0][(size_t) readIndex1] + (1.0f - w) * flutterLine[0][(size_t) readIndex2];
    right = w * flutterLine[1][(size_t) readIndex1] + (1.0f - w) * flutterLine[1][(size_t) readIndex2];
    if (--readIndex1 < 0)
        readIndex1 = length - 1;
    if (--readIndex2 < 0)
        readIndex2 = length - 1;
}

void KFX_Timbre::process (float* samples, int frames, double, char*)
{
    // No tail: every block is processed and the silence flag is left alone.
    if (work[0].empty() || flutterLength <= 0)
        return;
    // The work buffers hold workFrames frames, so longer blocks are cut into slices, each with its
    // own ramps.
    while (frames > 0)
    {
        const int n = std::min (frames, workFrames);
        processSlice (samples, n);
        samples += 2 * n;
        frames -= n;
    }
}

void KFX_Timbre::processSlice (float* samples, int frames) noexcept
{
    // A fade starts only from rest. A model requested during the fade-out is still picked up at
    // its top, where loadModel reads the request; one requested during the fade back waits for the
    // next slice after it has ended.
    if (fade == 0.0f && requestedModel != loadedModel)
    {
        fade = 0.001f;
        // About 1000 frames each way, roughly 21 ms at 48000 Hz.
        fadeStep = 0.001f;
    }
    const float satStep = rampStep (satCurrent, satTarget, frames);
    const float widthStep = rampStep (widthCurrent, widthTarget, frames);
    const float gainStep = rampStep (gainCurrent, gainTarget, frames);

    float* workLeft = work[0].data();
    float* workRight = work[1].data();

    for (int i = 0; i < frames; ++i)
    {
        satCurrent += satStep;
        widthCurrent += widthStep;
        gainCurrent += gainStep;
        fade += fadeStep;
        if (fade >= 1.0f)
        {
            // Fully faded to dry: switch the filters in one step, then fade back.
            fade = 0.999f;
            loadModel (true);
            fadeStep = -0.001f;
        }
        // Also true on frames without a fade. Depth changes wait for this point, so they never
        // disturb a model change in progress.
        if (fade <= 0.0f)
        {
            fade = 0.0f;
            fadeStep = 0.0f;
            if (requestedDepth != loadedDepth)
                loadModel (false);
        }

        float left = samples[2 * i] + 1e-8f;
        float right = samples[2 * i + 1];
        const float dryLeft = left, dryRight = right;
        // Judged on the sum, so equal and opposite channels count as quiet.
        const bool quiet = std::fabs (left + right) <= 0.003f;

        if (satCurrent > 0.0f || envelope > 0.0f)
        {
            runVinyl (left, right, quiet);
        }
        else if (! quiet)
        {
            // While the vinyl stage is idle, a loud frame arms its envelope; if noiseAmount is
            // above 0, the next frame takes the branch above.
            envelope = noiseAmount;
            holdCounter = 0;
            if (crackleLevel < 0.2f * noiseAmount)
                crackleLevel = 0.4f * noiseAmount;
        }

        for (int s = 0; s < numStages; ++s)
            if (active[s])
            {
                left = filters[s][0].process (left);
                right = filters[s][1].process (right);
            }

        if (flutterDepth > 0.0f)
            runFlutter (left, right);

        // The model's gain applies to the wet part alone, so the dry part enters the fade at its
        // original level.
        const float l = gainCurrent * left * (1.0f - fade) + fade * dryLeft;
        const float r = gainCurrent * right * (1.0f - fade) + fade * dryRight;
        // Mid plus width × side, written as a blend of the two sides so that full width passes
        // each side exactly and zero width gives both sides the same mean.
        const float own = (1.0f + widthCurrent) * 0.5f;
        const float other = (1.0f - widthCurrent) * 0.5f;
        workLeft[i] = l * own + r * other;
        workRight[i] = r * own + l * other;
    }

    for (int i = 0; i < frames; ++i)
    {
        samples[2 * i] = workLeft[i];
        samples[2 * i + 1] = workRight[i];
    }
}

// Leaves out 8 and 9, which setParameter stores without deriving anything from them.
bool KFX_Timbre::isParameterUsed (int index) { return index >= 0 && index <= 7; }
