/*
 * Designs Chebyshev type II low-pass filters as cascades of second-order sections and runs them in
 * place on blocks of samples. The design goes from analogue prototype roots through the bilinear
 * transform to section coefficients, with the gain set last at one reference frequency. Roots
 * travel as conjugate pairs, and an odd order adds a final entry with a single real pole. The run
 * functions need a state initialised beforehand and carry their filter memory and the dither sign
 * from one block to the next.
 */
#include "fxmodules/OutputStageFilters.h"

#include "fxmodules/EffectModule.h"

#include <cmath>

namespace fxlib
{

void initBiquadState (BiquadState* state)
{
    state->w1 = state->w2 = 0.0;
    state->dither = outputStageDither;
}

template <int sections>
static void initCascadeState (CascadeStateWith<sections>* state)
{
    state->head.dither = outputStageDither;
    // memory points into this same object, so initialise the state where it will stay: a bytewise
    // copy would still use the original's pairs.
    state->head.memory = state->pairs;
    for (double& v : state->pairs)
        v = 0.0;
}

void initCascadeState3 (CascadeStateWith<3>* state) { initCascadeState (state); }
void initCascadeState4 (CascadeStateWith<4>* state) { initCascadeState (state); }

void clearRootPair (RootPair* pair) { *pair = RootPair {}; }

void designChebyshev2Prototype (PrototypeRootList* p, int32_t order, double attenuation)
{
    // The roots depend only on these two values, so an exact match keeps the stored list.
    // normFrequency and normGain are not touched here.
    if (order == p->cachedOrder && attenuation == p->cachedAttenuation)
        return;

    p->cachedAttenuation = attenuation;
    p->cachedOrder = order;
    p->count = 0;

    // This is 10^(attenuation / 10), so 40 dB gives 10000 and t = sqrt (9999), about 99.995. mu is
    // then asinh (t) / order. The attenuation must be above 0 and the order at least 1.
    const double e = std::exp (attenuation * 0.1 * 2.302585092994046);
    const double t = 1.0 / std::sqrt (1.0 / (e - 1.0));
    const double mu = std::log (t + std::sqrt (t * t + 1.0)) / order;
    const double s = -std::sinh (mu);
    const double c = std::cosh (mu);
    const double m = 3.141592653589793 / (2.0 * order);

    // Each pole is the reciprocal of a Chebyshev type I pole; the zeros sit on the imaginary axis.
    for (int32_t l = 1; l < 2 * (order / 2); l += 2)
    {
        // For order 4, l takes 1 and 3, so theta is -3 pi / 8 and -pi / 8. The cosine is positive
        // and s negative, which puts the poles in the left half-plane, where they are stable.
        const double theta = (l - order) * m;
        const double u = std::cos (theta) * s;
        const double v = std::sin (theta) * c;
        const double q = v * v + u * u;
        const Root pole (u / q, v / q);
        const Root zero (0.0, 1.0 / std::cos (l * m));
        p->pairs[p->count / 2] = { pole, std::conj (pole), zero, std::conj (zero) };
        p->count += 2;
    }

    if (order % 2 != 0)
    {
        // The middle pole of an odd order is real (theta = 0) and its zero lies at infinity,
        // marked by HUGE_VAL for bilinear to recognise. The empty conjugates tell
        // sectionFromRootPair to build a first-order section.
        p->pairs[p->count / 2] = { Root (1.0 / s, 0.0), Root(), Root (HUGE_VAL, 0.0), Root() };
        p->count += 1;
    }
}

static Root bilinear (Root s, double w)
{
    // Infinity has to be mapped by hand to its limit, -1; the formula below would divide infinity
    // by infinity.
    if (s.real() == HUGE_VAL && s.imag() == 0.0)
        return Root (-1.0, 0.0);
    return (1.0 + s * w) / (1.0 - s * w);
}

void bilinearTransformZeroPoles (double* w, double f, RootList* d, const PrototypeRootList* p)
{
    d->count = 0;
    // f is in cycles per sample and must stay below 0.5. The tangent prewarps the scale so that
    // the prototype's edge at 1 lands exactly on f; f = 0.25 gives W = 1.
    const double W = std::tan (3.141592653589793 * f);
    *w = W;

    for (int32_t k = 0; k < p->count / 2; ++k)
    {
        const Root pole = bilinear (p->pairs[k].pole, W);
        const Root zero = bilinear (p->pairs[k].zero, W);
        d->pairs[d->count / 2] = { pole, std::conj (pole), zero, std::conj (zero) };
        d->count += 2;
    }

    if (p->count % 2 != 0)
    {
        const RootPair& last = p->pairs[p->count / 2];
        d->pairs[d->count / 2] = { bilinear (last.pole, W), Root(), bilinear (last.zero, W), Root() };
        d->count += 1;
    }

    d->normFrequency = p->normFrequency;
    d->normGain = p->normGain;
}

void sectionFromRootPair (BiquadSection* s, const RootPair* r)
{
    if (r->poleConjugate == Root() && r->zeroConjugate == Root())
    {
        // A single real pole; its zero is always the transformed zero at infinity, -1.
        *s = { 1.0, -r->pole.real(), 0.0, 1.0, 0.0, 1.0 };
        return;
    }

    const auto quadratic = [] (Root a, Root b, double& first, double& second)
    {
        // Expands (1 - a / z)(1 - b / z). A complex a assumes b is its conjugate: 0.5 +- 0.5i
        // gives -1 and 0.5.
        if (a.imag() != 0.0)
        {
            first = -2.0 * a.real();
            second = a.imag() * a.imag() + a.real() * a.real();
        }
        else
        {
            first = -(b.real() + a.real());
            second = b.real() * a.real();
        }
    };

    s->a0 = 1.0;
    s->b0 = 1.0;
    quadratic (r->pole, r->poleConjugate, s->a1, s->a2);
    quadratic (r->zero, r->zeroConjugate, s->b1, s->b2);
}

std::complex<double> cascadeResponse (const SectionCascade* c, double f)
{
    const double omega = 2.0 * 3.141592653589793 * f;
    const Root z1 = std::polar (1.0, -omega);
    const Root z2 = std::polar (1.0, -2.0 * omega);
    Root h (1.0, 0.0);
    for (int32_t i = 0; i < c->count; ++i)
    {
        const auto& s = c->sections[i];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (s.a0 + s.a1 * z1 + s.a2 * z2);
    }
    return h;
}

void buildSections (SectionCascade* c, const RootList* d)
{
    c->count = (d->count + 1) / 2;
    for (int32_t i = 0; i < c->count; ++i)
        sectionFromRootPair (&c->sections[i], &d->pairs[i]);

    // normFrequency is in radians per sample, while cascadeResponse takes cycles. The response
    // must be measured before the scaling, and scaling one section's numerator scales the whole
    // cascade.
    const Root h = cascadeResponse (c, d->normFrequency / (2.0 * 3.141592653589793));
    const double g = d->normGain / std::hypot (h.real(), h.imag());
    c->sections[0].b0 *= g;
    c->sections[0].b1 *= g;
    c->sections[0].b2 *= g;
}

void joinChannels (int32_t count, float* frames, const float* left, const float* right)
{
    for (int32_t i = 0; i < count; ++i)
    {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
}

void runBiquad (const BiquadSection* s, float* x, BiquadState* st)
{
    double w1 = st->w1, w2 = st->w2, dither = st->dither;
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        dither = -dither;
        // w is the one delay line shared by poles and zeros (direct form II). a0 is not applied,
        // so it must be 1, as sectionFromRootPair leaves it.
        const double w = static_cast<double> (x[i]) - s->a1 * w1 - s->a2 * w2 + dither;
        const double y = s->b1 * w1 + s->b0 * w + s->b2 * w2;
        w2 = w1;
        w1 = w;
        x[i] = static_cast<float> (y);
    }
    st->w1 = w1;
    st->w2 = w2;
    st->dither = dither;
}

void runSectionCascade (const SectionCascade* c, float* x, CascadeState* st)
{
    double dither = st->dither;
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        dither = -dither; // only the first section takes it
        double t = static_cast<double> (x[i]);
        double add = dither;
        for (int32_t k = 0; k < c->count; ++k)
        {
            const auto& s = c->sections[k];
            // References update the stored memory directly, so it must hold 2 * c->count values.
            // w2 has to take the old w1 before w1 is overwritten.
            double& w1 = st->memory[2 * k];
            double& w2 = st->memory[2 * k + 1];
            const double w = t - s.a1 * w1 - s.a2 * w2 + add;
            t = s.b1 * w1 + s.b0 * w + s.b2 * w2;
            w2 = w1;
            w1 = w;
            add = 0.0;
        }
        x[i] = static_cast<float> (t);
    }
    st->dither = dither;
}

} // namespace fxlib
