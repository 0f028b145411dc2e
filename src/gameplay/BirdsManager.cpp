#include "gameplay/BirdsManager.h"

#include <algorithm>
#include <climits>

#include "audio/SoundsManager.h"
#include "displays/GameHUD.h"
#include "gameplay/Bird.h"
#include "gameplay/Dog.h"
#include "gameplay/Duck.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"
#include "model/GamePrefs.h"

void BirdsManager::Awake() {
    gameMode = PlayableMode(GamePrefs::GetGameMode());
    difficult = GamePrefs::GetDiffcult();
}

void BirdsManager::Start() {
    dog->SetStart();
}

// Storage for the busiest wave's birds, and for what shots and hits leave
// behind, is set aside before play, so a wave in full flight allocates nothing.
void BirdsManager::ReserveClones() {
    engine::Engine& e = engine();
    birds.reserve(birds.size() + 32);
    auto reserve = [&e](const engine::Ref<engine::Object>& tmpl, int count) {
        if (tmpl) e.Reserve(*tmpl, count);
    };
    for (const engine::Ref<Bird>* b : {&bird0, &bird1, &bird2, &bird3, &bird4}) {
        if (!*b) continue;
        e.Reserve((*b)->gameObject(), 8);
        reserve((*b)->hitBirdEfect, 4);
        reserve((*b)->teleportOutEfect, 2);
        reserve((*b)->teleportInEfect, 2);
    }
    if (duck0) {
        e.Reserve(duck0->gameObject(), 2);
        reserve(duck0->hitBirdEfect, 2);
    }
    if (shotsManager) {
        reserve(shotsManager->pistolShotEfect, 8);
        reserve(shotsManager->bonusHit2, 2);
        reserve(shotsManager->bonusHit3, 2);
        reserve(shotsManager->bonusHitMulti, 2);
    }
}

void BirdsManager::Reset() {
    isRun = false;
    wave = 0;
    birdStarted = 0;
    timer = 0;
    killedBirds = 0;
    allKilledBirds = 0;
    allBirds = 0;
    score = 0;
    shotsManager->allShots = 0;
    shotsManager->shots = 0;
    bonus2 = 0;
    bonus3 = 0;
    bonusM = 0;

    switch (gameMode) {
        case GameMode::WAVES:
            NextWave();
            gm->gameHud->RefreshWaveLab(1);
            break;
        case GameMode::BBIRDS_100:
            speed = 3;
            birdCount = 100;
            birdOnScreen = 10;
            needToWin = 100;
            gm->gameHud->Refresh();
            break;
        case GameMode::TIME_FOR_BIRDS:
            speed = 3;
            timer = 30;
            birdCount = INT_MAX;  // the birds never run out
            birdOnScreen = 7;
            needToWin = 10000;
            gm->gameHud->Refresh();
            break;
        case GameMode::PASSING_TIME:
            speed = 3;
            timer = 120;
            birdCount = 1000;
            birdOnScreen = 7;
            needToWin = 10000;
            gm->gameHud->Refresh();
            break;
        default:
            break;
    }
}

void BirdsManager::NextWave() {
    killedBirds = 0;
    birdStarted = 0;
    shotsManager->shots = 0;

    wave += 1;
    int w = wave;
    speed = w;
    birdCount = 2 * w + 8;
    birdOnScreen = w / 2 + 2;
    // Single precision on purpose: at waves 16 and 21 the float product is
    // exactly 36 and 45, where double precision would truncate one lower.
    float f = static_cast<float>(0.04 * w + 0.4);
    if (f > 0.9f) f = 0.9f;
    float need = f * static_cast<float>(birdCount);
    needToWin = static_cast<int>(need);

    gm->gameHud->Refresh();
    if (wave >= 2) {
        cameraTimer = 2;
        dog->Move();
        gm->gameHud->RefreshWaveLab(wave);
    }
}

void BirdsManager::SetRun(bool r) {
    isRun = r;
}

int BirdsManager::AliveCount() const {
    int alive = 0;
    for (const auto& b : birds)
        if (b && !b->isHit) ++alive;
    return alive;
}

void BirdsManager::DogLaughs() {
    dog->GameOver();
    gm->sm->PlayDogLaughter();
}

