#pragma once
// Sends a duck across now and then while the birds fly: a rare bonus target.
// At most one duck is in the air; the clock runs only while the wave director
// runs (not paused, play not over) and no duck of ours is alive.
#include "engine/engine.h"

class GM_Game;
class Duck;

class DuckLauncher : public engine::Behaviour<DuckLauncher> {
  public:
    // Designer-set.
    engine::Ref<Duck> duck;                  // the template
    engine::Ref<engine::Object> actorLayer;  // where the clones fly
    engine::Ref<GM_Game> gm;                 // found by the name "_GM" on start when left empty
    float firstDelayMin = 8;
    float firstDelayMax = 14;
    float intervalMin = 12;
    float intervalMax = 20;

    void Start() override;
    void Update() override;

    float timeLeft() const { return timer; }
    Duck* liveDuck() const { return live.get(); }

  private:
    bool Running() const;

    float timer = 0;
    engine::Ref<Duck> live;
};
