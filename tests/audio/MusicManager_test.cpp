/*
 * Checks how music tracks fade, change and survive a scene load, by advancing engine time in fixed
 * steps and reading the audio sources. MakePlayer loads a scene with two tracks and returns its
 * manager; the tests then call Play or Refresh and step. A fade moves the volume by 0.2 a second,
 * so a quarter-second step is worth 0.05 and a full fade takes 20 steps. Full fades are given 21
 * steps or more, so that float rounding cannot leave the end just out of reach.
 */
#include "audio/MusicManager.h"

#include <gtest/gtest.h>

#include "model/GamePrefs.h"
#include "support/play_fixture.h"

namespace {

class MusicTest : public testing_support::EngineTest {
  protected:
    // A player with the tracks "MENU" and "GAME", built as a scene builds it.
    MusicManager* MakePlayer(const std::string& name = "MusicManager") {
        MusicManager* result = nullptr;
        // The builder writes to the local result, so the scene has to be loaded before this method
        // returns; hence LoadSceneNow below.
        engine().RegisterScene(name, [&](engine::Engine& e) {
            engine::Object* o = e.CreateObject("MusicManager");
            result = o->AddComponent<MusicManager>();
            for (const char* key : {"MENU", "GAME"}) {
                auto* src = e.CreateObject(key, o)->AddComponent<engine::AudioSource>();
                src->clip = testing_support::MakeClip(key, 600);
                src->loop = true;
                // The two lists are parallel: position i holds a source in one and its key in the
                // other. Track(m, 0) is therefore MENU and Track(m, 1) is GAME.
                result->musicList.push_back(src);
                result->musicKeyList.push_back(key);
            }
        });
        EXPECT_TRUE(engine().LoadSceneNow(name));
        return result;
    }
    engine::AudioSource* Track(MusicManager* m, int i) { return m->musicList[i].get(); }
};

TEST_F(MusicTest, FreshStartFadesTheMenuTrackInOverFiveSeconds) {
    MusicManager* m = MakePlayer();
    engine::AudioSource* menu = Track(m, 0);
    EXPECT_FALSE(menu->isPlaying());
    m->Play("MENU", 1.f);
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_EQ(menu->volume(), 0.f);
    Step(10, 0.25f);
    EXPECT_NEAR(menu->volume(), 0.5f, 1e-4);
    // 19 steps in all give 0.95, still short of the target; the two after them pass it, and the
    // volume must stop at exactly 1.
    Step(9, 0.25f);
    EXPECT_LT(menu->volume(), 1.f);
    Step(2, 0.25f);
    EXPECT_EQ(menu->volume(), 1.f) << "held at the target";
    EXPECT_FALSE(Track(m, 1)->isPlaying());
}

TEST_F(MusicTest, ChangingTrackCrossFades) {
    MusicManager* m = MakePlayer();
    m->Play("MENU", 1.f);
    Step(24, 0.25f);
    m->Play("GAME", 1.f);
    Step(10, 0.25f);
    EXPECT_NEAR(Track(m, 0)->volume(), 0.5f, 1e-4);
    EXPECT_NEAR(Track(m, 1)->volume(), 0.5f, 1e-4);
    Step(11, 0.25f);
    EXPECT_FALSE(Track(m, 0)->isPlaying()) << "the old track stops at silence";
    EXPECT_EQ(Track(m, 0)->volume(), 0.f);
    EXPECT_EQ(Track(m, 1)->volume(), 1.f);
}

TEST_F(MusicTest, ReselectingAFadingTrackRaisesItWithoutRestart) {
    MusicManager* m = MakePlayer();
    m->Play("MENU", 1.f);
    Step(24, 0.25f);
    m->Play("GAME", 1.f);
    Step(14, 0.25f);  // menu falls to 0.3
    ASSERT_NEAR(Track(m, 0)->volume(), 0.3f, 1e-4);
    int plays = h.audio->totalPlays;
    m->Play("menu", 0.5f);  // any letter case
    // MENU never reached silence, so it is still playing at 0.3. Raising it to 0.5 takes four
    // steps, and the four after that show it does not climb further.
    EXPECT_EQ(h.audio->totalPlays, plays) << "still playing: not restarted";
    Step(4, 0.25f);
    EXPECT_NEAR(Track(m, 0)->volume(), 0.5f, 1e-4);
    Step(4, 0.25f);
    EXPECT_FLOAT_EQ(Track(m, 0)->volume(), 0.5f);
}

TEST_F(MusicTest, GameOverFadesDownToHalfVolume) {
    MusicManager* m = MakePlayer();
    m->Play("GAME", 1.f);
    Step(24, 0.25f);
    m->Play("GAME", 0.5f);
    Step(10, 0.25f);
    EXPECT_FLOAT_EQ(Track(m, 1)->volume(), 0.5f);
    EXPECT_TRUE(Track(m, 1)->isPlaying());
}

TEST_F(MusicTest, MusicOffSilencesAndRefreshBringsItBack) {
    GamePrefs::SetCanPlayMusic(false);
    MusicManager* m = MakePlayer();
    m->Play("MENU", 1.f);
    Step();
    EXPECT_FALSE(Track(m, 0)->isPlaying());
    Step(10, 0.25f);
    EXPECT_EQ(Track(m, 0)->volume(), 0.f);

    GamePrefs::SetCanPlayMusic(true);
    // No new Play is needed: the key and volume asked for while music was off are remembered.
    m->Refresh();
    EXPECT_TRUE(Track(m, 0)->isPlaying());
    Step(5, 0.25f);
    EXPECT_NEAR(Track(m, 0)->volume(), 0.25f, 1e-4);

    Step(20, 0.25f);
    GamePrefs::SetCanPlayMusic(false);
    m->Refresh();
    // Falling from 1, 19 steps leave about 0.05, so the source must still be playing.
    Step(19, 0.25f);
    EXPECT_TRUE(Track(m, 0)->isPlaying());
    Step(2, 0.25f);
    EXPECT_FALSE(Track(m, 0)->isPlaying()) << "faded out within five seconds";
}

TEST_F(MusicTest, UnknownKeyFadesEverythingOut) {
    MusicManager* m = MakePlayer();
    m->Play("MENU", 1.f);
    Step(24, 0.25f);
    // The key matches neither track, so neither is the wanted one and MENU falls to silence as in
    // a change of track.
    m->Play("CREDITS", 1.f);
    Step(21, 0.25f);
    EXPECT_FALSE(Track(m, 0)->isPlaying());
    EXPECT_FALSE(Track(m, 1)->isPlaying());
}

TEST_F(MusicTest, ALaterSceneCopyRemovesItselfAndTheMusicGoesOn) {
    MusicManager* first = MakePlayer("Start");
    first->Play("MENU", 1.f);
    Step(24, 0.25f);
    engine::AudioSource* menu = Track(first, 0);
    MusicManager* copy = MakePlayer("Menu");
    // The copy is compared only by address; it removes itself during the next step, so it must not
    // be used after that.
    EXPECT_NE(copy, first);
    Step();
    EXPECT_EQ(MusicManager::Instance(), first);
    EXPECT_EQ(engine().Find("MusicManager")->GetComponent<MusicManager>(), first);
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_EQ(menu->volume(), 1.f);
    int count = 0;
    for (engine::Object* r : engine().roots()) count += r->name() == "MusicManager";
    EXPECT_EQ(count, 1);
}

}  // namespace