void BirdsManager::Update() {
    // After every Start of the scene, so the props they place take none of it.
    if (!clonesReserved_) {
        clonesReserved_ = true;
        ReserveClones();
    }
    if (isPause || gm->isGameEnd) return;
    float dt = deltaTime();
    bool timed = CountsDown(gameMode);

    if (isRun) {
        if (timed)
            timer -= dt;
        else
            timer += dt;
        timer2 += dt;

        int alive = AliveCount();
        if (birdStarted < birdCount) {
            // Refills to the full number even past birdCount: the last refill of
            // a wave may overshoot by a few birds.
            int n = birdOnScreen - alive;
            for (int i = 0; i < n; ++i) SpawnBird();
        } else if (alive <= 0) {
            switch (gameMode) {
                case GameMode::BBIRDS_100:
                    DogLaughs();
                    break;
                case GameMode::WAVES:
                    if (killedBirds < needToWin) {
                        DogLaughs();
                    } else {
                        float cx = camera->gameObject().position().x;
                        float x = random().Range(cx - 6, cx + 5);
                        gm->EndWave();
                        engine::Vec3 p = dog->gameObject().position();
                        dog->gameObject().setPosition({x, p.y, p.z});
                        dog->EndWave();
                        gm->sm->PlayDogBark();
                    }
                    break;
                case GameMode::PASSING_TIME:
                    // Every bird of the play is gone before the clock ran out:
                    // without this the play could never end.
                    DogLaughs();
                    shotsManager->setEnabled(false);
                    break;
                default:
                    break;
            }
            isRun = false;
        }

        if (gameMode == GameMode::BBIRDS_100 || timed) gm->gameHud->Refresh();

        if (timed && isRun && timer <= 0) {
            DogLaughs();
            shotsManager->setEnabled(false);  // taps are not read for the rest of the scene
            isRun = false;
        }
    }

    if (cameraTimer > 0) {
        cameraTimer -= dt;
        camera->gameObject().Translate({2 * dt, 0, 0});
    }
}

void BirdsManager::SpawnBird() {
    int selectionWave = gameMode == GameMode::WAVES ? wave : 99;
    const engine::Ref<Bird>* templates[] = {&bird0, &bird1, &bird2, &bird3, &bird4};
    // Kinds open wave by wave; a draw takes the first open kind whose cut it is below.
    static constexpr int kFromWave[5] = {0, 3, 5, 7, 11};
    static constexpr float kCut[5] = {0.2f, 0.38f, 0.54f, 0.68f, 0.72f};
    auto open = [&](int i) { return selectionWave >= kFromWave[i]; };
    bool anyTemplate = false;
    for (int i = 0; i < 5; ++i) anyTemplate = anyTemplate || (open(i) && *templates[i]);
    if (!anyTemplate) {
        engine::Log::Error("BirdsManager: no bird template to spawn from");
        return;
    }

    Bird* tmpl = nullptr;
    while (!tmpl) {
        float r = random().Value();
        for (int i = 0; i < 5; ++i) {
            if (open(i) && r < kCut[i]) {
                tmpl = templates[i]->get();  // a missing template: draw again
                break;
            }
        }
    }

    engine::Object* o =
        engine().Clone(tmpl->gameObject(), engine::Vec3{0, 0, 0}, 0.f, actorLayer.get());
    Bird* b = o->GetComponent<Bird>();
    birds.push_back(b);
    b->SetSpeed(static_cast<float>(static_cast<int>(difficult)) * 2.5f + static_cast<float>(speed));
    if (gameMode != GameMode::WAVES) b->onScreenTimer = engine::kFloatMax;  // stay until shot
    birdStarted += 1;
    allBirds += 1;
    gm->gameHud->Refresh();
}

void BirdsManager::SetPause(bool p) {
    isPause = p;
    shotsManager->SetPause(p);
    dog->SetPause(p);
    for (auto& b : birds)
        if (b) b->SetPause(p);
}

void BirdsManager::DestroyBird(Bird* b) {
    auto it = std::find_if(birds.begin(), birds.end(),
                           [b](const engine::Ref<Bird>& r) { return r.get() == b; });
    if (it != birds.end()) birds.erase(it);
    if (b) engine().Destroy(&b->gameObject());
}
