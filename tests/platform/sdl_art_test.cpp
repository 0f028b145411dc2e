// Art made ahead, while the window opens, and taken by the SDL renderer.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "content/art.h"
#include "content/scenes.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "support/temp_dir.h"

using engine::Color;
using engine::Vec2;
using engine::Vec3;

namespace {

// An engine drawing into a software surface of its own, for the prefetch tests.
struct SurfaceEngine {
    SDL_Surface* surface = nullptr;
    sdl::Renderer* renderer = nullptr;
    headless::Handles handles{};
    std::unique_ptr<engine::Engine> engine;

    SurfaceEngine(int w, int h, const std::string& cacheDir = "") {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return;
        engine::Platform p = headless::MakePlatform(&handles);
        auto r = std::make_unique<sdl::Renderer>(SDL_CreateSoftwareRenderer(surface));
        renderer = r.get();
        if (!cacheDir.empty()) renderer->SetArtCacheDir(cacheDir);
        p.renderer = std::move(r);
        engine = std::make_unique<engine::Engine>(std::move(p));
    }
    ~SurfaceEngine() {
        engine.reset();
        if (surface) SDL_FreeSurface(surface);
    }
};

// Art made while the window opens is what the first frame draws; a guess at
// a size no renderer wants, or art it does not show, is not kept in the cache
// folder.
TEST(SdlArtPrefetch, TheRendererTakesPrefetchedArtAndOnlyThatIsKept) {
    testing_support::TempDir dir;
    content::RegisterArt();
    sdl::PrefetchArt(36, dir.path(), {{"crate_2"}, {"barrel_2"}});  // a 360-high view
    {
        SurfaceEngine s(640, 360, dir.path());
        ASSERT_TRUE(s.engine);
        engine::Engine& e = *s.engine;
        sdl::Renderer* r = s.renderer;
        e.CreateObject("MainCamera")->AddComponent<engine::Camera>();
        e.CreateObject("crate")->AddComponent<engine::SpriteRenderer>()->sprite =
            engine::Sprites().Get("crate_2");
        e.Step(1.f / 60);
        EXPECT_EQ(r->ArtSize("crate_2").x, 36);
        EXPECT_EQ(r->artPrefetched(), 1);
        EXPECT_EQ(r->artRasterised(), 0);
    }
    std::vector<std::string> kept;
    for (const std::string& n : dir.Names())
        if (n.ends_with(".png")) kept.push_back(n);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with("crate_2-")) << kept[0];
}

// The title's first frame shows the maker's logo on black: it draws the logo
// made while the window opened and waits for nothing else.
TEST(SdlArtPrefetch, TheTitlesFirstFrameTakesThePrefetchedLogoAndMakesNothingElse) {
    content::RegisterArt();
    std::vector<sdl::PrefetchItem> first;
    for (const content::FirstViewSprite& s : content::FirstViewSprites("Start", 720))
        first.push_back({s.sprite, s.pixels});
    sdl::PrefetchArt(72, "", first);  // no cache folder: what is left at the end is not made
    {
        SurfaceEngine s(1280, 720);
        ASSERT_TRUE(s.engine);
        engine::Engine& e = *s.engine;
        sdl::Renderer* r = s.renderer;
        content::RegisterScenes(e);
        ASSERT_TRUE(e.LoadSceneNow("Start"));
        e.Step(1.f / 60);
        EXPECT_EQ(r->artPrefetched(), 1);
        EXPECT_EQ(r->artRasterised() + r->artLoaded(), 0) << "the rest lies under the black";
        EXPECT_EQ(r->ArtSize(engine::Sprites().Get(content::kIntroLogo)->texture).x, 300);
    }
}

}  // namespace
