#pragma once
// The plain numbers every backend shares: pixel points and sizes, 8-bit
// colours, the camera's view in pixels, and the pixel size a picture is made at.
#include <cstdint>

#include "engine/render.h"

namespace render {

struct Point {
    float x = 0, y = 0;
};
struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};
// Whole pixels, origin top-left.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};
struct FloatRect {
    float x = 0, y = 0, w = 0, h = 0;
};
struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

Rgba8 ToRgba(engine::Color c);

// World units (y up, centred on the camera) to output pixels (origin top-left).
struct View {
    float width = 1, height = 1;
    float pixelsPerUnit = 72;
    float cameraX = 0, cameraY = 0;

    static View Of(const engine::DrawList& list, int width, int height);
    Point ToPixel(float wx, float wy) const {
        return {width * 0.5f + (wx - cameraX) * pixelsPerUnit,
                height * 0.5f - (wy - cameraY) * pixelsPerUnit};
    }
};

// The pixel size of a picture of `worldSize` units at `pixelsPerUnit`, at
// least one pixel and at most `maxSide` on its longer side (aspect kept).
Size ArtPixelSize(engine::Vec2 worldSize, float pixelsPerUnit, int maxSide);
// The size a texture is made over, in world units at one pixel a unit: its
// world size scaled by its detail (SpriteLibrary::SetTextureDetail).
engine::Vec2 ArtWorldSize(const std::string& texture);
// The pixels per texture unit an item needs to show its sprite's texture at
// the size drawn, for a view of `viewPixelsPerUnit`.
float NeededPixelsPerUnit(const engine::DrawItem& item, float viewPixelsPerUnit);

}  // namespace render
