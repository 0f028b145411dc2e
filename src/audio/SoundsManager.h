#pragma once
// The game scene's sound effects: a pool of twenty sources used in rotation, so
// quick effects overlap instead of cutting each other off.
#include <array>
#include <vector>

#include "engine/engine.h"

class SoundsManager : public engine::Behaviour<SoundsManager> {
  public:
    static constexpr int kPoolSize = 20;

    std::array<engine::Ref<engine::Object>, kPoolSize> sc;  // sc0 .. sc19
    engine::AudioClip bird0, bird1, bird2;
    engine::AudioClip dogBark;
    engine::AudioClip dogLaughter;
    engine::AudioClip dogPain;
    engine::AudioClip gunReload;
    engine::AudioClip shot;
    engine::AudioClip menuClick;
    engine::AudioClip menuClickLock;

    void Start() override;

    void PlayBird();
    void PlayDogBark();
    void PlayDogLaughter();
    void PlayDogHit();
    void PlayGunReload();
    void PlayShot();
    void PlayMenuClick();
    void PlayMenuLock();

    int index() const { return asIndex; }
    engine::AudioSource* source(int i) const;

  private:
    void PlayClip(const engine::AudioClip& clip, float pitch, float volume);

    std::vector<engine::Ref<engine::AudioSource>> asList;
    int asIndex = 0;
    bool canPlaySounds = true;
};
