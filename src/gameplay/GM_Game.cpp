#include "gameplay/GM_Game.h"

#include <algorithm>
#include <cmath>

#include "ads/AdMobManager.h"
#include "audio/MusicManager.h"
#include "audio/SoundsManager.h"
#include "displays/EndWaveHUD.h"
#include "displays/GameHUD.h"
#include "displays/GameOverHUD.h"
#include "effects/Cloud.h"
#include "effects/HudPanel.h"
#include "effects/ScreenShape.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/ShareNotice.h"
#include "gameplay/ShotsManager.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "scores/ScoreRow.h"
#include "scores/ScoresManager.h"

namespace {
HudPanel* PanelOf(const engine::Object* o) {
    return o ? o->GetComponent<HudPanel>() : nullptr;
}
template <class T>
HudPanel* PanelOf(const engine::Ref<T>& r) {
    return r ? PanelOf(&r->gameObject()) : nullptr;
}
void Show(HudPanel* p) {
    if (p) p->Show();
}
void Hide(HudPanel* p) {
    if (p) p->Hide();
}
}  // namespace

void GM_Game::DeclareMessages(engine::MessageTable<GM_Game>& m) {
    m.Accept("PlaySudLock", &GM_Game::PlaySudLock);
}

void GM_Game::Awake() {
    // The store keeps what it was given; the play says once what it makes of it.
    const int storedMode = engine().prefs().GetInt(GamePrefs::GAME_MODE_PREFS);
    if (PlayableMode(static_cast<GameMode>(storedMode)) != static_cast<GameMode>(storedMode))
        engine::Log::Error("GM_Game: unknown stored game mode " + std::to_string(storedMode) +
                           "; playing WAVES");
    const int storedDifficulty = engine().prefs().GetInt(GamePrefs::DIFFICULT_MODE_PREFS);
    if (storedDifficulty < 0 || storedDifficulty > 2)
        engine::Log::Error("GM_Game: unknown stored difficulty " +
                           std::to_string(storedDifficulty) + "; playing EASY");

    // Birds and ducks take their flight area from the camera, so a bigger
    // setting shows more landscape and widens where they fly.
    if (!camera) return;
    switch (GamePrefs::GetScreenSize()) {
        case ScreenSize::BIG:
            camera->orthographicSize = 7;
            camera->gameObject().Translate({0, 2, 0});
            break;
        case ScreenSize::MEDIUM:
            camera->orthographicSize = 6;
            camera->gameObject().Translate({0, 1, 0});
            break;
        default:
            break;
    }
}

void GM_Game::Start() {
    canPlaySound = GamePrefs::CanPlaySounds();
    musicManager = engine().FindComponent<MusicManager>("MusicManager");
    if (musicManager)
        musicManager->Play("GAME", 1.0f);
    else
        engine::Log::Error("GM_Game: no MusicManager in the scene; the play runs without music");
    if (AdMobManager* ads = AdMobManager::Instance()) ads->TryLoadInterstitialAd(1.0f);
}

void GM_Game::Update() {
    // Kept paused while the turn card is up: the back key must not resume a
    // play that cannot be seen.
    if (!isPause && !isGameEnd && TurnScreenCard::NeededNow(engine())) SetPause(true);
    if (!isPause && !isGameEnd) timer += deltaTime();
    if (!isGameEnd && engine().inputState().backDown) SetPause(!isPause);
}

void GM_Game::OnApplicationPause(bool pauseStatus) {
    if (pauseStatus && !isGameEnd) SetPause(true);
}

void GM_Game::StartGame() {
    bm->Reset();
}

void GM_Game::SetPause(bool p) {
    // The pause panel covers whatever was up (the HUD, the summary or the
    // results) and resuming brings back just that.
    HudPanel* panels[] = {PanelOf(gameHud), PanelOf(endWaveHUD), PanelOf(gameOverHUD)};
    if (p && !isPause) {
        shownBeforePause.clear();
        for (HudPanel* panel : panels)
            if (panel && panel->gameObject().activeSelf() && !panel->hideStart)
                shownBeforePause.push_back(panel);
    }
    const bool wasPaused = isPause;
    isPause = p;
    if (p) {
        for (HudPanel* panel : panels)
            if (panel && panel->gameObject().activeSelf() && !panel->hideStart) panel->Hide();
        Show(PanelOf(pauseHud.get()));
    } else if (wasPaused) {
        for (auto& panel : shownBeforePause)
            if (panel) panel->Show();
        shownBeforePause.clear();
        Hide(PanelOf(pauseHud.get()));
    }
    bm->SetPause(p);
    for (auto& c : clouds)
        if (c) c->SetPasue(p);
}

void GM_Game::EndWave() {
    Show(PanelOf(endWaveHUD));
    Hide(PanelOf(gameHud));
    bm->shotsManager->SetCanShot(false);
    endWaveHUD->Refresh();
}

