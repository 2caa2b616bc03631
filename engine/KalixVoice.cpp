/*
 * Adds one voice's sound to an interleaved stereo buffer. render(), or renderPair() and
 * renderQuad() for voices that match, cuts a block into runs. controlTick() works at run starts:
 * it moves envelopes, LFO, modulation slots and filter coefficients and sets the gain ramps.
 * Inside a run the reader decodes and interpolates the sample, then the filter and gains shape it.
 * Reader, filter and gain state sits in locals during a run and is written back at its end.
 * setupSampleReader() chooses the render code, which selects the renderer and which
 * setupExtraStages() needs to have been set.
 */
#include "engine/KalixVoice.h"

#include "engine/ElementParameters.h"
#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "engine/VoiceFilterOutput.h"
#include "helpers/KalixHelpers.h"
#include "content/ContentBankFormat.h"
#include "filterengine/FilterSteps.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace ep = ElementParameter;

namespace
{
// Turns semitones into the natural-log pitch the voice works in. baseLogRate is the std::log of a
// rate ratio, so key, bend, glide and tuning can simply be added to it once they are scaled by
// this.
constexpr float lnTwelfth = kalix::lnTwelfth;

// The model-14 pitch-glide curve, read with linear interpolation at f × 10.
const float glideCurve[11] = { 0.0f, 0.01f, 0.08f, 0.17f, 0.3f, 0.5f, 0.7f, 0.83f, 0.92f, 0.99f, 1.0f };

// The position is limited to 0..1 and split into a cell and a fraction. At 0.25 in glideCurve, i
// is 2 and t is 0.5, which gives 0.08 + 0.09 × 0.5 = 0.125.
float readCurve (const float* curve, float f) noexcept
{
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    // The factor just below 10 keeps i at 9 when f is 1, so curve[i + 1] is still the last of the
    // eleven points. t is then 1 and the result is exactly that end point.
    const int i = (int) (f * 9.999999f);
    const float t = f * 10.0f - (float) i;
    return curve[i] + (curve[i + 1] - curve[i]) * t;
}

// One-pole coefficient for a stage time T in seconds over a tick of k seconds.
float coef (float time, float k) noexcept
{
    // Written as a negated test so that NaN lands here as well as times near zero. A coefficient
    // of 1 reaches the target in a single tick.
    if (! (time >= 1.0e-6f))
        return 1.0f;
    // After T seconds e^-3.45, about 3 percent, of the distance is left. With T = 0.1 and k = 0.01
    // each tick covers 1 - e^-0.345 = 0.29 of what remains.
    return 1.0f - std::exp (-3.45f * k / time);
}

// The decay stages aim past their end by the curve, so the tick length is stretched to match.
float curveCoef (float time, float curve, float k) noexcept { return coef (time, -0.3f * k * std::log ((curve + 0.01f) / (curve + 1.0f))); }

// Releases aim just above silence.
constexpr float releaseTarget = 1.0e-10f;

// A NaN fails both comparisons and comes back unchanged, so this limits a range but does not
// replace a bad number as finiteOr does.
template <typename T>
T clampTo (T x, T lo, T hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Used on floats read from the zone record, where an infinity or NaN would otherwise spread into
// pitch, level and pan.
float finiteOr (float x, float fallback) noexcept { return std::isfinite (x) ? x : fallback; }

// std::fmin and std::fmax against a bound that is a number, as one comparison: the same result
// (a NaN gives the bound, as the library does), without the library call the compiler makes of
// them here, three times a control tick.
inline float atMost (float x, float bound) noexcept { return x < bound ? x : bound; }
inline float atLeast (float x, float bound) noexcept { return x > bound ? x : bound; }

// Compile-time tags for the decoders. setupSampleReader turns the item's own format byte into a
// render code, and the render code selects one of these, so the byte itself is not compared with
// these values.
enum Format
{
    deltaFormat = 0,
    pcm16Format = 2,
    floatFormat = 4
};

// A form is tested by name wherever it matters: the second filter stage, the silence skip, the
// extra stages, the countdown service and the channel count of a quad. A new form needs a decision
// at each of those places.
enum Form
{
    fullMono,    // both filter stages, output by mode
    lowPassMono, // two-pole, low output
    fourPole,    // stereo, both stages per channel
    twoPole,     // stereo, one stage per channel
    twoPoleSkip, // stereo, skips filter and output while silent
    plainSkip    // stereo, no extra stages, skips while silent
};

// The scalar filter step of renderDeltaStereoFade, the one sample renderer here that works sample
// by sample without runs and vector lanes.
inline void filterStep (KalixVoice::FilterState& s, float x, float band, float low, float damping, float g, bool withStage2) noexcept
{
    s.step (x, band, low, damping, g, withStage2);
}

// Adds voices' outputs to one stereo frame of the buffer: `parts` holds [left, right] pairs in
// voice order, each channel summed in that order as one voice after the other would. Both
// channels share one two-lane add per voice, where a scalar add per channel and voice kept the
// adders busier than the filters' own steps.
typedef float Lanes2 __attribute__ ((vector_size (8)));

// Rounding makes float sums depend on their order, so the fold goes strictly left to right. A
// frame holding 1 with parts of 1e8 and then -1e8 ends at 0, while adding the two parts first
// would end at 1.
template <typename... Pairs>
__attribute__ ((always_inline)) inline void addToFrame (float* frame, Pairs... parts) noexcept
{
    Lanes2 sum;
    // memcpy loads the pair without an alignment demand: the buffer is only guaranteed to be
    // aligned for a float, while a Lanes2 read through a pointer would assume eight bytes.
    std::memcpy (&sum, frame, sizeof (sum));
    ((sum = sum + parts), ...);
    std::memcpy (frame, &sum, sizeof (sum));
}

// With two stereo voices in a vector, lanes 0 and 1 are the first voice's left and right and lanes
// 2 and 3 the second's, so these two helpers each pick out one voice's frame.
__attribute__ ((always_inline)) inline Lanes2 lowPair (fxlib::steps::Lanes4 v) noexcept { return __builtin_shufflevector (v, v, 0, 1); }
__attribute__ ((always_inline)) inline Lanes2 highPair (fxlib::steps::Lanes4 v) noexcept { return __builtin_shufflevector (v, v, 2, 3); }
// Lane k of `left` and of `right` as one pair.
__attribute__ ((always_inline)) inline Lanes2 lanePair (fxlib::steps::Lanes4 left, fxlib::steps::Lanes4 right, int k) noexcept
{
    // For mono voices a lane is a voice, and the left and right outputs sit in two separate
    // vectors. The pair gathers voice k's frame from both.
    return Lanes2 { left[k], right[k] };
}

// Calls `run` with the filter output as a compile-time constant, so that a loop picks it once
// rather than once per sample.
template <typename Run>
inline void withFixedOutput (FilterOutput out, Run&& run) noexcept
{
    // There is no default: an output kind without a case here would leave `run` uncalled. The
    // readers would already have moved on while filters, gains and buffer stood still.
    switch (out)
    {
        case FilterOutput::low: run (std::integral_constant<FilterOutput, FilterOutput::low>()); break;
        case FilterOutput::band: run (std::integral_constant<FilterOutput, FilterOutput::band>()); break;
        case FilterOutput::high: run (std::integral_constant<FilterOutput, FilterOutput::high>()); break;
        case FilterOutput::low2: run (std::integral_constant<FilterOutput, FilterOutput::low2>()); break;
        case FilterOutput::band2: run (std::integral_constant<FilterOutput, FilterOutput::band2>()); break;
        case FilterOutput::zero: run (std::integral_constant<FilterOutput, FilterOutput::zero>()); break;
    }
}

// One sample through a form's filter, on one channel or on lanes side by side: what the voice
// hears of it (the two-pole low-pass form's low output; else the chosen output, or the input less
// it when complemented).
template <int form, typename V>
__attribute__ ((always_inline)) inline V filteredSample (KalixVoice::FilterLanes<V>& f, V x, V band, V low, V damping, V g,
                                                         FilterOutput output, bool complemented) noexcept
{
    if constexpr (form == lowPassMono)
    {
        // Output and complement are ignored here. setupSampleReader picks the low-pass render code
        // for filter mode 2, whose row in filterModes is the plain low output without complement.
        f.step (x, band, low, damping, g, false);
        return f.low;
    }
    else
    {
        // The last argument is known at compile time, so a form without the second stage does not
        // pay for a test per sample.
        f.step (x, band, low, damping, g, form == fullMono || form == fourPole);
        // With the filter off the chosen output is zero and the complement is set, so the voice
        // hears 2x. With x = 0.5 and a high output of 0.2 the complemented form gives 1.0 - 0.2 =
        // 0.8.
        const V o = filterOutput (output, f);
        return complemented ? 2.0f * x - o : o;
    }
}
} // namespace

//==============================================================================
void KalixVoice::init() noexcept
{
    *this = KalixVoice();
    // These pointers lead to words inside this voice, so they have to be set after the assignment
    // above, which has overwritten them with those of the temporary.
    for (auto& s : slots)
    {
        s.init (&spareWord);
        s.depth = 0.0f;
        s.kind = 0;
    }
    // The renderers call all three stages without a null test, so an unused one needs the
    // do-nothing function rather than a null pointer.
    for (int i = 0; i < 3; ++i)
    {
        stages[i] = &extraStageNone;
        stageData[i] = nullptr;
    }
    // The output pointers and bendValue are dereferenced without a test by the fade renderer and
    // the control tick. The zero word gives them something valid to read before the real sources
    // are connected.
    output[0] = output[1] = &zeroWord;
    bendValue = &zeroWord;
    state = freeState;
}

//==============================================================================
float KalixVoice::decodePcm16 (int16_t s) noexcept
{
    // The bit pattern of 257.0 plus s is 257 + s / 32768 exactly.
    uint32_t bits;
    // At 257 the last mantissa bit is worth 2^-15, so adding s to the bit pattern needs no
    // conversion or multiplication. The lowest input, -32768, lands on 256, still in the same
    // power of two, and gives -1; 16384 lands on 257.5 and gives 0.5.
    const float base = 257.0f;
    std::memcpy (&bits, &base, 4);
    bits = (uint32_t) ((int32_t) bits + (int32_t) s);
    float f;
    std::memcpy (&f, &bits, 4);
    return f - 257.0f;
}

namespace
{
// 6.0's last mantissa bit is worth 2^-21: adding k << shift to its bits adds k × 2^(shift - 21).
// Branch-free, as the renderers decode one code per channel and frame.
inline float decodeDeltaCode (uint32_t code, int32_t& exponent) noexcept
{
    // The sum is exact as long as it stays between 4 and 8, where 6.0's last bit keeps its worth.
    // With k from -64 to 63 that holds for shifts up to 16.
    constexpr uint32_t sixBits = 0x40C00000u;
    // Codes from 128 up mean "raise the exponent first". Both halves of the code range then carry
    // the same k of -64 to 63. At exponent 3, code 200 decodes at shift 4 with k = 200 - 64 - 128
    // = 8, so the delta is 8 × 2^-17.
    const int32_t up = (int32_t) (code >> 7);
    const int32_t e = exponent;
    // At the highest exponent an upper-half code still decodes, but without the raise, so the
    // exponent cannot leave its range.
    const int32_t shift = e + (up & (int32_t) (e < KalixVoice::maxExponent));
    const int32_t k = (int32_t) code - 64 - (up << 7);
    const uint32_t bits = sixBits + ((uint32_t) k << shift);
    // Lower-half codes 32 to 95, with k from -32 to 31, lower the exponent because their delta
    // would fit a finer step. Code 70 at exponent 4 gives k = 6 and leaves exponent 3; code 120,
    // with k = 56, leaves it at 4. At exponent 0 nothing is lowered.
    const int32_t down = (1 - up) & (int32_t) (((code + 32) >> 6) & 1) & (int32_t) (e > 0);
    // The raise already counts for this code's delta, while the lowering counts from the next code
    // on. An encoder and this decoder stay in step only with exactly this order.
    exponent = shift - down;
    float f;
    std::memcpy (&f, &bits, 4);
    return f - 6.0f;
}
} // namespace

float KalixVoice::decodeDelta (uint8_t code, int32_t& exponent) noexcept { return decodeDeltaCode (code, exponent); }

namespace
{
// Every code decoded at every exponent ahead of time: the renderers' reader then looks a delta and
// the next exponent up instead of computing them (32 KB, built before any audio runs). A reader
// holds its exponent as the index of the exponent's row, and each entry holds the next row beside
// the delta: one addition and one load per code is all that waits on the code before.
struct DeltaTable
{
    static constexpr int exponents = KalixVoice::maxExponent + 1;
    // A row holds 256 entries, one per code, so the code can be added to the row index without a
    // multiplication. Exponent 4 and code 200 are found at 4 × 256 + 200 = 1224.
    static constexpr int rowShift = 8;

    struct Entry
    {
        float delta;
        // Already shifted to a row index, so that the reader does not have to shift it before
        // adding the next code.
        int32_t nextRow;
    };
    Entry entry[exponents << rowShift];

    DeltaTable() noexcept
    {
        for (int e = 0; e < exponents; ++e)
            for (uint32_t code = 0; code < 256; ++code)
            {
                // A copy, because the decoder writes the following exponent into its argument and
                // the loop still needs e for the index.
                int32_t x = e;
                const float d = decodeDeltaCode (code, x);
                entry[(e << rowShift) + (int) code] = { d, x << rowShift };
            }
    }

