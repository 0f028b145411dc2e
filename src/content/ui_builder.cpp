/*
 * Builds interface objects in layers: Rect makes a child object with a placed rectangle, and
 * Label, Image, Caption, TapArea and Button each start from a simpler helper and add components to
 * that same object. The returned pointer is the component (or object) just made, so a scene
 * builder can go on adjusting it or use its object as the next parent.
 */
#include "content/ui_builder.h"

#include "content/art.h"
#include "localization/Translations.h"

namespace content::ui {

using engine::Vec2;

engine::Object* Canvas(engine::Engine& e, const std::string& name, engine::Camera* camera,
                       int order) {
    engine::Object* o = e.CreateObject(name);
    o->AddComponent<engine::RectTransform>();
    auto* c = o->AddComponent<engine::Canvas>();
    c->camera = camera;
    c->sortingOrder = order;
    c->referenceResolution = {1280, 720};
    // Every shape from 4:3 to 21:9 shows the whole 1280x720 design: the
    // longer side gets the spare room, where the edge controls move.
    c->expand = true;
    return o;
}

// The size goes into sizeDelta, so under Stretch() anchors it is a difference from the parent's
// size, while under point anchors such as Center() it is the size itself.
engine::Object* Rect(engine::Object* parent, const std::string& name, Anchors a, Vec2 pos,
                     Vec2 size) {
    engine::Object* o = parent->engine().CreateObject(name, parent);
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->anchorMin = a.min;
    rt->anchorMax = a.max;
    rt->pivot = a.pivot;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return o;
}

// Positive y points up, so the distance is negated for y: the default 3 gives {3, -3}, a shadow to
// the lower right.
void AddShadow(engine::Label* label, float distance) {
    auto* s = label->gameObject().AddComponent<engine::Shadow>();
    s->effectColor = {0, 0, 0, 0.6f};
    s->effectDistance = {distance, -distance};
}

void AddOutline(engine::Label* label, float width) {
    // A caption's soft shadow becomes the rim: a label draws one shadow only.
    auto* s = label->gameObject().GetComponent<engine::Shadow>();
    // Reusing the shadow matters for labels made by Caption, which already carry one; a plain
    // Label has none and gets it here.
    if (!s) s = label->gameObject().AddComponent<engine::Shadow>();
    s->effectColor = engine::Color::Hex(0x2b1b12);
    s->effectDistance = {width, -width};
    s->outline = true;
}

engine::Label* Label(engine::Object* parent, const std::string& name, Anchors a, Vec2 pos,
                     Vec2 size, int fontSize, engine::TextAnchor align, engine::Color color) {
    engine::Object* o = Rect(parent, name, a, pos, size);
    auto* l = o->AddComponent<engine::Label>();
    l->fontSize = fontSize;
    l->alignment = align;
    l->color = color;
    l->bold = true;
    return l;
}

engine::Label* Caption(engine::Object* parent, const std::string& name, const std::string& key,
                       Anchors a, Vec2 pos, Vec2 size, int fontSize, engine::TextAnchor align,
                       engine::Color color) {
    engine::Label* l = Label(parent, name, a, pos, size, fontSize, align, color);
    // No text is set here: the label carries just the key, and the component supplies the
    // translation.
    l->gameObject().AddComponent<TranslationLabel>()->TranslationKey = key;
    AddShadow(l);
    return l;
}

engine::Image* Image(engine::Object* parent, const std::string& name, Anchors a, Vec2 pos,
                     Vec2 size, const std::string& sprite, engine::Color color) {
    engine::Object* o = Rect(parent, name, a, pos, size);
    auto* img = o->AddComponent<engine::Image>();
    // An empty name skips the sprite lookup and leaves the image a plain rectangle of its colour.
    img->sprite = sprite.empty() ? nullptr : content::Sprite(sprite);
    img->color = color;
    return img;
}

engine::Button* TapArea(engine::Object* parent, const std::string& name, Anchors a, Vec2 pos,
                        Vec2 size, const std::string& sprite, std::function<void()> onClick,
                        engine::Color color) {
    engine::Image* img = Image(parent, name, a, pos, size, sprite, color);
    img->raycastTarget = true;
    auto* b = img->gameObject().AddComponent<engine::Button>();
    b->onClick = std::move(onClick);
    return b;
}

engine::Button* Button(engine::Object* parent, const std::string& name, Anchors a, Vec2 pos,
                       Vec2 size, const std::string& sprite, const std::string& key,
                       std::function<void()> onClick, int fontSize) {
    engine::Button* b = TapArea(parent, name, a, pos, size, sprite, std::move(onClick));
    if (!key.empty()) {
        // The caption is a child stretched over the button, 24 units narrower and raised by 4: on
        // a button 200 wide it gets 176, 12 free on each side.
        engine::Label* l =
            Caption(&b->gameObject(), name + " Label", key, Stretch(), {0, 4}, {-24, 0}, fontSize);
        l->wrap = false;
    }
    return b;
}

}  // namespace content::ui
