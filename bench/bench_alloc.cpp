// Heap calls per frame of the real Game scene, headless, in every mode: a
// counting allocator wraps operator new, and the built-in player shoots as a
// person would. Steady frames should not touch the heap at all.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "content/art.h"
#include "content/scenes.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/GM_Game.h"
#include "model/GamePrefs.h"
#include "platform/headless/headless.h"

namespace {
std::atomic<long long> gHeapCalls{0};
}  // namespace

void* operator new(std::size_t n) {
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void* operator new(std::size_t n, std::align_val_t a) {
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    std::size_t al = std::max(sizeof(void*), std::size_t(a));
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

constexpr float kStep = 1.f / 60.f;
constexpr long long kFrameCap = 60LL * 60 * 10;

struct Figures {
    long long frames = 0, quiet = 0, calls = 0, worst = 0;
};

Figures Play(GameMode mode, uint64_t seed) {
    engine::Log::Quiet(true);
    engine::Engine e(headless::MakePlatform());
    e.random().Seed(seed);
    content::RegisterArt();
    content::RegisterScenes(e);
    GamePrefs::SetGameMode(mode);
    GamePrefs::SetDiffcult(DifficultMode::NORMAL);
    engine::Object* player = e.CreateObject("AutoPlayer");
    player->AddComponent<AutoPlayer>()->maxWaves = 4;
    e.DontDestroyOnLoad(player);
    e.LoadSceneNow("Game");
    auto* gm = e.FindComponent<GM_Game>("_GM");
    Figures f;
    // The first frames start the scene's objects; they are not steady frames.
    for (int i = 0; i < 2; ++i) e.Step(kStep);
    while (gm && !gm->isGameEnd && f.frames < kFrameCap) {
        long long before = gHeapCalls.load(std::memory_order_relaxed);
        e.Step(kStep);
        long long n = gHeapCalls.load(std::memory_order_relaxed) - before;
        ++f.frames;
        f.calls += n;
        f.quiet += n == 0;
        f.worst = std::max(f.worst, n);
    }
    return f;
}

}  // namespace

int main() {
    std::printf(
        "Heap calls per frame, real Game scene, headless autoplay (goal: 0 calls in >= 99%% of "
        "frames)\n");
    bool allMet = true;
    for (GameMode mode : {GameMode::WAVES, GameMode::BBIRDS_100, GameMode::TIME_FOR_BIRDS,
                          GameMode::PASSING_TIME}) {
        Figures f = Play(mode, 7);
        double quiet = f.frames ? 100.0 * double(f.quiet) / double(f.frames) : 0;
        bool met = quiet >= 99.0;
        allMet = allMet && met;
        std::printf(
            "%-16s frames %6lld  without heap calls %6.2f %%  mean %7.3f  worst %5lld  goal >= 99 "
            "%%  %s\n",
            NameOf(mode).c_str(), f.frames, quiet,
            f.frames ? double(f.calls) / double(f.frames) : 0.0, f.worst, met ? "met" : "NOT MET");
    }
    return 0;
}
