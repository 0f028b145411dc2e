#pragma once
// A real play, heard: the game runs headless with its autoplayer, as
// `skarnel --headless --autoplay` does, while its voices play through the
// game's OpenAL code into a loopback device. The same seed gives the same
// play as the command line, and the same samples.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "content/play_mix.h"
#include "model/Dictionaries.h"

namespace playrender {

struct PlaySetup {
    GameMode mode = GameMode::WAVES;
    uint64_t seed = 7;
    int maxWaves = 0;  // as --max-waves: 0 plays on until the play is lost
    int rate = 44100;
    // Only the sounds of these layers reach the render; the play is the same.
    unsigned layers = content::kAllLayers;
    // Rendered on after the game over, so that its last sounds ring out.
    float tailSeconds = 1.f;
};

struct RecordedPlay {
    std::string mode;
    uint64_t seed = 0;
    int score = 0;
    int allShots = 0;
    long long frames = 0;
    float playTime = 0;  // seconds from the first frame to the game over
    // Every effect and track the play started, by clip name.
    std::map<std::string, int> plays;
    int rate = 0;
    std::vector<float> samples;  // mono
    float Seconds() const { return rate ? float(samples.size()) / rate : 0.f; }
    int Plays(content::Layer layer) const;
};

// Nullopt, with the reason in error, where OpenAL has no loopback device or
// the play does not end.
std::optional<RecordedPlay> RecordPlay(const PlaySetup& setup, std::string& error);

}  // namespace playrender
