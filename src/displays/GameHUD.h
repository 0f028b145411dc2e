#pragma once
// The play's overlay: four counters whose meaning follows the game mode, and a
// wave banner that fades in and out when a wave begins.
#include "engine/engine.h"
#include "model/Dictionaries.h"

class GM_Game;

class GameHUD : public engine::Behaviour<GameHUD> {
  public:
    engine::Ref<GM_Game> gm;
    engine::Ref<engine::Label> leftLab;
    engine::Ref<engine::Label> center1Lab;
    engine::Ref<engine::Label> center2Lab;
    engine::Ref<engine::Label> rightLab;
    engine::Ref<engine::Label> waveLab;

    void Awake() override;
    void Start() override;
    void Update() override;
    void Refresh();
    void RefreshWaveLab(int wave);

    float bannerTimer() const { return waveTimer; }

  private:
    GameMode gameMode = GameMode::WAVES;
    float waveTimer = 2.999f;
};
