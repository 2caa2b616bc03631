#include "engine/BandLimitedSteps.h"

#include "filterengine/FilterSteps.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace BandLimitedSteps
{
namespace
{
using Complex = std::complex<double>;

void fft (std::vector<Complex>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = 2.0 * M_PI / (double) length * (inverse ? 1.0 : -1.0);
        const Complex unit (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += length)
        {
            Complex w (1.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const Complex u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= unit;
            }
        }
    }
    if (inverse)
        for (auto& x : a)
            x /= (double) n;
}

// One zero in front, the 2048 entries, then zeros: a read at tap 31, phase 64 looks at 2048.
constexpr int padding = 8;
float storage[1 + tableSize + padding] {};

// The same entries by sub-sample position c (0..65), taps last to first: row c holds what the
// impulse reads as its lower (row c) or upper (row c + 1) neighbour, T[64k + c - 1] at 31 - k,
// so that an impulse's taps are contiguous and land on ascending ring positions.
alignas (16) float byPosition[numPhases + 2][numTaps] {};

// A Blackman-windowed sinc at the base rate's Nyquist frequency (16 zero crossings each side,
// 64 times oversampled) made minimum-phase through its real cepstrum, so its energy comes at once
// after the discontinuity and a 32-tap ring holds it. The tail from tap 20 on is faded out
// (below 1e-5 from tap 29), then the whole is scaled to unit area per phase: the 2048 values
// sum to 64.
struct Builder
{
    Builder()
    {
        constexpr int crossings = 16;
        constexpr int half = crossings * numPhases;
        constexpr int fftSize = 32768;
        std::vector<Complex> a (fftSize, 0.0);
        for (int i = -half; i <= half; ++i)
        {
            const double t = (double) i / numPhases;
            const double sinc = i == 0 ? 1.0 : std::sin (M_PI * t) / (M_PI * t);
            const double window = 0.42 + 0.5 * std::cos (M_PI * i / half) + 0.08 * std::cos (2.0 * M_PI * i / half);
            a[(size_t) (i + half)] = sinc * window;
        }

        // Real cepstrum of the magnitude, folded onto positive quefrencies: minimum phase.
        fft (a, false);
        double largest = 0.0;
        for (const auto& x : a)
            largest = std::fmax (largest, std::abs (x));
        for (auto& x : a)
            x = std::log (std::fmax (std::abs (x), largest * 1.0e-9));
        fft (a, true);
        for (int i = 1; i < fftSize / 2; ++i)
            a[(size_t) i] *= 2.0;
        for (int i = fftSize / 2 + 1; i < fftSize; ++i)
            a[(size_t) i] = 0.0;
        fft (a, false);
        for (auto& x : a)
            x = std::exp (x);
        fft (a, true);

        std::vector<double> t (tableSize);
        constexpr int fadeStart = 20 * numPhases;
        for (int i = 0; i < tableSize; ++i)
        {
            double x = a[(size_t) i].real();
            if (i >= fadeStart)
                x *= 0.5 * (1.0 + std::cos (M_PI * (double) (i - fadeStart) / (double) (tableSize - fadeStart)));
            t[(size_t) i] = x;
        }
        t[0] = 0.0;
        double sum = 0.0;
        for (double x : t)
            sum += x;
        for (int i = 0; i < tableSize; ++i)
            storage[1 + i] = (float) (t[(size_t) i] * (double) numPhases / sum);
        for (int c = 0; c < numPhases + 2; ++c)
            for (int k = 0; k < numTaps; ++k)
                byPosition[c][numTaps - 1 - k] = storage[c + numPhases * k];
    }
};
const Builder builder;
} // namespace

const float* table() noexcept { return storage + 1; }

void addBandLimitedImpulse (float* ring, int index, float fraction, float amplitude) noexcept
{
    using Lanes4 = fxlib::steps::Lanes4;
    const float a = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f; // NaN lands on 0
    const float scaled = 64.0f * a;
    const int c = (int) scaled;
    const float f = scaled - (float) c;

    // Tap k (at 31 - k here) lands at ring[(index - k) mod 32]: ascending from index + 1.
    float taps[numTaps];
    const Lanes4 fs { f, f, f, f }, amplitudes { amplitude, amplitude, amplitude, amplitude };
    for (int j = 0; j < numTaps; j += 4)
    {
        Lanes4 lo, hi;
        std::memcpy (&lo, byPosition[c] + j, sizeof (lo));
        std::memcpy (&hi, byPosition[c + 1] + j, sizeof (hi));
        const Lanes4 x = amplitudes * (lo + (hi - lo) * fs);
        std::memcpy (taps + j, &x, sizeof (x));
    }
    const int first = (index + 1) & (numTaps - 1), split = numTaps - first;
    const auto addInto = [] (float* target, const float* source, int count)
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            Lanes4 x, y;
            std::memcpy (&x, target + i, sizeof (x));
            std::memcpy (&y, source + i, sizeof (y));
            x += y;
            std::memcpy (target + i, &x, sizeof (x));
        }
        for (; i < count; ++i)
            target[i] += source[i];
    };
    addInto (ring + first, taps, split);
    addInto (ring, taps + split, first);
}
} // namespace BandLimitedSteps
