#pragma once
// A game scene reduced to what the displays read: a controller whose wave
// director and shooting manager sit on an inactive holder, so none of their own
// hooks run and the counters are exactly what a test writes.
#include <string>

#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"
#include "model/GamePrefs.h"
#include "support/harness.h"

namespace displays_test {

class HudTest : public testing_support::EngineTest {
  protected:
    HudTest() {
        engine::Object* holder = engine().CreateObject("holder");
        holder->SetActive(false);
        gm = engine().CreateObject("_GM", holder)->AddComponent<GM_Game>();
        bm = engine().CreateObject("BirdsManager", holder)->AddComponent<BirdsManager>();
        shots = engine().CreateObject("ShotsManager", holder)->AddComponent<ShotsManager>();
        gm->bm = bm;
        bm->shotsManager = shots;
    }

    // The mode is read on creation, so set it before making the display.
    void StoreMode(int mode) { h.prefs->SetInt(GamePrefs::GAME_MODE_PREFS, mode); }
    void StoreMode(GameMode mode) { StoreMode(static_cast<int>(mode)); }

    engine::Label* MakeLabel(const std::string& name, const std::string& text = "") {
        auto* l = engine().CreateObject(name)->AddComponent<engine::Label>();
        l->text = text;
        return l;
    }

    GM_Game* gm = nullptr;
    BirdsManager* bm = nullptr;
    ShotsManager* shots = nullptr;
};

}  // namespace displays_test
