/*
 * Crossfades the background music. Play marks the tracks whose key matches and starts them, and
 * Update then moves each track's volume a little per frame: marked ones towards maxVolume, the
 * others down to silence, where they stop. Refresh must be called after the music setting changes,
 * since isEnable is only read there.
 */
#include "audio/MusicManager.h"

#include <algorithm>
#include <cctype>

#include "model/GamePrefs.h"

namespace {
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
}  // namespace

void MusicManager::Awake() {
    // The first player lives on across scenes; a later scene's copy must not
    // interrupt its music.
    if (instance && instance.get() != this) {
        engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(&gameObject());
    Awake2();
}

void MusicManager::Awake2() {
    musicPlay.assign(musicList.size(), false);
    for (auto& track : musicList) {
        if (!track) continue;
        // Starting from silence makes the first chosen track fade in.
        track->setVolume(0);
        track->Stop();
    }
    Refresh();
}

void MusicManager::Refresh() {
    isEnable = GamePrefs::CanPlayMusic();
    musicPlay.resize(musicList.size(), false);
    if (!isEnable) return;  // the per-frame fade silences the tracks
    // Picks the selected tracks up again when music is switched back on, as the fade had stopped
    // them.
    for (size_t i = 0; i < musicList.size(); ++i)
        if (musicPlay[i] && musicList[i] && !musicList[i]->isPlaying()) musicList[i]->Play();
}

void MusicManager::Play(const std::string& key, float volume) {
    maxVolume = volume;
    musicPlay.resize(musicList.size(), false);
    std::string wanted = Lower(key);
    // Case is ignored, and tracks sharing a key are all selected. A key that matches none leaves
    // every track to fade out.
    for (size_t i = 0; i < musicList.size(); ++i) {
        // A track without a key can never be chosen.
        musicPlay[i] = i < musicKeyList.size() && Lower(musicKeyList[i]) == wanted;
        if (musicPlay[i] && musicList[i] && !musicList[i]->isPlaying()) musicList[i]->Play();
    }
}

void MusicManager::SetVolume(float v) {
    maxVolume = v;
}

void MusicManager::Update() {
    float dt = deltaTime();
    musicPlay.resize(musicList.size(), false);
    for (size_t i = 0; i < musicList.size(); ++i) {
        engine::AudioSource* track = musicList[i].get();
        if (!track) continue;
        float v = track->volume();
        if (musicPlay[i] && isEnable) {
            if (v < maxVolume) {
                v += dt * volumeUpSpeed;
                // The last step is cut off at the target. At a speed of 0.2, going from 0 to 1
                // takes five seconds at any frame rate.
                track->setVolume(v > maxVolume ? maxVolume : v);
            } else if (v > maxVolume) {
                v -= dt * volumeDownSpeed;
                track->setVolume(v < maxVolume ? maxVolume : v);
            }
        } else if (track->isPlaying()) {
            v -= dt * volumeDownSpeed;
            if (v <= 0) {
                track->setVolume(0);
                track->Stop();
            } else {
                track->setVolume(v);
            }
        }
    }
}
