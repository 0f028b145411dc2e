#pragma once
// The floating "double / triple / multi hit" text: pops in, holds, shrinks and
// fades, and removes itself 0.8 seconds after it appeared.
#include "engine/engine.h"

class BonusHit : public engine::Behaviour<BonusHit> {
  public:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    engine::Color colorA;
    engine::Color colorB;
    engine::Ref<engine::Label> text;
    engine::Ref<engine::Shadow> shadow;
    float timer = 0;
};
