#pragma once
// Frame time: scaled and unscaled seconds of the current frame.

namespace engine {

struct FrameTime {
    float deltaTime = 0;          // scaled by timeScale
    float unscaledDeltaTime = 0;  // as the platform measured it
    float timeScale = 1;
    double time = 0;  // scaled seconds since the engine started
    double unscaledTime = 0;
    long long frameCount = 0;
};

}  // namespace engine
