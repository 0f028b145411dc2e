#pragma once
// The desktop backends, named only here and in desktop_platform.cpp.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform.h"

namespace engine {
class Engine;
}

namespace app {

struct DesktopOptions {
    std::string dataDir;  // empty: the platform's own folder for the game
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string serviceCa;  // certificates for the scores service, empty: the system's
    // Made while the window opens: sprites and the pixels of their longer side.
    std::vector<std::pair<std::string, float>> firstSprites;
};

// What the windowed frame loop needs beyond the Platform.
class DesktopLoop {
  public:
    virtual ~DesktopLoop() = default;
    // Handles the window's events. Reports focus loss and return through
    // engine.SendApplicationPause; returns false once the window is closed.
    virtual bool PumpEvents(engine::Engine& engine) = 0;
    virtual double Seconds() const = 0;  // a monotonic clock
};

// Opens the window and the sound device. Returns false (with a log line) when
// no window can be opened.
bool MakeDesktopPlatform(const DesktopOptions& options, engine::Platform& platform,
                         std::unique_ptr<DesktopLoop>& loop);

// The folder for the game's files: the option, else $SKARNEL_DATA_DIR, else the
// platform's own folder for the game. Created when missing.
std::string ResolveDataDir(const std::string& option);

}  // namespace app
