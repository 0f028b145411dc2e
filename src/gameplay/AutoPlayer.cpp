/*
 * Plays the game by itself, at most one tap per frame. Update finds the running game, steps past
 * an open wave summary, then waits out a reaction delay, has PickTarget choose a bird in the
 * camera's view and sends a screen point to ShotsManager. The early returns set the order: while
 * the game is paused, on the summary or not accepting shots, the reaction delay stands still.
 */
#include "gameplay/AutoPlayer.h"

#include "displays/EndWaveHUD.h"
#include "effects/HudPanel.h"
#include "gameplay/Bird.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"

using engine::Vec2;
using engine::Vec3;

GM_Game* AutoPlayer::FindGame() {
    if (!game) game = engine().FindComponent<GM_Game>("_GM");
    return game.get();
}

Bird* AutoPlayer::PickTarget(GM_Game& gm, const engine::Rect& view) {
    std::vector<Bird*>& live = live_;
    live.clear();
    for (auto& ref : gm.bm->birds) {
        Bird* b = ref.get();
        if (!b || b->isHit) continue;
        Vec3 p = b->gameObject().position();
        if (view.Contains(p.xy())) live.push_back(b);
    }
    if (live.empty()) return nullptr;
    return live[size_t(random().Range(0, int(live.size())))];
}

void AutoPlayer::Update() {
    GM_Game* gm = FindGame();
    if (!gm || !gm->bm || gm->isGameEnd) return;
    BirdsManager& bm = *gm->bm;
    if (gm->isPause) return;

    // A won wave waits on the summary: read it, then go on.
    HudPanel* summary =
        gm->endWaveHUD ? gm->endWaveHUD->gameObject().GetComponent<HudPanel>() : nullptr;
    bool onSummary = summary && summary->showStart && summary->gameObject().activeSelf();
    if (onSummary) {
        // A negative timer means no pause is running. With summaryPause at 3, the first frame
        // loads 3 and counts down from there.
        if (summaryTimer < 0) summaryTimer = summaryPause;
        summaryTimer -= deltaTime();
        if (summaryTimer <= 0) {
            summaryTimer = -1;
            gm->NextWave();
        }
        return;
    }
    summaryTimer = -1;

    ShotsManager& shots = *bm.shotsManager;
    if (!shots.canShoot()) return;
    // With maxWaves at 3, shooting goes on through wave 3 and stops once the counter reads 4.
    if (maxWaves > 0 && bm.gameMode == GameMode::WAVES && bm.wave > maxWaves) return;
    reaction -= deltaTime();
    if (reaction > 0) return;
    engine::Camera* cam = engine().mainCamera();
    if (!cam) return;
    const engine::Rect view = cam->ViewRect();
    Bird* target = PickTarget(*gm, view);
    if (!target) return;
    // Drawn only once a target exists; with none in view the delay stays used up and the next
    // frame tries again.
    reaction = random().Range(minReaction, maxReaction);

    Vec3 aim = target->gameObject().position();
    // At accuracy 0.9, about one tap in ten goes wide.
    if (random().Value() > accuracy) {
        // A miss lands in open sky: far enough from every bird that nothing is hit.
        bool found = false;
        for (int tries = 0; tries < 20 && !found; ++tries) {
            Vec3 p{random().Range(view.x + 0.5f, view.x + view.w - 0.5f),
                   random().Range(view.y + view.h * 0.5f, view.y + view.h - 0.5f), 0};
            bool clear = true;
            for (auto& ref : bm.birds)
                if (ref && (ref->gameObject().position() - p).xy().Length() < 1.5f) clear = false;
            if (clear) {
                aim = p;
                found = true;
            }
        }
        if (!found) return;  // no clear sky this time
    }
    ++taps;
    shots.ShootAtScreen(cam->WorldToScreenPoint(aim));
}
