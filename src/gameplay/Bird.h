#pragma once
// One flying target: enters from an edge of the view, flies and turns inside a
// flight area derived from the camera, wobbles, teleports or flees by kind,
// flies off after its time on screen in the waves mode, hangs and falls when hit.
#include "engine/engine.h"
#include "model/Dictionaries.h"

class GM_Game;
class SoundsManager;

class Bird : public engine::Behaviour<Bird> {
  public:
    float speed = 0.04f;
    int points = 150;
    float rotationSpeed = 10;
    float onScreenTimer = 7;
    engine::Vec2 direction;
    engine::Vec2 directionEnd;
    engine::Ref<engine::Object> hitBirdEfect;
    engine::Ref<engine::Object> teleportOutEfect;
    engine::Ref<engine::Object> teleportInEfect;
    bool sinusMove = false;
    bool teleport = false;
    bool fear = false;
    bool isHit = false;
    float acceleration = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

    bool Hit();
    void SetPause(bool p);
    void SetSpeed(float s);
    void ShootHear(engine::Vec3 p);
    static void DeclareMessages(engine::MessageTable<Bird>& m);

    // Read-only views for tests and the autoplayer.
    float boundsLeft() const { return boundLeft; }
    float boundsRight() const { return boundRight; }
    float boundsTop() const { return boundTop; }
    float boundsBottom() const { return boundBottom; }
    float hitTimeLeft() const { return hitTimer; }
    bool paused() const { return isPause; }

  private:
    void SetBound();
    void RefreshRotation(engine::Vec2 dir);
    engine::Vec2 RandomDirection(float xMin, float xMax, float yMin, float yMax);

    float boundLeft = 0, boundRight = 0, boundTop = 0, boundBottom = 0;
    engine::Ref<GM_Game> gm;
    engine::Ref<engine::Camera> camera;
    engine::Ref<SoundsManager> sm;
    float rotationStart = 0;
    float rotationEnd = 0;
    engine::Ref<engine::Animator> anim;
    GameMode gameMode = GameMode::WAVES;
    bool isPause = false;
    float validCameraX = 0;
    float timer = 0;
    float changeDirectionTimer = 4;
    float rotationTimer = 1;
    float hitTimer = 0.7f;
    float soundPlayTimer = 0;
};
