#pragma once
// The area birds and ducks fly in: 0.5 inside the view's sides and top, and
// clear of the lowest 3.5 units of the view, which belong to the ground.
#include "engine/camera.h"

inline void SetFlightArea(const engine::Camera& camera, float& left, float& right, float& top,
                          float& bottom, float& validCameraX) {
    auto b = camera.InnerBounds(0.5f, 0.5f, 3.5f);
    left = b.left;
    right = b.right;
    top = b.top;
    bottom = b.bottom;
    validCameraX = camera.gameObject().position().x;
}
