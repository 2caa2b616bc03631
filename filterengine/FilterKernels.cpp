/*
 * Filters audio sample by sample and picks, per filter type and order, the functions that do it.
 * createFilterKernels looks a filter up in constant tables that makeKernels builds from a step
 * class, and hands back function pointers for the caller to keep. A kernel copies coefficients and
 * state out of the slot, filters the buffer in place and writes the state back. Sample and block
 * kernels share one state layout, so calls to them can alternate on a slot. None of them runs the
 * coefficient function, so the slot's coefficients must be current beforehand.
 */
#include "filterengine/FilterKernels.h"

#include "filterengine/CoefficientTables.h"
#include "filterengine/FilterSteps.h"

#include <type_traits>

namespace fxlib
{
namespace
{
using steps::Lanes4;

// Every kernel reads its coefficients once, keeps the state in locals for the whole call
// and stores it back once. Sample kernels run the scalar step on one channel at a time.
// Block and pair kernels pick, per filter, the arrangement that shortens the block most
// without changing a bit of the result:
//  - stages of one channel in vector lanes (deep low-pass cascades, band banks), where the
//    stages of a half-step do not depend on one another;
//  - channels or slots in vector lanes (the other filters); unused lanes carry zeros
//    through the same arithmetic and are discarded;
//  - two scalar chains in one loop (the ladders, whose float-to-int feedback would put
//    lane conversions on the critical path).

template <class P>
struct Channel
{
    float st[P::stateCount];

    void load (const FilterSlot* slot, int channel)
    {
        // Channel 1 starts channelFloats after channel 0, and stateOffset skips what precedes the
        // filter memory. For the type 14 bank that is 1 * 16 + 8 = 24, so the right channel's
        // eight state floats are 24 to 31, the last in the slot.
        const float* src = slot->state + channel * P::channelFloats + P::stateOffset;
#pragma GCC unroll 32
        for (int i = 0; i < P::stateCount; ++i)
            st[i] = src[i];
    }

    void store (FilterSlot* slot, int channel) const
    {
        // Writing starts past stateOffset, so a bank's stage coefficients at the head of the block
        // survive the call.
        float* dst = slot->state + channel * P::channelFloats + P::stateOffset;
#pragma GCC unroll 32
        for (int i = 0; i < P::stateCount; ++i)
            dst[i] = st[i];
    }
};

/** Up to four (slot, channel) pairs run side by side. */
template <class P>
struct LaneGroup
{
    // Indexed by value first and lane second, which is the layout P::step expects when V is
    // Lanes4.
    Lanes4 c[P::coefCount];
    Lanes4 st[P::stateCount];

    struct Source
    {
        FilterSlot* slot;
        int channel;
    };

    // Gathers Count channels and transposes them, so that c[i] and st[i] hold value i of four
    // channels. Coefficients are fetched per lane because lanes may belong to different slots with
    // different settings.
    template <int Count>
    void load (const Source (&src)[Count])
    {
        float coef[4][P::coefCount];
        float state[4][P::stateCount];
#pragma GCC unroll 4
        for (int lane = 0; lane < 4; ++lane)
        {
            // With Count 2, lanes 2 and 3 borrow the coefficients of source 0, which keeps the
            // index inside src; their state is zeroed below.
            const Source& s = src[lane < Count ? lane : 0];
            P::loadCoeffs (*s.slot, coef[lane]);
            const float* from = s.slot->state + s.channel * P::channelFloats + P::stateOffset;
#pragma GCC unroll 32
            for (int i = 0; i < P::stateCount; ++i)
                state[lane][i] = lane < Count ? from[i] : 0.0f;
        }
#pragma GCC unroll 32
        for (int i = 0; i < P::coefCount; ++i)
            c[i] = Lanes4 { coef[0][i], coef[1][i], coef[2][i], coef[3][i] };
#pragma GCC unroll 32
        for (int i = 0; i < P::stateCount; ++i)
            st[i] = Lanes4 { state[0][i], state[1][i], state[2][i], state[3][i] };
    }

