#include "displays/EndWaveHUD.h"

#include <string>

#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"

void EndWaveHUD::Refresh() {
    const BirdsManager& bm = *gm->bm;
    const int hits = bm.killedBirds;
    const int shots = bm.shotsManager ? bm.shotsManager->shots : 0;
    hitsVal->text = std::to_string(hits);
    shotsVal->text = std::to_string(shots);
    if (shots == 0) {
        effectivenessVal->text = "0%";
        return;
    }
    // Single precision and truncation, so 7 of 9 reads 77%, never 78%. One shot
    // can hit several birds, hence no cap at 100.
    const int rate = static_cast<int>(static_cast<float>(hits) / static_cast<float>(shots) * 100.f);
    effectivenessVal->text = std::to_string(rate) + "%";
}
