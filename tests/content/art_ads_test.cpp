// The house-ad pictures: drawn inside their rounded wooden frame, so nothing
// of the picture shows past the frame's corners.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "content/ads_content.h"
#include "content/art.h"
#include "content/content.h"

namespace {

struct Pixels {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    // Pixels are stored row by row without padding, four bytes each, with alpha as the fourth.
    int Alpha(int x, int y) const { return rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; }
};

// Draws an SVG at the given size. On failure the result keeps w at 0 and no pixels, so callers
// must check the size before using Alpha.
Pixels Render(const std::string& svg, int w, int h) {
    Pixels p;
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), int(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) return p;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return p;
    p.w = c->w;
    p.h = c->h;
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y) {
        // Rows are copied one at a time because the surface's pitch may be wider than w * 4 bytes.
        const auto* row = static_cast<const unsigned char*>(c->pixels) + size_t(y) * c->pitch;
        p.rgba.insert(p.rgba.end(), row, row + size_t(c->w) * 4);
    }
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return p;
}

TEST(AdArt, EveryPictureStaysInsideItsRoundedFrame) {
    content::RegisterArt();
    for (const content::HouseCampaign& c : content::HouseCampaigns()) {
        SCOPED_TRACE(c.sprite);
        auto it = content::EmbeddedArt().find(c.sprite);
        ASSERT_NE(it, content::EmbeddedArt().end());
        // 1600 x 900 drawn at 400 x 225: the frame's outer corners have a
        // radius of 46 / 4 = 11.5 pixels.
        Pixels p = Render(std::string(it->second), 400, 225);
        ASSERT_EQ(p.w, 400);
        const int corners[4][2] = {{0, 0}, {399, 0}, {0, 224}, {399, 224}};
        for (const auto& [x, y] : corners) {
            SCOPED_TRACE(::testing::Message() << "corner " << x << "," << y);
            EXPECT_EQ(p.Alpha(x, y), 0) << "nothing past the frame's corner";
            EXPECT_LT(p.Alpha(x == 0 ? 2 : x - 2, y == 0 ? 2 : y - 2), 64);
        }
        EXPECT_EQ(p.Alpha(200, 112), 255) << "the picture itself is opaque";
        EXPECT_EQ(p.Alpha(200, 2), 255) << "and so is the frame along its edges";
    }
}

}  // namespace
