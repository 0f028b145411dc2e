#pragma once
// The orthographic camera. Its orthographic size is half the view height in
// world units; the view is centred on the camera's position.
#include "engine/component.h"

namespace engine {

class Camera : public Behaviour<Camera> {
  public:
    float orthographicSize = 5;
    Color backgroundColor = Color::Hex(0x7ec8f0);

    // Pixels of the screen this camera draws to.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const { return float(pixelWidth()) / float(pixelHeight()); }
    float halfWidth() const { return orthographicSize * aspect(); }

    // Screen pixels have their origin at the lower-left corner.
    Vec3 ScreenToWorldPoint(Vec2 screen) const;
    Vec2 WorldToScreenPoint(Vec3 world) const;
    Rect ViewRect() const;  // the visible world rectangle

    // The view's edges in world units, moved inwards by the given margins.
    struct Bounds {
        float left, right, top, bottom;
    };
    Bounds InnerBounds(float side, float top, float bottom) const;
};

}  // namespace engine
