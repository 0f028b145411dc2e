#include "gameplay/DamageActor.h"

#include <algorithm>

void DamageActor::DeclareMessages(engine::MessageTable<DamageActor>& m) {
    m.Accept("Hit", &DamageActor::Hit);
}

void DamageActor::Start() {
    RefreshSkin();
}

void DamageActor::Hit(engine::Vec3 pos) {
    if (hitEfect && health > 0) engine().Clone(*hitEfect, pos, 0.f);
    health -= 1;  // no lower limit: a hidden prop keeps taking hits
    RefreshSkin();
}

void DamageActor::RefreshSkin() {
    if (!skin) return;
    // Truncation toward zero keeps the most damaged look a little below zero
    // health; the prop goes only once the ratio reaches -1.
    int count = static_cast<int>(skins.size());
    int i = static_cast<int>(health / maxHealth * static_cast<float>(count));
    if (i < 0) {
        skin->gameObject().SetActive(false);
        return;
    }
    if (count == 0) return;
    skin->sprite = skins[std::min(i, count - 1)];
}
