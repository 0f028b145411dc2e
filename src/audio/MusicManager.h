#pragma once
// The background music, kept across scene loads: one selected track fades
// towards a target volume while every other track fades out.
#include <string>
#include <vector>

#include "engine/engine.h"

class MusicManager : public engine::Behaviour<MusicManager> {
  public:
    std::vector<engine::Ref<engine::AudioSource>> musicList;
    std::vector<std::string> musicKeyList;
    float volumeUpSpeed = 0.2f;
    float volumeDownSpeed = 0.2f;

    static MusicManager* Instance() { return instance.get(); }

    void Awake() override;
    void Update() override;
    void Play(const std::string& key, float volume);
    void Refresh();
    void SetVolume(float v);

    float targetVolume() const { return maxVolume; }

  private:
    void Awake2();
    static inline engine::Ref<MusicManager> instance;
    std::vector<bool> musicPlay;
    bool isEnable = true;
    float maxVolume = 1;
};
