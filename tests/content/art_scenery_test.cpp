// Scenery, prop, cloud and interface sprites: registration, their art, and the
// tiles that are laid side by side.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/content.h"
#include "support/harness.h"

namespace {

struct Expected {
    const char* name;
    float w, h;
    float px, py;
    int frames = 1;  // of the strip the sprite's texture is
};

// The sizes and pivots that the scene layout relies on.
const Expected kExpected[] = {
    {"sky", 40, 16, 0.5f, 0.5f},
    {"hills_far", 20, 6, 0, 0},
    {"hills_near", 20, 5, 0, 0},
    {"ground", 8, 3.6f, 0, 0},
    {"grass_front", 8, 1.6f, 0, 0},
    {"tree_a", 3, 5.5f, 0.5f, 0},
    {"tree_b", 3.4f, 5, 0.5f, 0},
    {"leaves_0", 1.8f, 1.5f, 0.5f, 0.5f, 3},
    {"leaves_1", 1.8f, 1.5f, 0.5f, 0.5f, 3},
    {"leaves_2", 1.8f, 1.5f, 0.5f, 0.5f, 3},
    {"bush_a", 1.6f, 1, 0.5f, 0},
    {"bush_b", 2, 1.1f, 0.5f, 0},
    {"rock_a", 0.9f, 0.6f, 0.5f, 0},
    {"flowers_a", 0.8f, 0.5f, 0.5f, 0},
    {"stump", 0.8f, 0.6f, 0.5f, 0},
    {"fence", 2.4f, 1, 0.5f, 0},
    {"cloud_a", 3, 1.4f, 0.5f, 0.5f},
    {"cloud_b", 2.4f, 1.1f, 0.5f, 0.5f},
    {"cloud_c", 3.6f, 1.5f, 0.5f, 0.5f},
    {"crate_0", 1, 1, 0.5f, 0},
    {"crate_1", 1, 1, 0.5f, 0},
    {"crate_2", 1, 1, 0.5f, 0},
    {"barrel_0", 0.8f, 1.1f, 0.5f, 0},
    {"barrel_1", 0.8f, 1.1f, 0.5f, 0},
    {"barrel_2", 0.8f, 1.1f, 0.5f, 0},
    {"scarecrow_0", 1.4f, 2.2f, 0.5f, 0},
    {"scarecrow_1", 1.4f, 2.2f, 0.5f, 0},
    {"scarecrow_2", 1.4f, 2.2f, 0.5f, 0},
    {"ui_button", 3, 1, 0.5f, 0.5f},
    {"ui_button_green", 3, 1, 0.5f, 0.5f},
    {"ui_panel", 4, 3, 0.5f, 0.5f},
    {"ui_round", 1, 1, 0.5f, 0.5f},
    {"icon_pause", 1, 1, 0.5f, 0.5f},
    {"icon_play", 1, 1, 0.5f, 0.5f},
    {"icon_menu", 1, 1, 0.5f, 0.5f},
    {"icon_again", 1, 1, 0.5f, 0.5f},
    {"icon_next", 1, 1, 0.5f, 0.5f},
    {"icon_share", 1, 1, 0.5f, 0.5f},
    {"icon_target", 1, 1, 0.5f, 0.5f},
    {"icon_bird", 1, 1, 0.5f, 0.5f},
    {"icon_clock", 1, 1, 0.5f, 0.5f},
    {"icon_star", 1, 1, 0.5f, 0.5f},
    {"icon_sound", 1, 1, 0.5f, 0.5f},
    {"icon_music", 1, 1, 0.5f, 0.5f},
};

// The viewBox of an SVG text as {width, height}; zero when it has none.
engine::Vec2 ViewBoxSize(const std::string& svg) {
    const std::string key = "viewBox=\"";
    auto at = svg.find(key);
    if (at == std::string::npos) return {0, 0};
    std::istringstream in(svg.substr(at + key.size()));
    float x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    return in ? engine::Vec2{w, h} : engine::Vec2{0, 0};
}

// An SVG rasterised by the same loader as the game, as RGBA bytes.
struct Raster {
    int w = 0, h = 0;
    std::vector<unsigned char> px;  // RGBA, rows from the top
    const unsigned char* at(int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }
};

Raster Rasterise(const std::string& svg, int w, int h) {
    Raster r;
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), int(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) return r;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return r;
    r.w = c->w;
    r.h = c->h;
    r.px.resize(size_t(r.w) * r.h * 4);
    SDL_LockSurface(c);
    for (int y = 0; y < r.h; ++y) {
        const auto* row = static_cast<const unsigned char*>(c->pixels) + size_t(y) * c->pitch;
        std::copy(row, row + size_t(r.w) * 4, &r.px[size_t(y) * r.w * 4]);
    }
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return r;
}

