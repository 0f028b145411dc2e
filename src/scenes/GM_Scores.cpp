/*
 * Steps the difficulty, game mode and period filters, which live in the ScoresManager object and
 * not here, so the captions are always derived from the manager's values. A button's switch method
 * changes one of them in place and ends in Reload, which rewrites the captions, asks the manager
 * for the list and clicks. This controller itself remembers only the period to come back to from
 * the local list. Without a manager the switches return before any of that.
 */
#include "scenes/GM_Scores.h"

#include "localization/Translations.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "scores/ScoresManager.h"

namespace {

// A null key leaves the caption as it stands, which RefreshLabels relies on for a value it has no
// case for. The key goes to the TranslationLabel as well, because that component may start later
// and would otherwise put its old text back.
void SetLabel(engine::Ref<engine::Label>& label, const char* key) {
    if (!label || !key) return;
    label->text = Translations::GetTranslationByKey(key);
    // A caption that shows its own row when it starts shows this one.
    if (auto* own = label->gameObject().GetComponent<TranslationLabel>()) own->TranslationKey = key;
}

}  // namespace

void GM_Scores::Start() {
    canPlaySound = GamePrefs::CanPlaySounds();
    mirvoAdsManager = engine().Find("MirvoAdsManager");
    // A label set in the layout wins. The search goes one level at a time, so a missing button or
    // caption leaves the reference empty, and SetLabel skips it.
    if (!myPlaysLab)
        if (engine::Object* b = engine().Find("MyPlaysButton"))
            if (engine::Object* c = b->FindChild("Caption"))
                myPlaysLab = c->GetComponent<engine::Label>();
    if (scoresManager) {
        // Every visit opens on the same list, whatever the menu has stored.
        scoresManager->difficult = DifficultMode::NORMAL;
        // All three filters are in place before the load is asked for and before RefreshLabels
        // reads them.
        scoresManager->gameMode = GameMode::WAVES;
        scoresManager->listType = ScoreListType::WEEK;
        scoresManager->LoadScoreData();
    }
    RefreshLabels();
}

// Expects the caller to have changed the filter already: both the captions and the load come after
// the new value.
void GM_Scores::Reload() {
    RefreshLabels();
    if (scoresManager) scoresManager->LoadScoreData();
    SudClick();
}

void GM_Scores::SwitchDifficult() {
    if (!scoresManager) return;
    // A reference, so the assignments below write straight into the manager. Three taps come full
    // circle: NORMAL, HARD, EASY, NORMAL. NONE has no next step and stays, though the list is
    // still reloaded.
    DifficultMode& d = scoresManager->difficult;
    switch (d) {
        case DifficultMode::EASY:
            d = DifficultMode::NORMAL;
            break;
        case DifficultMode::NORMAL:
            d = DifficultMode::HARD;
            break;
        case DifficultMode::HARD:
            d = DifficultMode::EASY;
            break;
        default:
            break;
    }
    Reload();
}

void GM_Scores::SwitchGameMode() {
    if (!scoresManager) return;
    GameMode& m = scoresManager->gameMode;
    // Four taps return to the start: WAVES, BBIRDS_100, TIME_FOR_BIRDS, PASSING_TIME, then WAVES
    // again. NONE is outside the cycle and is left alone.
    switch (m) {
        case GameMode::WAVES:
            m = GameMode::BBIRDS_100;
            break;
        case GameMode::BBIRDS_100:
            m = GameMode::TIME_FOR_BIRDS;
            break;
        case GameMode::TIME_FOR_BIRDS:
            m = GameMode::PASSING_TIME;
            break;
        case GameMode::PASSING_TIME:
            m = GameMode::WAVES;
            break;
        default:
            break;
    }
    Reload();
}

void GM_Scores::SwitchList() {
    if (!scoresManager) return;
    ScoreListType& t = scoresManager->listType;
    switch (t) {
        case ScoreListType::WEEK:
            t = ScoreListType::MONTH;
            break;
        case ScoreListType::MONTH:
            t = ScoreListType::ALL;
            break;
        case ScoreListType::ALL:
            t = ScoreListType::WEEK;
            break;
        default:
            break;  // the local list is left with "My plays"
    }
    Reload();
}

void GM_Scores::SwitchMyPlays() {
    if (!scoresManager) return;
    ScoreListType& t = scoresManager->listType;
    // With MONTH showing, the first tap stores MONTH in lastPeriod and sets MY; the second puts
    // MONTH back. Since the store happens only when the list is not MY, lastPeriod never holds MY
    // and the toggle cannot get stuck on it.
    if (t == ScoreListType::MY) {
        t = lastPeriod;
    } else {
        lastPeriod = t;
        t = ScoreListType::MY;
    }
    Reload();
}

void GM_Scores::RefreshLabels() {
    if (!scoresManager) return;
    const char* list = nullptr;
    switch (scoresManager->listType) {
        case ScoreListType::ALL:
            list = "SCORES_ALL";
            break;
        case ScoreListType::WEEK:
            list = "SCORES_LIST_7";
            break;
        case ScoreListType::MONTH:
            list = "SCORES_LIST_30";
            break;
        case ScoreListType::MY:
            list = "SCORES_LIST_MY";
            break;
    }
    SetLabel(listLab, list);
    SetLabel(myPlaysLab, scoresManager->listType == ScoreListType::MY ? "SCORES_MY_PLAYS_ON"
                                                                      : "SCORES_MY_PLAYS");
    const char* mode = nullptr;
    switch (scoresManager->gameMode) {
        case GameMode::WAVES:
            mode = "MENU_GAME_MODE_WAVES";
            break;
        case GameMode::BBIRDS_100:
            mode = "MENU_GAME_MODE_BBIRDS_100";
            break;
        case GameMode::TIME_FOR_BIRDS:
            mode = "MENU_GAME_MODE_TIME_FOR_BIRDS";
            break;
        case GameMode::PASSING_TIME:
            mode = "MENU_GAME_MODE_PASSING_TIME";
            break;
        // NONE means no filter on this row, so it borrows the caption of the unlimited period.
        case GameMode::NONE:
            mode = "SCORES_ALL";
            break;
    }
    SetLabel(gameModeLab, mode);
    const char* diff = nullptr;
    switch (scoresManager->difficult) {
        case DifficultMode::EASY:
            diff = "MENU_DIFFICULT_EASY";
            break;
        case DifficultMode::NORMAL:
            diff = "MENU_DIFFICULT_NORMAL";
            break;
        case DifficultMode::HARD:
            diff = "MENU_DIFFICULT_HARD";
            break;
        case DifficultMode::NONE:
            diff = "SCORES_ALL";
            break;
    }
    SetLabel(difficultLab, diff);
}

// canPlaySound is read once in Start, so a change of the setting reaches this screen on its next
// visit.
void GM_Scores::SudClick() {
    if (!canPlaySound || !sudClick) return;
    sudClick->setPitch(random().Range(0.8f, 1.0f));
    sudClick->Play();
}

// Only starts the curtain; the scene is replaced after it has closed.
void GM_Scores::BackToMenu() {
    if (loading) loading->LoadScene("Menu");
}
