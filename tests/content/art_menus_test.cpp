// The menus' art: every sprite registered over its own SVG, shaped like it,
// drawn only with what the loader draws, and with something to see.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <regex>

#include "content/art.h"
#include "content/content.h"
#include "render/alpha_scan.h"
#include "render/art_cache.h"
#include "support/harness.h"

namespace {

std::string Art(const std::string& id) {
    auto it = content::EmbeddedArt().find(id);
    return it == content::EmbeddedArt().end() ? std::string() : std::string(it->second);
}

// Share of pixels that are mostly opaque, from a small rendering.
float Coverage(const std::string& svg, int w, int h) {
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), int(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) return 0;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return 0;
    int visible = 0;
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y) {
        const auto* row = static_cast<const unsigned char*>(c->pixels) + size_t(y) * c->pitch;
        for (int x = 0; x < c->w; ++x) visible += row[x * 4 + 3] > 128;
    }
    SDL_UnlockSurface(c);
    float share = float(visible) / float(c->w * c->h);
    SDL_FreeSurface(c);
    return share;
}

class MenuArt : public testing_support::EngineTest {
  protected:
    void SetUp() override { content::RegisterArt(); }
};

TEST_F(MenuArt, EverySpriteHasItsOwnArtOfItsShape) {
    ASSERT_FALSE(content::MenuArtNames().empty());
    const std::regex viewBox(R"re(viewBox="0 0 ([0-9.]+) ([0-9.]+)")re");
    for (const std::string& name : content::MenuArtNames()) {
        SCOPED_TRACE(name);
        const engine::Sprite* s = engine::Sprites().Get(name);
        ASSERT_NE(s, nullptr);
        const std::string& svg = Art(s->texture);
        ASSERT_FALSE(svg.empty());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(svg, m, viewBox));
        float w = std::stof(m[1]), h = std::stof(m[2]);
        EXPECT_NEAR(w / h, s->size.x / s->size.y, 0.002f);
        EXPECT_FLOAT_EQ(w, s->size.x * 100) << "100 SVG units per world unit";
    }
}

TEST_F(MenuArt, ArtUsesOnlyWhatTheLoaderDrawsAndShowsSomething) {
    const char* unsupported[] = {"<use",  "<clipPath", "<mask",  "<filter",
                                 "<text", "<style",    "class=", "<image"};
    for (const std::string& name : content::MenuArtNames()) {
        SCOPED_TRACE(name);
        const std::string& svg = Art(name);
        for (const char* u : unsupported) EXPECT_EQ(svg.find(u), std::string::npos) << "uses " << u;
        const engine::Sprite* s = engine::Sprites().Get(name);
        int h = int(64 * s->size.y / s->size.x);
        // The focus mark is a thin ring; everything else is solid.
        EXPECT_GT(Coverage(svg, 64, h), name == "ui_focus" ? 0.05f : 0.15f);
    }
}

// The curtain is stretched over any window shape: it must leave no hole,
// and be opaque to the last pixel at the sizes it is made at, or a closed
// curtain is not taken for a cover and an opening one hides nothing.
TEST_F(MenuArt, TheCurtainIsOpaqueEverywhere) {
    for (auto [w, h] : {std::pair{160, 90}, {672, 378}, {800, 450}, {1008, 567}, {960, 540}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // Fitted to the size as the renderer fits it.
        const std::string svg = render::FitSvg(Art("curtain"), {w, h});
        SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), int(svg.size()));
        SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
        if (rw) SDL_RWclose(rw);
        ASSERT_NE(s, nullptr);
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        ASSERT_NE(c, nullptr);
        SDL_LockSurface(c);
        EXPECT_TRUE(render::ScanAlpha(c->pixels, c->w, c->h, c->pitch, c->format->Amask).opaque);
        SDL_UnlockSurface(c);
        SDL_FreeSurface(c);
    }
}

}  // namespace
