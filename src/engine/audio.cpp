/*
 * Plays a clip through a voice of the platform's audio backend. The voice is made on the first
 * Play, reused by later ones and destroyed on detach; a volume or pitch set before it exists is
 * stored and handed over by Play.
 */
#include "engine/audio.h"

#include "engine/engine.h"

namespace engine {

// The voice is left out, so a copy makes its own; with a shared id, one source's detach would
// destroy the other's voice.
AudioSource::AudioSource(const AudioSource& o)
    : Behaviour(o), clip(o.clip), loop(o.loop), volume_(o.volume_), pitch_(o.pitch_) {}

AudioSource::~AudioSource() = default;

IAudio* AudioSource::audio() const {
    if (!owner()) return nullptr;
    return engine().platform().audio.get();
}

void AudioSource::setVolume(float v) {
    volume_ = Clamp(v, 0.f, 1.f);
    if (voice_ >= 0)
        if (IAudio* a = audio()) a->SetVolume(voice_, volume_);
}

void AudioSource::setPitch(float p) {
    pitch_ = Clamp(p, kMinPitch, kMaxPitch);
    if (voice_ >= 0)
        if (IAudio* a = audio()) a->SetPitch(voice_, pitch_);
}

void AudioSource::Play() {
    IAudio* a = audio();
    if (!a || !clip) return;
    if (voice_ < 0) voice_ = a->CreateVoice();
    if (voice_ >= 0) a->Play(voice_, clip, pitch_, volume_, loop);
}

void AudioSource::Stop() {
    if (voice_ < 0) return;
    if (IAudio* a = audio()) a->Stop(voice_);
}

bool AudioSource::isPlaying() const {
    if (voice_ < 0) return false;
    IAudio* a = audio();
    return a && a->IsPlaying(voice_);
}

void AudioSource::OnDetach() {
    if (voice_ >= 0)
        if (IAudio* a = audio()) a->DestroyVoice(voice_);
    voice_ = -1;
}

}  // namespace engine
