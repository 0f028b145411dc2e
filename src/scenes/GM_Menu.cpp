/*
 * Runs the main menu: taps arrive as named messages, settings go to GamePrefs, and other scenes
 * open through Load. A settings handler stores the new value first and then calls
 * RefreshSettingsIcon, which reads GamePrefs back, so the icons show what is stored. canPlaySound
 * is a copy of the sound setting, taken in Start and flipped in SoundSwitch, and the click sounds
 * go by that copy.
 */
#include "scenes/GM_Menu.h"

#include "ads/AdMobManager.h"
#include "audio/MusicManager.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"

// The message "PlayGameClick" is bound to the by-name version, because it brings the mode as text
// while PlayGameClick itself takes a GameMode.
void GM_Menu::DeclareMessages(engine::MessageTable<GM_Menu>& m) {
    m.Accept("PlayGameClick", &GM_Menu::PlayGameClickByName);
    m.Accept("OpenScoresScene", &GM_Menu::OpenScoresScene);
    m.Accept("ChangeNickname", &GM_Menu::ChangeNickname);
    m.Accept("ChangeLang", &GM_Menu::ChangeLang);
    m.Accept("OpenTestScene", &GM_Menu::OpenTestScene);
    m.Accept("SoundSwitch", &GM_Menu::SoundSwitch);
    m.Accept("MusicSwitch", &GM_Menu::MusicSwitch);
    m.Accept("VibrationSwitch", &GM_Menu::VibrationSwitch);
    m.Accept("ScreenSizeSwitch", &GM_Menu::ScreenSizeSwitch);
    m.Accept("ScreenDifficultMode", &GM_Menu::ScreenDifficultMode);
    m.Accept("RefreshSettingsIcon", &GM_Menu::RefreshSettingsIcon);
    m.Accept("ClickSud", &GM_Menu::ClickSud);
    m.Accept("LockSud", &GM_Menu::LockSud);
    m.Accept("GoToMirvo", &GM_Menu::GoToMirvo);
    m.Accept("GoToFB", &GM_Menu::GoToFB);
    m.Accept("GoToGP", &GM_Menu::GoToGP);
    m.Accept("Exit", &GM_Menu::Exit);
}

void GM_Menu::Start() {
    canPlaySound = GamePrefs::CanPlaySounds();
    musicManager = engine().FindComponent<MusicManager>("MusicManager");
    mirvoAdsManager = engine().Find("MirvoAdsManager");
    if (nicknameLab) nicknameLab->text = GamePrefs::GetNickName();
    RefreshSettingsIcon();
    // The flag is read before it is cleared below, and it is cleared even when there is no ad
    // manager to ask.
    if (GamePrefs::CanShowMirvoAdInMenu()) {
        if (AdMobManager* ads = AdMobManager::Instance()) ads->TryLoadAndShowInterstitialAd(10.0f);
    }
    // Only the first menu of a run tries the interstitial.
    GamePrefs::SetCanShowMirvoAdInMenu(false);
}

// isLoaded is set before the manager is checked, so the menu music is asked for on the first
// Update only, even if no MusicManager was found.
void GM_Menu::Update() {
    if (isLoaded) return;
    isLoaded = true;
    if (musicManager) musicManager->Play("MENU", 1.0f);
}

void GM_Menu::Load(const std::string& scene) {
    if (loadingScene) loadingScene->LoadScene(scene);
}

// The mode is stored before the load starts, so it is already in GamePrefs when the Game scene
// reads it.
void GM_Menu::PlayGameClick(GameMode gm) {
    GamePrefs::SetGameMode(gm);
    Load("Game");
}

// Text that gives no mode and text that gives NONE both end in the log line, with the stored mode
// and the scene unchanged.
void GM_Menu::PlayGameClickByName(const std::string& gm) {
    if (auto mode = ParseGameMode(gm); mode && *mode != GameMode::NONE)
        PlayGameClick(*mode);
    else
        engine::Log::Error("GM_Menu: no game mode \"" + gm + "\"; staying on the menu");
}

void GM_Menu::OpenScoresScene() {
    Load("Scores");
}
void GM_Menu::ChangeNickname() {
    Load("SetNick");
}
void GM_Menu::ChangeLang() {
    Load("LangSwitch");
}
void GM_Menu::OpenTestScene() {
    Load("Test");
}

