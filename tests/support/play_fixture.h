/*
 * Builds a playable scene out of engine objects, silent clips and bare templates, so that tests
 * can drive the play frame by frame. The constructor registers Build() as the scene "Game";
 * BuildPlay() loads it, and SkipWalkIn() then steps to the release of the birds. Build() joins the
 * parts by plain pointers and keeps most of them in the fixture's members, through which tests
 * read and change the play. Another load of "Game" runs Build() again and points those members at
 * the new objects, so a pointer copied out before it belongs to the earlier scene.
 */
#pragma once
// A whole game scene for the play's logic: controller, camera, music, the sound
// pool, the dog, the shooting, the wave director with five bird kinds, effect
// and popup templates, and the HUD panels. Store the settings first, then call
// BuildPlay(); the scene is registered as "Game" so that a reload builds it anew.
#include <memory>
#include <string>
#include <vector>

#include "audio/MusicManager.h"
#include "audio/SoundsManager.h"
#include "displays/EndWaveHUD.h"
#include "displays/GameHUD.h"
#include "displays/GameOverHUD.h"
#include "effects/Cloud.h"
#include "effects/HudPanel.h"
#include "gameplay/Bird.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/BonusHit.h"
#include "gameplay/Dog.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShareNotice.h"
#include "gameplay/ShotsManager.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "scores/ScoresManager.h"
#include "support/harness.h"

namespace testing_support {

// Makes a silent clip at 1000 samples a second, so the sample count equals the milliseconds: the
// default 0.5 s gives 500 samples. The name is what the play log is searched by.
inline engine::AudioClip MakeClip(const std::string& name, float seconds = 0.5f) {
    auto c = std::make_shared<engine::AudioClipData>();
    c->name = name;
    c->sampleRate = 1000;
    c->samples.assign(static_cast<size_t>(seconds * 1000), 0);
    return c;
}

class PlayTest : public EngineTest {
  protected:
    // Camera at (0, 0), size 5, 1280 x 720: half width 8.889; the birds' area
    // is x in [-8.389, 8.389], y in [-1.5, 4.5].
    static constexpr float kHalfWidth = 5.f * 1280.f / 720.f;

    PlayTest() {
        // A fixed seed gives each run the same random sequence, so a test can be repeated.
        engine().random().Seed(1234);
        // The lambda holds this fixture, so any load of "Game", also one the play itself asks for,
        // refreshes the members below.
        engine().RegisterScene("Game", [this](engine::Engine&) { Build(); });
        engine().RegisterScene("Menu", [](engine::Engine& e) { e.CreateObject("MenuRoot"); });
    }

    void StoreMode(GameMode m) { h.prefs->SetInt(GamePrefs::GAME_MODE_PREFS, static_cast<int>(m)); }
    void StoreDifficulty(DifficultMode d) { GamePrefs::SetDiffcult(d); }
    void StoreScreen(ScreenSize s) { GamePrefs::SetScreenSize(s); }

    // A failed ASSERT leaves only this function; the test body goes on unless the call is wrapped
    // in ASSERT_NO_FATAL_FAILURE.
    void BuildPlay() { ASSERT_TRUE(engine().LoadSceneNow("Game")); }

    // The first frame (starts), the dog's walk-in in one long frame, and the
    // ordinary frame in which it attacks and the birds are released.
    void SkipWalkIn() {
        Step();
        // With the frame before it, this comes to 9.997 s, just short of ten; the next ordinary
        // frame brings the total to 10.013 s. A longer step here would cross the ten seconds
        // inside the long frame.
        Step(1, 9.98f);
        Step();
    }

    // Birds alive (not hit) in the director's list.
    std::vector<Bird*> LiveBirds() const {
        // Needs a built scene, as bm is null before. The result is a snapshot: take it again after
        // stepping. Empty entries of the list are skipped.
        std::vector<Bird*> out;
        for (auto& b : bm->birds)
            if (b && !b->isHit) out.push_back(b.get());
        return out;
    }

    // Moves every live bird far from the others so that taps hit one at a time.
    void Park(Bird* b, engine::Vec2 p) { b->gameObject().setPosition({p.x, p.y, 0}); }

    // Counts over all voices by the exact name given to MakeClip in Build(), for example "bark" or
    // "music-GAME".
    int PlaysOf(const std::string& clip) const {
        int n = 0;
        for (auto& [voice, name] : h.audio->playLog)
            if (name == clip) ++n;
        return n;
    }

    // Creates an object on each call, even for a name already in use; it does not look one up.
    engine::Object* Obj(const std::string& name, engine::Object* parent = nullptr) {
        return engine().CreateObject(name, parent);
    }
    engine::Label* Lab(const std::string& name, engine::Object* parent) {
        return Obj(name, parent)->AddComponent<engine::Label>();
    }

