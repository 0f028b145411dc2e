#include "platform/openal/openal_audio.h"

#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#else
// Emscripten's OpenAL has no extension header; it has no disconnect
// extension either, so the query below is never made there.
#include <AL/al.h>
#include <AL/alc.h>
#ifndef ALC_CONNECTED
#define ALC_CONNECTED 0x313
#endif
#endif

#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "engine/log.h"
#include "platform/openal/openal_backend.h"

namespace openal {
namespace {

constexpr float kMinPitch = engine::AudioSource::kMinPitch;
constexpr float kMaxPitch = engine::AudioSource::kMaxPitch;
// A device can vanish (a headset unplugged); asking once a second is plenty.
constexpr float kConnectionCheckPeriod = 1.f;
// Repeated AL errors usually share one cause; a few lines tell it.
constexpr int kMaxErrorLines = 8;
// Clips made at run time would otherwise pin their buffers until shutdown.
constexpr size_t kBufferPruneThreshold = 128;

// Written so that NaN lands on a bound rather than passing through.
float ClampPitch(float p) {
    if (!(p >= kMinPitch)) return kMinPitch;
    return p > kMaxPitch ? kMaxPitch : p;
}
float ClampVolume(float v) {
    if (!(v >= 0.f)) return 0.f;
    return v > 1.f ? 1.f : v;
}

}  // namespace

std::unique_ptr<OpenAlAudio> OpenAlAudio::OpenDevice(const char* deviceName) {
    return std::make_unique<OpenAlAudio>(alcOpenDevice(deviceName), nullptr);
}

OpenAlAudio::OpenAlAudio(ALCdevice* device, const ALCint* contextAttributes) : device_(device) {
    if (!device_) {
        engine::Log::Error("Audio: no sound device could be opened; the game runs silent");
        return;
    }
    context_ = alcCreateContext(device_, contextAttributes);
    if (!context_ || alcMakeContextCurrent(context_) == ALC_FALSE) {
        if (context_) alcDestroyContext(context_);
        context_ = nullptr;
        alcCloseDevice(device_);
        device_ = nullptr;
        engine::Log::Error("Audio: the sound device gave no usable context; the game runs silent");
        return;
    }
    canCheckConnection_ = alcIsExtensionPresent(device_, "ALC_EXT_disconnect") == ALC_TRUE;
    const ALCchar* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
    engine::Log::Debug(std::string("Audio: OpenAL device ") + (name ? name : "(unnamed)"));
}

OpenAlAudio::~OpenAlAudio() {
    if (!context_) return;
    MakeCurrent();
    for (ALuint s : allSources_) {
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
    }
    if (!allSources_.empty())
        alDeleteSources(static_cast<ALsizei>(allSources_.size()), allSources_.data());
    for (auto& [key, cached] : buffers_) alDeleteBuffers(1, &cached.buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
}

void OpenAlAudio::MakeCurrent() const {
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
}

bool OpenAlAudio::CheckError(const char* what) const {
    ALenum err = alGetError();
    if (err == AL_NO_ERROR) return true;
    if (errorsLogged_ < kMaxErrorLines) {
        ++errorsLogged_;
        const ALchar* text = alGetString(err);
        engine::Log::Error(std::string("Audio: OpenAL error in ") + what + ": " +
                           (text ? text : std::to_string(err)));
    }
    return false;
}

OpenAlAudio::Voice* OpenAlAudio::Find(engine::VoiceId v) {
    auto it = voices_.find(v);
    return it == voices_.end() ? nullptr : &it->second;
}

const OpenAlAudio::Voice* OpenAlAudio::Find(engine::VoiceId v) const {
    auto it = voices_.find(v);
    return it == voices_.end() ? nullptr : &it->second;
}

engine::VoiceId OpenAlAudio::CreateVoice() {
    if (!available()) return -1;
    // Voices are cheap bookkeeping; an AL source is bound only while one plays.
    engine::VoiceId id = nextVoice_++;
    voices_.emplace(id, Voice{});
    return id;
}

void OpenAlAudio::DestroyVoice(engine::VoiceId v) {
    auto it = voices_.find(v);
    if (it == voices_.end()) return;
    MakeCurrent();
    ReleaseSource(it->second);
    voices_.erase(it);
}

void OpenAlAudio::ReleaseSource(Voice& voice) {
    if (voice.source) {
        alSourceStop(voice.source);
        // Detached so that the clip's buffer can be deleted once unused.
        alSourcei(voice.source, AL_BUFFER, 0);
        CheckError("release");
        freeSources_.push_back(voice.source);
        voice.source = 0;
    }
    voice.clip.reset();
}

bool OpenAlAudio::SourcePlaying(ALuint source) const {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

ALuint OpenAlAudio::AcquireSource(engine::VoiceId forVoice) {
    if (freeSources_.empty() && static_cast<int>(allSources_.size()) < kMaxSources) {
        ALuint s = 0;
        alGenSources(1, &s);
        if (CheckError("create source") && s) {
            // Effects and music are flat, not placed in the world.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0.f, 0.f, 0.f);
            alSourcef(s, AL_ROLLOFF_FACTOR, 0.f);
            CheckError("set up source");
            allSources_.push_back(s);
            return s;
        }
    }
    if (!freeSources_.empty()) {
        ALuint s = freeSources_.back();
        freeSources_.pop_back();
        return s;
    }
    // Every source is bound: take one whose sound has ended, else the oldest
    // one-shot (a short effect cut off is better than a new one lost). Loops
    // (the music) are never taken.
    Voice* stopped = nullptr;
    Voice* oldest = nullptr;
    for (auto& [id, voice] : voices_) {
        if (id == forVoice || !voice.source) continue;
        if (!SourcePlaying(voice.source)) {
            stopped = &voice;
            break;
        }
        if (!voice.loop && (!oldest || voice.startedAt < oldest->startedAt)) oldest = &voice;
    }
    Voice* victim = stopped ? stopped : oldest;
    if (!victim) return 0;
    ReleaseSource(*victim);
    ALuint s = freeSources_.back();
    freeSources_.pop_back();
    return s;
}

void OpenAlAudio::PruneBuffers() {
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        // Only the cache holds the clip: no voice can have its buffer bound.
        if (it->second.clip.use_count() == 1) {
            alDeleteBuffers(1, &it->second.buffer);
            it = buffers_.erase(it);
        } else {
            ++it;
        }
    }
    CheckError("prune buffers");
}

ALuint OpenAlAudio::BufferFor(const engine::AudioClip& clip) {
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end()) return it->second.buffer;
    if (buffers_.size() >= kBufferPruneThreshold) PruneBuffers();
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (!CheckError("create buffer") || !b) return 0;
    alBufferData(b, AL_FORMAT_MONO16, clip->samples.data(),
                 static_cast<ALsizei>(clip->samples.size() * sizeof(int16_t)), clip->sampleRate);
    if (!CheckError("upload clip")) {
        alDeleteBuffers(1, &b);
        alGetError();
        return 0;
    }
    buffers_.emplace(clip.get(), CachedBuffer{clip, b});
    return b;
}

void OpenAlAudio::Play(engine::VoiceId v, const engine::AudioClip& clip, float pitch, float volume,
                       bool loop) {
    Voice* voice = Find(v);
    if (!voice) return;
    voice->pitch = ClampPitch(pitch);
    voice->volume = ClampVolume(volume);
    voice->loop = loop;
    MakeCurrent();
    if (!clip || clip->samples.empty() || clip->sampleRate <= 0) {
        ReleaseSource(*voice);
        return;
    }
    ALuint buffer = BufferFor(clip);
    if (!buffer) {
        ReleaseSource(*voice);
        return;
    }
    if (!voice->source) voice->source = AcquireSource(v);
    ALuint s = voice->source;
    if (!s) return;
    // A bound source may still be playing; AL refuses a new buffer until stopped.
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(s, AL_PITCH, voice->pitch);
    alSourcef(s, AL_GAIN, voice->volume);
    alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(s);
    voice->clip = clip;
    voice->startedAt = ++playCounter_;
    CheckError("play");
}

void OpenAlAudio::Stop(engine::VoiceId v) {
    Voice* voice = Find(v);
    if (!voice || !voice->source) return;
    MakeCurrent();
    alSourceStop(voice->source);
    CheckError("stop");
}

bool OpenAlAudio::IsPlaying(engine::VoiceId v) const {
    const Voice* voice = Find(v);
    if (!voice || !voice->source) return false;
    MakeCurrent();
    return SourcePlaying(voice->source);
}

void OpenAlAudio::SetVolume(engine::VoiceId v, float volume) {
    Voice* voice = Find(v);
    if (!voice) return;
    voice->volume = ClampVolume(volume);
    if (!voice->source) return;
    MakeCurrent();
    alSourcef(voice->source, AL_GAIN, voice->volume);
    CheckError("set volume");
}

void OpenAlAudio::SetPitch(engine::VoiceId v, float pitch) {
    Voice* voice = Find(v);
    if (!voice) return;
    voice->pitch = ClampPitch(pitch);
    if (!voice->source) return;
    MakeCurrent();
    alSourcef(voice->source, AL_PITCH, voice->pitch);
    CheckError("set pitch");
}

void OpenAlAudio::Tick(float unscaledDt) {
    if (!canCheckConnection_ || reportedDisconnect_) return;
    sinceConnectionCheck_ += unscaledDt;
    if (sinceConnectionCheck_ < kConnectionCheckPeriod) return;
    sinceConnectionCheck_ = 0;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    if (connected == ALC_FALSE) {
        reportedDisconnect_ = true;
        engine::Log::Error("Audio: the sound device was disconnected; the game runs silent");
    }
}

namespace {

// A sound server can take a good part of a second to answer.
struct AheadDevice {
    std::mutex mutex;
    std::thread opening;
    ALCdevice* device = nullptr;

    // Null when none was opened ahead (or it failed: the caller says so).
    bool Take(ALCdevice*& out) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!opening.joinable()) return false;
        opening.join();
        out = std::exchange(device, nullptr);
        return true;
    }
    // A device never taken belongs to a game that did not get as far as its
    // sound: the process is ending and lets it go.
    ~AheadDevice() {
        if (opening.joinable()) opening.join();
    }
};

AheadDevice& Ahead() {
    static AheadDevice ahead;
    return ahead;
}

}  // namespace

void OpenDeviceAhead(const char* deviceName) {
    AheadDevice& a = Ahead();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (a.opening.joinable()) return;
    std::string name = deviceName ? deviceName : "";
    bool named = deviceName != nullptr;
    a.opening = std::thread(
        [&a, name, named] { a.device = alcOpenDevice(named ? name.c_str() : nullptr); });
}

std::unique_ptr<engine::IAudio> CreateAudio() {
    ALCdevice* device = nullptr;
    if (Ahead().Take(device)) return std::make_unique<OpenAlAudio>(device, nullptr);
    return OpenAlAudio::OpenDevice(nullptr);
}

}  // namespace openal
