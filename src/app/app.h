#pragma once
// The game's entry point: reads the command line, wires the backends and runs
// the frame loop.
#include <functional>

namespace app {
// afterStart runs once the game has started: after the first frame is
// shown, or before a headless play.
int Run(int argc, char** argv, const std::function<void()>& afterStart = {});
}  // namespace app
