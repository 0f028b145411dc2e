#pragma once
// Audio: clips are PCM buffers; sources play them with a pitch and a volume.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"

namespace engine {

struct AudioClipData {
    std::string name;
    int sampleRate = 44100;
    std::vector<int16_t> samples;  // mono
    float Seconds() const { return sampleRate > 0 ? float(samples.size()) / sampleRate : 0.f; }
};
using AudioClip = std::shared_ptr<const AudioClipData>;

using VoiceId = int;

class IAudio {
  public:
    virtual ~IAudio() = default;
    virtual bool available() const = 0;  // false: the game runs silent
    virtual VoiceId CreateVoice() = 0;
    virtual void DestroyVoice(VoiceId v) = 0;
    virtual void Play(VoiceId v, const AudioClip& clip, float pitch, float volume, bool loop) = 0;
    virtual void Stop(VoiceId v) = 0;
    virtual bool IsPlaying(VoiceId v) const = 0;
    virtual void SetVolume(VoiceId v, float volume) = 0;
    virtual void SetPitch(VoiceId v, float pitch) = 0;
    virtual void Tick(float /*unscaledDt*/) {}
};

class AudioSource : public Behaviour<AudioSource> {
  public:
    static constexpr float kMinPitch = 0.1f;
    static constexpr float kMaxPitch = 3.0f;

    AudioClip clip;
    bool loop = false;

    AudioSource() = default;
    AudioSource(const AudioSource& o);
    ~AudioSource() override;

    float volume() const { return volume_; }
    void setVolume(float v);  // clamped to 0..1
    float pitch() const { return pitch_; }
    void setPitch(float p);  // clamped to a range a voice can play
    void Play();
    void Stop();
    bool isPlaying() const;

    void OnDetach() override;

  private:
    IAudio* audio() const;
    VoiceId voice_ = -1;
    float volume_ = 1;
    float pitch_ = 1;
};

}  // namespace engine