    template <int Count>
    void store (const Source (&src)[Count]) const
    {
#pragma GCC unroll 4
        // Stops at Count, since src has no entry for a padding lane.
        for (int lane = 0; lane < Count; ++lane)
        {
            float* to = src[lane].slot->state + src[lane].channel * P::channelFloats + P::stateOffset;
#pragma GCC unroll 32
            for (int i = 0; i < P::stateCount; ++i)
                to[i] = st[i][lane];
        }
    }
};

/** A low-pass cascade of 3 or 4 stages with the stages of one channel in the lanes of one
        vector: lane s holds stage s + 1, whose half-step input is lane s - 1's low state (lane
        0 takes the sample). The per-stage operations are those of the scalar step. */
template <class P>
struct StageLanes
{
    static constexpr int n = P::stages;
    Lanes4 g, G, c;
    float boost;

    struct Channel
    {
        Lanes4 b, l;
    };

    explicit StageLanes (const FilterSlot& slot)
    {
        // coef[1] (k) goes unused here: LowRule ignores it, and its effect on the recursion is
        // already contained in coef[3].
        float coef[P::coefCount];
        P::loadCoeffs (slot, coef);
        g = Lanes4 { coef[0], coef[0], coef[0], coef[0] };
        G = Lanes4 { coef[2], coef[2], coef[2], coef[2] };
        c = Lanes4 { coef[3], coef[3], coef[3], coef[3] };
        boost = coef[4];
    }

    static Channel load (const FilterSlot* slot, int channel)
    {
        // A channel is n b values followed by n l values. With n = 3, s[3] is already the first l
        // value and s[6] lies past the channel's state, so lane 3 gets zeros instead.
        const float* s = slot->state + channel * P::channelFloats;
        Channel ch { { s[0], s[1], s[2], n > 3 ? s[3] : 0.0f }, { s[n], s[n + 1], s[n + 2], n > 3 ? s[n + 3] : 0.0f } };
        return ch;
    }

    static void store (FilterSlot* slot, int channel, const Channel& ch)
    {
        float* s = slot->state + channel * P::channelFloats;
        // In a three-stage cascade lane 3 computes along with the others, but no other lane or
        // output reads it; stopping at n keeps it from overwriting neighbouring floats.
        for (int i = 0; i < n; ++i)
        {
            s[i] = ch.b[i];
            s[n + i] = ch.l[i];
        }
    }

    /** {x, L1, L2, L3}, in two single-instruction shuffles (the low states are on the
            recursion's critical path). */
    static Lanes4 stageInputs (Lanes4 xs, Lanes4 l)
    {
        typedef int32_t Mask __attribute__ ((vector_size (16)));
        // Indices 0 to 3 pick from the first operand and 4 to 7 from the second. t becomes {x, x,
        // L1, L1}; its elements 0 and 2 are then joined by L2 and L3 at indices 5 and 6.
        const Lanes4 t = __builtin_shuffle (xs, l, Mask { 0, 0, 4, 4 });
        return __builtin_shuffle (t, l, Mask { 0, 2, 5, 6 });
    }

    // Advances one sample in two half-steps, both fed with x. The stages can run together because
    // LowRule passes on the low state from the start of the half-step, which is known before any
    // stage is updated.
    float step (Channel& ch, float x) const
    {
        const Lanes4 xs = { x, x, x, x };

        Lanes4 in = stageInputs (xs, ch.l);
        // nb and nl both need the old b and l, so neither may be written back before the other is
        // computed.
        Lanes4 nb = ((in - ch.l) * G) + (c * ch.b);
        Lanes4 nl = ch.l + (ch.b * g);
        ch.b = nb;
        ch.l = nl;
        // Must be read between the half-steps: the scalar step takes its output from the last
        // stage's low state at the start of the second half-step. For n = 3 that is lane 2.
        const float f = ch.l[n - 1];

        in = stageInputs (xs, ch.l);
        nb = ((in - ch.l) * G) + (c * ch.b);
        nl = ch.l + (ch.b * g);
        ch.b = nb;
        ch.l = nl;
        return P::OutputRule::mix (f, x, boost);
    }
};

/** A band bank with its stages in the lanes of one vector per channel. The fourth stage
        of type 14 runs without the denormal guard: its lane adds -0 and subtracts 0, which
        leaves every value as it is. */
template <class P>
struct BankLanes
{
    static constexpr int n = P::n;
    // The zero initialisation matters for n = 3, where the constructor's loop leaves lane 3 of g,
    // G and c untouched.
    Lanes4 g {}, G {}, c {}, weights {}, guardIn {}, guardOut {};

    struct Channel
    {
        Lanes4 b, l;
    };

