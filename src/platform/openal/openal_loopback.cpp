/*
 * Plays voices through an OpenAlAudio built on a loopback device and appends what they mix to
 * samples_. Open checks for the extension, fetches its two functions, opens the device and hands
 * it to the backend; a step that fails gives null and a reason. Voice calls then pass to the
 * backend, except that a voice listed in muted_ gets zero in place of its volume. The samples grow
 * through Tick and RenderSeconds, which turn seconds into whole frames and pull them from the
 * device.
 */
#include "platform/openal/openal_loopback.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>

#include "platform/openal/openal_backend.h"

namespace openal {

struct LoopbackAudio::Device {
    LPALCRENDERSAMPLESSOFT render = nullptr;
    ALCdevice* device = nullptr;  // owned by audio
    std::unique_ptr<OpenAlAudio> audio;
};

std::unique_ptr<LoopbackAudio> LoopbackAudio::Open(Format format, std::string& error) {
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        error = "OpenAL has no loopback device (ALC_SOFT_loopback)";
        return nullptr;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto d = std::make_unique<Device>();
    d->render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !d->render) {
        error = "OpenAL lacks the loopback functions";
        return nullptr;
    }
    d->device = open(nullptr);
    if (!d->device) {
        error = "the OpenAL loopback device did not open";
        return nullptr;
    }
    // Pairs of key and value, ended by a zero. Mono float is what lets samples_ hold one element
    // for each frame.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_MONO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 format.rate,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 format.limiter ? ALC_TRUE : ALC_FALSE,
                                 0};
    d->audio = std::make_unique<OpenAlAudio>(d->device, attributes);
    if (!d->audio->available()) {
        error = "the OpenAL loopback device gave no context at " + std::to_string(format.rate) +
                " Hz mono float";
        return nullptr;
    }
    return std::unique_ptr<LoopbackAudio>(new LoopbackAudio(std::move(d), format.rate));
}

LoopbackAudio::LoopbackAudio(std::unique_ptr<Device> device, int rate)
    : device_(std::move(device)), rate_(rate) {}

LoopbackAudio::~LoopbackAudio() = default;

void LoopbackAudio::SetAudible(std::function<bool(const engine::AudioClipData&)> audible) {
    audible_ = std::move(audible);
}

bool LoopbackAudio::available() const {
    return device_->audio->available();
}
engine::VoiceId LoopbackAudio::CreateVoice() {
    return device_->audio->CreateVoice();
}
void LoopbackAudio::DestroyVoice(engine::VoiceId v) {
    std::erase(muted_, v);
    device_->audio->DestroyVoice(v);
}
bool LoopbackAudio::Muted(engine::VoiceId v) const {
    return std::find(muted_.begin(), muted_.end(), v) != muted_.end();
}
void LoopbackAudio::Play(engine::VoiceId v, const engine::AudioClip& clip, float pitch,
                         float volume, bool loop) {
    // Decided once per Play: a later SetAudible does not reach a voice already started, and a null
    // clip goes to the backend unmuted.
    const bool muted = audible_ && clip && !audible_(*clip);
    // Erased before it may be added, so a voice is listed once at the most and a new clip does not
    // inherit the old one's silence.
    std::erase(muted_, v);
    if (muted) muted_.push_back(v);
    device_->audio->Play(v, clip, pitch, muted ? 0.f : volume, loop);
}
void LoopbackAudio::Stop(engine::VoiceId v) {
    device_->audio->Stop(v);
}
bool LoopbackAudio::IsPlaying(engine::VoiceId v) const {
    return device_->audio->IsPlaying(v);
}
void LoopbackAudio::SetVolume(engine::VoiceId v, float volume) {
    device_->audio->SetVolume(v, Muted(v) ? 0.f : volume);
}
void LoopbackAudio::SetPitch(engine::VoiceId v, float pitch) {
    device_->audio->SetPitch(v, pitch);
}

void LoopbackAudio::Tick(float unscaledDt) {
    device_->audio->Tick(unscaledDt);
    RenderSeconds(unscaledDt);
}

void LoopbackAudio::RenderSeconds(double seconds) {
    // Written this way round to turn away NaN too, which would otherwise stay in owed_ for good.
    if (!(seconds > 0)) return;
    // At 44100 Hz a tick of 1/16 s owes 2756.25 frames: 2756 are rendered and 0.25 stays, so the
    // fourth such tick renders 2757.
    owed_ += seconds * rate_;
    const double whole = std::floor(owed_);
    owed_ -= whole;
    Render(static_cast<size_t>(whole));
}

void LoopbackAudio::Render(size_t frames) {
    if (frames == 0) return;
    // An index, as resize may move the buffer; the pointer is taken after it.
    const size_t at = samples_.size();
    samples_.resize(at + frames, 0.f);
    device_->render(device_->device, samples_.data() + at, static_cast<ALCsizei>(frames));
}

}  // namespace openal