    static int32_t rowOf (int32_t exponent) noexcept { return exponent << rowShift; }
    static int32_t exponentOf (int32_t row) noexcept { return row >> rowShift; }
};

const DeltaTable deltaTable;

// The row always stays inside the table: every writer clamps the exponent or takes it from the table.
inline float decodeDeltaFromTable (uint8_t code, intptr_t& row) noexcept
{
    const DeltaTable::Entry& x = deltaTable.entry[row + code];
    row = x.nextRow;
    return x.delta;
}
} // namespace

// Positions count codes or samples, not bytes, so the width is applied here. For the delta format
// the result is a difference and the exponent moves on; for the other two it is the sample itself,
// and the caller subtracts the current value.
template <int format>
float KalixVoice::decodeAt (int position, int32_t& exponent) const noexcept
{
    if constexpr (format == pcm16Format)
    {
        int16_t s;
        // Copied byte by byte because the item's data need not be aligned for the sample type.
        std::memcpy (&s, data + 2 * (size_t) position, 2);
        return decodePcm16 (s);
    }
    else if constexpr (format == floatFormat)
    {
        float f;
        std::memcpy (&f, data + 4 * (size_t) position, 4);
        return f;
    }
    else
    {
        // A parked reader decodes zero-delta codes (the item's first word holds them too).
        const uint8_t code = step == 0 ? ContentBankFormat::Sample::zeroDeltaCode : data[position];
        return decodeDelta (code, exponent);
    }
}

// Moves one source frame on, for the fade renderer. RunReader::advance does the same on locals for
// the run renderers, so a change to the end or loop handling belongs in both.
template <int format, int channels>
void KalixVoice::readerStep() noexcept
{
    phase -= 1.0f;
    for (int c = 0; c < channels; ++c)
        channel[c].value += channel[c].delta;

    // Tested after the values have taken their last step and before the next read, so nothing at
    // or past the end is decoded.
    if (readPosition >= endPosition)
    {
        if constexpr (format == deltaFormat)
            wrapDeltaLoop();
        else if (loopLength != 0)
        {
            // The jump back is one whole loop, which keeps the channel order of an interleaved
            // item. The loop's own tuning joins the base rate at the first wrap and is then
            // zeroed, so later wraps do not add it again; it is heard once the next control tick
            // recomputes the increment.
            readPosition -= loopLength;
            baseLogRate += pendingLoopPitch;
            pendingLoopPitch = 0.0f;
        }
        else
        {
            // The last frame is read again. Its difference from the value just reached is zero,
            // and with a step of 0 the voice holds that value from then on.
            readPosition = endPosition - step;
            step = 0;
        }
    }

    for (int c = 0; c < channels; ++c)
    {
        // A decoded delta is added as it is. PCM and float samples are absolute, so the distance
        // from the current value is stored, which gives both kinds the same interpolation.
        if constexpr (format == deltaFormat)
            channel[c].delta = decodeAt<format> (readPosition + c, channel[c].exponent);
        else
            channel[c].delta = decodeAt<format> (readPosition + c, channel[c].exponent) - channel[c].value;
    }
    readPosition += step;
}

// A delta stream only tells differences, so a jump back also has to restore the value and exponent
// that belong to the loop start. Keeping the ones from the loop end would shift the whole next
// pass.
void KalixVoice::wrapDeltaLoop() noexcept
{
    namespace smp = ContentBankFormat::Sample;
    const int channels = data[smp::channels] == 2 ? 2 : 1;
    if (loopLength != 0 && step != 0)
    {
        readPosition -= loopLength;
        for (int c = 0; c < channels; ++c)
        {
            // The first entry per channel in the item's table describes the loop start;
            // setupSampleReader uses the later ones for its start points. The top byte is a signed
            // exponent, and the low 24 bits are the value offset by valueCodeZero in steps of
            // 2^-21, so a code 1048576 above the offset means 0.5.
            const uint32_t entry = ContentBankFormat::readU32 (data + smp::headerSize + 4 * c);
            channel[c].exponent = clampExponent ((int8_t) (entry >> 24));
            channel[c].value = (float) ((int32_t) (entry & 0xFFFFFFu) - smp::valueCodeZero) * (1.0f / 2097152.0f);
        }
        baseLogRate += pendingLoopPitch;
        pendingLoopPitch = 0.0f;
    }
    else
    {
        // The end of a sample without a loop. Step 0 makes the decoders use zero-delta codes, so
        // the last value is held, and position 0 lies below the end, so this branch is not entered
        // for every further frame.
        step = 0;
        readPosition = 0;
    }
}

//==============================================================================
inline bool KalixVoice::beginFrame (float*& buffer, int& numSamples) noexcept
{
    // Buffer and length are passed by reference, because a start delay that ends inside the block
    // moves the first sample and shortens the rest. Callers have to go on with the changed values.
    if (! consumeStartDelay (buffer, numSamples))
        return false;

    // The version counter spares the copy of all bases in blocks where the element has not
    // changed.
    if (element != nullptr && element->modulationVersion != modulationVersion)
    {
        modulationVersion = element->modulationVersion;
        refreshFromElement();
    }
    // A voice without a sample still takes over the element's values above, but its caller then
    // renders nothing.
    return data != nullptr && numSamples > 0;
}

// The sample reader of one voice in locals for a run: each channel in named scalars rather than
// an indexed array, so that they stay in registers. load() and flush() move it between the voice
// and the run.
template <int format, int channels>
struct KalixVoice::RunReader
{
    static constexpr bool stereo = channels == 2;

    const uint8_t* bytes;
    // The phase is the fraction from the current frame's value toward the next. advance() brings
    // it back to 1 or less before each read.
    float phase, increment;
    // Pointer-sized, so that a frame's byte offsets need no widening (two fewer instructions a frame).
    intptr_t position, step, end;
    float value0, delta0, value1, delta1;
    // Delta format: the rows of the channels' exponents in the decoding table, pointer-sized so
    // that the index needs no widening on the way to the next code.
    intptr_t row0, row1;

    // In mono, value1, delta1 and row1 repeat channel 0, and flush() does not write them back.
    explicit RunReader (const KalixVoice& v) noexcept
        : bytes (v.data), phase (v.phase), increment (v.increment), position (v.readPosition), step (v.step), end (v.endPosition),
          value0 (v.channel[0].value), delta0 (v.channel[0].delta), value1 (v.channel[channels - 1].value),
          delta1 (v.channel[channels - 1].delta), row0 (DeltaTable::rowOf (v.channel[0].exponent)),
          row1 (DeltaTable::rowOf (v.channel[channels - 1].exponent))
    {
        // A run can begin with a reader that an earlier run has already parked, and the voice's
        // data pointer does not show that.
        parkIfStopped();
    }

    // A parked delta reader (step 0, position 0) reads zero-delta codes from here, so that a frame
    // needs no test of whether the reader moves.
    static constexpr uint8_t parkedCodes[2] = { ContentBankFormat::Sample::zeroDeltaCode, ContentBankFormat::Sample::zeroDeltaCode };

    // Needed by the delta format alone: a stopped PCM or float reader rereads its last frame and
    // gets a difference of zero.
    void parkIfStopped() noexcept
    {
        if constexpr (format == deltaFormat)
            if (step == 0)
            {
                // Position 0 with step 0 then reads these two codes again and again, one per
                // channel, instead of the item's header.
                bytes = parkedCodes;
                position = 0;
            }
    }

    // The increment is not written, as a run does not change it. Loop tuning goes straight to the
    // voice's baseLogRate in advance(), so it is not part of this either.
    void flush (KalixVoice& v) const noexcept
    {
        v.phase = phase;
        v.readPosition = (int32_t) position;
        v.step = (int32_t) step;
        v.channel[0] = { DeltaTable::exponentOf ((int32_t) row0), value0, delta0 };
        if constexpr (stereo)
            v.channel[1] = { DeltaTable::exponentOf ((int32_t) row1), value1, delta1 };
    }

    // The channel number is handed along so that the callback can address interleaved data; for
    // mono the second call is not compiled at all.
    template <typename Fn>
    __attribute__ ((always_inline)) void forChannels (Fn&& fn) noexcept
    {
        fn (0, value0, delta0, row0);
        if constexpr (stereo)
            fn (1, value1, delta1, row1);
    }

    // The frames the phase has passed; then left (and right) at the phase, and the phase moves on.
    __attribute__ ((always_inline)) void advance (KalixVoice& v) noexcept
    {
        // A loop rather than a single test, because the increment can be as high as 16. A phase of
        // 3.4 passes three source frames here and leaves 0.4.
        while (phase > 1.0f)
        {
            phase -= 1.0f;
            forChannels ([] (int, float& x, float d, intptr_t) { x += d; });

            if (position >= end)
            {
                if constexpr (format == deltaFormat)
                {
                    // wrapDeltaLoop works on the voice's members, so the locals have to be written
                    // out first and position, step, value and exponent read back after it. The
                    // delta is not reloaded, since the decode below replaces it.
                    flush (v);
                    v.wrapDeltaLoop();
                    position = v.readPosition;
                    step = v.step;
                    // The wrap may have ended the sample instead of looping it, in which case the
                    // source has to be switched before the next read.
                    parkIfStopped();
                    forChannels (
                        [&v] (int c, float& x, float&, intptr_t& e)
                        {
                            x = v.channel[c].value;
                            e = DeltaTable::rowOf (v.channel[c].exponent);
                        });
                }
                else if (v.loopLength != 0)
                {
                    position -= v.loopLength;
                    v.baseLogRate += v.pendingLoopPitch;
                    v.pendingLoopPitch = 0.0f;
                }
                else
                {
                    // The same hold on the last frame as in readerStep: the reread gives a
                    // difference of zero.
                    position = end - step;
                    step = 0;
                }
            }

            forChannels (
                [this] (int c, float& x, float& d, intptr_t& e)
                {
                    if constexpr (format == pcm16Format)
                    {
                        int16_t s;
                        std::memcpy (&s, bytes + 2 * (size_t) (position + c), 2);
                        d = decodePcm16 (s) - x;
                    }
                    else if constexpr (format == floatFormat)
                    {
                        float f;
                        std::memcpy (&f, bytes + 4 * (size_t) (position + c), 4);
                        d = f - x;
                    }
                    else
                    {
                        // For this format the delta comes straight from the table, and e is the
                        // row that the next code of this channel will use.
                        d = decodeDeltaFromTable (bytes[position + c], e);
                    }
                });
            position += step;
        }
    }

