// The frame loop's own cost: 1,000 objects with one trivial component each,
// stepped for 10,000 frames. Also checks that steady-state frames allocate
// nothing on the heap.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/engine.h"
#include "platform/headless/headless.h"

namespace {
std::atomic<long long> g_allocations{0};
}

// Counting allocations means replacing the global new and delete with malloc
// and free, which GCC takes for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

class Spinner : public engine::Behaviour<Spinner> {
  public:
    float angle = 0;
    void Update() override { angle += 90.f * deltaTime(); }
};

void BM_ThousandObjects(benchmark::State& state) {
    engine::Log::Quiet(true);
    engine::Engine e(headless::MakePlatform());
    for (int i = 0; i < 1000; ++i) e.CreateObject("o" + std::to_string(i))->AddComponent<Spinner>();
    for (int i = 0; i < 10; ++i) e.Step(1.f / 60.f);  // start everything
    long long frames = 0;
    long long allocsBefore = g_allocations.load();
    for (auto _ : state) {
        for (int f = 0; f < 10000; ++f) e.Step(1.f / 60.f);
        frames += 10000;
    }
    long long allocs = g_allocations.load() - allocsBefore;
    state.counters["ns_per_object_frame"] = benchmark::Counter(
        double(frames) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_allocs_per_frame"] = double(allocs) / double(frames);
}
BENCHMARK(BM_ThousandObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
