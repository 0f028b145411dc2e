#pragma once
// Audio on OpenAL Soft. Without a usable sound device the returned backend
// reports itself unavailable and the game runs silent.
#include <memory>

#include "engine/audio.h"

namespace openal {

std::unique_ptr<engine::IAudio> CreateAudio();

}  // namespace openal
