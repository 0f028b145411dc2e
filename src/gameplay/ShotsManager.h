#pragma once
// Turns taps into shots: the shot effect, the hit query, the bonuses and their
// popups, the warning to nearby birds, the sound and the shot counters.
#include "engine/engine.h"
#include "model/Dictionaries.h"

class GM_Game;
class SoundsManager;

class ShotsManager : public engine::Behaviour<ShotsManager> {
  public:
    static constexpr float kHitRadius = 0.3f;
    static constexpr float kHearRadius = 3.5f;

    engine::Ref<GM_Game> gm;
    engine::Ref<SoundsManager> sm;
    engine::Ref<engine::Object> pistolShotEfect;
    engine::Ref<engine::Object> actorLayer;
    engine::Ref<engine::Object> gameHud;
    engine::Ref<engine::Object> bonusHit2;
    engine::Ref<engine::Object> bonusHit3;
    engine::Ref<engine::Object> bonusHitMulti;
    int allShots = 0;
    int shots = 0;

    void Update() override;
    void SetPause(bool p);
    void SetCanShot(bool c);

    // Fires one shot at a screen point, as a tap does.
    void ShootAtScreen(engine::Vec2 screen);
    bool canShoot() const { return canShot && !isPaused && enabled(); }

  private:
    void Fire(engine::Vec2 screen);

    std::vector<engine::Collider2D*> hits_;  // the overlap query's buffer, kept between shots
    Weapons weapon = Weapons::PISTOL;
    bool isPaused = false;
    bool canShot = false;
};
