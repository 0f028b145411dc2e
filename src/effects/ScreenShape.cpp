/*
 * Fits the game to the window's shape: the play's camera gets a larger view and a matching lift
 * when the window is narrower than designed, and a card is switched on when it is too narrow. Both
 * are checked again each frame, so a resized window takes effect while the scene runs.
 */
#include "effects/ScreenShape.h"

#include <algorithm>

namespace {
float ScreenAspect(engine::Engine& e) {
    if (!e.platform().renderer) return 16.f / 9.f;
    const int w = std::max(1, e.renderer().width()), h = std::max(1, e.renderer().height());
    return float(w) / float(h);
}
}  // namespace

float PlayView::OrthoFor(float baseOrtho, float designAspect, float aspect) {
    if (aspect <= 0 || aspect >= designAspect) return baseOrtho;
    // Half the view's width is size times aspect, and this keeps it constant: size 5 designed for
    // 16:9 becomes 6.67 at 4:3.
    return baseOrtho * designAspect / aspect;
}

void PlayView::Start() {
    // Read after the play has set its view size (in its Awake).
    if (camera) baseOrtho_ = camera->orthographicSize;
    Apply();
}

void PlayView::LateUpdate() {
    Apply();
}

void PlayView::Apply() {
    if (!camera || baseOrtho_ <= 0) return;
    const float ortho = OrthoFor(baseOrtho_, designAspect, ScreenAspect(engine()));
    const float raise = ortho - baseOrtho_;
    if (ortho == camera->orthographicSize && raise == raised_) return;
    camera->orthographicSize = ortho;
    engine::Object& o = camera->gameObject();
    engine::Vec3 p = o.position();
    // Only the change in lift is added, so camera movement from elsewhere survives and a widened
    // window brings the camera back down.
    o.setPosition({p.x, p.y + raise - raised_, p.z});
    raised_ = raise;
}

bool TurnScreenCard::Needed(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // A hair of slack: a 1280x1024 window is 5:4, not "narrower".
    return float(width) / float(height) < kMinAspect - 0.005f;
}

void TurnScreenCard::Start() {
    Refresh();
}

void TurnScreenCard::Update() {
    Refresh();
}

void TurnScreenCard::Refresh() {
    if (!card) return;
    const bool needed = NeededNow(engine());
    if (needed != card->activeSelf()) card->SetActive(needed);
}

bool TurnScreenCard::NeededNow(engine::Engine& e) {
    return e.platform().renderer && Needed(e.renderer().width(), e.renderer().height());
}