    explicit BankLanes (const FilterSlot& slot)
    {
        float coef[P::coefCount];
        P::loadCoeffs (slot, coef);
        for (int j = 0; j < n; ++j)
        {
            // coef holds three runs of n values: g, G, then c. For n = 4, the stage at j = 1 reads
            // coef[1], coef[5] and coef[9].
            g[j] = coef[j];
            G[j] = coef[n + j];
            c[j] = coef[2 * n + j];
        }
        weights = P::weights;
        // The sign of the zero matters: adding +0 would turn -0 into +0, while adding -0 and then
        // subtracting +0 keeps both zeros as they are.
        guardIn = Lanes4 { 1e-18f, 1e-18f, 1e-18f, n == 4 ? -0.0f : 1e-18f };
        guardOut = Lanes4 { 1e-18f, 1e-18f, 1e-18f, n == 4 ? 0.0f : 1e-18f };
    }

    static Channel load (const FilterSlot* slot, int channel)
    {
        // The state follows 2 * n floats reserved for stage coefficients, and the right channel's
        // block has the same offset although its coefficients are read from the left one.
        const float* s = slot->state + channel * P::channelFloats + 2 * n;
        Channel ch { { s[0], s[1], s[2], n > 3 ? s[3] : 0.0f }, { s[n], s[n + 1], s[n + 2], n > 3 ? s[n + 3] : 0.0f } };
        return ch;
    }

    static void store (FilterSlot* slot, int channel, const Channel& ch)
    {
        float* s = slot->state + channel * P::channelFloats + 2 * n;
        for (int i = 0; i < n; ++i)
        {
            s[i] = ch.b[i];
            s[n + i] = ch.l[i];
        }
    }

    // Flushes tiny values: 1e-30 + 1e-18 rounds to 1e-18 in single precision, and the subtraction
    // leaves 0. Merging the two constants would remove the effect.
    Lanes4 guard (Lanes4 v) const { return (v + guardIn) - guardOut; }

