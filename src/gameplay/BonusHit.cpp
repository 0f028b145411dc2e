#include "gameplay/BonusHit.h"

using engine::Color;
using engine::Vec3;

// A popup is cloned in the middle of a frame and drawn once before it starts:
// keep it invisible until then, so it does not flash at full colour.
void BonusHit::Awake() {
    if (auto* l = gameObject().GetComponent<engine::Label>()) {
        designed = l->color;
        l->color = l->color.WithAlpha(0);
        hiddenUntilStart = true;
    }
    if (auto* s = gameObject().GetComponent<engine::Shadow>()) s->effectColor = {0, 0, 0, 0};
}

void BonusHit::Start() {
    engine::Object& self = gameObject();
    text = self.GetComponent<engine::Label>();
    shadow = self.GetComponent<engine::Shadow>();
    if (text && hiddenUntilStart) text->color = designed;
    if (text) colorA = text->color;
    colorB = colorA.WithAlpha(0);
    self.Rotate(static_cast<float>(random().Range(-20, 20)));
    self.setLocalScale({1.2f, 1.2f, 1});
    if (text) text->color = colorB;
    if (shadow) shadow->effectColor = Color{0, 0, 0, 0};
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
