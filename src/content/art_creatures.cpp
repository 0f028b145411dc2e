// The creatures' sprites (birds, duck, dog, one-shot effects) and the
// animation controllers that pick their frames from boolean parameters.
#include <array>
#include <map>
#include <utility>

#include "content/art.h"
#include "engine/log.h"

namespace content {
namespace {

using engine::AnimationState;
using engine::AnimatorController;
using engine::Sprite;
using engine::Vec2;

constexpr Vec2 kCentre{0.5f, 0.5f};
constexpr Vec2 kFeet{0.5f, 0.f};  // the dog stands on its pivot

// One animation strip: the art id is also the base name of its frames.
struct Strip {
    const char* id;
    int frames;
    Vec2 size;  // one frame, world units
    Vec2 pivot;
};

// Frame sizes here and the viewBox of each SVG (100 units per world unit,
// frames side by side) must agree; the tests check both.
constexpr std::array kStrips{
    Strip{"bird0_fly", 4, {1.0f, 0.8f}, kCentre},   Strip{"bird0_hit", 1, {1.0f, 0.8f}, kCentre},
    Strip{"bird1_fly", 4, {1.1f, 0.85f}, kCentre},  Strip{"bird1_hit", 1, {1.1f, 0.85f}, kCentre},
    Strip{"bird2_fly", 4, {1.1f, 0.9f}, kCentre},   Strip{"bird2_hit", 1, {1.1f, 0.9f}, kCentre},
    Strip{"bird3_fly", 4, {1.1f, 0.9f}, kCentre},   Strip{"bird3_hit", 1, {1.1f, 0.9f}, kCentre},
    Strip{"bird4_fly", 4, {1.4f, 1.0f}, kCentre},   Strip{"bird4_hit", 1, {1.4f, 1.0f}, kCentre},
    Strip{"duck_fly", 4, {1.3f, 1.0f}, kCentre},    Strip{"duck_hit", 1, {1.3f, 1.0f}, kCentre},
    Strip{"duck_fall", 2, {1.3f, 1.0f}, kCentre},   Strip{"dog_walk", 4, {2.4f, 2.0f}, kFeet},
    Strip{"dog_idle", 2, {2.4f, 2.0f}, kFeet},      Strip{"dog_attack", 4, {2.4f, 2.0f}, kFeet},
    Strip{"dog_bird1", 2, {2.4f, 2.0f}, kFeet},     Strip{"dog_bird2", 2, {2.4f, 2.0f}, kFeet},
    Strip{"dog_hit", 2, {2.4f, 2.0f}, kFeet},       Strip{"dog_haha", 2, {2.4f, 2.0f}, kFeet},
    Strip{"fx_hit", 4, {1.2f, 1.2f}, kCentre},      Strip{"fx_tpout", 4, {1.2f, 1.2f}, kCentre},
    Strip{"fx_tpin", 4, {1.2f, 1.2f}, kCentre},     Strip{"fx_shot", 3, {0.8f, 0.8f}, kCentre},
    Strip{"fx_splinter", 3, {0.8f, 0.8f}, kCentre},
};

// Each strip's frames as registered, in order.
std::map<std::string, std::vector<const Sprite*>>& RegisteredStrips() {
    static std::map<std::string, std::vector<const Sprite*>> strips;
    return strips;
}

std::vector<const Sprite*> Frames(const std::string& base) {
    RegisterCreatureArt();
    auto it = RegisteredStrips().find(base);
    if (it != RegisteredStrips().end()) return it->second;
    engine::Log::Error("no creature strip named \"" + base + "\"");
    return {};
}

AnimationState State(std::string name, const std::string& strip, float fps, bool loop,
                     std::vector<std::string> whenTrue = {}) {
    AnimationState st;
    st.name = std::move(name);
    st.frames = Frames(strip);
    st.fps = fps;
    st.loop = loop;
    st.whenTrue = std::move(whenTrue);
    return st;
}

std::shared_ptr<const AnimatorController> MakeBird(int kind) {
    const std::string base = "bird" + std::to_string(kind);
    auto c = std::make_shared<AnimatorController>();
    c->states.push_back(State("hit", base + "_hit", 1, true, {"Hit"}));
    // The rare golden bird beats its wings a little slower, more stately.
    c->states.push_back(State("fly", base + "_fly", kind == 4 ? 9.f : 12.f, true));
    return c;
}

}  // namespace

void RegisterCreatureArt() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const Strip& s : kStrips)
        RegisteredStrips()[s.id] =
            engine::Sprites().AddStrip(s.id, s.id, s.frames, s.size, s.pivot);
}

std::shared_ptr<const AnimatorController> BirdController(int kind) {
    static const std::array<std::shared_ptr<const AnimatorController>, 5> birds{
        MakeBird(0), MakeBird(1), MakeBird(2), MakeBird(3), MakeBird(4)};
    if (kind < 0 || kind >= int(birds.size())) {
        engine::Log::Error("no bird kind " + std::to_string(kind));
        return nullptr;
    }
    return birds[size_t(kind)];
}

std::shared_ptr<const AnimatorController> DuckController() {
    static const std::shared_ptr<const AnimatorController> duck = [] {
        auto c = std::make_shared<AnimatorController>();
        c->states.push_back(State("fall", "duck_fall", 8, true, {"Fall"}));
        c->states.push_back(State("hit", "duck_hit", 1, true, {"Hit"}));
        c->states.push_back(State("fly", "duck_fly", 10, true));
        return c;
    }();
    return duck;
}

std::shared_ptr<const AnimatorController> DogController() {
    static const std::shared_ptr<const AnimatorController> dog = [] {
        auto c = std::make_shared<AnimatorController>();
        c->states.push_back(State("hit", "dog_hit", 4, true, {"hit"}));
        c->states.push_back(State("haha", "dog_haha", 6, true, {"haha"}));
        c->states.push_back(State("bird2", "dog_bird2", 3, true, {"bird2"}));
        c->states.push_back(State("bird1", "dog_bird1", 3, true, {"bird1"}));
        // The leap ends hidden in the grass and stays there while the birds fly.
        // It wins over walking: the walk-on's end sets "atack" and leaves "move" set.
        c->states.push_back(State("atack", "dog_attack", 8, false, {"atack"}));
        c->states.push_back(State("move", "dog_walk", 8, true, {"move"}));
        c->states.push_back(State("idle", "dog_idle", 3, true));
        return c;
    }();
    return dog;
}

std::shared_ptr<const AnimatorController> EffectController(const std::string& name) {
    constexpr float kDuration = 0.35f;  // the effect object lives 0.5 s
    static const auto effects = [] {
        std::vector<std::pair<std::string, std::shared_ptr<const AnimatorController>>> list;
        for (const char* id : {"fx_hit", "fx_tpout", "fx_tpin", "fx_shot", "fx_splinter"}) {
            auto c = std::make_shared<AnimatorController>();
            AnimationState st = State("play", id, 1, false);
            st.fps = float(st.frames.size()) / kDuration;
            c->states.push_back(std::move(st));
            list.emplace_back(id, std::move(c));
        }
        return list;
    }();
    for (const auto& [id, controller] : effects)
        if (id == name) return controller;
    engine::Log::Error("no effect named \"" + name + "\"");
    return nullptr;
}

}  // namespace content
