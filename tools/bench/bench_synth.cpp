// Generator voices: nanoseconds per voice-sample of one voice of each renderer at 48 kHz.

#include "tools/bench/SynthBenchScene.h"

#include <benchmark/benchmark.h>

namespace
{
// The argument picks the renderer, and one scene renders block after block, so its setup stays
// outside the timed loop.
void generatorVoice (benchmark::State& state)
{
    SynthBenchScene scene ((int) state.range (0));
    state.SetLabel (SynthBenchScene::name ((int) state.range (0)));
    for (auto _ : state)
    {
        scene.renderBlock();
        benchmark::DoNotOptimize (scene.buffer.data());
        benchmark::ClobberMemory();
    }
    const double voiceSamples = (double) state.iterations() * SynthBenchScene::blockSize;
    // Inverting the rate gives time per unit: a million voice-samples in 0.02 s are 0.001 / 0.02 =
    // 0.05, inverted 20 ns.
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter (voiceSamples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (generatorVoice)->DenseRange (0, SynthBenchScene::numKinds - 1)->Unit (benchmark::kMicrosecond);
