#pragma once
// The curtain every scene change goes through. It rests off screen at the
// start point, slides to the load point to cover the screen, the scene is
// replaced behind it, and in the new scene its twin waits covering the screen,
// then slides on to the end point and jumps back to rest.
//
// Each frame: a running wait ends first; then the opening sound plays once;
// then the movement advances; a finished closing movement loads the target in
// the following frame.
#include <string>

#include "engine/engine.h"

class LoadingScene : public engine::Behaviour<LoadingScene> {
  public:
    // Designer-set: world positions are read each time, so the points may
    // follow the window's shape.
    engine::Ref<engine::Object> startPoint;
    engine::Ref<engine::Object> loadPoint;
    engine::Ref<engine::Object> endPoint;
    bool startShow = true;
    bool isSudPlayed = false;

    void Awake() override;
    void Start() override;
    void Update() override;

    void LoadScene(const std::string& sceneName);

    // For the scenes' tests and the keyboard: what the curtain is doing.
    const std::string& target() const { return sceneToLoad; }
    bool closing() const { return isLoading; }
    bool covering() const { return w8Timer > 0 || isLoading || timer > 0; }

  private:
    void MoveTo(const engine::Ref<engine::Object>& point);
    void PlaySound();

    float animTime = 0.2f;
    float w8Time = 0.2f;
    bool isLoading = false;
    float timer = 0;
    float w8Timer = 0;
    std::string sceneToLoad = "Game0";
    engine::Ref<engine::RectTransform> rt;
    engine::Ref<engine::AudioSource> audio;
};
