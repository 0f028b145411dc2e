#pragma once
// The controller of the "Game" scene: camera framing, music, the play timer,
// pause, the switching between HUD, summary and results, the hand-over of the
// play to the score book, and leaving the scene.
#include <string>
#include <vector>

#include "engine/engine.h"

class MusicManager;
class BirdsManager;
class SoundsManager;
class ScoresManager;
class LoadingScene;
class GameHUD;
class GameOverHUD;
class EndWaveHUD;
class Cloud;
class ShareNotice;
class HudPanel;

class GM_Game : public engine::Behaviour<GM_Game> {
  public:
    // Designer-set.
    engine::Ref<BirdsManager> bm;
    engine::Ref<SoundsManager> sm;
    engine::Ref<engine::Camera> camera;
    engine::Ref<ScoresManager> scoresManager;
    engine::Ref<LoadingScene> loadingScene;
    engine::Ref<GameHUD> gameHud;
    engine::Ref<GameOverHUD> gameOverHUD;
    engine::Ref<EndWaveHUD> endWaveHUD;
    engine::Ref<engine::Object> pauseHud;
    engine::Ref<engine::AudioSource> sudLock;
    std::vector<engine::Ref<Cloud>> clouds;
    engine::Ref<ShareNotice> shareNotice;
    // How long a screenshot may take to be written before the share gives up.
    float shareCaptureTimeout = 5;

    bool isPause = false;
    bool isGameEnd = false;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool pauseStatus) override;

    void StartGame();
    void SetPause(bool p);
    void EndWave();
    void NextWave();
    void SetGameOver();
    void BackToMenu();
    void PlayAgain();
    void Share();
    bool isSharing() const { return shareIsProcessing; }
    // "SKN-<date>-<time>.png", with "-2", "-3", ... when that name is taken.
    std::string ShareFileName();
    static std::string GetTimteFormat(float t);

    float playTime() const { return timer; }  // the play timer, for the headless report
    static void DeclareMessages(engine::MessageTable<GM_Game>& m);

  private:
    void PlaySudLock();
    engine::Routine ShareScreenshot();

    engine::Ref<MusicManager> musicManager;
    std::vector<engine::Ref<HudPanel>> shownBeforePause;
    bool canPlaySound = true;
    float timer = 0;
    bool shareIsProcessing = false;
    // Names handed out this run: a capture may not be on disk yet when the next share asks.
    static inline std::vector<std::string> takenShareNames_;
};
