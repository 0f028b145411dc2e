// The menus' art: the curtain, the maker's logo, the title sign, the settings
// and navigation icons and the game modes' pictures (the flags are the score
// rows' own).
// View boxes use 100 SVG units per world unit, like the rest of the art.
#include <array>

#include "content/art.h"

namespace content {
namespace {

struct MenuEntry {
    const char* name;
    engine::Vec2 size;
};

constexpr std::array kMenuArt = {
    MenuEntry{"curtain", {16.f, 9.f}},       MenuEntry{"logo_mirvo", {4.f, 4.f}},
    MenuEntry{"title_board", {8.f, 2.6f}},   MenuEntry{"ui_focus", {3.f, 1.f}},
    MenuEntry{"icon_vibration", {1.f, 1.f}}, MenuEntry{"icon_screen", {1.f, 1.f}},
    MenuEntry{"icon_off", {1.f, 1.f}},       MenuEntry{"diff_easy", {1.f, 1.f}},
    MenuEntry{"diff_normal", {1.f, 1.f}},    MenuEntry{"diff_hard", {1.f, 1.f}},
    MenuEntry{"icon_pencil", {1.f, 1.f}},    MenuEntry{"icon_trophy", {1.f, 1.f}},
    MenuEntry{"icon_globe", {1.f, 1.f}},     MenuEntry{"icon_home", {1.f, 1.f}},
    MenuEntry{"icon_people", {1.f, 1.f}},    MenuEntry{"icon_bubble", {1.f, 1.f}},
    MenuEntry{"icon_quit", {1.f, 1.f}},      MenuEntry{"icon_wrench", {1.f, 1.f}},
    MenuEntry{"icon_back", {1.f, 1.f}},      MenuEntry{"icon_dice", {1.f, 1.f}},
    MenuEntry{"icon_more", {1.f, 1.f}},      MenuEntry{"icon_ok", {1.f, 1.f}},
    MenuEntry{"mode_waves", {1.f, 1.f}},     MenuEntry{"mode_100", {1.f, 1.f}},
    MenuEntry{"mode_time", {1.f, 1.f}},      MenuEntry{"mode_passing", {1.f, 1.f}},
    MenuEntry{"turn_phone", {2.f, 2.f}},
};

}  // namespace

void RegisterMenuArt() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const MenuEntry& e : kMenuArt)
        engine::Sprites().AddStrip(e.name, e.name, 1, e.size, {0.5f, 0.5f});
    // Folds of cloth are soft gradients, and the curtain is seen moving: made
    // at half the screen's detail it looks the same in a quarter of the memory.
    engine::Sprites().SetTextureDetail("curtain", 0.5f);
    // Open, it waits out of sight for the next scene change.
    engine::Sprites().SetTextureSeldomSeen("curtain");
}

const std::vector<std::string>& MenuArtNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const MenuEntry& e : kMenuArt) n.emplace_back(e.name);
        return n;
    }();
    return names;
}

}  // namespace content
