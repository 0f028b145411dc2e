#pragma once
#include <vector>
// A built-in player for demos and reproducible runs: after a reaction delay it
// taps where a live bird is, hitting with a given probability and tapping empty
// sky otherwise, and it takes the next wave from the summary. It lives across
// scene loads and looks for the play in whatever scene is loaded.
#include "engine/engine.h"

class GM_Game;
class Bird;

class AutoPlayer : public engine::Behaviour<AutoPlayer> {
  public:
    float accuracy = 0.9f;
    int maxWaves = 0;           // stop shooting after this wave (0: never stop)
    float minReaction = 0.30f;  // seconds from one shot to the next
    float maxReaction = 0.75f;
    float summaryPause = 3.0f;  // seconds to read the end-of-wave summary

    void Update() override;
    int tapsFired() const { return taps; }

  private:
    GM_Game* FindGame();
    Bird* PickTarget(GM_Game& gm, const engine::Rect& view);
    std::vector<Bird*> live_;  // kept between shots, so aiming allocates nothing

    engine::Ref<GM_Game> game;
    float reaction = 0.5f;
    float summaryTimer = -1;
    int taps = 0;
};
