#pragma once
// Small helpers for laying out interface objects in scene builders.
#include <functional>
#include <string>

#include "engine/engine.h"

namespace content::ui {

struct Anchors {
    engine::Vec2 min{0.5f, 0.5f};
    engine::Vec2 max{0.5f, 0.5f};
    engine::Vec2 pivot{0.5f, 0.5f};
};
inline Anchors Center() {
    return {};
}
inline Anchors Stretch() {
    return {{0, 0}, {1, 1}, {0.5f, 0.5f}};
}
inline Anchors At(float ax, float ay) {
    return {{ax, ay}, {ax, ay}, {ax, ay}};
}

engine::Object* Canvas(engine::Engine& e, const std::string& name, engine::Camera* camera,
                       int order);
engine::Object* Rect(engine::Object* parent, const std::string& name, Anchors a, engine::Vec2 pos,
                     engine::Vec2 size);
engine::Label* Label(engine::Object* parent, const std::string& name, Anchors a, engine::Vec2 pos,
                     engine::Vec2 size, int fontSize,
                     engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                     engine::Color color = engine::Color::White());
// A label whose text is the translation of key, with a soft dark shadow.
engine::Label* Caption(engine::Object* parent, const std::string& name, const std::string& key,
                       Anchors a, engine::Vec2 pos, engine::Vec2 size, int fontSize,
                       engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                       engine::Color color = engine::Color::White());
engine::Image* Image(engine::Object* parent, const std::string& name, Anchors a, engine::Vec2 pos,
                     engine::Vec2 size, const std::string& sprite,
                     engine::Color color = engine::Color::White());
// A tappable image (a plain rectangle of the colour when sprite is empty).
engine::Button* TapArea(engine::Object* parent, const std::string& name, Anchors a,
                        engine::Vec2 pos, engine::Vec2 size, const std::string& sprite,
                        std::function<void()> onClick,
                        engine::Color color = engine::Color::White());
// A button with a sprite and a translated caption (key may be empty).
engine::Button* Button(engine::Object* parent, const std::string& name, Anchors a, engine::Vec2 pos,
                       engine::Vec2 size, const std::string& sprite, const std::string& key,
                       std::function<void()> onClick, int fontSize = 34);
void AddShadow(engine::Label* label, float distance = 3);
// A dark rim all round the text, for labels drawn over the changing sky.
void AddOutline(engine::Label* label, float width = 3);

}  // namespace content::ui
