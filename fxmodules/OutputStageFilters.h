#pragma once

// Double-precision filters of the vintage output stages: biquad sections, the run-time design of
// inverse-Chebyshev (type II) low-passes as cascades of sections, and the per-block routines.

#include <complex>
#include <cstdint>

namespace fxlib
{

/** H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); a1 .. b0 already divided by a0, which
    is kept but not used by the filter routines. */
struct BiquadSection
{
    double a0, a1, a2, b1, b2, b0;
};

/** Direct-form-II memory and the alternating dither that keeps it out of denormals. */
struct BiquadState
{
    double w1, w2;
    double dither;
};

using Root = std::complex<double>;

/** Pole, conjugate pole, zero, conjugate zero; a single real pole with its zero leaves the two
    conjugates at 0. */
struct RootPair
{
    Root pole, poleConjugate, zero, zeroConjugate;
};

struct RootList
{
    int32_t count; // roots held: two per full pair, one for a single real one
    int32_t capacity;
    RootPair* pairs;
    double normFrequency; // radians per sample at which the cascade is normalised
    double normGain;
};

/** The analog prototype, with the order and attenuation it was last designed for. */
struct PrototypeRootList
{
    int32_t count;
    int32_t capacity;
    RootPair* pairs;
    double normFrequency;
    double normGain;
    int32_t cachedOrder; // -1 until the first design
    double cachedAttenuation;
};

struct SectionCascade
{
    int32_t count;
    int32_t capacity;
    BiquadSection* sections;
};

/** Cascade memory: the dither and a pointer to (w1, w2) per section, which follow the record. */
struct CascadeState
{
    double dither;
    double* memory;
};

template <int sections>
struct CascadeStateWith
{
    CascadeState head;
    double pairs[2 * sections];
};

constexpr double outputStageDither = 1e-8;

void initBiquadState (BiquadState* state);
void initCascadeState3 (CascadeStateWith<3>* state);
void initCascadeState4 (CascadeStateWith<4>* state);
void clearRootPair (RootPair* pair);

/** Poles and zeros of the order-N inverse-Chebyshev low-pass whose stop band starts at 1 rad/s
    with `attenuation` dB; nothing is recomputed when order and attenuation are those of the last
    design. N/2 + N%2 pairs must fit the list. */
void designChebyshev2Prototype (PrototypeRootList* prototype, int32_t order, double attenuation);

/** Bilinear transform prewarped so that the prototype's 1 rad/s lands on `f` cycles per sample;
    writes tan (pi f) to *w. */
void bilinearTransformZeroPoles (double* w, double f, RootList* digital, const PrototypeRootList* prototype);

void sectionFromRootPair (BiquadSection* section, const RootPair* pair);

/** The cascade's complex response at f cycles per sample. */
std::complex<double> cascadeResponse (const SectionCascade* cascade, double f);

/** One section per pair of `digital`, the first scaled so the cascade's gain at the list's
    normalising frequency is its normalising gain. */
void buildSections (SectionCascade* cascade, const RootList* digital);

void joinChannels (int32_t count, float* frames, const float* left, const float* right);

/** 64 samples in place, in double precision. */
void runBiquad (const BiquadSection* section, float* x, BiquadState* state);
void runSectionCascade (const SectionCascade* cascade, float* x, CascadeState* state);

} // namespace fxlib