void GM_Menu::SoundSwitch() {
    canPlaySound = !canPlaySound;
    GamePrefs::SetCanPlaySounds(canPlaySound);
    RefreshSettingsIcon();
}

// The setting is stored before the manager's Refresh, so a read made there finds the new value.
void GM_Menu::MusicSwitch() {
    GamePrefs::SetCanPlayMusic(!GamePrefs::CanPlayMusic());
    RefreshSettingsIcon();
    if (musicManager) musicManager->Refresh();
}

void GM_Menu::VibrationSwitch() {
    GamePrefs::SetCanRunVibrations(!GamePrefs::CanRunVibrations());
    RefreshSettingsIcon();
}

// Three taps come full circle: SMALL, MEDIUM, BIG, then SMALL again.
void GM_Menu::ScreenSizeSwitch() {
    switch (GamePrefs::GetScreenSize()) {
        case ScreenSize::SMALL:
            GamePrefs::SetScreenSize(ScreenSize::MEDIUM);
            break;
        case ScreenSize::MEDIUM:
            GamePrefs::SetScreenSize(ScreenSize::BIG);
            break;
        case ScreenSize::BIG:
            GamePrefs::SetScreenSize(ScreenSize::SMALL);
            break;
    }
    RefreshSettingsIcon();
}

void GM_Menu::ScreenDifficultMode() {
    switch (GamePrefs::GetDiffcult()) {
        case DifficultMode::EASY:
            GamePrefs::SetDiffcult(DifficultMode::NORMAL);
            break;
        case DifficultMode::NORMAL:
            GamePrefs::SetDiffcult(DifficultMode::HARD);
            break;
        case DifficultMode::HARD:
            GamePrefs::SetDiffcult(DifficultMode::EASY);
            break;
        default:
            break;  // a value outside the cycle stays
    }
    RefreshSettingsIcon();
}

// The negative marks show when a setting is off, hence the negations.
void GM_Menu::RefreshSettingsIcon() {
    if (soundNegative) soundNegative->SetActive(!GamePrefs::CanPlaySounds());
    if (musicNegative) musicNegative->SetActive(!GamePrefs::CanPlayMusic());
    if (vibrationNegative) vibrationNegative->SetActive(!GamePrefs::CanRunVibrations());
    if (screenSizeIcon) {
        // Stays -1 when the stored size matches no case, and the icon then keeps its present
        // scale. The icon shrinks as the size setting grows: 1.0 for SMALL, 0.5 for BIG.
        float s = -1;
        switch (GamePrefs::GetScreenSize()) {
            case ScreenSize::SMALL:
                s = 1.0f;
                break;
            case ScreenSize::MEDIUM:
                s = 0.7f;
                break;
            case ScreenSize::BIG:
                s = 0.5f;
                break;
        }
        if (s > 0) screenSizeIcon->setLocalScale({s, s, s});
    }
    // One read serves all three icons, so at most one is active; a value outside the three hides
    // them all.
    DifficultMode d = GamePrefs::GetDiffcult();
    if (difficultEasy) difficultEasy->SetActive(d == DifficultMode::EASY);
    if (difficultNormal) difficultNormal->SetActive(d == DifficultMode::NORMAL);
    if (difficultHard) difficultHard->SetActive(d == DifficultMode::HARD);
}

// The pitch is set before Play so that this very click gets it.
void GM_Menu::PlayPitched(engine::AudioSource* s) {
    if (!canPlaySound || !s) return;
    s->setPitch(random().Range(0.8f, 1.0f));
    s->Play();
}

void GM_Menu::ClickSud() {
    PlayPitched(sudClick.get());
}
void GM_Menu::LockSud() {
    PlayPitched(sudLock.get());
}

void GM_Menu::GoToMirvo() {
    engine().app().OpenURL(siteUrl);
}
void GM_Menu::GoToFB() {
    engine().app().OpenURL(facebookUrl);
}
void GM_Menu::GoToGP() {
    engine().app().OpenURL(googlePlusUrl);
}
void GM_Menu::Exit() {
    engine().app().Quit();
}
