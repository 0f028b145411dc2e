#pragma once
// The summary between two waves: hits, shots and hit rate of the wave.
#include "engine/engine.h"

class GM_Game;

class EndWaveHUD : public engine::Behaviour<EndWaveHUD> {
public:
    engine::Ref<GM_Game> gm;
    engine::Ref<engine::Label> hitsVal;
    engine::Ref<engine::Label> shotsVal;
    engine::Ref<engine::Label> effectivenessVal;

    void Refresh();
};
