// How much the real Game scene shades per frame: the SDL renderer draws the
// play of the built-in player into a 1280x720 software surface, and counts the
// pixels its quads cover (in screens: 1 means each pixel once) and how many
// world sprites it was handed.
#include <SDL.h>

#include <cstdio>

#include "content/art.h"
#include "content/scenes.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "scores/GamePrefs.h"

int main() {
    engine::Log::Quiet(true);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!r) {
        std::fprintf(stderr, "bench_overdraw: no software renderer: %s\n", SDL_GetError());
        return 1;
    }
    engine::Platform p = headless::MakePlatform();
    auto renderer = std::make_unique<sdl::Renderer>(r);
    sdl::Renderer* raw = renderer.get();
    p.renderer = std::move(renderer);
    engine::Engine e(std::move(p));
    e.random().Seed(7);
    content::RegisterArt();
    content::RegisterScenes(e);
    GamePrefs::SetGameMode(GameMode::BBIRDS_100);
    engine::Object* player = e.CreateObject("AutoPlayer");
    player->AddComponent<AutoPlayer>();
    e.DontDestroyOnLoad(player);
    e.LoadSceneNow("Game");
    double shaded = 0, worst = 0, sprites = 0;
    const int frames = 60 * 12;
    for (int i = 0; i < frames; ++i) {
        e.Step(1.f / 60.f);
        shaded += raw->overdraw();
        worst = std::max(worst, raw->overdraw());
        sprites += double(e.drawList().world.size());
    }
    std::printf("Shaded area per frame, Game scene at 1280x720, 12 s of play: mean %.2f screens, worst %.2f; "
                "%.0f world sprites submitted per frame\n",
                shaded / frames, worst, sprites / frames);
    e.platform().renderer.reset();
    SDL_FreeSurface(surface);
    return 0;
}
