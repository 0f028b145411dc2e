#include "scenes/LoadingScene.h"

#include <random>

#include "model/GamePrefs.h"

namespace {
// The swoosh's pitch comes from a generator of its own: a scene change must
// not move the play's random sequence (a seed replays the same play). It is
// one for the whole run and seeded from the system, not one per curtain from
// a fixed seed, or every curtain would draw the same first pitch.
engine::Random& PitchRandom() {
    static engine::Random random = [] {
        std::random_device device;
        return engine::Random((uint64_t(device()) << 32) ^ device());
    }();
    return random;
}

engine::Vec3 Lerp(engine::Vec3 a, engine::Vec3 b, float t) {
    t = engine::Clamp01(t);
    return a + (b - a) * t;
}
}  // namespace

void LoadingScene::Awake() {
    rt = gameObject().GetComponent<engine::RectTransform>();
    audio = gameObject().GetComponent<engine::AudioSource>();
}

void LoadingScene::Start() {
    if (startShow) {
        MoveTo(loadPoint);
        timer = animTime;
        w8Timer = w8Time;
    } else {
        MoveTo(startPoint);
        isSudPlayed = true;
    }
}

void LoadingScene::MoveTo(const engine::Ref<engine::Object>& point) {
    if (point) gameObject().setPosition(point->position());
}

void LoadingScene::PlaySound() {
    if (!GamePrefs::CanPlaySounds() || !audio) return;
    audio->setPitch(PitchRandom().Range(0.8f, 1.0f));
    audio->Play();
}

void LoadingScene::Update() {
    float dt = deltaTime();
    if (w8Timer > 0) {
        w8Timer -= dt;
        return;
    }
    if (!isSudPlayed) {
        isSudPlayed = true;
        PlaySound();
    }
    if (timer > 0) {
        timer -= dt;
        if (timer <= 0) timer = 0;
        float t = timer / animTime;
        if (isLoading) {
            if (startPoint && loadPoint)
                gameObject().setPosition(Lerp(loadPoint->position(), startPoint->position(), t));
        } else {
            if (endPoint && loadPoint)
                gameObject().setPosition(Lerp(endPoint->position(), loadPoint->position(), t));
            if (timer == 0) MoveTo(startPoint);
        }
    } else if (!isLoading) {
        // At rest the curtain keeps to its start point, which moves with the
        // window's shape: after a resize it must not show at the edge.
        MoveTo(startPoint);
    } else {
        isLoading = false;
        if (!engine().HasScene(sceneToLoad)) {
            // A name no scene answers to: uncover this scene again rather than
            // leave the player behind a closed curtain.
            engine::Log::Error("LoadingScene: no scene \"" + sceneToLoad +
                               "\"; staying on this one");
            timer = animTime;
            return;
        }
        engine().LoadScene(sceneToLoad);
    }
}

void LoadingScene::LoadScene(const std::string& sceneName) {
    sceneToLoad = sceneName;
    isLoading = true;
    timer = animTime;
    PlaySound();
}
