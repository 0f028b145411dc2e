// The title scene: its fades, the camera's glide, the two ways out and what it
// resets at every start, on the real scene.
#include "scenes/GM_Start.h"

#include <gtest/gtest.h>

#include "audio/MusicManager.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "support/menu_fixture.h"

namespace {

// Steps the title scene through its intro in frames of known length and compares the fades and the
// camera with the moment reached. The intro ends by itself after ten seconds or earlier on a tap
// or Enter, and both ways hand the change of scene to the curtain. The stored nickname decides the
// target: SetNick without one, Menu with one. OpenStart has to come first, as the small readers go
// through gm.
class StartTest : public testing_support::MenuTest {
  protected:
    void OpenStart() {
        ASSERT_TRUE(engine().LoadSceneNow("Start"));
        gm = engine().FindComponent<GM_Start>("_GM");
        ASSERT_NE(gm, nullptr);
    }
    float BlackAlpha() { return gm->black->color.a; }
    float LogoAlpha() { return gm->mirvo->color.a; }
    float CameraX() { return gm->camera->gameObject().position().x; }
    LoadingScene* Curtain() { return gm->loading.get(); }
    GM_Start* gm = nullptr;
};

TEST_F(StartTest, LogoFadesWithTheBlackBetweenTwoAndFourSeconds) {
    OpenStart();
    struct Row {
        const char* name;
        int frames;  // of 0.1 s, from the start
        float alpha;
    };
    const Row rows[] = {{"1 s: logo on black", 10, 1.f},
                        {"3 s: half", 30, 0.5f},
                        {"4 s: gone", 40, 0.f},
                        {"6 s: still gone", 60, 0.f}};
    int done = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows give frames since the start, so only the difference is run: 10, 20, 10 and 20
        // frames.
        Step(r.frames - done, 0.1f);
        done = r.frames;
        // Full until 2 s and gone at 4 s, so at 3 s the value is (4 - 3) / 2 = 0.5.
        EXPECT_NEAR(BlackAlpha(), r.alpha, 1e-3);
        EXPECT_NEAR(LogoAlpha(), r.alpha, 1e-3);
        EXPECT_EQ(gm->black->color.r, 0.f);
        EXPECT_EQ(gm->mirvo->color.r, 1.f);
    }
}

TEST_F(StartTest, CameraGlidesHalfWayInFiveSecondsAndStaysAtTheEnd) {
    OpenStart();
    float from = gm->cameraStart->position().x, to = gm->cameraEnd->position().x;
    ASSERT_NE(from, to);
    // 50 frames of 0.1 s are half of the ten-second glide. The next 51 go just past its end, where
    // the camera must stop.
    Step(50, 0.1f);
    EXPECT_NEAR(CameraX(), (from + to) * 0.5f, 1e-3);
    EXPECT_FALSE(gm->leaving());
    Step(51, 0.1f);
    EXPECT_NEAR(CameraX(), to, 1e-4);
}

TEST_F(StartTest, AfterTenSecondsTheFirstRunGoesToTheNicknameScreen) {
    OpenStart();
    // 9.9 s is just short of the end and two more frames reach 10.1 s, so rounding in the summed
    // frame times cannot decide the result.
    Step(99, 0.1f);
    EXPECT_FALSE(gm->leaving());
    Step(2, 0.1f);
    EXPECT_TRUE(gm->leaving());
    EXPECT_EQ(Curtain()->target(), "SetNick");
    EXPECT_TRUE(ReachScene("SetNick"));
}

TEST_F(StartTest, ATapInTheFirstFrameGoesToTheMenuWhenANicknameIsStored) {
    GamePrefs::SetNickName("Ola");
    OpenStart();
    TapScreen({640, 360});
    Step();
    EXPECT_TRUE(gm->leaving());
    EXPECT_EQ(Curtain()->target(), "Menu");
    TapScreen({640, 360});  // taps after the request change nothing
    Step();
    EXPECT_TRUE(ReachScene("Menu"));
    // Start and Menu make two; a third load would mean that the second tap had begun another
    // change.
    EXPECT_EQ(engine().sceneLoads(), 2);
}

TEST_F(StartTest, EnterSkipsTheIntroLikeATap) {
    OpenStart();
    Step();
    h.input->Enter();
    Step();
    EXPECT_TRUE(gm->leaving());
}

TEST_F(StartTest, EveryStartResetsTheDifficultyAllowsOneMenuAdAndFadesTheMenuMusicIn) {
    // Both preferences are set to the opposite of what is expected, so the checks pass only if the
    // scene writes them.
    GamePrefs::SetDiffcult(DifficultMode::HARD);
    GamePrefs::SetCanShowMirvoAdInMenu(false);
    OpenStart();
    Step();
    EXPECT_EQ(GamePrefs::GetDiffcult(), DifficultMode::NORMAL);
    EXPECT_TRUE(GamePrefs::CanShowMirvoAdInMenu());
    MusicManager* music = MusicManager::Instance();
    ASSERT_NE(music, nullptr);
    engine::AudioSource* menu = music->musicList[0].get();
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_FLOAT_EQ(music->targetVolume(), 1.f);
    EXPECT_LT(menu->volume(), 0.1f) << "fading in, not starting loud";
}

}  // namespace
