#pragma once
// Audio on OpenAL Soft. Without a usable sound device the returned backend
// reports itself unavailable and the game runs silent.
#include <memory>

#include "engine/audio.h"

namespace openal {

// The system's default sound device (or the one opened ahead).
std::unique_ptr<engine::IAudio> CreateAudio();
// Starts opening a sound device (null: the default) on a thread of its own,
// beside the window's creation; the next CreateAudio takes it. Asking again
// before then does nothing.
void OpenDeviceAhead(const char* deviceName = nullptr);

}  // namespace openal