std::string Art(const std::string& id) {
    auto it = content::EmbeddedArt().find(id);
    return it == content::EmbeddedArt().end() ? std::string() : std::string(it->second);
}

class SceneryArt : public testing_support::EngineTest {
  protected:
    void SetUp() override { content::RegisterArt(); }
};

TEST_F(SceneryArt, EverySpriteIsRegisteredWithItsSizePivotAndArt) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        const engine::Sprite* s = engine::Sprites().Get(e.name);
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->size.x, e.w);
        EXPECT_FLOAT_EQ(s->size.y, e.h);
        EXPECT_FLOAT_EQ(s->pivot.x, e.px);
        EXPECT_FLOAT_EQ(s->pivot.y, e.py);
        // One whole texture per sprite (a column of it, in a strip), over
        // the part of it that the fill leaves.
        EXPECT_FLOAT_EQ(s->uv.w, 1.f / float(e.frames));
        EXPECT_FLOAT_EQ(s->uv.h, 1.f);
        const std::string& svg = Art(s->texture);
        ASSERT_FALSE(svg.empty()) << "no embedded art \"" << s->texture << "\"";
        engine::Vec2 vb = ViewBoxSize(svg);
        ASSERT_GT(vb.x, 0);
        ASSERT_GT(vb.y, 0);
        const engine::Rect& part = s->textureRect;
        EXPECT_NEAR(vb.x / vb.y, (e.frames * e.w * part.w) / (e.h * part.h), 0.002f)
            << "viewBox " << vb.x << " x " << vb.y;
        engine::Vec2 world = engine::Sprites().TextureSize(s->texture);
        EXPECT_NEAR(world.x, e.frames * e.w * part.w, 1e-4f);
        EXPECT_NEAR(world.y, e.h * part.h, 1e-4f);
    }
}

TEST_F(SceneryArt, RegisteringAgainKeepsTheSameSprites) {
    const engine::Sprite* before = engine::Sprites().Get("ground");
    content::RegisterSceneryArt();
    EXPECT_EQ(engine::Sprites().Get("ground"), before);
}

// The game's SVG loader silently drops these, so art relying on them would
// come out wrong rather than fail.
TEST_F(SceneryArt, ArtUsesOnlyWhatTheLoaderDraws) {
    const char* unsupported[] = {"<use",  "<clipPath", "<mask",  "<filter",
                                 "<text", "<style",    "class=", "<image"};
    for (const Expected& e : kExpected) {
        const std::string& svg = Art(engine::Sprites().Get(e.name)->texture);
        for (const char* u : unsupported)
            EXPECT_EQ(svg.find(u), std::string::npos) << e.name << " uses " << u;
    }
}

TEST_F(SceneryArt, ArtRasterisesWithVisiblePixels) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        const engine::Sprite* s = engine::Sprites().Get(e.name);
        ASSERT_NE(s, nullptr);
        if (!s->fill.empty()) continue;  // a glow over a gradient may be faint: see below
        Raster r = Rasterise(Art(s->texture), 64, int(std::lround(64 * e.h / e.w)));
        ASSERT_GT(r.w * r.h, 0);
        int visible = 0;
        for (size_t i = 3; i < r.px.size(); i += 4) visible += r.px[i] > 128;
        EXPECT_GT(visible, r.w * r.h / 20);
    }
}

