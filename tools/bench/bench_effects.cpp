// Insert effects: nanoseconds per stereo frame at 48 kHz, each effect alone and the instrument's
// chain of five (Timbre, compressor, parametric EQ, DeZorez delay, spring reverb). The chain target is
// under 400 ns per frame. The *Fixed variants run a fixed number of blocks for callgrind:
//   valgrind --tool=callgrind ./orrinvale_bench --benchmark_filter=Fixed
// then divide an effect's inclusive instruction count for process by fixedBlocks × blockFrames.

#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_AmpSim.h"
#include "effects/FX_Chorus.h"
#include "effects/FX_Compressor.h"
#include "effects/FX_Delay.h"
#include "effects/FX_DelayMKII.h"
#include "effects/FX_Distortion.h"
#include "effects/FX_Dynamics.h"
#include "effects/FX_EarlyReflections.h"
#include "effects/FX_Filters.h"
#include "effects/FX_Flanger.h"
#include "effects/FX_GrainDelay.h"
#include "effects/FX_HallReverb.h"
#include "effects/FX_ParametricEQ.h"
#include "effects/FX_Phaser.h"
#include "effects/FX_Pumper.h"
#include "effects/FX_Resonators.h"
#include "effects/FX_Reverb.h"
#include "effects/FX_ReverseReverb.h"
#include "effects/FX_RoomReverb.h"
#include "effects/FX_Rotary.h"
#include "effects/FX_ScannerVib.h"
#include "effects/FX_ShelfEQ.h"
#include "effects/FX_SpringReverb.h"
#include "effects/FX_StereoDelay.h"
#include "effects/FX_StereoImage.h"
#include "effects/FX_TapeDelay.h"
#include "effects/FX_Timbre.h"
#include "effects/FX_Utility.h"
#include "tools/bench/EffectBenchSettings.h"
#include "platform/NumberText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr float benchRate = 48000.0f;
constexpr int blockFrames = 256;
// With 256 frames a block this makes 102400 frames, the divisor for the instruction counts of a
// Fixed run.
constexpr int fixedBlocks = 400;

// Settings are positional: the first value goes to parameter 0, the second to parameter 1 and so
// on, so a list has to follow the effect's own parameter order.
template <typename Effect>
std::unique_ptr<KFX> configured (std::initializer_list<float> settings)
{
    return benchsettings::configured<Effect> (benchRate, settings);
}

// Returns the one effect whose id is `which`, or all thirteen in id order when it is negative. An
// id above 12 gives an empty chain.
std::vector<std::unique_ptr<KFX>> makeChain (int which)
{
    std::vector<std::unique_ptr<KFX>> chain;
    // The effect arrives already built, so asking for one id still constructs and configures all
    // thirteen and drops the others on return. That cost stays outside the measurement, because
    // the callers build their chains before the timed loop.
    auto add = [&] (int id, std::unique_ptr<KFX> fx)
    {
        if (which < 0 || which == id)
            chain.push_back (std::move (fx));
    };
    add (0, configured<KFX_Timbre> ({ 0.5f, 0.0f, 0.45f, 0.7f, 0.3f, 0.3f, 0.3f, 0.2f }));
    add (1, configured<KFX_Compressor> ({ 0.55f, 0.0f, 0.3f, 0.6f, 0.2f, 0.3f }));
    add (2, benchsettings::parametricEQ (benchRate));
    add (3, configured<KFX_Delay> ({ 0.3f, 0.0f, 0.5f, 0.5f, 0.4f, 0.7f }));
    add (4, benchsettings::springReverb (benchRate));
    add (5, configured<KFX_ShelfEQ> ({ 0.5f, 0.0f, 0.7f, 0.3f }));
    add (6, configured<KFX_HiLoFilter> ({ 0.5f, 0.0f, 0.3f, 0.7f }));
    add (7, configured<KFX_Enhancer> ({ 0.5f, 0.0f, 0.5f, 0.5f, 0.5f }));
    add (8, configured<KFX_Limiter> ({ 0.5f, 0.0f, 0.5f, 0.5f, 0.3f }));
    add (9, configured<KFX_Gate> ({ 0.5f, 0.0f, 0.3f, 0.8f, 0.2f, 0.3f }));
    add (10, configured<KFX_LongDel> ({ 0.3f, 0.0f, 0.5f, 0.5f, 0.4f, 0.7f }));
    add (11, configured<KFX_DiffuserDel> ({ 0.3f, 0.0f, 0.5f, 0.5f, 0.4f, 0.7f, 0.7f }));
    add (12, configured<FX_DelayMKII> ({ 0.5f, 0.5f, 0.4f, 0.5f, 0.0f, 0.5f, 0.6f, 0.3f, 0.5f, 0.2f }));
    return chain;
}