    __attribute__ ((always_inline)) void read (float& left, float& right) noexcept
    {
        // Linear interpolation: a value of 0.2, a delta of 0.4 and a phase of 0.25 give 0.3. The
        // phase moves after the read, and the next advance() works off whatever exceeds 1.
        left = delta0 * phase + value0;
        right = stereo ? delta1 * phase + value1 : 0.0f;
        phase += increment;
    }
};

template <int format, int channels, int form>
void KalixVoice::renderSample (float* buffer, int numSamples) noexcept
{
    if (beginFrame (buffer, numSamples))
        renderFrom<format, channels, form> (buffer, numSamples);
}

// The block is cut into runs between control ticks and countdown events; inside a run nothing but
// the run itself changes the voice, so its state lives in registers.
int KalixVoice::beginRun (int remaining, bool plain) noexcept
{
    // The decrement stands for the run's first sample. A countdown of 5 becomes 4 and allows a run
    // of 5 samples; below zero the tick comes first and sets a new countdown, which is why the
    // limits below are taken after it.
    if (--tickCountdown < 0)
        controlTick();
    int run = remaining < tickCountdown + 1 ? remaining : tickCountdown + 1;
    // A repitch is carried out after the sample at which its countdown stands at 0, so a countdown
    // of 3 allows four samples. Plain voices do not service repitches and are not cut for them.
    if (! plain && repitchCountdown >= 0 && repitchCountdown + 1 < run)
        run = repitchCountdown + 1;
    // A release fires when its countdown drops to 0, so here 3 means exactly three samples.
    if (releaseCountdown > 0 && releaseCountdown < run)
        run = releaseCountdown;
    return run;
}

// Takes the length that beginRun returned. A repitch countdown of 3 after a run of four samples
// becomes 0 here and fires in the service below.
void KalixVoice::endRunCountdowns (int run, bool plain) noexcept
{
    // The run's earlier samples only counted down; its last one is serviced in full.
    if (! plain && repitchCountdown >= 0)
        repitchCountdown -= run - 1;
    // A release countdown of 3 after a run of three becomes 1, and servicing the last sample takes
    // it to 0 and releases the voice.
    if (releaseCountdown > 0)
        releaseCountdown -= run - 1;
    // The plain renderer handles only the note-off itself, matching beginRun, which does not cut
    // its runs at a repitch.
    if (plain)
    {
        if (releaseCountdown > 0 && --releaseCountdown == 0)
            release();
    }
    else
        serviceCountdowns();
}

template <int format, int channels, int form>
bool KalixVoice::silentRun() const noexcept
{
    // The gains only move by their steps, so a silent sample keeps the run silent.
    constexpr bool skipsSilence = form == twoPoleSkip || form == plainSkip;
    // Meaningful only after beginRun, because a control tick may have set new gain steps. The
    // forms without the skip always answer false.
    return skipsSilence && gainL + gainR == 0.0f && gainStepL == 0.0f && gainStepR == 0.0f;
}

template <int format, int channels, int form>
void KalixVoice::renderRunAny (float* buffer, int run) noexcept
{
    // Silence is tested before the stages, so a silent run moves neither the filter nor the
    // equalisers and shaper, and their state waits for the next audible run.
    constexpr bool withStages = form != plainSkip;
    if (silentRun<format, channels, form>())
        renderRun<format, channels, form, false, true> (buffer, run);
    else if (withStages && anyStages)
        renderRun<format, channels, form, true, false> (buffer, run);
    else
        renderRun<format, channels, form, false, false> (buffer, run);
}

template <int format, int channels, int form>
void KalixVoice::renderFrom (float* buffer, int numSamples) noexcept
{
    constexpr bool plain = form == plainSkip; // its countdown service is the note-off alone
    for (int i = 0; i < numSamples;)
    {
        // Each run is at least one sample, and endRun has to get the same length, since the
        // countdowns are settled from it.
        const int run = beginRun (numSamples - i, plain);
        renderRunAny<format, channels, form> (buffer + 2 * i, run);
        i += run;
        endRun (run, plain);
    }
}

template <int format, int channels, int form, bool withStages, bool silent>
void KalixVoice::renderRun (float* buffer, int numSamples) noexcept
{
    // Format, channels, form, stages and silence are all template parameters, so each combination
    // becomes its own loop without tests for them per sample.
    constexpr bool stereo = channels == 2;
    constexpr bool withStage2 = form == fullMono || form == fourPole;

    RunReader<format, channels> reader (*this);

    if constexpr (silent)
    {
        // Only the sample position goes on, so that the voice is at the right place when its gain
        // rises again. The phase is moved by hand because read() would also compute the
        // interpolation.
        for (int i = 0; i < numSamples; ++i)
        {
            reader.advance (*this);
            reader.phase += reader.increment;
        }
        reader.flush (*this);
        return;
    }

    const bool complemented = complement != 0;
    const FilterOutput out = filterOutputOf (*this); // both channels output the same value
    // The three extra stages run in index order, two equalisers and then the shaper, either all
    // before the filter or all after it. stagesFirst decides, so exactly one of the two lambdas
    // acts.
    const auto preStages = [&] (float& l, float& r)
    {
        if constexpr (withStages)
            if (stagesFirst)
                for (int s = 0; s < 3; ++s)
                    stages[s](l, r, stageData[s]);
    };
    const auto postStages = [&] (float& l, float& r)
    {
        if constexpr (withStages)
            if (! stagesFirst)
                for (int s = 0; s < 3; ++s)
                    stages[s](l, r, stageData[s]);
    };

    if constexpr (stereo)
    {
        // Both channels side by side in vector lanes.
        using fxlib::steps::Lanes4;
        // Lanes 2 and 3 carry zeros: one stereo voice fills half the vector.
        const auto both = [this] (float FilterState::*m) { return Lanes4 { filter[0].*m, filter[1].*m, 0.0f, 0.0f }; };
        const auto all = [] (float x) { return Lanes4 { x, x, x, x }; };
        auto f = FilterLanes<Lanes4>::gathered (both);
        const Lanes4 bandC = all (bandCoefficient), lowC = all (lowCoefficient), stage2C = all (stage2Coefficient), damp = all (damping),
                     two = all (2.0f);
        Lanes4 gain { gainL, gainR, 0.0f, 0.0f };
        const Lanes4 gainStep { gainStepL, gainStepR, 0.0f, 0.0f };

        for (int i = 0; i < numSamples; ++i)
        {
            reader.advance (*this);
            float left, right;
            reader.read (left, right);
            preStages (left, right);

            const Lanes4 x { left, right, 0.0f, 0.0f };
            f.step (x, bandC, lowC, damp, stage2C, withStage2);
            const Lanes4 o = filterOutput (out, f);
            Lanes4 y = complemented ? two * x - o : o;
            // The stages take scalar references, so the lanes are unpacked for them and packed
            // again. Without stages this is not compiled in.
            if constexpr (withStages)
            {
                float outL = y[0], outR = y[1];
                postStages (outL, outR);
                y = Lanes4 { outL, outR, 0.0f, 0.0f };
            }

            // The gain steps before it is used, so a ramp's first sample has already left the old
            // value and its last sample is at the tick's target.
            gain += gainStep;
            const Lanes4 p = gain * y;
            buffer[2 * i] += p[0];
            buffer[2 * i + 1] += p[1];
        }

        reader.flush (*this);
        // Every filter state that carries over to the next sample needs its line below; one left
        // out would jump back to its old value at each run border.
        const auto store = [this, &f] (float FilterState::*m, Lanes4 FilterLanes<Lanes4>::*lanes)
        {
            filter[0].*m = (f.*lanes)[0];
            filter[1].*m = (f.*lanes)[1];
        };
        store (&FilterState::low, &FilterLanes<Lanes4>::low);
        store (&FilterState::band, &FilterLanes<Lanes4>::band);
        store (&FilterState::high, &FilterLanes<Lanes4>::high);
        store (&FilterState::prev, &FilterLanes<Lanes4>::prev);
        store (&FilterState::low2, &FilterLanes<Lanes4>::low2);
        store (&FilterState::band2, &FilterLanes<Lanes4>::band2);
        gainL = gain[0];
        gainR = gain[1];
    }
    else
    {
        // Mono uses the first filter only and forms left and right from two gains at the end, so
        // panning costs no second filter.
        FilterState f = filter[0];
        const float bandC = bandCoefficient, lowC = lowCoefficient, stage2C = stage2Coefficient, damp = damping;
        float gl = gainL, gr = gainR;
        const float stepL = gainStepL, stepR = gainStepR;

        for (int i = 0; i < numSamples; ++i)
        {
            reader.advance (*this);
            float left, right;
            reader.read (left, right);
            preStages (left, right);

            float y = filteredSample<form> (f, left, bandC, lowC, damp, stage2C, out, complemented);
            // The mono stages ignore their second channel but share their signature with the
            // stereo ones.
            float unused = 0.0f;
            postStages (y, unused);

            gl += stepL;
            gr += stepR;
            buffer[2 * i] += gl * y;
            buffer[2 * i + 1] += gr * y;
        }

        reader.flush (*this);
        filter[0] = f;
        gainL = gl;
        gainR = gr;
    }
}

//==============================================================================
// Two voices side by side: each runs its own ticks and reader, their filters and gains share
// vector lanes (mono: a, b; stereo: a left, a right, b left, b right), and every sample adds a's
// output before b's, so the buffer holds exactly what rendering a and then b would leave.
// Whether voices of one element can render side by side: the same renderer, complement and filter
// output, and nothing in any of them whose order would change. The voices in a row are checked
// every block and usually pass, so every test runs: a is compared with the others only, and a
// test over all of them is one test where a fold of their bits gives it (every countdown negative
// is the sign of their AND; no slot drawing random numbers in any is a zero OR).
template <typename... Others>
bool KalixVoice::pairable (const KalixVoice& a, const Others&... others) noexcept
{
    // False also when the code itself has no side-by-side renderer is left to the callers'
    // switches; this only says whether the voices agree. Complement and output have to match
    // because the lanes take both from the first voice.
    const int32_t code = a.renderCode;
    if (((others.renderCode != code) || ...) || ((others.complement != a.complement) || ...)
        || ((others.outputKind != a.outputKind) || ...))
        return false;
    // Countdown events and random numbers drawn in a tick happen in time order across the voices,
    // where one voice after the other would have them in voice order.
    const auto randomLfo = [] (const KalixVoice& v) { return v.lfo.shape >= 6 && v.lfo.shape <= 9; };
    // The AND is negative only if each countdown has its sign bit set: -1 & -1 is negative, while
    // -1 & 5 is 5 and rules the group out. Code 20 with model 14 is excluded because render()
    // sends it to the fade renderer.
    return (a.repitchCountdown & ... & others.repitchCountdown) < 0 && ! ((a.releaseCountdown > 0) || ... || (others.releaseCountdown > 0))
           && (a.randomSlots | ... | others.randomSlots) == 0
           && ! (code == 20 && ((a.engineModel == 14) || ... || (others.engineModel == 14)))
           && ! (randomLfo (a) || ... || randomLfo (others));
}

// Caches for pairable whether a slot in use is of kind 16, and has to be called again when slots
// change; otherwise such a voice could be rendered side by side.
void KalixVoice::slotsChanged() noexcept
{
    // slotCount may exceed the array, so it is limited here as it is in runSlots.
    const int n = slotCount < numModulationSlots ? slotCount : numModulationSlots;
    randomSlots = 0;
    for (int i = 0; i < n; ++i)
        if (slots[i].kind == 16)
            randomSlots = 1;
}

// False means that nothing was rendered and neither voice has changed, so both can still be
// rendered one after the other.
bool KalixVoice::renderPair (KalixVoice& a, KalixVoice& b, float* buffer, int numSamples) noexcept
{
    if (! pairable (a, b))
        return false;
    // Codes and template arguments must be the same as in render() and the named renderers. Codes
    // missing here, such as the generators', fall back through the default.
    switch (a.renderCode)
    {
        case 2: a.renderPairWith<deltaFormat, 1, fullMono> (b, buffer, numSamples); return true;
        case 16: a.renderPairWith<deltaFormat, 1, lowPassMono> (b, buffer, numSamples); return true;
        case 17: a.renderPairWith<pcm16Format, 1, fullMono> (b, buffer, numSamples); return true;
        case 18: a.renderPairWith<floatFormat, 1, fullMono> (b, buffer, numSamples); return true;
        case 19: a.renderPairWith<deltaFormat, 2, fourPole> (b, buffer, numSamples); return true;
        case 20: a.renderPairWith<deltaFormat, 2, twoPoleSkip> (b, buffer, numSamples); return true;
        case 21: a.renderPairWith<pcm16Format, 2, fourPole> (b, buffer, numSamples); return true;
        case 22: a.renderPairWith<pcm16Format, 2, twoPole> (b, buffer, numSamples); return true;
        case 23: a.renderPairWith<floatFormat, 2, fourPole> (b, buffer, numSamples); return true;
        case 24: a.renderPairWith<deltaFormat, 2, plainSkip> (b, buffer, numSamples); return true;
        default: return false;
    }
}

template <int format, int channels, int form>
void KalixVoice::renderPairWith (KalixVoice& b, float* buffer, int numSamples) noexcept
{
    KalixVoice& a = *this;
    // Each voice gets its own pointer and length, as beginFrame moves them by that voice's start
    // delay.
    float* bufferA = buffer;
    float* bufferB = buffer;
    int countA = numSamples, countB = numSamples;
    const bool startsA = a.beginFrame (bufferA, countA);
    const bool startsB = b.beginFrame (bufferB, countB);
    renderPairFrom<format, channels, form> (b, startsA, bufferA, countA, startsB, bufferB, countB);
}

// The pair once both voices have begun their frames.
template <int format, int channels, int form>
void KalixVoice::renderPairFrom (KalixVoice& b, bool startsA, float* bufferA, int countA, bool startsB, float* bufferB, int countB) noexcept
{
    KalixVoice& a = *this;
    constexpr bool plain = form == plainSkip;
    constexpr bool withStages = form != plainSkip;

    // At most one voice sounds in this block, so it takes the ordinary single path with its own
    // pointer and length.
    if (! startsA || ! startsB)
    {
        if (startsA)
            a.renderFrom<format, channels, form> (bufferA, countA);
        if (startsB)
            b.renderFrom<format, channels, form> (bufferB, countB);
        return;
    }

    // The voice that starts earlier in the block plays alone until the other starts.
    if (countA > countB)
    {
        // Both voices end with the block, so the longer count started earlier. With 128 samples
        // for a and 80 for b, a plays 48 alone and its pointer moves 96 floats, after which both
        // begin at the same frame.
        a.renderFrom<format, channels, form> (bufferA, countA - countB);
        bufferA += 2 * (countA - countB);
        countA = countB;
    }
    else if (countB > countA)
    {
        // bufferA already points at the common start here, and the loop below uses that pointer
        // for both voices, so only b's count has to shrink.
        b.renderFrom<format, channels, form> (bufferB, countB - countA);
        countB = countA;
    }

    // runA and runB are what is left of each voice's run; the lengths keep the whole of it for
    // endRun, even when the run is rendered in pieces.
    int runA = 0, runB = 0, lengthA = 0, lengthB = 0;
    for (int i = 0; i < countA;)
    {
        // A new run begins only when the voice's last one is used up, so each voice keeps its own
        // tick positions although the two are rendered in shared pieces.
        if (runA == 0)
            runA = lengthA = a.beginRun (countA - i, plain);
        if (runB == 0)
            runB = lengthB = b.beginRun (countA - i, plain);
        // With 32 samples left for a and 20 for b, the piece is 20; b then ends its run while a
        // goes on with 12.
        const int run = runA < runB ? runA : runB;
        // Asked anew for each piece, since a control tick in beginRun can end a silence or begin
        // one.
        const bool together = ! a.silentRun<format, channels, form>() && ! b.silentRun<format, channels, form>()
                              && ! (withStages && (a.anyStages || b.anyStages));
        if (together)
            renderRunPair<format, channels, form> (a, b, bufferA + 2 * i, run);
        else
        {
            // Rendering a's whole piece before b's leaves the buffer as sample-by-sample rendering
            // would, because each frame still receives a first.
            a.renderRunAny<format, channels, form> (bufferA + 2 * i, run);
            b.renderRunAny<format, channels, form> (bufferA + 2 * i, run);
        }
        i += run;
        runA -= run;
        runB -= run;
        if (runA == 0)
            a.endRun (lengthA, plain);
        if (runB == 0)
            b.endRun (lengthB, plain);
    }
}

template <int format, int channels, int form>
void KalixVoice::renderRunPair (KalixVoice& a, KalixVoice& b, float* buffer, int numSamples) noexcept
{
    using fxlib::steps::Lanes4;
    constexpr bool stereo = channels == 2;

    RunReader<format, channels> readerA (a), readerB (b);
    // Spreads one value per voice over the lanes: two lanes each in stereo, one each in mono with
    // the upper half idle.
    const auto lanes = [] (float x, float y) { return stereo ? Lanes4 { x, x, y, y } : Lanes4 { x, y, 0.0f, 0.0f }; };
    const auto state = [&a, &b] (float FilterState::*m)
    {
        return stereo ? Lanes4 { a.filter[0].*m, a.filter[1].*m, b.filter[0].*m, b.filter[1].*m }
                      : Lanes4 { a.filter[0].*m, b.filter[0].*m, 0.0f, 0.0f };
    };
    auto f = FilterLanes<Lanes4>::gathered (state);
    const Lanes4 bandC = lanes (a.bandCoefficient, b.bandCoefficient), lowC = lanes (a.lowCoefficient, b.lowCoefficient),
                 stage2C = lanes (a.stage2Coefficient, b.stage2Coefficient), damp = lanes (a.damping, b.damping);
    const bool complemented = a.complement != 0;
    const FilterOutput out = filterOutputOf (a);

    // Stereo: one gain per lane. Mono: the left gains and the right gains of a and b.
    Lanes4 gain = stereo ? Lanes4 { a.gainL, a.gainR, b.gainL, b.gainR } : Lanes4 { a.gainL, b.gainL, 0.0f, 0.0f };
    // Needed in mono only, where a lane holds a whole voice and the right channel therefore wants
    // its own set of gains.
    Lanes4 gainRight { a.gainR, b.gainR, 0.0f, 0.0f };
    const Lanes4 step =
        stereo ? Lanes4 { a.gainStepL, a.gainStepR, b.gainStepL, b.gainStepR } : Lanes4 { a.gainStepL, b.gainStepL, 0.0f, 0.0f };
    const Lanes4 stepRight { a.gainStepR, b.gainStepR, 0.0f, 0.0f };

    // One filter step serves both voices. The gains move before they are applied, as in renderRun,
    // so the two paths give the same samples.
    const auto filterSample = [&](const Lanes4 x, float* target, int i) __attribute__ ((always_inline))
    {
        const Lanes4 y = filteredSample<form> (f, x, bandC, lowC, damp, stage2C, out, complemented);

        gain += step;
        const Lanes4 p = gain * y;
        if constexpr (stereo)
        {
            addToFrame (target + 2 * i, lowPair (p), highPair (p));
        }
        else
        {
            gainRight += stepRight;
            const Lanes4 q = gainRight * y;
            addToFrame (target + 2 * i, lanePair (p, q, 0), lanePair (p, q, 1));
        }
    };

    if constexpr (stereo)
    {
        // The readers fill their lanes of a run's input first, each on its own (few registers
        // each), then the filters run over the lanes.
        Lanes4 input[tickLength];
        const auto readInto = [&input](auto& reader, KalixVoice& v, int lane, int count) __attribute__ ((always_inline))
        {
            for (int i = 0; i < count; ++i)
            {
                reader.advance (v);
                reader.read (input[i][lane], input[i][lane + 1]);
            }
        };
        // A run that starts with a control tick is no longer than tickLength, so one pass normally
        // does. The outer loop keeps the fixed-size input array within bounds for any length.
        for (int start = 0; start < numSamples; start += tickLength)
        {
            const int count = numSamples - start < tickLength ? numSamples - start : tickLength;
            readInto (readerA, a, 0, count);
            readInto (readerB, b, 2, count);
            for (int i = 0; i < count; ++i)
                filterSample (input[i], buffer + 2 * start, i);
        }
    }
    else
    {
        // Mono readers are light enough to run in the same loop as the filters.
        for (int i = 0; i < numSamples; ++i)
        {
            // Both readers advance before either is read; they share no state, so their order does
            // not matter, unlike that of the outputs.
            readerA.advance (a);
            readerB.advance (b);
            float leftA, rightA, leftB, rightB;
            readerA.read (leftA, rightA);
            readerB.read (leftB, rightB);
            filterSample (Lanes4 { leftA, leftB, 0.0f, 0.0f }, buffer, i);
        }
    }
    readerA.flush (a);
    readerB.flush (b);
    // In mono only the first filter of each voice is written back, as the second one took no part.
    const auto store = [&] (float FilterState::*m, Lanes4 FilterLanes<Lanes4>::*member)
    {
        const Lanes4 v = f.*member;
        if constexpr (stereo)
        {
            a.filter[0].*m = v[0];
            a.filter[1].*m = v[1];
            b.filter[0].*m = v[2];
            b.filter[1].*m = v[3];
        }
        else
        {
            a.filter[0].*m = v[0];
            b.filter[0].*m = v[1];
        }
    };
    store (&FilterState::low, &FilterLanes<Lanes4>::low);
    store (&FilterState::band, &FilterLanes<Lanes4>::band);
    store (&FilterState::high, &FilterLanes<Lanes4>::high);
    store (&FilterState::prev, &FilterLanes<Lanes4>::prev);
    store (&FilterState::low2, &FilterLanes<Lanes4>::low2);
    store (&FilterState::band2, &FilterLanes<Lanes4>::band2);
    if constexpr (stereo)
    {
        a.gainL = gain[0];
        a.gainR = gain[1];
        b.gainL = gain[2];
        b.gainR = gain[3];
    }
    else
    {
        a.gainL = gain[0];
        b.gainL = gain[1];
        a.gainR = gainRight[0];
        b.gainR = gainRight[1];
    }
}

//==============================================================================
// Two stereo voices' filters and gains in the four lanes of a vector (a left, a right, b left,
// b right), loaded from and stored back to the voices around a run.
template <int form>
struct KalixVoice::StereoPairLanes
{
    using Lanes4 = fxlib::steps::Lanes4;
    // The same rule as in renderRun and filteredSample; the three must agree or a voice would
    // sound different alone and in a group.
    static constexpr bool withStage2 = form == fullMono || form == fourPole;

