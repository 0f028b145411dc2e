// The house-ad pictures (the maker's own campaigns) and the close icon.
// The pictures carry no words: the panel and the desktop's ad network lay the
// translated caption over the dark ribbon near their bottom.
#include "content/art.h"

namespace content {

void RegisterAdArt() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* name : {"ad_waves", "ad_bbirds_100", "ad_time", "ad_site"}) {
        engine::Sprites().AddStrip(name, name, 1, {16.f, 9.f});
        // Nearly a screen each, up over the menu's own art for a few seconds:
        // made at three quarters of the screen's detail their bold outlines
        // look the same, in a bit over half the memory.
        engine::Sprites().SetTextureDetail(name, 0.75f);
        engine::Sprites().SetTextureSeldomSeen(name);
    }
    engine::Sprites().AddStrip("icon_close", "icon_close", 1, {1.f, 1.f});
}

}  // namespace content
