#pragma once
// The main menu: the four play buttons, the settings row with its icons, the
// nickname, the ways to the scores, nickname, language and test scenes, the
// maker's pages and quit. Each public action is one button's; the click
// sounds are actions of their own, bound next to them.
#include <string>

#include "engine/engine.h"
#include "model/Dictionaries.h"

class LoadingScene;
class MusicManager;

class GM_Menu : public engine::Behaviour<GM_Menu> {
  public:
    engine::Ref<LoadingScene> loadingScene;
    engine::Ref<engine::AudioSource> sudClick;
    engine::Ref<engine::AudioSource> sudLock;
    engine::Ref<engine::Object> soundNegative;
    engine::Ref<engine::Object> musicNegative;
    engine::Ref<engine::Object> vibrationNegative;
    engine::Ref<engine::Object> screenSizeIcon;
    engine::Ref<engine::Object> difficultEasy;
    engine::Ref<engine::Object> difficultNormal;
    engine::Ref<engine::Object> difficultHard;
    engine::Ref<engine::Label> nicknameLab;
    // The maker's pages: settings of the layout, handed as they are to the
    // system's browser.
    std::string siteUrl;
    std::string facebookUrl;
    std::string googlePlusUrl;

    void Start() override;
    void Update() override;

    void PlayGameClick(GameMode gm);
    void PlayGameClickByName(const std::string& gm);  // a button's text value: "WAVES", ...
    void OpenScoresScene();
    void ChangeNickname();
    void ChangeLang();
    void OpenTestScene();
    void SoundSwitch();
    void MusicSwitch();
    void VibrationSwitch();
    void ScreenSizeSwitch();
    void ScreenDifficultMode();
    void RefreshSettingsIcon();
    void ClickSud();
    void LockSud();
    void GoToMirvo();
    void GoToFB();
    void GoToGP();
    void Exit();

    static void DeclareMessages(engine::MessageTable<GM_Menu>& m);

  private:
    void Load(const std::string& scene);
    void PlayPitched(engine::AudioSource* s);

    engine::Ref<MusicManager> musicManager;
    // The house-ads manager is kept for the scene's controls; this controller
    // makes no call on it.
    engine::Ref<engine::Object> mirvoAdsManager;
    bool canPlaySound = true;
    bool isLoaded = false;
};