    FilterLanes<Lanes4> f;
    Lanes4 bandC, lowC, stage2C, damp, gain, step;
    // One complement flag and one output for both voices, taken from a. pairable has made sure
    // that b has the same.
    bool complemented;
    FilterOutput out;

    // The layout is the one lowPair and highPair expect: a in the lower two lanes and b in the
    // upper two.
    StereoPairLanes (const KalixVoice& a, const KalixVoice& b) noexcept
    {
        const auto lanes = [] (float x, float y) { return Lanes4 { x, x, y, y }; };
        const auto state = [&a, &b] (float FilterState::*m) {
            return Lanes4 { a.filter[0].*m, a.filter[1].*m, b.filter[0].*m, b.filter[1].*m };
        };
        f = FilterLanes<Lanes4>::gathered (state);
        bandC = lanes (a.bandCoefficient, b.bandCoefficient);
        lowC = lanes (a.lowCoefficient, b.lowCoefficient);
        stage2C = lanes (a.stage2Coefficient, b.stage2Coefficient);
        damp = lanes (a.damping, b.damping);
        gain = Lanes4 { a.gainL, a.gainR, b.gainL, b.gainR };
        step = Lanes4 { a.gainStepL, a.gainStepR, b.gainStepL, b.gainStepR };
        complemented = a.complement != 0;
        out = filterOutputOf (a);
    }

    // One sample through both voices' filters: the gained outputs in their lanes.
    // `output`: the filter output, fixed for a loop (it is `out`).
    template <FilterOutput output>
    __attribute__ ((always_inline)) Lanes4 process (Lanes4 x) noexcept
    {
        // The steps match filteredSample and the gain ramp of renderRun, with the output as a
        // template argument so that filterOutput is resolved at compile time.
        f.step (x, bandC, lowC, damp, stage2C, withStage2);
        const Lanes4 o = filterOutput (output, f);
        const Lanes4 y = complemented ? Lanes4 { 2.0f, 2.0f, 2.0f, 2.0f } * x - o : o;
        gain += step;
        return gain * y;
    }

