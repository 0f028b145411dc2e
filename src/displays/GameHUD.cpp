/*
 * Writes the play's counters into the overlay's labels and animates the wave banner. Awake reads
 * the mode before Start makes the first Refresh, which chooses by mode what each label shows.
 * Update touches just the banner, so changed counters appear when Refresh is called again.
 */
#include "displays/GameHUD.h"

#include <string>

#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "localization/Translations.h"
#include "model/GamePrefs.h"

using engine::Color;

namespace {

std::string Pair(int a, int b) {
    return std::to_string(a) + " / " + std::to_string(b);
}

}  // namespace

void GameHUD::Awake() {
    gameMode = PlayableMode(GamePrefs::GetGameMode());
}

void GameHUD::Start() {
    Refresh();
}

// The timer runs through three phases: fade in from 0 to 1, full white to 2, fade out to 3, after
// which nothing changes. It starts at 2.999, so a banner without a wave gets the very end of the
// fade and is practically invisible.
void GameHUD::Update() {
    if (!waveLab) return;
    const float d = deltaTime();
    const Color clear = Color::White().WithAlpha(0);
    if (waveTimer < 1) {
        waveTimer += d;
        waveLab->color = Color::Lerp(clear, Color::White(), waveTimer);
    } else if (waveTimer < 2) {
        waveTimer += d;
        waveLab->color = Color::White();
    } else if (waveTimer < 3) {
        // The fade out is slower than the fade in: 2.5 s for the last unit.
        waveTimer += 0.4f * d;
        // Subtracting 2 turns the phase into a fraction: at 2.25 a quarter of the fade is done and
        // alpha is 0.75.
        waveLab->color = Color::Lerp(Color::White(), clear, waveTimer - 2);
    }
}

void GameHUD::Refresh() {
    if (!gm || !gm->bm) return;
    const BirdsManager& bm = *gm->bm;
    switch (gameMode) {
        case GameMode::WAVES:
            leftLab->text = Pair(bm.birdStarted, bm.birdCount);
            center1Lab->text = std::to_string(bm.score);
            center2Lab->text = "";
            rightLab->text = Pair(bm.killedBirds, bm.needToWin);
            // Reaching the target is enough: with 8 needed, 7 kills show red and 8 show green.
            rightLab->color = bm.killedBirds < bm.needToWin ? Color::Red() : Color::Green();
            break;
        case GameMode::BBIRDS_100:
            leftLab->text = "";
            center1Lab->text = "";
            center2Lab->text = GM_Game::GetTimteFormat(bm.timer);
            rightLab->text = Pair(bm.killedBirds, bm.birdCount);
            break;
        case GameMode::TIME_FOR_BIRDS:
        case GameMode::PASSING_TIME:
            leftLab->text = std::to_string(bm.score);
            center1Lab->text = "";
            center2Lab->text = GM_Game::GetTimteFormat(bm.timer);
            rightLab->text = std::to_string(bm.killedBirds);
            break;
        default:
            // A stored mode the game does not know: leave the counters as they are.
            break;
    }
}

void GameHUD::RefreshWaveLab(int wave) {
    waveLab->text = Translations::GetTranslationByKey("GAME_WAVE") + " " + std::to_string(wave);
    // Zero restarts the fade in, even when an earlier banner is still showing.
    waveTimer = 0;
}
