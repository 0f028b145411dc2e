/*
 * Animates a panel's scale and colour between two looks, and pulses an image's alpha. Show and
 * Hide put the panel in its starting look, set a countdown and raise one of two exclusive flags;
 * Update then blends by the share of the countdown still left.
 */
#include "effects/HudPanel.h"

#include <cmath>

namespace {
// The fraction of an animation still to run; a zero-length animation is over.
float Fraction(float timer, float length) {
    return length > 0 ? timer / length : 0.f;
}
}  // namespace

void HudPanel::Start() {
    image = gameObject().GetComponent<engine::Image>();
}

void HudPanel::Show() {
    showStart = true;
    hideStart = false;
    timer = showTime;
    gameObject().setLocalScale(hideScale);
    if (image) image->color = hideColor;
    gameObject().SetActive(true);
}

void HudPanel::Hide() {
    showStart = false;
    hideStart = true;
    timer = hideTime;
    gameObject().setLocalScale(showScale);
    if (image) image->color = showColor;
}

void HudPanel::Update() {
    if (showStart) {
        timer -= deltaTime();
        float f = Fraction(timer, showTime);
        // The share falls from 1 to 0, so the target look is the first argument: 0.1 s before the
        // end of 0.4, f is 0.25 and the default scale is 1.25.
        gameObject().setLocalScale(engine::Vec3::Lerp(showScale, hideScale, f));
        if (image) image->color = engine::Color::Lerp(showColor, hideColor, f);
    } else if (hideStart) {
        timer -= deltaTime();
        float f = Fraction(timer, hideTime);
        gameObject().setLocalScale(engine::Vec3::Lerp(hideScale, showScale, f));
        if (image) image->color = engine::Color::Lerp(hideColor, showColor, f);
        if (timer < 0) gameObject().SetActive(false);
    }
}

void BlinkImage::Start() {
    img = gameObject().GetComponent<engine::Image>();
}

void BlinkImage::Update() {
    timer += deltaTime();
    // The absolute sine starts at 0 and peaks once every pi seconds.
    if (img) img->color = img->color.WithAlpha(std::fabs(std::sin(timer)));
}
