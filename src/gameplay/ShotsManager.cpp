/*
 * Carries out one shot per accepted tap or ShootAtScreen call. Fire turns the screen point into a
 * world point, spawns the effect, strikes what lies close, rewards multiple kills, alerts birds
 * further out and then counts the shot.
 */
#include "gameplay/ShotsManager.h"

#include "audio/SoundsManager.h"
#include "gameplay/Bird.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"

void ShotsManager::Update() {
    if (isPaused || !canShot) return;
    // A tap on a UI button is the button's, not a shot.
    if (!engine().pointerDownForGame()) return;
    Fire(engine().inputState().pointerPosition);
}

void ShotsManager::ShootAtScreen(engine::Vec2 screen) {
    if (!canShoot()) return;
    Fire(screen);
}

void ShotsManager::SetPause(bool p) {
    isPaused = p;
}

void ShotsManager::SetCanShot(bool c) {
    // Kept apart from isPaused: GM_Game closes shooting here between waves, and lifting a pause
    // must not reopen it.
    canShot = c;
}

void ShotsManager::Fire(engine::Vec2 screen) {
    engine::Engine& e = engine();
    engine::Camera* cam = e.mainCamera();
    if (!cam && gm) cam = gm->camera.get();
    // Without a camera there is no world point, so nothing is fired and no shot is counted.
    if (!cam) return;
    const engine::Vec3 p3 = cam->ScreenToWorldPoint(screen);  // z is 0
    const engine::Vec2 p = p3.xy();

    // Four turns and four mirrorings give sixteen looks of the same effect.
    if (pistolShotEfect) {
        engine::Object* fx = e.Clone(*pistolShotEfect, p3, 0.f, actorLayer.get());
        static constexpr float kTurns[] = {90.f, 180.f, 270.f, 0.f};
        fx->Rotate(kTurns[random().Range(0, 4)]);
        static constexpr engine::Vec3 kMirrors[] = {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};
        fx->setLocalScale(kMirrors[random().Range(0, 4)]);
    }

    int kills = 0;
    e.physics().OverlapCircle(p, kHitRadius, hits_);
    for (engine::Collider2D* col : hits_) {
        engine::Object& o = col->gameObject();
        if (o.pendingDestroy()) continue;
        if (o.CompareTag("Bird")) {
            // Only a bird whose Hit returns true counts towards the bonus; dogs and damage actors
            // never do.
            if (Bird* b = o.GetComponent<Bird>(); b && b->Hit()) ++kills;
        } else if (o.CompareTag("Dog")) {
            o.SendMessage("Hit");
        } else if (o.CompareTag("DamageActor")) {
            o.SendMessage("Hit", p3);
        }
    }

    // A bonus adds no points: the birds already scored themselves.
    engine::Object* popup = nullptr;
    if (kills == 2) {
        popup = bonusHit2.get();
        gm->bm->bonus2 += 1;
    } else if (kills == 3) {
        popup = bonusHit3.get();
        gm->bm->bonus3 += 1;
    } else if (kills >= 4) {
        popup = bonusHitMulti.get();
        gm->bm->bonusM += 1;
    }
    if (popup) e.Clone(*popup, engine::Vec3{p.x, p.y + 0.5f, 0}, 0.f, gameHud.get());

    // Reuses hits_, overwriting the struck colliders, so this query has to follow the hit loop.
    // Birds already due for destruction are not warned.
    e.physics().OverlapCircle(p, kHearRadius, hits_);
    for (engine::Collider2D* col : hits_) {
        engine::Object& o = col->gameObject();
        if (!o.pendingDestroy() && o.CompareTag("Bird")) o.SendMessage("ShootHear", p3);
    }

    if (sm) sm->PlayShot();
    // Misses count too: both counters rise by one for each shot fired.
    allShots += 1;
    shots += 1;
}
