#include "audio/SoundsManager.h"

#include "model/GamePrefs.h"

void SoundsManager::Start() {
    canPlaySounds = GamePrefs::CanPlaySounds();
    for (auto& o : sc) asList.push_back(o ? o->GetComponent<engine::AudioSource>() : nullptr);
}

engine::AudioSource* SoundsManager::source(int i) const {
    return i >= 0 && i < static_cast<int>(asList.size()) ? asList[i].get() : nullptr;
}

void SoundsManager::PlayClip(const engine::AudioClip& clip, float pitch, float volume) {
    if (!canPlaySounds) return;
    // Plain rotation, never a search for a free source: a burst longer than
    // the pool takes over the oldest effect.
    asIndex += 1;
    if (asIndex > kPoolSize - 1) asIndex = 0;
    engine::AudioSource* s = source(asIndex);
    if (!s) return;  // pool not filled yet, or a pool object without a source
    s->clip = clip;
    s->setPitch(random().Range(pitch, 1.f));
    s->setVolume(volume);
    s->Play();
}

void SoundsManager::PlayBird() {
    const engine::AudioClip* cries[] = {&bird0, &bird1, &bird2};
    // 8.0 is louder than any source can play: the cries sound at full volume.
    PlayClip(*cries[random().Range(0, 3)], 0.8f, 8.0f);
}

void SoundsManager::PlayDogBark() {
    PlayClip(dogBark, 0.8f, 1.0f);
}
void SoundsManager::PlayDogLaughter() {
    PlayClip(dogLaughter, 1.0f, 1.0f);
}
void SoundsManager::PlayDogHit() {
    PlayClip(dogPain, 0.8f, 1.0f);
}
void SoundsManager::PlayGunReload() {
    PlayClip(gunReload, 0.8f, 1.0f);
}
void SoundsManager::PlayShot() {
    PlayClip(shot, 0.8f, 0.35f);
}
void SoundsManager::PlayMenuClick() {
    PlayClip(menuClick, 0.8f, 1.0f);
}
void SoundsManager::PlayMenuLock() {
    PlayClip(menuClickLock, 0.8f, 1.0f);
}
