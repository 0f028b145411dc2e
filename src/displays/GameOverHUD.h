#pragma once
// The results panel at the end of a play.
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "model/Dictionaries.h"
#include "scores/WebServices.h"

class GM_Game;
class ScoresManager;
class Flags;

class GameOverHUD : public engine::Behaviour<GameOverHUD> {
  public:
    engine::Ref<GM_Game> gm;
    engine::Ref<ScoresManager> scoresManager;
    engine::Ref<Flags> flags;
    engine::Ref<engine::Label> waveLab;
    engine::Ref<engine::Label> waveVal;
    engine::Ref<engine::Label> scoreVal;
    engine::Ref<engine::Label> scoreLab;
    engine::Ref<engine::Label> timeLab;
    engine::Ref<engine::Label> effectivenessVal;
    engine::Ref<engine::Label> difficultVal;
    // The week's best play of everyone, for this mode and difficulty; shown
    // only once the service has answered.
    engine::Ref<engine::Label> bestVal;
    engine::Ref<engine::Label> bestUser;
    engine::Ref<engine::Label> bestLab;
    engine::Ref<engine::Image> bestFlag;
    engine::Ref<engine::Label> bonus2Lab, bonus2Val;
    engine::Ref<engine::Label> bonus3Lab, bonus3Val;
    engine::Ref<engine::Label> bonusMLab, bonusMVal;
    bool r = false;
    // The card the rows sit on (optional): rows of it that show nothing close
    // up, and the card shrinks by their height, so no gap is left.
    engine::Ref<engine::RectTransform> card;

    void Awake() override;
    void Update() override;
    void Refresh();
    void SetBestScores(ResultStatuses status, const WS_Content* scores);

  private:
    void Restack();
    GameMode gameMode = GameMode::WAVES;
    // The card's rows as designed: each object's height on the card, and the
    // card's own height.
    std::vector<std::pair<engine::Ref<engine::RectTransform>, float>> designed_;
    float designedHeight_ = 0;
};
