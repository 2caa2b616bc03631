// "Velmar" and "Corvane": their quantisers, the run-time filter designs and the stage object's
// life cycle.

#include "tools/fxmodules_host/LibraryHost.h"

#include "fxmodules/EffectModuleList.h"
#include "fxmodules/OutputStages.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <new>
#include <vector>

using namespace fxtest;
using fxlib::BiquadSection;

namespace
{
/** Magnitude in dB of a product of sections at f Hz, evaluated directly from the coefficients. */
double responseDb (const BiquadSection* sections, int count, double f, double fs)
{
    // One sample of delay at frequency f. The formula below leaves out a0, so it holds for
    // sections normalised to a0 = 1.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * f / fs);
    std::complex<double> h = 1.0;
    for (int i = 0; i < count; ++i)
    {
        const auto& s = sections[i];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    }
    // A perfect zero of the response gives minus infinity here, which still satisfies an upper
    // bound check.
    return 20.0 * std::log10 (std::abs (h));
}

// Reaches the stage object behind the module's state. The template argument must match the
// descriptor, as nothing checks the cast, and the result is null when the module has no stage.
template <class Stage>
Stage* stageOf (const LibraryHost::Instance& instance)
{
    return static_cast<fxlib::OutputStageState<Stage>*> (instance.state)->stage;
}
} // namespace

