#include "gameplay/BonusHit.h"

#include <algorithm>
#include <cmath>

using engine::Color;
using engine::Vec3;

// A popup is cloned in the middle of a frame and drawn once before it starts,
// so its colours go invisible on creation rather than on start: no flash.
void BonusHit::Awake() {
    engine::Object& self = gameObject();
    text = self.GetComponent<engine::Label>();
    shadow = self.GetComponent<engine::Shadow>();
    if (text) colorA = text->color;
    colorB = colorA.WithAlpha(0);
    if (text) text->color = colorB;
    if (shadow) shadow->effectColor = Color{0, 0, 0, 0};
}

void BonusHit::Start() {
    engine::Object& self = gameObject();
    self.Rotate(static_cast<float>(random().Range(-20, 20)));
    self.setLocalScale({1.2f, 1.2f, 1});
    KeepInside();
}

void BonusHit::KeepInside() {
    engine::Object& self = gameObject();
    auto* rt = self.GetComponent<engine::RectTransform>();
    engine::Object* parent = self.parent();
    auto* prt = parent ? parent->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt || !prt) return;
    const engine::Rect area = prt->rect();
    const engine::Vec2 size = rt->size();
    const float rad = self.localRotation() * 3.14159265f / 180.f;
    const float c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    const float grow = 1.2f;  // the pop-in's largest scale
    const float hx = 0.5f * grow * (size.x * c + size.y * s);
    const float hy = 0.5f * grow * (size.x * s + size.y * c);
    auto clamp = [](float v, float lo, float hi) {
        return lo > hi ? (lo + hi) * 0.5f : std::clamp(v, lo, hi);
    };
    engine::Vec3 p = self.localPosition();
    p.x = clamp(p.x, area.x + hx, area.x + area.w - hx);
    p.y = clamp(p.y, area.y + hy, area.y + area.h - topInset - hy);
    self.setLocalPosition(p);
}

void BonusHit::Update() {
    timer += deltaTime();
    float t = timer;
    engine::Object& self = gameObject();
    if (t < 0.2f) {
        float u = 5 * t;
        self.setLocalScale(Vec3::Lerp({1.2f, 1.2f, 1}, {1, 1, 1}, u));
        if (text) text->color = Color::Lerp(colorB, colorA, u);
        if (shadow) shadow->effectColor = Color::Lerp({0, 0, 0, 0}, {0, 0, 0, 1}, u);
    } else if (t < 0.5f) {
        if (text) text->color = colorA;
        if (shadow) shadow->effectColor = Color{0, 0, 0, 1};
    } else if (t < 0.8f) {
        float u = (t - 0.5f) / 0.3f;
        self.setLocalScale(Vec3::Lerp({1, 1, 1}, {0.2f, 0.2f, 0.2f}, u));
        if (text) text->color = Color::Lerp(colorA, colorB, u);
        // The shadow's alpha climbs past 1 and is drawn clamped: it stays
        // opaque while the text fades.
        if (shadow) shadow->effectColor = Color::Lerp({0, 0, 0, 1}, {0, 0, 0, 2}, u);
    } else {
        engine().Destroy(&self);
    }
}
