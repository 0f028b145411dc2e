#include "content/art.h"

#include "content/content.h"
#include "engine/log.h"

namespace content {

// Each part registers itself once; calling again is cheap.
void RegisterArt() {
    engine::Sprites().SetArtSource(&EmbeddedArt(), &EmbeddedArtKeys());
    RegisterCreatureArt();
    RegisterSceneryArt();
    RegisterAdArt();
    RegisterMenuArt();
}

const engine::Sprite* Sprite(const std::string& name) {
    const engine::Sprite* s = engine::Sprites().Get(name);
    if (!s) engine::Log::Error("no sprite named \"" + name + "\"");
    return s;
}

}  // namespace content
