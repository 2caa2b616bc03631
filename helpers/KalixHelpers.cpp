/*
 * Turns normalised control values into rates, times and coefficients, and into the short texts
 * that display them. The functions keep no state of their own; the text writers fill a buffer that
 * the caller must make large enough. Division names and rates both go through syncDivisionIndex,
 * so the text and the rate agree on the division.
 */
#include "helpers/KalixHelpers.h"

#include "platform/CRand.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kalix
{
namespace
{
// One block of 6-character fields padded with spaces, then a field of six spaces: a name is its
// field up to the first space.
const char divisionNames[] = "8/4   7/4   6/4   5/4   4/4   3/4   4/4T  2/4   1/4D  1/2T  "
                             "1/4   1/8D  1/4T  1/8   1/16D 1/8T  1/16  1/32D 1/16T 1/32  "
                             "1/64        ";
// 132 characters without the terminator make 22 fields: 21 names and the blank one.
constexpr int numDivisionFields = (int) (sizeof (divisionNames) - 1) / 6; // 22

// One entry fewer than there are names: index 20, "1/64", gets its 16 from the fallback in
// syncDivisionRate.
const float divisionRates[20] = { 0.125f, 0.142857f, 0.166667f, 0.2f, 0.25f,      0.333333f, 0.375f, 0.5f,       0.666667f, 0.75f,
                                  1.0f,   1.333333f, 1.5f,      2.0f, 2.6666667f, 3.0f,      4.0f,   5.3333335f, 6.0f,      8.0f };

const char* const noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

int truncToInt (double x) noexcept
{
    // Has to come first: NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan (x))
        return 0;
    if (x >= (double) truncLimit)
        return truncLimit;
    if (x <= (double) -truncLimit)
        return -truncLimit;
    return (int) x;
}

int syncDivisionIndex (float v) noexcept
{
    // Checked here because truncToInt turns NaN into 0, which is a valid division.
    if (std::isnan (v))
        return -1;
    // Example: 0.5 gives 10.45, so index 10, "1/4" at rate 1; 1.0 gives index 20.
    return truncToInt ((double) (v * 20.9f));
}

float syncDivisionRate (float v) noexcept
{
    const int index = syncDivisionIndex (v);
    return (index >= 0 && index < 20) ? divisionRates[index] : 16.0f;
}

int syncDivisionText (char* out, float v) noexcept
{
    const int index = syncDivisionIndex (v);
    int n = 0;
    if (index >= 0 && index < numDivisionFields)
    {
        const char* field = divisionNames + index * 6;
        // The limit of 6 keeps a name within its field, so 7 bytes of out are enough with the
        // terminator.
        while (n < 6 && (unsigned char) field[n] > ' ')
        {
            out[n] = field[n];
            ++n;
        }
    }
    out[n] = 0;
    return n;
}

float randomBipolar (platform::CRand& random) noexcept { return (float) random.next() * (1.0f / 16384.0f) - 1.0f; }

float randomUnipolar (platform::CRand& random) noexcept { return (float) random.next() * (1.0f / 32768.0f); }

void noteNumberToText (char* out, int note, bool pitchClassOnly) noexcept
{
    // The remainder of a negative number is negative in C++; adding 12 brings note -1 to 11, "B".
    const int pitchClass = ((note % 12) + 12) % 12;
    if (pitchClassOnly)
    {
        std::strcpy (out, noteNames[pitchClass]);
        return;
    }
    if (note > 127)
    {
        std::strcpy (out, "OFF");
        return;
    }
    // Taking the pitch class off first makes the division exact, so negative notes land in the
    // right octave: -1 gives -12 / 12 - 2 = -3.
    const int octave = (note - pitchClass) / 12 - 2;
    platform::formatText (out, 16, "%s%i", noteNames[pitchClass], octave);
}

void percentText (char* out, float v) noexcept { platform::formatText (out, 32, "%.0f %%", (double) (100.0f * v)); }

void lfoRateText (char* out, float v) noexcept { platform::formatText (out, 32, "%.2f Hz", (double) std::exp (6.8024f * v - 3.4012f)); }

void panText (char* out, float v) noexcept
{
    // The centre band keeps "R0" and "L0" from appearing: 0.75 reads "R32", 0.495 reads "L1", and
    // NaN falls through to "<C>".
    if (v > 0.505f)
        platform::formatText (out, 16, "R%.0f", (double) ((v - 0.5f) * 128.0f));
    else if (v <= 0.495f)
        platform::formatText (out, 16, "L%.0f", (double) ((0.5f - v) * 128.0f));
    else
        std::strcpy (out, "<C>");
}

float envelopeTime (float v) noexcept
{
    // Both curves give 1 second at 0.5, so they join without a step; 1.0 gives 32 seconds.
    if (v <= 0.5f)
        return 4.0f * v * v;
    return 32.0f * v * v * v * v * v;
}

void envelopeTimeText (char* out, float v) noexcept
{
    // Exactly 0.5 takes the seconds branch and reads "1.00 s"; 0.25 reads "250 ms".
    if (v < 0.5f)
        platform::formatText (out, 24, "%.0f ms", (double) (4000.0f * v * v));
    else
        platform::formatText (out, 24, "%.2f s", (double) (32.0f * v * v * v * v * v));
}

void levelText (char* out, float v) noexcept
{
    // The gain shown is 2v², so 1.0 reads "+6.0 dB"; the limit also keeps zero away from the
    // logarithm.
    if (! (v >= 1.0e-4f)) // NaN reads as silence too
        platform::formatText (out, 16, "-%s", "oo");
    else
        platform::formatText (out, 24, "%+.1f dB", 20.0 * std::log10 ((double) (2.0f * v * v)));
}

void volumeText (char* out, float v) noexcept
{
    if (! (v >= 0.01f)) // NaN reads as silence too
        platform::formatText (out, 16, "-%s", "oo");
    else
        platform::formatText (out, 24, "%+.1f dB", 20.0 * std::log10 ((double) (4.0f * v * v)));
}

float timeToCoefficient (float time, float step) noexcept
{
    // Very short times jump at once and avoid a division by zero. Otherwise a one-pole smoother
    // covers about 97 percent of the way within time, as exp (-3.45) is 0.032; both arguments need
    // the same unit.
    if (time < 1.0e-6f)
        return 1.0f;
    return 1.0f - std::exp (-3.45f * step / time);
}

float halfStepValue (float v) noexcept
{
    // Both branches give 6 at 0.5, so the linear part meets the exponential one; 1.0 gives floor
    // (64.97) / 2 = 32.
    if (v <= 0.5f)
        return std::floor (24.0f * v) * 0.5f;
    return std::floor (std::exp (3.378f * v + 0.796f)) * 0.5f;
}
} // namespace kalix
