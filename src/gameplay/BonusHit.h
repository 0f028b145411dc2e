#pragma once
// The floating "double / triple / multi hit" text: pops in, holds, shrinks and
// fades, and removes itself 0.8 seconds after it appeared.
#include "engine/engine.h"

class BonusHit : public engine::Behaviour<BonusHit> {
  public:
    // Layout units kept clear at the top of the layer, where the counters are.
    float topInset = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    // A shot near an edge must not cut the text: the popup, at its largest
    // and tilted, moves inwards until it is whole inside its layer.
    void KeepInside();
    engine::Color colorA;
    engine::Color colorB;
    engine::Ref<engine::Label> text;
    engine::Ref<engine::Shadow> shadow;
    float timer = 0;
};
