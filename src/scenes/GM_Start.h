#pragma once
// The first scene: the maker's logo on black fades away over the title scene
// while the camera glides from one point to the other and the menu music
// fades in; after startAfterTime, or at the first tap, the nickname screen
// (no nickname stored yet) or the menu follows.
#include "engine/engine.h"

class LoadingScene;
class MusicManager;

class GM_Start : public engine::Behaviour<GM_Start> {
  public:
    engine::Ref<LoadingScene> loading;
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::Object> cameraStart;
    engine::Ref<engine::Object> cameraEnd;
    engine::Ref<engine::Image> black;
    engine::Ref<engine::Image> mirvo;

    void Start() override;
    void Update() override;

    float time() const { return timer; }
    bool leaving() const { return isLoading; }

  private:
    void GoToNextScene();

    engine::Ref<MusicManager> musicManager;
    float startAfterTime = 10.0f;
    float timer = 0;
    bool isLoading = false;
};
