#pragma once
// A simpler target than a bird: rises on a fixed slanted course from below the
// flight area, scores when shot (no kill), and leaves at the top.
#include "engine/engine.h"

class GM_Game;
class SoundsManager;

class Duck : public engine::Behaviour<Duck> {
  public:
    engine::Vec2 direction;
    engine::Ref<engine::Object> hitBirdEfect;
    bool isHit = false;

    void Start() override;
    void Update() override;
    void Hit();
    void SetPause(bool p);
    void ShootHear(engine::Vec3 p);
    static void DeclareMessages(engine::MessageTable<Duck>& m);

    float flightSpeed() const { return speed; }
    int pointsValue() const { return points; }
    void setPoints(int p) { points = p; }

  private:
    void HitAt(engine::Vec3 p);
    void SetBound();

    float speed = 0.04f;  // per 1/60 s of frame time
    int points = 150;
    float boundLeft = 0, boundRight = 0, boundTop = 0, boundBottom = 0;
    engine::Ref<GM_Game> gm;
    engine::Ref<engine::Camera> camera;
    engine::Ref<SoundsManager> sm;
    engine::Ref<engine::Animator> anim;
    bool isPause = false;
    float validCameraX = 0;
    float hitTimer = 0.7f;
};
