// Heap calls per frame of the real Game scene in every mode, headless and
// drawn by the SDL renderer (OpenGL on SDL's offscreen driver, 1280x720): a
// counting allocator wraps operator new, and the built-in player shoots as a
// person would. Steady frames should not touch the heap at all.
#include <SDL.h>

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
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "scores/GamePrefs.h"

namespace {
// Only the total matters and no other data is published through it, so the operators and the
// readers below use relaxed order.
std::atomic<long long> gHeapCalls{0};
}  // namespace

// Replacing the global operator makes allocations from the engine and the standard library count
// too. Direct malloc calls, such as a C library makes, don't pass through here.
void* operator new(std::size_t n) {
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like running out of memory, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    // Forwards to the single form, which does the counting, so an array counts once.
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
    // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at 64 become
    // (100 + 63) / 64 * 64 = 128.
    std::size_t al = std::max(sizeof(void*), std::size_t(a));
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
// Memory from malloc and from aligned_alloc both go back through free, so the sized and aligned
// forms below need nothing more.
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
// 36,000 frames, ten simulated minutes: the end of a play that doesn't finish by itself.
constexpr long long kFrameCap = 60LL * 60 * 10;

// `quiet` counts frames without a heap call and `worst` is the most calls in one frame.
struct Figures {
    long long frames = 0, quiet = 0, calls = 0, worst = 0;
};

// `window`: drawn by the SDL renderer into it; null: headless.
Figures Play(GameMode mode, uint64_t seed, SDL_Window* window) {
    engine::Log::Quiet(true);
    engine::Platform platform = headless::MakePlatform();
    if (window) {
        SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        // All-zero figures make main print NOT MET for the mode, so a missing renderer can't pass
        // as a quiet one.
        if (!r) return {};
        platform.renderer = std::make_unique<sdl::Renderer>(r);
    }
    engine::Engine e(std::move(platform));
    e.random().Seed(seed);
    content::RegisterArt();
    content::RegisterScenes(e);
    GamePrefs::SetGameMode(mode);
    GamePrefs::SetDiffcult(DifficultMode::NORMAL);
    engine::Object* player = e.CreateObject("AutoPlayer");
    player->AddComponent<AutoPlayer>()->maxWaves = 4;
    // The player is made before the scene loads, so it has to be marked to outlive the load.
    e.DontDestroyOnLoad(player);
    e.LoadSceneNow("Game");
    auto* gm = e.FindComponent<GM_Game>("_GM");
    Figures f;
    // The first frames start the scene's objects; they are not steady frames.
    for (int i = 0; i < 2; ++i) e.Step(kStep);
    // Without a GM_Game the loop doesn't run and the frame count stays 0.
    while (gm && !gm->isGameEnd && f.frames < kFrameCap) {
        long long before = gHeapCalls.load(std::memory_order_relaxed);
        e.Step(kStep);
        // Reading the counter right before and after Step keeps the setup and this loop's own work
        // out of the figure.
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
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_Window* window = SDL_Init(SDL_INIT_VIDEO) == 0
                             ? SDL_CreateWindow("alloc", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN)
                             : nullptr;
    if (!window) std::fprintf(stderr, "bench_alloc: no offscreen window: %s\n", SDL_GetError());
    std::printf(
        "Heap calls per frame, real Game scene, autoplay (goal: 0 calls in >= 99%% of "
        "frames)\n");
    bool allMet = true;
    for (SDL_Window* drawn : {static_cast<SDL_Window*>(nullptr), window}) {
        std::printf("%s:\n", drawn ? "drawn by the SDL renderer" : "headless");
        for (GameMode mode : {GameMode::WAVES, GameMode::BBIRDS_100, GameMode::TIME_FOR_BIRDS,
                              GameMode::PASSING_TIME}) {
            Figures f = Play(mode, 7, drawn);
            // No frames gives 0 %, which misses the goal; 3,564 quiet frames of 3,600 give exactly
            // 99 % and meet it.
            double quiet = f.frames ? 100.0 * double(f.quiet) / double(f.frames) : 0;
            bool met = quiet >= 99.0;
            allMet = allMet && met;
            std::printf(
                "  %-16s frames %6lld  without heap calls %6.2f %%  mean %7.3f  worst %5lld  goal "
                ">= 99 %%  %s\n",
                NameOf(mode).c_str(), f.frames, quiet,
                f.frames ? double(f.calls) / double(f.frames) : 0.0, f.worst,
                met ? "met" : "NOT MET");
        }
        // With no window the second entry is null as well, and would only repeat the headless
        // pass.
        if (!window) break;
    }
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    // The exit code lets a script check the goal: one missed mode in either pass makes it 1.
    return allMet ? 0 : 1;
}
