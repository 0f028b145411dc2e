#pragma once
// The summary between two waves: hits, shots and hit rate of the wave.
#include <string>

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

// A hit rate as the displays show it: "0%" without shots, otherwise the
// truncated single-precision percentage, uncapped (one shot may hit several
// birds), so 7 of 9 reads 77% and 3 of 2 reads 150%.
std::string HitRateText(int hits, int shots);
