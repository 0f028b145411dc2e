/*
 * Each language setter hands its code to SetLang, which saves it before Refresh looks both labels
 * up again by key. Refresh ends with the click sound, so a language tap needs no sound call of its
 * own.
 */
#include "scenes/GM_LangSwitch.h"

#include "localization/Translations.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"

// Read once here: SoundClick goes by the setting as it stood when the screen started.
void GM_LangSwitch::Start() {
    canPlaySounds = GamePrefs::CanPlaySounds();
}

void GM_LangSwitch::SetLang(const std::string& code) {
    GamePrefs::SetLanguage(code);
    Refresh();
}

void GM_LangSwitch::SetEnglishLang() {
    SetLang("EN");
}
void GM_LangSwitch::SetPolishLang() {
    SetLang("PL");
}
void GM_LangSwitch::SetGermanLang() {
    SetLang("DE");
}
void GM_LangSwitch::SetJapanLang() {
    SetLang("JA");
}
void GM_LangSwitch::SetChinaLang() {
    SetLang("ZH");
}

void GM_LangSwitch::Refresh() {
    if (titleButton) titleButton->text = Translations::GetTranslationByKey("SELECT_LANGUAGE_TITLE");
    if (menuButton) menuButton->text = Translations::GetTranslationByKey("SELECT_LANGUAGE_MENU");
    SoundClick();
}

void GM_LangSwitch::BackToMenu() {
    if (loadingScene) loadingScene->LoadScene("Menu");
}

void GM_LangSwitch::SoundClick() {
    if (!canPlaySounds || !sudClick) return;
    sudClick->setPitch(random().Range(0.8f, 1.0f));
    sudClick->Play();
}
