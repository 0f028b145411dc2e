// How much the real scenes shade per frame: the SDL renderer draws the play
// of the built-in player, and the title with its panning landscape, through
// OpenGL on SDL's offscreen driver at 1280x720, drawing whole frames (with
// and without what opaque art hides) and then only what changed, and counts
// the pixels its quads cover (in screens: 1 means each pixel once; the copy
// of each frame to the window is not counted) and how many world sprites it
// was handed. A moving landscape should come close to one screen a frame.
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "content/art.h"
#include "content/scenes.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/Dictionaries.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "scores/GamePrefs.h"

namespace {

bool Play(bool damage, bool skipHidden, GameMode mode, const char* scene = "Game",
          bool backdrop = true) {
    SDL_Window* window = SDL_CreateWindow("overdraw", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!r) {
        std::fprintf(stderr, "bench_overdraw: no OpenGL renderer offscreen: %s\n", SDL_GetError());
        return false;
    }
    sdl::RendererOptions o;
    o.damage = damage;
    o.skipHidden = skipHidden;
    o.backdrop = backdrop;
    engine::Platform p = headless::MakePlatform();
    auto renderer = std::make_unique<sdl::Renderer>(r, o);
    sdl::Renderer* raw = renderer.get();
    p.renderer = std::move(renderer);
    {
        engine::Engine e(std::move(p));
        e.random().Seed(7);
        content::RegisterScenes(e);
        GamePrefs::SetGameMode(mode);
        engine::Object* player = e.CreateObject("AutoPlayer");
        player->AddComponent<AutoPlayer>();
        e.DontDestroyOnLoad(player);
        e.LoadSceneNow(scene);
        double shaded = 0, worst = 0, sprites = 0;
        const bool title = std::string(scene) != "Game";
        // The title: from when the logo has gone, while the camera glides.
        if (title)
            for (int i = 0; i < 60 * 4; ++i) e.Step(1.f / 60.f);
        const int frames = title ? 60 * 5 : 60 * 30;
        for (int i = 0; i < frames; ++i) {
            e.Step(1.f / 60.f);
            shaded += raw->overdraw();
            worst = std::max(worst, raw->overdraw());
            sprites += double(e.drawList().world.size());
        }
        std::printf(
            "  %-16s %-13s %-13s %-12s mean %.2f screens, worst %.2f; %.0f world sprites "
            "submitted; %lld "
            "of %d "
            "frames drawn in part\n",
            title ? scene : NameOf(mode).c_str(), damage ? "what changed" : "whole frames",
            skipHidden ? "hidden left" : "hidden drawn", backdrop ? "backdrop" : "no backdrop",
            shaded / frames, worst, sprites / frames, raw->partialFrames(), frames);
        e.platform().renderer.reset();
    }
    SDL_DestroyWindow(window);
    return true;
}

}  // namespace

int main() {
    engine::Log::Quiet(true);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_overdraw: no offscreen video: %s\n", SDL_GetError());
        return 1;
    }
    content::RegisterArt();
    std::printf("Shaded area per frame at 1280x720: 30 s of play, 5 s of the title:\n");
    bool ok = true;
    ok = Play(true, true, GameMode::WAVES, "Start", false) && ok;
    for (auto [damage, hide] : {std::pair{false, false}, {false, true}, {true, true}})
        ok = Play(damage, hide, GameMode::WAVES, "Start") && ok;
    ok = Play(true, true, GameMode::WAVES, "Game", false) && ok;
    for (GameMode mode : {GameMode::WAVES, GameMode::BBIRDS_100})
        for (auto [damage, hide] : {std::pair{false, false}, {false, true}, {true, true}})
            ok = Play(damage, hide, mode) && ok;
    SDL_Quit();
    return ok ? 0 : 1;
}
