// Sample voices: nanoseconds per voice-sample for 96 looped voices with the filter on at 48 kHz,
// and the real-time factor (seconds of audio rendered per second of processing).

#include "tools/bench/VoiceBenchScene.h"

#include <benchmark/benchmark.h>

namespace
{
void voices (benchmark::State& state)
{
    VoiceBenchScene scene (state.range (0) != 0);
    for (auto _ : state)
    {
        scene.renderBlock();
        benchmark::DoNotOptimize (scene.buffer.data());
        benchmark::ClobberMemory();
    }
    const double voiceSamples = (double) state.iterations() * VoiceBenchScene::numVoices * VoiceBenchScene::blockSize;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter (voiceSamples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double audioSeconds = (double) state.iterations() * VoiceBenchScene::blockSize / VoiceBenchScene::rate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

// 0: 16-bit mono, full filter (render code 17); 1: delta-coded stereo, four-pole (code 19).
BENCHMARK (voices)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
