#pragma once
// Scenery that can be shot to pieces: each hit costs one point of health, shows
// an optional effect and a more damaged look; past a limit it disappears.
#include <vector>

#include "engine/engine.h"

class DamageActor : public engine::Behaviour<DamageActor> {
  public:
    float health = 10;
    float maxHealth = 10;
    std::vector<const engine::Sprite*> skins;  // most damaged first, intact last
    engine::Ref<engine::SpriteRenderer> skin;
    engine::Ref<engine::Object> hitEfect;

    void Start() override;
    void Hit(engine::Vec3 pos);
    static void DeclareMessages(engine::MessageTable<DamageActor>& m);

  private:
    void RefreshSkin();
};
