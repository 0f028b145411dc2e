#pragma once
// The browser's wiring: which backend serves each engine interface, named
// only here and in web_main.cpp, as app/desktop_platform.h does for the
// desktop.
#include <memory>
#include <string>

#include "app/options.h"
#include "engine/platform.h"

namespace web {

// The data folder, on IndexedDB through Emscripten's IDBFS.
inline constexpr const char* kDataDir = "/data";

class Renderer;

// Every backend of the browser. `renderer` is the one put into the platform.
engine::Platform MakePlatform(Renderer*& renderer);

// Whether the game asked to quit since the last call (the menu's Quit),
// which a page answers by going back to the title.
bool TakeQuit();

// What the page's query asks for, as the desktop's command line would:
// ?scene=Game&mode=WAVES&difficulty=HARD&autoplay=1&accuracy=0.8&seed=7&lang=PL.
// A value that means nothing is left out with one console line naming it.
struct PageOptions {
    app::Options options;
    std::string lang;  // "EN", "PL", "ZH", "JA", "DE"; empty: as stored
};
PageOptions ParseQuery(const std::string& query, bool (*knownScene)(const std::string&));

}  // namespace web
