// The game logic's cost per frame: a 100-birds play keeps 10 birds alive, a
// stress layout keeps 100; and how many simulated seconds a headless autoplay
// play of 100 birds runs per wall-clock second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "content/art.h"
#include "content/scenes.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "model/GamePrefs.h"
#include "platform/headless/headless.h"

namespace {

constexpr float kStep = 1.f / 60.f;
// About 16.7 million ns, one frame at 60 Hz; a frame of 167,000 ns is a share of 0.01.
constexpr double kFrameBudgetNs = 1e9 / 60.0;

// The seed, mode and difficulty are set before the scene loads, so its objects start with them
// already in place.
std::unique_ptr<engine::Engine> NewPlay(GameMode mode, uint64_t seed) {
    engine::Log::Quiet(true);
    auto e = std::make_unique<engine::Engine>(headless::MakePlatform());
    e->random().Seed(seed);
    content::RegisterArt();
    content::RegisterScenes(*e);
    GamePrefs::SetGameMode(mode);
    GamePrefs::SetDiffcult(DifficultMode::NORMAL);
    e->LoadSceneNow("Game");
    return e;
}

// A borrowed pointer: GM_Game's `bm` keeps ownership, so it must not outlive the engine.
BirdsManager* Director(engine::Engine& e) {
    return e.Find("_GM")->GetComponent<GM_Game>()->bm.get();
}

void RunWithLiveBirds(benchmark::State& state, int onScreen) {
    auto e = NewPlay(GameMode::BBIRDS_100, 1);
    // Past the dog's walk-in: the birds are out.
    for (int i = 0; i < 11 * 60; ++i) e->Step(kStep);
    BirdsManager* bm = Director(*e);
    bm->birdOnScreen = onScreen;
    bm->birdCount = 1 << 30;  // never run out while measuring
    // Two simulated seconds for the number of birds to adjust before the clock starts.
    for (int i = 0; i < 120; ++i) e->Step(kStep);
    long long frames = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        e->Step(kStep);
        ++frames;
    }
    // The loop is timed as a whole and divided by its frames, so reading the clock costs next to
    // nothing per frame.
    double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        frames;
    // Read after the run, to show how many birds were really alive against the number asked for.
    state.counters["live_birds"] = bm->AliveCount();
    state.counters["ns_per_frame"] = ns;
    state.counters["share_of_16.7ms"] = ns / kFrameBudgetNs;
}

void BM_FrameWith10Birds(benchmark::State& state) {
    RunWithLiveBirds(state, 10);
}
void BM_FrameWith100Birds(benchmark::State& state) {
    RunWithLiveBirds(state, 100);
}
BENCHMARK(BM_FrameWith10Birds)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FrameWith100Birds)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_HeadlessAutoplay100Birds(benchmark::State& state) {
    double simulated = 0, wall = 0;
    uint64_t seed = 1;
    for (auto _ : state) {
        // Three iterations play seeds 1, 2 and 3, so the figure doesn't rest on one play.
        auto e = NewPlay(GameMode::BBIRDS_100, seed++);
        engine::Object* ap = e->CreateObject("AutoPlayer");
        ap->AddComponent<AutoPlayer>();
        // Starts after the scene is loaded, so the counter leaves setup out, though the
        // benchmark's own time includes it.
        auto start = std::chrono::steady_clock::now();
        GM_Game* gm = e->Find("_GM")->GetComponent<GM_Game>();
        long long frames = 0;
        // Stops at 108,000 frames, 30 simulated minutes, if the game hasn't ended.
        while (!gm->isGameEnd && frames < 60LL * 60 * 30) {
            e->Step(kStep);
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        simulated += frames * double(kStep);
    }
    // Total over total, so a long play weighs more than a short one.
    state.counters["simulated_s_per_wall_s"] = simulated / wall;
}
BENCHMARK(BM_HeadlessAutoplay100Birds)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