// The sky is drawn without a texture of its size: an opaque gradient over
// all of it, with only the sun's glow as art, which fades out before its edges.
TEST_F(SceneryArt, SkyIsAnOpaqueGradientWithASmallGlow) {
    const engine::Sprite* sky = engine::Sprites().Get("sky");
    ASSERT_NE(sky, nullptr);
    ASSERT_GE(sky->fill.size(), 2u);
    EXPECT_FLOAT_EQ(sky->fill.front().offset, 0.f);
    EXPECT_FLOAT_EQ(sky->fill.back().offset, 1.f);
    for (size_t i = 0; i < sky->fill.size(); ++i) {
        EXPECT_FLOAT_EQ(sky->fill[i].color.a, 1.f);
        if (i) {
            EXPECT_GT(sky->fill[i].offset, sky->fill[i - 1].offset);
        }
    }
    EXPECT_LT(sky->textureRect.w * sky->textureRect.h, 0.3f);
    Raster r = Rasterise(Art(sky->texture), 140, 112);
    ASSERT_EQ(r.w, 140);
    int edge = 0, centre = r.at(70, 70)[3];
    for (int x = 0; x < r.w; ++x) edge = std::max<int>(edge, r.at(x, 0)[3]);
    for (int y = 0; y < r.h; ++y)
        edge = std::max({edge, int(r.at(0, y)[3]), int(r.at(r.w - 1, y)[3])});
    EXPECT_LE(edge, 3) << "the glow is cut at the texture's edge";
    EXPECT_GT(centre, 128);
}

// Tiles are laid edge to edge, so the left column of one must continue the
// right column of the previous one.
TEST_F(SceneryArt, RepeatedTilesJoinAtTheirEdges) {
    for (const char* name : {"hills_far", "hills_near", "ground", "grass_front"}) {
        SCOPED_TRACE(name);
        // Half the view box: a whole number of pixels, so the last column is fully covered.
        const engine::Vec2 vb = ViewBoxSize(Art(name));
        const int w = int(vb.x) / 2, h = int(vb.y) / 2;
        ASSERT_EQ(float(w * 2), vb.x);
        ASSERT_EQ(float(h * 2), vb.y);
        Raster r = Rasterise(Art(name), w, h);
        ASSERT_EQ(r.w, w);
        ASSERT_EQ(r.h, h);
        int mismatched = 0;
        for (int y = 0; y < h; ++y) {
            const unsigned char* a = r.at(0, y);
            const unsigned char* b = r.at(w - 1, y);
            int worst = 0;
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
            // Antialiased outlines may shift by a pixel; colour jumps may not.
            if (worst > 48) ++mismatched;
        }
        EXPECT_LE(mismatched, 2) << "rows whose left and right edge pixels differ";
    }
}

TEST_F(SceneryArt, GroundIsSolidAtTheWalkingLine) {
    const int h = 360, w = 800;
    Raster r = Rasterise(Art("ground"), w, h);
    ASSERT_EQ(r.w, w);
    const int walkRow = int(std::lround(h * (1 - 3.05f / 3.6f)));
    for (int y : {walkRow, h - 1})
        for (int x = 0; x < w; ++x) ASSERT_EQ(r.at(x, y)[3], 255) << "hole at " << x << ", " << y;
}

TEST_F(SceneryArt, FrontGrassLetsTheViewThroughBetweenBlades) {
    const int h = 160, w = 800;
    Raster r = Rasterise(Art("grass_front"), w, h);
    ASSERT_EQ(r.w, w);
    int clear = 0;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x) clear += r.at(x, y)[3] == 0;
    EXPECT_GT(clear, w * h / 2 / 3);  // a third of the upper half shows what is behind
    for (int x = 0; x < w; ++x) ASSERT_EQ(r.at(x, h - 1)[3], 255) << "no base at " << x;
}

}  // namespace
