#pragma once
// The scores screen: three filters (difficulty, game mode, period) stepped by
// their buttons, the list shown by ScoresManager, and "My plays", which shows
// this device's own plays for the same filters, online or not.
#include "engine/engine.h"
#include "model/Dictionaries.h"

class LoadingScene;
class ScoresManager;

class GM_Scores : public engine::Behaviour<GM_Scores> {
  public:
    engine::Ref<ScoresManager> scoresManager;
    engine::Ref<engine::Label> difficultLab;
    engine::Ref<engine::Label> gameModeLab;
    engine::Ref<engine::Label> listLab;
    // The "My plays" button's caption, which says when the local list is on;
    // found as "MyPlaysButton/Caption" on start when not set.
    engine::Ref<engine::Label> myPlaysLab;
    engine::Ref<LoadingScene> loading;
    engine::Ref<engine::AudioSource> sudClick;

    void Start() override;

    void SwitchDifficult();
    void SwitchGameMode();
    void SwitchList();
    // Toggles the local list: a second tap returns to the period shown before.
    void SwitchMyPlays();
    void RefreshLabels();
    void SudClick();
    void BackToMenu();

  private:
    void Reload();

    // The house-ads manager is kept for the scene's controls; this controller
    // makes no call on it.
    engine::Ref<engine::Object> mirvoAdsManager;
    bool canPlaySound = true;
    ScoreListType lastPeriod = ScoreListType::WEEK;
};