    // Links are set after AddComponent returns, and several of gm's only at the very end, so a
    // component that read them while being added would find them unset. Keep what others point to
    // ahead of its users.
    void Build() {
        engine::Engine& e = engine();
        cameraObj = Obj("MainCamera");
        cameraObj->setPosition({0, 0, -10});
        camera = cameraObj->AddComponent<engine::Camera>();

        // The kept music player of an earlier scene; the reload brings a copy.
        engine::Object* music = Obj("MusicManager");
        auto* mm = music->AddComponent<MusicManager>();
        // The two lists run in parallel: entry i of musicKeyList names entry i of musicList, so
        // both must grow together and in the same order.
        for (const char* key : {"MENU", "GAME"}) {
            auto* src =
                Obj(std::string("track-") + key, music)->AddComponent<engine::AudioSource>();
            src->clip = MakeClip(std::string("music-") + key, 60);
            src->loop = true;
            mm->musicList.push_back(src);
            mm->musicKeyList.push_back(key);
        }

        engine::Object* gmObj = Obj("_GM");
        gm = gmObj->AddComponent<GM_Game>();
        gm->camera = camera;
        auto* lock = Obj("sudLock", gmObj)->AddComponent<engine::AudioSource>();
        lock->clip = MakeClip("lock");
        gm->sudLock = lock;

        engine::Object* smObj = Obj("SoundsManager");
        sm = smObj->AddComponent<SoundsManager>();
        // Fills the whole pool. The slots hold objects, not sources, so each object needs an
        // AudioSource of its own.
        for (int i = 0; i < SoundsManager::kPoolSize; ++i) {
            engine::Object* s = Obj("sc" + std::to_string(i), smObj);
            s->AddComponent<engine::AudioSource>();
            sm->sc[i] = s;
        }
        sm->bird0 = MakeClip("bird0");
        sm->bird1 = MakeClip("bird1");
        sm->bird2 = MakeClip("bird2");
        sm->dogBark = MakeClip("bark");
        sm->dogLaughter = MakeClip("laughter");
        sm->dogPain = MakeClip("pain");
        sm->gunReload = MakeClip("reload");
        sm->shot = MakeClip("shot");
        sm->menuClick = MakeClip("click");
        sm->menuClickLock = MakeClip("clickLock");
        gm->sm = sm;

        actorLayer = Obj("ActorLayer");

        hitFx = e.CreateTemplate("hitFx");
        shotFx = e.CreateTemplate("shotFx");
        teleportFx = e.CreateTemplate("teleportFx");
        // Kind i is worth 100 * (i + 1) points: 100 for bird0, up to 500 for bird4. The index is
        // also the number of the director's field that receives the template.
        for (int i = 0; i < 5; ++i) {
            engine::Object* t = e.CreateTemplate("bird" + std::to_string(i));
            t->setTag("Bird");
            t->AddComponent<engine::SpriteRenderer>();
            t->AddComponent<engine::Animator>();
            // At this radius the circles of two unscaled birds stop overlapping once their centres
            // are more than 0.8 apart, which is the least distance to park them at.
            t->AddComponent<engine::CircleCollider2D>()->radius = 0.4f;
            Bird* b = t->AddComponent<Bird>();
            b->points = 100 * (i + 1);  // tells the kinds apart
            b->hitBirdEfect = hitFx;
            // One template serves both directions, so a copy of it does not tell whether a bird
            // came or went.
            b->teleportInEfect = teleportFx;
            b->teleportOutEfect = teleportFx;
            birdTemplates[i] = b;
        }

        engine::Object* dogObj = Obj("Dog");
        dogObj->setTag("Dog");
        // The left edge of the view is at -8.889, so the dog's centre starts just outside it.
        dogObj->setPosition({-9, -3.5f, 0});
        dogObj->AddComponent<engine::CircleCollider2D>()->radius = 0.8f;
        auto* dogAnim = dogObj->AddComponent<engine::Animator>();
        dog = dogObj->AddComponent<Dog>();
        dog->anim = dogAnim;
        dog->gm = gm;
        dog->sm = sm;

        // HUD panels: the game HUD shows, the others wait inactive.
        engine::Object* hudRoot = Obj("HUD");
        engine::Object* gameHudObj = Obj("GameHUD", hudRoot);
        hud = gameHudObj->AddComponent<GameHUD>();
        hudPanel = gameHudObj->AddComponent<HudPanel>();
        hud->gm = gm;
        hud->leftLab = Lab("left", gameHudObj);
        hud->center1Lab = Lab("center1", gameHudObj);
        hud->center2Lab = Lab("center2", gameHudObj);
        hud->rightLab = Lab("right", gameHudObj);
        hud->waveLab = Lab("wave", gameHudObj);

        engine::Object* endObj = Obj("EndWaveHUD", hudRoot);
        endWave = endObj->AddComponent<EndWaveHUD>();
        endPanel = endObj->AddComponent<HudPanel>();
        endWave->gm = gm;
        endWave->hitsVal = Lab("hits", endObj);
        endWave->shotsVal = Lab("shots", endObj);
        endWave->effectivenessVal = Lab("eff", endObj);
        // Inactive, but its pointers stay valid: the play can still switch it on, and tests can
        // reach its labels.
        endObj->SetActive(false);

        engine::Object* overObj = Obj("GameOverHUD", hudRoot);
        gameOver = overObj->AddComponent<GameOverHUD>();
        overPanel = overObj->AddComponent<HudPanel>();
        gameOver->gm = gm;
        // Walks over the addresses of the label fields and gives each a label of its own. They
        // share one object name, so tell them apart by field, not by name. A field added to
        // GameOverHUD needs an entry here or it stays unset.
        for (auto* slot :
             {&gameOver->waveLab, &gameOver->waveVal, &gameOver->scoreVal, &gameOver->scoreLab,
              &gameOver->timeLab, &gameOver->effectivenessVal, &gameOver->difficultVal,
              &gameOver->bonus2Lab, &gameOver->bonus2Val, &gameOver->bonus3Lab,
              &gameOver->bonus3Val, &gameOver->bonusMLab, &gameOver->bonusMVal})
            *slot = Lab("over-label", overObj);
        overObj->SetActive(false);

        pauseObj = Obj("PauseHUD", hudRoot);
        pausePanel = pauseObj->AddComponent<HudPanel>();
        pauseObj->SetActive(false);

        popupLayer = Obj("PopupLayer", hudRoot);
        // The object names run from bonus2 to bonus4 while the texts are x2, x3 and MULTI, so the
        // multi popup is the one called bonus4.
        for (int i = 0; i < 3; ++i) {
            engine::Object* t = e.CreateTemplate("bonus" + std::to_string(i + 2));
            auto* l = t->AddComponent<engine::Label>();
            l->text = i == 0 ? "x2" : i == 1 ? "x3" : "MULTI";
            l->color = engine::Color{1, 0.8f, 0, 1};
            t->AddComponent<engine::Shadow>();
            t->AddComponent<BonusHit>();
            bonusTemplates[i] = t;
        }

        engine::Object* shotsObj = Obj("ShotsManager");
        shots = shotsObj->AddComponent<ShotsManager>();
        shots->gm = gm;
        shots->sm = sm;
        shots->pistolShotEfect = shotFx;
        shots->actorLayer = actorLayer;
        // Despite its name, this field takes the popup layer here, not the object with the GameHUD
        // component.
        shots->gameHud = popupLayer;
        shots->bonusHit2 = bonusTemplates[0];
        shots->bonusHit3 = bonusTemplates[1];
        shots->bonusHitMulti = bonusTemplates[2];

        engine::Object* bmObj = Obj("BirdsManager");
        bm = bmObj->AddComponent<BirdsManager>();
        bm->gm = gm;
        bm->shotsManager = shots;
        bm->dog = dog;
        bm->camera = camera;
        bm->actorLayer = actorLayer;
        bm->bird0 = birdTemplates[0];
        bm->bird1 = birdTemplates[1];
        bm->bird2 = birdTemplates[2];
        bm->bird3 = birdTemplates[3];
        bm->bird4 = birdTemplates[4];

        engine::Object* cloudObj = Obj("Cloud");
        cloud = cloudObj->AddComponent<Cloud>();
        cloud->camera = camera;

        scores = Obj("ScoresManager")->AddComponent<ScoresManager>();
        loading = Obj("LoadingScene")->AddComponent<LoadingScene>();
        // Set here and not with the panel's other links, because the scores manager is created
        // after the panel.
        gameOver->scoresManager = scores;

        // gm was created early because many parts point to it; its links back to them can be set
        // only now that they exist.
        gm->bm = bm;
        gm->scoresManager = scores;
        gm->loadingScene = loading;
        gm->gameHud = hud;
        gm->gameOverHUD = gameOver;
        gm->endWaveHUD = endWave;
        gm->pauseHud = pauseObj;
        engine::Object* noticeObj = Obj("ShareNotice", hudRoot);
        auto* noticeLabel = noticeObj->AddComponent<engine::Label>();
        auto* notice = noticeObj->AddComponent<ShareNotice>();
        notice->label = noticeLabel;
        gm->shareNotice = notice;
        gm->clouds = {cloud};
    }

