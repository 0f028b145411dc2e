#pragma once
// The command line.
#include <cstdint>
#include <optional>
#include <string>

#include "model/Dictionaries.h"

namespace app {

struct Options {
    std::string scene;  // empty: the first scene of the game
    std::optional<GameMode> mode;
    std::optional<DifficultMode> difficulty;
    std::string dataDir;
    std::optional<uint64_t> seed;
    bool headless = false;
    bool autoplay = false;
    float accuracy = 0.9f;
    int maxWaves = 0;        // 0: no limit
    long long frames = 0;    // windowed: stop after this many frames (0: run until closed)
    std::string screenshot;  // windowed: save the last frame here
    bool fullscreen = false;
    int width = 1280;
    int height = 720;
    bool help = false;
    bool version = false;
    std::string serviceUrl;  // the scores service: scheme, host, port; empty: $SKARNEL_SERVICE_URL
                             // or the default
    std::string serviceCa;   // certificates to trust for a self-hosted https service
    std::optional<std::string> nick;  // stored as the nickname screen stores it
};

// Parses argv; on a bad argument returns nullopt and fills error.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
std::string Usage();
// Whether `name` is one of the game's scenes, as --scene (or a page's
// ?scene=) must name; asks no window or page of anything.
bool KnownScene(const std::string& name);
// The game's version, as the build names it.
std::string Version();

}  // namespace app