    // Coefficients and gain steps do not change in a run, so only filter states and gains go back.
    void store (KalixVoice& a, KalixVoice& b) const noexcept
    {
        const auto put = [&] (float FilterState::*m, Lanes4 FilterLanes<Lanes4>::*member)
        {
            const Lanes4 v = f.*member;
            a.filter[0].*m = v[0];
            a.filter[1].*m = v[1];
            b.filter[0].*m = v[2];
            b.filter[1].*m = v[3];
        };
        put (&FilterState::low, &FilterLanes<Lanes4>::low);
        put (&FilterState::band, &FilterLanes<Lanes4>::band);
        put (&FilterState::high, &FilterLanes<Lanes4>::high);
        put (&FilterState::prev, &FilterLanes<Lanes4>::prev);
        put (&FilterState::low2, &FilterLanes<Lanes4>::low2);
        put (&FilterState::band2, &FilterLanes<Lanes4>::band2);
        a.gainL = gain[0];
        a.gainR = gain[1];
        b.gainL = gain[2];
        b.gainR = gain[3];
    }
};

// As renderPair for four voices: on false nothing has been touched, and the caller can still try
// pairs.
bool KalixVoice::renderQuad (KalixVoice& a, KalixVoice& b, KalixVoice& c, KalixVoice& d, float* buffer, int numSamples) noexcept
{
    if (! pairable (a, b, c, d))
        return false;
    switch (a.renderCode)
    {
        case 2: renderQuadWith<deltaFormat, fullMono> (a, b, c, d, buffer, numSamples); return true;
        case 16: renderQuadWith<deltaFormat, lowPassMono> (a, b, c, d, buffer, numSamples); return true;
        case 17: renderQuadWith<pcm16Format, fullMono> (a, b, c, d, buffer, numSamples); return true;
        case 18: renderQuadWith<floatFormat, fullMono> (a, b, c, d, buffer, numSamples); return true;
        case 19: renderQuadWith<deltaFormat, fourPole> (a, b, c, d, buffer, numSamples); return true;
        case 20: renderQuadWith<deltaFormat, twoPoleSkip> (a, b, c, d, buffer, numSamples); return true;
        case 21: renderQuadWith<pcm16Format, fourPole> (a, b, c, d, buffer, numSamples); return true;
        case 22: renderQuadWith<pcm16Format, twoPole> (a, b, c, d, buffer, numSamples); return true;
        case 23: renderQuadWith<floatFormat, fourPole> (a, b, c, d, buffer, numSamples); return true;
        case 24: renderQuadWith<deltaFormat, plainSkip> (a, b, c, d, buffer, numSamples); return true;
        default: return false;
    }
}

template <int format, int form>
void KalixVoice::renderQuadWith (KalixVoice& a, KalixVoice& b, KalixVoice& c, KalixVoice& d, float* buffer, int numSamples) noexcept
{
    // Here the channel count follows from the form, so a new mono form has to be added to this
    // line.
    constexpr int channels = form == fullMono || form == lowPassMono ? 1 : 2;
    constexpr bool plain = form == plainSkip;
    constexpr bool withStages = form != plainSkip;
    KalixVoice* const v[4] = { &a, &b, &c, &d };

    // Most blocks every voice has started, its modulation is current and it has a sample: then
    // beginFrame only points the voice at the block's global LFO values. Checked for all four
    // first, since this runs per voice per block (no start delay in any is a zero OR).
    const auto plainStart = [] (const KalixVoice& x)
    { return (x.element == nullptr || x.element->modulationVersion == x.modulationVersion) && x.data != nullptr; };
    // The loop tests nothing per voice in the usual case. This shortcut has to have the same
    // effect as beginFrame under these conditions, so a new duty of beginFrame belongs here too.
    if (numSamples > 0 && (a.startDelay | b.startDelay | c.startDelay | d.startDelay) == 0 && plainStart (a) && plainStart (b)
        && plainStart (c) && plainStart (d))
    {
        a.globalLfoRead = a.globalLfoBlock;
        b.globalLfoRead = b.globalLfoBlock;
        c.globalLfoRead = c.globalLfoBlock;
        d.globalLfoRead = d.globalLfoBlock;
    }
    else
    {
        float* buffers[4];
        int counts[4];
        bool starts[4];
        for (int k = 0; k < 4; ++k)
        {
            buffers[k] = buffer;
            counts[k] = numSamples;
            starts[k] = v[k]->beginFrame (buffers[k], counts[k]);
        }
        bool together = true;
        // All four have to start at the same frame: the shared loop has one pointer and one count,
        // unlike the pair renderer, which can play a head start alone.
        for (int k = 0; k < 4; ++k)
            together = together && starts[k] && counts[k] == counts[0];
        if (! together)
        {
            // beginFrame has already consumed the start delays, so the pairs are entered past that
            // step; calling renderPairWith would do it twice. The a and b pair is finished before
            // c and d, which keeps the order of the sums.
            a.renderPairFrom<format, channels, form> (b, starts[0], buffers[0], counts[0], starts[1], buffers[1], counts[1]);
            c.renderPairFrom<format, channels, form> (d, starts[2], buffers[2], counts[2], starts[3], buffers[3], counts[3]);
            return;
        }
        buffer = buffers[0];
        numSamples = counts[0];
    }

    const int count = numSamples;
    float* const target = buffer;
    int runs[4] = {}, lengths[4] = {};
    const auto alone = [] (const KalixVoice& x) { return x.silentRun<format, channels, form>() || (withStages && x.anyStages); };
    for (int i = 0; i < count;)
    {
        // The piece ends where the first of the four runs ends. Voices with time left keep their
        // rest in runs[k] and begin no new run.
        int run = count - i;
        for (int k = 0; k < 4; ++k)
        {
            if (runs[k] == 0)
                runs[k] = lengths[k] = v[k]->beginRun (count - i, plain);
            run = runs[k] < run ? runs[k] : run;
        }
        // Tested per pair, so one silent voice or one with extra stages takes only its own pair
        // off the fast path.
        const bool aloneAB = alone (a) || alone (b), aloneCD = alone (c) || alone (d);
        if (! aloneAB && ! aloneCD)
        {
            if constexpr (channels == 1)
                renderRunQuadMono<format, form> (a, b, c, d, target + 2 * i, run);
            else
                renderRunQuad<format, form> (a, b, c, d, target + 2 * i, run);
        }
        else
        {
            // Pair by pair over the same samples: each sample still adds a, b, c, d in order.
            for (int k = 0; k < 4; k += 2)
                if (! (k == 0 ? aloneAB : aloneCD))
                    renderRunPair<format, channels, form> (*v[k], *v[k + 1], target + 2 * i, run);
                else
                {
                    // The voice or its partner needs the single renderer, and renderRunAny chooses
                    // the silent, staged or plain loop for each of the two.
                    v[k]->renderRunAny<format, channels, form> (target + 2 * i, run);
                    v[k + 1]->renderRunAny<format, channels, form> (target + 2 * i, run);
                }
        }
        i += run;
        for (int k = 0; k < 4; ++k)
        {
            runs[k] -= run;
            // The length given is that of the whole run, not of the last piece, because beginRun
            // counted only its first sample.
            if (runs[k] == 0)
                v[k]->endRun (lengths[k], plain);
        }
    }
}

// Two pairs: the readers fill a run's input lanes one voice at a time, then both pairs' filter
// chains run in one loop, where one waits on its latency while the other computes.
template <int format, int form>
void KalixVoice::renderRunQuad (KalixVoice& a, KalixVoice& b, KalixVoice& c, KalixVoice& d, float* buffer, int numSamples) noexcept
{
    using fxlib::steps::Lanes4;
    RunReader<format, 2> readerA (a), readerB (b), readerC (c), readerD (d);
    StereoPairLanes<form> ab (a, b), cd (c, d);

    // Input for one stretch, with the same lane layout as the filters: a and b in the first array,
    // c and d in the second.
    Lanes4 inputAB[tickLength], inputCD[tickLength];
    const auto readInto = [](auto& reader, KalixVoice& v, Lanes4* input, int lane, int count) __attribute__ ((always_inline))
    {
        for (int i = 0; i < count; ++i)
        {
            reader.advance (v);
            reader.read (input[i][lane], input[i][lane + 1]);
        }
    };
    for (int start = 0; start < numSamples; start += tickLength)
    {
        // The last stretch may be shorter, and the arrays hold no more than tickLength frames.
        const int count = numSamples - start < tickLength ? numSamples - start : tickLength;
        readInto (readerA, a, inputAB, 0, count);
        readInto (readerB, b, inputAB, 2, count);
        readInto (readerC, c, inputCD, 0, count);
        readInto (readerD, d, inputCD, 2, count);
        float* target = buffer + 2 * start;
        // The constant arrives as a type, so the output can be a template argument of process and
        // the loop body contains no choice.
        const auto filterRun = [&](auto outputConstant) __attribute__ ((always_inline))
        {
            constexpr FilterOutput output = decltype (outputConstant)::value;
            for (int i = 0; i < count; ++i)
            {
                const Lanes4 p = ab.template process<output> (inputAB[i]);
                const Lanes4 q = cd.template process<output> (inputCD[i]);
                // The four frames are added in voice order, as if each voice had been rendered
                // after the one before it.
                addToFrame (target + 2 * i, lowPair (p), highPair (p), lowPair (q), highPair (q));
            }
        };
        // The first pair's output stands for both, because the four voices were found to agree
        // before they got here.
        withFixedOutput (ab.out, filterRun);
    }
    readerA.flush (a);
    readerB.flush (b);
    readerC.flush (c);
    readerD.flush (d);
    ab.store (a, b);
    cd.store (c, d);
}

// Four mono voices in the four lanes of one filter: the filter's chain of dependent steps, which
// bounds a pair (two lanes busy), then carries four voices per sample.
template <int format, int form>
void KalixVoice::renderRunQuadMono (KalixVoice& a, KalixVoice& b, KalixVoice& c, KalixVoice& d, float* buffer, int numSamples) noexcept
{
    using fxlib::steps::Lanes4;
    KalixVoice* const v[4] = { &a, &b, &c, &d };
    // Gathers one member of all four voices through a member pointer, so lane k always belongs to
    // voice k.
    const auto lanes = [&v] (float KalixVoice::*m) { return Lanes4 { v[0]->*m, v[1]->*m, v[2]->*m, v[3]->*m }; };
    const auto state = [&v] (float FilterState::*m) {
        return Lanes4 { v[0]->filter[0].*m, v[1]->filter[0].*m, v[2]->filter[0].*m, v[3]->filter[0].*m };
    };

    auto f = FilterLanes<Lanes4>::gathered (state);
    const Lanes4 bandC = lanes (&KalixVoice::bandCoefficient), lowC = lanes (&KalixVoice::lowCoefficient),
                 stage2C = lanes (&KalixVoice::stage2Coefficient), damp = lanes (&KalixVoice::damping);
    // Four lanes are full of voices here, so left and right gains need a vector each and one
    // filter output is multiplied twice.
    Lanes4 gainL = lanes (&KalixVoice::gainL), gainR = lanes (&KalixVoice::gainR);
    const Lanes4 stepL = lanes (&KalixVoice::gainStepL), stepR = lanes (&KalixVoice::gainStepR);
    const bool complemented = a.complement != 0;
    const FilterOutput out = filterOutputOf (a);

    // The readers fill their lanes of a run's input one voice at a time (few registers each),
    // then the filter runs over the lanes.
    Lanes4 input[tickLength];
    const auto readInto = [&input](KalixVoice & voice, int lane, int count) __attribute__ ((always_inline))
    {
        // Built and flushed for each stretch, so that only one reader occupies registers at a
        // time. Its state waits in the voice while the others fill their lanes.
        RunReader<format, 1> reader (voice);
        for (int i = 0; i < count; ++i)
        {
            reader.advance (voice);
            float unused;
            // A mono reader returns zero for the right channel, and there is no lane for it.
            reader.read (input[i][lane], unused);
        }
        reader.flush (voice);
    };
    for (int start = 0; start < numSamples; start += tickLength)
    {
        const int count = numSamples - start < tickLength ? numSamples - start : tickLength;
        for (int k = 0; k < 4; ++k)
            readInto (*v[k], k, count);
        float* target = buffer + 2 * start;
        const auto filterRun = [&](auto outputConstant) __attribute__ ((always_inline))
        {
            constexpr FilterOutput output = decltype (outputConstant)::value;
            for (int i = 0; i < count; ++i)
            {
                const Lanes4 x = input[i];
                const Lanes4 y = filteredSample<form> (f, x, bandC, lowC, damp, stage2C, output, complemented);
                gainL += stepL;
                gainR += stepR;
                const Lanes4 p = gainL * y, q = gainR * y;
                // p holds the four left outputs and q the four right ones; each pair picks one
                // voice out of both.
                addToFrame (target + 2 * i, lanePair (p, q, 0), lanePair (p, q, 1), lanePair (p, q, 2), lanePair (p, q, 3));
            }
        };
        // The output chosen once per run rather than once per sample (the low-pass form has one).
        if constexpr (form == lowPassMono)
            filterRun (std::integral_constant<FilterOutput, FilterOutput::low>());
        else
            withFixedOutput (out, filterRun);
    }

    // Only the first filter of each voice is used in mono, and lane k goes back to voice k.
    const auto store = [&v] (float FilterState::*m, const Lanes4 x)
    {
        for (int k = 0; k < 4; ++k)
            v[k]->filter[0].*m = x[k];
    };
    store (&FilterState::low, f.low);
    store (&FilterState::band, f.band);
    store (&FilterState::high, f.high);
    store (&FilterState::prev, f.prev);
    store (&FilterState::low2, f.low2);
    store (&FilterState::band2, f.band2);
    for (int k = 0; k < 4; ++k)
    {
        v[k]->gainL = gainL[k];
        v[k]->gainR = gainR[k];
    }
}

// These names tie render codes to format, channel count and form. renderPair and renderQuad list
// the same combinations, and a code has to mean the same in all of them.
void KalixVoice::renderDeltaMono (float* b, int n) noexcept { renderSample<deltaFormat, 1, fullMono> (b, n); }
void KalixVoice::renderDeltaMonoLowPass (float* b, int n) noexcept { renderSample<deltaFormat, 1, lowPassMono> (b, n); }
void KalixVoice::renderPcm16Mono (float* b, int n) noexcept { renderSample<pcm16Format, 1, fullMono> (b, n); }
void KalixVoice::renderFloatMono (float* b, int n) noexcept { renderSample<floatFormat, 1, fullMono> (b, n); }
void KalixVoice::renderDeltaStereoFourPole (float* b, int n) noexcept { renderSample<deltaFormat, 2, fourPole> (b, n); }
void KalixVoice::renderDeltaStereo (float* b, int n) noexcept { renderSample<deltaFormat, 2, twoPoleSkip> (b, n); }
void KalixVoice::renderPcm16StereoFourPole (float* b, int n) noexcept { renderSample<pcm16Format, 2, fourPole> (b, n); }
void KalixVoice::renderPcm16Stereo (float* b, int n) noexcept { renderSample<pcm16Format, 2, twoPole> (b, n); }
void KalixVoice::renderFloatStereo (float* b, int n) noexcept { renderSample<floatFormat, 2, fourPole> (b, n); }
void KalixVoice::renderDeltaStereoPlain (float* b, int n) noexcept { renderSample<deltaFormat, 2, plainSkip> (b, n); }

//==============================================================================
namespace
{
// The level-glide curve of model 14: 0, 2^-9 .. 2^-1, 1 at positions 0, 0.1 .. 1.
const float fadeCurve[11] = { 0.0f,         1.0f / 512.0f, 1.0f / 256.0f, 1.0f / 128.0f, 1.0f / 64.0f, 1.0f / 32.0f,
                              1.0f / 16.0f, 1.0f / 8.0f,   0.25f,         0.5f,          1.0f };
} // namespace

float KalixVoice::fadeCurveAt (float position) noexcept { return readCurve (fadeCurve, position); }

// The inverse of fadeCurveAt: it finds the cell that holds the level and interpolates in it. A
// level of 0.375 lies between 0.25 at 0.8 and 0.5 at 0.9 and gives 0.85. Zero, negative and NaN
// levels give 0.
float KalixVoice::fadeLevelToPosition (float x) noexcept
{
    if (x >= 1.0f)
        return 1.0f;
    if (! (x > 0.0f))
        return 0.0f;
    int i = 1;
    // The curve rises strictly, so the first point not below x closes the cell and the division
    // that follows is not by zero.
    while (i < 10 && x > fadeCurve[i])
        ++i;
    return (float) (i - 1) * 0.1f + 0.1f * (x - fadeCurve[i - 1]) / (fadeCurve[i] - fadeCurve[i - 1]);
}

// At position 1 the voice sounds at its own key and at position 0 at the glide target. Halfway the
// curve is at 0.5, so with key 0 and target 12 it gives 6.
float KalixVoice::soundingKey() const noexcept { return key + (1.0f - readCurve (glideCurve, pitchGlidePosition)) * (glideTarget - key); }

// Doubles the setting, halves what exceeds 0.4 and does not go below 0.18. So 0.05 gives 0.18,
// 0.15 gives 0.3, and 0.5 gives 0.4 + 0.6 × 0.5 = 0.7.
float KalixVoice::lineTime (float x) noexcept
{
    float t = 2.0f * x;
    if (t > 0.4f)
        t = (t - 0.4f) * 0.5f + 0.4f;
    return t < 0.18f ? 0.18f : t;
}

void KalixVoice::renderDeltaStereoFade (float* buffer, int numSamples) noexcept
{
    // The fade-out further down clears the data pointer in the middle of a block; the next block
    // then arrives here and frees the voice.
    if (data == nullptr)
    {
        state = freeState;
        ampLevel = 0.0f;
        return;
    }
    if (! beginFrame (buffer, numSamples))
        return;

    // Half of what is missing from full width is exchanged between the channels. Width 1 gives w =
    // 0 and leaves them alone, while width 0 gives 0.5 and puts the average on both sides.
    const float w = 0.5f - 0.5f * (element != nullptr ? element->stereoWidth : 0.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        // Ticks and countdowns are handled per sample here, not in runs, because the glides below
        // can end or stop the reader at any sample.
        if (--tickCountdown < 0)
            controlTick();

        if (data != nullptr)
            while (phase > 1.0f)
                readerStep<deltaFormat, 2>();

        // The glide moves per sample, but the pitch follows only at control ticks, where
        // totalPitch reads this position. At either end it stops exactly on the limit.
        pitchGlidePosition += pitchGlideRate;
        if (pitchGlidePosition < 0.0f || pitchGlidePosition > 1.0f)
        {
            pitchGlidePosition = pitchGlidePosition < 0.0f ? 0.0f : 1.0f;
            pitchGlideRate = 0.0f;
        }
        levelGlide += levelGlideRate;
        float left = 0.0f, right = 0.0f;
        // The voice has faded out. The rest of the block feeds zeros to the filter, which can
        // still ring out.
        if (levelGlide < 0.0f)
        {
            data = nullptr; // faded out: the reader stops for good
            levelGlide = levelGlideRate = 0.0f;
        }
        else
        {
            if (levelGlide > 1.0f)
            {
                levelGlide = 1.0f;
                levelGlideRate = 0.0f;
            }
            if (data != nullptr)
            {
                // A rising level is a straight line from the floor to 1: floor 0.3 at position 0.5
                // gives 0.65. Falling or standing levels use the curve, and both forms meet at 1,
                // so the end of the rise makes no jump.
                const float f = levelGlideRate > 0.0f ? (1.0f - levelGlideFloor) * levelGlide + levelGlideFloor : fadeCurveAt (levelGlide);
                left = (channel[0].delta * phase + channel[0].value) * f;
                right = (channel[1].delta * phase + channel[1].value) * f;
                phase += increment;
                const float t = (right - left) * w;
                left += t;
                right -= t;
            }
        }

        filterStep (filter[0], left, bandCoefficient, lowCoefficient, damping, stage2Coefficient, false);
        filterStep (filter[1], right, bandCoefficient, lowCoefficient, damping, stage2Coefficient, false);
        // Reads through the output pointers that setupFilterMode aimed at the filter states, so
        // both filters must have stepped before this.
        const float outL = complement ? 2.0f * left - *output[0] : *output[0];
        const float outR = complement ? 2.0f * right - *output[1] : *output[1];
        gainL += gainStepL;
        gainR += gainStepR;
        buffer[2 * i] += gainL * outL;
        buffer[2 * i + 1] += gainR * outR;
        serviceCountdowns();
    }
}

// Calls exactly one renderer, which adds to the buffer. A sample code also needs its entry in
// renderPair and renderQuad if voices with it are to be rendered side by side.
void KalixVoice::render (float* buffer, int numSamples) noexcept
{
    switch (renderCode)
    {
        case 2: renderDeltaMono (buffer, numSamples); break;
        case 16: renderDeltaMonoLowPass (buffer, numSamples); break;
        case 17: renderPcm16Mono (buffer, numSamples); break;
        case 18: renderFloatMono (buffer, numSamples); break;
        case 19: renderDeltaStereoFourPole (buffer, numSamples); break;
        // The one code whose renderer also depends on the engine model, which is why pairable
        // tests for model 14.
        case 20:
            if (engineModel == 14)
                renderDeltaStereoFade (buffer, numSamples);
            else
                renderDeltaStereo (buffer, numSamples);
            break;
        case 21: renderPcm16StereoFourPole (buffer, numSamples); break;
        case 22: renderPcm16Stereo (buffer, numSamples); break;
        case 23: renderFloatStereo (buffer, numSamples); break;
        case 24: renderDeltaStereoPlain (buffer, numSamples); break;
        // Generators (KalixRenderersSynth.cpp, KalixRenderersAnalog.cpp).
        case 1: renderDrawbar (buffer, numSamples); break;
        case 3:
        case 33: renderMultiWave (buffer, numSamples); break;
        case 32: renderWave (buffer, numSamples); break;
        case 4: renderFm (buffer, numSamples); break;
        case 5: renderAnalog (buffer, numSamples); break;
        case -2: renderAnalogLadder (buffer, numSamples); break;
        case -3: renderAnalogDual (buffer, numSamples); break;
        case -4: renderAnalogDualLadder (buffer, numSamples); break;
        // A positive delay counts down to 0. A negative one goes on falling by the block length
        // but stops at about -2^30, so that it cannot run past the smallest integer.
        default:
            // Renderers of other element types are not part of this voice: they stay silent but
            // keep their countdowns, so a deferred start delay still runs out.
            if (startDelay > 0)
                startDelay = startDelay > numSamples ? startDelay - numSamples : 0;
            else if (startDelay < 0 && startDelay > -(1 << 30))
                startDelay -= numSamples;
            break;
    }
}

//==============================================================================
void KalixVoice::serviceCountdownsSlow() noexcept
{
    // Fires at 0, and the decrement after it makes the countdown -1, which means idle. The release
    // countdown fires on reaching 0 and is idle there. If both are due at one sample, the repitch
    // comes first.
    if (repitchCountdown == 0)
        repitch (repitchKey, repitchCents, repitchVelocity, repitchMode);
    if (repitchCountdown >= 0)
        --repitchCountdown;
    if (releaseCountdown > 0 && --releaseCountdown == 0)
        release();
}

float KalixVoice::envelopeTimeScale() const noexcept
{
    const float spb = shared != nullptr ? shared->secondsPerTwoBeats : 1.0f;
    return (spb - 1.0f) * element->pv[ep::TempoToEnvRates] + 1.0f;
}

// Combines the element's settings with this voice's own offsets into the bases that each control
// tick starts from. Cutoff and filter envelope depth are left out on purpose of smoothness: the
// control tick eases them in.
void KalixVoice::refreshFromElement() noexcept
{
    if (element == nullptr)
        return;
    const KalixElement& e = *element;
    pitchOffsetBase = e.pitchOffset;
    paramABase = e.pv[ep::Wave] + paramAOffset;
    resonanceBase = e.pv[ep::Resonance] + resonanceOffset;
    keyTracking = e.pv[ep::CutoffKeytrack];
    levelBase = e.outputLevel * levelFactor;
    panBase = e.pv[ep::OutputPan] + panOffset;
    glideBase = e.pv[ep::GlideTime];
    paramBBase = e.pv[ep::Wave2];
    driveTarget = e.clipDrive;
    for (int i = 0; i < 2; ++i)
    {
        eqFrequencyTarget[i] = e.eqFrequency[i];
        eqGainTarget[i] = e.eqGain[i];
        eqQ[i] = e.eqQ[i];
        eqOutputGain[i] = e.eqMasterGain[i];
    }
    // Sync settings below 3 use the free rate. From 3 on the rate is the tempo times the element's
    // factor, with 120 BPM standing in when there is no shared state.
    if (e.pn[ep::Lfo3Sync] < 3)
        lfoRate = e.lfoFreeRate;
    else
        lfoRate = (shared != nullptr ? shared->bpm : 120.0f) * e.lfoSyncRate;
    // Starts the smoothing in controlTick. At 3 percent per tick, about 5 percent of a change is
    // left after these 100 ticks, since 0.97^100 is 0.048.
    smoothingCountdown = 100;
}

// Slots add to their destinations, so these have to be preset first or the results pile up from
// one call to the next.
void KalixVoice::runSlots() noexcept
{
    const int n = slotCount < numModulationSlots ? slotCount : numModulationSlots;
    for (int i = 0; i < n; ++i)
    {
        ModOperator& s = slots[i];
        // The plain kind is computed in place: a source of 0.5, depth 0.4, offset 0.1 and scale 1
        // add 0.3. Other kinds may need the shared random generator, so they require an element
        // with shared state.
        if (s.kind == 0)
        {
            const float o = (*s.source * s.depth + s.offset) * *s.scaleSource;
            s.lastOutput = o;
            *s.destination += o;
        }
        else
            s.process (element->shared->random);
    }
}

// Runs all slots, not only those aimed at the amplitude, so the other destinations are added to as
// well. The next control tick presets its destinations again before it uses its own slot run.
float KalixVoice::evaluateAmplitudeModulation() noexcept
{
    amplitudeModulation = 1.0f;
    runSlots();
    return amplitudeModulation;
}

// The same full slot run with paramA preset to the caller's base; the result is the base plus
// whatever the slots aim at it.
float KalixVoice::evaluateStartModulation (float base) noexcept
{
    paramA = base;
    runSlots();
    return paramA;
}

// Needs an element with shared state. The order matters: envelopes move first, then destinations
// are preset, then slots add to them, and only then are pitch, filter and gains derived.
float KalixVoice::controlTick() noexcept
{
    const KalixElement& e = *element;

    // 1. This tick's global LFO values.
    if (globalLfoRead != nullptr && globalLfoRead + 2 <= globalLfoEnd)
    {
        // The values come in pairs, one pair per tick. The pointer moves only if a further pair
        // follows, so ticks beyond the end of the block's values repeat the last pair.
        globalLfo[0] = globalLfoRead[0];
        globalLfo[1] = globalLfoRead[1];
        if (globalLfoRead + 4 <= globalLfoEnd)
            globalLfoRead += 2;
    }

    // 2. Voice LFO.
    lfoRateModulation = clampTo (lfoRateModulation, 0.0f, 10.0f);
    // The rate modulation is what the slots produced in the previous tick, since it is reset and
    // modulated only further down. An LFO can therefore change its own rate with one tick of
    // delay.
    lfoValue = lfo.tick (lfoRateModulation * lfoRate, element->shared->random);

    // 3. Smoothing after a change of the element's bases.
    if (smoothingCountdown != 0)
    {
        // Eases cutoff and envelope depth toward the element's settings, so a turned control does
        // not step audibly. When the count ends they stay where they are.
        --smoothingCountdown;
        cutoffBase += (e.pv[ep::Cutoff] + cutoffOffset - cutoffBase) * 0.03f;
        cutoffEnvelopeAmount += (e.pv[ep::FilterEnvDepth] - cutoffEnvelopeAmount) * 0.03f;
    }

    // 4. Pitch envelope.
    {
        // At this point amplitudeModulation holds the previous tick's final amplitude, stored at
        // the end of this function. A negative one halts the envelope; otherwise pitchRate sets
        // its speed, up to ten times normal.
        const float rate = amplitudeModulation < 0.0f ? 0.0f : (pitchRate < 10.0f ? pitchRate : 10.0f);
        pitchLevel += rate * pitchSlope;
        pitchElapsed += rate;
        // The new stage is entered in the same tick, before the level is used, so an overshoot of
        // the ramp is corrected by stages that set their own start level.
        if (pitchElapsed > pitchDuration)
            enterPitchStage (pitchNext);
    }
    // 5. Filter envelope.
    filterLevel += (filterTarget - filterLevel) * filterCoefficient;
    // A stage sets the threshold it does not use to ±noThreshold, so the level can leave it only
    // in the direction it moves.
    if (filterLevel > filterUpper || filterLevel < filterLower)
        enterFilterStage (filterNext);
    // 6. Amplitude envelope.
    ampLevel += (ampTarget - ampLevel) * ampCoefficient;
    if (ampLevel > ampUpper || ampLevel < ampLower)
        enterAmpStage (ampNext, false);

    // 7. Sweep and glide.
    sweep += (sweepTarget - sweep) * e.pv[ep::BendTime];
    // glideCoefficient is the share of the remaining distance covered per tick; at 1 the target
    // pitch is reached at once.
    currentPitch += (targetPitch - currentPitch) * glideCoefficient;

    // 8. Total pitch.
    totalPitch = (1.0f - readCurve (glideCurve, pitchGlidePosition)) * lnTwelfth * (glideTarget - key) + currentPitch + sweep;

    // 9. Preset the destinations.
    pitchDestination = totalPitch + pitchOffsetBase + *bendValue;
    // From here to the slot run, each destination returns to its base. Without this the slots'
    // additions would grow from tick to tick.
    paramA = paramABase;
    paramB = paramBBase;
    cutoffDestination = cutoffEnvelopeAmount * filterLevel + cutoffBase;
    resonanceDestination = resonanceBase;
    pan = panBase;
    amplitudeModulation = 1.0f;
    // This and the LFO rate are read at the start of the next tick, not in this one.
    pitchRate = 1.0f;
    lfoRateModulation = 1.0f;
    driveModulated = driveTarget;
    eqFrequencyModulated[0] = eqFrequencyTarget[0];
    eqFrequencyModulated[1] = eqFrequencyTarget[1];

    // 10. Modulation slots.
    runSlots();

    // 11. Wave destinations and extra stages.
    waveWidth = clampTo (waveWidth, 0.0f, 1.0f);
    waveSpread = clampTo (waveSpread, 0.0f, 1.0f);
    waveDetune = clampTo (waveDetune, 0.0f, 1.0f);
    // Comes after the slots because it reads the modulated drive and equaliser frequencies.
    tickExtraStages();

    // 12. Increment, cutoff and damping.
    const float pitch = pitchDestination;
    lastPitch = pitch;
    // Pitch and base rate are both logarithms, so their sum is the log of the source frames to
    // move per output sample.
    const float inc = incrementExp (pitch + baseLogRate);
    increment = inc <= maxIncrement ? inc : maxIncrement; // NaN lands on the maximum too

    const float x = cutoffExp (keyTracking * pitch + cutoffDestination);
    lowCoefficient = x;
    // The second filter stage follows the cutoff at a fixed ratio, held to 1 at most.
    stage2Coefficient = atMost (stage2Scale * x, 1.0f);
    // A tiny push per tick keeps the states of a filter fed with silence from decaying into
    // denormal numbers, which many processors handle slowly.
    filter[0].band += 1.0e-8f;
    filter[0].band2 += 1.0e-8f;
    filter[1].band += 1.0e-8f;
    filter[1].band2 += 1.0e-8f;

    // Full damping is near 1 and resonance takes it away. Above a resonance of 0.8 the value falls
    // under 0.15 and the level-dependent part below takes over.
    float d = 0.95f - resonanceDestination;
    if (d < 0.15f)
    {
        // Lets the damping go slightly negative at low cutoffs, -0.04 at x = 0.2, and not below 0
        // once x exceeds 1.
        const float lim = x > 1.0f ? 0.0f : (x - 1.0f) * 0.05f;
        float energy = (filter[0].band * filter[0].band + filter[0].low * filter[0].low) * 0.005f;
        // Codes up to 18 are mono or use one filter here, so the second filter is looked at only
        // above that.
        if (renderCode > 18)
            energy = std::fmax (energy, (filter[1].band * filter[1].band + filter[1].low * filter[1].low) * 0.005f);
        // The louder the filter rings, the more damping is added, which holds the oscillation at a
        // level. With band and low both at 2 the energy is 8 × 0.005 = 0.04, and once the follower
        // gets there it cancels a damping of -0.04.
        resonanceLevel += (energy - resonanceLevel) * 0.05f;
        d = resonanceLevel + std::fmax (d, lim);
    }
    d = atMost (d, 1.0f);

    // The highest coefficient allowed at this damping: 1.92 at d = 0 and 1.07 at d = 1.
    float b = 1.92f - 0.85f * d;
    if (x > b)
    {
        // A cutoff above the limit first moves the damping toward the mode's ceiling. With x =
        // 1.85, d = 0.2 and a ceiling of 0.77, b is 1.75, d becomes 0.257 and b 1.70; x is still
        // above it, so the low coefficient is held at 1.70.
        d = atMost (x - b, 1.0f) * (resonanceCeiling - d) + d;
        b = 1.92f - 0.85f * d;
        if (x > b)
            lowCoefficient = b;
    }
    else if (bandFollowsCutoff)
        b = x;
    // Either the limit b or, for modes that follow the cutoff and stay under the limit, the cutoff
    // itself.
    bandCoefficient = b;
    damping = d;

    // 13. Amplitude and pan, ramped across the next 32 samples.
    const float amplitude = levelBase * ampLevel * atLeast (amplitudeModulation, 0.0f);
    // Kept for the next tick, whose pitch envelope tests its sign. It is not a modulation factor
    // any more from here on.
    amplitudeModulation = amplitude;
    // A linear pan: the right side gets p and the left 1 - p, so the two gains always add up to
    // the amplitude.
    const float p = clampTo (pan, 0.0f, 1.0f);
    tickCountdown = tickLength - 1;
    // The step is measured from the gain actually reached, so rounding in one ramp is made up in
    // the next. The 1/32 has to match the number of samples between ticks, or the ramp would miss
    // its target.
    gainStepR = (amplitude * p - gainR) * (1.0f / 32.0f);
    gainStepL = (amplitude * (1.0f - p) - gainL) * (1.0f / 32.0f);
    return gainStepR;
}

//==============================================================================
void KalixVoice::computePeaks() noexcept
{
    // Has to run before the attack stages, which take their peaks from here. Velocity bytes 1 to
    // 127 become j from 0 to 1, and a negative sensitivity turns the scale around.
    const KalixElement& e = *element;
    float j = (float) (velocityByte - 1) / 126.0f;
    j = clampTo (j, 0.0f, 1.0f);
    if (e.pv[ep::AmpVelocityToLevel] < 0.0f)
        j = 1.0f - j;
    const float a = std::fabs (e.pv[ep::AmpVelocityToLevel]);
    // Up to a sensitivity of 1 the peak is linear in velocity: at 1 it runs from 0.1 to 1.1 times
    // the note level, at 0 it is 0.62 throughout. Beyond 1 the curve bends toward a square; at 2
    // it is 0.06 + j². Both formulas give 0.1 + j at exactly 1, so they join without a step.
    if (a > 1.0f)
        ampPeak = noteLevel * (0.14f - 0.04f * a + j + (j * j - j) * (a - 1.0f));
    else
        ampPeak = noteLevel * (0.62f - 0.02f * a + (j - 0.5f) * a);

    // The same scheme on the -1..1 velocity. Sensitivity 0 gives a peak of 1, sensitivity 1 gives
    // 2m and sensitivity 2 gives 2m².
    float m = (velocity + 1.0f) * 0.5f;
    if (e.pv[ep::FilterVelocityToLevel] < 0.0f)
        m = 1.0f - m;
    const float b = std::fabs (e.pv[ep::FilterVelocityToLevel]);
    if (b > 1.0f)
        filterPeak = 2.0f * (m + (m * m - m) * (b - 1.0f));
    else
        filterPeak = 2.0f * ((m - 0.5f) * b + 0.5f);
}

// Linear ramps measured in ticks. The element's five levels alternate with the four times
// between them, from ModEnvLevel1 to ModEnvLevel5.
void KalixVoice::enterPitchStage (int stage) noexcept
{
    const KalixElement& e = *element;
    const float g = envelopeTimeScale();
    auto level = [&e] (int i) { return e.pv[ep::ModEnvLevel1 + 2 * i]; };
    // From where the level is to level i, over the time before it.
    auto rampTo = [this, &e, g, level] (int i)
    {
        // Index i counts from 0, so the time before a level lies one parameter below it. The small
        // minimum avoids a division by zero; a time of 0 overshoots far within one tick, and the
        // next stage then sets the exact level.
        pitchDuration = std::fmax (g * e.pv[ep::ModEnvLevel1 + 2 * i - 1], 1.0e-6f);
        pitchSlope = (level (i) - pitchLevel) / pitchDuration;
    };
    auto holdAt = [this, level] (int i)
    {
        // The level stands still because its slope is 0, and the long duration keeps the stage
        // from running out.
        pitchLevel = level (i);
        pitchDuration = heldDuration;
        pitchSlope = 0.0f;
    };

    // Relies on the stage values following one another in playing order.
    pitchNext = stage + 1;
    pitchElapsed = 0.0f;
    switch (stage)
    {
        // Starts from the current pitchLevel, so the caller sets the first level beforehand, as
        // repitch does.
        case pitchToLevel2: rampTo (1); break;
        case pitchToLevel3:
            // Starts from the exact level rather than from where the last ramp's final tick
            // happened to end.
            pitchLevel = level (1);
            rampTo (2);
            break;
        case pitchToSustain:
            pitchLevel = level (2);
            rampTo (3);
            break;
        case pitchSustain: holdAt (3); break;
        // Ramps from wherever the envelope is, so a release during an earlier stage makes no jump.
        case pitchRelease: rampTo (4); break;
        default: holdAt (4); break;
    }
}

// The filter and amplitude envelopes are one-pole segments that aim past their end, so that the
// curves have an analog shape; a stage ends when the level crosses its upper or lower threshold.
void KalixVoice::enterFilterStage (int stage) noexcept
{
    const KalixElement& e = *element;
    const float g = envelopeTimeScale();
    const float k = e.tickSeconds;
    const float pf = filterPeak;
    switch (stage)
    {
        case filterAttack:
        case filterLegatoAttack:
        {
            const float c = e.pv[ep::EnvelopeCurve];
            // A repitched voice gets the element's extra time on top of the normal attack; a fresh
            // start does not.
            const float extra = stage == filterLegatoAttack ? e.legToFilterAttack : 0.0f;
            filterNext = filterDecay;
            filterUpper = pf;
            filterLower = -noThreshold;
            // Aiming well past the peak keeps the rise nearly straight. With c = 0 the target is
            // 3.4 times the peak, and starting from 0 the peak is passed when 2.4/3.4 of the
            // distance is left, after about the set time with the slowed tick below.
            filterTarget = (3.4f - c) * pf;
            filterCoefficient =
                coef (std::exp (e.pv[ep::FilterVelocityToAttack] * velocity) * (e.pv[ep::FilterAttack] + extra) * g, 0.1f * k);
            return;
        }
        case filterDecay:
        {
            filterNext = filterSustain;
            // Removes the overshoot of the attack's last tick, so the decay starts exactly at the
            // peak.
            filterLevel = pf;
            const float s = pf * e.pv[ep::FilterSustain];
            filterLower = s;
            filterUpper = noThreshold;
            // Aiming below the sustain level makes the curve cross it in finite time. With a decay
            // curve of 1 half of the distance is left at the crossing, and curveCoef sets the
            // speed so that this takes about the decay time.
            filterTarget = s - (pf - s) * e.pv[ep::FilterDecayCurve];
            filterCoefficient = curveCoef (std::exp (e.pv[ep::FilterDecayKeytrack] * keyPitch + e.pv[ep::FilterVelocityToDecay] * velocity)
                                               * g * e.pv[ep::FilterDecay],
                                           e.pv[ep::FilterDecayCurve], k);
            // With so little to fall, the decay is left out and the level goes to the sustain
            // value at once. The thresholds just set are what the sustain stage reads.
            if (e.pv[ep::FilterSustain] > 0.98f)
                enterFilterStage (filterSustain);
            return;
        }
        case filterSustain:
        {
            // From the sustain level reached, a slope up to the peak or down to zero, or none.
            filterNext = filterRelease;
            // filterLower still holds the sustain level set by the decay, so it has to be read
            // before the next line clears it. With no slope, target and level are equal and
            // nothing moves.
            filterLevel = filterTarget = filterLower;
            filterLower = -noThreshold;
            filterUpper = noThreshold;
            const float s = e.pv[ep::FilterFade];
            if (s != 0.0f)
            {
                // The sign of the setting gives the direction and its size the time.
                filterTarget = s > 0.0f ? pf : 0.0f;
                filterCoefficient = coef (std::exp (e.pv[ep::FilterDecayKeytrack] * 0.5f * keyPitch) * std::fabs (s) * g, k);
            }
            return;
        }
        // Starts from the present level, so it can follow any stage. Both thresholds are out of
        // reach, so the envelope stays here.
        default:
            filterNext = filterAfterRelease;
            filterLower = -noThreshold;
            filterUpper = noThreshold;
            filterTarget = releaseTarget;
            filterCoefficient = coef (std::exp (e.pv[ep::FilterReleaseKeytrack] * keyPitch + e.pv[ep::FilterVelocityToRelease] * velocity)
                                          * g * e.pv[ep::FilterRelease],
                                      k);
            return;
    }
}

// As the filter envelope, with the voice's state following the stages.
void KalixVoice::enterAmpStage (int stage, bool fastAttack) noexcept
{
    const KalixElement& e = *element;
    const float g = envelopeTimeScale();
    const float k = e.tickSeconds;
    const float pa = ampPeak;
    switch (stage)
    {
        case ampAttack:
        case ampLegatoAttack:
        {
            const float c = e.pv[ep::EnvelopeCurve];
            // Additional attack time for a voice that is repitched while sounding.
            const float extra = stage == ampLegatoAttack ? e.legToAttack : 0.0f;
            state = gateHeld;
            // Tells the decay stage which threshold holds the peak: the upper one after an attack,
            // the lower one after a spike.
            spike = 0;
            ampNext = ampDecay;
            ampUpper = pa;
            ampLower = -noThreshold;
            ampTarget = (3.4f - c) * pa;
            // The fast attack uses a fixed 0.05 seconds and ignores velocity and settings. In the
            // normal one the envelope curve also shortens the time by e^-c.
            ampCoefficient =
                fastAttack ? coef (0.05f, 0.1f * k)
                           : coef (std::exp (e.pv[ep::AmpVelocityToAttack] * velocity - c) * (e.pv[ep::AmpAttack] + extra) * g, 0.1f * k);
            return;
        }
        case ampSpike:
            // Voice start set the level above the peak; the lower threshold keeps the peak for the decay.
            ampLower = pa;
            state = gateHeld;
            spike = 1;
            ampNext = ampDecay;
            // The target lies below the peak, so the level is sure to fall through the lower
            // threshold and start the decay.
            ampTarget = 0.9f * pa;
            // An upper bound for the spike that grows with the square of the click setting: at 0.5
            // it is five times the peak.
            ampUpper = 20.0f * pa * e.pv[ep::NoteOnClick] * e.pv[ep::NoteOnClick];
            ampCoefficient = coef (e.pv[ep::GlitchLength], 0.3f * k);
            return;
        case ampDecay:
        {
            // Both branches give the peak; it is read before the thresholds are overwritten below.
            const float start = spike ? ampLower : ampUpper;
            ampLevel = start;
            const float s = start * e.pv[ep::AmpSustain];
            ampLower = s;
            // A note that decays to silence counts as releasing already now, unless a rising slope
            // is still to follow.
            if (s < 1.0e-6f && e.pv[ep::AmpFade] <= 0.0f)
                state = releasing;
            ampUpper = noThreshold;
            ampNext = ampSustain;
            ampTarget = s - (start - s) * e.pv[ep::AmpDecayCurve];
            ampCoefficient = curveCoef (std::exp (e.pv[ep::AmpDecayKeytrack] * keyPitch + e.pv[ep::AmpVelocityToDecay] * velocity) * g
                                            * e.pv[ep::AmpDecay],
                                        e.pv[ep::AmpDecayCurve], k);
            // As in the filter envelope, a sustain this close to the peak skips the decay.
            if (e.pv[ep::AmpSustain] > 0.98f)
                enterAmpStage (ampSustain, false);
            return;
        }
        case ampSustain:
        {
            // From the sustain level reached, a slope up to the peak or down to silence (the
            // voice then counts as released), or none.
            ampLevel = ampTarget = ampLower;
            ampLower = -noThreshold;
            ampUpper = noThreshold;
            ampNext = ampRelease;
            const float s = e.pv[ep::AmpFade];
            // Only a falling slope changes the voice's state, since a rising or level sustain
            // keeps sounding until the note is released.
            if (s > 0.0f)
                ampTarget = pa;
            else if (s < 0.0f)
            {
                state = releasing;
                ampTarget = 0.0f;
            }
            ampCoefficient = coef (std::exp (e.pv[ep::AmpDecayKeytrack] * 0.5f * keyPitch) * std::fabs (s) * g, k);
            if (e.pn[ep::NoteDelay] == 3) // attack, decay and release without a sustain
                enterAmpStage (ampRelease, false);
            return;
        }
        // Has its own time, without key or velocity scaling, so a muted voice fades equally fast
        // whatever the note.
        case ampFastRelease:
            state = fastRelease;
            ampLower = -noThreshold;
            ampUpper = noThreshold;
            ampNext = ampAfterRelease;
            ampTarget = releaseTarget;
            ampCoefficient = coef (e.pv[ep::VoiceMuteFadeout], k);
            // Cancels a waiting repitch, which would otherwise start a new attack in a voice that
            // is being faded out.
            repitchCountdown = -1;
            return;
        default:
        {
            state = releasing;
            ampLower = -noThreshold;
            ampUpper = noThreshold;
            ampNext = ampAfterRelease;
            ampTarget = releaseTarget;
            // The two releases differ only in where their time comes from.
            const float t = stage == ampDecayTimeRelease ? e.pv[ep::AmpDecay] : e.pv[ep::AmpRelease];
            ampCoefficient =
                coef (std::exp (e.pv[ep::AmpReleaseKeytrack] * keyPitch + e.pv[ep::AmpVelocityToRelease] * velocity) * t * g, k);
            return;
        }
    }
}

void KalixVoice::releaseLine() noexcept
{
    // The line's settings may come from another element than the one that plays, while the timing
    // still uses the voice's own.
    const KalixElement& line = lineElement != nullptr ? *lineElement : *element;
    const int split = line.velToDepthSteps;
    // Velocities above the split take a second set of times for both the fade and the pitch glide.
    const bool fast = velocityByte > split;
    const float t = lineTime (fast ? line.attackBend : line.glideTime);
    // A glide that is still moving is left to finish; only a resting one is given a new target.
    if (pitchGlideRate == 0.0f)
    {
        // A value of -200 or less means that there is no target for the release.
        if (releaseGlideTarget > -200.0f && line.glideSwitch)
        {
            glideTarget = releaseGlideTarget;
            // Position 1 is the voice's own key, and the negative rate moves from there to 0, the
            // new target. The pitch therefore starts without a jump.
            pitchGlidePosition = 1.0f;
            const float time = fast ? line.bendTimeShort : line.releaseBend;
            pitchGlideRate = -element->inverseRate / (time > 1.0e-6f ? time : 1.0e-6f);
        }
        else
        {
            // With target and key equal the glide term in the pitch is zero at any position.
            glideTarget = key;
            pitchGlideRate = 0.0f;
        }
    }
    // A rise that is cut short has to go on from its present level on the falling curve. At
    // position 0.5 with a floor of 0.3 the level is 0.65; this gives position 0.93, where the
    // curve is 0.65 too.
    if (levelGlideRate > 0.0f)
        levelGlide = fadeLevelToPosition (0.7f * levelGlide + 0.3f);
    else if (levelGlideRate == 0.0f)
        levelGlide = 1.0f;
    // Each tenth of the curve down from 1 halves the level, and at this rate a tenth takes t / 2.
    // The time is held to 0.5 at most.
    levelGlideRate = -0.2f * element->inverseRate / (t < 0.5f ? t : 0.5f);
    // The next sample's decrement goes below zero, so the control tick runs at once and picks up
    // the new glide.
    tickCountdown = 0;
    releaseFlag = 0;
}

// Pitch and filter envelopes are released for each model other than 14, but the amplitude only
// under the condition further down.
void KalixVoice::release() noexcept
{
    if (engineModel == 14)
    {
        releaseLine();
        return;
    }
    KalixElement& e = *element;
    // Stops a glide where it is and hands that pitch to the element as the last one.
    if (e.pn[ep::GlideType])
    {
        targetPitch = currentPitch;
        e.lastGlidePitch = currentPitch;
    }
    // Gives the released note a new pitch target, which it approaches at the glide speed.
    if (e.pn[ep::Glide] > 0)
        targetPitch += e.releaseBendDepth;

    enterPitchStage (pitchRelease);
    enterFilterStage (filterRelease);

    // True for a note that would not fall silent by itself: its level rises, or it stays at a
    // sustain above zero.
    const bool sustains = e.pv[ep::AmpFade] > 0.0f || (e.pv[ep::AmpSustain] > 1.0e-8f && e.pv[ep::AmpFade] == 0.0f);
    // Keys from UndampedAbove up ring out through their decay when the note ends. One that
    // sustains is released all the same, as it would otherwise sound on for good.
    if (releaseKey < e.pn[ep::UndampedAbove] || sustains)
        enterAmpStage (ampRelease, false);
    if (renderCode == 1)
        releaseDrawbarClick();
    releaseFlag = 0;
}

// Modes 0 to 3 restart ever less: 0 takes the new velocity, 0 and 1 restart LFO and pitch
// envelope, 0 to 2 the amplitude, and all four the filter. Any other mode changes the pitch alone.
void KalixVoice::repitch (float newKey, int cents, int newVelocity, int mode) noexcept
{
    const KalixElement& e = *element;
    // Semitones from key 60: key 64 with 50 cents gives 4.5.
    const float k = (newKey * 100.0f + (float) cents - 6000.0f) / 100.0f;
    keyPitch = k * lnTwelfth;
    key = k;
    glideTarget = k;

    // The difference of two even random numbers gathers around zero and spreads both ways. Both
    // are drawn even with no random pitch set, so the shared sequence moves on equally in either
    // case.
    const float r1 = kalix::randomUnipolar (e.shared->random), r2 = kalix::randomUnipolar (e.shared->random);
    // Voice 1 of a unison sits at -0.5 and each further one a spacing higher. Index 0 means no
    // unison and no detune.
    const float t = unisonIndex > 0 ? (float) (unisonIndex - 1) * e.unisonSpacing - 0.5f : 0.0f;
    float w = e.pv[ep::PitchKeytrack] * keyPitch + (r1 - r2) * e.pv[ep::RandomPitch]
              + (float) e.pn[ep::UnisonVoices] * e.pv[ep::UnisonDetune] * t;
    // The factor is ln 2 / 1200, one cent as log pitch. Offsets under a semitone do not get this
    // addition.
    if (std::abs (cents) >= 100 && e.pn[ep::ReceivePitchBend])
        w += (float) cents * 0.0005776227f;

    const bool retrigger = mode == 0;
    bool jump;
    const int m = e.pn[ep::Glide];
    const int s = repitchGlobal3;
    // The value that came with the repitch can replace the element's glide setting. In both, one
    // choice always jumps, one jumps only on a retrigger, and the others glide.
    if (e.receiveKnobMix && (s == 0 || s == 2 || s == 3))
        jump = s == 0 || (s == 2 && retrigger);
    else
        jump = m == 0 || (m == 1 && retrigger);
    // The target is set in either case, so a jump simply starts the glide at its end.
    if (jump)
        currentPitch = w;
    targetPitch = w;
    element->lastGlidePitch = w;

    // Only a retrigger takes the new velocity and controller values. The peaks have to be ready
    // before the attack stages below read them.
    if (mode == 0)
    {
        sustainSnapshot = repitchSustain;
        pressureSnapshot = repitchPressure;
        softSnapshot = repitchSoft;
        velocityByte = newVelocity;
        // Maps 1..127 to -1..1 with 64 at about 0; an element that ignores velocity gets the
        // middle.
        velocity = e.pn[ep::ReceiveVelocity] ? (float) (newVelocity - 1) * 0.015873f - 1.0f : 0.0f;
        computePeaks();
    }
    // Held to 1, at which the pitch arrives in one tick; more would overshoot the target.
    if (e.pn[ep::Glide] != 0)
        glideCoefficient = std::fmin (1.0f, std::exp (velocity * e.velToTime) * e.pv[ep::GlideTime]);

    if (mode < 0 || mode > 3)
        return;
    if (mode <= 1)
    {
        if (e.pn[ep::Lfo3Sync] == 2)
        {
            // Settings above 0.9 mean a random start phase. The rest is stretched to the full
            // cycle, so 0.45 becomes 0.5.
            const float p = e.pv[ep::Lfo3Phase] > 0.9f ? kalix::randomUnipolar (e.shared->random) : e.pv[ep::Lfo3Phase] * 1.1111f;
            lfoValue = lfo.setShape (p - std::floor (p), e.pn[ep::Lfo3Wave], e.shared->random);
        }
        pitchLevel = e.pv[ep::ModEnvLevel1];
        enterPitchStage (pitchToLevel2);
    }
    if (mode <= 2)
        enterAmpStage (ampLegatoAttack, false);
    enterFilterStage (filterLegatoAttack);
}

//==============================================================================
namespace
{
// The filter modes (element parameter 103; 0 and any other value: off, the voice outputs 2x): the
// state both channels output, whether the output is 2x minus it, the resonance ceiling and whether
// the band coefficient follows the cutoff.
struct FilterModeSetting
{
    // A member pointer, so that one row serves both channels' filters; null stands for an output
    // of zero.
    float KalixVoice::FilterState::*output;
    uint32_t complement;
    // The damping that a cutoff beyond its limit is moved toward in controlTick.
    float resonanceCeiling;
    uint32_t bandFollowsCutoff;
};
using FS = KalixVoice::FilterState;
// Indexed directly by mode, so the order of the rows is fixed. Row 0 also serves values out of
// range: zero output with the complement set passes the input on at twice its size.
const FilterModeSetting filterModes[] = {
    { nullptr, 1, 0.77f, 1 },    // off
    { &FS::low2, 0, 0.77f, 1 },  // 1
    { &FS::low, 0, 0.77f, 1 },   // 2
    { &FS::band2, 0, 0.77f, 1 }, // 3
    { &FS::band, 0, 0.77f, 1 },  // 4
    { &FS::high, 0, 0.3f, 1 },   // 5
    { &FS::band, 1, 0.5f, 1 },   // 6
    { &FS::high, 1, 0.5f, 1 },   // 7
    { &FS::low, 0, 0.77f, 0 },   // 8
};
constexpr int numFilterModes = (int) (sizeof (filterModes) / sizeof (filterModes[0]));
} // namespace

void KalixVoice::setupFilterMode (int mode) noexcept
{
    // Negative and too large modes fall back to row 0, so the table is not read outside its
    // bounds.
    const FilterModeSetting& m = filterModes[mode > 0 && mode < numFilterModes ? mode : 0];
    complement = m.complement;
    resonanceCeiling = m.resonanceCeiling;
    bandFollowsCutoff = m.bandFollowsCutoff;
    // The pointers lead into this voice's own filters, so this has to be called on the voice that
    // will play.
    output[0] = m.output != nullptr ? &(filter[0].*m.output) : &zeroWord;
    output[1] = m.output != nullptr ? &(filter[1].*m.output) : &zeroWord;
    // The same choice as an enumerator, for comparing voices cheaply. It is derived from the
    // pointer, so it has to be set after it.
    outputKind = (uint8_t) filterOutputOf (output[0], filter[0]);
}

bool KalixVoice::setupSampleReader (const uint8_t* zone, const uint8_t* sample, float startAmount, float engineSampleRate, int transpose,
                                    int filterMode, int engineModel) noexcept
{
    namespace fmt = ContentBankFormat;
    namespace smp = ContentBankFormat::Sample;
    // Cleared first, so that each early return leaves a voice that beginFrame does not render.
    data = nullptr;
    if (zone == nullptr || sample == nullptr || element == nullptr || ! (engineSampleRate > 0.0f))
        return false;
    const KalixElement& e = *element;

    const int channels = sample[smp::channels] == 2 ? 2 : 1;
    const uint8_t format = sample[smp::format];
    const int32_t a = fmt::readI32 (sample + smp::wordA);
    const int32_t b = fmt::readI32 (sample + smp::wordB);
    // A format byte that is neither PCM nor float is read as delta.
    const bool delta = format != smp::formatPcm16 && format != smp::formatFloat;

    // The zone record is outside input: negative or oversized values stay inside the item.
    const int64_t available = delta ? (int64_t) a + b : (int64_t) a;
    int64_t frames = fmt::readI32 (zone + fmt::Zone::length);
    frames = frames < available ? frames : available;
    if (frames <= 0)
        return false;
    int64_t loopFrames = fmt::readI32 (zone + fmt::Zone::loopLength);
    loopFrames = loopFrames < 0 ? 0 : (loopFrames > frames ? frames : loopFrames);
    // Delta items store frames and rate combined: a + b is the length and b + 2a the rate. For
    // 100000 frames at 44100, a is -55900 and b is 155900. The sums are formed in wider types, as
    // they could exceed 32 bits.
    const double itemRate = delta ? (double) b + 2.0 * (double) a : (double) b;
    if (! (itemRate > 0.0))
        return false;

    // 1-2. Start point and start frame.
    const float s = std::isfinite (startAmount) ? startAmount : 0.0f;
    // One of 64 start points: 0.5 gives 31, and 1 or more gives the last, 63. Negative amounts end
    // at the beginning, because only y above 0 looks up a frame.
    const int y = s >= 1.0f ? 63 : kalix::truncToInt (63.0f * s);
    int64_t startFrame = y > 0 ? (int64_t) smp::startFrame (y, (int32_t) frames) : 0;
    if (startFrame > frames)
        startFrame = frames;

    channel[0] = channel[1] = Channel();
    if (delta)
    {
        // Delta positions count bytes from the start of the item, including its header and table,
        // which wrapDeltaLoop also reads through the same pointer.
        const int codeStart = smp::deltaCodeStart (channels);
        readPosition = (int32_t) (channels * startFrame + codeStart);
        endPosition = (int32_t) (codeStart + channels * frames);
        for (int c = 0; c < channels; ++c)
        {
            if (y > 0)
            {
                // Decoding can begin in the middle only with the value and exponent at that point,
                // which the table holds per start point and channel. Row 0 is not used here; it
                // describes the loop start.
                const uint32_t entry = fmt::readU32 (sample + smp::headerSize + 4 * (y * channels + c));
                channel[c].exponent = clampExponent ((int8_t) (entry >> 24));
                channel[c].value = (float) ((int32_t) (entry & 0xFFFFFFu) - smp::valueCodeZero) * (1.0f / 2097152.0f);
            }
            else
                channel[c].exponent = clampExponent (sample[smp::exponent1 + c]);
        }
        data = sample;
    }
    else
    {
        // Rounded down to an even sample index, so that a stereo reader begins on a left sample.
        // These positions count from the first sample, as data skips the header below.
        readPosition = (int32_t) (startFrame & ~(int64_t) 1);
        endPosition = (int32_t) (channels * frames);
        data = sample + smp::headerSize;
    }
    // The step follows the item, not the renderer. A stereo item forced to mono is read two
    // samples at a time, and the voice hears its left channel.
    step = channels;
    // 5. Loop.
    loopLength = (int32_t) (loopFrames * channels);
    const float loopTune = finiteOr (fmt::readF32 (zone + fmt::Zone::loopTune), 0.0f);
    // Only noted here; the reader adds it to the rate when it wraps for the first time.
    pendingLoopPitch = loopTune * lnTwelfth;

    // 6. Base rate from the root key.
    const uint32_t rootWord = fmt::readU32 (zone + fmt::Zone::rootWord);
    const float zoneTune = finiteOr (fmt::readF32 (zone + fmt::Zone::tune), 0.0f);
    // Log of the source frames per output sample at the root key: 44100 played at 48000 gives
    // about -0.085.
    baseLogRate = (float) std::log (itemRate / (double) engineSampleRate);
    float r;
    if ((rootWord & fmt::Zone::drumFlag) == 0)
        r = (float) (60 - (int) (rootWord & fmt::Zone::rootKeyMask));
    else if (e.formantOffset == 12)
    {
        // Takes out the key's share that the voice's pitch will contain, so the note sounds the
        // same on each key and follows the transposition instead.
        baseLogRate -= keyPitch * e.pv[ep::PitchKeytrack];
        r = (float) transpose * e.pv[ep::PitchKeytrack];
    }
    else
    {
        // The range is stored as 0..1 and turned into key numbers; 127.9 lets 1 reach 127.
        const int lo = kalix::truncToInt (e.keyRange[0] * 127.9f);
        const int hi = kalix::truncToInt (e.keyRange[1] * 127.9f);
        int root = hi - lo < 24 ? lo + (hi - lo) / 2 : 60;
        if (lo > 48)
            root = lo + 12;
        // Tested last, so it wins over the lines before. A range of 0 to 127 keeps root 60, and
        // one from 60 to 96 uses 72.
        if (hi < 72)
            root = hi - 12;
        r = (float) (60 - root) * e.pv[ep::PitchKeytrack];
    }
    baseLogRate += (r + zoneTune) * lnTwelfth;

    // 7. Reader start, level and pan.
    maxIncrement = 16.0f;
    phase = 0.0f;
    // Level and pan are combined with what the voice already has, so a second call for the same
    // note would apply the zone twice. refreshFromElement carries them into the bases.
    levelFactor *= finiteOr (fmt::readF32 (zone + fmt::Zone::gain), 1.0f);
    panOffset += finiteOr (fmt::readF32 (zone + fmt::Zone::pan), 0.0f);

    // 8. Renderer.
    const bool stereoRead = channels == 2 && ! e.forceMono;
    if (delta)
    {
        // Modes 1 and 3 output the second filter stage, so they need a four-pole renderer; the
        // others get by with the cheaper two-pole one.
        if (stereoRead)
            renderCode = (filterMode == 1 || filterMode == 3) ? 19 : ((engineModel == 11 || engineModel == 13) ? 24 : 20);
        else
            renderCode = filterMode == 2 ? 16 : 2;
    }
    else if (stereoRead)
        renderCode = format == smp::formatPcm16 ? ((filterMode == 1 || filterMode == 3) ? 21 : 22) : 23;
    else
        renderCode = format == smp::formatPcm16 ? 17 : 18;
    return true;
}

//==============================================================================
float shapeSample (const KalixVoice::Shaper& s, float x) noexcept
{
    // The halves of the wave have their own gains, which is what makes the shape asymmetric.
    const float g = x >= 0.0f ? s.positiveGain : s.negativeGain;
    const float e = std::fabs (g * x);
    if (e > s.knee + 1.0f)
        return x >= 0.0f ? 1.0f : -1.0f;
    // A parabola joins the straight part to the limit. With a knee of 0.5 it gives 0.5 at e = 0.5
    // and 1 at e = 1.5, meeting both neighbours in value and slope; e = 1 gives 0.875.
    if (e > 1.0f - s.knee)
    {
        const float y = s.q2 * e * e + s.q1 * e + s.q0;
        return x >= 0.0f ? y : -y;
    }
    return g * x;
}

void shaperMono (float& left, float&, void* data) { left = shapeSample (*static_cast<KalixVoice::Shaper*> (data), left); }

void shaperMonoOversampled (float& left, float&, void* data)
{
    auto& s = *static_cast<KalixVoice::Shaper*> (data);
    // Shapes a point halfway between the last input and this one as well, then averages the two
    // results. This softens the aliasing of the bent curve at the cost of a second evaluation.
    const float mid = shapeSample (s, (left + s.previous) * 0.5f);
    // Keeps the unshaped input, since the next midpoint is taken before the shaper.
    s.previous = left;
    left = (mid + shapeSample (s, left)) * 0.5f;
}

void shaperStereo (float& left, float& right, void* data)
{
    auto& s = *static_cast<KalixVoice::Shaper*> (data);
    left = shapeSample (s, left);
    right = shapeSample (s, right);
}

void shaperStereoOversampled (float& left, float& right, void* data)
{
    shaperMonoOversampled (left, right, data);
    shaperMonoOversampled (right, left, data);
}

static inline float biquadStep (KalixVoice::Biquad& q, float x) noexcept
{
    // Both halves of the filter share the two delayed values of w, so a channel carries just two
    // numbers from sample to sample.
    const float w = x - q.a1 * q.w1 - q.a2 * q.w2;
    const float y = q.b0 * w + q.b1 * q.w1 + q.b2 * q.w2;
    // The older value has to be moved before the newer one replaces it.
    q.w2 = q.w1;
    q.w1 = w;
    return y;
}

void biquadMono (float& left, float&, void* data) { left = biquadStep (*static_cast<KalixVoice::Biquad*> (data), left); }

// `data` points at the first of two neighbouring biquads, one per channel, as setupExtraStages
// hands them over.
void biquadStereo (float& left, float& right, void* data)
{
    auto* q = static_cast<KalixVoice::Biquad*> (data);
    left = biquadStep (q[0], left);
    right = biquadStep (q[1], right);
}

void extraStageNone (float&, float&, void*) {}

void designPeakingBiquad (KalixVoice::Biquad& q, float f, float gain, float quality, float outputGain, float fs, bool reset) noexcept
{
    // The square puts more of the control's travel on low frequencies: 0 is 20 Hz, 0.5 is 4015 Hz
    // and 1 is 16000 Hz.
    const float w = (20.0f + 15980.0f * f * f) * 6.2831853f / fs;
    // The root is applied once in the numerator and once in the denominator, so the boost at the
    // centre is `gain` itself. A gain of 1 makes both equal and leaves only the output gain. Gain
    // and quality have to be above zero.
    const float amp = std::sqrt (gain);
    const float alpha = std::sin (w) / (2.0f * quality);
    const float n = 1.0f / (1.0f + alpha / amp);
    const float cw = std::cos (w);
    q.b0 = (1.0f + alpha * amp) * n * outputGain;
    q.b1 = -2.0f * cw * n * outputGain;
    q.b2 = (1.0f - alpha * amp) * n * outputGain;
    q.a1 = -2.0f * cw * n;
    q.a2 = (1.0f - alpha / amp) * n;
    // The control tick redesigns a running filter and must keep its history, as clearing it would
    // be heard as a click.
    if (reset)
        q.spare = q.w1 = q.w2 = 0.0f;
}

void KalixVoice::setupShaper (float drive, float asymmetry, float knee) noexcept
{
    shaper.drive = shaper.currentDrive = drive;
    shaper.asymmetry = asymmetry;
    shaper.upperLimit = 1.0f;
    shaper.previous = 0.0f;
    // A knee of 0 would divide by zero; the smallest knee keeps the curve a hard clip.
    const float k = knee > 1.0e-6f ? knee : 1.0e-6f;
    shaper.knee = k;
    // Chosen so that the parabola in shapeSample meets the straight part at 1 - k with slope 1 and
    // the limit at 1 + k with slope 0.
    shaper.q2 = -0.25f / k;
    shaper.q1 = (1.0f / k + 1.0f) * 0.5f;
    shaper.q0 = (2.0f - k - 1.0f / k) * 0.25f;
    const float a = clampTo (drive, 0.0f, 1.0f);
    // Grows with the square of the drive: 0 gives 1, 0.2 gives 3 and 1 gives 51. An asymmetry of 0
    // leaves the negative half at a gain of 1.
    shaper.positiveGain = 50.0f * a * a + 1.0f;
    shaper.negativeGain = 50.0f * asymmetry * a * a + 1.0f;
    shaper.invPositiveGain = 1.0f / shaper.positiveGain;
    // A negative asymmetry can bring this gain to exactly 0, so the inverse is guarded.
    shaper.invNegativeGain = shaper.negativeGain != 0.0f ? 1.0f / shaper.negativeGain : 0.0f;
}

void KalixVoice::setupFirstEqualiser (float freq, float gain, float q, float outputGain, float fs, bool reset) noexcept
{
    // Both channels get the same curve but keep their own history. The second biquad is prepared
    // for mono voices too, which do not run it.
    designPeakingBiquad (biquads[0], freq, gain, q, outputGain, fs, reset);
    designPeakingBiquad (biquads[1], freq, gain, q, outputGain, fs, reset);
}

void KalixVoice::setupSecondEqualiser (float freq, float gain, float q, float outputGain, float fs, bool reset) noexcept
{
    designPeakingBiquad (biquads[2], freq, gain, q, outputGain, fs, reset);
    designPeakingBiquad (biquads[3], freq, gain, q, outputGain, fs, reset);
}

void KalixVoice::setupExtraStages (float fs) noexcept
{
    const KalixElement& e = *element;
    // Reads the render code, so the code has to be chosen before this is called. Code 24 is
    // missing because its renderer does not run the stages.
    const bool stereo = (renderCode >= 19 && renderCode <= 23) || renderCode == 33;
    for (int i = 0; i < 3; ++i)
    {
        stages[i] = &extraStageNone;
        stageData[i] = nullptr;
    }
    // The lowest bit of the clip mode puts the stages before the filter, and a mode of 2 or more
    // selects the oversampled shaper. Mode 3 therefore means both.
    stagesFirst = (e.clipMode & 1) != 0;

    for (int i = 0; i < 2; ++i)
    {
        // Current, modulated and target values start out equal, so a new note does not begin with
        // a sweep of the equaliser.
        eqFrequency[i] = eqFrequencyModulated[i] = eqFrequencyTarget[i] = e.eqFrequency[i];
        eqGain[i] = eqGainTarget[i] = e.eqGain[i];
        eqQ[i] = e.eqQ[i];
        eqOutputGain[i] = e.eqMasterGain[i];
    }
    if (e.eq1On)
    {
        setupFirstEqualiser (eqFrequency[0], eqGain[0], eqQ[0], eqOutputGain[0], fs, true);
        stages[0] = stereo ? &biquadStereo : &biquadMono;
        stageData[0] = &biquads[0];
    }
    if (e.eq2On)
    {
        setupSecondEqualiser (eqFrequency[1], eqGain[1], eqQ[1], eqOutputGain[1], fs, true);
        stages[1] = stereo ? &biquadStereo : &biquadMono;
        stageData[1] = &biquads[2];
    }
    if (e.clipOn)
    {
        setupShaper (e.clipDrive, e.clipSymmetry, e.clipKnee);
        driveTarget = driveModulated = e.clipDrive;
        const bool over = e.clipMode >= 2;
        stages[2] = stereo ? (over ? &shaperStereoOversampled : &shaperStereo) : (over ? &shaperMonoOversampled : &shaperMono);
        stageData[2] = &shaper;
    }
    // Lets the renderers choose the loop without stage calls, and pairs and quads the shared one.
    anyStages = (e.eq1On || e.eq2On || e.clipOn) ? 1 : 0;
}

void KalixVoice::tickExtraStages() noexcept
{
    // Without stages there is nothing to smooth or redesign, which spares most of the work of a
    // tick.
    if (stages[0] == &extraStageNone && stages[1] == &extraStageNone && stages[2] == &extraStageNone)
        return;
    const KalixElement& e = *element;
    const float rate = e.rate100;
    const float drive = clampTo (driveModulated, 0.0f, 1.0f);
    // Moves a fixed share of the way per tick, so a modulated drive does not step.
    shaper.currentDrive += (drive - shaper.currentDrive) * rate;
    const float a = shaper.currentDrive;
    // The same formulas as in setupShaper, which must stay equal to these or the sound would
    // change at the first tick.
    shaper.positiveGain = 50.0f * a * a + 1.0f;
    shaper.negativeGain = 50.0f * shaper.asymmetry * a * a + 1.0f;
    shaper.invPositiveGain = 1.0f / shaper.positiveGain;
    shaper.invNegativeGain = shaper.negativeGain != 0.0f ? 1.0f / shaper.negativeGain : 0.0f;

    for (int i = 0; i < 2; ++i)
    {
        // Modulation can push the frequency out of its range, so it is limited before the
        // smoothing.
        const float f = clampTo (eqFrequencyModulated[i], 0.0f, 1.0f);
        eqFrequency[i] += (f - eqFrequency[i]) * rate;
        eqGain[i] += (eqGainTarget[i] - eqGain[i]) * rate;
    }
    // Redesigned with the smoothed values and without a reset, and only for stages in use, as each
    // design takes a sine, a cosine and a root.
    if (stages[0] != &extraStageNone)
        setupFirstEqualiser (eqFrequency[0], eqGain[0], eqQ[0], eqOutputGain[0], e.sampleRate, false);
    if (stages[1] != &extraStageNone)
        setupSecondEqualiser (eqFrequency[1], eqGain[1], eqQ[1], eqOutputGain[1], e.sampleRate, false);
}
