// The house-ad pictures (the maker's own campaigns) and the close icon.
// The pictures carry no words: the panel and the desktop's ad network lay the
// translated caption over the dark ribbon near their bottom.
#include "content/art.h"

namespace content {

void RegisterAdArt() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* name : {"ad_waves", "ad_bbirds_100", "ad_time", "ad_site"})
        engine::Sprites().AddStrip(name, name, 1, {16.f, 9.f});
    engine::Sprites().AddStrip("icon_close", "icon_close", 1, {1.f, 1.f});
}

}  // namespace content
