#pragma once
// The OpenAL backend behind CreateAudio(), open on any device so that tests can
// drive it through a loopback device and render what it plays.
#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio.h"

namespace openal {

class OpenAlAudio final : public engine::IAudio {
  public:
    // Enough for the effect pool, the music tracks and the menus' own sources
    // with room to spare, and well below what any OpenAL device refuses.
    static constexpr int kMaxSources = 64;

    // Opens the named device (null: the system default).
    static std::unique_ptr<OpenAlAudio> OpenDevice(const char* deviceName);
    // Takes ownership of an already open device (null allowed: silent).
    // contextAttributes is a zero-terminated ALC attribute list or null.
    OpenAlAudio(ALCdevice* device, const ALCint* contextAttributes);
    ~OpenAlAudio() override;
    OpenAlAudio(const OpenAlAudio&) = delete;
    OpenAlAudio& operator=(const OpenAlAudio&) = delete;

    bool available() const override { return context_ != nullptr; }
    engine::VoiceId CreateVoice() override;
    void DestroyVoice(engine::VoiceId v) override;
    void Play(engine::VoiceId v, const engine::AudioClip& clip, float pitch, float volume,
              bool loop) override;
    void Stop(engine::VoiceId v) override;
    bool IsPlaying(engine::VoiceId v) const override;
    void SetVolume(engine::VoiceId v, float volume) override;
    void SetPitch(engine::VoiceId v, float pitch) override;
    void Tick(float unscaledDt) override;

    // What the backend holds of OpenAL, for checking that nothing leaks.
    int sourceCount() const { return static_cast<int>(allSources_.size()); }
    int bufferCount() const { return static_cast<int>(buffers_.size()); }
    int voiceCount() const { return static_cast<int>(voices_.size()); }

  private:
    struct Voice {
        ALuint source = 0;       // 0: holds no AL source right now
        engine::AudioClip clip;  // keeps the clip's buffer alive while bound
        float pitch = 1;
        float volume = 1;
        bool loop = false;
        uint64_t startedAt = 0;
    };
    struct CachedBuffer {
        engine::AudioClip clip;  // pins the address the cache is keyed by
        ALuint buffer = 0;
    };

    void MakeCurrent() const;
    bool CheckError(const char* what) const;
    Voice* Find(engine::VoiceId v);
    const Voice* Find(engine::VoiceId v) const;
    ALuint BufferFor(const engine::AudioClip& clip);
    void PruneBuffers();
    ALuint AcquireSource(engine::VoiceId forVoice);
    void ReleaseSource(Voice& voice);
    bool SourcePlaying(ALuint source) const;

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    bool canCheckConnection_ = false;
    bool reportedDisconnect_ = false;
    float sinceConnectionCheck_ = 0;
    mutable int errorsLogged_ = 0;

    engine::VoiceId nextVoice_ = 0;
    uint64_t playCounter_ = 0;
    std::unordered_map<engine::VoiceId, Voice> voices_;
    std::vector<ALuint> allSources_;
    std::vector<ALuint> freeSources_;
    std::unordered_map<const engine::AudioClipData*, CachedBuffer> buffers_;
};

}  // namespace openal
