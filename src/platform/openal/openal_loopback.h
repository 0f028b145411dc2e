#pragma once
// The game's OpenAL backend playing into memory instead of a sound card: an
// OpenAL Soft loopback device, rendered frame by frame as the engine ticks
// the audio, so that a run records exactly what its voices would have sounded
// like, mixed by the same code a player's device uses. Mono float samples.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"

namespace openal {

class OpenAlAudio;

class LoopbackAudio final : public engine::IAudio {
  public:
    struct Format {
        int rate = 44100;
        // OpenAL Soft's own output limiter; off, the render shows what the
        // game's levels alone do.
        bool limiter = false;
    };
    // Null, with the reason in error, where OpenAL has no loopback device.
    static std::unique_ptr<LoopbackAudio> Open(Format format, std::string& error);
    ~LoopbackAudio() override;

    // A clip it says no to plays at no volume: the voices behave as ever
    // (they play, end and report it), so the run goes on as it would, but
    // only the chosen sounds reach the render.
    void SetAudible(std::function<bool(const engine::AudioClipData&)> audible);

    bool available() const override;
    engine::VoiceId CreateVoice() override;
    void DestroyVoice(engine::VoiceId v) override;
    void Play(engine::VoiceId v, const engine::AudioClip& clip, float pitch, float volume,
              bool loop) override;
    void Stop(engine::VoiceId v) override;
    bool IsPlaying(engine::VoiceId v) const override;
    void SetVolume(engine::VoiceId v, float volume) override;
    void SetPitch(engine::VoiceId v, float pitch) override;
    // Renders the frame's share of samples, whole samples carried over.
    void Tick(float unscaledDt) override;

    // Renders on without a frame, for a tail after the run.
    void RenderSeconds(double seconds);
    int rate() const { return rate_; }
    const std::vector<float>& samples() const { return samples_; }

  private:
    struct Device;
    LoopbackAudio(std::unique_ptr<Device> device, int rate);
    bool Muted(engine::VoiceId v) const;
    void Render(size_t frames);

    std::unique_ptr<Device> device_;
    int rate_;
    double owed_ = 0;  // samples due but not yet rendered, under one
    std::vector<float> samples_;
    std::function<bool(const engine::AudioClipData&)> audible_;
    std::vector<engine::VoiceId> muted_;
};

}  // namespace openal
