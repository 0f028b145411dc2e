#pragma once
// Clouds drifting left and coming back from the right; objects that remove
// themselves after the camera has passed them or after a time.
#include "engine/engine.h"

class Cloud : public engine::Behaviour<Cloud> {
  public:
    engine::Ref<engine::Camera> camera;
    float speed = -0.1f;

    void Start() override;
    void Update() override;
    void SetPasue(bool b);
    void SetBound();
    void Reset();

    float boundsLeft() const { return boundLeft; }
    float boundsRight() const { return boundRight; }
    float boundsTop() const { return boundTop; }

  private:
    float boundLeft = 0, boundRight = 0, boundTop = 0;
    bool isPause = false;
    float validCameraX = 0;
};

class DestroyAfterCamera : public engine::Behaviour<DestroyAfterCamera> {
  public:
    float distance = 15;
    void Start() override;
    void Update() override;

  private:
    engine::Ref<engine::Object> camPosition;
};

class DestroyAfter : public engine::Behaviour<DestroyAfter> {
  public:
    float timer = 0.5f;
    void Update() override;
};
