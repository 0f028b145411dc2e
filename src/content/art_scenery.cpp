// Landscape, scenery props, clouds and interface art.
//
// Every sprite is one whole SVG in assets/art whose file name is the sprite name,
// but for the leaves: one strip of three.
// The view boxes use 100 SVG units per world unit, so each view box has the
// aspect of its sprite.
//
// Branch ends of the trees, in world units from the trunk's foot (where leaves go):
//   tree_a: (-0.88, 3.00) (0.98, 3.20) (-0.64, 4.20) (0.70, 4.30) (0.00, 4.80)
//   tree_b: (-1.15, 2.85) (1.20, 3.10) (-0.50, 4.20) (0.65, 4.40) (0.05, 4.78)
// The ground tile's walking line is 3.05 above its bottom edge.
#include <array>

#include "content/art.h"
#include "localization/Flags.h"

namespace content {
namespace {

struct SceneryEntry {
    const char* name;
    engine::Vec2 size;
    engine::Vec2 pivot;
};

constexpr engine::Vec2 kCentre{0.5f, 0.5f};
constexpr engine::Vec2 kBottomLeft{0.f, 0.f};
constexpr engine::Vec2 kBottomCentre{0.5f, 0.f};

constexpr std::array kScenery = {
    SceneryEntry{"hills_far", {20.f, 6.f}, kBottomLeft},
    SceneryEntry{"hills_near", {20.f, 5.f}, kBottomLeft},
    SceneryEntry{"ground", {8.f, 3.6f}, kBottomLeft},
    SceneryEntry{"grass_front", {8.f, 1.6f}, kBottomLeft},
    SceneryEntry{"tree_a", {3.f, 5.5f}, kBottomCentre},
    SceneryEntry{"tree_b", {3.4f, 5.f}, kBottomCentre},
    SceneryEntry{"bush_a", {1.6f, 1.f}, kBottomCentre},
    SceneryEntry{"bush_b", {2.f, 1.1f}, kBottomCentre},
    SceneryEntry{"rock_a", {0.9f, 0.6f}, kBottomCentre},
    SceneryEntry{"flowers_a", {0.8f, 0.5f}, kBottomCentre},
    SceneryEntry{"stump", {0.8f, 0.6f}, kBottomCentre},
    SceneryEntry{"fence", {2.4f, 1.f}, kBottomCentre},
    SceneryEntry{"cloud_a", {3.f, 1.4f}, kCentre},
    SceneryEntry{"cloud_b", {2.4f, 1.1f}, kCentre},
    SceneryEntry{"cloud_c", {3.6f, 1.5f}, kCentre},
    // Damage skins: 0 is the most damaged look, 2 the intact one.
    SceneryEntry{"crate_0", {1.f, 1.f}, kBottomCentre},
    SceneryEntry{"crate_1", {1.f, 1.f}, kBottomCentre},
    SceneryEntry{"crate_2", {1.f, 1.f}, kBottomCentre},
    SceneryEntry{"barrel_0", {0.8f, 1.1f}, kBottomCentre},
    SceneryEntry{"barrel_1", {0.8f, 1.1f}, kBottomCentre},
    SceneryEntry{"barrel_2", {0.8f, 1.1f}, kBottomCentre},
    SceneryEntry{"scarecrow_0", {1.4f, 2.2f}, kBottomCentre},
    SceneryEntry{"scarecrow_1", {1.4f, 2.2f}, kBottomCentre},
    SceneryEntry{"scarecrow_2", {1.4f, 2.2f}, kBottomCentre},
    // Interface pieces: stretched into their rectangles, the size gives the aspect.
    SceneryEntry{"ui_button", {3.f, 1.f}, kCentre},
    SceneryEntry{"ui_button_green", {3.f, 1.f}, kCentre},
    SceneryEntry{"ui_panel", {4.f, 3.f}, kCentre},
    SceneryEntry{"ui_round", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_pause", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_play", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_menu", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_again", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_next", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_share", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_target", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_bird", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_clock", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_star", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_sound", {1.f, 1.f}, kCentre},
    SceneryEntry{"icon_music", {1.f, 1.f}, kCentre},
};

}  // namespace

void RegisterSceneryArt() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const SceneryEntry& e : kScenery)
        engine::Sprites().AddStrip(e.name, e.name, 1, e.size, e.pivot);
    // The three leaf clusters (leaves_0 to leaves_2) are one picture: the
    // trees' clusters overlap in every order, and drawn from one texture
    // they cost a renderer no change of texture between them.
    engine::Sprites().AddStrip("leaves", "leaves", 3, {1.8f, 1.5f}, kCentre);
    // Soft art is made at a fraction of the screen's detail and scaled up: the
    // far hills a little hazy, as far hills are, the near ones nearly sharp.
    engine::Sprites().SetTextureDetail("hills_far", 0.5f);
    engine::Sprites().SetTextureDetail("hills_near", 0.75f);
    for (int i = 0; i < Flags::kFieldCount; ++i) {
        const std::string name = FlagSpriteName(Flags::kFieldNames[i]);
        engine::Sprites().AddStrip(name, name, 1, {1.2f, 0.8f}, kCentre);
    }

    // The sky is a gradient with the sun's glow on it: only the glow's square
    // needs a texture.
    engine::Sprite sky;
    sky.name = "sky";
    sky.texture = "sky_glow";
    sky.size = {40.f, 16.f};
    sky.pivot = kCentre;
    using engine::Color;
    sky.fill = {{0.f, Color::Hex(0x6fa8dc)},
                {0.35f, Color::Hex(0x94c2e8)},
                {0.68f, Color::Hex(0xc4e0f0)},
                {0.88f, Color::Hex(0xf1ead2)},
                {1.f, Color::Hex(0xfbe3bc)}};
    sky.textureRect = {0.55f, 0.3f, 0.35f, 0.7f};  // x 220..360, y 48..160 of the 400 x 160 sky
    engine::Sprites().SetTextureSize(
        sky.texture, {sky.size.x * sky.textureRect.w, sky.size.y * sky.textureRect.h});
    // A glow has no edge to keep: a third of the detail is the same glow.
    engine::Sprites().SetTextureDetail(sky.texture, 0.35f);
    engine::Sprites().Add(std::move(sky));
}

std::string FlagSpriteName(const std::string& field) {
    // "plFlag" is drawn in flag_pl.svg, "unknownFlag" in flag_unknown.svg.
    std::string code = field.substr(0, field.size() - 4);
    return "flag_" + code;
}

void SetFlagSprites(Flags& flags) {
    RegisterSceneryArt();
    auto fields = flags.Fields();
    for (int i = 0; i < Flags::kFieldCount; ++i)
        flags.*(fields[i]) = Sprite(FlagSpriteName(Flags::kFieldNames[i]));
}

}  // namespace content
