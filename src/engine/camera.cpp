/*
 * Converts between screen pixels and world units and works out the view's edges. One scale, taken
 * from the view's height, serves both axes, so the window's width only decides how much is seen
 * sideways.
 */
#include "engine/camera.h"

#include "engine/engine.h"

namespace engine {

int Camera::pixelWidth() const {
    // At least 1, because sizes are used as divisors; without a renderer the screen counts as
    // 1280x720.
    return engine().platform().renderer ? std::max(1, engine().renderer().width()) : 1280;
}

int Camera::pixelHeight() const {
    return engine().platform().renderer ? std::max(1, engine().renderer().height()) : 720;
}

Vec3 Camera::ScreenToWorldPoint(Vec2 s) const {
    float W = float(pixelWidth()), H = float(pixelHeight());
    float unitsPerPixel = 2.f * orthographicSize / H;
    Vec3 c = gameObject().position();
    // With size 5 on 1280x720 a pixel is 10/720 units, so the right edge lies 640 pixels or 8.89
    // units from the centre.
    return {c.x + (s.x - W * 0.5f) * unitsPerPixel, c.y + (s.y - H * 0.5f) * unitsPerPixel, 0};
}

Vec2 Camera::WorldToScreenPoint(Vec3 w) const {
    float W = float(pixelWidth()), H = float(pixelHeight());
    float pixelsPerUnit = H / (2.f * orthographicSize);
    Vec3 c = gameObject().position();
    return {W * 0.5f + (w.x - c.x) * pixelsPerUnit, H * 0.5f + (w.y - c.y) * pixelsPerUnit};
}

Camera::Bounds Camera::InnerBounds(float side, float top, float bottom) const {
    float h = orthographicSize;
    float halfW = h * float(pixelWidth()) / float(pixelHeight());
    Vec3 c = gameObject().position();
    return {c.x - halfW + side, c.x + halfW - side, c.y + h - top, c.y - h + bottom};
}

Rect Camera::ViewRect() const {
    Vec3 c = gameObject().position();
    float hw = halfWidth();
    return {c.x - hw, c.y - orthographicSize, 2 * hw, 2 * orthographicSize};
}

}  // namespace engine
