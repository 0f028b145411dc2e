#pragma once
// The language screen: one button per interface language. A tap stores the
// language and rewrites the screen's title and back label in it at once.
#include <string>

#include "engine/engine.h"

class LoadingScene;

class GM_LangSwitch : public engine::Behaviour<GM_LangSwitch> {
  public:
    engine::Ref<LoadingScene> loadingScene;
    engine::Ref<engine::Label> titleButton;
    engine::Ref<engine::Label> menuButton;
    engine::Ref<engine::AudioSource> sudClick;

    void Start() override;

    void SetEnglishLang();
    void SetPolishLang();
    void SetGermanLang();
    void SetJapanLang();
    void SetChinaLang();
    void BackToMenu();
    void SoundClick();

  private:
    void SetLang(const std::string& code);
    void Refresh();
    bool canPlaySounds = true;
};
