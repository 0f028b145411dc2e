/*
 * Fills the labels of the wave summary from the birds manager's counters and turns hits and shots
 * into the percentage text, which the results panel uses too.
 */
#include "displays/EndWaveHUD.h"

#include <string>

#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"

void EndWaveHUD::Refresh() {
    const BirdsManager& bm = *gm->bm;
    const int hits = bm.killedBirds;
    // A missing shots manager counts as 0 shots, so the rate reads "0%".
    const int shots = bm.shotsManager ? bm.shotsManager->shots : 0;
    hitsVal->text = std::to_string(hits);
    shotsVal->text = std::to_string(shots);
    effectivenessVal->text = HitRateText(hits, shots);
}

std::string HitRateText(int hits, int shots) {
    if (shots == 0) return "0%";
    const int rate = static_cast<int>(static_cast<float>(hits) / static_cast<float>(shots) * 100.f);
    return std::to_string(rate) + "%";
}