TEST (OutputStageQuantisers, StepsFollowTheLevel)
{
    struct Case
    {
        float in;
        int velmar; // in units of 1/32767
        int corvane;
    };
    // Corvane cuts towards zero on one fixed grid: 0.3 * 32767 = 9830.1 gives 9830, and -0.1001
    // gives -3279. Velmar's grid is coarser at high levels: 0.5 becomes 16376, a multiple of 8,
    // and 0.9 becomes 29488, a multiple of 16. Inputs beyond full scale give the same result as 1
    // or -1.
    const Case cases[] = {
        { 0.1f, 3276, 3276 },       { 0.3f, 9824, 9830 },   { 0.9f, 29488, 29490 },    { -0.1f, -3276, -3276 },
        { -0.1001f, -3280, -3279 }, { 1.0f, 32752, 32767 }, { -1.0f, -32768, -32767 }, { 0.5f, 16376, 16383 },
        { -0.5f, -16384, -16383 },  { 3.0f, 32752, 32767 }, { -7.0f, -32768, -32767 }, { 0.0f, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // Equality is exact because the output is a whole number of steps divided by 32767.
        EXPECT_EQ (fxlib::velmarQuantise (c.in), static_cast<float> (c.velmar) / 32767.0f) << c.in;
        EXPECT_EQ (fxlib::corvaneQuantise (c.in), static_cast<float> (c.corvane) / 32767.0f) << c.in;
    }
    EXPECT_TRUE (std::isfinite (fxlib::velmarQuantise (NAN)));
    EXPECT_TRUE (std::isfinite (fxlib::corvaneQuantise (INFINITY)));
}

TEST (OutputStageQuantisers, NanReadsAsTheLowestStep)
{
    // Velmar's lowest step lies one unit below -1, as its range runs from -32768 to 32752.
    EXPECT_EQ (fxlib::velmarQuantise (NAN), -32768.0f / 32767.0f);
    EXPECT_EQ (fxlib::corvaneQuantise (NAN), -1.0f);
}

TEST (OutputStageDesign, VelmarAt44100)
{
    // The host comes first because the filters are designed in initialise, which needs the sample
    // rate in place.
    LibraryHost host (44100.0f);
    LibraryHost::Instance instance (fxlib::velmarDescriptor);
    ASSERT_EQ (instance.initialiseResult, 0);
    const auto& s = *stageOf<fxlib::VelmarStage> (instance);

    // a1 and b1 agree, as in a peaking filter, where the gain moves just the outer coefficients.
    // The sections are held to 1e-8 and then checked by their effect: 3 dB at 98 Hz and none at
    // DC.
    EXPECT_NEAR (s.peak.a1, -1.98789485, 1e-8);
    EXPECT_NEAR (s.peak.b1, -1.98789485, 1e-8);
    EXPECT_NEAR (s.peak.a2, 0.988088644, 1e-8);
    EXPECT_NEAR (s.peak.b0, 1.00245694, 1e-8);
    EXPECT_NEAR (s.peak.b2, 0.985631703, 1e-8);
    EXPECT_NEAR (responseDb (&s.peak, 1, 98.0, 44100.0), 3.0, 5e-4);
    EXPECT_NEAR (responseDb (&s.peak, 1, 0.0, 44100.0), 0.0, 1e-9);

    // The low-pass is resonant: its gain at the 17 kHz corner is the square root of 2, about +3.01
    // dB, not the usual -3 dB.
    EXPECT_NEAR (responseDb (&s.lowpass, 1, 17000.0, 44100.0), 20.0 * std::log10 (std::sqrt (2.0)), 1e-6);
    EXPECT_NEAR (responseDb (&s.lowpass, 1, 0.0, 44100.0), 0.0, 1e-9);

    ASSERT_EQ (s.cascade.count, 3);
    const auto& first = s.cascade.sections[0];
    // responseDb assumes this normalisation.
    EXPECT_NEAR (first.a0, 1.0, 1e-12);
    EXPECT_NEAR (first.a1, 1.82800676, 1e-7);
    EXPECT_NEAR (first.a2, 0.925718388, 1e-7);
    EXPECT_NEAR (first.b1, 1.43292768, 1e-7);
    EXPECT_NEAR (first.b2, 0.745982976, 1e-7);
    // b0 equals b2, which puts the section's zeros on the unit circle and gives the stop band its
    // true nulls.
    EXPECT_NEAR (first.b0, 0.745982976, 1e-7);

    const auto* sections = s.cascade.sections;
    EXPECT_NEAR (responseDb (sections, 3, 0.0, 44100.0), 0.0, 1e-9);
    EXPECT_NEAR (responseDb (sections, 3, 19000.0, 44100.0), -0.0164, 0.001);
    EXPECT_NEAR (responseDb (sections, 3, 20000.0, 44100.0), -20.0, 1e-6);
    // The stop band ripples back up to its limit between the nulls, so the whole range to half the
    // sample rate is scanned, not just the edge.
    for (double f = 20000.0; f <= 22050.0; f += 10.0)
        EXPECT_LE (responseDb (sections, 3, f, 44100.0), -20.0 + 1e-6) << f;
}

TEST (OutputStageDesign, CorvaneAt44100)
{
    LibraryHost host (44100.0f);
    LibraryHost::Instance instance (fxlib::corvaneDescriptor);
    ASSERT_EQ (instance.initialiseResult, 0);
    const auto& s = *stageOf<fxlib::CorvaneStage> (instance);
    ASSERT_EQ (s.cascade.count, 4);
    const auto* sections = s.cascade.sections;
    EXPECT_NEAR (responseDb (sections, 4, 0.0, 44100.0), 0.0, 1e-9);
    EXPECT_NEAR (responseDb (sections, 4, 20700.0, 44100.0), -60.0, 1e-6);
    // The cutoff is steep: about 2 dB down at 20 kHz and 60 dB down 700 Hz higher.
    EXPECT_NEAR (responseDb (sections, 4, 20000.0, 44100.0), -1.99, 0.01);
    for (double f = 100.0; f < 19000.0; f += 100.0)
        EXPECT_NEAR (responseDb (sections, 4, f, 44100.0), 0.0, 0.1) << f;
}

TEST (OutputStageDesign, ResetRedesignsForTheNewRateAndKeepsMemories)
{
    LibraryHost host (44100.0f);
    LibraryHost::Instance instance (fxlib::velmarDescriptor);
    // This reference is used again after the reset, so the test also relies on reset keeping the
    // same stage object.
    auto& s = *stageOf<fxlib::VelmarStage> (instance);
    std::vector<float> frames (128 * 8, 0.25f);
    instance.process (frames);
    const double w1 = s.channelState[0].pairs[0];
    // A zero memory would make the later comparison pass even if reset had cleared it.
    ASSERT_NE (w1, 0.0);

    // The rate is changed directly while the instance exists, so it is reset alone that has to
    // pick up the new value.
    fxlib::effectModuleSampleRate = 32000.0f;
    EXPECT_EQ (instance.descriptor.reset (instance.state), 0);
    EXPECT_EQ (s.channelState[0].pairs[0], w1);
    // The state points into its own pairs array, and a redesign must leave that link intact.
    EXPECT_EQ (s.channelState[0].head.memory, s.channelState[0].pairs);
    // 0.47 x 32000 = 15040 Hz for the low-pass corner and the cascade's edge.
    EXPECT_NEAR (responseDb (&s.lowpass, 1, 15040.0, 32000.0), 20.0 * std::log10 (std::sqrt (2.0)), 1e-6);
    EXPECT_NEAR (responseDb (s.cascade.sections, 3, 15040.0, 32000.0), -20.0, 1e-6);
    EXPECT_NEAR (responseDb (s.cascade.sections, 3, 0.0, 32000.0), 0.0, 1e-9);
}

TEST (OutputStageDesign, SamePrototypeIsNotRedesigned)
{
    // Order 6 needs three slots, as each one holds a conjugate pair of roots.
    fxlib::RootPair store[3] = {};
    fxlib::PrototypeRootList p { 0, 6, store, 0.0, 1.0, -1, 0.0 };
    fxlib::designChebyshev2Prototype (&p, 6, 20.0);
    EXPECT_EQ (p.count, 6);
    // Zeros on the imaginary axis at 1 / cos ((2k - 1) pi / 12).
    EXPECT_NEAR (store[0].zero.imag(), 1.0 / std::cos (M_PI / 12.0), 1e-12);
    EXPECT_NEAR (store[1].zero.imag(), 1.0 / std::cos (3.0 * M_PI / 12.0), 1e-12);

    // A marker no real design would produce. It survives a call with the same order and
    // attenuation, and is overwritten once the attenuation changes from 20 to 30 dB.
    store[0].pole = { 123.0, 4.0 };
    fxlib::designChebyshev2Prototype (&p, 6, 20.0);
    EXPECT_EQ (store[0].pole, std::complex<double> (123.0, 4.0));
    fxlib::designChebyshev2Prototype (&p, 6, 30.0);
    EXPECT_NE (store[0].pole, std::complex<double> (123.0, 4.0));
}

TEST (OutputStageDesign, OddOrderEndsWithARealPole)
{
    // Order 5 fills three slots: two conjugate pairs and one single real root.
    fxlib::RootPair prototypeStore[3] = {}, digitalStore[3] = {};
    fxlib::BiquadSection sections[3] = {};
    fxlib::PrototypeRootList p { 0, 5, prototypeStore, 0.0, 1.0, -1, 0.0 };
    fxlib::RootList d { 0, 5, digitalStore, 0.0, 1.0 };
    fxlib::SectionCascade c { 0, 3, sections };
    fxlib::designChebyshev2Prototype (&p, 5, 40.0);
    EXPECT_EQ (p.count, 5);
    double w = 0.0;
    fxlib::bilinearTransformZeroPoles (&w, 0.25, &d, &p);
    EXPECT_NEAR (w, 1.0, 1e-12); // tan (pi / 4)
    EXPECT_EQ (d.count, 5);
    // The real pole has no finite zero in the prototype, and the bilinear transform maps a zero at
    // infinity to -1, half the sample rate.
    EXPECT_EQ (digitalStore[2].zero, std::complex<double> (-1.0, 0.0));
    fxlib::buildSections (&c, &d);
    ASSERT_EQ (c.count, 3);
    // The last section holds just the real root, so its second-order term must vanish.
    EXPECT_EQ (sections[2].a2, 0.0);
    EXPECT_NEAR (responseDb (sections, 3, 0.0, 1.0), 0.0, 1e-9);
    // With a sample rate of 1, the frequency is in cycles per sample and matches the 0.25 edge
    // passed to the transform.
    EXPECT_NEAR (responseDb (sections, 3, 0.25, 1.0), -40.0, 1e-6);
}

TEST (OutputStageRun, ZerosComeOutAsTheDither)
{
    // This section passes its input unchanged, so silence in leaves exactly the added dither to be
    // seen.
    fxlib::BiquadSection pass { 1.0, 0.0, 0.0, 0.0, 0.0, 1.0 };
    fxlib::BiquadState state;
    fxlib::initBiquadState (&state);
    float x[64] = {};
    fxlib::runBiquad (&pass, x, &state);
    EXPECT_FLOAT_EQ (x[0], -1e-8f); // the sign flips before the first sample
    // The sign alternates from sample to sample, so even positions are negative and odd ones,
    // including 63, are positive.
    EXPECT_FLOAT_EQ (x[1], 1e-8f);
    EXPECT_FLOAT_EQ (x[63], 1e-8f);

    fxlib::BiquadSection sections[2] = { pass, pass };
    fxlib::SectionCascade cascade { 2, 2, sections };
    // The state has room for three sections while the cascade runs two.
    fxlib::CascadeStateWith<3> memory;
    fxlib::initCascadeState3 (&memory);
    float y[64] = {};
    fxlib::runSectionCascade (&cascade, y, &memory.head);
    // If both sections added the dither, the first sample would be -2e-8.
    EXPECT_FLOAT_EQ (y[0], -1e-8f); // only the first section adds it
    EXPECT_FLOAT_EQ (y[1], 1e-8f);
}

TEST (OutputStageModules, ConstantSettlesAtTheQuantisedConstant)
{
    for (const auto* d : { &fxlib::velmarDescriptor, &fxlib::corvaneDescriptor })
    {
        LibraryHost host (44100.0f);
        LibraryHost::Instance instance (*d);
        // 200 blocks give the filters time to settle on the constant.
        std::vector<float> frames (128 * 200, 0.3f);
        instance.process (frames);
        // The same numbers as in the quantiser table for 0.3.
        const float expected = d == &fxlib::velmarDescriptor ? 9824.0f / 32767.0f : 9830.0f / 32767.0f;
        // The last two floats are the left and right samples of the final frame. The tolerance is
        // well below one step, 1/32767 or about 3.1e-5.
        EXPECT_NEAR (frames[frames.size() - 2], expected, 1e-6f) << d->name;
        EXPECT_NEAR (frames.back(), expected, 1e-6f) << d->name;
    }
}

TEST (OutputStageModules, DescriptorsAndParameterEntries)
{
    EXPECT_EQ (fxlib::effectModuleMember (32), &fxlib::velmarDescriptor);
    EXPECT_EQ (fxlib::effectModuleMember (33), &fxlib::corvaneDescriptor);
    for (const auto* d : { &fxlib::velmarDescriptor, &fxlib::corvaneDescriptor })
    {
        LibraryHost host;
        LibraryHost::Instance instance (*d);
        // The module's own state is a single pointer; filters and buffers live in the stage object
        // behind it.
        EXPECT_EQ (d->stateBytes, 8u);
        EXPECT_EQ (d->setParameter (instance.state, 0, 5), 0);
        EXPECT_EQ (d->setParameterModulation (instance.state, 3, 1.0f), 0);
        // The setters report success but store nothing, so the 5 set above reads back as 0.
        EXPECT_EQ (d->getParameter (instance.state, 0), 0);
        EXPECT_EQ (instance.sync, nullptr);
    }
}

TEST (OutputStageModules, WithoutAStageAudioPassesAndNothingIsFreed)
{
    // What initialise leaves when memory ran out: a null stage.
    for (const auto* d : { &fxlib::velmarDescriptor, &fxlib::corvaneDescriptor })
    {
        LibraryHost host;
        LibraryHost::Instance instance (*d);
        d->destroy (instance.state);
        // destroy has to null the pointer as well as release the stage. The calls below and the
        // second destroy depend on that.
        EXPECT_EQ (*static_cast<void**> (instance.state), nullptr);

        std::vector<float> frames (128);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = 0.01f * static_cast<float> (i) - 0.6f;
        const auto before = frames;
        d->process (instance.state, nullptr, frames.data(), nullptr);
        // Without a stage the samples are not even quantised; the ramp must come back bit for bit.
        EXPECT_EQ (frames, before);
        // With no stage to redesign, reset reports failure through a non-zero result.
        EXPECT_NE (d->reset (instance.state), 0);
        d->destroy (instance.state); // and again in the instance's destructor
    }
}

TEST (OutputStageModules, FailedAllocationLeavesNoStageAndNoLeak)
{
    // The stage object, then its two buffers: let 0, 1 or 2 of the three succeed. Whatever was
    // allocated is released again (the leak checker of the sanitizer run sees it otherwise).
    for (const auto* d : { &fxlib::velmarDescriptor, &fxlib::corvaneDescriptor })
        for (int allowed = 0; allowed < 3; ++allowed)
        {
            LibraryHost host;
            void* state = nullptr;
            // A one-pointer array serves as the module's 8-byte state. The non-null start value
            // shows that initialise writes the null itself on failure.
            void* memory[1] = { reinterpret_cast<void*> (0x1234) }; // not null before initialise
            state = memory;
            // The limit applies to the initialise call alone and goes back to -1 straight after
            // it, before the checks allocate anything.
            testsupport::nothrowAllowed() = allowed;
            const int32_t result = d->initialise (state);
            testsupport::nothrowAllowed() = -1;
            EXPECT_NE (result, 0) << d->name << " " << allowed;
            EXPECT_EQ (memory[0], nullptr) << d->name << " " << allowed;

            std::vector<float> frames (128, 0.123f);
            // A failed initialise must still leave a state that process, reset and destroy can
            // handle.
            d->process (state, nullptr, frames.data(), nullptr);
            EXPECT_EQ (frames, std::vector<float> (128, 0.123f));
            EXPECT_NE (d->reset (state), 0);
            d->destroy (state);
        }
}
