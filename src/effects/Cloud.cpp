/*
 * Drifts clouds leftwards and sends each one back beyond the right edge with a new height and
 * speed; other objects are destroyed once the camera has left them behind or their time has run
 * out. The view's edges are cached, so the bounds must be set before a reset places a cloud by
 * them.
 */
#include "effects/Cloud.h"

using engine::Vec3;

void Cloud::Start() {
    SetBound();
    Reset();
    // The first clouds are scattered over the opening view, not queued at its edge;
    // the speed drawn by the reset stays.
    const Vec3 p = gameObject().position();
    const float x = random().Range(-8.8f, 8.8f);
    const float y = random().Range(1.52f, boundTop);
    gameObject().setPosition({x, y, p.z});
}

void Cloud::Update() {
    if (isPause) return;
    // A camera that changes only its height or size leaves the cached edges as they are.
    if (camera && camera->gameObject().position().x != validCameraX) SetBound();
    Vec3 p = gameObject().position();
    p.x += speed * deltaTime();
    gameObject().setPosition(p);
    // Reset enters 2 units beyond the right edge, matching this margin on the left.
    if (p.x + 2 < boundLeft) Reset();
}

void Cloud::SetPasue(bool b) {
    isPause = b;
}

void Cloud::SetBound() {
    if (!camera) return;
    auto b = camera->InnerBounds(0.5f, 0.5f, 0);
    boundLeft = b.left;
    boundRight = b.right;
    boundTop = b.top;
    validCameraX = camera->gameObject().position().x;
}

void Cloud::Reset() {
    const Vec3 p = gameObject().position();
    const float y = random().Range(1.52f, boundTop);
    gameObject().setPosition({boundRight + 2, y, p.z});
    speed = random().Range(-0.25f, -0.05f);
}

void DestroyAfterCamera::Start() {
    camPosition = engine().Find("MainCamera");
}

void DestroyAfterCamera::Update() {
    if (!camPosition) return;
    if (gameObject().position().x - camPosition->position().x < -distance)
        engine().Destroy(&gameObject());
}

void DestroyAfter::Update() {
    timer -= deltaTime();
    if (timer < 0) engine().Destroy(&gameObject());
}
