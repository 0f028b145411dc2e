#pragma once
// The game's sounds and music, synthesised by the project's own code.
#include <string>

#include "engine/audio.h"

namespace content {

struct SoundBank {
    engine::AudioClip shot;
    engine::AudioClip bird0, bird1, bird2;
    engine::AudioClip dogBark;
    engine::AudioClip dogLaughter;
    engine::AudioClip dogPain;
    engine::AudioClip gunReload;
    engine::AudioClip menuClick;
    engine::AudioClip menuClickLock;
    engine::AudioClip lock;     // the game scene's lock sound
    engine::AudioClip curtain;  // the scene curtain's swoosh
};

// Synthesised on first use, then shared.
const SoundBank& Sounds();
// The same sounds and tracks made afresh, nothing cached or shared: pure and
// deterministic, so they may run on any thread and give the same samples.
SoundBank SynthesiseSounds();
engine::AudioClip SynthesiseMusic(const std::string& key);
// A looping music track by key: "MENU" or "GAME"; null for another key.
engine::AudioClip MusicTrack(const std::string& key);
// An effect by its clip name ("shot", "bird0", ...) or a music track by key; null for another name.
engine::AudioClip ClipByName(const std::string& name);

}  // namespace content
