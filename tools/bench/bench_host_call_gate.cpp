// Nanoseconds per host call through its instance's gate (core::HostCallGate: a call counted in and
// out, nothing else), before any close was handed to the gate's thread in this process and after
// two were: one that has run, one whose call is still stalled inside. Each benchmark thread calls
// an instance of its own, as a host's threads do with the instances of a session; away from a
// close no instance's call should cost another anything.

#include "core/HostCallGate.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using core::HostCallGate;

// An instance's gate per benchmark thread, on a cache line of its own.
struct alignas (64) Instance
{
    HostCallGate gate;
};

constexpr int maxThreads = 8;

Instance* instanceFor (int thread)
{
    static std::vector<Instance> instances (maxThreads);
    return &instances[(size_t) thread];
}

void hostCalls (benchmark::State& state, HostCallGate::Caller caller)
{
    auto& gate = instanceFor (state.thread_index())->gate;

    for (auto _ : state)
    {
        const HostCallGate::Call call (gate, caller);
        benchmark::DoNotOptimize (call.admitted());
    }
}

// A close handed to the gate's thread and run, and one left waiting for a call that never
// returns (its thread sleeps until the process ends): what a host that once stalled leaves behind.
void handOverTwoCloses()
{
    struct HeldCall
    {
        Instance* instance = new Instance;
        std::atomic<bool> inside { false }, release { false };
    };

    static const bool handedOver = []
    {
        // Never freed: the second call stays inside until the process ends.
        HeldCall* const held[] = { new HeldCall, new HeldCall };

        for (auto* const h : held)
        {
            std::thread (
                [h]
                {
                    const HostCallGate::Call call (h->instance->gate, HostCallGate::Caller::audio);
                    h->inside = true;
                    while (! h->release.load())
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                })
                .detach();
            while (! h->inside.load())
                std::this_thread::yield();
            benchmark::DoNotOptimize (h->instance->gate.close ([i = h->instance] { delete i; }, false));
        }

        held[0]->release = true;
        return true;
    }();
    benchmark::DoNotOptimize (handedOver);
}

void BM_HostCallBeforeAnyCloseHandedOver (benchmark::State& state)
{
    hostCalls (state, state.range (0) == 0 ? HostCallGate::Caller::control : HostCallGate::Caller::audio);
}

void BM_HostCallAfterClosesHandedOver (benchmark::State& state)
{
    if (state.thread_index() == 0)
        handOverTwoCloses();
    hostCalls (state, state.range (0) == 0 ? HostCallGate::Caller::control : HostCallGate::Caller::audio);
}
} // namespace

// Registered in this order: the first runs before anything was handed over in this process.
// Argument 0: a control thread's call (kept on its thread's record), 1: the audio thread's.
BENCHMARK (BM_HostCallBeforeAnyCloseHandedOver)->Arg (0)->Arg (1)->Threads (1)->Threads (4)->UseRealTime();
BENCHMARK (BM_HostCallAfterClosesHandedOver)->Arg (0)->Arg (1)->Threads (1)->Threads (4)->UseRealTime();
