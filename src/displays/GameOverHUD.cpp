/*
 * Fills the results panel from the finished play and closes the gaps left by rows with nothing to
 * show. Refresh hides the best-score row, requests that score, writes the play's own figures and
 * restacks the card. The reply arrives through SetBestScores, which reveals the row and restacks
 * again. Restack judges rows by what their labels show at that moment, so it has to come after the
 * texts and visibility are set.
 */
#include "displays/GameOverHUD.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "displays/EndWaveHUD.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"
#include "localization/Flags.h"
#include "localization/Translations.h"
#include "model/GamePrefs.h"
#include "scores/ScoresManager.h"  // complete type for the designer-set reference

namespace {

// Empty references are skipped, so a panel may leave out optional labels.
template <class T>
void Show(const engine::Ref<T>& l, bool on) {
    if (l) l->gameObject().SetActive(on);
}

// A count of 0 hides both the caption and the value, which lets Restack close the row; a count of
// 2 shows "2x".
void BonusLine(int count, const engine::Ref<engine::Label>& lab,
               const engine::Ref<engine::Label>& val) {
    const bool any = count >= 1;
    Show(lab, any);
    Show(val, any);
    if (any) val->text = std::to_string(count) + "x";
}

}  // namespace

void GameOverHUD::Awake() {
    gameMode = PlayableMode(GamePrefs::GetGameMode());
}

void GameOverHUD::Update() {
    // Setting r requests one Refresh on the next Update; it is cleared first so the request does
    // not repeat every frame.
    if (r) {
        r = false;
        Refresh();
    }
}

void GameOverHUD::Refresh() {
    const BirdsManager& bm = *gm->bm;

    // Hiding comes before the request, so a reply delivered during the call itself would not be
    // hidden again.
    Show(bestLab, false);
    Show(bestVal, false);
    Show(bestUser, false);
    Show(bestFlag, false);
    if (scoresManager) {
        // The callback holds a Ref and tests it, because the reply may come after this panel is
        // gone.
        engine::Ref<GameOverHUD> self(this);
        scoresManager->LoadBestScore([self](ResultStatuses status, const WS_Content* scores) {
            if (self) self->SetBestScores(status, scores);
        });
    }

    switch (gameMode) {
        case GameMode::WAVES:
            waveVal->text = std::to_string(bm.wave);
            Show(scoreLab, true);
            Show(timeLab, false);
            scoreVal->text = std::to_string(bm.score);
            break;
        case GameMode::BBIRDS_100:
            Show(waveLab, false);
            // An active label with empty text counts as showing nothing, so clearing the value
            // lets the wave row close along with its hidden caption.
            waveVal->text = "";
            Show(scoreLab, false);
            Show(timeLab, true);
            scoreVal->text = GM_Game::GetTimteFormat(bm.timer);
            break;
        case GameMode::TIME_FOR_BIRDS:
        case GameMode::PASSING_TIME:
            Show(waveLab, false);
            waveVal->text = "";
            Show(scoreLab, true);
            Show(timeLab, false);
            scoreVal->text = std::to_string(bm.score);
            break;
        default:
            break;
    }

    BonusLine(bm.bonus2, bonus2Lab, bonus2Val);
    BonusLine(bm.bonus3, bonus3Lab, bonus3Val);
    BonusLine(bm.bonusM, bonusMLab, bonusMVal);

    const int shots = bm.shotsManager ? bm.shotsManager->allShots : 0;
    effectivenessVal->text = HitRateText(bm.allKilledBirds, shots);

    difficultVal->text =
        Translations::GetTranslationByKey("MENU_DIFFICULT_" + NameOf(GamePrefs::GetDiffcult()));
    Restack();
}

void GameOverHUD::Restack() {
    if (!card) return;
    // Rows are the objects hanging from the card's top edge below its title
    // band; the title and the corner button above them stay where they are.
    constexpr float kRowsFrom = -100;
    // The design positions are recorded once and each later pass starts from them; measuring the
    // moved rows instead would add up the shifts from call to call.
    if (designed_.empty()) {
        designedHeight_ = card->sizeDelta.y;
        for (engine::Object* c : card->gameObject().children()) {
            auto* rt = c->GetComponent<engine::RectTransform>();
            if (rt && rt->anchorMin.y == 1 && rt->anchorMax.y == 1 &&
                rt->anchoredPosition.y <= kRowsFrom)
                designed_.push_back({rt, rt->anchoredPosition.y});
        }
    }
    // A row shows when one of its objects shows something.
    std::map<float, bool, std::greater<float>> rows;
    // Objects with exactly the same designed y form one row, sorted from the top down. An active
    // object without a Label, such as an image, counts as showing.
    for (auto& [rt, y] : designed_) {
        if (!rt) continue;
        engine::Object& o = rt->gameObject();
        bool shows = o.activeSelf();
        if (auto* l = o.GetComponent<engine::Label>(); shows && l) shows = !l->text.empty();
        rows[y] = rows[y] || shows;
    }
    // A hidden row gives up the space down to the next row (the last one,
    // the space up to the row above), and everything below moves up by it.
    const std::vector<std::pair<float, bool>> order(rows.begin(), rows.end());
    std::map<float, float> lift;
    float removed = 0;
    // With rows at -100, -150 and -210 on a card 400 high, hiding the middle one removes 60: the
    // last row moves up to -150 and the card becomes 340 high. Hiding the last one instead also
    // removes 60, its distance to the row above. A sole row has no neighbour to measure against
    // and removes nothing.
    for (size_t i = 0; i < order.size(); ++i) {
        if (!order[i].second) {
            if (i + 1 < order.size())
                removed += order[i].first - order[i + 1].first;
            else if (i > 0)
                removed += order[i - 1].first - order[i].first;
        }
        lift[order[i].first] = removed;
    }
    for (auto& [rt, y] : designed_)
        if (rt) rt->anchoredPosition.y = y + lift[y];
    card->sizeDelta.y = designedHeight_ - removed;
}

void GameOverHUD::SetBestScores(ResultStatuses, const WS_Content* scores) {
    // Without a score the row stays hidden, as Refresh left it.
    if (!scores || scores->scores.empty()) return;
    Show(bestLab, true);
    Show(bestVal, true);
    Show(bestUser, true);
    Show(bestFlag, true);
    const WS_Score& best = scores->scores.front();
    if (bestVal) {
        if (gameMode == GameMode::BBIRDS_100) {
            bestVal->text = GM_Game::GetTimteFormat(static_cast<float>(best.value2));
        } else {
            // Converting NaN or a value outside the range of long long is undefined, so NaN
            // becomes 0 and huge values are clamped first. Ordinary ones lose their fraction:
            // 1234.9 shows as 1234.
            const double v = best.value1;
            // Whatever number a reply holds, the label shows a whole one.
            const long long whole = v != v         ? 0
                                    : v >= 9.2e18  ? 9200000000000000000LL
                                    : v <= -9.2e18 ? -9200000000000000000LL
                                                   : static_cast<long long>(v);
            bestVal->text = std::to_string(whole);
        }
    }
    if (bestUser) bestUser->text = best.userNick;
    if (bestFlag && flags) bestFlag->sprite = flags->GetFlagSprite(best.language);
    // Refresh closed the best-score row while it was hidden; now that it shows, the rows below and
    // the card's height must make room for it again.
    Restack();
}
