#pragma once
// A play as the ear meets it: the game music, seven birds crying every few
// seconds, a shot every second or so and the dog now and then, each at the
// volume and pitch range the effect pool plays it with, mixed to one signal.
// Used to check the mix after a sound changes; deterministic for a seed.
#include <cstdint>
#include <vector>

#include "engine/audio.h"

namespace content {

enum class Layer : unsigned { Music = 1, Shots = 2, Birds = 4, Dog = 8 };
constexpr unsigned kAllLayers = 15;

struct MixEvent {
    engine::AudioClip clip;
    double atSeconds = 0;
    float pitch = 1;
    float volume = 1;  // as set on the source: held to 0..1 when played
    bool loop = false;
    Layer layer = Layer::Music;
};

// The events of a typical play of the given length, in time order.
std::vector<MixEvent> TypicalPlay(float seconds, uint32_t seed);

// The events whose layer is in layers, mixed at rate: a clip played at pitch
// p runs p times faster, as a source plays it.
std::vector<float> Mixdown(const std::vector<MixEvent>& events, float seconds, int rate,
                           unsigned layers = kAllLayers);

}  // namespace content