void GM_Game::NextWave() {
    Hide(PanelOf(endWaveHUD));
    Show(PanelOf(gameHud));
    bm->shotsManager->SetCanShot(true);
    bm->NextWave();
}

void GM_Game::SetGameOver() {
    GamePrefs::AddGameTime(timer);
    Show(PanelOf(gameOverHUD));
    Hide(PanelOf(gameHud));
    isGameEnd = true;
    bm->shotsManager->SetPause(true);
    gameOverHUD->Refresh();
    bm->shotsManager->SetCanShot(false);
    if (musicManager) musicManager->Play("MENU", 0.5f);

    // The timed modes count down in timer; the elapsed time is in timer2.
    GameMode mode = PlayableMode(GamePrefs::GetGameMode());
    bool countsDown = CountsDown(mode);
    double time = countsDown ? bm->timer2 : bm->timer;
    scoresManager->AddScore(bm->score, time, bm->wave, mode, GamePrefs::GetDiffcult());
}

void GM_Game::BackToMenu() {
    if (AdMobManager* ads = AdMobManager::Instance()) ads->ShowInterstitialAd();
    loadingScene->LoadScene("Menu");
}

void GM_Game::PlayAgain() {
    if (AdMobManager* ads = AdMobManager::Instance()) ads->ShowInterstitialAd();
    loadingScene->LoadScene("Game");
}

void GM_Game::PlaySudLock() {
    if (!canPlaySound || !sudLock) return;
    sudLock->setPitch(random().Range(0.8f, 1.f));
    sudLock->Play();
}

std::string GM_Game::GetTimteFormat(float t) {
    // The score list's clock, never running below zero.
    return ScoreRow::GetTimeString(t <= 0 ? 0 : t);
}

void GM_Game::Share() {
    if (!shareIsProcessing) StartCoroutine(ShareScreenshot());
}

std::string GM_Game::ShareFileName() {
    engine::Engine& e = engine();
    const std::string base = "SKN-" + e.clock().Now().Format("yyyy-MM-dd-HHmmss");
    for (int n = 1;; ++n) {
        std::string name = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
        bool taken = std::find(takenShareNames_.begin(), takenShareNames_.end(), name) !=
                         takenShareNames_.end() ||
                     e.files().Exists(e.files().Join(e.files().DataPath(), name));
        if (taken) continue;
        takenShareNames_.push_back(name);
        if (takenShareNames_.size() > 64) takenShareNames_.erase(takenShareNames_.begin());
        return name;
    }
}

namespace {

void Notify(const engine::Ref<ShareNotice>& notice, ShareNotice::Kind kind,
            const std::string& detail = {}) {
    std::string text = ShareNotice::Text(kind, GamePrefs::GetLanguage());
    if (!detail.empty()) text += "\n" + detail;
    if (notice) notice->Show(text);
}

}  // namespace

engine::Routine GM_Game::ShareScreenshot() {
    shareIsProcessing = true;
    // The pause panel must not be in the picture. It comes back as it was: made
    // active when it never showed, it would cover the results panel.
    const bool pauseWasActive = pauseHud && pauseHud->activeSelf();
    if (pauseHud) pauseHud->SetActive(false);
    if (shareNotice) shareNotice->HideForCapture();
    co_await engine::EndOfFrame{};

    engine::Engine& e = engine();
    std::string fileName = ShareFileName();
    std::string fullPath = e.files().Join(e.files().DataPath(), fileName);
    // The file is handed on only once it is complete: the receiving app would
    // otherwise find nothing, or half a picture.
    auto written = std::make_shared<engine::PendingState<bool>>();
    e.app().CaptureScreenshot(fileName, [written](bool ok) {
        if (!written->done) written->Complete(ok);
    });
    float waited = 0;
    while (!written->done && waited < shareCaptureTimeout) {
        co_await engine::NextFrame{};
        waited += unscaledDeltaTime();
    }
    if (shareNotice) shareNotice->EndCapture();
    if (!written->done || !written->value) {
        engine::Log::Error("Share: the screenshot " + fullPath + " could not be taken");
        Notify(shareNotice, ShareNotice::Kind::Failed);
    } else if (!e.app().IsEditor()) {
        engine::IShare* share = e.platform().share.get();
        engine::ShareResult r =
            share ? share->Share({fullPath, "Skarnel", "image/png"}) : engine::ShareResult{};
        if (!r.ok) {
            engine::Log::Error("Share: the system did not take " + fullPath +
                               (r.error.empty() ? "" : ": " + r.error));
            Notify(shareNotice, ShareNotice::Kind::Failed);
        } else if (!r.savedTo.empty()) {
            Notify(shareNotice, ShareNotice::Kind::Saved, r.savedTo);
        }
    }
    // Whatever became of the picture, sharing has to stay possible.
    if (pauseHud) pauseHud->SetActive(pauseWasActive);
    shareIsProcessing = false;
}
