#pragma once
// How loud each synthesised clip is made, designed for the volume the game
// plays it at: the shot answers every tap, so it is the loudest thing a tap
// makes; bird cries sit under it; the dog's three sounds are level with each
// other; interface sounds are quiet. The game's music sits under the shots;
// the menu's plays alone, and is made nearly as loud as a play, so that
// starting one is no jump. Effects are measured by their loudest 400 ms,
// music by its gated loudness over the whole loop.
#include <span>
#include <string_view>

namespace content {

struct ClipLevel {
    const char* name;
    float loudness;  // LUFS of the clip itself
    float volume;    // the volume it is played at, as set on its source
    bool music;
};

// No clip's true peak goes over this, so that resampling and mixing have room.
inline constexpr float kClipPeakDb = -1.f;
// A real play's summed output, mono, peaks no higher than this.
inline constexpr float kMixPeakDb = -1.f;
// The shots' short-term loudness over the music's, in every 3 s of a play.
inline constexpr float kShotOverMusicLu = 6.f;
// The menu music under a play, at most: more, and a play starting after a
// menu jumps at the ear.
inline constexpr float kMenuUnderPlayLu = 6.f;

inline constexpr ClipLevel kClipLevels[] = {
    {"shot", -10.5f, 0.35f, false},     {"bird0", -25.5f, 8.0f, false},
    {"bird1", -25.5f, 8.0f, false},     {"bird2", -25.5f, 8.0f, false},
    {"dogBark", -22.5f, 1.0f, false},   {"dogLaughter", -22.5f, 1.0f, false},
    {"dogPain", -22.5f, 1.0f, false},   {"gunReload", -22.5f, 1.0f, false},
    {"menuClick", -25.0f, 1.0f, false}, {"menuClickLock", -24.5f, 1.0f, false},
    {"lock", -23.5f, 1.0f, false},      {"curtain", -25.5f, 1.0f, false},
    {"MENU", -23.5f, 1.0f, true},       {"GAME", -32.5f, 1.0f, true},
};

inline std::span<const ClipLevel> ClipLevels() {
    return kClipLevels;
}

// The level a clip is made to; the first row's for an unknown name, never reached.
constexpr float LoudnessOf(std::string_view name) {
    for (const ClipLevel& l : kClipLevels)
        if (name == l.name) return l.loudness;
    return kClipLevels[0].loudness;
}

}  // namespace content