    // All of these are null until the first Build(). The engine creates the objects and
    // components, so the fixture must not delete them.
    engine::Object* cameraObj = nullptr;
    engine::Camera* camera = nullptr;
    GM_Game* gm = nullptr;
    SoundsManager* sm = nullptr;
    engine::Object* actorLayer = nullptr;
    engine::Object* hitFx = nullptr;
    engine::Object* shotFx = nullptr;
    engine::Object* teleportFx = nullptr;
    Bird* birdTemplates[5] = {};
    // The index is the bonus less two: 0 for x2, 1 for x3, and 2 for the multi popup.
    engine::Object* bonusTemplates[3] = {};
    Dog* dog = nullptr;
    GameHUD* hud = nullptr;
    HudPanel* hudPanel = nullptr;
    EndWaveHUD* endWave = nullptr;
    HudPanel* endPanel = nullptr;
    GameOverHUD* gameOver = nullptr;
    HudPanel* overPanel = nullptr;
    engine::Object* pauseObj = nullptr;
    HudPanel* pausePanel = nullptr;
    engine::Object* popupLayer = nullptr;
    ShotsManager* shots = nullptr;
    BirdsManager* bm = nullptr;
    Cloud* cloud = nullptr;
    ScoresManager* scores = nullptr;
    LoadingScene* loading = nullptr;
};

}  // namespace testing_support