    float step (Channel& ch, float x) const
    {
        const Lanes4 xs = { x, x, x, x };
        // Takes the low state to the midpoint. It needs ch.b before the next line changes it, and
        // it stays in a separate variable because that line still reads the old ch.l.
        const Lanes4 lh = guard ((g * ch.b) + ch.l);
        ch.b = guard ((G * guard (xs - ch.l)) + (c * ch.b));

        const Lanes4 p = ch.b * weights;
        // The output comes from the band values after the first half-step. The sum starts with
        // p[1] + p[0] like the scalar step, because regrouped float additions can round
        // differently.
        float y = (p[1] + p[0]) + p[2];
        if constexpr (n == 4)
            y = y + p[3];

        // The order is reversed in this half-step: the low state needs the midpoint ch.b, so it is
        // updated first, and ch.b then follows from lh, not from the new ch.l.
        ch.l = guard ((g * ch.b) + lh);
        ch.b = guard ((G * guard (xs - lh)) + (c * ch.b));
        return y;
    }
};

/** Block kernels that run one channel's stages in vector lanes, where a filter allows it. */
template <class P>
struct VectorChannels
{
    using type = void;
};

// At N of 3 or 4 LowRule keeps no input average, so the state is exactly the 2 * N floats that
// StageLanes loads. Orders 1 and 2 yield void and take the general block paths.
template <int N, class Output>
struct VectorChannels<steps::StateVariableStep<N, steps::LowRule, Output>>
{
    using type = std::conditional_t<(N >= 3), StageLanes<steps::StateVariableStep<N, steps::LowRule, Output>>, void>;
};

template <int Type>
struct VectorChannels<steps::BankStep<Type>>
{
    using type = BankLanes<steps::BankStep<Type>>;
};

// The block kernels test this before P::lanes; the banks also set that flag, yet must go to
// BankLanes.
template <class P>
constexpr bool hasVectorChannels = ! std::is_void_v<typename VectorChannels<P>::type>;

template <class P>
void monoSample (FilterSlot* slot, float* io)
{
    float c[P::coefCount];
    P::loadCoeffs (*slot, c);
    Channel<P> ch;
    ch.load (slot, 0);
    io[0] = P::step (c, ch.st, io[0]);
    ch.store (slot, 0);
}

// io holds one frame, left then right. One coefficient array serves both channels because they
// belong to the same slot.
template <class P>
void stereoSample (FilterSlot* slot, float* io)
{
    float c[P::coefCount];
    P::loadCoeffs (*slot, c);
    Channel<P> left, right;
    left.load (slot, 0);
    right.load (slot, 1);
    io[0] = P::step (c, left.st, io[0]);
    io[1] = P::step (c, right.st, io[1]);
    left.store (slot, 0);
    right.store (slot, 1);
}

// There is no length argument: io must hold filterBlockLength (64) floats. Coefficients are read
// once, so a change to the slot takes effect at the next call.
template <class P>
void monoBlock (FilterSlot* slot, float* io)
{
    if constexpr (hasVectorChannels<P>)
    {
        const typename VectorChannels<P>::type lanes (*slot);
        auto ch = lanes.load (slot, 0);
        for (int n = 0; n < filterBlockLength; ++n)
            io[n] = lanes.step (ch, io[n]);
        lanes.store (slot, 0, ch);
    }
    else
    {
        float c[P::coefCount];
        P::loadCoeffs (*slot, c);
        Channel<P> ch;
        ch.load (slot, 0);
        for (int n = 0; n < filterBlockLength; ++n)
            io[n] = P::step (c, ch.st, io[n]);
        ch.store (slot, 0);
    }
}

// io holds 64 interleaved frames, 128 floats, with frame n at 2 * n and 2 * n + 1.
template <class P>
void stereoBlock (FilterSlot* slot, float* io)
{
    if constexpr (hasVectorChannels<P>)
    {
        const typename VectorChannels<P>::type lanes (*slot);
        auto left = lanes.load (slot, 0);
        auto right = lanes.load (slot, 1);
        for (int n = 0; n < filterBlockLength; ++n)
        {
            io[2 * n] = lanes.step (left, io[2 * n]);
            io[2 * n + 1] = lanes.step (right, io[2 * n + 1]);
        }
        lanes.store (slot, 0, left);
        lanes.store (slot, 1, right);
    }
    else if constexpr (! P::lanes)
    {
        float c[P::coefCount];
        P::loadCoeffs (*slot, c);
        Channel<P> left, right;
        left.load (slot, 0);
        right.load (slot, 1);
        for (int n = 0; n < filterBlockLength; ++n)
        {
            io[2 * n] = P::step (c, left.st, io[2 * n]);
            io[2 * n + 1] = P::step (c, right.st, io[2 * n + 1]);
        }
        left.store (slot, 0);
        right.store (slot, 1);
    }
    else
    {
        // Both sources name the same slot but different channels, whose state ranges do not
        // overlap, so the store order does not matter.
        typename LaneGroup<P>::Source src[2] = { { slot, 0 }, { slot, 1 } };
        LaneGroup<P> lanes;
        lanes.load (src);
        for (int n = 0; n < filterBlockLength; ++n)
        {
            const Lanes4 x = { io[2 * n], io[2 * n + 1], 0.0f, 0.0f };
            const Lanes4 y = P::step (lanes.c, lanes.st, x);
            io[2 * n] = y[0];
            io[2 * n + 1] = y[1];
        }
        lanes.store (src);
    }
}

template <class P>
void monoPairSample (FilterSlot* a, float* ioA, FilterSlot* b, float* ioB)
{
    monoSample<P> (a, ioA);
    monoSample<P> (b, ioB);
}

template <class P>
void stereoPairSample (FilterSlot* a, float* ioA, FilterSlot* b, float* ioB)
{
    stereoSample<P> (a, ioA);
    stereoSample<P> (b, ioB);
}

// Both slots must hold the filter P describes, though their coefficients may differ. They must be
// distinct slots: two of the branches load both states before storing either, so with a equal to b
// the second store would overwrite the first.
template <class P>
void monoPairBlock (FilterSlot* a, float* ioA, FilterSlot* b, float* ioB)
{
    if constexpr (hasVectorChannels<P>)
    {
        monoBlock<P> (a, ioA);
        monoBlock<P> (b, ioB);
    }
    else if constexpr (! P::lanes)
    {
        float ca[P::coefCount], cb[P::coefCount];
        P::loadCoeffs (*a, ca);
        P::loadCoeffs (*b, cb);
        Channel<P> sa, sb;
        sa.load (a, 0);
        sb.load (b, 0);
        for (int n = 0; n < filterBlockLength; ++n)
        {
            ioA[n] = P::step (ca, sa.st, ioA[n]);
            ioB[n] = P::step (cb, sb.st, ioB[n]);
        }
        sa.store (a, 0);
        sb.store (b, 0);
    }
    else
    {
        typename LaneGroup<P>::Source src[2] = { { a, 0 }, { b, 0 } };
        LaneGroup<P> lanes;
        lanes.load (src);
        for (int n = 0; n < filterBlockLength; ++n)
        {
            const Lanes4 x = { ioA[n], ioB[n], 0.0f, 0.0f };
            const Lanes4 y = P::step (lanes.c, lanes.st, x);
            ioA[n] = y[0];
            ioB[n] = y[1];
        }
        lanes.store (src);
    }
}

template <class P>
void stereoPairBlock (FilterSlot* a, float* ioA, FilterSlot* b, float* ioB)
{
    // The ladders go slot by slot too, since stereoBlock already runs the two channels of a slot
    // as its two scalar chains.
    if constexpr (hasVectorChannels<P> || ! P::lanes)
    {
        stereoBlock<P> (a, ioA);
        stereoBlock<P> (b, ioB);
    }
    else
    {
        // Two stereo slots fill all four lanes, so no padding lane is needed.
        typename LaneGroup<P>::Source src[4] = { { a, 0 }, { a, 1 }, { b, 0 }, { b, 1 } };
        LaneGroup<P> lanes;
        lanes.load (src);
        for (int n = 0; n < filterBlockLength; ++n)
        {
            const Lanes4 x = { ioA[2 * n], ioA[2 * n + 1], ioB[2 * n], ioB[2 * n + 1] };
            const Lanes4 y = P::step (lanes.c, lanes.st, x);
            ioA[2 * n] = y[0];
            ioA[2 * n + 1] = y[1];
            ioB[2 * n] = y[2];
            ioB[2 * n + 1] = y[3];
        }
        lanes.store (src);
    }
}

struct KernelSet
{
    FilterSampleKernel sample;
    FilterPairKernel pairSample;
    FilterSampleKernel block;
    FilterPairKernel pairBlock;
    FilterCoefficientFunction coefficients;
    // State floats used in one slot, with both channels counted in the stereo set.
    int32_t floats;
};

struct KernelPair
{
    KernelSet mono, stereo;
};

// The stereo step is separate because one type (the four-pole ladder) rounds differently
// in stereo.
template <class MonoStep, class StereoStep = MonoStep>
constexpr KernelPair makeKernels (FilterCoefficientFunction coefficients)
{
    // The stereo size below is computed from MonoStep, so both steps must agree. Type 14 uses 16
    // floats per channel, and its 32 in stereo fill FilterSlot::state exactly.
    static_assert (MonoStep::channelFloats == StereoStep::channelFloats);
    return { { &monoSample<MonoStep>, &monoPairSample<MonoStep>, &monoBlock<MonoStep>, &monoPairBlock<MonoStep>, coefficients,
               MonoStep::channelFloats },
             { &stereoSample<StereoStep>, &stereoPairSample<StereoStep>, &stereoBlock<StereoStep>, &stereoPairBlock<StereoStep>,
               coefficients, 2 * MonoStep::channelFloats } };
}

using namespace steps;

// Indexed by the order itself. Entry 0 is null because order 0 is served by the one-pole steps,
// which have their own coefficient functions.
constexpr FilterCoefficientFunction stateVariableByOrder[5] = { nullptr, &stateVariableCoefficients1, &stateVariableCoefficients2,
                                                                &stateVariableCoefficients3, &stateVariableCoefficients4 };

template <class Rule, class Output>
constexpr KernelPair cascade (int order)
{
    switch (order)
    {
        case 1: return makeKernels<StateVariableStep<1, Rule, Output>> (stateVariableByOrder[1]);
        case 2: return makeKernels<StateVariableStep<2, Rule, Output>> (stateVariableByOrder[2]);
        case 3: return makeKernels<StateVariableStep<3, Rule, Output>> (stateVariableByOrder[3]);
        // Stands for order 4; cascadeOrders passes 1 to 4.
        default: return makeKernels<StateVariableStep<4, Rule, Output>> (stateVariableByOrder[4]);
    }
}

// Indexed by order - 1, unlike stateVariableByOrder.
template <class Rule, class Output>
constexpr KernelPair cascadeOrders[4] = { cascade<Rule, Output> (1), cascade<Rule, Output> (2), cascade<Rule, Output> (3),
                                          cascade<Rule, Output> (4) };

constexpr KernelPair allpassKernels = makeKernels<AllpassStep> (&allpassCoefficient);
constexpr KernelPair lowpassOrder0 = makeKernels<OnePoleLowStep<PlainOutput>> (&onePoleLowpassCoefficient);
constexpr KernelPair lowShelfOrder0 = makeKernels<OnePoleLowStep<ShelfOutput>> (&onePoleLowpassCoefficient);
constexpr KernelPair highpassOrder0 = makeKernels<OnePoleHighStep<PlainOutput>> (&onePoleHighpassCoefficient);
constexpr KernelPair highShelfOrder0 = makeKernels<OnePoleHighStep<ShelfOutput>> (&onePoleHighpassCoefficient);
constexpr KernelPair ladder4Kernels = makeKernels<Ladder4Step<false>, Ladder4Step<true>> (&ladderCoefficients4);
// ShapedRule does not match the LowRule specialisation of VectorChannels, so blocks of this
// two-stage cascade run channels or slots in lanes.
constexpr KernelPair shapedKernels = makeKernels<StateVariableStep<2, ShapedRule, PlainOutput>> (&stateVariableCoefficients2);
constexpr KernelPair ladder3Kernels = makeKernels<Ladder3Step> (&ladderCoefficients3);
constexpr KernelPair bank12Kernels = makeKernels<BankStep<12>> (&bankCoefficients12);
constexpr KernelPair bank13Kernels = makeKernels<BankStep<13>> (&bankCoefficients13);
constexpr KernelPair bank14Kernels = makeKernels<BankStep<14>> (&bankCoefficients14);

// The result points into constant tables with static storage, so it stays valid after the call.
const KernelPair* findKernels (uint32_t type, int32_t order)
{
    const bool order0to4 = order >= 0 && order <= 4;
    const bool order1to4 = order >= 1 && order <= 4;
    switch (type)
    {
        case 0: return order == 0 ? &allpassKernels : nullptr;
        // The range test comes first, so order - 1 lies in 0..3 when it indexes the table; order 3
        // picks entry 2.
        case 1: return ! order0to4 ? nullptr : order == 0 ? &lowpassOrder0 : &cascadeOrders<LowRule, PlainOutput>[order - 1];
        case 2: return ! order0to4 ? nullptr : order == 0 ? &lowShelfOrder0 : &cascadeOrders<LowRule, ShelfOutput>[order - 1];
        case 3: return ! order0to4 ? nullptr : order == 0 ? &highpassOrder0 : &cascadeOrders<HighRule, PlainOutput>[order - 1];
        case 4: return ! order0to4 ? nullptr : order == 0 ? &highShelfOrder0 : &cascadeOrders<HighRule, ShelfOutput>[order - 1];
        case 5: return order1to4 ? &cascadeOrders<BandRule, PlainOutput>[order - 1] : nullptr;
        case 6: return order1to4 ? &cascadeOrders<BandRule, ShelfOutput>[order - 1] : nullptr;
        case 7: return order1to4 ? &cascadeOrders<NotchRule, PlainOutput>[order - 1] : nullptr;
        case 8: return order1to4 ? &cascadeOrders<BoostRule, PlainOutput>[order - 1] : nullptr;
        case 9: return &ladder4Kernels;
        case 10: return &shapedKernels;
        case 11: return &ladder3Kernels;
        case 12: return &bank12Kernels;
        case 13: return &bank13Kernels;
        case 14: return &bank14Kernels;
        default: return nullptr;
    }
}
} // namespace

// The five output pointers are written unchecked and must not be null. For type 1, order 3, stereo
// 1, findKernels picks the three-stage low-pass with 2 * 3 = 6 floats per channel, so the result
// is 12.
int32_t createFilterKernels (uint32_t type, int32_t order, uint8_t stereo, FilterSampleKernel* sampleKernel,
                             FilterPairKernel* pairSampleKernel, FilterSampleKernel* blockKernel, FilterPairKernel* pairBlockKernel,
                             FilterCoefficientFunction* coefficientFunction)
{
    const KernelPair* pair = findKernels (type, order);
    if (pair == nullptr)
    {
        *sampleKernel = nullptr;
        *pairSampleKernel = nullptr;
        *blockKernel = nullptr;
        *pairBlockKernel = nullptr;
        *coefficientFunction = nullptr;
        return 0;
    }

    const KernelSet& set = stereo != 0 ? pair->stereo : pair->mono;
    *sampleKernel = set.sample;
    *pairSampleKernel = set.pairSample;
    *blockKernel = set.block;
    *pairBlockKernel = set.pairBlock;
    *coefficientFunction = set.coefficients;
    return set.floats;
}

} // namespace fxlib
