/*
 * Turns page keys into a shift of the scrolled content, ignoring content that already fits.
 */
#include "scenes/KeyScroll.h"

#include <algorithm>

void KeyScroll::Update() {
    int step = engine().inputState().pageStep;
    if (step == 0 || !scroll || !scroll->content) return;
    auto* view = scroll->gameObject().GetComponent<engine::RectTransform>();
    if (!view) return;
    float range = scroll->content->size().y - view->size().y;
    if (range <= 0) return;
    engine::Vec2& p = scroll->content->anchoredPosition;
    // A view 500 high moves 400 per key, stopping at either end.
    p.y = std::clamp(p.y + float(step) * view->size().y * pageShare, 0.f, range);
}
