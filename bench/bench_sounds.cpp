// What making the sounds costs: all of it in one go, as a test or the
// desktop's worker does, and cut into steps as a browser page does it a few
// milliseconds a frame, where the longest step is what a frame may overrun
// its budget by.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "content/sounds.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetSeconds = 0.004;  // as the browser's frame loop gives

void BM_AllSoundsAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        content::SoundBank bank = content::SynthesiseSounds();
        engine::AudioClip menu = content::SynthesiseMusic("MENU"),
                          game = content::SynthesiseMusic("GAME");
        benchmark::DoNotOptimize(bank.shot);
        benchmark::DoNotOptimize(menu);
        benchmark::DoNotOptimize(game);
    }
}
BENCHMARK(BM_AllSoundsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

// One part of the sounds step by step: how many steps, the longest, and the
// frames it takes at the browser's budget of 4 ms a frame, which the longest
// step should stay well under.
void RunInSteps(benchmark::State& state,
                const std::function<std::unique_ptr<content::SoundWork>()>& make) {
    double longest = 0, total = 0;
    long steps = 0, frames = 0;
    for (auto _ : state) {
        std::unique_ptr<content::SoundWork> work = make();
        steps = 0;
        frames = 0;
        double frame = 0;
        while (!work->Done()) {
            const Clock::time_point before = Clock::now();
            work->Step();
            const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
            longest = std::max(longest, seconds);
            total += seconds;
            ++steps;
            frame += seconds;
            if (frame >= kBudgetSeconds) ++frames, frame = 0;
        }
        if (frame > 0) ++frames;
    }
    state.counters["steps"] = double(steps);
    state.counters["longest_step_ms"] = longest * 1000;
    state.counters["frames_at_4ms"] = double(frames);
    state.counters["budget_ms"] = kBudgetSeconds * 1000;
    state.counters["total_ms"] = total * 1000 / double(state.iterations());
}

void BM_EffectsInSteps(benchmark::State& state) {
    RunInSteps(state, [] { return std::make_unique<content::BankWork>(); });
}
void BM_MenuTrackInSteps(benchmark::State& state) {
    RunInSteps(state, [] { return content::MakeTrack("MENU"); });
}
void BM_GameTrackInSteps(benchmark::State& state) {
    RunInSteps(state, [] { return content::MakeTrack("GAME"); });
}
BENCHMARK(BM_EffectsInSteps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MenuTrackInSteps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GameTrackInSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
