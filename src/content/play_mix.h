#pragma once
// The parts of a play's sound, for hearing each on its own: the music, the
// shots, the birds, the dog and the interface's sounds.
#include <string_view>

namespace content {

enum class Layer : unsigned { Music = 1, Shots = 2, Birds = 4, Dog = 8, Interface = 16 };
constexpr unsigned kAllLayers = 31;

// The layer of a clip by its name; a clip the game does not make is the interface's.
Layer LayerOf(std::string_view clipName);

}  // namespace content
