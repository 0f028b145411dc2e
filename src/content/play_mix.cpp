#include "content/play_mix.h"

#include <algorithm>
#include <cmath>

#include "content/sounds.h"
#include "content/synth.h"

namespace content {
namespace {

// The effect pool's settings for each sound (lowest pitch, volume as set).
struct Setting {
    float lowestPitch, volume;
};
constexpr Setting kShot{0.8f, 0.35f};
constexpr Setting kBird{0.8f, 8.0f};
constexpr Setting kBark{0.8f, 1.0f};
constexpr Setting kLaughter{1.0f, 1.0f};
constexpr float kGameMusicVolume = 1.0f;
constexpr int kBirds = 7;

MixEvent Effect(const engine::AudioClip& clip, double at, Setting s, Layer layer, synth::Rng& rng) {
    const float pitch = s.lowestPitch + (1.f - s.lowestPitch) * rng.Unit();
    return {clip, at, pitch, s.volume, false, layer};
}

}  // namespace

std::vector<MixEvent> TypicalPlay(float seconds, uint32_t seed) {
    const SoundBank& bank = Sounds();
    synth::Rng rng(seed);
    std::vector<MixEvent> events;
    events.push_back({MusicTrack("GAME"), 0.0, 1.f, kGameMusicVolume, true, Layer::Music});
    // A shot every 0.5 to 1.2 seconds.
    for (double t = 0.3; t < seconds; t += 0.5 + 0.7 * rng.Unit())
        events.push_back(Effect(bank.shot, t, kShot, Layer::Shots, rng));
    // Each bird cries every 3 to 8 seconds, the flock out of step.
    const engine::AudioClip cries[] = {bank.bird0, bank.bird1, bank.bird2};
    for (int b = 0; b < kBirds; ++b)
        for (double t = 3.0 * rng.Unit(); t < seconds; t += 3.0 + 5.0 * rng.Unit())
            events.push_back(
                Effect(cries[static_cast<int>(rng.Unit() * 2.999f)], t, kBird, Layer::Birds, rng));
    // The dog barks as the wave starts and laughs at a miss later on.
    events.push_back(Effect(bank.dogBark, 0.5, kBark, Layer::Dog, rng));
    if (seconds > 20)
        events.push_back(Effect(bank.dogLaughter, seconds * 0.6, kLaughter, Layer::Dog, rng));
    std::stable_sort(events.begin(), events.end(), [](const MixEvent& a, const MixEvent& b) {
        return a.atSeconds < b.atSeconds;
    });
    return events;
}

std::vector<float> Mixdown(const std::vector<MixEvent>& events, float seconds, int rate,
                           unsigned layers) {
    std::vector<float> out(static_cast<size_t>(std::max(0.f, seconds) * rate), 0.f);
    for (const MixEvent& e : events) {
        if (!(layers & static_cast<unsigned>(e.layer)) || !e.clip || e.clip->samples.empty())
            continue;
        const std::vector<int16_t>& src = e.clip->samples;
        const double step = double(e.pitch) * e.clip->sampleRate / rate;
        const float gain = std::clamp(e.volume, 0.f, 1.f) / 32768.f;
        const size_t n = src.size();
        size_t j = static_cast<size_t>(std::lround(e.atSeconds * rate));
        // Linear interpolation between the clip's samples.
        for (double pos = 0; j < out.size(); pos += step, ++j) {
            if (e.loop)
                pos = std::fmod(pos, double(n));
            else if (pos >= n - 1)
                break;
            const size_t i = static_cast<size_t>(pos);
            const float frac = static_cast<float>(pos - i);
            const float a = src[i], b = src[(i + 1) % n];
            out[j] += gain * (a + (b - a) * frac);
        }
    }
    return out;
}

}  // namespace content
