#include "render/geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace render {

namespace {
uint8_t Channel(float v) {
    return uint8_t(std::lround(engine::Clamp01(v) * 255.f));
}
}  // namespace

Rgba8 ToRgba(engine::Color c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

View View::Of(const engine::DrawList& list, int width, int height) {
    View v;
    v.width = float(std::max(1, width));
    v.height = float(std::max(1, height));
    // A zero or negative size falls back to 5, keeping the division finite: 720 rows then give 720
    // / 10 = 72 pixels per unit.
    float ortho = list.orthographicSize > 1e-6f ? list.orthographicSize : 5.f;
    v.pixelsPerUnit = v.height / (2.f * ortho);
    v.cameraX = list.cameraX;
    v.cameraY = list.cameraY;
    return v;
}

Size ArtPixelSize(engine::Vec2 worldSize, float pixelsPerUnit, int maxSide) {
    float w = std::max(1.f, worldSize.x * pixelsPerUnit);
    float h = std::max(1.f, worldSize.y * pixelsPerUnit);
    float side = float(std::max(1, maxSide));
    if (w > side || h > side) {
        float k = side / std::max(w, h);
        w *= k;
        h *= k;
    }
    // Shrinking can take a thin picture's short side below half a pixel, which rounds to 0, hence
    // the second floor of one.
    return {std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h)))};
}

engine::Vec2 ArtWorldSize(const std::string& texture) {
    const engine::Vec2 world = engine::Sprites().TextureSize(texture);
    const float detail = engine::Sprites().TextureDetail(texture);
    return {world.x * detail, world.y * detail};
}

float NeededPixelsPerUnit(const engine::DrawItem& item, float viewPixelsPerUnit) {
    const engine::Sprite* s = item.sprite;
    if (!s) return 0;
    // The texture covers uv of its own world size over textureRect of the quad.
    engine::Vec2 world = engine::Sprites().TextureSize(s->texture);
    // The length of (a, b) ignores rotation, and fabs lets mirrored quads count.
    float px =
        std::fabs(item.local.w) * std::hypot(item.a, item.b) * viewPixelsPerUnit * s->textureRect.w;
    float py =
        std::fabs(item.local.h) * std::hypot(item.c, item.d) * viewPixelsPerUnit * s->textureRect.h;
    float tw = std::max(1e-6f, std::fabs(s->uv.w) * world.x),
          th = std::max(1e-6f, std::fabs(s->uv.h) * world.y);
    // The more demanding axis wins: 200 pixels over 2 units and 50 over 1 give 100.
    return std::max(px / tw, py / th);
}

}  // namespace render