// One block of interleaved stereo. The channels carry different sines, 0.05 and 0.031 radians a
// frame or about 382 Hz and 237 Hz at 48 kHz, so an effect that treats left and right separately
// does not see the same input twice.
std::vector<float> signal()
{
    std::vector<float> b (2 * blockFrames);
    for (int i = 0; i < blockFrames; ++i)
    {
        b[(size_t) 2 * i] = 0.3f * (float) std::sin (0.05 * i);
        b[(size_t) 2 * i + 1] = 0.3f * (float) std::sin (0.031 * i);
    }
    return b;
}

// Times the effects of makeChain one after another on the same buffer, each processing what the
// one before it left. They are built once, so their internal state carries on from block to block.
void runChain (benchmark::State& state, int which)
{
    auto chain = makeChain (which);
    const auto source = signal();
    std::vector<float> buffer = source;
    double beat = 0.0;
    for (auto _ : state)
    {
        // Restores the input, as the effects work in place and would otherwise process their own
        // output again. Both vectors have the same size, so the assignment copies without
        // allocating, but the copy does count in the measured time.
        buffer = source;
        // Cleared for each block and then passed along the whole chain, so what one effect writes
        // there is seen by the next.
        char silent = 0;
        for (auto& fx : chain)
            fx->process (buffer.data(), blockFrames, beat, &silent);
        // Two beats a second at 120 bpm, the tempo given to the effects: 256 frames are 256 * 2 /
        // 48000, about 0.0107 beats.
        beat += blockFrames * 2.0 / benchRate;
        // Together these two calls make the compiler treat the output as used, so the processing
        // cannot be removed as dead work.
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }
    // kIsRate divides the value by the elapsed seconds and kInvert turns the result over, which
    // leaves nanoseconds per frame. With 1000 iterations in 0.0256 s the value is 256000 * 1e-9 =
    // 0.000256, the rate is 0.01 and the inverse is 100 ns per frame.
    state.counters["ns/frame"] =
        benchmark::Counter ((double) state.iterations() * blockFrames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Effect (benchmark::State& state) { runChain (state, (int) state.range (0)); }
} // namespace

// 0 Timbre, 1 Compressor, 2 ParaEQ, 3 Delay, 4 SpringReverb, 5 ShelfEQ, 6 HiLoFilter, 7 Enhancer,
// 8 Limiter, 9 Gate, 10 LongDel, 11 DiffuserDel, 12 DeZorez.
BENCHMARK (BM_Effect)->DenseRange (0, 12)->ArgName ("effect");

static void BM_FiveEffectChain (benchmark::State& state)
{
    // The instrument's own chain: Timbre, compressor, parametric EQ, DeZorez, spring reverb.
    std::vector<std::unique_ptr<KFX>> chain;
    // The list gives the processing order, which is not the order of the ids: 12 runs before 4.
    // front() relies on makeChain returning exactly one effect for each of these ids.
    for (int id : { 0, 1, 2, 12, 4 })
        chain.push_back (std::move (makeChain (id).front()));
    const auto source = signal();
    std::vector<float> buffer = source;
    for (auto _ : state)
    {
        buffer = source;
        char silent = 0;
        // The beat position stays at 0 here, whereas runChain moves it on with each block.
        for (auto& fx : chain)
            fx->process (buffer.data(), blockFrames, 0.0, &silent);
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/frame"] =
        benchmark::Counter ((double) state.iterations() * blockFrames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_FiveEffectChain);
// The same function under a second name with its iteration count pinned. Left to itself the
// library picks the count from the running time, and a total instruction count could not be
// divided by a known number of frames.
BENCHMARK (BM_FiveEffectChain)->Name ("BM_FiveEffectChainFixed")->Iterations (fixedBlocks);

// The stereo, ducking, tape and grain delays and the four stereo-image effects, each alone, with
// typical sounding settings (modulation, feedback and every band in use).
namespace
{
// The effects are given the address of this value and not a copy, so it lives at namespace scope,
// where it outlasts each of them.
const float heldKey = 60.0f * 0.057762265f;

// Builds the effect for one benchmark argument. The numbering is repeated in the comment and the
// DenseRange at the registrations, so a new case means changing those too; 7 and any other number
// fall to the default.
std::unique_ptr<KFX> makeImageOrDelay (int which)
{
    std::unique_ptr<KFX> fx;
    switch (which)
    {
        case 0: fx = configured<KFX_StereoDel> ({ 0.4f, 0.0f, 0.5f, 0.8f, 0.7f, 0.6f }); break;
        case 1: fx = configured<KFX_DuckDelay> ({ 0.4f, 0.0f, 0.5f, 0.6f, 0.4f, 0.3f, 0.7f, 0.8f, 0.3f, 0.2f, 0.4f }); break;
        case 2: fx = configured<KFX_TapeDel> ({ 0.5f, 0.0f, 0.5f, 0.7f, 0.6f, 0.2f, 0.4f, 0.6f, 0.9f, 0.3f, 0.5f }); break;
        case 3: fx = configured<KFX_GrainDel> ({ 0.5f, 0.0f, 0.5f, 0.5f, 0.4f, 0.8f, 0.7f, 0.7f, 0.5f, 0.6f, 0.8f }); break;
        case 4: fx = configured<KFX_PanTrem> ({ 0.7f, 0.0f, 0.6f, 0.5f, 0.4f }); break;
        case 5: fx = configured<KFX_Stereo> ({ 0.5f, 0.0f, 0.6f, 0.5f, 0.4f, 0.5f, 0.6f, 0.0f }); break;
        case 6: fx = configured<KFX_StereoEnh> ({ 0.5f, 0.0f, 0.4f, 0.6f, 0.8f, 1.0f, 0.3f }); break;
        default: fx = configured<KFX_StereoAdj> ({ 0.3f }); break;
    }
    // Set for each effect, whatever its kind, so the cases above need not know which of them
    // follow the played key.
    fx->setModulationSource (&heldKey);
    return fx;
}

// Times one effect on a restored block per iteration. The effect is made before the loop, so its
// construction and first allocations are not measured, while its delay lines go on filling from
// one iteration to the next.
void BM_DelayOrImage (benchmark::State& state)
{
    auto fx = makeImageOrDelay ((int) state.range (0));
    const auto source = signal();
    std::vector<float> buffer = source;
    for (auto _ : state)
    {
        buffer = source;
        char silent = 0;
        // Every block is given beat position 0, so for these effects the song position stands
        // still.
        fx->process (buffer.data(), blockFrames, 0.0, &silent);
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/frame"] =
        benchmark::Counter ((double) state.iterations() * blockFrames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// 0 StereoDel, 1 DuckDelay, 2 TapeDel, 3 GrainDel, 4 PanTrem, 5 Stereo (wider), 6 StereoEnh, 7 StereoAdj.
BENCHMARK (BM_DelayOrImage)->DenseRange (0, 7)->ArgName ("effect");
// Runs each of the eight for 400 blocks; filter on one argument to get the count of a single
// effect.
BENCHMARK (BM_DelayOrImage)->Name ("BM_DelayOrImageFixed")->DenseRange (0, 7)->ArgName ("effect")->Iterations (fixedBlocks);

// Reverbs, ambience, resonators and rotaries, one at a time (ns per stereo frame at 48 kHz):
// 0 Reverb, 1 Hall, 2 Plate, 3 Room, 4 Reverse, 5 Non-linear, 6 Early reflections, 7 Resonators,
// 8 Overheads, 9 VoRuda, 10 Chorus + reverb, 11 Rotary, 12 Rotary 2. The Fixed run of each is
// for callgrind (fixedBlocks blocks of blockFrames).
namespace
{
float resonatorPitch = 60.0f * 0.057762265f;
// Not const, as this one is an output: the effects receive its address as the place for a rotor
// position. Nothing here reads it back.
float rotorPosition = 0.0f;

// Maps the benchmark argument to a reverb, resonator or rotary effect with its settings. Arguments
// 0 to 11 have their own case and 12 takes the default, so the upper bound of the DenseRange has
// to match the number of cases.
std::unique_ptr<KFX> makeAmbience (int which)
{
    std::unique_ptr<KFX> fx;
    switch (which)
    {
        case 0: fx = configured<KFX_Reverb> ({ 0.5f, 0.0f, 0.6f, 0.3f, 0.7f }); break;
        case 1: fx = configured<KFX_HallRev> ({ 0.5f, 0.0f, 0.6f, 0.3f, 0.7f, 0.2f, 0.7f }); break;
        case 2: fx = configured<KFX_PlateRev> ({ 0.5f, 0.0f, 0.6f, 0.3f, 0.7f, 0.2f, 0.7f }); break;
        case 3: fx = configured<KFX_Tamsverb> ({ 0.5f, 0.0f, 0.6f, 0.3f, 0.5f, 0.2f, 0.7f, 0.8f, 0.5f }); break;
        case 4: fx = configured<KFX_ReverseVerb> ({ 0.5f, 0.0f, 0.5f, 0.6f, 0.7f, 0.5f }); break;
        case 5: fx = configured<KFX_NonLinRev> ({ 0.5f, 0.0f, 0.6f, 0.3f, 0.7f }); break;
        case 6: fx = configured<KFX_EarlyRef> ({ 0.5f, 0.0f, 0.6f, 0.3f, 0.7f }); break;
        case 7: fx = configured<KFX_Resonators> ({ 0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.3f, 0.5f, 0.7f, 0.8f }); break;
        case 8: fx = configured<KFX_Overheads> ({ 0.5f, 0.0f, 0.6f, 0.3f, 0.7f, 0.5f, 0.5f }); break;
        case 9: fx = configured<KFX_VoRuda> ({ 0.5f, 0.0f, 0.6f, 0.3f, 0.5f, 0.2f, 0.7f, 0.5f, 0.7f, 0.8f }); break;
        case 10: fx = configured<KFX_ChoRev> ({ 0.6f, 0.0f, 0.5f, 0.5f, 0.5f, 0.6f, 0.3f, 0.5f, 0.2f, 0.7f }); break;
        case 11: fx = configured<KFX_Rotary> ({ 0.7f, 0.0f, 1.0f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }); break;
        default: fx = configured<KFX_Rotary2> ({ 0.7f, 0.0f, 1.0f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f }); break;
    }
    // Input and output pointers are both connected before the first process call, for every effect
    // alike. The two variables are static, so the pointers hold for as long as the effect lives.
    fx->setModulationSource (&resonatorPitch);
    fx->setRotorPositionOutput (&rotorPosition);
    return fx;
}

// Follows the same steps as BM_DelayOrImage, with the effect kept across iterations: reverb tails
// build up over the run, and later blocks are processed with the tail of earlier ones still
// sounding.
void BM_Ambience (benchmark::State& state)
{
    auto fx = makeAmbience ((int) state.range (0));
    const auto source = signal();
    std::vector<float> buffer = source;
    for (auto _ : state)
    {
        // A fresh copy of the same input each time keeps the level steady; feeding the output back
        // in would let it grow or die away with the iteration count.
        buffer = source;
        char silent = 0;
        fx->process (buffer.data(), blockFrames, 0.0, &silent);
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/frame"] =
        benchmark::Counter ((double) state.iterations() * blockFrames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_Ambience)->DenseRange (0, 12)->ArgName ("effect");
// The fixed count includes the first blocks after construction, when the reverbs start from their
// initial state.
BENCHMARK (BM_Ambience)->Name ("BM_AmbienceFixed")->DenseRange (0, 12)->ArgName ("effect")->Iterations (fixedBlocks);

// Dynamics, distortions, amp simulators, utility and pitch, and the moving filters, each alone with
// typical sounding settings (a key held for the effects that follow the played note).
namespace
{
// Maps the benchmark argument to an insert effect. Two cases take their settings from
// benchsettings, so a change to those here would break the match with the other users of that
// namespace; the rest are set in place.
std::unique_ptr<KFX> makeInsert (int which)
{
    std::unique_ptr<KFX> fx;
    switch (which)
    {
        case 0: fx = configured<KFX_MultiBand> ({ 0.5f, 0.0f, 0.6f, 0.5f, 0.5f, 0.3f, 0.4f }); break;
        case 1: fx = configured<KFX_Punch> ({ 0.5f, 0.0f, 0.6f, 0.7f, 0.2f, 0.4f }); break;
        case 2: fx = configured<KFX_Maximizer> ({ 0.8f, 0.0f, 0.5f, 0.5f, 0.3f }); break;
        // Settings come from the shared header, as in case 7, and must not be replaced by a local
        // list.
        case 3: fx = benchsettings::distortion (benchRate); break;
        case 4: fx = configured<KFX_Overdrive> ({ 0.7f, 0.0f, 0.6f, 0.4f, 0.6f }); break;
        case 5: fx = configured<KFX_Degrade> ({ 0.7f, 0.0f, 0.4f, 0.6f, 0.5f, 0.0f }); break;
        case 6: fx = configured<KFX_AmpSim> ({ 0.8f, 0.0f, 0.3f, 0.6f, 0.5f, 0.7f, 1.0f }); break;
        case 7: fx = benchsettings::tubeDrive (benchRate); break;
        case 8: fx = configured<KFX_Waveshaper> ({ 0.7f, 0.0f, 0.5f, 0.5f, 0.6f }); break;
        case 9: fx = configured<KFX_Y7AmpSim> ({ 0.6f, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.4f, 0.5f, 0.6f, 0.5f, 0.5f, 1.0f }); break;
        case 10: fx = configured<KFX_Vol> ({ 0.7f }); break;
        case 11: fx = configured<KFX_Mod_L_R> ({ 0.6f, 0.0f, 1.0f, 0.5f, 0.6f, 0.5f }); break;
        case 12: fx = configured<KFX_Pitch> ({ 0.5f, 0.0f, 0.7f, 0.3f, 0.4f, 0.3f, 0.4f, 0.25f }); break;
        case 13: fx = configured<KFX_Detune> ({ 0.5f, 0.0f, 0.7f, 0.5f }); break;
        // The ninth value is written as a fraction of 4.9 and comes to about 0.816; multiplied by
        // 4.9 again it is 4.
        case 14: fx = configured<KFX_Filter> ({ 0.8f, 0.0f, 0.5f, 0.7f, 0.0f, 0.5f, 0.8f, 0.7f, 4.0f / 4.9f, 0.3f, 0.4f, 1.0f }); break;
        case 15: fx = configured<KFX_Wah> ({ 0.8f, 0.0f, 0.5f, 0.7f, 0.5f, 1.0f, 0.6f, 0.6f }); break;
        default: fx = configured<KFX_TalkBox> ({ 0.8f, 0.0f, 0.5f, 0.8f, 0.5f, 0.7f, 0.5f, 0.5f }); break;
    }
    fx->setModulationSource (&heldKey);
    // Applied once more because the two setSampleRate calls inside configured ran before the
    // modulation source was known.
    fx->setSampleRate (benchRate);
    return fx;
}

// The silent flag and the input are renewed for each block, while the effect itself keeps its
// state, so envelopes and filters settle during the run.
void BM_Insert (benchmark::State& state)
{
    auto fx = makeInsert ((int) state.range (0));
    const auto source = signal();
    std::vector<float> buffer = source;
    for (auto _ : state)
    {
        buffer = source;
        char silent = 0;
        fx->process (buffer.data(), blockFrames, 0.0, &silent);
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/frame"] =
        benchmark::Counter ((double) state.iterations() * blockFrames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// 0 MultiBand, 1 Punch, 2 Maximizer, 3 Distort, 4 Overdrive, 5 Degrade, 6 AmpSim, 7 TubeDrive,
// 8 Waveshaper, 9 Y7AmpSim (Amp-Cab), 10 Vol, 11 Mod_L_R (vocoder), 12 Pitch, 13 Detune, 14 Filter,
// 15 Wah, 16 TalkBox.
BENCHMARK (BM_Insert)->DenseRange (0, 16)->ArgName ("effect");
// Seventeen runs of 400 blocks each, with the same numbering as the timed registration above it.
BENCHMARK (BM_Insert)->Name ("BM_InsertFixed")->DenseRange (0, 16)->ArgName ("effect")->Iterations (fixedBlocks);

// Choruses, flangers, phasers, the scanner vibrato and the pumper, one at a time, with the beat
// position running at 120 bpm: 0 Chorus, 1 Quad chorus, 2 Space chorus, 3 Ensemble, 4 Flanger,
// 5 Step flanger (synced), 6 Phaser, 7 Deep phaser, 8 Bi-phaser, 9 Scanner vibrato (C3), 10 Pumper.
namespace
{
// Returns the effect straight from configured: unlike the makers above, it sets no modulation
// source, and the beat position comes from the caller with each process call.
std::unique_ptr<KFX> makeModulation (int which)
{
    switch (which)
    {
        case 0: return configured<KFX_Chorus> ({ 0.5f, 0.0f, 0.5f, 0.6f, 0.3f });
        case 1: return configured<KFX_QuadChorus> ({ 0.5f, 0.0f, 0.5f, 0.6f, 0.3f, 0.4f, 0.5f });
        case 2: return configured<KFX_SpaceChorus> ({ 0.5f, 0.0f, 0.5f, 0.6f, 0.3f, 0.4f });
        case 3: return configured<KFX_Ensemble> ({ 0.5f, 0.0f, 0.5f, 0.6f, 0.5f, 0.7f });
        case 4: return configured<KFX_Flanger> ({ 0.5f, 0.0f, 0.5f, 0.5f, 0.7f, 0.5f });
        // The second setting is 1 here and 0 in the other cases; it belongs to the synced mode,
        // for which the caller has to advance the beat.
        case 5: return configured<KFX_StepFlange> ({ 0.5f, 1.0f, 0.5f, 0.5f, 0.7f, 0.5f, 0.5f, 0.5f });
        case 6: return configured<KFX_Phaser> ({ 0.5f, 0.0f, 0.5f, 0.5f, 0.6f, 0.5f, 0.5f });
        case 7: return configured<KFX_DeepPhaser> ({ 0.5f, 0.0f, 0.5f, 0.5f, 0.6f, 0.5f, 0.3f, 0.2f });
        case 8: return configured<KFX_BiPhaser> ({ 0.5f, 0.0f, 0.5f, 0.5f, 0.6f, 0.5f, 0.5f });
        case 9: return configured<KFX_ScannerVib> ({ 1.0f, 0.0f, 0.5f, 0.5f, 0.3f, 0.5f });
        default: return configured<FX_Pumper> ({ 0.7f, 0.0f, 0.5f, 0.5f, 0.3f, 0.5f, 0.5f });
    }
}

void BM_Modulation (benchmark::State& state)
{
    auto fx = makeModulation ((int) state.range (0));
    const auto source = signal();
    std::vector<float> buffer = source;
    double beat = 0.0;
    for (auto _ : state)
    {
        buffer = source;
        char silent = 0;
        fx->process (buffer.data(), blockFrames, beat, &silent);
        // Advances by the length of the block just processed, about 0.0107 beats. With a constant
        // position, an effect locked to the beat would stay at one point of its cycle and only
        // that point would be timed.
        beat += blockFrames * 2.0 / benchRate;
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/frame"] =
        benchmark::Counter ((double) state.iterations() * blockFrames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every catalogue index built through the factory with mid settings, timed alone; prints the ten
// slowest (ns per stereo frame at 48 kHz).
void BM_CatalogueSlowest (benchmark::State& state)
{
    // Declared outside the loops so that it outlives every effect that is given its address.
    const float pitch = 60.0f * 0.057762265f;
    const auto source = signal();
    std::vector<std::pair<double, unsigned>> times;
    for (auto _ : state)
    {
        // Keeps only the figures of the latest pass, should the benchmark run more than one
        // iteration; otherwise an effect would appear several times in the list.
        times.clear();
        for (unsigned index = 0; index <= EffectIndex::last; ++index)
        {
            // The factory may return null for an index, which is skipped and gets no entry. The
            // smart pointer takes ownership, so each effect is destroyed before the next one is
            // built.
            std::unique_ptr<KFX> fx (createEffect (index, nullptr, 0));
            if (fx == nullptr)
                continue;
            float rotor = 0.0f;
            fx->setRotorPositionOutput (&rotor);
            // Tempo, modulation source and rate are in place before the parameters are set and
            // before the clock starts.
            fx->setTempo (120.0f, 2.0f / benchRate);
            fx->setModulationSource (&pitch);
            fx->setSampleRate (benchRate);
            // One value for all parameters suits every effect without knowing its layout, but the
            // figures are then not comparable with those of the tuned settings above.
            for (int i = 0; i < KFX::numParameters; ++i)
                fx->setParameter (i, 0.6f);
            std::vector<float> buffer = source;
            double beat = 0.0;
            // Timed by hand, because the library measures only the whole iteration and this loop
            // needs a figure for each effect.
            const auto start = std::chrono::steady_clock::now();
            for (int block = 0; block < fixedBlocks; ++block)
            {
                buffer = source;
                char silent = 0;
                fx->process (buffer.data(), blockFrames, beat, &silent);
                beat += blockFrames * 2.0 / benchRate;
                benchmark::DoNotOptimize (buffer.data());
            }
            const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
            // Divides by 400 * 256 = 102400 frames: 20.48 ms in total would be 200 ns per frame.
            // The index goes along so that the entry can still be named after sorting.
            times.emplace_back (ns / (fixedBlocks * blockFrames), index);
        }
    }
    // Descending by time, so the first ten entries are the slowest.
    std::sort (times.begin(), times.end(), [] (auto& a, auto& b) { return a.first > b.first; });
    std::printf ("Ten slowest catalogue entries (ns per stereo frame at 48 kHz):\n");
    // The first condition covers a catalogue that yields fewer than ten effects.
    for (size_t i = 0; i < times.size() && i < 10; ++i)
    {
        char name[64] = {};
        createEffect (times[i].second, name, 0);
        platform::printText (stdout, "  %3u %-20s %8.1f\n", times[i].second, name, times[i].first);
    }
}
} // namespace

BENCHMARK (BM_Modulation)->DenseRange (0, 10)->ArgName ("effect");
BENCHMARK (BM_Modulation)->Name ("BM_ModulationFixed")->DenseRange (0, 10)->ArgName ("effect")->Iterations (fixedBlocks);
// One iteration is enough, as it already runs 400 blocks of every entry, and it keeps the library
// from calling the function again to find a count, which would print the list repeatedly.
BENCHMARK (BM_CatalogueSlowest)->Iterations (1);
